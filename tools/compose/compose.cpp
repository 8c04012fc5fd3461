// tarnis-compose [OUT.xm]: writes the show's module (default
// assets/module.xm relative to the working directory).
//
// Four channels, A minor, 125 BPM at 5 ticks per row (a row is a sixteenth
// note, 0.1 s; a pattern is four bars). Channel 0 carries the drums (and the
// echo in the break), 1 the bass, 2 chords or arpeggios, 3 the lead (or a
// held pad while the lead rests).
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/compose/synth.h"
#include "tools/xm_writer/xm_writer.h"

namespace {

using namespace compose;

constexpr int kChannels = 4;
constexpr int kRows = 64;

// Instrument numbers (1-based, as in the patterns).
enum Ins {
  KICK = 1, SNARE, CHAT, OHAT, CLAP, TOM, RIM, CRASH,
  BASS, ACID, SUB, PAD_MINOR, PAD_MAJOR, STRINGS, LEAD, SOFT, BELL, SQUARE, NOISE,
};

// ---------------------------------------------------------------- instruments

xmw::Sample one_shot(const char* name, const std::vector<double>& x, int rel, double peak, uint8_t volume,
                     uint8_t pan) {
  xmw::Sample s;
  s.name = name;
  s.data8 = to_bytes(x, peak);
  s.relative_note = static_cast<int8_t>(rel);
  s.volume = volume;
  s.panning = pan;
  return s;
}

xmw::Sample looped(const char* name, const std::vector<double>& x, uint32_t loop_start, int rel, double peak,
                   uint8_t volume, uint8_t pan) {
  xmw::Sample s = one_shot(name, x, rel, peak, volume, pan);
  s.loop = xmw::Loop::forward;
  s.loop_start = loop_start;
  s.loop_length = static_cast<uint32_t>(s.data8.size()) - loop_start;
  return s;
}

std::vector<xmw::Instrument> make_instruments(int crash_frames) {
  std::vector<xmw::Sample> s;
  // Drums sound at their natural pitch on C-4; the relative note sets the
  // rate they were synthesized at.
  s.push_back(one_shot("kick", kick(rate_for(0), 1500), 0, 127, 64, 128));
  s.push_back(one_shot("snare", snare(rate_for(7), 1800, 0x5EED0001u), 7, 124, 56, 120));
  s.push_back(one_shot("closed hat", hat(rate_for(12), 640, 0.011, 0x5EED0002u), 12, 110, 40, 160));
  s.push_back(one_shot("open hat", hat(rate_for(12), 1200, 0.035, 0x5EED0003u), 12, 110, 36, 96));
  s.push_back(one_shot("clap", clap(rate_for(7), 1300, 0x5EED0004u), 7, 120, 48, 140));
  s.push_back(one_shot("tom", tom(rate_for(0), 1150), 0, 124, 56, 110));
  s.push_back(one_shot("rim", rim(rate_for(12), 320), 12, 110, 40, 176));
  s.push_back(one_shot("crash", crash(rate_for(12), crash_frames, 0x5EED0005u), 12, 120, 44, 150));

  // Bass: 64-frame cycle (relative note 12 makes C-4 sound middle C); a
  // bright, accented attack settles on a round saw.
  s.push_back(looped("bass", attack_then_cycle(64, 512, saw_partials(28, 0.9), saw_partials(28, 1.6), 2.5, 0.65),
                     512, 12, 120, 60, 128));
  s.push_back(looped("acid", attack_then_cycle(64, 256, pulse_partials(28, 0.25, 0.7), pulse_partials(28, 0.25, 1.4),
                                               1.5, 0.5),
                     256, 12, 118, 52, 128));
  s.push_back(looped("sub", cyclic(32, {1}, {1.0}), 0, 0, 124, 56, 128));
  // Chords in one loop: whole cycle counts per tone give just intonation
  // and a seamless loop. Minor: 5:10:12:15, major: 2:4:5:6 (root below).
  s.push_back(looped("minor pad", cyclic(320, {5, 10, 12, 15}, saw_partials(6, 1.6)), 0, 0, 118, 44, 104));
  s.push_back(looped("major pad", cyclic(128, {2, 4, 5, 6}, saw_partials(6, 1.6)), 0, 0, 118, 44, 104));
  // Two saws 48 and 49 cycles in one loop: a slow chorus beat.
  {
    xmw::Sample st = looped("strings", cyclic(1536, {48, 49}, saw_partials(10, 1.1)), 0, 0, 116, 32, 150);
    st.finetune = -22;  // centre the pair on the named pitch
    s.push_back(st);
  }
  s.push_back(looped("lead", attack_then_cycle(64, 384, pulse_partials(24, 0.4, 0.8), saw_partials(24, 1.15), 3.0, 0.75),
                     384, 12, 120, 52, 136));
  s.push_back(looped("soft lead", cyclic(32, {1}, {1.0, 0.0, 0.12, 0.0, 0.04}), 0, 0, 120, 48, 128));
  {
    std::vector<double> b = bell(32, 2048, 0.22);
    s.push_back(looped("bell", b, 2048, 0, 120, 48, 160));
  }
  s.push_back(looped("square", attack_then_cycle(32, 768, square_partials(15, 0.8), square_partials(15, 1.3), 6.0, 0.18),
                     768, 0, 116, 44, 88));
  s.push_back(looped("noise", noise_loop(2048, 0x5EED0006u), 0, 12, 110, 40, 128));

  std::vector<xmw::Instrument> out;
  for (xmw::Sample& smp : s) {
    xmw::Instrument ins;
    ins.name = smp.name;
    ins.samples.push_back(smp);
    out.push_back(ins);
  }
  return out;
}

// ------------------------------------------------------------------ patterns

int hex2(const std::string& t, size_t at) { return std::stoi(t.substr(at, 2), nullptr, 16); }

// Note name "C-4", "G#3" to the file's note number.
int parse_note(const std::string& t) {
  static const char* names = "C-C#D-D#E-F-F#G-G#A-A#B-";
  for (int i = 0; i < 12; ++i)
    if (t[0] == names[2 * i] && t[1] == names[2 * i + 1]) return (t[2] - '0') * 12 + i + 1;
  std::fprintf(stderr, "bad note %s\n", t.c_str());
  std::exit(2);
}

void parse_effect(const std::string& t, xmw::Cell& c) {
  const char e = t[0];
  c.effect = static_cast<uint8_t>(e >= '0' && e <= '9' ? e - '0' : e - 'A' + 10);
  c.param = static_cast<uint8_t>(hex2(t, 1));
}

struct Track {
  int channel;
  int instrument;
  int transpose = 0;
};

// Drum letters: the instrument played at C-4.
int drum(char d) {
  switch (d) {
    case 'K': return KICK;
    case 'S': return SNARE;
    case 'H': return CHAT;
    case 'O': return OHAT;
    case 'C': return CLAP;
    case 'T': return TOM;
    case 'R': return RIM;
    case 'X': return CRASH;
  }
  return 0;
}

// Writes one line of whitespace-separated cells from `row` on. A cell is
// "." (empty), a note "A-4", a drum letter, "~A-4" (tone portamento to the
// note, no instrument), or ":Cxx" (effect only); a note or drum takes an
// effect after a colon ("A-4:C20") and an instrument after "@" ("A-3@12").
void line(xmw::Pattern& p, const Track& tr, int row, const std::string& text) {
  std::istringstream in(text);
  std::string t;
  while (in >> t) {
    if (row >= p.rows) break;
    xmw::Cell& c = xmw::cell(p, kChannels, row, tr.channel);
    if (t != ".") {
      std::string body = t, fx, ins;
      const size_t colon = body.find(':');
      if (colon != std::string::npos) {
        fx = body.substr(colon + 1);
        body = body.substr(0, colon);
      }
      const size_t at = body.find('@');
      if (at != std::string::npos) {
        ins = body.substr(at + 1);
        body = body.substr(0, at);
      }
      if (!body.empty()) {
        if (body[0] == '~') {
          c.note = static_cast<uint8_t>(parse_note(body.substr(1)) + tr.transpose);
          c.effect = 3;
          c.param = 0x0C;
        } else if (body.size() == 1) {
          c.note = static_cast<uint8_t>(xmw::xm_note(4, 0));
          c.instrument = static_cast<uint8_t>(drum(body[0]));
        } else {
          c.note = static_cast<uint8_t>(parse_note(body) + tr.transpose);
          c.instrument = static_cast<uint8_t>(tr.instrument);
        }
        if (!ins.empty()) c.instrument = static_cast<uint8_t>(std::stoi(ins));
      }
      if (!fx.empty()) parse_effect(fx, c);
    }
    ++row;
  }
}

// A chord of the song: root note name for the pad and the bass offset from A.
struct Chord {
  const char* pad;     // pad note (root), e.g. "A-3"
  bool minor;
  int shift;           // semitones from A for the bass lines
  int tones[4];        // arpeggio tones as semitones above the pad root
};

const Chord Am{"A-3", true, 0, {0, 3, 7, 12}};
const Chord F{"F-3", false, -4, {0, 4, 7, 12}};
const Chord C{"C-4", false, 3, {0, 4, 7, 12}};
const Chord G{"G-3", false, -2, {0, 4, 7, 12}};
const Chord E{"E-3", false, -5, {0, 4, 7, 12}};
const Chord Dm{"D-4", true, 5, {0, 3, 7, 12}};

// Held chord on the pad: one note at the bar's start with a volume.
void pad_hold(xmw::Pattern& p, int ch, int bar, const Chord& c, const std::string& fx) {
  xmw::Cell& cell = xmw::cell(p, kChannels, bar * 16, ch);
  cell.note = static_cast<uint8_t>(parse_note(c.pad));
  cell.instrument = static_cast<uint8_t>(c.minor ? PAD_MINOR : PAD_MAJOR);
  if (!fx.empty()) parse_effect(fx, cell);
}

// Rhythmic chord: strikes on the given rows of the bar at the volume `fx`
// sets, each fading over the next two rows by `fade` (a volume slide).
void pad_stabs(xmw::Pattern& p, int ch, int bar, const Chord& c, const std::vector<int>& rows, const std::string& fx,
               const std::string& fade) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const int r = rows[i];
    xmw::Cell& cell = xmw::cell(p, kChannels, bar * 16 + r, ch);
    cell.note = static_cast<uint8_t>(parse_note(c.pad) + 12);
    cell.instrument = static_cast<uint8_t>(c.minor ? PAD_MINOR : PAD_MAJOR);
    parse_effect(fx, cell);
    const int next = i + 1 < rows.size() ? rows[i + 1] : 16;
    for (int k = r + 1; k < next && k <= r + 2; ++k) parse_effect(fade, xmw::cell(p, kChannels, bar * 16 + k, ch));
  }
}

// Arpeggio over the chord's tones, one per row, each self-fading.
void arp(xmw::Pattern& p, int ch, int bar, const Chord& c, int octave_up, const std::string& fx, int from = 0,
         int to = 16) {
  static const int order[16] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 2, 1, 3};
  const int root = parse_note(c.pad) + 12 * octave_up;
  for (int r = from; r < to; ++r) {
    xmw::Cell& cell = xmw::cell(p, kChannels, bar * 16 + r, ch);
    cell.note = static_cast<uint8_t>(root + c.tones[order[r]]);
    cell.instrument = SQUARE;
    if (!fx.empty()) parse_effect(fx, cell);
  }
}

// Bass line written over A, moved to the chord's root.
void bass(xmw::Pattern& p, int ch, int bar, const Chord& c, int ins, const std::string& text) {
  line(p, Track{ch, ins, c.shift}, bar * 16, text);
}

// The lead echoed `delay` rows later, quieter, on another channel.
void echo(xmw::Pattern& p, int from_ch, int to_ch, int delay, int ins, int volume) {
  for (int r = p.rows - 1 - delay; r >= 0; --r) {
    const xmw::Cell src = xmw::cell(p, kChannels, r, from_ch);
    if (src.note == 0) continue;
    xmw::Cell& dst = xmw::cell(p, kChannels, r + delay, to_ch);
    dst.note = src.note;
    dst.instrument = static_cast<uint8_t>(ins);
    dst.effect = 0xC;
    dst.param = static_cast<uint8_t>(volume);
  }
}

// --------------------------------------------------------------- the song

// Drum bars.
const char* kBeat = "K . H . S . H S:903 K . H K S . H H";
const char* kBeat2 = "K . H . S . H K . K H . S . O S:ED3";
const char* kFour = "K . H . K . H . K . H . K . H .";
const char* kFourClap = "K . H . C . H . K . H . C . H O";
const char* kRoll = "S:C18 . S:C20 . S:C24 . S:C28 . S:C2C S:C30 S:C34 S:C38 S:C3C S:C40 S:C40 S:C40";
const char* kFill = "K . H . S . H . A-4@6:201 . F-4@6:202 . D-4@6:203 C-4@6:204 S:ED2 S";

// Bass lines over A.
const char* kOctaves = "A-1 . A-2 . A-1 . A-2 . A-1 . A-2 . A-1 A-2 E-2 A-2";
const char* kOctaves2 = "A-1 . A-2 . A-1 . A-2 . A-1 . A-2 . G-2 . E-2 .";
const char* kPulse =
    ". . A-2:A0A . . . A-2:A0A . . . A-2:A0A . . . A-2:A0A .";

void song(xmw::Module& m) {
  m.patterns.assign(9, xmw::make_pattern(kRows, kChannels));
  xmw::Pattern* P = m.patterns.data();
  const Chord prog[4] = {Am, F, C, G};

  // P0: intro. Pads swell in, a sub bass holds the roots, the bell hints at
  // the theme, wind moves in the background.
  {
    xmw::Pattern& p = P[0];
    line(p, Track{0, NOISE}, 0, "C-4:C02 :F05 :F7D . :A10 . . . :A10 . . . :A10 . . . :A10");
    line(p, Track{0, NOISE}, 32, ":A01 . . . :A01 . . . :A01 . . . :A01 . . . :A01 . . . :A01");
    for (int b = 0; b < 4; ++b) pad_hold(p, 2, b, prog[b], b == 0 ? "C10" : "C20");
    line(p, Track{2, 0}, 1, ":A10 . :A10 . :A10 . :A10 .");
    for (int b = 0; b < 4; ++b) bass(p, 1, b, prog[b], SUB, "A-1:C20");
    line(p, Track{3, BELL}, 0,
         "A-4:C28 . . C-5:C24 . . E-5:C28 . . . . . D-5:C20 . . . "
         "C-5:C24 . . . . . A-4:C20 . . . . . . . . . "
         "G-4:C24 . . C-5:C24 . . E-5:C28 . . . . . D-5:C20 . . . "
         "D-5:C28 . . . . . . . B-4:C24 . . . E-5:C18 . . .");
  }
  // P1: intro 2. Hats and rim, pulsing acid bass, a square arpeggio.
  {
    xmw::Pattern& p = P[1];
    for (int b = 0; b < 4; ++b) {
      line(p, Track{0, 0}, b * 16, b < 3 ? ". . H:C20 . . . H:C28 . . . H:C20 . R:C20 . H:C28 ." : ". . H:C28 . . . H:C2C . . . H:C30 . R . H:C38 H:C38");
      bass(p, 1, b, prog[b], ACID, kPulse);
      arp(p, 2, b, prog[b], 1, b < 2 ? "C20" : "C28");
      pad_hold(p, 3, b, prog[b], "C28");
    }
  }
  // P2: build. Four on the floor, octave bass, arpeggio, held pad.
  {
    xmw::Pattern& p = P[2];
    for (int b = 0; b < 4; ++b) {
      line(p, Track{0, 0}, b * 16, kFour);
      bass(p, 1, b, prog[b], BASS, kOctaves);
      arp(p, 2, b, prog[b], 1, "C24");
      pad_hold(p, 3, b, prog[b], "C24");
    }
    line(p, Track{0, 0}, 0, "G-3@8");
  }
  // P3: build 2. Claps, a rising noise sweep and a snare roll.
  {
    xmw::Pattern& p = P[3];
    for (int b = 0; b < 4; ++b) {
      line(p, Track{0, 0}, b * 16, b < 3 ? kFourClap : kRoll);
      bass(p, 1, b, prog[b], BASS, b < 3 ? kOctaves : kOctaves2);
      arp(p, 2, b, prog[b], 1, "C28");
    }
    pad_hold(p, 3, 0, prog[0], "C24");
    pad_hold(p, 3, 1, prog[1], "C24");
    // The riser: noise sliding up three octaves while it swells.
    std::string riser = "C-3:C04 ~C-6:304";
    for (int r = 34; r < 64; ++r) riser += r % 4 == 3 ? " :A10" : " :300";
    line(p, Track{3, NOISE}, 32, riser);
  }
  // P4, P5, P6: the main theme over Am F C G, its answer over Am F C E,
  // and the turnaround F G Am Am.
  const char* leadA =
      "A-4 . . C-5 . . E-5 . D-5 . . C-5 . . A-4 . "
      "C-5 . . A-4 . . C-5 . ~F-5 . . . . . E-5 . "
      "E-5 . . D-5 . . C-5 . G-4 . . C-5 . . D-5 . "
      "D-5 . . . . . E-5 . D-5 . . . B-4 . . .";
  const char* leadB =
      "E-5 . . A-5 . . G-5 . E-5 . . D-5 . . E-5 . "
      "F-5 . . . . . E-5 . C-5 . . . . . D-5 . "
      "E-5 . . G-5 . . E-5 . C-5 . . D-5 . . E-5 . "
      "B-4 . . . . . D-5 . G#4 . . . B-4 . . .";
  const char* leadC =
      "A-5 . . G-5 . . F-5 . E-5 . . F-5 . . G-5 . "
      "G-5 . . . . . F-5 . D-5 . . . . . E-5 . "
      "E-5 . . . . . . . ~A-5 . . . . . . . "
      ":A01 . . . :A01 . . . :A02 . . . :A02 . . .";
  const Chord progB[4] = {Am, F, C, E};
  const Chord progC[4] = {F, G, Am, Am};
  struct Main {
    int index;
    const char* lead;
    const Chord* chords;
  } mains[3] = {{4, leadA, prog}, {5, leadB, progB}, {6, leadC, progC}};
  for (const Main& mm : mains) {
    xmw::Pattern& p = P[mm.index];
    for (int b = 0; b < 4; ++b) {
      const bool last = b == 3;
      line(p, Track{0, 0}, b * 16, last ? (mm.index == 6 ? kFill : kBeat2) : kBeat);
      bass(p, 1, b, mm.chords[b], BASS, last ? kOctaves2 : kOctaves);
      if (mm.index != 5) pad_stabs(p, 2, b, mm.chords[b], {0, 3, 6, 10, 13}, "C2C", "A04");
    }
    line(p, Track{3, LEAD}, 0, mm.lead);
  }
  // The answer phrase trades the gated chords for a swelling string line
  // on the chords' thirds and fifths: C, A, G, G#.
  {
    const char* voice[4] = {"C-5", "A-4", "G-4", "G#4"};
    for (int b = 0; b < 4; ++b)
      line(P[5], Track{2, STRINGS}, b * 16,
           std::string(voice[b]) + ":C1C . :A10 . :A10 . :A10 . :A10 . . . . . . .");
  }
  line(P[4], Track{0, 0}, 0, "G-3@8");

  // P7: break over Dm Am F E. No drums: the soft lead sings over strings
  // and a sub bass, echoed on channel 0.
  {
    xmw::Pattern& p = P[7];
    const Chord progD[4] = {Dm, Am, F, E};
    line(p, Track{3, SOFT}, 0,
         "F-5:C28 . . . . . . . E-5:C28 . . . D-5:C28 . . . "
         "C-5:C28 . . . . . . . E-5:C28 . . . . . . . "
         "A-5:C28 . . . . . . . . . . . G-5:C28 . . . "
         "G#5:C28 . . . . . . . E-5:C28 . . . . . . .");
    echo(p, 3, 0, 3, BELL, 0x10);
    for (int b = 0; b < 4; ++b) {
      bass(p, 1, b, progD[b], SUB, "A-1:C16");
      xmw::Cell& s = xmw::cell(p, kChannels, b * 16, 2);
      s.note = static_cast<uint8_t>(parse_note(progD[b].pad) + (progD[b].minor ? 0 : 12));
      s.instrument = STRINGS;
    }
    // The first bar (Dm) plays twice: the break holds before moving on.
    parse_effect("E60", xmw::cell(p, kChannels, 0, 2));
    parse_effect("E61", xmw::cell(p, kChannels, 15, 2));
  }
  // P8: outro over F G F G, thinning out towards the intro's Am.
  {
    xmw::Pattern& p = P[8];
    const Chord progE[4] = {F, G, F, G};
    for (int b = 0; b < 4; ++b) {
      line(p, Track{0, 0}, b * 16, b < 2 ? kBeat : (b == 2 ? kFour : ". . H:C20 . . . H:C18 . . . H:C14 . . . H:C10 ."));
      bass(p, 1, b, progE[b], BASS, b < 3 ? kOctaves : "A-1 . . . :A01 . . . :A01 . . . :A02 . . .");
      pad_hold(p, 2, b, progE[b], b < 3 ? "C28" : "C20");
    }
    line(p, Track{3, LEAD}, 0,
         "C-6 . . . . . . . A-5 . . . . . . . "
         "B-5 . . . . . . . G-5 . . . D-5 . . . "
         "C-5 . . . . . . . A-4 . . . . . . . "
         "B-4 . . . :A01 . . . :A01 . . . :A02 . . .");
  }

  m.orders = {0, 1, 2, 3, 4, 5, 4, 6, 7, 7, 2, 3, 4, 5, 4, 6, 5, 6, 8};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "assets/module.xm";
  xmw::Module m;
  m.name = "tarnis";
  m.tracker = "tarnis-compose";
  m.channels = kChannels;
  m.restart = 0;
  m.linear = false;
  m.tempo = 5;
  m.bpm = 125;
  song(m);
  m.instruments = make_instruments(3000);
  // The crash cymbal's length takes up the rest of the module's size, so the
  // file is exactly kTargetBytes long.
  constexpr long kTargetBytes = 30524;
  const long size = static_cast<long>(xmw::xm_write(m).size());
  const long crash_frames = 3000 + (kTargetBytes - size);
  if (crash_frames < 1000) {
    std::fprintf(stderr, "module too large: %ld bytes before the crash\n", size - 3000);
    return 1;
  }
  m.instruments = make_instruments(static_cast<int>(crash_frames));
  if (!xmw::xm_write_file(m, out)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes (crash cymbal %ld frames)\n", out.c_str(), xmw::xm_write(m).size(), crash_frames);
  return 0;
}
