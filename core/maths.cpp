#include "core/maths.h"

#include <bit>
#include <cstdint>

// Everything below is integer arithmetic on the bits of the arguments: no
// floating-point operation takes part, so neither the rounding mode nor the
// compiler's treatment of floating-point code can change a result. Numbers in
// flight are fixed-point integers ("Qn" means value * 2^n) or a normalised
// 64-bit mantissa with a binary exponent; every step truncates, and the one
// rounding to a double happens in compose().

namespace {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

struct Wide {
  uint64_t hi, lo;
};

#include "core/maths_tables.inc"

constexpr uint64_t SIGN_BIT = 0x8000000000000000u;
constexpr uint64_t EXPONENT_BITS = 0x7FF0000000000000u;
constexpr uint64_t FRACTION_BITS = 0x000FFFFFFFFFFFFFu;
constexpr uint64_t IMPLICIT_BIT = 0x0010000000000000u;
constexpr uint64_t QUIET_BIT = 0x0008000000000000u;

constexpr i128 wide(Wide w) { return static_cast<i128>((static_cast<u128>(w.hi) << 64) | w.lo); }
constexpr uint64_t hi64(u128 v) { return static_cast<uint64_t>(v >> 64); }
constexpr uint64_t lo64(u128 v) { return static_cast<uint64_t>(v); }

// The bits of a double and back, through the compiler's builtin: not every
// standard library the core is built with has std::bit_cast yet.
inline uint64_t to_bits(double x) { return __builtin_bit_cast(uint64_t, x); }
inline double from_bits(uint64_t b) { return __builtin_bit_cast(double, b); }
inline double nan_from(uint64_t b) { return from_bits(b | QUIET_BIT); }
inline double quiet_nan() { return from_bits(EXPONENT_BITS | QUIET_BIT); }

int32_t clz128(u128 v) {
  const uint64_t h = hi64(v);
  return h ? std::countl_zero(h) : 64 + std::countl_zero(lo64(v));
}

// A positive value as mantissa * 2^(exp - 63), the mantissa's top bit set.
struct Mantissa {
  uint64_t mant;
  int32_t exp;
};

// v * 2^scale for v > 0.
Mantissa normalise(u128 v, int32_t scale) {
  const int32_t lz = clz128(v);
  return Mantissa{hi64(v << lz), 127 - lz + scale};
}

// The double nearest to (-1)^negative * m.mant * 2^(m.exp - 63), ties to even,
// with gradual underflow and overflow to infinity.
double compose(bool negative, Mantissa m) {
  const uint64_t sign = negative ? SIGN_BIT : 0;
  int32_t biased = m.exp + 1023;
  if (biased >= 2047) return from_bits(sign | EXPONENT_BITS);
  int32_t shift = 11;  // from 64 to 53 significant bits
  if (biased <= 0) {
    shift = 12 - biased;
    if (shift > 64) return from_bits(sign);  // below half the smallest subnormal
    biased = 0;
  }
  uint64_t keep = shift == 64 ? 0 : m.mant >> shift;
  const u128 rest = static_cast<u128>(m.mant) << (128 - shift);  // the dropped bits, left-aligned
  const u128 half = static_cast<u128>(1) << 127;
  if (rest > half || (rest == half && (keep & 1))) ++keep;
  if (biased == 0) return from_bits(sign | keep);  // a carry to 2^52 is the smallest normal
  if (keep >> 53) {
    keep >>= 1;
    if (++biased >= 2047) return from_bits(sign | EXPONENT_BITS);
  }
  return from_bits(sign | (static_cast<uint64_t>(biased) << 52) | (keep & FRACTION_BITS));
}

// ---- sine and cosine -------------------------------------------------------

// Taylor coefficients 1/(2k+1)! and 1/(2k)!, Q63, nearest. Ten terms leave a
// tail below 2^-68 for |r| <= pi/4.
constexpr int32_t TRIG_TERMS = 10;

constexpr uint64_t inverse_factorial_q63(int32_t n) {
  u128 f = 1;
  for (int32_t i = 2; i <= n; ++i) f *= static_cast<u128>(i);
  const u128 one = static_cast<u128>(1) << 63;
  return static_cast<uint64_t>((one + f / 2) / f);
}

struct TrigCoefficients {
  uint64_t sin[TRIG_TERMS];
  uint64_t cos[TRIG_TERMS];
};

constexpr TrigCoefficients make_trig_coefficients() {
  TrigCoefficients c{};
  for (int32_t k = 0; k < TRIG_TERMS; ++k) {
    c.sin[k] = inverse_factorial_q63(2 * k + 1);
    c.cos[k] = inverse_factorial_q63(2 * k);
  }
  return c;
}

constexpr TrigCoefficients TRIG = make_trig_coefficients();

// The largest double below pi/4: arguments up to it need no reduction.
constexpr uint64_t QUARTER_PI_BITS = 0x3FE921FB54442D18u;
// Below 2^-27, sin x rounds to x and cos x to 1.
constexpr uint64_t TINY_BITS = 0x3E40000000000000u;

// 64 bits of 2/pi starting at bit `first` after the binary point (bit 1 is
// the first).
uint64_t two_over_pi_bits(int32_t first) {
  const int32_t index = (first - 1) / 64;
  const int32_t offset = (first - 1) % 64;
  const uint64_t a = TWO_OVER_PI[index];
  if (offset == 0) return a;
  return (a << offset) | (TWO_OVER_PI[index + 1] >> (64 - offset));
}

// Bits [pos, pos + 64) of a 256-bit number held as four words, low first.
uint64_t bits_at(const uint64_t p[4], int32_t pos) {
  const int32_t index = pos / 64;
  const int32_t offset = pos % 64;
  const uint64_t low = index < 4 ? p[index] : 0;
  if (offset == 0) return low;
  const uint64_t high = index + 1 < 4 ? p[index + 1] : 0;
  return (low >> offset) | (high << (64 - offset));
}

// |x| = q * pi/2 + r with |r| <= pi/4.
struct Reduced {
  uint32_t quadrant;
  bool negative;  // sign of r
  bool zero;      // r == 0 (never for a double, but kept safe)
  Mantissa r;
};

// For |x| given by its bits, pi/4 < |x| < infinity. The product of the
// mantissa with a 192-bit window of 2/pi gives x * 2/pi modulo 4 with 128
// fraction bits; bits of 2/pi before the window only add multiples of 4, and
// those after it less than 2^-138. No double lies closer than about 2^-61 to
// a multiple of pi/2, so at least 66 significant bits of r remain.
Reduced reduce_wide(uint64_t abs_bits) {
  const uint64_t m = (abs_bits & FRACTION_BITS) | IMPLICIT_BIT;
  const int32_t e = static_cast<int32_t>(abs_bits >> 52) - 1075;  // |x| = m * 2^e
  const int32_t first = e >= 2 ? e - 1 : 1;
  const uint64_t w2 = two_over_pi_bits(first);
  const uint64_t w1 = two_over_pi_bits(first + 64);
  const uint64_t w0 = two_over_pi_bits(first + 128);
  const u128 a = static_cast<u128>(m) * w0;
  const u128 b = static_cast<u128>(m) * w1;
  const u128 c = static_cast<u128>(m) * w2;
  uint64_t p[4];
  p[0] = lo64(a);
  const u128 s1 = static_cast<u128>(hi64(a)) + lo64(b);
  p[1] = lo64(s1);
  const u128 s2 = static_cast<u128>(hi64(s1)) + hi64(b) + lo64(c);
  p[2] = lo64(s2);
  p[3] = hi64(s2) + hi64(c);
  // p * 2^-point = |x| * 2/pi, up to multiples of 4.
  const int32_t point = first + 191 - e;
  Reduced out{};
  out.quadrant = static_cast<uint32_t>(bits_at(p, point) & 3);
  u128 frac = (static_cast<u128>(bits_at(p, point - 64)) << 64) | bits_at(p, point - 128);
  if (frac >> 127) {  // fraction >= 1/2: measure from the next multiple
    out.quadrant = (out.quadrant + 1) & 3;
    out.negative = true;
    frac = -frac;
  }
  if (frac == 0) {
    out.zero = true;
    return out;
  }
  const int32_t lz = clz128(frac);
  const uint64_t f = hi64(frac << lz);  // fraction = f * 2^-(64 + lz)
  out.r = normalise(static_cast<u128>(f) * HALF_PI_Q63, -127 - lz);
  return out;
}

Reduced reduce(uint64_t abs_bits) {
  if (abs_bits > QUARTER_PI_BITS) return reduce_wide(abs_bits);
  const uint64_t m = (abs_bits & FRACTION_BITS) | IMPLICIT_BIT;
  return Reduced{0, false, false, Mantissa{m << 11, static_cast<int32_t>(abs_bits >> 52) - 1023}};
}

// r^2 in Q64 for |r| < 1.
uint64_t square_q64(Mantissa r) {
  const u128 sq = static_cast<u128>(r.mant) * r.mant;  // r^2 = sq * 2^(2 exp - 126)
  const int32_t shift = 62 - 2 * r.exp;                // >= 64, as exp <= -1
  return shift >= 128 ? 0 : hi64(sq >> (shift - 64));
}

// sum of (-z)^k * c[k], Q63; every partial sum stays in (0, 1].
uint64_t alternating_series(const uint64_t* c, uint64_t z) {
  uint64_t acc = c[TRIG_TERMS - 1];
  for (int32_t k = TRIG_TERMS - 2; k >= 0; --k) acc = c[k] - hi64(static_cast<u128>(z) * acc);
  return acc;
}

// sin(|x| + shift * pi/2) for finite |x| >= 2^-27, with the sign of the
// argument applied by the caller's `negative`.
double trig(uint64_t abs_bits, uint32_t shift, bool negative) {
  const Reduced red = reduce(abs_bits);
  const uint32_t q = (red.quadrant + shift) & 3;
  const bool flip = (q & 2) != 0;
  if (q & 1) {  // the cosine of r
    const uint64_t z = red.zero ? 0 : square_q64(red.r);
    return compose(negative != flip, normalise(alternating_series(TRIG.cos, z), -63));
  }
  if (red.zero) return from_bits((negative != flip) ? SIGN_BIT : 0);
  const uint64_t p = alternating_series(TRIG.sin, square_q64(red.r));
  const Mantissa s = normalise(static_cast<u128>(red.r.mant) * p, red.r.exp - 126);
  return compose((negative != flip) != red.negative, s);
}

// ---- power ------------------------------------------------------------------

// log(1 + t) = t * sum (-t)^k / (k + 1): ten terms for |t| < 0.0034 leave a
// tail below 2^-80 (2^-74 relative).
constexpr int32_t LOG_TERMS = 10;
// e^u = sum u^k / k!: nine terms for |u| < 0.011 leave a tail below 2^-75.
constexpr int32_t EXP_TERMS = 9;

struct PowCoefficients {
  i128 log[LOG_TERMS];  // 1 / (k + 1), Q126
  i128 exp[EXP_TERMS];  // 1 / k!, Q126
};

constexpr PowCoefficients make_pow_coefficients() {
  PowCoefficients c{};
  const u128 one = static_cast<u128>(1) << 126;
  u128 f = 1;
  for (int32_t k = 0; k < LOG_TERMS; ++k) c.log[k] = static_cast<i128>((one + (k + 1) / 2) / (k + 1));
  for (int32_t k = 0; k < EXP_TERMS; ++k) {
    if (k > 1) f *= static_cast<u128>(k);
    c.exp[k] = static_cast<i128>((one + f / 2) / f);
  }
  return c;
}

constexpr PowCoefficients POW = make_pow_coefficients();

inline u128 magnitude(i128 v) { return v < 0 ? -static_cast<u128>(v) : static_cast<u128>(v); }
inline i128 with_sign(u128 m, bool negative) {
  return negative ? -static_cast<i128>(m) : static_cast<i128>(m);
}

// a * b for Q126 values below 2 in magnitude, truncated toward zero.
i128 mul_q126(i128 a, i128 b) {
  const u128 x = magnitude(a), y = magnitude(b);
  const u128 ll = static_cast<u128>(lo64(x)) * lo64(y);
  const u128 lh = static_cast<u128>(lo64(x)) * hi64(y);
  const u128 hl = static_cast<u128>(hi64(x)) * lo64(y);
  const u128 hh = static_cast<u128>(hi64(x)) * hi64(y);
  const u128 mid = static_cast<u128>(hi64(ll)) + lo64(lh) + lo64(hl);  // bits 64 .. 191
  const u128 top = hh + hi64(lh) + hi64(hl) + hi64(mid);                // bits 128 .. 255
  // bits 126 .. 253 of the product
  const u128 r = (top << 2) | (lo64(mid) >> 62);
  return with_sign(r, (a < 0) != (b < 0));
}

// t * b with t in Q72 (|t| < 2^64 units) and b in Q126, giving Q126.
i128 mul_t(i128 t, i128 b) {
  const u128 x = magnitude(t), y = magnitude(b);
  const u128 lo = static_cast<u128>(lo64(x)) * lo64(y);
  const u128 hi = static_cast<u128>(lo64(x)) * hi64(y);
  const u128 r = (hi + hi64(lo)) >> 8;
  return with_sign(r, (t < 0) != (b < 0));
}

// log2|x| for finite x > 0 given by its bits, as lq * 2^-scale.
struct Log2 {
  i128 lq;
  int32_t scale;
};

Log2 log2_of(uint64_t x_bits) {
  int32_t biased = static_cast<int32_t>(x_bits >> 52);
  uint64_t mant = x_bits & FRACTION_BITS;
  int32_t e;
  if (biased == 0) {  // subnormal: bring the leading bit to position 52
    const int32_t lz = std::countl_zero(mant) - 11;
    mant <<= lz;
    e = -1022 - lz;
  } else {
    mant |= IMPLICIT_BIT;
    e = biased - 1023;
  }
  // x = m * 2^e with m in [0.75, 1.5), m in Q62.
  uint64_t m62;
  if (mant >= 3 * (IMPLICIT_BIT >> 1)) {
    m62 = mant << 9;
    ++e;
  } else {
    m62 = mant << 10;
  }
  // m * r_k = 1 + t exactly, with r_k ~ 1/m from the table (r_k = 1 near m = 1).
  const int32_t k = static_cast<int32_t>((m62 + (uint64_t{1} << 53)) >> 54);  // round(256 m)
  const uint64_t rk = RECIP[k - RECIP_FIRST];
  const i128 t = static_cast<i128>(static_cast<u128>(m62) * rk) - (static_cast<i128>(1) << 72);  // Q72
  i128 acc = POW.log[LOG_TERMS - 1];
  for (int32_t j = LOG_TERMS - 2; j >= 0; --j) acc = POW.log[j] - mul_t(t, acc);
  const i128 ln1p = mul_t(t, acc);  // log(1 + t), Q126
  const i128 frac = wide(NEG_LOG2_RECIP[k - RECIP_FIRST]) + mul_q126(ln1p, wide(INV_LN2_Q126));
  // Near x = 1 the fraction keeps all its bits; otherwise |log2 x| >= 1/4 and
  // 116 fraction bits beside the exponent are plenty.
  if (e == 0) return Log2{frac, 126};
  return Log2{(static_cast<i128>(e) << 116) + (frac >> 10), 116};
}

// |x|^y for finite |x| > 0, x != 1, finite y != 0.
double pow_core(uint64_t abs_x_bits, uint64_t y_bits, bool negative) {
  const Log2 l = log2_of(abs_x_bits);
  // y = my * 2^ey
  const int32_t y_biased = static_cast<int32_t>((y_bits >> 52) & 0x7FF);
  const uint64_t my = (y_bits & FRACTION_BITS) | (y_biased ? IMPLICIT_BIT : 0);
  const int32_t ey = (y_biased ? y_biased : 1) - 1075;
  const bool y_negative = (y_bits & SIGN_BIT) != 0;
  const bool product_negative = y_negative != (l.lq < 0);
  const u128 lmag = magnitude(l.lq);
  // y * log2|x| = (my * lmag) * 2^(ey - scale), the product in three words.
  const u128 lo = static_cast<u128>(my) * lo64(lmag);
  const u128 hi = static_cast<u128>(my) * hi64(lmag) + hi64(lo);
  const uint64_t p0 = lo64(lo), p1 = lo64(hi), p2 = hi64(hi);
  const int32_t length = p2 ? 192 - std::countl_zero(p2) : p1 ? 128 - std::countl_zero(p1) : 64 - std::countl_zero(p0);
  const int32_t magnitude_bits = length + ey - l.scale;  // 2^(magnitude_bits - 1) <= |y log2 x| < 2^magnitude_bits
  if (magnitude_bits > 12) {  // |y log2 x| >= 2048: far beyond the range of doubles
    return from_bits((negative ? SIGN_BIT : 0) | (product_negative ? 0 : EXPONENT_BITS));
  }
  if (magnitude_bits < -64) return from_bits((negative ? SIGN_BIT : 0) | 0x3FF0000000000000u);  // rounds to 1
  // w = y log2|x| in Q64 (|w| < 2^76).
  const int32_t shift = ey - l.scale + 64;
  const u128 low = (static_cast<u128>(p1) << 64) | p0;
  const u128 top = (static_cast<u128>(p2) << 64) | p1;  // the product >> 64
  const int32_t s = -shift;
  u128 w;
  if (shift >= 0) {
    w = low << shift;
  } else if (s >= 192) {
    w = 0;
  } else if (s >= 64) {
    w = top >> (s - 64);
  } else {
    w = (top << (64 - s)) | (p0 >> s);
  }
  const i128 wq = with_sign(w, product_negative);
  // w = n + j/32 + g with n, j integers, |j| <= 16, |g| <= 1/64.
  const i128 n = (wq + (static_cast<i128>(1) << 63)) >> 64;
  const i128 f = wq - (n << 64);
  const i128 j = (f + (static_cast<i128>(1) << 58)) >> 59;
  const i128 g = f - (j << 59);
  const i128 u = mul_q126(g << 62, wide(LN2_Q126));  // g ln 2, Q126
  i128 acc = POW.exp[EXP_TERMS - 1];
  for (int32_t k = EXP_TERMS - 2; k >= 0; --k) acc = POW.exp[k] + mul_q126(u, acc);
  const i128 r = mul_q126(wide(EXP2_STEP[static_cast<int32_t>(j) + 16]), acc);  // 2^(j/32 + g), Q126
  return compose(negative, normalise(static_cast<u128>(r), static_cast<int32_t>(n) - 126));
}

// 0: not an integer, 1: odd integer, 2: even integer; for finite y.
int32_t integer_kind(uint64_t y_bits) {
  const int32_t biased = static_cast<int32_t>((y_bits >> 52) & 0x7FF);
  if ((y_bits << 1) == 0) return 2;
  if (biased < 1023) return 0;
  if (biased > 1075) return 2;
  const int32_t shift = 1075 - biased;
  const uint64_t m = (y_bits & FRACTION_BITS) | IMPLICIT_BIT;
  if (shift > 0 && (m & ((uint64_t{1} << shift) - 1))) return 0;
  return ((m >> shift) & 1) ? 1 : 2;
}

}  // namespace

double m_sin(double x) {
  const uint64_t b = to_bits(x);
  const uint64_t a = b & ~SIGN_BIT;
  if (a >= EXPONENT_BITS) return a > EXPONENT_BITS ? nan_from(b) : quiet_nan();
  if (a < TINY_BITS) return x;
  return trig(a, 0, (b & SIGN_BIT) != 0);
}

double m_cos(double x) {
  const uint64_t a = to_bits(x) & ~SIGN_BIT;
  if (a >= EXPONENT_BITS) return a > EXPONENT_BITS ? nan_from(a) : quiet_nan();
  if (a < TINY_BITS) return 1.0;
  return trig(a, 1, false);
}

double m_pow(double x, double y) {
  const uint64_t xb = to_bits(x);
  const uint64_t yb = to_bits(y);
  const uint64_t ax = xb & ~SIGN_BIT;
  const uint64_t ay = yb & ~SIGN_BIT;
  const bool x_negative = (xb & SIGN_BIT) != 0;
  const bool y_negative = (yb & SIGN_BIT) != 0;
  constexpr uint64_t ONE = 0x3FF0000000000000u;
  if (ay == 0 || xb == ONE) return 1.0;
  if (ax > EXPONENT_BITS) return nan_from(xb);
  if (ay > EXPONENT_BITS) return nan_from(yb);
  if (ay == EXPONENT_BITS) {  // y = +-infinity
    if (ax == ONE) return 1.0;
    const bool grows = (ax > ONE) != y_negative;
    return from_bits(grows ? EXPONENT_BITS : 0);
  }
  const int32_t kind = integer_kind(yb);
  const bool odd_negative = x_negative && kind == 1;
  if (ax == 0 || ax == EXPONENT_BITS) {  // +-0 and +-infinity
    const bool infinite = (ax == 0) == y_negative;
    return from_bits((odd_negative ? SIGN_BIT : 0) | (infinite ? EXPONENT_BITS : 0));
  }
  if (x_negative && kind == 0) return quiet_nan();
  if (ax == ONE) return odd_negative ? -1.0 : 1.0;
  return pow_core(ax, yb, odd_negative);
}
