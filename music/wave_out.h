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

// The three flags between the output thread and the thread that starts or
// stops the output.
extern std::atomic<uint8_t> stop_requested;
extern std::atomic<uint8_t> mixing_busy;
extern std::atomic<uint8_t> thread_exited;

// Derives block_frames, ring_blocks, ring_frames, ramp_frames and its
// reciprocal from output_rate and buffer_ms.
void wave_derive_sizes();
// Resets the voices and the song's playback and makes it current_song (no
// device, no rings): what output starts from.
void wave_prepare(Song* song);
// The block the device is playing at a reported byte position.
int32_t wave_play_block(uint32_t position_bytes);

// Starts playback of the song; true when it runs.
bool wave_open(Song* song);
// Body of the output thread: wave_refill every 5 ms until stopped.
int wave_thread();
// One look at the device: re-mixes every block it has played, up to the
// block it plays now. For a host without threads (wave_open could start
// none), which calls it itself, often enough (once per frame); it does
// nothing while the output thread runs or no output plays.
void wave_refill();
// Stops the thread and releases the device; false only without a song.
bool wave_stop(Song* song);
// Waits while a block is being mixed, then stops; false only without a song.
bool wave_close(Song* song);
