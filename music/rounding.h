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

#include "core/simd.h"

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
// Written without branches so that loops over it vectorize.
inline int32_t round_half_even_f(float x) {
  const int32_t t = static_cast<int32_t>(x);
  const float r = x - static_cast<float>(t);  // exact
  const int32_t odd = t & 1;
  return t + (r > 0.5f ? 1 : 0) - (r < -0.5f ? 1 : 0) + (r == 0.5f ? odd : 0) - (r == -0.5f ? odd : 0);
}

#if TARNIS_SSE2
#include <emmintrin.h>
// Four values at once, by the same rule as round_half_even_f (for |x| < 2^24).
inline __m128i round_half_even_x4(__m128 x) {
  const __m128i t = _mm_cvttps_epi32(x);  // toward zero
  const __m128 r = _mm_sub_ps(x, _mm_cvtepi32_ps(t));  // exact
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 minus_half = _mm_set1_ps(-0.5f);
  const __m128i odd = _mm_and_si128(t, _mm_set1_epi32(1));
  // Comparison masks are -1 where true.
  const __m128i up = _mm_castps_si128(_mm_cmpgt_ps(r, half));
  const __m128i down = _mm_castps_si128(_mm_cmplt_ps(r, minus_half));
  const __m128i tie_up = _mm_and_si128(_mm_castps_si128(_mm_cmpeq_ps(r, half)), odd);
  const __m128i tie_down = _mm_and_si128(_mm_castps_si128(_mm_cmpeq_ps(r, minus_half)), odd);
  return _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(_mm_sub_epi32(t, up), down), tie_up), tie_down);
}
#endif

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
