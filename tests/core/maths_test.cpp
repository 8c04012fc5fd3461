#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/maths.h"

// The C library is the reference: its long double functions carry 11 more
// bits than a double on x86, enough to tell the nearest double from the
// next one; where long double is no wider, the double functions are within
// about half an ulp themselves and the bound widens to 1 ulp.
namespace {

constexpr bool WIDE_REFERENCE = LDBL_MANT_DIG >= 64;
// Nearest double unless the true value lies within 1/64 ulp of a halfway point.
constexpr double BOUND_ULP = WIDE_REFERENCE ? 0.5 + 1.0 / 64 : 1.0;
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// |got - ref| in units of the last place of a double of ref's size.
double ulp_error(double got, long double ref) {
  if (std::isnan(ref)) return std::isnan(got) ? 0.0 : INF;
  // Beyond the largest double the nearest is infinity.
  const double rounded = static_cast<double>(ref);
  if (std::isinf(rounded) || ref == 0) return got == rounded ? 0.0 : INF;
  if (!std::isfinite(got)) return INF;
  const int e = std::max(std::ilogb(ref), -1022);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / std::scalbn(1.0L, e - 52));
}

// Distance in representable doubles (same sign assumed by the callers).
int64_t ulps_apart(double a, double b) {
  const int64_t ia = static_cast<int64_t>(bits(a) & ~(uint64_t{1} << 63));
  const int64_t ib = static_cast<int64_t>(bits(b) & ~(uint64_t{1} << 63));
  return ia > ib ? ia - ib : ib - ia;
}

// A fixed pseudo-random sequence, the same on every platform.
struct Sequence {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1p-53; }
  // Any finite double of either sign, each bit pattern alike likely.
  double any_finite() {
    for (;;) {
      const double x = std::bit_cast<double>(next());
      if (std::isfinite(x)) return x;
    }
  }
};

struct Range {
  const char* what;
  double lo, hi;
  bool whole = false;  // every finite double by bit pattern instead
};

double draw(Sequence* s, const Range& r) { return r.whole ? s->any_finite() : s->uniform(r.lo, r.hi); }

struct Errors {
  double worst = 0;
  double at = 0, at_y = 0;
};

void note(Errors* e, double err, double x, double y = 0) {
  if (err > e->worst) *e = Errors{err, x, y};
}

}  // namespace

TEST(Maths, SineAndCosineAreNearestOverTheirDomain) {
  const Range ranges[] = {
      {"a quarter turn", -0.7853981633974483, 0.7853981633974483},
      {"the show's angles", -10.0, 10.0},
      {"small", -1e-5, 1e-5},
      {"thousands", -1e4, 1e4},
      {"large", -1e15, 1e15},
      {"every finite double", 0, 0, true},
  };
  Sequence s{1};
  for (const Range& r : ranges) {
    Errors sin_e, cos_e, sin_libm, cos_libm;
    for (int i = 0; i < 20000; ++i) {
      const double x = draw(&s, r);
      const long double xl = x;
      note(&sin_e, ulp_error(m_sin(x), std::sin(xl)), x);
      note(&cos_e, ulp_error(m_cos(x), std::cos(xl)), x);
      note(&sin_libm, static_cast<double>(ulps_apart(m_sin(x), std::sin(x))), x);
      note(&cos_libm, static_cast<double>(ulps_apart(m_cos(x), std::cos(x))), x);
    }
    EXPECT_LE(sin_e.worst, BOUND_ULP) << "sin over " << r.what << " at " << sin_e.at;
    EXPECT_LE(cos_e.worst, BOUND_ULP) << "cos over " << r.what << " at " << cos_e.at;
    EXPECT_LE(sin_libm.worst, 1.0) << "sin against the C library over " << r.what << " at " << sin_libm.at;
    EXPECT_LE(cos_libm.worst, 1.0) << "cos against the C library over " << r.what << " at " << cos_libm.at;
  }
}

TEST(Maths, SineAndCosineNearMultiplesOfAQuarterTurn) {
  // Where the reduced argument loses most of its bits: the doubles nearest to
  // k pi/2, and the double known to lie closest to a multiple of pi/2.
  std::vector<double> xs = {6381956970095103.0 * 0x1p797, 1e22, 1e300, DBL_MAX, 0x1p1023};
  for (int k = 1; k <= 400; ++k) xs.push_back(static_cast<double>(k * 1.5707963267948966192313216916397514L));
  for (double x : xs) {
    for (double v : {x, -x}) {
      EXPECT_LE(ulp_error(m_sin(v), std::sin(static_cast<long double>(v))), BOUND_ULP) << "sin " << v;
      EXPECT_LE(ulp_error(m_cos(v), std::cos(static_cast<long double>(v))), BOUND_ULP) << "cos " << v;
    }
  }
}

TEST(Maths, PowerIsNearestOverItsDomain) {
  struct PowRange {
    const char* what;
    Range x, y;
  };
  const PowRange ranges[] = {
      {"highlights (f^100)", {"x", 0.0, 1.0}, {"y", 1.0, 200.0}},
      {"semitones (2^(k/12))", {"x", 2.0, 2.0}, {"y", -12.0, 12.0}},
      {"moderate", {"x", 1e-3, 1e3}, {"y", -60.0, 60.0}},
      {"close to one, large powers", {"x", 1.0 - 1e-9, 1.0 + 1e-9}, {"y", -1e11, 1e11}},
      {"up to the subnormals and to overflow", {"x", 1.9, 2.1}, {"y", -1050.0, 1000.0}},
      {"every positive double, small powers", {"x", 0, 0, true}, {"y", -0.9, 0.9}},
  };
  Sequence s{2};
  for (const PowRange& r : ranges) {
    Errors e, libm;
    for (int i = 0; i < 20000; ++i) {
      const double x = std::fabs(draw(&s, r.x));
      const double y = draw(&s, r.y);
      const double got = m_pow(x, y);
      note(&e, ulp_error(got, std::pow(static_cast<long double>(x), static_cast<long double>(y))), x, y);
      note(&libm, static_cast<double>(ulps_apart(got, std::pow(x, y))), x, y);
    }
    EXPECT_LE(e.worst, BOUND_ULP) << r.what << " at " << e.at << " ^ " << e.at_y;
    EXPECT_LE(libm.worst, 1.0) << "against the C library, " << r.what << " at " << libm.at << " ^ " << libm.at_y;
  }
}

TEST(Maths, ExactValues) {
  EXPECT_EQ(bits(m_sin(0.0)), bits(0.0));
  EXPECT_EQ(bits(m_sin(-0.0)), bits(-0.0));
  EXPECT_EQ(m_cos(0.0), 1.0);
  EXPECT_EQ(m_cos(-0.0), 1.0);
  for (double x : {1e-300, -1e-20, 0x1p-28, 4.9e-324}) {
    EXPECT_EQ(bits(m_sin(x)), bits(x)) << x;
    EXPECT_EQ(m_cos(x), 1.0) << x;
  }
  for (double x : {INF, -INF, NaN}) {
    EXPECT_TRUE(std::isnan(m_sin(x))) << x;
    EXPECT_TRUE(std::isnan(m_cos(x))) << x;
  }
  // Exact powers: of two over the whole exponent range, small integer powers,
  // square roots of squares, and x^1.
  for (int k = -1074; k <= 1023; ++k) EXPECT_EQ(m_pow(2.0, k), std::ldexp(1.0, k)) << k;
  for (int k = -1074; k <= 1023; k += 7) EXPECT_EQ(m_pow(0.5, -k), std::ldexp(1.0, k)) << k;
  double p3 = 1, p10 = 1;
  for (int k = 0; k <= 22; ++k, p3 *= 3, p10 *= 10) {
    EXPECT_EQ(m_pow(3.0, k), p3) << k;
    EXPECT_EQ(m_pow(-3.0, k), k % 2 ? -p3 : p3) << k;
    EXPECT_EQ(m_pow(10.0, k), p10) << k;
  }
  for (int k = 1; k <= 200; ++k) {
    const double v = k * 1.25;
    EXPECT_EQ(m_pow(v * v, 0.5), v) << v;
    EXPECT_LE(ulps_apart(m_pow(k * 0.7, 0.5), std::sqrt(k * 0.7)), 1) << k;
    EXPECT_EQ(m_pow(k * 0.7, 1.0), k * 0.7) << k;
    EXPECT_EQ(m_pow(-k * 0.7, 1.0), -k * 0.7) << k;
  }
}

TEST(Maths, PowerSpecialCasesFollowTheCLibrary) {
  // Every pair from these follows the C standard's rules for zeros,
  // infinities, NaN, negative bases and integer exponents; the C library is
  // the reference for the bits, and for the value where the result is finite.
  const double v[] = {0.0, -0.0, INF, -INF, NaN, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 3.0,
                      -3.0, 2.5, -2.5, 4.9e-324, -4.9e-324, DBL_MAX, -DBL_MAX, 1e300, -1e300, 0x1p53, -0x1p53};
  for (double x : v) {
    for (double y : v) {
      const double got = m_pow(x, y), want = std::pow(x, y);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << x << " ^ " << y;
      } else if (std::isinf(want) || want == 0 || std::fabs(want) == 1) {
        EXPECT_EQ(bits(got), bits(want)) << x << " ^ " << y;
      } else {
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << x << " ^ " << y;
        EXPECT_LE(ulps_apart(got, want), 1) << x << " ^ " << y;
      }
    }
  }
}

TEST(Maths, ResultsDoNotDependOnTheRoundingMode) {
  struct Input {
    double x, y;
  };
  std::vector<Input> inputs;
  Sequence s{3};
  for (int i = 0; i < 3000; ++i) {
    inputs.push_back({s.uniform(-20, 20), 0});
    inputs.push_back({s.any_finite(), 0});
    inputs.push_back({s.uniform(0, 3), s.uniform(-150, 150)});
  }
  inputs.push_back({2.0, -1074.0});
  inputs.push_back({2.0, -1074.5});
  inputs.push_back({1e-310, 0.999});
  std::vector<uint64_t> nearest;
  for (const Input& in : inputs) {
    nearest.push_back(bits(m_sin(in.x)));
    nearest.push_back(bits(m_cos(in.x)));
    nearest.push_back(bits(m_pow(std::fabs(in.x), in.y)));
  }
  const int saved = std::fegetround();
  for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    size_t k = 0, differ = 0;
    for (const Input& in : inputs) {
      differ += bits(m_sin(in.x)) != nearest[k++];
      differ += bits(m_cos(in.x)) != nearest[k++];
      differ += bits(m_pow(std::fabs(in.x), in.y)) != nearest[k++];
    }
    std::fesetround(saved);
    EXPECT_EQ(differ, 0u) << "in rounding mode " << mode;
  }
}
