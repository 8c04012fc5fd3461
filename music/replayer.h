// The pattern replayer: advances a Song one tick at a time, decoding rows on
// the row tick and running the continuous commands on the others, and hands
// each channel's pitch, volume, panning and note starts to its mixer Voice.
// Musical time is counted in output frames: the mixer calls xm_tick through
// the Song's tick_handler.
#pragma once
#include <cstdint>

#include "music/mixer.h"
#include "music/xm_loader.h"

// Work for xm_update_voice, in Channel::update_flags.
inline constexpr uint8_t UPDATE_PITCH = 1;
inline constexpr uint8_t UPDATE_VOLUME = 2;
inline constexpr uint8_t UPDATE_PANNING = 4;
inline constexpr uint8_t UPDATE_TRIGGER = 8;
inline constexpr uint8_t UPDATE_RESTART = 32;

struct Channel {
  uint8_t note_index;     // note - 1 of the last note that was not a portamento target
  uint8_t update_flags;
  Voice* voice;
  int32_t period;
  int32_t volume;         // 0..64
  int32_t panning;        // 0..255
  int32_t period_delta;   // arpeggio offset of this tick
  int32_t key_on;         // 64 while held, 0 after key-off
  int32_t fade;           // 65536 down to 0
  uint8_t key_off;
  uint8_t instrument_index;
  uint8_t real_note;
  int32_t note_period;
  uint32_t offset_memory;
  uint8_t porta_down_memory;
  uint8_t volume_slide_memory;
  int32_t porta_target;
  uint8_t porta_speed;
  int32_t loop_row;
  int32_t loop_count;
  uint8_t fine_down_memory;
};

inline constexpr int XM_CHANNELS = 32;
extern Channel channel_table[XM_CHANNELS];

// Playback start state: row 0 of order 0, default speed and BPM, channels
// cleared, channel c on voice c.
void xm_reset(Song* song);
// Stores bpm and derives samples_per_tick at output_rate.
void xm_set_bpm(Song* song, int32_t bpm);
// Plays one tick.
void xm_tick(Song* song);

// Internals, reachable for tests.
void xm_row(Song* song);
void xm_effects_tick(Song* song);
void xm_update_voice(Song* song, Channel* channel, const Sample* sample);
int32_t xm_amiga_period(int32_t note, int32_t finetune);
int32_t xm_note_period(const Song* song, int32_t note, int32_t finetune);
int64_t xm_frequency(const Song* song, const Channel* channel);
void xm_reset_instrument(Channel* channel, const Sample* sample);
void xm_tone_porta(Channel* channel);
// The frames of a tick at a BPM and output rate.
int32_t xm_tick_frames(int32_t bpm, int32_t rate);
