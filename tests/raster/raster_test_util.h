// Shared helpers of the rasterizer tests: an arena-backed viewport and
// polygons built from plain vertex lists.
#pragma once
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/arena.h"
#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "core/screen_polygon.h"
#include "raster/spans.h"

// A polygon with interp_count interpolants per vertex, laid out exactly as
// the rasterizers read it (stride = (6 + interp_count) * 4 bytes).
struct TestPolygon {
  int32_t interp_count = 0;
  std::vector<uint32_t> words;

  int32_t stride() const { return (6 + interp_count) * 4; }
  void add(float x, float y, std::initializer_list<float> interp = {}) {
    add(x, y, std::vector<float>(interp));
  }
  void add(float x, float y, const std::vector<float>& interp) {
    const size_t at = words.size();
    words.resize(at + 6 + interp_count, 0u);
    float* v = reinterpret_cast<float*>(&words[at]);
    v[0] = x;
    v[1] = y;
    int k = 0;
    for (float q : interp) v[5 + k++] = q;
  }
  ScreenVertex* begin() { return reinterpret_cast<ScreenVertex*>(words.data()); }
  ScreenVertex* end() { return reinterpret_cast<ScreenVertex*>(words.data() + words.size()); }
};

// A made-up paletted texture and its storage: every texel palette entry 0
// until a test sets them otherwise.
struct TestPaletted {
  std::vector<uint8_t> index = std::vector<uint8_t>(65536, 0);
  std::vector<PackedPixel> palette = std::vector<PackedPixel>(256, 0);
  PalettedTexture view() const { return PalettedTexture{index.data(), palette.data()}; }
};

// A made-up light texture, radially symmetric and black outside the disc of
// radius 64: its ring, and the full 256 x 256 texture it stands for, whose
// texel at squared distance e = (x - 127.5)^2 + (y - 127.5)^2 < 4096 from
// the centre is ring[(e - 0.5) / 2] = value((e - 0.5) / 2).
struct TestRadial {
  std::vector<PackedPixel> ring = std::vector<PackedPixel>(RADIAL_OUTSIDE + 1, 0);
  std::vector<PackedPixel> full = std::vector<PackedPixel>(65536, 0);
  template <class Value>
  explicit TestRadial(Value value) {
    for (uint32_t n = 0; n < RADIAL_OUTSIDE; ++n) ring[n] = value(n);
    for (uint32_t y = 0; y < 256; ++y) {
      for (uint32_t x = 0; x < 256; ++x) {
        const double dx = x - 127.5, dy = y - 127.5, e = dx * dx + dy * dy;
        if (e < 4096) full[y * 256 + x] = ring[static_cast<uint32_t>((e - 0.5) / 2)];
      }
    }
  }
  RadialTexture view() const { return RadialTexture{ring.data()}; }
};

// Arena, modulation tables and a viewport of the given size; round-down
// arithmetic as on the main thread.
class ViewportFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { build_modulate_luts(); }

  void open_viewport(int32_t width, int32_t height) {
    fpmath_round_down();
    arena_init(static_cast<size_t>(width) * (height + 1) * 4 + 4000000);
    viewport_init(width, height);
  }
  void SetUp() override { open_viewport(64, 64); }
  void TearDown() override {
    std::fesetround(FE_TONEAREST);
    arena_shutdown();
  }

  PackedPixel& pixel(int32_t c, int32_t r) { return viewport.frame_buffer[r * viewport.width + c]; }
  void fill_frame(PackedPixel value) {
    for (int32_t i = 0; i < viewport.width * viewport.height; ++i) viewport.frame_buffer[i] = value;
  }
};
