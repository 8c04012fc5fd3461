// Builds small XM modules byte by byte for the music tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace xmb {

struct Sample {
  std::vector<int16_t> frames;  // values as they should load (8-bit ones in steps of 256)
  bool sixteen = false;
  int loop = 0;  // 0 none, 1 forward, 2 ping-pong (the file's type bits)
  uint32_t loop_start = 0;   // frames
  uint32_t loop_length = 0;  // frames
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relative_note = 0;
};

// The keymap holds one sample index per note; left at zero, every note plays the first sample.
struct Instrument {
  std::vector<Sample> samples;
  uint8_t keymap[96] = {};
  uint16_t fadeout = 0;
  // The value 0xffff means no override. An override changes the count in the header but not the
  // number of samples written, except that 0 writes an empty instrument and drops them.
  uint16_t sample_count_override = 0xffff;  // writes another count than samples.size()
};

struct Cell {
  uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct Pattern {
  int rows = 64;
  std::vector<Cell> cells;      // rows x channels, empty = all empty
  std::vector<uint8_t> raw;     // when set, written as the packed data instead
  // Takes precedence over cells and raw: the size is written as 0 and no data follows.
  bool zero_packed_size = false;
};

inline void u8(std::vector<uint8_t>& o, uint32_t v) { o.push_back(static_cast<uint8_t>(v)); }
// The low byte goes first, as XM stores its numbers.
inline void u16(std::vector<uint8_t>& o, uint32_t v) {
  u8(o, v);
  u8(o, v >> 8);
}
inline void u32(std::vector<uint8_t>& o, uint32_t v) {
  u16(o, v);
  u16(o, v >> 16);
}
// Writes exactly n bytes: longer text is cut, shorter text is padded with zeros.
inline void text(std::vector<uint8_t>& o, const std::string& s, size_t n) {
  for (size_t i = 0; i < n; ++i) o.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

struct Module {
  std::string id = "Extended Module: ";
  int channels = 1;
  std::vector<uint8_t> orders = {0};
  int restart = 0;
  bool linear = true;
  int tempo = 6;
  int bpm = 125;
  uint32_t header_size = 276;
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;
  // The overrides are ignored while negative. They alter only the header fields, so a test can
  // make the header disagree with the data that follows.
  int song_length_override = -1;
  int channels_override = -1;
  int instruments_override = -1;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> o;
    text(o, id, 17);
    text(o, "test", 20);
    u8(o, 0x1a);
    text(o, "tarnis tests", 20);
    u16(o, 0x0104);
    u32(o, header_size);
    u16(o, song_length_override >= 0 ? song_length_override : static_cast<uint32_t>(orders.size()));
    u16(o, restart);
    u16(o, channels_override >= 0 ? channels_override : channels);
    u16(o, static_cast<uint32_t>(patterns.size()));
    u16(o, instruments_override >= 0 ? instruments_override : static_cast<uint32_t>(instruments.size()));
    u16(o, linear ? 1 : 0);
    u16(o, tempo);
    u16(o, bpm);
    for (int i = 0; i < 256; ++i) u8(o, i < static_cast<int>(orders.size()) ? orders[i] : 0);
    // The header size counts from its own field at offset 60: 4 bytes for itself, 16 for eight
    // numbers and 256 orders make 276. A larger value pads with zeros, a smaller one cuts the
    // orders short.
    o.resize(60 + header_size, 0);
    for (const Pattern& p : patterns) {
      std::vector<uint8_t> data = p.raw;
      if (data.empty() && !p.zero_packed_size) {
        // Uses the real channel count and not the override. Cells missing from the list are
        // written as empty.
        for (int i = 0; i < p.rows * channels; ++i) {
          const Cell c = i < static_cast<int>(p.cells.size()) ? p.cells[i] : Cell{};
          // Each bit announces one byte that follows, so zero fields are left out. Note 49 with
          // instrument 1 becomes 0x83, 49, 1, and an empty cell is the single byte 0x80.
          const uint8_t mask = (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) |
                               (c.effect ? 8 : 0) | (c.param ? 16 : 0);
          u8(data, 0x80 | mask);
          if (c.note) u8(data, c.note);
          if (c.instrument) u8(data, c.instrument);
          if (c.volume) u8(data, c.volume);
          if (c.effect) u8(data, c.effect);
          if (c.param) u8(data, c.param);
        }
      }
      u32(o, 9);
      u8(o, 0);
      u16(o, p.rows);
      u16(o, p.zero_packed_size ? 0 : static_cast<uint32_t>(data.size()));
      if (!p.zero_packed_size) o.insert(o.end(), data.begin(), data.end());
    }
    for (const Instrument& ins : instruments) {
      const uint32_t count = ins.sample_count_override != 0xffff ? ins.sample_count_override
                                                                   : static_cast<uint32_t>(ins.samples.size());
      if (count == 0) {
        // An instrument without samples ends after its 29-byte header: 4 + 22 + 1 + 2.
        u32(o, 29);
        text(o, "empty", 22);
        u8(o, 0);
        u16(o, 0);
        continue;
      }
      // 263 is the sum of the fields from this size through the 22 zero bytes after the fadeout;
      // adding a field means changing it.
      u32(o, 263);
      text(o, "instrument", 22);
      u8(o, 0);
      u16(o, count);
      u32(o, 40);
      for (uint8_t k : ins.keymap) u8(o, k);
      for (int i = 0; i < 96; ++i) u8(o, 0);  // envelopes
      for (int i = 0; i < 14; ++i) u8(o, 0);
      u16(o, ins.fadeout);
      for (int i = 0; i < 22; ++i) u8(o, 0);
      for (const Sample& s : ins.samples) {
        // The file gives lengths and loop points in bytes, so 16-bit samples double their frame
        // counts.
        const uint32_t scale = s.sixteen ? 2 : 1;
        u32(o, static_cast<uint32_t>(s.frames.size()) * scale);
        u32(o, s.loop_start * scale);
        u32(o, s.loop_length * scale);
        u8(o, s.volume);
        u8(o, static_cast<uint8_t>(s.finetune));
        u8(o, static_cast<uint32_t>(s.loop) | (s.sixteen ? 0x10 : 0));
        u8(o, s.panning);
        u8(o, static_cast<uint8_t>(s.relative_note));
        u8(o, 0);
        text(o, "sample", 22);
      }
      // The data needs a second loop because all sample headers of an instrument come before the
      // first sample's data.
      for (const Sample& s : ins.samples) {
        // Samples are stored as differences from the previous value, starting at 0 for each
        // sample. The 8-bit frames 256 and 768 are the values 1 and 3, written as 1 and 2.
        // Differences wrap: 127 to -128 is -255, stored as 1.
        int32_t previous = 0;
        for (int16_t f : s.frames) {
          if (s.sixteen) {
            u16(o, static_cast<uint16_t>(f - previous));
            previous = f;
          } else {
            const int v = f / 256;
            u8(o, static_cast<uint8_t>(v - previous));
            previous = v;
          }
        }
      }
    }
    return o;
  }
};

// A pattern of `rows` empty rows for `channels` channels, cells to be set.
inline Pattern empty_pattern(int rows, int channels) {
  Pattern p;
  p.rows = rows;
  // Cells are ordered row by row, so a cell's index is row * channels + channel.
  p.cells.assign(static_cast<size_t>(rows) * channels, Cell{});
  return p;
}

// A looping 8-bit sample of constant value (in 16-bit units, multiple of 256).
inline Sample dc_sample(int16_t value, uint32_t frames, int loop = 1) {
  Sample s;
  s.frames.assign(frames, value);
  s.loop = loop;
  s.loop_start = 0;
  s.loop_length = loop ? frames : 0;
  return s;
}

inline Instrument one_sample(const Sample& s) {
  Instrument ins;
  ins.samples.push_back(s);
  return ins;
}

}  // namespace xmb
