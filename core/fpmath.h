// Number conventions of the main thread.
//
// From start-up the main thread runs its floating-point unit in
// round-toward-negative-infinity (fpmath_round_down), or, where a host asks
// for them or the machine has no other mode, in round-to-nearest: the
// "nearest" frames, a variant of the show with golden digests of its own.
// Every real-to-integer conversion in drawing, rendering and scene code goes
// through floor_int, which floors whatever the current mode is: a plain
// (int)x truncates toward zero and must not be used there.
#pragma once
#include <cfenv>
#include <cmath>
#include <cstdint>

inline int32_t floor_int(double x) { return static_cast<int32_t>(std::floor(x)); }

// Switches the calling thread to round-down arithmetic (all exceptions stay
// masked, double precision). True when the mode took effect. A machine
// without rounding modes (WebAssembly) accepts the request and goes on
// rounding to nearest, so the answer is read back rather than trusted.
inline bool fpmath_round_down() {
  std::fesetround(FE_DOWNWARD);
  return std::fegetround() == FE_DOWNWARD;
}

// Switches the calling thread to round-to-nearest arithmetic: the mode the
// show's "nearest" frames are computed in, the only one WebAssembly has.
inline bool fpmath_round_nearest() {
  std::fesetround(FE_TONEAREST);
  return std::fegetround() == FE_TONEAREST;
}
