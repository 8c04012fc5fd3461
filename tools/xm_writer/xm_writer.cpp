/*
 * Serialises a Module into the bytes of an XM file in one forward pass: header and order table,
 * then the patterns, then each instrument with its samples. Everything is appended to a single
 * little-endian buffer, and nothing is patched afterwards. Sizes precede the data they describe,
 * so each pattern is packed into its own vector before its header goes out. The file function
 * builds the whole image in memory before it opens the path.
 */
#include "tools/xm_writer/xm_writer.h"

#include <cstdio>
#include <cstring>

namespace xmw {
namespace {

struct Out {
  std::vector<uint8_t> b;
  void u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // Fills exactly n bytes: longer strings are cut, shorter ones padded with zeros, and a string of
  // n or more gets no terminator.
  void text(const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
};

bool empty(const Cell& c) {
  return c.note == 0 && c.instrument == 0 && c.volume == 0 && c.effect == 0 && c.param == 0;
}

void pack_cell(std::vector<uint8_t>& d, const Cell& c) {
  const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
  uint8_t mask = 0;
  for (int i = 0; i < 5; ++i)
    if (fields[i] != 0) mask |= static_cast<uint8_t>(1u << i);
  // The high bit of the first byte tells a mask from a plain note, so a note of 0x80 or more must
  // take the masked form.
  if (mask == 0x1F && c.note < 0x80) {
    d.insert(d.end(), fields, fields + 5);  // all present: the unpacked form is shorter
    return;
  }
  // Note 49 with instrument 1 alone gives mask 3, stored as 0x83, 49, 1; an empty cell is the
  // single byte 0x80.
  d.push_back(static_cast<uint8_t>(0x80 | mask));
  for (int i = 0; i < 5; ++i)
    if (mask & (1u << i)) d.push_back(fields[i]);
}

// Instrument header size written for instruments with samples; the bytes
// behind the fields read by players are zero.
constexpr uint32_t kInstrumentHeader = 263;
constexpr uint32_t kSampleHeader = 40;

}  // namespace

Pattern make_pattern(int rows, int channels) {
  Pattern p;
  p.rows = rows;
  p.cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(channels), Cell{});
  return p;
}

// Cells lie row by row, so channels must match the count given to make_pattern: with 4 channels,
// row 2, channel 1 is index 9.
Cell& cell(Pattern& p, int channels, int row, int channel) {
  return p.cells[static_cast<size_t>(row) * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
}

std::vector<uint8_t> xm_write(const Module& m) {
  Out o;
  o.text("Extended Module: ", 17);
  o.text(m.name, 20);
  o.u8(0x1A);
  o.text(m.tracker, 20);
  o.u16(0x0104);
  o.u32(20 + 256);  // header size from offset 60
  o.u16(static_cast<unsigned>(m.orders.size()));
  o.u16(m.restart);
  o.u16(m.channels);
  o.u16(static_cast<unsigned>(m.patterns.size()));
  o.u16(static_cast<unsigned>(m.instruments.size()));
  o.u16(m.linear ? 1 : 0);
  o.u16(m.tempo);
  o.u16(m.bpm);
  for (size_t i = 0; i < 256; ++i) o.u8(i < m.orders.size() ? m.orders[i] : 0);

  for (const Pattern& p : m.patterns) {
    std::vector<uint8_t> packed = p.packed;
    bool all_empty = true;
    for (const Cell& c : p.cells) all_empty = all_empty && empty(c);
    // Data already packed wins over the cells; a wholly empty pattern keeps size 0 and stores no
    // cell bytes.
    if (packed.empty() && !all_empty)
      for (const Cell& c : p.cells) pack_cell(packed, c);
    o.u32(9);
    o.u8(0);
    o.u16(static_cast<unsigned>(p.rows));
    o.u16(static_cast<unsigned>(packed.size()));
    o.b.insert(o.b.end(), packed.begin(), packed.end());
  }

  for (const Instrument& ins : m.instruments) {
    const size_t start = o.b.size();
    if (ins.samples.empty()) {
      o.u32(29);
      o.text(ins.name, 22);
      o.u8(0);
      o.u16(0);
      continue;
    }
    o.u32(kInstrumentHeader);
    o.text(ins.name, 22);
    o.u8(0);
    o.u16(static_cast<unsigned>(ins.samples.size()));
    o.u32(kSampleHeader);
    for (uint8_t k : ins.keymap) o.u8(k);
    o.zeros(48 + 48);  // envelopes: no points
    o.zeros(14);       // point counts, sustain/loop points, types, auto-vibrato
    o.u16(ins.fadeout);
    // Pads from this instrument's start to the declared 263 bytes; the fields above must not
    // exceed that, or the unsigned difference wraps.
    o.zeros(start + kInstrumentHeader - o.b.size());

    for (const Sample& s : ins.samples) {
      const uint32_t width = s.sixteen_bit ? 2 : 1;
      const uint32_t frames =
          static_cast<uint32_t>(s.sixteen_bit ? s.data16.size() : s.data8.size());
      const bool looped = s.loop != Loop::none;
      // Lengths and loop bounds count bytes, so a 16-bit loop start of 100 frames is written as
      // 200.
      o.u32(frames * width);
      o.u32(looped ? s.loop_start * width : 0);
      o.u32(looped ? s.loop_length * width : 0);
      o.u8(s.volume);
      o.u8(static_cast<uint8_t>(s.finetune));
      o.u8(static_cast<uint8_t>(s.loop) | (s.sixteen_bit ? 0x10 : 0));
      o.u8(s.panning);
      o.u8(static_cast<uint8_t>(s.relative_note));
      o.u8(0);
      o.text(s.name, 22);
    }
    // Sample data follows only after all of the instrument's sample headers.
    for (const Sample& s : ins.samples) {
      if (s.sixteen_bit) {
        int16_t prev = 0;
        for (int16_t v : s.data16) {
          o.u16(static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(prev)));
          prev = v;
        }
      } else {
        int8_t prev = 0;
        for (int8_t v : s.data8) {
          // Differences wrap modulo 256: from 100 to -100 stores 56, and 100 + 56 = 156 reads back
          // as -100.
          o.u8(static_cast<uint8_t>(static_cast<uint8_t>(v) - static_cast<uint8_t>(prev)));
          prev = v;
        }
      }
    }
  }
  return o.b;
}

bool xm_write_file(const Module& m, const std::string& path) {
  const std::vector<uint8_t> bytes = xm_write(m);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so that it happens even after a short write; it can also report a failed
  // flush.
  return std::fclose(f) == 0 && ok;
}

}  // namespace xmw
