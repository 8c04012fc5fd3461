#include "music/xm_loader.h"

#include <cstdlib>
#include <cstring>

#include "music/replayer.h"
#include "music/wave_out.h"

Sample empty_sample = {};
Instrument empty_instrument = {};

namespace {

const char XM_ID[17] = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ', 'M',
                        'o', 'd', 'u', 'l', 'e', ':', ' '};

// Little-endian reads of a short read leave the missing bytes zero.
uint8_t read_u8(Stream* s) {
  uint8_t b = 0;
  io_read(&b, 1, s);
  return b;
}

uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t read_u16(Stream* s) {
  uint8_t b[2] = {0, 0};
  io_read(b, 2, s);
  return get_u16(b);
}

uint32_t read_u32(Stream* s) {
  uint8_t b[4] = {0, 0, 0, 0};
  io_read(b, 4, s);
  return get_u32(b);
}

// Seek from the start to an offset that may lie beyond what a signed 32-bit
// offset holds; the stream stops at its end anyway.
void seek_to(Stream* s, int64_t offset) {
  if (offset > 0x7fffffff) offset = 0x7fffffff;
  if (offset < 0) offset = 0;
  io_seek(s, static_cast<int32_t>(offset), IO_SEEK_SET);
}

void unpack_pattern(Pattern* pattern, int32_t cell_count, Stream* s) {
  for (int32_t i = 0; i < cell_count; ++i) {
    PatternCell* cell = &pattern->cells[i];
    const uint8_t b = read_u8(s);
    if (b & 0x80) {
      if (b & 0x01) cell->note = read_u8(s);
      if (b & 0x02) cell->instrument = read_u8(s);
      if (b & 0x04) cell->volume = read_u8(s);
      if (b & 0x08) cell->effect = read_u8(s);
      if (b & 0x10) cell->param = read_u8(s);
    } else {
      if (b != 0) cell->note = b;
      cell->instrument = read_u8(s);
      cell->volume = read_u8(s);
      cell->effect = read_u8(s);
      cell->param = read_u8(s);
    }
    if (cell->note == 97) {
      cell->note = NOTE_KEY_OFF;
    } else if (cell->note > 97) {
      cell->note = 0;  // beyond the keymap: no note
    }
    if (cell->instrument > 128) cell->instrument = 0;
  }
}

bool allocate_cells(Pattern* pattern, int32_t rows, int32_t channels) {
  pattern->rows = rows;
  pattern->cells = static_cast<PatternCell*>(
      music_alloc(static_cast<size_t>(rows) * static_cast<size_t>(channels) * sizeof(PatternCell)));
  return pattern->cells != nullptr;
}

void read_sample_header(Sample* sample, Stream* s) {
  uint8_t h[40] = {};
  io_read(h, 17, s);
  io_seek(s, 23, IO_SEEK_CUR);  // reserved byte and name
  sample->length = get_u32(h + 0);
  sample->loop_start = get_u32(h + 4);
  sample->loop_length = get_u32(h + 8);
  sample->volume = h[12] > 64 ? 64 : h[12];
  sample->finetune = static_cast<int8_t>(h[13]);
  const uint8_t type = h[14];
  sample->panning = h[15];
  sample->relative_note = static_cast<int8_t>(h[16]);
  sample->bits = 8;
  sample->loop_kind = LOOP_NONE;
  if (type & 0x01) sample->loop_kind = LOOP_FORWARD;
  if (type & 0x02) sample->loop_kind = LOOP_PINGPONG;
  if (type & 0x10) sample->bits = 16;
  if (sample->loop_kind == LOOP_NONE) {
    sample->loop_start = 0;
    sample->loop_length = sample->length;
  }
  if (sample->bits == 16) {
    sample->length /= 2;
    sample->loop_start /= 2;
    sample->loop_length /= 2;
  }
  if (sample->loop_length == 0) {
    sample->loop_start = 0;
    sample->loop_length = sample->length;
    sample->loop_kind = LOOP_NONE;
  }
  // Damaged headers: keep the loop inside the sample.
  if (sample->loop_start >= sample->length) {
    sample->loop_start = 0;
    sample->loop_length = sample->length;
    sample->loop_kind = LOOP_NONE;
  } else if (static_cast<uint64_t>(sample->loop_start) + sample->loop_length > sample->length) {
    sample->loop_length = sample->length - sample->loop_start;
  }
}

// Reads and decodes one sample's data; false when it is refused.
bool read_sample_data(Sample* sample, Stream* s, int64_t file_bytes, int64_t* data_bytes_total) {
  const uint32_t frames = sample->length;
  const int64_t bytes = sample->bits == 16 ? 2 * static_cast<int64_t>(frames) : frames;
  const int64_t at = io_tell(s);
  *data_bytes_total += bytes;
  if (at + bytes > file_bytes || *data_bytes_total > file_bytes) return false;

  // One zero frame in front of the data and eight behind it.
  int16_t* block = static_cast<int16_t*>(music_alloc((static_cast<size_t>(frames) + 9) * sizeof(int16_t)));
  uint8_t* raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!block || !raw) {
    std::free(raw);
    return false;
  }
  int16_t* d = block + 1;
  io_read(raw, static_cast<int32_t>(bytes), s);
  if (sample->bits == 8) {
    for (uint32_t i = 0; i < frames; ++i) d[i] = static_cast<int16_t>(static_cast<int8_t>(raw[i]) * 256);
    sample->bits = 16;
  } else {
    for (uint32_t i = 0; i < frames; ++i) d[i] = static_cast<int16_t>(get_u16(raw + 2 * i));
  }
  std::free(raw);
  for (uint32_t i = 1; i < frames; ++i) {
    d[i] = static_cast<int16_t>(static_cast<uint16_t>(d[i]) + static_cast<uint16_t>(d[i - 1]));
  }
  const uint32_t end = sample->loop_start + sample->loop_length;
  if (sample->loop_kind == LOOP_FORWARD) {
    d[end] = d[sample->loop_start];
  } else if (sample->loop_kind == LOOP_PINGPONG) {
    d[end] = d[end - 1];
  }
  sample->data = d;
  return true;
}

bool load_instrument(Instrument* ins, Stream* s, int64_t file_bytes, int64_t* data_bytes_total) {
  const int64_t start = io_tell(s);
  const int64_t end = start + read_u32(s);
  io_seek(s, 23, IO_SEEK_CUR);  // name and type
  const uint16_t count = read_u16(s);
  if (count > XM_MAX_SAMPLES) return false;
  ins->sample_count = count;
  for (Sample*& slot : ins->samples) slot = &empty_sample;
  if (count == 0) {
    seek_to(s, end);
    return true;
  }
  read_u32(s);  // sample header size: 40 is assumed
  io_read(ins->keymap, 96, s);
  uint8_t env[96] = {};
  io_read(env, 96, s);
  for (int i = 0; i < 12; ++i) {
    ins->volume_envelope[i] = {get_u16(env + 4 * i), get_u16(env + 4 * i + 2)};
    ins->panning_envelope[i] = {get_u16(env + 48 + 4 * i), get_u16(env + 48 + 4 * i + 2)};
  }
  uint8_t t[16] = {};
  io_read(t, 16, s);
  ins->volume_points = t[0];
  ins->panning_points = t[1];
  ins->volume_sustain = t[2];
  ins->volume_loop_start = t[3];
  ins->volume_loop_end = t[4];
  ins->panning_sustain = t[5];
  ins->panning_loop_start = t[6];
  ins->panning_loop_end = t[7];
  ins->volume_type = t[8];
  ins->panning_type = t[9];
  ins->vibrato_type = t[10];
  ins->vibrato_sweep = t[11];
  ins->vibrato_depth = t[12];
  ins->vibrato_rate = t[13];
  ins->fadeout = static_cast<uint16_t>(get_u16(t + 14) * 2);
  if (ins->volume_points < 2) ins->volume_type = 0;
  if (ins->panning_points < 2) ins->panning_type = 0;
  seek_to(s, end);

  for (int k = 0; k < count; ++k) {
    Sample* sample = static_cast<Sample*>(music_alloc(sizeof(Sample)));
    if (!sample) return false;
    read_sample_header(sample, s);
    if (sample->length >= XM_MAX_SAMPLE_FRAMES) return false;
    ins->samples[k] = sample;
  }
  for (int k = 0; k < count; ++k) {
    Sample* sample = ins->samples[k];
    if (sample->length != 0 && !read_sample_data(sample, s, file_bytes, data_bytes_total)) return false;
  }
  return true;
}

}  // namespace

bool xm_load(Song* song, Stream* s) {
  io_seek(s, 0, IO_SEEK_END);
  const int64_t file_bytes = io_tell(s);
  io_seek(s, 0, IO_SEEK_SET);

  char id[17] = {};
  io_read(id, 17, s);
  if (std::memcmp(id, XM_ID, 17) != 0) return false;
  song->tick_handler = xm_tick;
  song->initial_global_volume = 64;

  io_seek(s, 60, IO_SEEK_SET);
  const uint32_t header_size = read_u32(s);
  uint8_t h6[6] = {};
  io_read(h6, 6, s);
  song->song_length = static_cast<int16_t>(get_u16(h6));
  song->restart_position = static_cast<int16_t>(get_u16(h6 + 2));
  song->channel_count = static_cast<int16_t>(get_u16(h6 + 4));
  const uint32_t header_patterns = read_u16(s);
  uint8_t h264[264] = {};
  io_read(h264, 264, s);
  song->instrument_count = static_cast<int16_t>(get_u16(h264));
  song->flags = get_u16(h264 + 2);
  song->default_tempo = static_cast<int16_t>(get_u16(h264 + 4));
  song->default_bpm = static_cast<int16_t>(get_u16(h264 + 6));
  std::memcpy(song->orders, h264 + 8, 256);

  // Damaged headers: refuse what the player's tables cannot hold.
  if (song->song_length <= 0 || song->song_length > 256) return false;
  if (song->channel_count < 0 || song->channel_count > XM_MAX_CHANNELS) return false;
  if (song->instrument_count < 0 || song->instrument_count > XM_MAX_INSTRUMENTS) return false;
  if (header_patterns > XM_MAX_PATTERNS) return false;
  if (song->restart_position < 0 || song->restart_position >= song->song_length) song->restart_position = 0;
  seek_to(s, 60 + static_cast<int64_t>(header_size));

  song->patterns_used = 0;
  for (int i = 0; i < song->song_length; ++i) {
    if (song->orders[i] >= song->patterns_used) song->patterns_used = song->orders[i] + 1;
  }
  song->pattern_count = static_cast<int32_t>(header_patterns) > song->patterns_used
                            ? static_cast<int32_t>(header_patterns)
                            : song->patterns_used;
  song->patterns = static_cast<Pattern*>(music_alloc(static_cast<size_t>(song->pattern_count) * sizeof(Pattern)));
  if (!song->patterns) return false;

  const int32_t channels = song->channel_count;
  for (uint32_t p = 0; p < header_patterns; ++p) {
    Pattern* pattern = &song->patterns[p];
    read_u32(s);  // pattern header length: 9 is assumed
    read_u8(s);   // packing type
    const int32_t rows = read_u16(s);
    const uint16_t packed_bytes = read_u16(s);
    if (rows > XM_MAX_ROWS) return false;
    if (!allocate_cells(pattern, rows, channels)) return false;
    if (packed_bytes != 0) unpack_pattern(pattern, rows * channels, s);
    // A pattern without rows plays like a missing one.
    if (rows == 0 && !allocate_cells(pattern, 64, channels)) return false;
  }
  for (int32_t p = static_cast<int32_t>(header_patterns); p < song->patterns_used; ++p) {
    if (!allocate_cells(&song->patterns[p], 64, channels)) return false;
  }

  song->instruments =
      static_cast<Instrument*>(music_alloc(static_cast<size_t>(song->instrument_count) * sizeof(Instrument)));
  if (!song->instruments) return false;
  int64_t data_bytes_total = 0;
  for (int i = 0; i < song->instrument_count; ++i) {
    if (!load_instrument(&song->instruments[i], s, file_bytes, &data_bytes_total)) return false;
  }
  return true;
}

Song* music_load(const char* name) {
  Song* song = static_cast<Song*>(music_alloc(sizeof(Song)));
  if (!song) return nullptr;
  Stream* stream = io_open(name);
  if (!stream) return nullptr;
  const bool loaded = xm_load(song, stream);
  io_close(stream);
  if (!loaded) {
    wave_close(song);
    return nullptr;
  }
  return song;
}
