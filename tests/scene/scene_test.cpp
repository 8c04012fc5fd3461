#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "core/arena.h"
#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "scene/lamp.h"
#include "scene/room.h"
#include "scene/rope.h"
#include "scene/scene.h"
#include "scene/sim.h"
#include "scene/soft_cube.h"
#include "scene_fixture.h"

namespace {

TEST(SceneArena, BudgetCoversTheFrameAndFiveMillionBytes) {
  struct Case {
    int32_t width, height;
    size_t bytes;
  };
  const Case cases[] = {{320, 240, 5308480}, {640, 480, 6231360}, {800, 600, 6923200}};
  for (const Case& c : cases) EXPECT_EQ(scene_arena_bytes(c.width, c.height), c.bytes) << c.width;
}

class SceneInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    arena_shutdown();
    fpmath_round_down();
    scene_init(320, 240);
  }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

TEST_F(SceneInitTest, ReservesTheBudgetAndBuildsEverything) {
  EXPECT_EQ(arena_capacity(), 5308480u);
  EXPECT_LT(arena_high_water(), arena_capacity());
  EXPECT_EQ(viewport.width, 320);
  EXPECT_EQ(viewport.height, 240);
  EXPECT_NE(surface_tex, nullptr);
  EXPECT_NE(pool_ramp, nullptr);
  EXPECT_EQ(room_quads[0].vertex_count, 64);
  EXPECT_EQ(room_quads[5].quad_count, 9);
  for (const SoftCube& c : cubes) {
    EXPECT_EQ(c.vertex_count, 384);
    EXPECT_EQ(c.face_count, 764);
  }
  EXPECT_NE(cubes[0].points, cubes[1].points);
  EXPECT_EQ(lamp.part_count, 5);
  EXPECT_EQ(rope.point_count, 8);
  EXPECT_EQ(rope.vertex_count, 40);
  EXPECT_EQ(rope.anchor_a, nullptr);  // not strung yet
}

TEST_F(SceneInitTest, StartingState) {
  EXPECT_EQ(sim_tick, 0);
  EXPECT_EQ(rope_active, 0);
  EXPECT_EQ(rope_walk, 0);
  const double centre[2][3] = {{4, 2, 2}, {7, 1.5, 3}};
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 8; ++k) {
      const MassPoint& p = cubes[c].points[k];
      const double off[3] = {(k & 1) ? -1.0 : 1.0, (k & 2) ? -1.0 : 1.0, (k & 4) ? -1.0 : 1.0};
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.pos[i], centre[c][i] + off[i]) << "cube " << c << " point " << k;
        const double vel = (c == 0 && k == 0 && i == 0) ? 0.5 : 0.0;
        EXPECT_EQ(p.vel[i], vel) << "cube " << c << " point " << k;
      }
    }
  }
  EXPECT_EQ(lamp.keyed, 1);
  EXPECT_EQ(lamp.top.pos[2], 1.3);
}

// The cubes' and the rope's part of the short, tick by tick in the order the
// simulation runs them, with the story's placements: every point, vertex and
// normal stays finite, the bodies stay inside their limits and keep their
// shape.
TEST_F(SceneInitTest, TheShortsBodiesStayFiniteAndWhole) {
  SoftCube* a = &cubes[0];
  SoftCube* b = &cubes[1];
  double lowest = 1e9, shortest = 1e9, longest = 0;
  for (int tick = 0; tick < 742; ++tick) {
    if (tick == 328) cube_place(a, 6.5, -1, 10);
    if (tick == 449) {
      cube_place(a, 0, -6, 1);
      rope_attach(&rope, &b->points[3], &a->points[0]);
      rope_active = 1;
    }
    for (SoftCube* c : {a, b}) {
      cube_integrate(c, true);
      cube_springs(c);
      cube_update_triangles(c);
    }
    cube_collide(a, b);
    cube_collide(b, a);
    cube_confine(8, a->points);
    cube_confine(8, b->points);
    if (rope_active) rope_step(&rope);

    for (SoftCube* c : {a, b}) cube_pose(c, 0.75f);
    if (rope_active) rope_pose(&rope, 0.75f);
    for (const SoftCube* c : {a, b}) {
      for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(finite_point(c->points[k])) << "tick " << tick;
        lowest = std::fmin(lowest, c->points[k].pos[2]);
        ASSERT_LE(std::fabs(c->points[k].pos[0]), 10.0 + 1e-9) << "tick " << tick;
        ASSERT_LE(std::fabs(c->points[k].pos[1]), 10.0 + 1e-9) << "tick " << tick;
      }
      for (int e = 0; e < 12; ++e) {
        const double* p = c->edges[e].first->pos;
        const double* q = c->edges[e].second->pos;
        const double len = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                     (p[2] - q[2]) * (p[2] - q[2]));
        shortest = std::fmin(shortest, len);
        longest = std::fmax(longest, len);
      }
      for (int v = 0; v < 384; ++v) {
        ASSERT_TRUE(finite3(c->vertices[v]) && finite3(c->normals[v])) << "tick " << tick;
      }
    }
    if (rope_active) {
      for (int i = -1; i <= 8; ++i) ASSERT_TRUE(finite3(rope.points[i].render_pos));
      for (int v = 0; v < 40; ++v) ASSERT_TRUE(finite3(rope.vertices[v]) && finite3(rope.normals[v]));
    }
  }
  // The rope drags the anchors after the limits, so they may dip a little.
  EXPECT_GT(lowest, -0.05);
  // Edges of rest length 2: the push at the start stretches one to about 2.66,
  // the drop from height 10 squeezes one to about 0.88 for a moment.
  EXPECT_GT(shortest, 0.7);
  EXPECT_LT(longest, 3.0);
  // By the end the cubes lie on the floor and the rope hangs between them.
  for (const SoftCube* c : {a, b}) EXPECT_LT(c->bbox_min[2] + 0.5, 0.05);
  EXPECT_GT(rope.rest_length, 0.0);
}

}  // namespace
