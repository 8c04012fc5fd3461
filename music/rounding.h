// Number conventions of the music player.
//
// The music rounds every real-to-integer conversion to the nearest integer,
// ties to even, on every thread and whatever the thread's rounding mode (the
// main thread runs in round-down and mixes the first two seconds). The helpers
// below never depend on the current mode: they truncate (which is exact and
// mode-free) and correct by the exactly computed remainder.
//
// The arithmetic itself (sums, products, powers) also follows the thread's
// mode, so every entry point of the replayer and the mixer switches the
// calling thread to round-to-nearest for its own duration (music_fp_enter /
// music_fp_leave); the same song then gives the same bytes on every thread.
#pragma once
#include <cfenv>
#include <cstdint>

// Nearest integer, ties to even, for |x| < 2^52.
inline int64_t round_half_even(double x) {
  const int64_t t = static_cast<int64_t>(x);  // toward zero
  const double r = x - static_cast<double>(t);  // exact
  if (r > 0.5) return t + 1;
  if (r < -0.5) return t - 1;
  if (r == 0.5) return t + (t & 1);
  if (r == -0.5) return t - (t & 1);
  return t;
}

// Nearest integer, ties to even, for |x| < 2^31.
inline int32_t round_half_even_f(float x) {
  const int32_t t = static_cast<int32_t>(x);
  const float r = x - static_cast<float>(t);  // exact
  return t + (r > 0.5f) - (r < -0.5f) + ((r == 0.5f) & (t & 1)) - ((r == -0.5f) & (t & 1));
}

// Switches the calling thread to round-to-nearest; returns the mode to give
// back to music_fp_leave.
inline int music_fp_enter() {
  const int mode = std::fegetround();
  if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  return mode;
}

inline void music_fp_leave(int mode) {
  if (mode != FE_TONEAREST) std::fesetround(mode);
}
