// Shared set-up of the scene tests: a fresh arena and round-down arithmetic,
// as on the show's main thread.
#pragma once
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "core/arena.h"
#include "core/fpmath.h"
#include "render/scene_types.h"

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    arena_shutdown();
    arena_init(8u << 20);
    fpmath_round_down();
  }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

inline bool finite3(const double v[3]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}
inline bool finite3(const float v[3]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}
inline bool finite3(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool finite_point(const MassPoint& p) {
  return finite3(p.pos) && finite3(p.vel) && finite3(p.render_pos);
}
