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

// Truncates toward zero, then steps a negative non-integer down by one: the
// value of (int32_t)std::floor(x) for every x, without the library's floor
// and its range check. Outside the int32 range the conversion gives what the
// machine gives for floor(x) too (on x86 INT32_MIN, which is never stepped
// down; saturated on WebAssembly).
inline int32_t floor_int(double x) {
  const int32_t t = static_cast<int32_t>(x);
  return t - static_cast<int32_t>((x < static_cast<double>(t)) & (t != INT32_MIN));
}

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
