// Number conventions of the main thread.
//
// From start-up the main thread runs its floating-point unit in
// round-toward-negative-infinity (fpmath_round_down). Every real-to-integer
// conversion in drawing, rendering and scene code goes through floor_int,
// which floors whatever the current mode is: a plain (int)x truncates toward
// zero and must not be used there.
#pragma once
#include <cfenv>
#include <cmath>
#include <cstdint>

inline int32_t floor_int(double x) { return static_cast<int32_t>(std::floor(x)); }

// Switches the calling thread to round-down arithmetic (all exceptions stay
// masked, double precision).
inline void fpmath_round_down() { std::fesetround(FE_DOWNWARD); }
