#include <gtest/gtest.h>

#include <vector>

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
  for (int i = 0; i < 64 * 2; ++i) ASSERT_EQ(song->patterns[2].cells[i].note, 0);
  for (int i = 0; i < 32 * 2; ++i) ASSERT_EQ(song->patterns[0].cells[i].instrument, 0);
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

TEST(Loader, RefusesWhatItCannotHold) {
  struct Case {
    const char* what;
    void (*damage)(xmw::Module&);
  };
  const Case cases[] = {
      {"wrong ID", nullptr},
      {"33 channels", [](xmw::Module& m) { m.channels = 33; }},
      {"129 instruments", [](xmw::Module& m) { m.instruments.resize(129); }},
      {"17 samples", [](xmw::Module& m) { m.instruments[0].samples.resize(17, dc_sample(1, 4)); }},
      {"no orders", [](xmw::Module& m) { m.orders.clear(); }},
      {"257 orders", [](xmw::Module& m) { m.orders.resize(257, 0); }},
      {"sample data past the end", [](xmw::Module& m) { m.instruments[0].samples[0].data8.resize(4000); }},
  };
  for (const Case& c : cases) {
    xmw::Module m = one_channel_module();
    if (c.damage) c.damage(m);
    std::vector<uint8_t> bytes = xmw::xm_write(m);
    if (!c.damage) bytes[15] = '!';
    if (std::string(c.what) == "sample data past the end") bytes.pop_back();
    EXPECT_EQ(load_module(bytes), nullptr) << c.what;
  }
  xmw::Module fine = one_channel_module();
  EXPECT_NE(load_module(xmw::xm_write(fine)), nullptr);
  fine.channels = 32;
  EXPECT_NE(load_module(xmw::xm_write(fine)), nullptr);
}

TEST(Loader, EveryTruncationLoadsOrIsRefused) {
  xmw::Module m = test_module(2);
  m.orders = {0, 1};
  m.restart = 5;  // beyond the song: playback restarts at order 0
  xmw::Pattern p = xmw::make_pattern(8, 2);
  p.cells[0] = Cell{49, 1, 0, 0, 0x37};
  p.cells[3] = Cell{97, 2, 0, 0x0E, 0x61};
  m.patterns = {p, xmw::make_pattern(2, 2)};
  xmw::Sample pp;
  pp.sixteen_bit = true;
  pp.data16.assign(50, 1024);
  pp.loop = xmw::Loop::ping_pong;
  pp.loop_length = 50;
  m.instruments = {one_sample(dc_sample(1, 30)), one_sample(pp)};
  const std::vector<uint8_t> whole = xmw::xm_write(m);
  int loaded = 0;
  for (size_t n = 0; n <= whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
    Song* song = start_module(cut);
    if (!song) continue;
    ++loaded;
    EXPECT_EQ(song->restart_position, 0);
    // Playing what was loaded stays inside every buffer.
    std::vector<float> ring(2 * 884 * 4);
    std::vector<int16_t> out(2 * 884 * 4);
    mix_ring = ring.data();
    pcm_ring = out.data();
    ring_blocks = 4;
    write_block = 0;
    for (int b = 0; b < 4; ++b) mix_block();
    current_song = nullptr;
  }
  // Cuts inside the header and patterns load with zero fields; a cut inside
  // sample data is refused.
  EXPECT_GT(loaded, 300);
  EXPECT_EQ(load_module(std::vector<uint8_t>(whole.begin(), whole.end() - 1)), nullptr);
  EXPECT_NE(start_module(whole), nullptr);
}

}  // namespace
