// The module loader: reads an Extended Module (XM) file through the stream
// table into a Song with its order table, unpacked patterns, instruments and
// samples as 16-bit frames for the mixer. The Song also carries the playback
// position the replayer advances.
#pragma once
#include <cstdint>

#include "music/stream.h"

struct PatternCell {
  uint8_t note;        // 0 none, 1..96 note, 255 key-off
  uint8_t instrument;  // 0 none, 1..128
  uint8_t volume;      // volume column as stored (unused)
  uint8_t effect;      // 0..35
  uint8_t param;
};
static_assert(sizeof(PatternCell) == 5);

inline constexpr uint8_t NOTE_KEY_OFF = 255;

struct Pattern {
  int32_t rows;
  // The first held_rows rows' cells, held_rows x channel_count, row-major
  // (null when none is held). Every row from held_rows to rows is empty: a
  // pattern holds only the rows its data can reach, so that rows the file
  // has no data for take no storage. Read a row through pattern_row.
  int32_t held_rows;
  PatternCell* cells;
};

// The channel_count cells of row `row` of the pattern (0 <= row < rows).
const PatternCell* pattern_row(const Pattern* pattern, int32_t row, int32_t channel_count);

inline constexpr uint8_t LOOP_NONE = 1;
inline constexpr uint8_t LOOP_FORWARD = 2;
inline constexpr uint8_t LOOP_PINGPONG = 4;

struct Sample {
  // length + 8 frames, zero-filled, with one more zero frame in front
  // (data[-1] is readable); null when length is 0.
  int16_t* data;
  uint32_t length;       // frames
  uint32_t loop_start;   // frames
  uint32_t loop_length;  // frames; length for a sample without loop
  uint8_t volume;        // 0..64
  int8_t finetune;
  int32_t panning;       // 0..255
  uint8_t bits;          // 16 once loaded
  uint8_t loop_kind;     // LOOP_NONE, LOOP_FORWARD, LOOP_PINGPONG (0 counts as none)
  int8_t relative_note;
};

struct EnvelopePoint {
  uint16_t x;
  uint16_t y;
};

struct Instrument {
  int32_t sample_count;  // 0..16
  Sample* samples[16];   // slots from sample_count on point at empty_sample
  uint8_t keymap[96];    // sample slot for notes 1..96
  uint16_t fadeout;      // twice the file's value
  // Stored for completeness; the replayer applies no envelopes or vibrato.
  EnvelopePoint volume_envelope[12];
  EnvelopePoint panning_envelope[12];
  uint8_t volume_points;
  uint8_t panning_points;
  uint8_t volume_sustain;
  uint8_t volume_loop_start;
  uint8_t volume_loop_end;
  uint8_t panning_sustain;
  uint8_t panning_loop_start;
  uint8_t panning_loop_end;
  uint8_t volume_type;
  uint8_t panning_type;
  uint8_t vibrato_type;
  uint8_t vibrato_sweep;
  uint8_t vibrato_depth;
  uint8_t vibrato_rate;
};

struct Song;
using TickHandler = void (*)(Song* song);

inline constexpr uint16_t SONG_LINEAR_FREQUENCIES = 1;

struct Song {
  Pattern* patterns;
  Instrument* instruments;
  int32_t tick_frames_left;  // output frames still to mix in the current tick
  int32_t samples_per_tick;
  int16_t song_length;
  int16_t restart_position;
  int16_t channel_count;     // at most 32
  int32_t patterns_used;
  int32_t pattern_count;
  int16_t instrument_count;
  uint16_t flags;            // SONG_LINEAR_FREQUENCIES
  int16_t default_tempo;
  int16_t default_bpm;
  uint8_t orders[256];
  uint8_t initial_global_volume;
  int32_t global_volume;
  // Playback position (the replayer's).
  int32_t tick;
  int32_t speed;
  int32_t bpm;
  int32_t row;
  int32_t order;
  int32_t next_row;    // -1 for none
  int32_t next_order;  // -1 for none
  TickHandler tick_handler;
};

// Limits of the format and of the player's tables; a module beyond any of
// them is refused.
inline constexpr int XM_MAX_CHANNELS = 32;
inline constexpr int XM_MAX_INSTRUMENTS = 128;
inline constexpr int XM_MAX_SAMPLES = 16;
inline constexpr int XM_MAX_PATTERNS = 256;
inline constexpr int XM_MAX_ORDERS = 256;

// Bounds that keep a damaged or truncated module's memory in proportion to
// its file. A pattern keeps every row it declares, but holds cells only for
// the rows its data can reach: a stored cell takes at least one byte, so a
// pattern holds no more rows than the rest of the file has bytes for (and
// one with packed size 0 holds none). The samples' data, all samples
// together, claims at most the file's length in bytes; a sample whose data
// the file does not hold in full keeps its length where the budget allows,
// its missing bytes read as zero deltas (the last value the file gives
// holds to the sample's end).
// Longest sample the mixer's 32.32 positions and ping-pong arithmetic carry;
// frames beyond it are dropped.
inline constexpr uint32_t XM_MAX_SAMPLE_FRAMES = 1u << 28;

extern Sample empty_sample;
extern Instrument empty_instrument;

// Loads the module named `name` through the installed stream table; null when
// it cannot be opened or is refused (then any output is stopped).
Song* music_load(const char* name);
// Fills song from the stream; false when the module is refused.
bool xm_load(Song* song, Stream* stream);
// Why the last music_load or xm_load refused its module, in a few words
// ("more than 32 channels"); null after one that succeeded.
extern const char* xm_load_error;
