// Wave output: one looping buffer (pcm_ring) handed to the platform's wave
// device and played from its first frame on, filled completely before
// playback starts and kept filled by a thread of time-critical priority that
// polls the play position every 5 ms and re-mixes every block played.
#pragma once
#include <atomic>
#include <cstdint>

#include "music/xm_loader.h"

// Settings.
extern int32_t output_rate;  // frames per second (44100)
extern int32_t buffer_ms;    // 1000

// Derived by wave_derive_sizes (values at 44100 Hz).
extern int32_t block_frames;     // 884
extern int32_t ring_blocks;      // 100
extern int32_t ring_frames;      // 88400
extern int32_t ramp_frames;      // 128
extern float ramp_reciprocal;    // 1 / ramp_frames

// The rings: ring_frames stereo frames each.
extern float* mix_ring;     // float, 16-byte aligned
extern int16_t* pcm_ring;   // signed 16-bit, what the device plays
extern Song* current_song;  // the song mix_block plays
extern int32_t write_block; // next block to mix

// The stream is always mixed on one grid of blocks counted from the start of
// the song: block g holds the stream's frames g * block_frames onwards. How a
// frame is reached (played through, or replayed after a jump) never changes
// the blocks, so it never changes a sample.
extern int64_t stream_block;  // the grid block mix_block mixes next
// Where the ring starts inside a block, in frames: the block of slot k lies at
// ring frames k * block_frames - ring_shift onwards (wrapping), so that a
// stream started at any frame plays from the ring's first frame.
extern int32_t ring_shift;

// The three flags between the output thread and the thread that starts or
// stops the output.
extern std::atomic<uint8_t> stop_requested;
extern std::atomic<uint8_t> mixing_busy;
extern std::atomic<uint8_t> thread_exited;

// Derives block_frames, ring_blocks, ring_frames, ramp_frames and its
// reciprocal from output_rate and buffer_ms.
void wave_derive_sizes();
// Resets the voices and the song's playback and makes it current_song (no
// device, no rings): what output starts from. Forgets the restart points of
// any earlier song.
void wave_prepare(Song* song);
// The slot the device is playing at a reported byte position.
int32_t wave_play_block(uint32_t position_bytes);

// mix_block, keeping the playback state as a restart point first whenever
// the block begins one of the stream's regular restart points (every
// WAVE_RESTART_BLOCKS blocks, the first WAVE_RESTART_POINTS of them).
inline constexpr int64_t WAVE_RESTART_BLOCKS = 256;  // 5.1 s at 44100 Hz
inline constexpr int32_t WAVE_RESTART_POINTS = 64;
void wave_mix_next();
// Brings current_song and the voices to the start of grid block `block`:
// from where the stream is when that lies on the way, otherwise from the
// latest restart point before it, mixing (into the rings) every block
// between. The samples that follow are exactly those of a stream played
// through from the start.
void wave_replay_to(int64_t block);
// Fills the whole ring with the stream from frame `frame` on: ring frame 0
// holds that frame. The device must not be playing.
void wave_fill_from(int64_t frame);

// Starts playback of the song from its start; true when it runs.
bool wave_open(Song* song);
// The same from stream frame `frame` on.
bool wave_open_from(Song* song, int64_t frame);
// Body of the output thread: wave_refill every 5 ms until stopped, or until
// the device is lost.
int wave_thread();
// One look at the device: re-mixes every block it has played, up to the
// block it plays now. For a host without threads (wave_open could start
// none), which calls it itself, often enough (once per frame); it does
// nothing while the output thread runs or no output plays.
void wave_refill();
// Stops the output thread and the device's playback, the device staying open
// and the stream where it was. Does nothing when nothing plays.
void wave_halt();
// Plays the stream from frame `frame` on through the device wave_open
// opened: halts, repositions, fills the ring, starts the device and the
// thread. False without an open device or after the device was lost.
bool wave_play_from(int64_t frame);
// True once the device stopped working by itself while playing (unplugged,
// its driver gone); the output thread has then ended, and nothing plays until
// the next wave_open.
bool wave_device_lost();
// Stops the thread and releases the device; false only without a song.
bool wave_stop(Song* song);
// Waits while a block is being mixed, then stops; false only without a song.
bool wave_close(Song* song);
