// Shared set-up of the renderer tests: the whole scene built headless at a
// chosen size, the simulation and the frame preparation run for one phase
// time, with the main thread's round-down arithmetic.
#pragma once
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/arena.h"
#include "core/clock.h"
#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "platform/headless/headless.h"
#include "render/light_projection.h"
#include "render/paths.h"
#include "render/renderer.h"
#include "render/scene_types.h"
#include "render/shading.h"
#include "scene/lamp.h"
#include "scene/rope.h"
#include "scene/scene.h"
#include "scene/sim.h"
#include "scene/soft_cube.h"

// An arena overflow ends the program through plat_exit; in the tests it
// becomes an exception, so that it fails the test that caused it.
[[noreturn]] inline void render_test_exit(int code) {
  throw std::runtime_error("plat_exit(" + std::to_string(code) + ")");
}

// Builds the scene at width x height, runs the simulation to phase time t
// and prepares the frame's paths and lighting. The scene records are free to
// change afterwards: the next call builds them anew. Returns arena_top as the
// scene left it, below the preparation's arrays.
inline uint8_t* render_scene_at(int32_t width, int32_t height, int32_t t) {
  static bool tables = false;
  if (!tables) {
    build_modulate_luts();
    headless_set_exit_handler(render_test_exit);
    tables = true;
  }
  fpmath_round_down();
  if (arena_base()) arena_shutdown();
  scene_init(width, height);
  show_finished = 0;
  demo_clock.phase_ms = t;
  sim_step();
  uint8_t* scene_top = arena_top;
  paths_update(t);
  light_prepare_frame(&camera);
  mirror_depth = 0;
  return scene_top;
}

class SceneTest : public ::testing::Test {
 protected:
  // A phase time at which both cubes and the lamp are in view and both
  // cubes show mirrors.
  void SetUp() override { render_scene_at(320, 240, 24000); }
  void TearDown() override {
    mirror_depth = 0;
    std::fesetround(FE_TONEAREST);
  }

  static size_t pixel_count() { return static_cast<size_t>(viewport.width) * viewport.height; }
  static void fill(PackedPixel value) {
    for (size_t i = 0; i < pixel_count(); ++i) viewport.frame_buffer[i] = value;
  }
  static std::vector<PackedPixel> frame_copy() {
    return std::vector<PackedPixel>(viewport.frame_buffer, viewport.frame_buffer + pixel_count());
  }
  static PackedPixel pixel(int32_t x, int32_t y) { return viewport.frame_buffer[y * viewport.width + x]; }
  static ScreenVertex* clip_begin() { return viewport.clip_corners; }
  static ScreenVertex* clip_end() { return viewport.clip_corners + 4; }
};

// Every item of a bucket table, far to near.
inline std::vector<RenderItem*> bucket_items(RenderItem** buckets) {
  std::vector<RenderItem*> items;
  for (int32_t b = RENDER_BUCKETS - 1; b >= 0; --b)
    for (RenderItem* it = buckets[b]; it; it = it->next) items.push_back(it);
  return items;
}

inline int32_t count_items(RenderItem** buckets, RenderDrawFn draw) {
  int32_t n = 0;
  for (RenderItem* it : bucket_items(buckets)) n += it->draw == draw;
  return n;
}
