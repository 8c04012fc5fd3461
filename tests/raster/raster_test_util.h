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
