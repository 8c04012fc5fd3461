// The software mixer: 64 voices mixed with linear interpolation and per-voice
// volume ramps into a floating-point stereo ring, block by block, with the
// replayer's ticks falling anywhere inside the blocks; each block is then
// converted to signed 16-bit stereo in the ring the wave device plays.
#pragma once
#include <cstdint>

#include "music/xm_loader.h"

inline constexpr int32_t VOICE_FORWARD = 1;
inline constexpr int32_t VOICE_BACKWARD = 2;

struct Voice {
  int32_t index;           // own number 0..63
  int32_t volume;          // 0..128
  int32_t panning;         // 0..255
  uint32_t start_offset;   // frame at which the next note starts
  const Sample* sample;    // null = idle
  int32_t target_left;     // 0..128 on the 0..255 gain scale
  int32_t target_right;
  int64_t position;        // signed 32.32 fixed point: frame index, fraction
  uint64_t step;           // unsigned 32.32, per output frame
  int32_t direction;       // VOICE_FORWARD or VOICE_BACKWARD (0 counts as forward)
  int32_t ramp_target_left;
  int32_t ramp_target_right;
  int32_t current_left;    // 8.8 fixed point of the 0..255 gain scale
  int32_t current_right;
  float delta_left;        // gain change per output frame during a ramp
  float delta_right;
  int32_t ramp_remaining;  // frames left in the running ramp, 0 = none
};

inline constexpr int VOICE_COUNT = 64;
extern Voice voice_pool[VOICE_COUNT];

// Every voice idle: zero except its index and a step of 1.0.
void mix_reset_voices();
// Mixes block write_block of current_song into mix_ring, converts it into its
// place in pcm_ring (the same block, ring_shift frames earlier) and advances
// write_block and stream_block.
void mix_block();
// Adds every active voice into `frames` stereo frames at out.
void mix_voices(float* out, int32_t frames);
// Rounds 2 x frames values to the nearest integer (ties to even), limited to
// -32768..32767.
void mix_to_pcm16(int16_t* destination, const float* source, int32_t frames);
