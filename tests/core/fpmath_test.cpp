#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/fpmath.h"

namespace {

// floor_int against the library's floor for values around every kind of
// boundary, in both arithmetics the show runs in.
TEST(FloorInt, EqualsLibraryFloorInBothRoundingModes) {
  std::vector<double> values = {0.0,         -0.0,         0.5,         -0.5,         1.0,
                                -1.0,        1e-300,       -1e-300,     2.9999999,    -2.9999999,
                                255.99998f,  -255.99998f,  65535.5,     -65535.5,     8388607.5,
                                -8388607.5,  8388608.0f,   -8388609.0f, 1e9 + 0.25,   -1e9 - 0.25,
                                2147483647.0, 2147483647.75, -2147483647.5, -2147483648.0};
  for (double k = -4; k <= 4; ++k) {
    values.push_back(std::nextafter(k, -10.0));
    values.push_back(std::nextafter(k, 10.0));
    values.push_back(static_cast<double>(std::nextafter(static_cast<float>(k), -10.0f)));
  }
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> wide(-3e6, 3e6);
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<float>(wide(rng)));

  for (const int mode : {FE_DOWNWARD, FE_TONEAREST}) {
    std::fesetround(mode);
    for (const double x : values) {
      const double f = std::floor(x);
      EXPECT_EQ(floor_int(x), static_cast<int32_t>(f)) << x << " in mode " << mode;
    }
  }
  std::fesetround(FE_TONEAREST);
}

#if defined(__x86_64__) || defined(__i386__)
// Beyond the int32 range the machine's own answer for a converted floor: the
// x86 conversion's out-of-range value, also for values just below INT32_MIN
// whose truncation still fits.
TEST(FloorInt, OutOfRangeGivesTheConversionsOutOfRangeValue) {
  for (const double x : {-2147483648.5, -2147483649.0, -1e12, 2147483648.0, 1e12, static_cast<double>(NAN)}) {
    EXPECT_EQ(floor_int(x), INT32_MIN) << x;
  }
}
#endif

}  // namespace
