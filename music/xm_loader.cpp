#include "music/xm_loader.h"

#include <cstdlib>
#include <cstring>

#include "music/replayer.h"
#include "music/wave_out.h"

// Shared by every instrument slot that gets no sample of its own, so a write through one such slot
// would show up in all the others.
Sample empty_sample = {};
Instrument empty_instrument = {};
// Points at string literals, so nobody frees it; a successful xm_load sets it back to null.
const char* xm_load_error = nullptr;

namespace {

// Exactly 17 characters without a terminating zero, which is why it is compared with memcmp over
// 17 bytes.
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
  // The casts come before the shifts: a top byte of 128 or more, shifted by 24 as an int, would
  // run into the sign bit.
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

// Reads cell_count packed cells and stores the first `kept` of them; the
// rest are read past and dropped. Stops at the end of the file: every cell
// from there on is empty, as the zero-filled cells already are.
void unpack_pattern(Pattern* pattern, int64_t cell_count, int64_t kept, Stream* s, int64_t file_bytes) {
  for (int64_t i = 0; i < cell_count && io_tell(s) < file_bytes; ++i) {
    // Dropped cells are decoded into this scratch cell, because their bytes must still be consumed
    // for the stream to reach the next pattern header.
    PatternCell read = {};
    PatternCell* cell = i < kept ? &pattern->cells[i] : &read;
    const uint8_t b = read_u8(s);
    // With the high bit set, the low five bits say which fields follow: 0x83 is followed by a note
    // and an instrument, and the other fields stay zero. With it clear, the byte is itself the
    // note and the remaining four fields all follow.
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
    // Notes 1 to 96 match the 96 keymap entries. 97 has to be tested first, since it means key-off
    // and is not a note out of range.
    if (cell->note == 97) {
      cell->note = NOTE_KEY_OFF;
    } else if (cell->note > 97) {
      cell->note = 0;  // beyond the keymap: no note
    }
    if (cell->instrument > 128) cell->instrument = 0;
  }
}

// A pattern of `rows` rows that holds cells for its first held_rows.
bool allocate_cells(Pattern* pattern, int32_t rows, int32_t held_rows, int32_t channels) {
  pattern->rows = rows;
  pattern->held_rows = held_rows;
  pattern->cells = nullptr;
  if (held_rows == 0 || channels == 0) return true;
  pattern->cells = static_cast<PatternCell*>(
      music_alloc(static_cast<size_t>(held_rows) * static_cast<size_t>(channels) * sizeof(PatternCell)));
  return pattern->cells != nullptr;
}

void keep_loop_inside(Sample* sample);

void read_sample_header(Sample* sample, Stream* s) {
  uint8_t h[40] = {};
  io_read(h, 17, s);
  // 17 + 23 makes the 40 bytes that load_instrument assumes for a header, so the stream now stands
  // at the next one.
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
  // The order matters: a type with both low bits set ends up as ping-pong.
  if (type & 0x01) sample->loop_kind = LOOP_FORWARD;
  if (type & 0x02) sample->loop_kind = LOOP_PINGPONG;
  if (type & 0x10) sample->bits = 16;
  if (sample->loop_kind == LOOP_NONE) {
    sample->loop_start = 0;
    sample->loop_length = sample->length;
  }
  // The file counts in bytes, the rest of the player in frames: a 16-bit sample of 1000 bytes has
  // 500 frames.
  if (sample->bits == 16) {
    sample->length /= 2;
    sample->loop_start /= 2;
    sample->loop_length /= 2;
  }
  // Tested after the halving, because a one-byte loop in a 16-bit sample only becomes zero there.
  if (sample->loop_length == 0) {
    sample->loop_start = 0;
    sample->loop_length = sample->length;
    sample->loop_kind = LOOP_NONE;
  }
  keep_loop_inside(sample);
}

// Damaged headers and shortened samples: the loop stays inside the sample.
void keep_loop_inside(Sample* sample) {
  // Afterwards loop_start + loop_length never exceeds length, which read_sample_data needs when it
  // writes the frame behind the loop. A start at or past the end drops the loop; otherwise only
  // the overhang goes: length 1000, start 800 and loop length 300 leave a loop length of 200. The
  // sum is taken in 64 bits, since two 32-bit values could wrap and pass the test.
  if (sample->loop_start >= sample->length) {
    sample->loop_start = 0;
    sample->loop_length = sample->length;
    sample->loop_kind = LOOP_NONE;
  } else if (static_cast<uint64_t>(sample->loop_start) + sample->loop_length > sample->length) {
    sample->loop_length = sample->length - sample->loop_start;
  }
}

// Reads and decodes one sample's data. Its bytes are taken from
// *data_bytes_left (the file's length at the start): a sample that claims
// more keeps the length the rest allows. The bytes the file does not hold of
// the data read as zero: zero deltas, so the last value decoded from the file
// holds to the end of the sample. False only when memory runs out.
bool read_sample_data(Sample* sample, Stream* s, int64_t* data_bytes_left) {
  const int64_t width = sample->bits == 16 ? 2 : 1;
  int64_t frames = sample->length;
  if (frames * width > *data_bytes_left) frames = *data_bytes_left / width;
  if (frames > XM_MAX_SAMPLE_FRAMES) frames = XM_MAX_SAMPLE_FRAMES;
  const int64_t bytes = frames * width;
  *data_bytes_left -= bytes;
  if (frames != sample->length) {
    sample->length = static_cast<uint32_t>(frames);
    keep_loop_inside(sample);
  }
  if (frames == 0) return true;

  // One zero frame in front of the data and eight behind it.
  int16_t* block = static_cast<int16_t*>(music_alloc((static_cast<size_t>(frames) + 9) * sizeof(int16_t)));
  uint8_t* raw = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (!block || !raw) {
    std::free(raw);
    return false;
  }
  int16_t* d = block + 1;
  io_read(raw, static_cast<int32_t>(bytes), s);
  if (sample->bits == 8) {
    for (int64_t i = 0; i < frames; ++i) d[i] = static_cast<int16_t>(static_cast<int8_t>(raw[i]) * 256);
    sample->bits = 16;
  } else {
    for (int64_t i = 0; i < frames; ++i) d[i] = static_cast<int16_t>(get_u16(raw + 2 * i));
  }
  std::free(raw);
  for (int64_t i = 1; i < frames; ++i) {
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

constexpr const char* NO_MEMORY = "out of memory";

// Loads one instrument with its samples; null, or why the module is refused.
const char* load_instrument(Instrument* ins, Stream* s, int64_t* data_bytes_left) {
  const int64_t start = io_tell(s);
  // The size counts from its own first byte: an instrument at 1000 with size 263 ends its header
  // at 1263. The sum is 64 bits wide, so a huge size cannot wrap back to an earlier place.
  const int64_t end = start + read_u32(s);
  io_seek(s, 23, IO_SEEK_CUR);  // name and type
  const uint16_t count = read_u16(s);
  if (count > XM_MAX_SAMPLES) return "an instrument has more than 16 samples";
  ins->sample_count = count;
  for (Sample*& slot : ins->samples) slot = &empty_sample;
  // Nothing more is read from such a header; the seek passes whatever its size covers.
  if (count == 0) {
    seek_to(s, end);
    return nullptr;
  }
  read_u32(s);  // sample header size: 40 is assumed
  io_read(ins->keymap, 96, s);
  uint8_t env[96] = {};
  io_read(env, 96, s);
  for (int i = 0; i < 12; ++i) {
    // Twelve points of four bytes each, the volume envelope in the first 48 bytes and the panning
    // envelope in the second: volume point 2 lies at bytes 8 to 11, panning point 2 at 56 to 59.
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
  // A single point has no segment to run along, so the envelope is switched off.
  if (ins->volume_points < 2) ins->volume_type = 0;
  if (ins->panning_points < 2) ins->panning_type = 0;
  // The header may be longer than the fields read above; the sample headers start where its size
  // says.
  seek_to(s, end);

  // Two passes, because the file holds all the sample headers of an instrument first and then all
  // their data in the same order.
  for (int k = 0; k < count; ++k) {
    Sample* sample = static_cast<Sample*>(music_alloc(sizeof(Sample)));
    if (!sample) return NO_MEMORY;
    read_sample_header(sample, s);
    ins->samples[k] = sample;
  }
  for (int k = 0; k < count; ++k) {
    Sample* sample = ins->samples[k];
    if (sample->length != 0 && !read_sample_data(sample, s, data_bytes_left)) return NO_MEMORY;
  }
  return nullptr;
}

// Fills the song; null, or why the module is refused.
const char* load(Song* song, Stream* s) {
  io_seek(s, 0, IO_SEEK_END);
  const int64_t file_bytes = io_tell(s);
  io_seek(s, 0, IO_SEEK_SET);

  char id[17] = {};
  io_read(id, 17, s);
  if (std::memcmp(id, XM_ID, 17) != 0) return "not an XM module (no \"Extended Module: \" at its start)";
  song->tick_handler = xm_tick;
  song->initial_global_volume = 64;

  io_seek(s, 60, IO_SEEK_SET);
  const uint32_t header_size = read_u32(s);
  uint8_t h6[6] = {};
  io_read(h6, 6, s);
  const uint16_t song_length = get_u16(h6);
  const uint16_t channels = get_u16(h6 + 4);
  song->song_length = static_cast<int16_t>(song_length);
  song->restart_position = static_cast<int16_t>(get_u16(h6 + 2));
  song->channel_count = static_cast<int16_t>(channels);
  const uint16_t header_patterns = read_u16(s);
  uint8_t h264[264] = {};
  io_read(h264, 264, s);
  const uint16_t instruments = get_u16(h264);
  song->instrument_count = static_cast<int16_t>(instruments);
  song->flags = get_u16(h264 + 2);
  song->default_tempo = static_cast<int16_t>(get_u16(h264 + 4));
  song->default_bpm = static_cast<int16_t>(get_u16(h264 + 6));
  std::memcpy(song->orders, h264 + 8, 256);

  // What the player's tables cannot hold.
  if (song_length == 0) return "no order entries";
  if (song_length > XM_MAX_ORDERS) return "more than 256 order entries";
  if (channels > XM_MAX_CHANNELS) return "more than 32 channels";
  if (instruments > XM_MAX_INSTRUMENTS) return "more than 128 instruments";
  if (header_patterns > XM_MAX_PATTERNS) return "more than 256 patterns";
  if (song->restart_position < 0 || song->restart_position >= song->song_length) song->restart_position = 0;
  seek_to(s, 60 + static_cast<int64_t>(header_size));

  song->patterns_used = 0;
  for (int i = 0; i < song->song_length; ++i) {
    if (song->orders[i] >= song->patterns_used) song->patterns_used = song->orders[i] + 1;
  }
  song->pattern_count = header_patterns > song->patterns_used ? header_patterns : song->patterns_used;
  song->patterns = static_cast<Pattern*>(music_alloc(static_cast<size_t>(song->pattern_count) * sizeof(Pattern)));
  if (!song->patterns) return NO_MEMORY;

  for (int32_t p = 0; p < header_patterns; ++p) {
    Pattern* pattern = &song->patterns[p];
    read_u32(s);  // pattern header length: 9 is assumed
    read_u8(s);   // packing type
    const int32_t rows = read_u16(s);
    const uint16_t packed_bytes = read_u16(s);
    if (rows == 0) {
      // A pattern without rows plays like a missing one.
      if (!allocate_cells(pattern, 64, 0, channels)) return NO_MEMORY;
      continue;
    }
    if (packed_bytes == 0 || channels == 0) {
      if (!allocate_cells(pattern, rows, 0, channels)) return NO_MEMORY;
      continue;
    }
    // Each stored cell takes at least one byte: the rows past those the
    // rest of the file can reach are empty and are not held.
    const int64_t bytes_left = file_bytes - io_tell(s);
    int64_t held = bytes_left > 0 ? (bytes_left + channels - 1) / channels : 0;
    if (held > rows) held = rows;
    if (!allocate_cells(pattern, rows, static_cast<int32_t>(held), channels)) return NO_MEMORY;
    unpack_pattern(pattern, static_cast<int64_t>(rows) * channels, held * channels, s, file_bytes);
  }
  for (int32_t p = header_patterns; p < song->patterns_used; ++p) {
    if (!allocate_cells(&song->patterns[p], 64, 0, channels)) return NO_MEMORY;
  }

  song->instruments = static_cast<Instrument*>(music_alloc(static_cast<size_t>(instruments) * sizeof(Instrument)));
  if (!song->instruments) return NO_MEMORY;
  int64_t data_bytes_left = file_bytes;
  for (int i = 0; i < instruments; ++i) {
    if (const char* why = load_instrument(&song->instruments[i], s, &data_bytes_left)) return why;
  }
  return nullptr;
}

}  // namespace

const PatternCell* pattern_row(const Pattern* pattern, int32_t row, int32_t channel_count) {
  static const PatternCell empty_row[XM_MAX_CHANNELS] = {};
  if (row >= pattern->held_rows) return empty_row;
  return pattern->cells + static_cast<int64_t>(row) * channel_count;
}

bool xm_load(Song* song, Stream* s) {
  xm_load_error = load(song, s);
  return xm_load_error == nullptr;
}

Song* music_load(const char* name) {
  Song* song = static_cast<Song*>(music_alloc(sizeof(Song)));
  if (!song) {
    xm_load_error = NO_MEMORY;
    return nullptr;
  }
  Stream* stream = io_open(name);
  if (!stream) {
    xm_load_error = "the module cannot be opened";
    return nullptr;
  }
  const bool loaded = xm_load(song, stream);
  // Closed whether or not the load succeeded, since sample data and cells were copied out of the
  // stream.
  io_close(stream);
  if (!loaded) {
    // Ends any output that is running, even of another song, because wave_close tests its argument
    // only for null. The two earlier failures leave the output alone.
    wave_close(song);
    return nullptr;
  }
  return song;
}
