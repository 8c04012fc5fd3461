// Start-up textures and light tables, built in round-down mode as the show
// builds them.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/arena.h"
#include "core/fpmath.h"
#include "render/textures.h"

namespace {

uint32_t ch(PackedPixel p, int k) { return (p >> (11 * k)) & 0x3FF; }

// One arena and one build of every texture for the whole suite.
class TexturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    arena_init(5000000);
    fpmath_round_down();
    textures_build();
    // The same noise again, from a fresh generator, to compare against.
    noise_reset();
    const uint8_t* n = noise_build();
    noise = new std::vector<uint8_t>(n, n + TEX_TEXELS);
    std::fesetround(FE_TONEAREST);
  }
  static void TearDownTestSuite() {
    delete noise;
    noise = nullptr;
    arena_shutdown();
  }
  void SetUp() override { fpmath_round_down(); }
  void TearDown() override { std::fesetround(FE_TONEAREST); }

  static int N(int i, int j) { return (*noise)[(i & 255) * 256 + (j & 255)]; }
  static std::vector<uint8_t>* noise;
};
std::vector<uint8_t>* TexturesTest::noise = nullptr;

TEST_F(TexturesTest, GeneratorAndGridStartWithTheKnownValues) {
  noise_reset();
  const int32_t expected[4] = {238, 180, 124, 96};
  for (int32_t v : expected) EXPECT_EQ(noise_random(), v);

  noise_reset();
  std::vector<uint8_t> grid(NOISE_GRID * NOISE_GRID);
  noise_grid(grid.data());
  const uint8_t first_cells[4] = {183, 154, 126, 112};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(grid[k], first_cells[k]) << "cell " << k;
  for (uint8_t c : grid) {
    ASSERT_GE(c, 64);
    ASSERT_LE(c, 191);
  }
}

TEST_F(TexturesTest, KernelIsOneOnItsPointAndZeroOnTheNeighbouringGridPoints) {
  std::vector<float> kernel(NOISE_KERNEL_SIZE, -1.0f);
  noise_kernel(kernel.data());
  EXPECT_EQ(kernel[0], 1.0f);
  // Grid points of the same row or column lie 4, 8 and 12 pixels away.
  for (int n : {16, 64, 144}) EXPECT_NEAR(kernel[n], 0.0f, 1e-6f) << "squared distance " << n;
  // Between grid points the weight is neither 0 nor 1; the diagonal
  // neighbour (squared distance 32) is weighted negatively.
  EXPECT_GT(kernel[4], 0.5f);
  EXPECT_LT(kernel[4], 1.0f);
  EXPECT_LT(kernel[32], 0.0f);
  for (int n = NOISE_KERNEL_USED; n < NOISE_KERNEL_SIZE; ++n) ASSERT_EQ(kernel[n], 0.0f) << n;
}

TEST_F(TexturesTest, NoiseMatchesKnownBytesAndTilesSeamlessly) {
  // The sum at row 205, column 148 lies within 3e-5 of 25: in the show's
  // round-down arithmetic the kernel's float weights round down and the sum
  // ends at 24.99998; built in round-to-nearest it is 25.0000031.
  EXPECT_EQ(N(205, 148), 24);
  std::fesetround(FE_TONEAREST);
  noise_reset();
  const uint8_t* nearest = noise_build();
  EXPECT_EQ(nearest[205 * 256 + 148], 25);
  int differing = 0;
  for (int t = 0; t < TEX_TEXELS; ++t) differing += nearest[t] != (*noise)[t];
  EXPECT_LT(differing, 10);
  fpmath_round_down();

  // Across the wrap the noise changes no more than between neighbours inside.
  double inner = 0.0, across_columns = 0.0, across_rows = 0.0;
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 255; ++j) inner += std::abs(N(i, j) - N(i, j + 1));
    across_columns += std::abs(N(i, 255) - N(i, 0));
    across_rows += std::abs(N(255, i) - N(0, i));
  }
  inner /= 256.0 * 255.0;
  across_columns /= 256.0;
  across_rows /= 256.0;
  EXPECT_LT(across_columns, 1.5 * inner + 0.5);
  EXPECT_LT(across_rows, 1.5 * inner + 0.5);
}

TEST_F(TexturesTest, ProductsAreAlignedToTheirSizes) {
  struct Case {
    const void* p;
    uintptr_t align;
  } cases[] = {
      {surface_tex, TEX_ALIGN_32}, {bump_map, TEX_ALIGN_16},   {light_tex[0], TEX_ALIGN_32},
      {light_tex[1], TEX_ALIGN_32}, {lamp_glow_tex, TEX_ALIGN_32}, {aniso_ramp[0], RAMP_ALIGN},
      {aniso_ramp[1], RAMP_ALIGN}, {pool_ramp, RAMP_ALIGN},     {light_map[0], 4},
      {light_map[1], 4},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c.p) % c.align, 0u);
  }
  EXPECT_NE(light_tex[0], light_tex[1]);
  EXPECT_NE(light_map[0], light_map[1]);
}

TEST_F(TexturesTest, SurfaceTextureIsNoiseScaledInRoundDownArithmetic) {
  // In round-down arithmetic 0.3 x 210 is 62.99..., so a noise byte of 19
  // gives green 62, not 63; red and blue of x = 210 are 21 and 31.
  int checked = 0;
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j) {
      const PackedPixel p = surface_tex[i * 256 + j];
      ASSERT_EQ(p & ((1u << 10) | (1u << 21)), 0u);
      if (N(i, j) != 19) continue;
      EXPECT_EQ(ch(p, 0), 21u);
      EXPECT_EQ(ch(p, 1), 62u);
      EXPECT_EQ(ch(p, 2), 31u);
      ++checked;
    }
  }
  ASSERT_GT(checked, 0) << "no noise byte of 19 to check";
  // The brightest possible texel (byte 255, x = 446) stays in range.
  for (int t = 0; t < TEX_TEXELS; ++t) ASSERT_LE(ch(surface_tex[t], 1), 133u);
}

TEST_F(TexturesTest, BumpMapIsTheWrappedNoiseGradientPlusAnOffset) {
  // Corners and edges exercise the wrap of both neighbours.
  const int where[][2] = {{0, 0}, {0, 255}, {255, 0}, {255, 255}, {17, 200}, {128, 1}, {254, 129}};
  for (const auto& w : where) {
    const int i = w[0], j = w[1];
    const int lo = ((N(i, j - 1) - N(i, j + 1)) / 4 + j / 8 + 80) & 255;
    const int hi = ((N(i - 1, j) - N(i + 1, j)) / 4 + i / 8 + 80) & 255;
    EXPECT_EQ(bump_map[i * 256 + j], lo | (hi << 8)) << "row " << i << " column " << j;
  }
  // Every entry addresses the light map within the range the walls rely on.
  for (int t = 0; t < TEX_TEXELS; ++t) {
    const int lo = bump_map[t] & 255, hi = bump_map[t] >> 8;
    ASSERT_GE(lo, 80 - 64);
    ASSERT_LE(lo, 111 + 64);
    ASSERT_GE(hi, 80 - 64);
    ASSERT_LE(hi, 111 + 64);
  }
}

TEST_F(TexturesTest, BumpIndexPlacesEveryTexelInTheListOfDistinctTexels) {
  ASSERT_GT(bump_texel_count, 0);
  ASSERT_LE(bump_texel_count, TEX_TEXELS);
  // Ascending without repeats, so each texel has exactly one place.
  for (int32_t k = 1; k < bump_texel_count; ++k) ASSERT_LT(bump_texels[k - 1], bump_texels[k]) << "place " << k;
  std::vector<bool> used(static_cast<size_t>(bump_texel_count));
  for (int t = 0; t < TEX_TEXELS; ++t) {
    ASSERT_LT(bump_index[t], bump_texel_count) << "texel " << t;
    ASSERT_EQ(bump_texels[bump_index[t]], bump_map[t]) << "texel " << t;
    used[bump_index[t]] = true;
  }
  // No listed texel is missing from the map.
  for (int32_t k = 0; k < bump_texel_count; ++k) ASSERT_TRUE(used[static_cast<size_t>(k)]) << "place " << k;
  // One table per wall, each of the list's length, none overlapping another.
  for (int w = 0; w < WALL_TABLES; ++w) {
    ASSERT_NE(wall_tables[w].entries, nullptr);
    EXPECT_EQ(wall_tables[w].filled_from[0], nullptr);
    for (int o = w + 1; o < WALL_TABLES; ++o) {
      const PackedPixel* a = wall_tables[w].entries;
      const PackedPixel* b = wall_tables[o].entries;
      EXPECT_TRUE(a + bump_texel_count <= b || b + bump_texel_count <= a) << w << " and " << o;
    }
  }
}

TEST_F(TexturesTest, SpotlightsAreRoundSoftDiscs) {
  const PackedPixel* textures[3] = {light_tex[0], light_tex[1], lamp_glow_tex};
  for (const PackedPixel* tex : textures) {
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const double e = (x - 127.5) * (x - 127.5) + (y - 127.5) * (y - 127.5);
        const PackedPixel p = tex[y * 256 + x];
        if (e >= 4096.0) {
          ASSERT_EQ(p, 0u) << x << "," << y;
        }
        // Round: the same under both mirrors and the diagonal swap.
        ASSERT_EQ(p, tex[y * 256 + (255 - x)]);
        ASSERT_EQ(p, tex[(255 - y) * 256 + x]);
        ASSERT_EQ(p, tex[x * 256 + y]);
      }
    }
    const PackedPixel centre = tex[127 * 256 + 127];
    EXPECT_EQ(tex[127 * 256 + 128], centre);
    EXPECT_EQ(tex[128 * 256 + 127], centre);
    EXPECT_EQ(tex[128 * 256 + 128], centre);
    // Soft edge: brightness falls steadily from the centre to almost 0 at the rim.
    for (int k = 0; k < 3; ++k) {
      for (int x = 129; x < 192; ++x) ASSERT_LE(ch(tex[128 * 256 + x], k), ch(tex[128 * 256 + x - 1], k));
      EXPECT_LE(ch(tex[128 * 256 + 190], k), 1u);
    }
  }
  // Centre: 250 c without the hot flag; a hot centre is pulled towards white.
  const PackedPixel glow = lamp_glow_tex[128 * 256 + 128];
  EXPECT_EQ(ch(glow, 0), 124u);  // 250 x 0.5 x f^4, f just below 1
  EXPECT_EQ(ch(glow, 2), 174u);
  const PackedPixel hot = light_tex[0][128 * 256 + 128];
  const float c[3] = {light_colour[0].x, light_colour[0].y, light_colour[0].z};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(static_cast<double>(ch(hot, k)), 100.0 + 150.0 * c[k], 3.0) << "channel " << k;
  }
}

TEST_F(TexturesTest, LightMapIsAThirdBrightHalfSizeCopyInBlack) {
  for (int l = 0; l < 2; ++l) {
    const PackedPixel* map = light_map[l];
    const PackedPixel* tex = light_tex[l];
    for (int r = 0; r < 256; ++r) {
      for (int q = 0; q < 256; ++q) {
        const PackedPixel p = map[r * 256 + q];
        if (r < 64 || r > 191 || q < 64 || q > 191) {
          ASSERT_EQ(p, 0u) << r << "," << q;
          continue;
        }
        const PackedPixel s = tex[(2 * (r - 64)) * 256 + 2 * (q - 64)];
        for (int k = 0; k < 3; ++k) ASSERT_EQ(ch(p, k), ch(s, k) / 3) << r << "," << q;
      }
    }
    EXPECT_GT(ch(map[128 * 256 + 128], 0), 0u);
  }
}

TEST_F(TexturesTest, BumpCoversItsIndexRangeModulo256) {
  std::vector<PackedPixel> ramp(256, 0);
  ramp_add_bump(ramp.data(), -105, -100, 0.3f, 0.3f, 0.3f);
  for (int i = 0; i < 256; ++i) {
    if (i >= 152 && i <= 155) {
      EXPECT_NE(ramp[i], 0u) << i;
    } else {
      EXPECT_EQ(ramp[i], 0u) << i;  // 151 is the bump's zero start, 156 its excluded end
    }
  }
  // Raised cosine: symmetric, peak 254 x factor in the middle.
  EXPECT_EQ(ramp[152], ramp[155]);
  EXPECT_EQ(ramp[153], ramp[154]);
  std::vector<PackedPixel> peak(256, 0);
  ramp_add_bump(peak.data(), -10, 10, 0.4f, 0.5f, 1.0f);
  EXPECT_EQ(peak[0], packed_rgb(101, 127, 254));
  // Bumps add to what the ramp holds.
  ramp_add_bump(peak.data(), -10, 10, 0.4f, 0.5f, 0.0f);
  EXPECT_EQ(peak[0], packed_rgb(202, 254, 254));
}

TEST_F(TexturesTest, AnisoRampsStayInChannelRange) {
  for (int l = 0; l < 2; ++l) {
    const PackedPixel* ramp = aniso_ramp[l];
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(ramp[i] & ((1u << 10) | (1u << 21)), 0u) << i;
      for (int k = 0; k < 3; ++k) ASSERT_LT(ch(ramp[i], k), 256u) << i;
    }
    // Gaps between the bumps stay black: 70 .. 89 and 100 .. 150.
    for (int i : {70, 89, 100, 150}) EXPECT_EQ(ramp[i], 0u) << i;
    // The grey peak sits on top of the coloured bump at index 0.
    EXPECT_GT(ch(ramp[0], 2), ch(ramp[60], 2));
  }
}

TEST_F(TexturesTest, PoolRampIsLinearInTheFloatLampColour) {
  struct Case {
    int i;
    uint32_t r, g, b;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {10, 5, 5, 6}, {11, 5, 5, 7}, {100, 50, 50, 69}, {255, 127, 127, 178}};
  for (const Case& c : cases) EXPECT_EQ(pool_ramp[c.i], packed_rgb(c.r, c.g, c.b)) << "entry " << c.i;
}

}  // namespace
