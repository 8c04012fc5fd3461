/*
 * Synthesizes the module's drum and instrument sounds as vectors of doubles, one value per sample
 * frame. The drum builders take a playback rate, shape sines or seeded noise with decaying
 * envelopes and end in fade_tail. The looped builders count in frames per cycle instead and take
 * no rate; cyclic and attack_then_cycle add up sine partials from amplitude tables in which index
 * k holds partial k + 1. Levels inside a builder matter only relative to each other, because
 * to_bytes scales the finished vector to the wanted peak. No state outlives a call, so equal
 * arguments give equal sounds when the caller builds the instruments a second time.
 */
#include "tools/compose/synth.h"

#include <algorithm>
#include <cmath>

namespace compose {
namespace {

constexpr double kPi = 3.14159265358979323846;

// xorshift32: a fixed sequence for a given seed.
struct Noise {
  // The seed must not be zero: shifts and xors would keep the state at zero and next() would
  // return -1.0 every time.
  uint32_t s;
  double next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Maps the 32-bit state to -1..1: 2147483648 gives 0.0 and 3221225472 gives 0.5.
    return static_cast<double>(s) / 2147483648.0 - 1.0;
  }
};

// One-pole low-pass with coefficient a (0..1, larger = brighter).
void lowpass(std::vector<double>& x, double a) {
  double y = 0.0;
  for (double& v : x) {
    y += a * (v - y);
    v = y;
  }
}

// Subtracts a running low-pass from the signal, so here a larger coefficient removes more of the
// low end and leaves a thinner sound.
void highpass(std::vector<double>& x, double a) {
  double lp = 0.0;
  for (double& v : x) {
    lp += a * (v - lp);
    v = v - lp;
  }
}

// Raised-cosine fade over the last n frames, so one-shots end on zero.
void fade_tail(std::vector<double>& x, int n) {
  const int len = static_cast<int>(x.size());
  n = std::min(n, len);
  for (int i = 0; i < n; ++i) {
    // Using i + 1 makes the last factor 0.5 + 0.5 * cos(pi) = 0. When n is 0 the loop does not
    // run, so nothing is divided by zero.
    const double g = 0.5 + 0.5 * std::cos(kPi * (i + 1) / n);
    x[len - n + i] *= g;
  }
}

}  // namespace

// Twelve semitones double the rate: 0 gives 8363 Hz and 12 gives 16726 Hz. A one-shot keeps its
// intended pitch only if its sample stores the same relative note.
double rate_for(int relative_note) { return 8363.0 * std::pow(2.0, relative_note / 12.0); }

std::vector<int8_t> to_bytes(const std::vector<double>& x, double peak) {
  double m = 0.0;
  for (double v : x) m = std::max(m, std::fabs(v));
  // A silent or empty input has no maximum to divide by, so its gain is 0 and silence stays
  // silence.
  const double g = m > 0.0 ? peak / m : 0.0;
  std::vector<int8_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double v = std::nearbyint(x[i] * g);
    // A peak above 127 would clip here instead of wrapping round in the cast to int8_t.
    out[i] = static_cast<int8_t>(std::clamp(v, -127.0, 127.0));
  }
  return out;
}

std::vector<double> kick(double rate, int frames) {
  std::vector<double> x(frames);
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double t = i / rate;
    const double f = 48.0 + 120.0 * std::exp(-t / 0.028);
    // The phase is summed frame by frame because the pitch falls from 168 Hz towards 48 Hz; sin(2
    // * pi * f * t) with a changing f would give the wrong pitch.
    phase += 2.0 * kPi * f / rate;
    const double body = std::sin(phase) * std::exp(-t / 0.11);
    const double click = std::exp(-t / 0.0025) * std::sin(2.0 * kPi * 900.0 * t) * 0.35;
    // tanh flattens the loudest peaks, which adds overtones and keeps the sum within -1..1.
    x[i] = std::tanh(1.6 * (body + click));
  }
  fade_tail(x, frames / 6);
  return x;
}

std::vector<double> snare(double rate, int frames, uint32_t seed) {
  Noise n{seed};
  std::vector<double> noise(frames);
  for (double& v : noise) v = n.next();
  highpass(noise, 0.12);
  lowpass(noise, 0.7);
  std::vector<double> x(frames);
  double p1 = 0.0, p2 = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double t = i / rate;
    // One factor bends both tones, so their ratio holds while they fall from 1.5 times their final
    // pitch, the lower one from 277.5 to 185 Hz.
    const double drop = 1.0 + 0.5 * std::exp(-t / 0.01);
    p1 += 2.0 * kPi * 185.0 * drop / rate;
    p2 += 2.0 * kPi * 330.0 * drop / rate;
    const double tone = (std::sin(p1) + 0.5 * std::sin(p2)) * std::exp(-t / 0.035);
    x[i] = 0.8 * tone + 0.9 * noise[i] * std::exp(-t / 0.055);
  }
  fade_tail(x, frames / 5);
  return x;
}

std::vector<double> hat(double rate, int frames, double decay, uint32_t seed) {
  Noise n{seed};
  std::vector<double> x(frames);
  for (double& v : x) v = n.next();
  highpass(x, 0.55);
  // A few inharmonic square partials give the metallic ring.
  const double ring[4] = {3150.0, 4470.0, 5620.0, 6810.0};
  for (int i = 0; i < frames; ++i) {
    const double t = i / rate;
    double m = 0.0;
    for (double f : ring) m += std::sin(2.0 * kPi * f * t) > 0.0 ? 0.12 : -0.12;
    x[i] = (x[i] + m) * std::exp(-t / decay);
  }
  // Filters again after the ring and envelope are in, since the square partials bring back low
  // content that the first pass could not remove.
  highpass(x, 0.3);
  fade_tail(x, frames / 4);
  return x;
}

std::vector<double> clap(double rate, int frames, uint32_t seed) {
  Noise n{seed};
  std::vector<double> x(frames);
  for (double& v : x) v = n.next();
  highpass(x, 0.25);
  lowpass(x, 0.5);
  for (int i = 0; i < frames; ++i) {
    const double t = i / rate;
    double env = std::exp(-t / 0.045);
    for (int b = 0; b < 3; ++b) {
      const double tb = t - b * 0.011;
      // Bursts start at 0, 11 and 22 ms at level 1.2. Taking the maximum lets each one drop only
      // as far as the longer tail, about 0.78 at 11 ms.
      if (tb >= 0.0 && tb < 0.011) env = std::max(env, std::exp(-tb / 0.004) * 1.2);
    }
    x[i] *= env;
  }
  fade_tail(x, frames / 4);
  return x;
}

std::vector<double> tom(double rate, int frames) {
  std::vector<double> x(frames);
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double t = i / rate;
    phase += 2.0 * kPi * (110.0 + 60.0 * std::exp(-t / 0.05)) / rate;
    x[i] = (std::sin(phase) + 0.2 * std::sin(2.0 * phase)) * std::exp(-t / 0.12);
  }
  fade_tail(x, frames / 5);
  return x;
}

std::vector<double> rim(double rate, int frames) {
  std::vector<double> x(frames);
  for (int i = 0; i < frames; ++i) {
    const double t = i / rate;
    x[i] = (std::sin(2.0 * kPi * 820.0 * t) + 0.6 * std::sin(2.0 * kPi * 1730.0 * t)) * std::exp(-t / 0.007);
  }
  fade_tail(x, frames / 4);
  return x;
}

std::vector<double> crash(double rate, int frames, uint32_t seed) {
  Noise n{seed};
  std::vector<double> x(frames);
  for (double& v : x) v = n.next();
  highpass(x, 0.35);
  const double ring[6] = {2310.0, 3120.0, 3870.0, 4990.0, 5770.0, 7030.0};
  for (int i = 0; i < frames; ++i) {
    const double t = i / rate;
    double m = 0.0;
    for (double f : ring) m += 0.08 * std::sin(2.0 * kPi * f * t + f);
    // The two weights add up to 1 at the start: a short burst carries the strike and the slower
    // part the wash.
    x[i] = (x[i] + m) * (0.35 * std::exp(-t / 0.012) + 0.65 * std::exp(-t / 0.22));
  }
  fade_tail(x, frames / 3);
  return x;
}

std::vector<double> noise_loop(int frames, uint32_t seed) {
  Noise n{seed};
  std::vector<double> x(static_cast<size_t>(frames) * 2);
  for (double& v : x) v = n.next();
  // Filter two lengths and keep the second, so the filter has settled and
  // the loop's seam is no louder than any other step.
  highpass(x, 0.2);
  lowpass(x, 0.6);
  std::vector<double> out(x.begin() + frames, x.end());
  // Blend the last frames into the first to hide the seam.
  const int blend = 64;
  for (int i = 0; i < blend; ++i) {
    const double w = static_cast<double>(i) / blend;
    out[frames - blend + i] = out[frames - blend + i] * (1.0 - w) + x[static_cast<size_t>(i)] * w;
  }
  return out;
}

std::vector<double> cyclic(int length, const std::vector<int>& cycles, const std::vector<double>& amps) {
  std::vector<double> x(length, 0.0);
  for (size_t t = 0; t < cycles.size(); ++t) {
    for (int i = 0; i < length; ++i) {
      // Whole cycle counts bring each tone back to its starting phase at the loop's end. The 0.7
      // radian step per tone keeps their peaks from lining up at frame 0.
      const double phase = 2.0 * kPi * cycles[t] * i / length + 0.7 * static_cast<double>(t);
      double s = 0.0;
      // Partials rise in frequency with k, so the first one over the limit ends the loop. With
      // length 32 and 1 cycle, partial 15 is kept and 16 is not.
      for (size_t k = 0; k < amps.size(); ++k) {
        // Partials above the loop's Nyquist limit are dropped.
        if (static_cast<double>(cycles[t]) * (k + 1) * 2 >= length) break;
        s += amps[k] * std::sin(phase * static_cast<double>(k + 1));
      }
      x[i] += s;
    }
  }
  return x;
}

// The caller must start its loop at frame `attack`; the `period` frames from there hold the plain
// tail spectrum at the sustain level.
std::vector<double> attack_then_cycle(int period, int attack, const std::vector<double>& bright,
                                      const std::vector<double>& tail, double decay_cycles,
                                      double sustain) {
  std::vector<double> x(static_cast<size_t>(attack + period));
  const size_t n = std::max(bright.size(), tail.size());
  for (int i = 0; i < attack + period; ++i) {
    const double phase = 2.0 * kPi * i / period;
    // Weight of the bright spectrum: 1 at the start, gone by the loop.
    const double c = static_cast<double>(i) / period;
    double w = std::exp(-c / decay_cycles);
    if (i >= attack) w = 0.0;
    const double fade = i < attack ? static_cast<double>(attack - i) / attack : 0.0;
    // The linear fade brings the weight to zero without a jump at the loop. With period 64, attack
    // 512 and decay 2.5, frame 256 has exp(-1.6) * 0.5, about 0.10.
    w *= fade;
    double s = 0.0;
    for (size_t k = 0; k < n; ++k) {
      const double b = k < bright.size() ? bright[k] : 0.0;
      const double tl = k < tail.size() ? tail[k] : 0.0;
      s += (w * b + (1.0 - w) * tl) * std::sin(phase * static_cast<double>(k + 1));
    }
    // A short swell at the very start softens the onset's click.
    const double on = std::min(1.0, i / 6.0);
    const double level = sustain + (1.0 - sustain) * w;
    x[static_cast<size_t>(i)] = s * on * level;
  }
  return x;
}

std::vector<double> bell(int period, int attack, double sustain) {
  std::vector<double> x(static_cast<size_t>(attack + period));
  for (int i = 0; i < attack + period; ++i) {
    const double phase = 2.0 * kPi * i / period;
    const double c = static_cast<double>(i) / period;
    double index = 2.4 * std::exp(-c / 9.0);
    if (i >= attack) index = 0.0;
    else index *= static_cast<double>(attack - i) / attack;
    // Modulator at 4x the carrier keeps every partial harmonic, so the
    // attack ends exactly on the loop's sine.
    const double v = std::sin(phase + index * std::sin(4.0 * phase)) + 0.25 * std::sin(2.0 * phase) * (1.0 - std::min(1.0, index));
    const double env = i < attack ? std::exp(-c / 12.0) * (attack - i) / attack : 0.0;
    x[static_cast<size_t>(i)] = v * std::min(1.0, i / 4.0) * (sustain + (1.0 - sustain) * env);
  }
  return x;
}

// A larger rolloff sounds duller: at 1.6 the second partial is about 0.33 of the first.
std::vector<double> saw_partials(int n, double rolloff) {
  std::vector<double> a(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k) a[static_cast<size_t>(k - 1)] = std::pow(static_cast<double>(k), -rolloff);
  return a;
}

std::vector<double> square_partials(int n, double rolloff) {
  std::vector<double> a(static_cast<size_t>(n));
  // Even partials are stored as zeros, not skipped, so the index still matches the partial number.
  for (int k = 1; k <= n; ++k) a[static_cast<size_t>(k - 1)] = (k % 2) ? std::pow(static_cast<double>(k), -rolloff) : 0.0;
  return a;
}

// The duty cycle decides which partials vanish: at 0.25, sin(pi * k * duty) is practically zero
// for k = 4, 8, 12 and so on. Some amplitudes are negative, which flips that partial's phase.
std::vector<double> pulse_partials(int n, double duty, double rolloff) {
  std::vector<double> a(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k)
    a[static_cast<size_t>(k - 1)] = std::sin(kPi * k * duty) * std::pow(static_cast<double>(k), -rolloff);
  return a;
}

}  // namespace compose
