// Writes Extended Module (XM, version 0x0104) files from plain records.
//
// The description is deliberately close to the file: a header, the order
// table, patterns of cells (packed on output), instruments with their
// samples. Sample data is given as plain signed values; the writer does the
// delta encoding and the byte-length conversion of the loop fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xmw {

struct Cell {
  uint8_t note = 0;        // 0 none, 1..96 (C-0 .. B-7), 97 key-off
  uint8_t instrument = 0;  // 0 none, 1..128
  uint8_t volume = 0;      // volume column byte, 0 = empty
  uint8_t effect = 0;      // 0..35
  uint8_t param = 0;
};

struct Pattern {
  int rows = 64;
  std::vector<Cell> cells;  // rows x channels, row-major
  // When not empty, written as the pattern's packed data byte for byte
  // instead of packing `cells` (hand-packed or deliberately damaged data).
  std::vector<uint8_t> packed;
};

enum class Loop : uint8_t { none = 0, forward = 1, ping_pong = 2 };

struct Sample {
  std::string name;
  bool sixteen_bit = false;
  std::vector<int8_t> data8;    // frames of an 8-bit sample
  std::vector<int16_t> data16;  // frames of a 16-bit sample
  Loop loop = Loop::none;
  uint32_t loop_start = 0;   // frames
  uint32_t loop_length = 0;  // frames
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relative_note = 0;
};

struct Instrument {
  std::string name;
  std::vector<Sample> samples;  // up to 16 in a valid module
  uint8_t keymap[96] = {};      // sample slot per note 1..96
  uint16_t fadeout = 0;
};

struct Module {
  std::string name;
  std::string tracker = "tarnis xm writer";
  uint16_t channels = 4;
  uint16_t restart = 0;
  bool linear = false;  // false: Amiga period table
  uint16_t tempo = 6;   // ticks per row
  uint16_t bpm = 125;
  std::vector<uint8_t> orders;
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;
};

// A pattern of the given size with all cells empty.
Pattern make_pattern(int rows, int channels);
// The cell of row r, channel c.
Cell& cell(Pattern& p, int channels, int row, int channel);

// Note number of the file (1..96) for octave 0..7 and semitone 0..11.
inline uint8_t xm_note(int octave, int semitone) {
  return static_cast<uint8_t>(octave * 12 + semitone + 1);
}

// The complete file.
std::vector<uint8_t> xm_write(const Module& m);
bool xm_write_file(const Module& m, const std::string& path);

}  // namespace xmw
