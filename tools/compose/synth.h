// Instrument synthesis for the show's module. Every generator is a pure
// function of its arguments (noise comes from a seeded generator), so the
// module is reproduced byte for byte on every run.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

namespace compose {

// Sample rate at which a sample sounds at its natural pitch when played as
// C-4 with the given relative note (Amiga table, finetune 0).
double rate_for(int relative_note);

// Scales a signal so that its peak is `peak` (of 127) and rounds it to bytes.
std::vector<int8_t> to_bytes(const std::vector<double>& x, double peak);

// Drums: one-shot samples played at C-4.
std::vector<double> kick(double rate, int frames);
std::vector<double> snare(double rate, int frames, uint32_t seed);
std::vector<double> hat(double rate, int frames, double decay, uint32_t seed);
std::vector<double> clap(double rate, int frames, uint32_t seed);
std::vector<double> tom(double rate, int frames);
std::vector<double> rim(double rate, int frames);
std::vector<double> crash(double rate, int frames, uint32_t seed);
std::vector<double> noise_loop(int frames, uint32_t seed);

// One loop of `length` frames holding tones of whole cycle counts: tone t
// has cycles[t] cycles in the loop and partials of amplitude
// amps[k] for harmonic k + 1. Such loops join without a seam.
std::vector<double> cyclic(int length, const std::vector<int>& cycles,
                           const std::vector<double>& amps);

// A one-shot attack of `attack` frames whose spectrum moves from `bright`
// to `tail`, followed by one cycle of `tail` (the loop), for a tone of
// `period` frames per cycle.
// The level falls from 1 to `sustain` over the attack.
std::vector<double> attack_then_cycle(int period, int attack, const std::vector<double>& bright,
                                      const std::vector<double>& tail, double decay_cycles,
                                      double sustain);

// An attack of FM bell character, settling on a sine cycle; loop = last
// `period` frames.
std::vector<double> bell(int period, int attack, double sustain);

// Harmonic amplitude tables.
std::vector<double> saw_partials(int n, double rolloff);
std::vector<double> square_partials(int n, double rolloff);
std::vector<double> pulse_partials(int n, double duty, double rolloff);

}  // namespace compose
