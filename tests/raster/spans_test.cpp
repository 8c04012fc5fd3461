// Span rasterizers: coverage by the sampling rule, the per-pixel operations
// and the fixed-point interpolation across spans.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "raster/spans.h"
#include "raster_test_util.h"

namespace {

constexpr PackedPixel BACKGROUND = packed_rgb(100, 100, 100);


// The modulation tables' blend of frame pixel d and texel t by shade s.
PackedPixel table_blend(PackedPixel d, PackedPixel t, uint32_t s) {
  auto scaled = [](PackedPixel p, uint32_t f) {
    return modulate_c0[((p << 8) & 0x3FF00) | f] | modulate_c1[((p >> 3) & 0x3FF00) | f] |
           modulate_c2[((p >> 14) & 0x3FF00) | f];
  };
  return scaled(d, 255 - s) + scaled(t, s);
}

// Tables the rasterizers read, with constant contents unless a test sets
// them otherwise.
struct Tables {
  std::vector<uint16_t> tex16 = std::vector<uint16_t>(65536, 7);
  std::vector<PackedPixel> lut = std::vector<PackedPixel>(65536, 0);
  std::vector<PackedPixel> tex32 = std::vector<PackedPixel>(65536, packed_rgb(200, 0, 50));
  std::vector<PackedPixel> add_tex = std::vector<PackedPixel>(65536, packed_rgb(0, 3, 0));
  std::vector<PackedPixel> ramp = std::vector<PackedPixel>(256, packed_rgb(1, 1, 1));
  std::vector<PackedPixel> ramp0 = std::vector<PackedPixel>(256, packed_rgb(9, 9, 9));
  std::vector<PackedPixel> ramp1 = std::vector<PackedPixel>(256, packed_rgb(1, 0, 0));
  Tables() {
    lut[7] = packed_rgb(11, 2, 3);
  }
};

// One rasterizer with the interpolants it reads (all vertices share the
// same values) and the value it makes of a BACKGROUND pixel.
struct RasterCase {
  std::string name;
  int32_t interp_count;
  bool both_sides;
  std::function<void(ScreenVertex*, ScreenVertex*, Tables&)> draw;
  PackedPixel covered;
};

const float FLAT_COLOUR[3] = {5.9f, 6.2f, 7.0f};

std::vector<RasterCase> all_rasterizers() {
  return {
      {"lut16", 2, false,
       [](ScreenVertex* b, ScreenVertex* e, Tables& t) { raster_lut16(b, e, t.tex16.data(), t.lut.data()); },
       packed_rgb(11, 2, 3)},
      {"darken", 0, true, [](ScreenVertex* b, ScreenVertex* e, Tables&) { raster_darken(b, e); },
       packed_rgb(25, 25, 25)},
      {"add_flat", 0, true,
       [](ScreenVertex* b, ScreenVertex* e, Tables&) { raster_add_flat(b, e, FLAT_COLOUR); },
       packed_rgb(105, 106, 107)},
      {"blend_lights", 3, false,
       [](ScreenVertex* b, ScreenVertex* e, Tables& t) {
         raster_blend_lights(b, e, 2, 36, t.tex32.data(), nullptr);
       },
       0 /* from the tables, below */},
      {"add_ramp", 1, false,
       [](ScreenVertex* b, ScreenVertex* e, Tables& t) { raster_add_ramp(b, e, t.ramp.data()); },
       packed_rgb(101, 101, 101)},
      {"add_texture", 2, false,
       [](ScreenVertex* b, ScreenVertex* e, Tables& t) { raster_add_texture(b, e, t.add_tex.data()); },
       packed_rgb(100, 103, 100)},
      {"two_ramps", 2, false,
       [](ScreenVertex* b, ScreenVertex* e, Tables& t) {
         const PackedPixel* ramps[2] = {t.ramp0.data(), t.ramp1.data()};
         raster_two_ramps(b, e, 1, 32, ramps);
       },
       packed_rgb(10, 9, 9)},
      {"fill_flat", 0, false,
       [](ScreenVertex* b, ScreenVertex* e, Tables&) { raster_fill_flat(b, e, packed_rgb(77, 0, 0)); },
       packed_rgb(77, 0, 0)},
  };
}

// Constant interpolants: texel 0.5, shade 128.
TestPolygon polygon_for(const RasterCase& rc, std::initializer_list<std::array<float, 2>> xy) {
  TestPolygon p;
  p.interp_count = rc.interp_count;
  for (const auto& v : xy) {
    switch (rc.interp_count) {
      case 0: p.add(v[0], v[1]); break;
      case 1: p.add(v[0], v[1], {128.0f}); break;
      case 2: p.add(v[0], v[1], {128.0f, 128.0f}); break;
      default: p.add(v[0], v[1], {128.0f, 128.0f, 128.0f * 256.0f + 64.0f}); break;
    }
  }
  return p;
}

class RasterTest : public ViewportFixture {
 protected:
  Tables tables;

  PackedPixel covered_value(const RasterCase& rc) {
    if (rc.name == "blend_lights") return table_blend(BACKGROUND, tables.tex32[0], 128);
    return rc.covered;
  }

  // Draws the polygon over a BACKGROUND frame and checks that exactly the
  // pixels with columns c0..c1 and rows r0..r1 changed, to the case's value.
  void expect_coverage(const RasterCase& rc, TestPolygon& poly, int32_t c0, int32_t c1, int32_t r0,
                       int32_t r1) {
    fill_frame(BACKGROUND);
    rc.draw(poly.begin(), poly.end(), tables);
    const PackedPixel covered = covered_value(rc);
    int32_t wrong = 0;
    for (int32_t r = 0; r < viewport.height; ++r) {
      for (int32_t c = 0; c < viewport.width; ++c) {
        const bool inside = c >= c0 && c <= c1 && r >= r0 && r <= r1;
        if (pixel(c, r) != (inside ? covered : BACKGROUND)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << rc.name;
  }
};

TEST_F(RasterTest, SquareInBothWindings) {
  for (const RasterCase& rc : all_rasterizers()) {
    TestPolygon cw = polygon_for(rc, {{2, 2}, {6, 2}, {6, 6}, {2, 6}});
    expect_coverage(rc, cw, 2, 5, 2, 5);
    // Every rotation of the list is the same polygon.
    TestPolygon rotated = polygon_for(rc, {{6, 6}, {2, 6}, {2, 2}, {6, 2}});
    expect_coverage(rc, rotated, 2, 5, 2, 5);
    TestPolygon ccw = polygon_for(rc, {{2, 2}, {2, 6}, {6, 6}, {6, 2}});
    if (rc.both_sides) {
      expect_coverage(rc, ccw, 2, 5, 2, 5);
    } else {
      expect_coverage(rc, ccw, 0, -1, 0, -1);
    }
  }
}

TEST_F(RasterTest, SampledAtLowerRightCorner) {
  // Sample points (c + 1, r + 1) with 2.2 < x <= 6.7 and 2.5 <= y <= 5.99
  // are columns 2..5 and rows 2..4. A right edge and a bottom edge lying
  // exactly on a sample point's column or line include it; the left and top
  // ones exclude it.
  for (const RasterCase& rc : all_rasterizers()) {
    TestPolygon p = polygon_for(rc, {{2.2f, 2.5f}, {6.7f, 2.5f}, {6.7f, 5.99f}, {2.2f, 5.99f}});
    expect_coverage(rc, p, 2, 5, 2, 4);
    TestPolygon q = polygon_for(rc, {{1.0f, 0.5f}, {3.0f, 0.5f}, {3.0f, 3.0f}, {1.0f, 3.0f}});
    expect_coverage(rc, q, 1, 2, 0, 2);
  }
}

TEST_F(RasterTest, PolygonBetweenTwoSampleLinesDrawsNothing) {
  for (const RasterCase& rc : all_rasterizers()) {
    TestPolygon p = polygon_for(rc, {{2, 10.2f}, {40, 10.3f}, {30, 10.9f}, {3, 10.8f}});
    expect_coverage(rc, p, 0, -1, 0, -1);
  }
}

TEST_F(RasterTest, DarkenQuartersEveryChannelAndDropsGuardBits) {
  struct Case {
    PackedPixel before, after;
  };
  const Case cases[] = {
      {packed_rgb(1023, 4, 3), packed_rgb(255, 1, 0)},
      {packed_rgb(1023, 4, 3) | (1u << 10) | (1u << 21), packed_rgb(255, 1, 0)},
      {packed_rgb(255, 1023, 1023), packed_rgb(63, 255, 255)},
  };
  for (const Case& c : cases) {
    fill_frame(c.before);
    TestPolygon p;
    p.add(2, 2);
    p.add(6, 2);
    p.add(4, 6);
    raster_darken(p.begin(), p.end());
    EXPECT_EQ(pixel(3, 3), c.after) << std::hex << c.before;
    EXPECT_EQ(pixel(0, 0), c.before);
  }
}

TEST_F(RasterTest, BlendAtFullAndZeroShade) {
  std::vector<PackedPixel> tex(65536, packed_rgb(300, 1023, 17));
  struct Case {
    float shade;
    PackedPixel expected;
  };
  // s = 255 writes the texel, s = 0 keeps the frame pixel, each channel
  // clamped to 255.
  const PackedPixel frame = packed_rgb(1000, 200, 256);
  const Case cases[] = {{255.0f * 256 + 255, packed_rgb(255, 255, 17)},
                        {0.0f, packed_rgb(255, 200, 255)}};
  for (const Case& c : cases) {
    fill_frame(frame);
    TestPolygon p;
    p.interp_count = 3;
    p.add(2, 2, {0, 0, c.shade});
    p.add(6, 2, {0, 0, c.shade});
    p.add(6, 6, {0, 0, c.shade});
    p.add(2, 6, {0, 0, c.shade});
    raster_blend_lights(p.begin(), p.end(), 2, 36, tex.data(), nullptr);
    for (int32_t r = 2; r <= 5; ++r) {
      for (int32_t col = 2; col <= 5; ++col) EXPECT_EQ(pixel(col, r), c.expected) << c.shade;
    }
  }
}

// Interpolants linear in the screen position over an axis-aligned rectangle
// whose left edge lies on a whole column: the pixel (c, r) then uses the
// value at (c, r + 1) exactly.
struct LinearField {
  float base, per_x, per_y;
  float at(float x, float y) const { return base + per_x * x + per_y * y; }
};

TEST_F(RasterTest, BlendLightsAddsEachLightAtItsOwnCoordinates) {
  std::vector<PackedPixel> tex(65536), light0(65536), light1(65536);
  for (uint32_t i = 0; i < 65536; ++i) {
    tex[i] = packed_rgb(i & 255, i >> 8, 40);
    light0[i] = packed_rgb(i & 255, 0, i >> 8);          // column s, row t
    light1[i] = packed_rgb(0, (i & 255) / 2, (i >> 8) / 2);
  }
  const LinearField fields[7] = {
      {128, 256, 0},          // u: one texel per column
      {128, 0, 512},          // v: two texels per row
      {64, 2560, 256},        // shade
      {3 * 256 + 10, 512, 0},  // s0
      {40 * 256, 0, 256},     // t0
      {250 * 256, 256, 0},    // s1: wraps past column 255
      {7 * 256, 256, 256},    // t1
  };
  const PackedPixel* lights[2] = {light0.data(), light1.data()};
  for (int n = 0; n <= 2; ++n) {
    const int32_t count = 3 + 2 * n;
    fill_frame(packed_rgb(500, 60, 900));
    TestPolygon p;
    p.interp_count = count;
    const float corners[4][2] = {{4, 3}, {20, 3}, {20, 11}, {4, 11}};
    for (const auto& xy : corners) {
      std::vector<float> q;
      for (int k = 0; k < count; ++k) q.push_back(fields[k].at(xy[0], xy[1]));
      p.add(xy[0], xy[1], q);
    }
    raster_blend_lights(p.begin(), p.end(), count - 1, (6 + count) * 4, tex.data(), lights);
    for (int32_t r = 3; r <= 10; ++r) {
      for (int32_t c = 4; c <= 19; ++c) {
        auto q = [&](int k) {
          return static_cast<uint32_t>(floor_int(fields[k].at(static_cast<float>(c), r + 1.0f)));
        };
        auto idx = [](uint32_t col, uint32_t row) { return ((row >> 8) & 255) * 256 + ((col >> 8) & 255); };
        PackedPixel expected =
            table_blend(packed_rgb(500, 60, 900), tex[idx(q(0), q(1))], (q(2) >> 8) & 255);
        if (n >= 1) expected += light0[idx(q(3), q(4))];
        if (n >= 2) expected += light1[idx(q(5), q(6))];
        ASSERT_EQ(pixel(c, r), expected) << "lights " << n << " at " << c << "," << r;
      }
    }
    EXPECT_EQ(pixel(3, 5), packed_rgb(500, 60, 900));
  }
}

// Every (channel, factor) pair of the modulation tables, on both sides of
// the blend: row r of a 256 x 1024 frame holds channel values derived from r,
// its texel holds others, and the shade steps 0..255 across the row.
TEST(BlendLightsExhaustive, MatchesModulationTablesForEveryChannelAndShade) {
  build_modulate_luts();
  fpmath_round_down();
  arena_init(256 * 1025 * 4 + 4000000);
  viewport_init(256, 1024);
  auto frame_value = [](uint32_t r) { return packed_rgb(r, (r * 7 + 3) & 1023, (r * 13 + 5) & 1023); };
  auto texel_value = [](uint32_t r) {
    return packed_rgb((r * 5 + 1) & 1023, 1023 - r, (r * 11 + 9) & 1023);
  };
  std::vector<PackedPixel> tex(65536, 0);
  for (uint32_t r = 0; r < 1024; ++r) tex[(r & 255) * 256 + (r >> 2)] = texel_value(r);
  for (uint32_t r = 0; r < 1024; ++r) {
    for (uint32_t c = 0; c < 256; ++c) viewport.frame_buffer[r * 256 + c] = frame_value(r);
  }
  // At the sample line y = r + 1: u = 64 r + 32 (texel column r / 4),
  // v = 256 r + 128 (texel row r mod 256); the shade runs 0 .. 65 536
  // across 256 columns, one level per pixel.
  TestPolygon p;
  p.interp_count = 3;
  auto u = [](float y) { return (y - 1) * 64 + 32; };
  auto v = [](float y) { return (y - 1) * 256 + 128; };
  p.add(0, 0, {u(0), v(0), 0});
  p.add(256, 0, {u(0), v(0), 65536});
  p.add(256, 1024, {u(1024), v(1024), 65536});
  p.add(0, 1024, {u(1024), v(1024), 0});
  raster_blend_lights(p.begin(), p.end(), 2, 36, tex.data(), nullptr);
  int32_t wrong = 0;
  for (uint32_t r = 0; r < 1024; ++r) {
    for (uint32_t c = 0; c < 256; ++c) {
      if (viewport.frame_buffer[r * 256 + c] != table_blend(frame_value(r), texel_value(r), c)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  std::fesetround(FE_TONEAREST);
  arena_shutdown();
}

// Spans of every length from 1 to 40 over random frame pixels, with no,
// one and two lights: whatever grouping of pixels the blend uses, each pixel
// gets the tables' blend, then each light's texel.
TEST_F(RasterTest, BlendLightsMatchesTablesForEverySpanLength) {
  std::mt19937 rng(77);
  std::vector<PackedPixel> tex(65536), light0(65536), light1(65536);
  for (PackedPixel& t : tex) t = packed_rgb(rng() & 1023, rng() & 1023, rng() & 1023);
  for (PackedPixel& t : light0) t = packed_rgb(rng() & 63, rng() & 63, rng() & 63);
  for (PackedPixel& t : light1) t = packed_rgb(rng() & 63, rng() & 63, rng() & 63);
  const PackedPixel* lights[2] = {light0.data(), light1.data()};
  for (int32_t len = 1; len <= 40; ++len) {
    for (int n = 0; n <= 2; ++n) {
      std::vector<PackedPixel> before(viewport.width * viewport.height);
      for (PackedPixel& p : before) p = packed_rgb(rng() & 1023, rng() & 1023, rng() & 1023);
      std::copy(before.begin(), before.end(), viewport.frame_buffer);
      std::vector<float> q(3 + 2 * n);
      for (float& value : q) value = static_cast<float>(rng() & 0xFFFF);
      TestPolygon p;
      p.interp_count = 3 + 2 * n;
      const float x0 = 3, x1 = 3.0f + len, y0 = 5, y1 = 9;
      p.add(x0, y0, q);
      p.add(x1, y0, q);
      p.add(x1, y1, q);
      p.add(x0, y1, q);
      raster_blend_lights(p.begin(), p.end(), p.interp_count - 1, p.stride(), tex.data(), lights);
      auto texel = [&](const std::vector<PackedPixel>& map, int k) {
        return map[(static_cast<uint32_t>(q[k + 1]) >> 8) * 256 + (static_cast<uint32_t>(q[k]) >> 8)];
      };
      const uint32_t level = static_cast<uint32_t>(q[2]) >> 8;
      for (int32_t r = 0; r < viewport.height; ++r) {
        for (int32_t c = 0; c < viewport.width; ++c) {
          const PackedPixel old = before[r * viewport.width + c];
          PackedPixel want = table_blend(old, texel(tex, 0), level);
          if (n >= 1) want += texel(light0, 3);
          if (n >= 2) want += texel(light1, 5);
          const bool inside = c >= 3 && c < 3 + len && r >= 5 && r <= 8;
          ASSERT_EQ(pixel(c, r), inside ? want : old) << "length " << len << ", lights " << n << " at " << c << "," << r;
        }
      }
    }
  }
}

// Spans of every length from 1 to 40 whose texel coordinates step across the
// texture and wrap: whatever grouping of pixels the walk uses, pixel k reads
// the texel at q0 + k * step, the span's fixed-point start and step.
TEST_F(RasterTest, Lut16StepsTheTexelForEverySpanLength) {
  std::vector<uint16_t> tex16(65536);
  std::vector<PackedPixel> lut(65536);
  for (uint32_t i = 0; i < 65536; ++i) {
    tex16[i] = static_cast<uint16_t>(i * 40503u + 7);
    lut[i] = i * 2654435761u;
  }
  for (int32_t len = 1; len <= 40; ++len) {
    // u runs forwards by about 3.4 texels a pixel, v backwards through 0.
    const float u0 = 1000.5f, u1 = u0 + 870.25f * len, v0 = 3000.0f, v1 = v0 - 333.0f * len;
    TestPolygon p;
    p.interp_count = 2;
    p.add(3, 5, {u0, v0});
    p.add(3.0f + len, 5, {u1, v1});
    p.add(3.0f + len, 9, {u1, v1});
    p.add(3, 9, {u0, v0});
    fill_frame(BACKGROUND);
    raster_lut16(p.begin(), p.end(), tex16.data(), lut.data());
    const double rc = viewport.recip[len];
    const uint32_t du = static_cast<uint32_t>(floor_int((static_cast<double>(u1) - u0) * rc));
    const uint32_t dv = static_cast<uint32_t>(floor_int((static_cast<double>(v1) - v0) * rc));
    for (int32_t r = 0; r < viewport.height; ++r) {
      for (int32_t c = 0; c < viewport.width; ++c) {
        const bool inside = c >= 3 && c < 3 + len && r >= 5 && r <= 8;
        const uint32_t k = static_cast<uint32_t>(c - 3);
        const uint32_t u = static_cast<uint32_t>(floor_int(u0)) + k * du;
        const uint32_t v = static_cast<uint32_t>(floor_int(v0)) + k * dv;
        const PackedPixel want = lut[tex16[(v & 0xFF00u) | ((u >> 8) & 0xFFu)]];
        ASSERT_EQ(pixel(c, r), inside ? want : BACKGROUND) << "length " << len << " at " << c << "," << r;
      }
    }
  }
}

TEST_F(RasterTest, TexelCoordinatesWrapAt256) {
  std::vector<PackedPixel> tex(65536);
  for (uint32_t i = 0; i < 65536; ++i) tex[i] = packed_rgb(i & 255, i >> 8, 0);
  struct Case {
    float u_left;
    float u_step;  // per pixel
    uint32_t columns[4];
  };
  const Case cases[] = {
      {255.5f * 256, 256, {255, 0, 1, 2}},
      {-128, 256, {255, 0, 1, 2}},
      {3 * 65536.0f + 2.5f * 256, -256, {2, 1, 0, 255}},
  };
  for (const Case& c : cases) {
    fill_frame(0);
    TestPolygon p;
    p.interp_count = 2;
    const float v = 9 * 256 + 7;
    p.add(2, 2, {c.u_left, v});
    p.add(6, 2, {c.u_left + 4 * c.u_step, v});
    p.add(6, 3, {c.u_left + 4 * c.u_step, v});
    p.add(2, 3, {c.u_left, v});
    raster_add_texture(p.begin(), p.end(), tex.data());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pixel(2 + k, 2), packed_rgb(c.columns[k], 9, 0)) << c.u_left;
  }
}

TEST_F(RasterTest, FirstPassOverwritesWhatTheFrameHeld) {
  std::vector<uint16_t> tex16(65536);
  std::vector<PackedPixel> lut(65536), ramp0(256), ramp1(256);
  for (uint32_t i = 0; i < 65536; ++i) {
    tex16[i] = static_cast<uint16_t>(i * 40503u);
    lut[i] = packed_rgb(i & 255, i >> 8, 1);
  }
  for (uint32_t i = 0; i < 256; ++i) {
    ramp0[i] = packed_rgb(i, 0, 0);
    ramp1[i] = packed_rgb(0, 255 - i, 0);
  }
  const PackedPixel* ramps[2] = {ramp0.data(), ramp1.data()};
  TestPolygon p;
  p.interp_count = 2;
  p.add(3, 3, {5 * 256, 17 * 256});
  p.add(11, 3, {13 * 256, 17 * 256});
  p.add(11, 5, {13 * 256, 19 * 256});
  p.add(3, 5, {5 * 256, 19 * 256});
  for (int pass = 0; pass < 2; ++pass) {
    fill_frame(packed_rgb(1000, 1000, 1000));
    if (pass == 0) {
      raster_lut16(p.begin(), p.end(), tex16.data(), lut.data());
    } else {
      raster_two_ramps(p.begin(), p.end(), 1, 32, ramps);
    }
    for (int32_t r = 3; r <= 4; ++r) {
      for (int32_t c = 3; c <= 10; ++c) {
        const uint32_t u = 5 + (c - 3), v = 17 + (r - 3) + 1;
        const uint32_t t = tex16[v * 256 + u];
        const PackedPixel expected = pass == 0 ? lut[t] : ramp0[u] + ramp1[v];
        EXPECT_EQ(pixel(c, r), expected) << pass << " " << c << "," << r;
      }
    }
  }
}

TEST_F(RasterTest, OnePixelSpanUsesLeftEdgeValues) {
  std::vector<PackedPixel> tex(65536);
  for (uint32_t i = 0; i < 65536; ++i) tex[i] = packed_rgb(i & 255, i >> 8, 0);
  fill_frame(0);
  TestPolygon p;
  p.interp_count = 2;
  p.add(2.5f, 2.5f, {10 * 256, 20 * 256});
  p.add(3.5f, 2.5f, {100 * 256, 30 * 256});
  p.add(3.5f, 3.5f, {100 * 256, 30 * 256});
  p.add(2.5f, 3.5f, {10 * 256, 20 * 256});
  raster_add_texture(p.begin(), p.end(), tex.data());
  int32_t drawn = 0;
  for (int32_t i = 0; i < viewport.width * viewport.height; ++i) drawn += viewport.frame_buffer[i] != 0;
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(pixel(2, 2), packed_rgb(10, 20, 0));
}

// Orientation on the screen (y down): positive for clockwise.
double screen_area2(const std::array<float, 2>* v, int n) {
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const auto& p = v[i];
    const auto& q = v[(i + 1) % n];
    a += static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1];
  }
  return a;
}

// Signed distance-like value of point (x, y) from the directed edge p -> q,
// negative on the inner side of a clockwise polygon.
double edge_side(const std::array<float, 2>& p, const std::array<float, 2>& q, double x, double y) {
  const double ex = q[0] - p[0], ey = q[1] - p[1];
  return ((x - p[0]) * ey - (y - p[1]) * ex) / std::sqrt(ex * ex + ey * ey);
}

double segment_distance(const std::array<float, 2>& p, const std::array<float, 2>& q, double x,
                        double y) {
  const double ex = q[0] - p[0], ey = q[1] - p[1];
  double t = ((x - p[0]) * ex + (y - p[1]) * ey) / (ex * ex + ey * ey);
  t = std::clamp(t, 0.0, 1.0);
  const double dx = x - (p[0] + t * ex), dy = y - (p[1] + t * ey);
  return std::sqrt(dx * dx + dy * dy);
}

// Two clockwise triangles (a, b, c) and (b, a, d) share the edge a-b. Each
// pixel whose sample point lies clearly inside their union must be drawn
// exactly once, no pixel twice, and none clearly outside.
TEST_F(RasterTest, TrianglesSharingAnEdgeCoverTheirUnionOnce) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> coord(1.0f, 62.0f);
  std::uniform_int_distribution<int> grid(4, 248);
  std::vector<PackedPixel> ramp(256, packed_rgb(1, 0, 0));
  const float flat_one[3] = {1, 0, 0};
  int checked = 0;
  for (int trial = 0; trial < 400; ++trial) {
    // Half of the trials on a quarter-pixel grid, where edges pass exactly
    // through sample points and vertices sit on sample lines.
    auto pick = [&]() {
      if (trial % 2) return std::array<float, 2>{grid(rng) * 0.25f, grid(rng) * 0.25f};
      return std::array<float, 2>{coord(rng), coord(rng)};
    };
    std::array<float, 2> a = pick(), b = pick(), c = pick(), d = pick();
    std::array<float, 2> t1[3] = {a, b, c};
    std::array<float, 2> t2[3] = {b, a, d};
    const double s1 = screen_area2(t1, 3), s2 = screen_area2(t2, 3);
    if (std::fabs(s1) < 4 || std::fabs(s2) < 4 || (s1 > 0) != (s2 > 0)) continue;  // same side
    if (s1 < 0) {  // make both clockwise: swap a and b
      std::swap(t1[0], t1[1]);
      std::swap(t2[0], t2[1]);
    }
    const bool both_sided = trial % 3 == 0;
    fill_frame(0);
    const int rot1 = trial % 3, rot2 = (trial / 3) % 3;
    const bool second_first = (trial / 9) % 2;
    for (int k = 0; k < 2; ++k) {
      const bool draw_second = (k == 0) == second_first;
      const auto* tri = draw_second ? t2 : t1;
      const int rot = draw_second ? rot2 : rot1;
      TestPolygon p;
      p.interp_count = both_sided ? 0 : 1;
      for (int i = 0; i < 3; ++i) {
        const auto& v = tri[(i + rot) % 3];
        if (both_sided) {
          p.add(v[0], v[1]);
        } else {
          p.add(v[0], v[1], {0.0f});
        }
      }
      if (both_sided) {
        raster_add_flat(p.begin(), p.end(), flat_one);
      } else {
        raster_add_ramp(p.begin(), p.end(), ramp.data());
      }
    }
    const std::array<float, 2>* outer[4][2] = {
        {&t1[1], &t1[2]}, {&t1[2], &t1[0]}, {&t2[1], &t2[2]}, {&t2[2], &t2[0]}};
    for (int32_t r = 0; r < viewport.height; ++r) {
      for (int32_t col = 0; col < viewport.width; ++col) {
        const double x = col + 1.0, y = r + 1.0;
        auto inside = [&](const std::array<float, 2>* t) {
          for (int i = 0; i < 3; ++i) {
            if (edge_side(t[i], t[(i + 1) % 3], x, y) > 0) return false;
          }
          return true;
        };
        const bool in_union = inside(t1) || inside(t2);
        double boundary = 1e9;  // distance to the union's outline
        for (const auto& e : outer) boundary = std::min(boundary, segment_distance(*e[0], *e[1], x, y));
        const uint32_t count = pixel(col, r);
        ASSERT_LE(count, 1u) << "trial " << trial << " pixel " << col << "," << r;
        if (boundary > 1e-3) {
          ASSERT_EQ(count, in_union ? 1u : 0u) << "trial " << trial << " pixel " << col << "," << r;
        }
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// Polygons without interpolants step their edges apart from those with
// them: over long, steep and shallow edges, in both rounding modes, the
// flat rasterizers must cover exactly the pixels an interpolating one
// covers.
TEST_F(RasterTest, FlatWalkersCoverWhatInterpolatingWalkersCover) {
  arena_shutdown();
  open_viewport(300, 300);
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> coord(0.0f, 300.0f);
  std::uniform_int_distribution<int> grid(0, 1200);
  std::vector<PackedPixel> ramp(256, packed_rgb(1, 0, 0));
  const float flat_one[3] = {1, 0, 0};
  std::vector<PackedPixel> reference(300 * 300);
  for (int trial = 0; trial < 120; ++trial) {
    if (trial % 2) {
      fpmath_round_nearest();
    } else {
      fpmath_round_down();
    }
    auto pick = [&]() {
      if (trial % 3 == 0) return std::array<float, 2>{grid(rng) * 0.25f, grid(rng) * 0.25f};
      return std::array<float, 2>{coord(rng), coord(rng)};
    };
    std::array<float, 2> v[3] = {pick(), pick(), pick()};
    if (std::fabs(screen_area2(v, 3)) < 4) continue;
    if (screen_area2(v, 3) < 0) std::swap(v[1], v[2]);  // clockwise
    TestPolygon flat, ramped;
    ramped.interp_count = 1;
    for (const auto& p : v) {
      flat.add(p[0], p[1]);
      ramped.add(p[0], p[1], {0.0f});
    }
    fill_frame(0);
    raster_add_ramp(ramped.begin(), ramped.end(), ramp.data());
    std::copy(viewport.frame_buffer, viewport.frame_buffer + 300 * 300, reference.begin());
    int32_t covered = 0;
    for (PackedPixel p : reference) covered += p != 0;
    ASSERT_GT(covered, 0) << "trial " << trial;
    fill_frame(0);
    raster_add_flat(flat.begin(), flat.end(), flat_one);
    ASSERT_TRUE(std::equal(reference.begin(), reference.end(), viewport.frame_buffer)) << "add_flat, trial " << trial;
    fill_frame(0);
    raster_fill_flat(flat.begin(), flat.end(), packed_rgb(1, 0, 0));
    ASSERT_TRUE(std::equal(reference.begin(), reference.end(), viewport.frame_buffer)) << "fill_flat, trial " << trial;
  }
}

}  // namespace
