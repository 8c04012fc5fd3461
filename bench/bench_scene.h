// Shared set-up of the benchmarks that draw the scene: the modulation tables
// once, the main thread's round-down, and the scene built afresh at a size.
#pragma once
#include <cstdint>

#include "core/arena.h"
#include "core/clock.h"
#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "scene/scene.h"

inline void bench_scene_at(int32_t width, int32_t height) {
  static bool tables = false;
  if (!tables) build_modulate_luts(), tables = true;
  fpmath_round_down();
  if (arena_base()) arena_shutdown();
  scene_init(width, height);
  show_finished = 0;
}
