// A band's first row: an edge value moved n rows at once is the value that
// n single steps give, bit for bit, in both of the show's rounding modes.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "raster/span_draw.h"

namespace {

uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The step the rasterizers take: the double sum rounded to float.
float stepped(float v, float dv, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v = static_cast<float>(static_cast<double>(v) + dv);
  return v;
}

void expect_same_as_steps(float v, float dv, int32_t n) {
  const float want = stepped(v, dv, n), got = step_value_n(v, dv, n);
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << v << " + " << n << " x " << dv;
  } else {
    EXPECT_EQ(bits_of(got), bits_of(want)) << std::hexfloat << v << " + " << n << " x " << dv << ": " << got
                                           << " against " << want;
  }
}

}  // namespace

TEST(StepValueN, EqualsTheSingleStepsInBothRoundingModes) {
  const float tiny = std::ldexp(1.0f, -140);  // below the normal floats' range
  const float u = std::ldexp(1.0f, -23);      // a unit of the floats from 1 to 2
  struct Case {
    float v, dv;
  } cases[] = {
      {0.5f, 0.37f},                             // up through several powers of two
      {1900.25f, -1.713f},                       // down through several
      {3.0f, -0.01f},                            // down across 2 and 1 to below zero
      {-5.0f, 0.0123f},                          // a negative value rising through zero
      {1.0f, std::ldexp(1.0f, -24)},             // half a unit: a tie at every step
      {1.0f, 3 * std::ldexp(1.0f, -24)},         // one and a half units
      {1.5f, std::ldexp(1.0f, -30)},             // far below a unit (round-down still moves)
      {1.5f, -std::ldexp(1.0f, -30)},
      {1024.0f, 0.0f},                           // a constant value
      {-0.0f, 0.0f},                             // a zero's sign
      {0.0f, -0.0f},
      {tiny, tiny},                              // subnormal steps
      {1e30f, 3e29f},                            // towards the largest floats
      {3e38f, 1e38f},                            // past them
      {1.0f, INFINITY},
      {1.0f, NAN},
      {100.0f, 1e20f},                           // a step far larger than the value
      {65535.9f, 256.13f},                       // texel coordinates in 8.8
      // Runs of steps ending a few units from a power of two, with less and
      // more than half a unit beyond a whole one: from 1 down into the finer
      // units below it, from 2 up into the coarser ones, and the same negated.
      {1 + 5 * u, -0.3f * u}, {1 + 5 * u, -0.7f * u}, {1 + 6 * u, -1.3f * u}, {1 + 6 * u, -1.8f * u},
      {2 - 5 * u, 0.3f * u},  {2 - 5 * u, 0.7f * u},  {2 - 6 * u, 1.3f * u},  {2 - 6 * u, 1.8f * u},
      {-1 - 5 * u, 0.3f * u}, {-1 - 5 * u, 0.7f * u}, {-2 + 6 * u, -1.3f * u}, {-2 + 6 * u, -1.8f * u},
  };
  const int32_t counts[] = {0, 1, 3, 4, 5, 17, 100, 1000, 4320};
  for (int mode : {FE_DOWNWARD, FE_TONEAREST}) {
    std::fesetround(mode);
    for (const Case& c : cases) {
      for (int32_t n : counts) expect_same_as_steps(c.v, c.dv, n);
    }
    // Values and slopes of the sizes edges have: columns, texel coordinates, shades.
    std::mt19937 random(mode == FE_DOWNWARD ? 26 : 62);
    std::uniform_real_distribution<float> value(-70000.0f, 70000.0f), slope(-300.0f, 300.0f);
    std::uniform_int_distribution<int32_t> rows(0, 5000), shift(-20, 4);
    for (int i = 0; i < 3000; ++i) {
      const float v = i % 3 == 0 ? value(random) / 64 : value(random);
      const float dv = std::ldexp(slope(random), shift(random));
      expect_same_as_steps(v, dv, rows(random));
    }
  }
  std::fesetround(FE_TONEAREST);
}
