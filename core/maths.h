// The show's own sine, cosine and power.
//
// The picture and the sound must not depend on the C library that happens to
// be linked: libraries differ in their last bits, and some follow the
// thread's rounding mode while others do not. These functions compute in
// integer fixed-point arithmetic only (about 60 correct bits before the one
// final rounding), so their results are the same on every platform, compiler,
// optimisation level and rounding mode, and lie within 1 ulp of the true
// value (the result is the double nearest to the true one, except within a
// tiny distance of a halfway point).
//
// Special values follow the usual rules: m_sin and m_cos of an infinity or a
// NaN are NaN, m_sin(-0) = -0; m_pow follows the C standard's table
// (m_pow(x, 0) = 1 and m_pow(1, y) = 1 even for a NaN, a negative x with a
// non-integer y gives NaN, and the signs of zero and infinity as there).
// sqrt, floor, fabs and fmax need no counterpart: the C library computes
// them exactly.
#pragma once

double m_sin(double x);
double m_cos(double x);
double m_pow(double x, double y);
