#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "music/render.h"

#include "music_support.h"

namespace {

using xmw::Cell;

xmw::Module one_channel_module() {
  xmw::Module m = test_module();
  m.patterns.push_back(xmw::make_pattern(4, 1));
  m.instruments.push_back(one_sample(dc_sample(1, 16)));
  return m;
}

TEST(Loader, ReadsTheHeaderIntoTheSong) {
  xmw::Module m = test_module(3);
  m.orders = {1, 0, 1};
  m.restart = 2;
  m.linear = false;
  m.tempo = 5;
  m.bpm = 140;
  m.patterns = {xmw::make_pattern(8, 3), xmw::make_pattern(16, 3)};
  const Song* song = load_module(xmw::xm_write(m));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->song_length, 3);
  EXPECT_EQ(song->restart_position, 2);
  EXPECT_EQ(song->channel_count, 3);
  EXPECT_EQ(song->flags & SONG_LINEAR_FREQUENCIES, 0);
  EXPECT_EQ(song->default_tempo, 5);
  EXPECT_EQ(song->default_bpm, 140);
  EXPECT_EQ(song->orders[0], 1);
  EXPECT_EQ(song->orders[2], 1);
  EXPECT_EQ(song->patterns_used, 2);
  EXPECT_EQ(song->pattern_count, 2);
  EXPECT_EQ(song->patterns[0].rows, 8);
  EXPECT_EQ(song->patterns[1].rows, 16);
  EXPECT_EQ(song->initial_global_volume, 64);
  EXPECT_EQ(song->tick_handler, &xm_tick);
}

TEST(Loader, UnpacksCellsByteByByte) {
  xmw::Module m = test_module(2);
  xmw::Pattern p;
  p.rows = 4;
  p.packed = {
      0x80,                     // row 0 ch 0: empty, one byte
      0x00, 0x02, 0x10, 0x0C, 0x20,  // row 0 ch 1: unpacked, no note, 5 bytes
      0x83, 97, 0x81,           // row 1 ch 0: note 97 (key-off) and instrument 129 (none)
      0x99, 45, 0x0E, 0x62,     // row 1 ch 1: note, effect and parameter
      98, 1, 0, 0, 0,           // row 2 ch 0: unpacked note 98, beyond the keymap
      0x81, 200,                // row 2 ch 1: packed note 200
      0x3C, 0x05, 0x00, 0x03, 0x40,  // row 3 ch 0: unpacked C-5 with everything
      0x90, 0x33,               // row 3 ch 1: parameter only
  };
  m.patterns.push_back(p);
  const Song* song = load_module(xmw::xm_write(m));
  ASSERT_NE(song, nullptr);
  const PatternCell* c = song->patterns[0].cells;
  struct Expected {
    int index;
    PatternCell cell;
  };
  const Expected expected[] = {
      {0, {0, 0, 0, 0, 0}},    {1, {0, 2, 0x10, 0x0C, 0x20}}, {2, {NOTE_KEY_OFF, 0, 0, 0, 0}},
      {3, {45, 0, 0, 0x0E, 0x62}}, {4, {0, 1, 0, 0, 0}},       {5, {0, 0, 0, 0, 0}},
      {6, {0x3C, 5, 0, 3, 0x40}},  {7, {0, 0, 0, 0, 0x33}},
  };
  for (const Expected& e : expected) {
    const PatternCell& got = c[e.index];
    EXPECT_EQ(got.note, e.cell.note) << "cell " << e.index;
    EXPECT_EQ(got.instrument, e.cell.instrument) << "cell " << e.index;
    EXPECT_EQ(got.volume, e.cell.volume) << "cell " << e.index;
    EXPECT_EQ(got.effect, e.cell.effect) << "cell " << e.index;
    EXPECT_EQ(got.param, e.cell.param) << "cell " << e.index;
  }
}

TEST(Loader, EmptyAndMissingPatternsHoldEmptyRows) {
  xmw::Module m = test_module(2);
  m.orders = {0, 2, 1};
  m.patterns.push_back(xmw::make_pattern(32, 2));  // all empty: written with packed size 0
  xmw::Pattern filled = xmw::make_pattern(4, 2);
  filled.cells[0] = Cell{49, 1, 0, 0, 0};
  m.patterns.push_back(filled);
  const Song* song = load_module(xmw::xm_write(m));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->patterns_used, 3);
  EXPECT_EQ(song->pattern_count, 3);
  EXPECT_EQ(song->patterns[0].rows, 32);
  EXPECT_EQ(song->patterns[1].rows, 4);
  EXPECT_EQ(song->patterns[1].cells[0].note, 49);  // the pattern after the empty one is read in place
  EXPECT_EQ(song->patterns[2].rows, 64);
  // The empty and the missing pattern read as empty rows and hold no cells.
  for (const int p : {0, 2}) {
    EXPECT_EQ(song->patterns[p].held_rows, 0) << p;
    for (int r = 0; r < song->patterns[p].rows; ++r) {
      const PatternCell* row = pattern_row(&song->patterns[p], r, 2);
      for (int c = 0; c < 2; ++c) ASSERT_TRUE(row[c].note == 0 && row[c].instrument == 0 && row[c].effect == 0);
    }
  }
}

TEST(Loader, SamplesBecomeSixteenBitFramesWithNeighbours) {
  xmw::Module m = one_channel_module();
  xmw::Instrument ins;
  // 8-bit, forward loop over 32..79 of 80 frames.
  xmw::Sample fwd;
  for (int i = 0; i < 80; ++i) fwd.data8.push_back(static_cast<int8_t>((i * 37) % 200 - 100));
  fwd.loop = xmw::Loop::forward;
  fwd.loop_start = 32;
  fwd.loop_length = 48;
  // 16-bit, ping-pong loop over the same frames.
  xmw::Sample pp = fwd;
  pp.sixteen_bit = true;
  pp.loop = xmw::Loop::ping_pong;
  for (int i = 0; i < 80; ++i) pp.data16.push_back(static_cast<int16_t>(i * 811 - 30000));
  // Asks for a loop of length 0: no loop.
  xmw::Sample none = dc_sample(-2, 20);
  none.loop_length = 0;
  none.loop_start = 5;
  ins.samples = {fwd, pp, none};
  ins.fadeout = 4095;
  ins.keymap[10] = 1;
  ins.keymap[95] = 2;
  m.instruments = {ins, xmw::Instrument{}};
  const Song* song = load_module(xmw::xm_write(m));
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(song->instrument_count, 2);
  const Instrument& loaded = song->instruments[0];
  EXPECT_EQ(loaded.sample_count, 3);
  EXPECT_EQ(loaded.fadeout, 8190);
  EXPECT_EQ(loaded.keymap[10], 1);
  EXPECT_EQ(loaded.keymap[95], 2);
  for (int k = 3; k < 16; ++k) EXPECT_EQ(loaded.samples[k], &empty_sample);

  const Sample* f = loaded.samples[0];
  EXPECT_EQ(f->loop_kind, LOOP_FORWARD);
  EXPECT_EQ(f->bits, 16);
  EXPECT_EQ(f->length, 80u);
  for (int i = 0; i < 80; ++i) ASSERT_EQ(f->data[i], fwd.data8[i] * 256) << i;
  EXPECT_EQ(f->data[80], f->data[32]);
  EXPECT_EQ(f->data[-1], 0);
  for (int i = 81; i < 88; ++i) EXPECT_EQ(f->data[i], 0);

  const Sample* p = loaded.samples[1];
  EXPECT_EQ(p->loop_kind, LOOP_PINGPONG);
  EXPECT_EQ(p->length, 80u);  // 160 bytes
  EXPECT_EQ(p->loop_start, 32u);
  EXPECT_EQ(p->loop_length, 48u);
  for (int i = 0; i < 80; ++i) ASSERT_EQ(p->data[i], pp.data16[i]) << i;
  EXPECT_EQ(p->data[80], p->data[79]);
  EXPECT_EQ(p->data[-1], 0);

  const Sample* n = loaded.samples[2];
  EXPECT_EQ(n->loop_kind, LOOP_NONE);
  EXPECT_EQ(n->loop_start, 0u);
  EXPECT_EQ(n->loop_length, 20u);
  EXPECT_EQ(n->data[19], -512);
  EXPECT_EQ(n->data[20], 0);

  const Instrument& empty = song->instruments[1];
  EXPECT_EQ(empty.sample_count, 0);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(empty.samples[k], &empty_sample);
  for (int i = 0; i < 96; ++i) EXPECT_EQ(empty.keymap[i], 0);
}

TEST(Loader, KeepsDamagedLoopsInsideTheirSample) {
  struct Case {
    uint32_t loop_start, loop_length;
    uint8_t kind;
    uint32_t start, length;
  };
  const Case cases[] = {
      {10, 100, LOOP_FORWARD, 10, 30},  // loop end beyond the sample
      {50, 10, LOOP_NONE, 0, 40},       // loop start beyond the sample
      {40, 5, LOOP_NONE, 0, 40},        // loop start at the end
      {0xfffffff0u, 0x20, LOOP_NONE, 0, 40},
  };
  for (const Case& c : cases) {
    xmw::Module m = one_channel_module();
    xmw::Sample s = dc_sample(1, 40);
    s.loop_start = c.loop_start;
    s.loop_length = c.loop_length;
    m.instruments = {one_sample(s)};
    const Song* song = load_module(xmw::xm_write(m));
    ASSERT_NE(song, nullptr);
    const Sample* loaded = song->instruments[0].samples[0];
    EXPECT_EQ(loaded->loop_kind, c.kind) << c.loop_start;
    EXPECT_EQ(loaded->loop_start, c.start) << c.loop_start;
    EXPECT_EQ(loaded->loop_length, c.length) << c.loop_start;
  }
}

TEST(Loader, RefusesWhatTheFormatOrThePlayerCannotHoldAndSaysWhy) {
  using Damage = void (*)(xmw::Module&);
  struct Case {
    const char* what;
    Damage damage;      // to the module before it is written; null for the ID
    const char* error;  // null: the module loads
  };
  const Case cases[] = {
      {"wrong ID", nullptr, "not an XM module (no \"Extended Module: \" at its start)"},
      {"32 channels", [](xmw::Module& m) { m.channels = 32; }, nullptr},
      {"33 channels", [](xmw::Module& m) { m.channels = 33; }, "more than 32 channels"},
      {"128 instruments", [](xmw::Module& m) { m.instruments.resize(128); }, nullptr},
      {"129 instruments", [](xmw::Module& m) { m.instruments.resize(129); }, "more than 128 instruments"},
      {"16 samples", [](xmw::Module& m) { m.instruments[0].samples.resize(16, dc_sample(1, 4)); }, nullptr},
      {"17 samples", [](xmw::Module& m) { m.instruments[0].samples.resize(17, dc_sample(1, 4)); },
       "an instrument has more than 16 samples"},
      {"no orders", [](xmw::Module& m) { m.orders.clear(); }, "no order entries"},
      {"256 orders", [](xmw::Module& m) { m.orders.resize(256, 0); }, nullptr},
      {"257 orders", [](xmw::Module& m) { m.orders.resize(257, 0); }, "more than 256 order entries"},
      {"256 patterns", [](xmw::Module& m) { m.patterns.resize(256, xmw::make_pattern(1, 1)); }, nullptr},
      {"257 patterns", [](xmw::Module& m) { m.patterns.resize(257, xmw::make_pattern(1, 1)); },
       "more than 256 patterns"},
  };
  for (const Case& c : cases) {
    xmw::Module m = one_channel_module();
    if (c.damage) c.damage(m);
    std::vector<uint8_t> bytes = xmw::xm_write(m);
    if (!c.damage) bytes[15] = '!';
    const Song* song = load_module(bytes);
    if (c.error) {
      EXPECT_EQ(song, nullptr) << c.what;
      ASSERT_NE(xm_load_error, nullptr) << c.what;
      EXPECT_STREQ(xm_load_error, c.error) << c.what;
    } else {
      EXPECT_NE(song, nullptr) << c.what << ": " << (xm_load_error ? xm_load_error : "");
      EXPECT_EQ(xm_load_error, nullptr) << c.what;
    }
  }
}

TEST(Loader, PatternsKeepEveryRowTheyDeclareAndHoldOnlyTheRowsTheirDataReaches) {
  // Patterns of 32 channels in a module without instruments, their row
  // counts and packed sizes set in their headers; the packed data, if any,
  // is the one byte 0x80 (an empty cell) that closes the file.
  struct Case {
    std::vector<int32_t> rows;  // the patterns' row fields
    uint16_t packed;            // every pattern's packed size field
    std::vector<int32_t> kept;
  };
  const Case cases[] = {
      {{0}, 0, {64}},  // no rows: plays like a missing pattern
      {{1000}, 0, {1000}},
      {{65535}, 0, {65535}},
      {{65535, 300, 1000}, 0, {65535, 300, 1000}},
      {std::vector<int32_t>(256, 65535), 0, std::vector<int32_t>(256, 65535)},
      // Data that claims a long pattern, with the file ending at once.
      {{65535}, 40000, {65535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows.size() << " patterns, packed size " << c.packed);
    xmw::Module m = test_module(32);
    m.patterns.assign(c.rows.size(), xmw::make_pattern(1, 32));
    std::vector<uint8_t> bytes = xmw::xm_write(m);
    for (size_t p = 0; p < c.rows.size(); ++p) {
      const size_t at = 336 + 9 * p + 5;  // row count and packed size in the pattern's header
      bytes[at] = static_cast<uint8_t>(c.rows[p]);
      bytes[at + 1] = static_cast<uint8_t>(c.rows[p] >> 8);
      bytes[at + 2] = static_cast<uint8_t>(c.packed);
      bytes[at + 3] = static_cast<uint8_t>(c.packed >> 8);
    }
    if (c.packed) bytes.push_back(0x80);
    const Song* song = load_module(bytes);
    ASSERT_NE(song, nullptr) << xm_load_error;
    for (size_t p = 0; p < c.rows.size(); ++p) {
      EXPECT_EQ(song->patterns[p].rows, c.kept[p]) << p;
      const PatternCell* last = pattern_row(&song->patterns[p], c.kept[p] - 1, 32);
      EXPECT_EQ(last[31].note, 0) << p;
    }
    // Rows without data take no storage: the music's memory stays within a
    // few bytes per byte of the file, whatever the headers claim.
    EXPECT_LT(music_held_bytes(), 16 * bytes.size() + 64 * 1024);
  }
}

TEST(Loader, ANoteAfterALongEmptyPatternComesAfterAllItsRows) {
  // Pattern 0: 1000 rows of 32 channels, packed size 0; pattern 1 starts
  // with one note. At speed 6 and 125 BPM a row lasts 6 x 882 frames.
  xmw::Module m = test_module(32);
  m.orders = {0, 1};
  m.patterns = {xmw::make_pattern(1000, 32), xmw::make_pattern(4, 32)};
  m.patterns[1].cells[0] = Cell{49, 1, 0, 0, 0};
  m.instruments.push_back(one_sample(dc_sample(100, 64)));
  const std::vector<uint8_t> bytes = xmw::xm_write(m);
  ASSERT_TRUE(music_render_begin(bytes.data(), static_cast<uint32_t>(bytes.size())));
  constexpr int64_t note_frame = 1000 * 6 * 882;
  std::vector<int16_t> out(2 * 4096);
  int64_t first_sound = -1;
  for (int64_t done = 0; done < note_frame + 4096 && first_sound < 0; done += 4096) {
    music_render_frames(out.data(), 4096);
    for (int i = 0; i < 2 * 4096 && first_sound < 0; ++i) {
      if (out[i] != 0) first_sound = done + i / 2;
    }
  }
  EXPECT_GE(first_sound, note_frame);
  EXPECT_LT(first_sound, note_frame + 882);
}

TEST(Loader, APatternAfterALongEmptyOneIsReadInFullWhereItLies) {
  // Pattern 0 (empty) claims 65535 rows; pattern 1 keeps all 300 of its
  // rows with their cells, and pattern 2 is read where it lies.
  xmw::Module m = test_module(2);
  m.orders = {0, 1, 2};
  m.patterns = {xmw::make_pattern(1, 2), xmw::make_pattern(300, 2), xmw::make_pattern(4, 2)};
  xmw::cell(m.patterns[1], 2, 255, 1) = Cell{13, 2, 0, 0, 0};
  xmw::cell(m.patterns[1], 2, 299, 1) = Cell{25, 3, 0, 0, 0};
  xmw::cell(m.patterns[2], 2, 0, 0) = Cell{37, 4, 0, 0, 0};
  std::vector<uint8_t> bytes = xmw::xm_write(m);
  bytes[341] = 0xff;  // pattern 0's row count: 65535
  bytes[342] = 0xff;
  const Song* song = load_module(bytes);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->patterns[0].rows, 65535);
  ASSERT_EQ(song->patterns[1].rows, 300);
  EXPECT_EQ(pattern_row(&song->patterns[1], 255, 2)[1].note, 13);
  EXPECT_EQ(pattern_row(&song->patterns[1], 299, 2)[1].note, 25);
  EXPECT_EQ(pattern_row(&song->patterns[1], 299, 2)[1].instrument, 3);
  ASSERT_EQ(song->patterns[2].rows, 4);
  EXPECT_EQ(pattern_row(&song->patterns[2], 0, 2)[0].note, 37);
  EXPECT_EQ(pattern_row(&song->patterns[2], 0, 2)[0].instrument, 4);
}

TEST(Loader, LongPatternsLoadAndPlayToTheirLastRow) {
  for (const int rows : {257, 1000, 60000}) {
    SCOPED_TRACE(rows);
    xmw::Module m = test_module();
    m.tempo = 1;
    m.orders = {0, 1};
    m.patterns = {xmw::make_pattern(rows, 1), xmw::make_pattern(2, 1)};
    m.patterns[0].cells[rows - 2] = Cell{61, 1, 0, 0, 0};
    m.patterns[0].cells[rows - 1] = Cell{49, 1, 0, 0xC, 0x20};
    m.instruments.push_back(one_sample(dc_sample(10, 64)));
    Song* song = start_module(xmw::xm_write(m));
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->patterns[0].rows, rows);
    for (int i = 0; i < rows - 1; ++i) xm_tick(song);
    EXPECT_EQ(song->row, rows - 2);
    EXPECT_EQ(channel_table[0].note_index, 60);
    xm_tick(song);
    EXPECT_EQ(song->row, rows - 1);
    EXPECT_EQ(channel_table[0].note_index, 48);
    EXPECT_EQ(channel_table[0].volume, 32);
    xm_tick(song);
    EXPECT_EQ(song->order, 1);
    EXPECT_EQ(song->row, 0);
  }
}

// Two 8-bit samples of one instrument, their data the last 100 + 100 bytes
// of the file; the second sample is 16-bit.
xmw::Module two_sample_module() {
  xmw::Module m = one_channel_module();
  xmw::Sample a;
  for (int i = 0; i < 100; ++i) a.data8.push_back(static_cast<int8_t>(i % 50 + 1));
  a.loop = xmw::Loop::forward;
  a.loop_start = 20;
  a.loop_length = 80;
  xmw::Sample b;
  b.sixteen_bit = true;
  for (int i = 0; i < 50; ++i) b.data16.push_back(static_cast<int16_t>(1000 + 37 * i));
  m.instruments = {xmw::Instrument{}};
  m.instruments[0].samples = {a, b};
  return m;
}

TEST(Loader, SampleBytesTheFileDoesNotHoldAreZeroDeltas) {
  const xmw::Module m = two_sample_module();
  const std::vector<uint8_t> whole = xmw::xm_write(m);
  const size_t header_a = whole.size() - 200 - 80;  // the samples' headers precede their data
  const size_t header_b = header_a + 40;
  struct Case {
    const char* what;
    size_t cut;                          // bytes dropped from the end
    size_t length_field_at;              // 0, or where a length field is set to claim_bytes
    uint32_t claim_bytes;
    uint32_t length_a, present_a;        // frames, frames the file holds
    uint32_t loop_length_a;
    uint32_t length_b, present_b;
  };
  const size_t f = whole.size();
  const Case cases[] = {
      {"whole", 0, 0, 0, 100, 100, 80, 50, 50},
      // The last frame's delta, 37, lies wholly in the byte that remains.
      {"one byte short", 1, 0, 0, 100, 100, 80, 50, 50},
      {"second sample's data missing", 100, 0, 0, 100, 100, 80, 50, 0},
      {"cut inside the first sample", 150, 0, 0, 100, 50, 80, 50, 0},
      // A length claiming more than the file: the claim stops at the file's
      // length, and the data after it is the rest of the file.
      {"first length past the file", 0, header_a, 0xfffffff0u, static_cast<uint32_t>(f), 200, 80, 0, 0},
      {"second length past the file", 0, header_b, 0xfffffff0u, 100, 100, 80,
       static_cast<uint32_t>((f - 100) / 2), 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(whole.begin(), whole.end() - static_cast<long>(c.cut));
    if (c.length_field_at) {
      for (int i = 0; i < 4; ++i) bytes[c.length_field_at + i] = static_cast<uint8_t>(c.claim_bytes >> (8 * i));
    }
    const Song* song = load_module(bytes);
    ASSERT_NE(song, nullptr) << xm_load_error;
    const Sample* a = song->instruments[0].samples[0];
    const Sample* b = song->instruments[0].samples[1];
    EXPECT_EQ(a->length, c.length_a);
    EXPECT_EQ(a->loop_kind, LOOP_FORWARD);
    EXPECT_EQ(a->loop_start, 20u);
    EXPECT_EQ(a->loop_length, c.loop_length_a);
    for (uint32_t i = 0; i < c.present_a && i < 100; ++i) ASSERT_EQ(a->data[i], m.instruments[0].samples[0].data8[i] * 256) << i;
    // The missing bytes are zero deltas: the last value the file gives holds.
    const int16_t held_a = c.present_a ? a->data[c.present_a - 1] : 0;
    for (uint32_t i = c.present_a; i < a->length; ++i) ASSERT_EQ(a->data[i], held_a) << i;
    EXPECT_EQ(a->data[100], a->data[20]);  // the neighbour behind the loop
    EXPECT_EQ(b->length, c.length_b);
    for (uint32_t i = 0; i < c.present_b && i < 50; ++i) ASSERT_EQ(b->data[i], m.instruments[0].samples[1].data16[i]) << i;
    const int16_t held_b = c.present_b ? b->data[c.present_b - 1] : 0;
    for (uint32_t i = c.present_b; i < b->length; ++i) ASSERT_EQ(b->data[i], held_b) << i;
    if (b->length == 0) {
      EXPECT_EQ(b->data, nullptr);
    }
  }
}

TEST(Loader, ALoopedSampleCutShortHoldsItsLastValue) {
  // 16 frames of 64 x 256, looped, the last data of the file; cut 8 bytes
  // short, the loop plays a steady value, not 8 frames of it and 8 of zero.
  xmw::Module m = test_module();
  m.patterns.push_back(xmw::make_pattern(4, 1));
  m.instruments.push_back(one_sample(dc_sample(64, 16)));
  std::vector<uint8_t> bytes = xmw::xm_write(m);
  bytes.resize(bytes.size() - 8);
  const Song* song = load_module(bytes);
  ASSERT_NE(song, nullptr) << xm_load_error;
  const Sample* s = song->instruments[0].samples[0];
  ASSERT_EQ(s->length, 16u);
  EXPECT_EQ(s->loop_length, 16u);
  EXPECT_EQ(s->data[7], 64 * 256);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(s->data[i], s->data[7]) << i;
  EXPECT_EQ(s->data[16], 64 * 256);  // the neighbour behind the loop: its first frame
}

TEST(Loader, EveryTruncationLoadsAndPlaysOrSaysWhyNot) {
  xmw::Module m = test_module(2);
  m.orders = {0, 1};
  m.restart = 5;  // beyond the song: playback restarts at order 0
  xmw::Pattern p = xmw::make_pattern(8, 2);
  p.cells[0] = Cell{49, 1, 0, 0, 0x37};
  p.cells[1] = Cell{49, 2, 0, 0, 0};
  p.cells[3] = Cell{97, 2, 0, 0x0E, 0x61};
  m.patterns = {p, xmw::make_pattern(2, 2)};
  xmw::Sample pp;
  pp.sixteen_bit = true;
  pp.data16.assign(50, 1024);
  pp.loop = xmw::Loop::ping_pong;
  pp.loop_length = 50;
  m.instruments = {one_sample(dc_sample(1, 30)), one_sample(pp)};
  const std::vector<uint8_t> whole = xmw::xm_write(m);
  for (size_t n = 0; n <= whole.size(); ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
    Song* song = start_module(cut);
    // Only a file without its ID or its order count is refused: the song
    // length is the first field the song needs.
    if (n < 17) {
      ASSERT_EQ(song, nullptr);
      EXPECT_STREQ(xm_load_error, "not an XM module (no \"Extended Module: \" at its start)");
      continue;
    }
    if (n < 65) {
      ASSERT_EQ(song, nullptr);
      EXPECT_STREQ(xm_load_error, "no order entries");
      continue;
    }
    ASSERT_NE(song, nullptr) << xm_load_error;
    EXPECT_EQ(song->restart_position, 0);
    // Playing what was loaded, through both patterns' rows and the restart
    // (64 blocks of 884 frames: 10 rows of 6 ticks take 60), stays inside
    // every buffer: the sanitizers' build runs this test to see that.
    std::vector<float> ring(2 * 884 * 4);
    std::vector<int16_t> out(2 * 884 * 4);
    mix_ring = ring.data();
    pcm_ring = out.data();
    ring_blocks = 4;
    write_block = 0;
    for (int b = 0; b < 64; ++b) mix_block();
    current_song = nullptr;
  }
}

TEST(Loader, AModuleCutOneByteShortSoundsLikeTheWholeOneUntilItsLastFrame) {
  // A looping sound on channel 0 all along; on channel 1 a one-shot sample,
  // the last data of the file, started on row 0 at 8363 Hz.
  xmw::Module m = test_module(2);
  m.patterns = {xmw::make_pattern(64, 2)};
  m.patterns[0].cells[0] = Cell{49, 1, 0, 0, 0};
  m.patterns[0].cells[1] = Cell{49, 2, 0, 0, 0};
  xmw::Sample wave;
  for (int i = 0; i < 64; ++i) wave.data8.push_back(static_cast<int8_t>((i * 13) % 50 - 25));
  wave.loop = xmw::Loop::forward;
  wave.loop_length = 64;
  xmw::Sample shot;
  const int frames = 3000;
  for (int i = 0; i < frames; ++i) shot.data8.push_back(static_cast<int8_t>(i % 40 + 20));
  shot.data8.back() = 100;
  m.instruments = {one_sample(wave), one_sample(shot)};
  const std::vector<uint8_t> whole = xmw::xm_write(m);
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);

  const uint32_t n = 30000;
  std::vector<int16_t> a(2 * n), b(2 * n);
  ASSERT_TRUE(music_render_begin(whole.data(), static_cast<uint32_t>(whole.size())));
  music_render_frames(a.data(), n);
  ASSERT_TRUE(music_render_begin(cut.data(), static_cast<uint32_t>(cut.size()))) << xm_load_error;
  music_render_frames(b.data(), n);

  // The missing frame is heard only while the interpolation reads it: from
  // sample position frames - 2 to the sample's end.
  const double step = 8363.0 / 44100.0;
  const uint32_t from = static_cast<uint32_t>((frames - 2) / step) - 1;
  const uint32_t to = static_cast<uint32_t>(frames / step) + 2;
  uint32_t first = n, last = 0;
  for (uint32_t i = 0; i < 2 * n; ++i) {
    if (a[i] != b[i]) {
      first = std::min(first, i / 2);
      last = std::max(last, i / 2);
    }
  }
  ASSERT_LT(first, n);  // the end of the sample is heard in the render
  EXPECT_GE(first, from);
  EXPECT_LE(last, to);
}

}  // namespace
