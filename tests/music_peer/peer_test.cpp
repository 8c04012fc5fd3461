// The music player against a mature XM player (libopenmpt).
//
// Small single-voice modules, written with the XM writer, exercise each
// command of the replayer's table on both frequency tables. Both players
// render them; the test finds note starts and ends by energy and pitch by
// zero crossings in the rendered PCM, and checks that the events agree
// within one tick, the pitch within 5 cents and, where a command changes the
// volume, the level within a small margin (levels are compared relative to
// each player's own loudest tick, since the two mix at different gains).
//
// Left out on purpose, because this player differs from FT2-style players by
// design:
// - commands it leaves out: 1xx, 4xy, 6xy, 7xy, 8xx, Bxx, Dxx, Gxx, Hxx, the
//   other E sub-commands (E9y retrigger, EAy, EEy, EFy among them), the volume
//   column, envelopes and auto-vibrato; command 5 makes its row a portamento
//   row yet restarts the note at the current pitch;
// - a pattern loop that ends and lets the next pattern start: this player
//   starts it at row 0, FT2-style players at the loop row; the loops here
//   stay inside one pattern;
// - order entries naming missing patterns (64 empty rows here, skipped there);
// - BPM values whose tick is not a whole number of frames (100 BPM: 1 103
//   frames here, 1 102.5 there); every BPM here gives whole ticks;
// - a 9xx offset past the sample's end, speed 0 (F00), EDy with y = 0 or y at
//   least the speed, and Kxx with a nonzero tick (the tick is ignored here);
// - Amiga periods: this player computes them from 13.375 x 2^((132 - n) / 12),
//   rounded; FT2-style players take them from a fixed table that differs by a
//   few units on most notes (E-4: 1361 against 1356, about 6 cents; E-6: 340
//   against 339). The Amiga cases therefore use C notes, relative notes in
//   octaves and finetunes in sixteenths, where the two agree; the linear
//   cases cover every note;
// - the order of an arpeggio's offsets: this player plays x on ticks 1, 4, ...
//   and y on ticks 2, 5, ...; FT2-style players count from the row's end. The
//   cases use speed 2 (only x plays) or equal offsets;
// - the level while a volume changes: libopenmpt spreads a change over about
//   a tick, so levels are compared within one tick's lag.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "music/render.h"
#include "tools/xm_writer/xm_writer.h"

extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kChannels = 2;

// ------------------------------------------------------------------ modules

// A looping sine of 32 frames per cycle: C-4 sounds at 8363 / 32 Hz.
xmw::Sample sine_loop(int8_t finetune = 0, int8_t relative = 0) {
  xmw::Sample s;
  s.name = "sine";
  for (int i = 0; i < 32; ++i) s.data8.push_back(static_cast<int8_t>(std::lround(100.0 * std::sin(2.0 * kPi * i / 32.0))));
  s.loop = xmw::Loop::forward;
  s.loop_start = 0;
  s.loop_length = 32;
  s.finetune = finetune;
  s.relative_note = relative;
  return s;
}

// A short sine burst without loop: 8 cycles of 32 frames, shorter than the
// shortest row of the cases, so every note starts from silence.
xmw::Sample blip() {
  xmw::Sample s;
  s.name = "blip";
  for (int i = 0; i < 256; ++i) s.data8.push_back(static_cast<int8_t>(std::lround(100.0 * std::sin(2.0 * kPi * i / 32.0))));
  return s;
}

// Four 512-frame stretches of different cycle lengths (32, 16, 64, 8 frames),
// so a 9xx offset is heard as a pitch.
xmw::Sample stretches() {
  xmw::Sample s;
  s.name = "stretches";
  const int cycle[4] = {32, 16, 64, 8};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 512; ++i)
      s.data8.push_back(static_cast<int8_t>(std::lround(100.0 * std::sin(2.0 * kPi * i / cycle[k]))));
  return s;
}

xmw::Instrument instrument(const xmw::Sample& s) {
  xmw::Instrument ins;
  ins.name = s.name;
  ins.samples.push_back(s);
  return ins;
}

// One cell of the test channel: note name like "C-5" (or "" for none,
// "==" for key-off), instrument, effect and parameter.
struct Row {
  int row;
  const char* note;
  int instrument;
  int effect;
  int param;
};

int note_number(const std::string& n) {
  if (n.empty()) return 0;
  if (n == "==") return 97;
  static const char* names = "C-C#D-D#E-F-F#G-G#A-A#B-";
  for (int i = 0; i < 12; ++i)
    if (n[0] == names[2 * i] && n[1] == names[2 * i + 1]) return (n[2] - '0') * 12 + i + 1;
  ADD_FAILURE() << "bad note " << n;
  return 0;
}

xmw::Module module(bool linear, int speed, int bpm, int rows, const std::vector<xmw::Instrument>& instruments,
                   const std::vector<Row>& cells) {
  xmw::Module m;
  m.name = "peer case";
  m.channels = kChannels;
  m.linear = linear;
  m.tempo = static_cast<uint16_t>(speed);
  m.bpm = static_cast<uint16_t>(bpm);
  m.orders = {0};
  m.patterns.push_back(xmw::make_pattern(rows, kChannels));
  for (const Row& r : cells) {
    xmw::Cell& c = xmw::cell(m.patterns[0], kChannels, r.row, 0);
    c.note = static_cast<uint8_t>(note_number(r.note));
    c.instrument = static_cast<uint8_t>(r.instrument);
    c.effect = static_cast<uint8_t>(r.effect);
    c.param = static_cast<uint8_t>(r.param);
  }
  m.instruments = instruments;
  return m;
}

// ---------------------------------------------------------------- rendering

// libopenmpt's rendering of one pass of the song (it stops at the song's end).
std::vector<float> render_peer(const std::vector<uint8_t>& xm) {
  std::vector<float> out;
  openmpt_module* mod = openmpt_module_create_from_memory2(xm.data(), xm.size(), nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr);
  if (!mod) return out;
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  // Its volume ramps run much longer than this player's 128 frames; without
  // them every change is complete before the measured part of a tick.
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, 0);
  std::vector<float> chunk(4096);
  for (;;) {
    const size_t got = openmpt_module_read_float_mono(mod, static_cast<int32_t>(kRate), chunk.size(), chunk.data());
    if (got == 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
  }
  openmpt_module_destroy(mod);
  return out;
}

// This player's rendering of one pass of the song (at most `frames`), mixed
// to mono.
std::vector<float> render_ours(const std::vector<uint8_t>& xm, size_t frames) {
  std::vector<float> out;
  if (!music_render_begin(xm.data(), static_cast<uint32_t>(xm.size()))) return out;
  frames = std::min<size_t>(frames, music_render_song_frames());
  std::vector<int16_t> pcm(frames * 2);
  music_render_frames(pcm.data(), static_cast<uint32_t>(frames));
  out.resize(frames);
  for (size_t i = 0; i < frames; ++i) out[i] = (pcm[2 * i] + pcm[2 * i + 1]) / 65536.0f;
  return out;
}

// ----------------------------------------------------------------- analysis

struct Tone {
  bool stable = false;  // a steady tone: enough cycles of even length
  double hz = 0.0;
  double rms = 0.0;
};

Tone measure(const std::vector<float>& x, size_t from, size_t to) {
  Tone t;
  to = std::min(to, x.size());
  if (to <= from + 2) return t;
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  t.rms = std::sqrt(sum / static_cast<double>(to - from));
  std::vector<double> up;  // rising zero crossings, interpolated
  for (size_t i = from + 1; i < to; ++i)
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) up.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  if (up.size() < 4) return t;
  const double period = (up.back() - up.front()) / static_cast<double>(up.size() - 1);
  double worst = 0.0;
  for (size_t k = 1; k < up.size(); ++k) worst = std::max(worst, std::fabs(up[k] - up[k - 1] - period));
  t.hz = kRate / period;
  t.stable = worst < 0.03 * period;
  return t;
}

double cents(double a, double b) { return 1200.0 * std::log2(a / b); }

// Starts and ends of sound: the envelope (peak per 32 frames) crossing 20% of
// the render's loudest block upward, or falling below 8% after a start.
struct Event {
  bool start;
  double frame;
};

std::vector<Event> events(const std::vector<float>& x) {
  constexpr size_t kBlock = 32;
  std::vector<float> env;
  for (size_t i = 0; i + kBlock <= x.size(); i += kBlock) {
    float m = 0.0f;
    for (size_t k = i; k < i + kBlock; ++k) m = std::max(m, std::fabs(x[k]));
    env.push_back(m);
  }
  const float top = env.empty() ? 0.0f : *std::max_element(env.begin(), env.end());
  std::vector<Event> out;
  bool on = false;
  for (size_t b = 0; b < env.size(); ++b) {
    if (!on && env[b] > 0.2f * top) {
      on = true;
      out.push_back({true, static_cast<double>(b * kBlock)});
    } else if (on && env[b] < 0.08f * top) {
      on = false;
      out.push_back({false, static_cast<double>(b * kBlock)});
    }
  }
  return out;
}

// ---------------------------------------------------------------- the cases

enum Check : unsigned { kEvents = 1, kPitch = 2, kLevel = 4 };

struct Case {
  std::string name;
  std::function<xmw::Module()> build;
  unsigned checks;
  int tick_frames;   // shortest tick of the module, the events' tolerance
  int min_tones;     // steady tones the peer must show (guards an empty comparison)
  int min_events;    // events the peer must show
};

std::ostream& operator<<(std::ostream& o, const Case& c) { return o << c.name; }

const char* table_name(bool linear) { return linear ? "linear" : "amiga"; }

std::vector<Case> cases() {
  std::vector<Case> out;
  // Plain notes with finetunes and relative notes. On the Amiga table only
  // C notes, finetunes in sixteenths and relative notes in octaves (see the
  // top of the file).
  out.push_back({"amiga_notes",
                 [] {
                   std::vector<xmw::Instrument> ins = {instrument(sine_loop()), instrument(sine_loop(32, 0)),
                                                       instrument(sine_loop(-48, 12)), instrument(sine_loop(112, -12)),
                                                       instrument(sine_loop(-128, 0))};
                   return module(false, 3, 125, 16, ins,
                                 {{0, "C-4", 1, 0, 0}, {1, "C-5", 1, 0, 0}, {2, "C-3", 1, 0, 0}, {3, "C-5", 2, 0, 0},
                                  {4, "C-4", 3, 0, 0}, {5, "C-6", 4, 0, 0}, {6, "C-5", 5, 0, 0}, {7, "C-4", 2, 0, 0},
                                  {8, "C-3", 3, 0, 0}, {9, "C-5", 4, 0, 0}, {10, "C-4", 5, 0, 0}, {11, "C-2", 1, 0, 0}});
                 },
                 kPitch, 882, 24, 0});
  out.push_back({"linear_notes",
                 [] {
                   std::vector<xmw::Instrument> ins = {instrument(sine_loop()), instrument(sine_loop(32, 0)),
                                                       instrument(sine_loop(-48, 7)), instrument(sine_loop(112, -12)),
                                                       instrument(sine_loop(-128, 0))};
                   return module(true, 3, 125, 24, ins,
                                 {{0, "C-4", 1, 0, 0}, {1, "G-4", 1, 0, 0}, {2, "C-5", 1, 0, 0}, {3, "A#5", 1, 0, 0},
                                  {4, "E-6", 1, 0, 0}, {5, "B-6", 1, 0, 0}, {6, "C-4", 2, 0, 0}, {7, "F#5", 2, 0, 0},
                                  {8, "C-4", 3, 0, 0}, {9, "D-5", 3, 0, 0}, {10, "C-6", 4, 0, 0}, {11, "G#6", 4, 0, 0},
                                  {12, "C-5", 5, 0, 0}, {13, "C#6", 5, 0, 0}, {14, "D-3", 1, 0, 0}, {15, "C-7", 1, 0, 0},
                                  {16, "A-4", 2, 0, 0}, {17, "E-5", 3, 0, 0}, {18, "B-3", 4, 0, 0}, {19, "A-5", 5, 0, 0}});
                 },
                 kPitch, 882, 50, 0});
  for (bool linear : {false, true}) {
    const std::string t = table_name(linear);
    // 2xx: slides down at several speeds, with the memory (200).
    out.push_back({t + "_porta_down",
                   [linear] {
                     return module(linear, 6, 125, 12, {instrument(sine_loop())},
                                   {{0, "C-6", 1, 0, 0}, {1, "", 0, 2, 0x02}, {2, "", 0, 2, 0x08}, {3, "", 0, 2, 0x00},
                                    {4, "C-5", 1, 2, 0x01}, {5, "", 0, 2, 0x00}, {6, "", 0, 2, 0x20}, {8, "C-4", 1, 2, 0x04},
                                    {9, "", 0, 2, 0x00}});
                   },
                   kPitch, 882, 40, 0});
    // 3xx: up and down to a target, never past it, with the memory (300); a
    // note on a portamento row is only the target.
    out.push_back({t + "_tone_porta",
                   [linear] {
                     return module(linear, 6, 125, 14, {instrument(sine_loop())},
                                   {{0, "C-5", 1, 0, 0}, {1, "C-6", 0, 3, 0x04}, {2, "", 0, 3, 0x00}, {3, "", 0, 3, 0x00},
                                    {4, "C-4", 0, 3, 0x10}, {5, "", 0, 3, 0x00}, {6, "", 0, 3, 0x00}, {7, "C-6", 0, 3, 0x40},
                                    {8, "", 0, 3, 0x00}, {10, "C-5", 1, 0, 0}, {11, "C-4", 0, 3, 0x02}, {12, "", 0, 3, 0x00}});
                   },
                   kPitch, 882, 50, 0});
    // 0xy: at speed 2 only the first offset plays; at speed 3 both offsets
    // are equal, since FT2-style players take x and y in the other order.
    out.push_back({t + "_arpeggio",
                   [linear] {
                     if (!linear)
                       return module(false, 2, 125, 12, {instrument(sine_loop())},
                                     {{0, "C-5", 1, 0, 0xC0}, {1, "", 0, 0, 0x0C}, {2, "", 0, 0, 0x00}, {3, "", 0, 0, 0xC7},
                                      {4, "C-4", 1, 0xF, 0x03}, {5, "", 0, 0, 0xCC}, {6, "", 0, 0, 0xCC}, {7, "", 0, 0, 0x00}});
                     return module(true, 2, 125, 12, {instrument(sine_loop())},
                                   {{0, "C-5", 1, 0, 0x47}, {1, "", 0, 0, 0x37}, {2, "", 0, 0, 0x00}, {3, "A-4", 1, 0, 0xC5},
                                    {4, "", 0, 0xF, 0x03}, {5, "", 0, 0, 0x44}, {6, "E-5", 1, 0, 0x77}, {7, "", 0, 0, 0x00},
                                    {8, "", 0, 0, 0xCC}});
                   },
                   kPitch, 882, 20, 0});
  }
  // 9xx: offsets into a sample of four stretches, with the memory (900).
  out.push_back({"offset",
                 [] {
                   return module(false, 6, 125, 12, {instrument(stretches())},
                                 {{0, "C-4", 1, 9, 0x00}, {2, "C-4", 1, 9, 0x02}, {4, "C-4", 1, 9, 0x04},
                                  {6, "C-4", 1, 9, 0x00}, {8, "C-4", 1, 9, 0x06}, {10, "C-4", 1, 0, 0}});
                 },
                 kPitch | kEvents, 882, 20, 2});
  // Axy: slides down and up, the memory (A00), both nibbles set (up wins),
  // the limits 0 and 64.
  out.push_back({"volume_slide",
                 [] {
                   return module(true, 6, 125, 14, {instrument(sine_loop())},
                                 {{0, "C-5", 1, 0, 0}, {1, "", 0, 0xA, 0x04}, {2, "", 0, 0xA, 0x00}, {3, "", 0, 0xA, 0x30},
                                  {4, "", 0, 0xA, 0x00}, {5, "", 0, 0xA, 0x0F}, {6, "", 0, 0xA, 0x00}, {7, "", 0, 0xA, 0x21},
                                  {8, "", 0, 0xA, 0x00}, {9, "", 0, 0xA, 0x02}, {10, "", 0, 0xA, 0xF0}, {11, "", 0, 0xA, 0x00}});
                 },
                 kLevel, 882, 0, 0});
  // Cxx and EBy: set volume (above 64 is 64), fine slides down with the
  // memory (EB0), an instrument without a note resetting the volume.
  out.push_back({"set_volume_fine_slide",
                 [] {
                   xmw::Sample s = sine_loop();
                   s.volume = 48;
                   return module(true, 6, 125, 14, {instrument(s)},
                                 {{0, "C-5", 1, 0xC, 0x40}, {1, "", 0, 0xC, 0x20}, {2, "", 0, 0xC, 0x50}, {3, "", 0, 0xE, 0xB8},
                                  {4, "", 0, 0xE, 0xB0}, {5, "", 0, 0xE, 0xBF}, {6, "", 1, 0, 0}, {7, "", 0, 0xC, 0x08},
                                  {8, "G-5", 1, 0, 0}, {9, "", 0, 0xE, 0xB0}, {10, "", 0, 0xC, 0x30}, {11, "", 0, 0xE, 0xB4}});
                 },
                 kLevel, 882, 0, 0});
  // Key-off as a note and as K00: without envelopes the note goes silent at
  // once; an instrument on a later note brings it back.
  out.push_back({"key_off",
                 [] {
                   return module(true, 6, 125, 12, {instrument(sine_loop())},
                                 {{0, "C-5", 1, 0, 0}, {2, "==", 0, 0, 0}, {4, "E-5", 1, 0, 0}, {6, "", 0, 20, 0x00},
                                  {8, "G-5", 1, 0, 0}, {10, "==", 0, 0, 0}});
                 },
                 kEvents | kPitch, 882, 10, 6});
  // E6y: rows 2..4 three times in all, then a second loop, all in one pattern.
  out.push_back({"pattern_loop",
                 [] {
                   return module(true, 4, 125, 12, {instrument(blip())},
                                 {{0, "C-5", 1, 0, 0}, {2, "D-5", 1, 0xE, 0x60}, {3, "E-5", 1, 0, 0}, {4, "F-5", 1, 0xE, 0x62},
                                  {5, "G-5", 1, 0, 0}, {6, "A-5", 1, 0xE, 0x60}, {7, "B-5", 1, 0xE, 0x61}, {9, "C-6", 1, 0, 0}});
                 },
                 kEvents, 882, 0, 28});
  // EDy: notes delayed by 1, 3 and 5 ticks at speed 6, one without instrument.
  out.push_back({"note_delay",
                 [] {
                   return module(true, 6, 125, 10, {instrument(blip())},
                                 {{0, "C-5", 1, 0, 0}, {2, "C-5", 1, 0xE, 0xD1}, {4, "D-5", 1, 0xE, 0xD3},
                                  {6, "E-5", 0, 0xE, 0xD5}, {8, "C-5", 1, 0, 0}});
                 },
                 kEvents, 882, 0, 10});
  // Fxx below 32: speed changes between notes on every row.
  out.push_back({"speed",
                 [] {
                   std::vector<Row> rows;
                   const int speeds[16] = {0, 0, 3, 0, 0, 8, 0, 1, 0, 0, 12, 0, 2, 0, 6, 0};
                   for (int r = 0; r < 16; ++r) rows.push_back({r, r % 2 ? "G-6" : "C-6", 1, speeds[r] ? 0xF : 0, speeds[r]});
                   return module(false, 6, 125, 16, {instrument(blip())}, rows);
                 },
                 kEvents, 882, 0, 30});
  // Fxx of 32 and above: BPM changes, each giving whole ticks at 44 100 Hz.
  out.push_back({"bpm",
                 [] {
                   std::vector<Row> rows;
                   const int bpm[12] = {0, 150, 0, 75, 0, 175, 0, 225, 0, 90, 0, 245};
                   for (int r = 0; r < 12; ++r) rows.push_back({r, "C-5", 1, bpm[r] ? 0xF : 0, bpm[r]});
                   return module(false, 4, 125, 12, {instrument(blip())}, rows);
                 },
                 kEvents, 450, 0, 24});
  return out;
}

class Peer : public ::testing::TestWithParam<Case> {};

TEST_P(Peer, AgreesWithLibopenmpt) {
  const Case& c = GetParam();
  const std::vector<uint8_t> xm = xmw::xm_write(c.build());
  std::vector<float> peer = render_peer(xm);
  ASSERT_GT(peer.size(), 1000u) << "libopenmpt refused or rendered nothing";
  const std::vector<float> ours = render_ours(xm, peer.size());
  ASSERT_GT(ours.size(), 1000u) << "the music player refused the module";
  // libopenmpt renders a short tail past the song's last row; compare one pass.
  ASSERT_GE(peer.size(), ours.size());
  peer.resize(ours.size());

  if (c.checks & kEvents) {
    const std::vector<Event> a = events(ours), b = events(peer);
    ASSERT_GE(b.size(), static_cast<size_t>(c.min_events));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].start, b[i].start) << "event " << i;
      EXPECT_LE(std::fabs(a[i].frame - b[i].frame), c.tick_frames)
          << "event " << i << (b[i].start ? " (start)" : " (end)") << ": ours " << a[i].frame << ", peer " << b[i].frame;
    }
  }

  if (c.checks & (kPitch | kLevel)) {
    // Tick windows, leaving out the ramps at the tick's start.
    const size_t tick = static_cast<size_t>(c.tick_frames);
    std::vector<Tone> ta, tb;
    std::vector<double> va, vb;
    double top_a = 0.0, top_b = 0.0;
    for (size_t k = 0; (k + 1) * tick <= ours.size(); ++k) {
      ta.push_back(measure(ours, k * tick + tick / 4, (k + 1) * tick - 8));
      tb.push_back(measure(peer, k * tick + tick / 4, (k + 1) * tick - 8));
      // The level at the tick's end: libopenmpt moves to a new volume over
      // much of a tick, this player within 128 frames.
      va.push_back(measure(ours, k * tick + tick * 3 / 4, (k + 1) * tick - 4).rms);
      vb.push_back(measure(peer, k * tick + tick * 3 / 4, (k + 1) * tick - 4).rms);
      top_a = std::max(top_a, va.back());
      top_b = std::max(top_b, vb.back());
    }
    ASSERT_GT(top_a, 0.0);
    ASSERT_GT(top_b, 0.0);
    int tones = 0;
    for (size_t k = 0; k < tb.size(); ++k) {
      const double la = va[k] / top_a, lb = vb[k] / top_b;
      if (c.checks & kLevel) {
        // libopenmpt ramps a volume change over most of a tick or more, so
        // this player's level at tick k lies between the peer's at k and k + 1.
        const double lb2 = k + 1 < vb.size() ? vb[k + 1] / top_b : lb;
        EXPECT_GE(la, std::min(lb, lb2) - 0.03) << "tick " << k << ": peer " << lb << " then " << lb2;
        EXPECT_LE(la, std::max(lb, lb2) + 0.03) << "tick " << k << ": peer " << lb << " then " << lb2;
      }
      if ((c.checks & kPitch) && tb[k].stable && lb > 0.1) {
        ++tones;
        ASSERT_TRUE(ta[k].stable) << "tick " << k << ": no steady tone here, peer " << tb[k].hz << " Hz";
        EXPECT_LE(std::fabs(cents(ta[k].hz, tb[k].hz)), 5.0)
            << "tick " << k << ": ours " << ta[k].hz << " Hz, peer " << tb[k].hz << " Hz";
      }
    }
    EXPECT_GE(tones, c.min_tones);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, Peer, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// The show's module: libopenmpt reads it as the outline says and plays it
// for about two minutes without clipping.
TEST(PeerShowModule, LibopenmptAcceptsIt) {
  openmpt_module* mod = openmpt_module_create_from_memory2(embedded_module, embedded_module_size, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(openmpt_module_get_num_channels(mod), 4);
  EXPECT_EQ(openmpt_module_get_num_orders(mod), 19);
  EXPECT_EQ(openmpt_module_get_num_patterns(mod), 9);
  EXPECT_EQ(openmpt_module_get_num_instruments(mod), 19);
  EXPECT_EQ(openmpt_module_get_num_samples(mod), 19);
  const double seconds = openmpt_module_get_duration_seconds(mod);
  EXPECT_GT(seconds, 110.0);
  EXPECT_LT(seconds, 135.0);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  std::vector<float> buf(2 * 4096);
  float peak = 0.0f;
  size_t frames = 0;
  for (;;) {
    const size_t got = openmpt_module_read_interleaved_float_stereo(mod, 44100, 4096, buf.data());
    if (got == 0) break;
    frames += got;
    for (size_t i = 0; i < 2 * got; ++i) peak = std::max(peak, std::fabs(buf[i]));
  }
  EXPECT_NEAR(static_cast<double>(frames) / kRate, seconds, 0.5);
  EXPECT_GT(peak, 0.1f);
  EXPECT_LT(peak, 1.0f);
  openmpt_module_destroy(mod);
}

}  // namespace
