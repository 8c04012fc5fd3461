// The lamp's jump controller: keyed segments, angle tracks and the landing tests.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "core/arena.h"
#include "core/fpmath.h"
#include "scene/lamp.h"
#include "scene/lamp_motion.h"
#include "scene/physics.h"
#include "scene/rope.h"
#include "scene/sim.h"
#include "scene/soft_cube.h"

namespace {

constexpr double PI = 3.141592653589793;

class LampMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    arena_init(8 << 20);
    fpmath_round_down();
    cube_build(&cubes[0]);
    cube_build(&cubes[1]);
    // Far from everything the tests put the foot near.
    cube_place(&cubes[0], 50, 50, 50);
    cube_place(&cubes[1], 60, 60, 60);
    cube_update_triangles(&cubes[0]);
    cube_update_triangles(&cubes[1]);
    rope_build(&rope, 8, 4);
    string_rope(100, 100, 100);
    rope_walk = 0;
    lamp = Lamp{};
    lamp_build(&lamp);
    lamp_reset(&lamp);
  }
  void TearDown() override {
    std::fesetround(FE_TONEAREST);
    rope_walk = 0;
    jump_tables_reset();
    arena_shutdown();
  }

  // A straight horizontal rope from (x, y, z) to (x + 9, y, z): links of length 1.
  void string_rope(double x, double y, double z) {
    anchors[0] = MassPoint{{x, y, z}, {0, 0, 0}, {0, 0, 0}};
    anchors[1] = MassPoint{{x + 9, y, z}, {0, 0, 0}, {0, 0, 0}};
    rope_attach(&rope, &anchors[0], &anchors[1]);
    rope_segment_setup(&anchors[0], &rope.points[0], &rope.segments[0]);
    for (int i = 0; i + 1 < rope.point_count; ++i)
      rope_segment_setup(&rope.points[i], &rope.points[i + 1], &rope.segments[i + 1]);
    rope_segment_setup(&rope.points[rope.point_count - 1], &anchors[1], &rope.segments[rope.point_count]);
  }

  // Puts the lamp's foot at pos moving by vel this tick.
  void place_foot(double x, double y, double z, double vz) {
    lamp.foot = MassPoint{{x, y, z}, {0, 0, vz}, {0, 0, 0}};
    lamp.tilt = MassPoint{{x, y, z - 1}, {0, 0, 0}, {0, 0, 0}};
  }

  double cube_vel_z_sum(const SoftCube& c) const {
    double s = 0;
    for (int k = 0; k < 8; ++k) s += c.points[k].vel[2];
    return s;
  }

  MassPoint anchors[2];
};

}  // namespace

TEST_F(LampMotion, FirstTickAfterResetLoadsSequenceZero) {
  lamp_angles(&lamp, 0);
  lamp_step(&lamp, 0);
  EXPECT_EQ(lamp.keyed, 1);
  EXPECT_EQ(lamp.segment_start, 0);
  EXPECT_EQ(lamp.sequence, &jump_sequences[0]);
  EXPECT_EQ(lamp.sequence->count, 3);
  EXPECT_DOUBLE_EQ(lamp.p0[0], 0.0);
  EXPECT_DOUBLE_EQ(lamp.p0[1], 1.3);
  EXPECT_DOUBLE_EQ(lamp.t0[0], 0.0);
  EXPECT_DOUBLE_EQ(lamp.t0[1], 0.0);
  // ((0.2, 1.4) - (0, 1.3)) * 20 / 40
  EXPECT_NEAR(lamp.t1[0], 0.1, 1e-15);
  EXPECT_NEAR(lamp.t1[1], 0.05, 1e-15);
  EXPECT_NEAR(lamp.next_t0[0], 0.1, 1e-15);
  EXPECT_NEAR(lamp.next_t0[1], 0.05, 1e-15);
  EXPECT_DOUBLE_EQ(lamp.p1[0], 0.2);
  EXPECT_DOUBLE_EQ(lamp.p1[1], 0.8);
  EXPECT_EQ(lamp.segment_duration, 20);
  // t = 0 and the foot stands on the floor: the top does not move.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(lamp.top.vel[k], 0.0) << k;
  EXPECT_EQ(lamp.foot.vel[2], 0.0);
}

TEST_F(LampMotion, HermiteMeetsItsEndsAndTangents) {
  const double p0[2] = {0.3, -1.0}, t0[2] = {2.0, 0.5}, t1[2] = {-1.0, 4.0}, p1[2] = {1.5, 2.0};
  double a[2], b[2];
  hermite2(a, p0, t0, t1, p1, 0.0);
  EXPECT_DOUBLE_EQ(a[0], p0[0]);
  EXPECT_DOUBLE_EQ(a[1], p0[1]);
  hermite2(a, p0, t0, t1, p1, 1.0);
  EXPECT_DOUBLE_EQ(a[0], p1[0]);
  EXPECT_DOUBLE_EQ(a[1], p1[1]);
  const double e = 1e-6;
  for (int k = 0; k < 2; ++k) {
    hermite2(a, p0, t0, t1, p1, 0.0);
    hermite2(b, p0, t0, t1, p1, e);
    EXPECT_NEAR((b[k] - a[k]) / e, t0[k], 1e-4);
    hermite2(a, p0, t0, t1, p1, 1.0 - e);
    hermite2(b, p0, t0, t1, p1, 1.0);
    EXPECT_NEAR((b[k] - a[k]) / e, t1[k], 1e-4);
  }
}

TEST_F(LampMotion, OneKeySequenceTakesItsEndTangentAndEndsOnTime) {
  // Sequence 1: one key 6: (0.4, 1.4), end tangent (0.3, 1.5); started at tick 100.
  lamp.sequence = &jump_sequences[1];
  lamp.segment_start_tick = 100;
  lamp.cos_heading = std::cos(0.4);
  lamp.sin_heading = std::sin(0.4);
  for (int tick = 100; tick <= 106; ++tick) {
    ASSERT_EQ(lamp.keyed, 1) << tick;
    lamp_step(&lamp, tick);
    if (tick == 100) {
      EXPECT_DOUBLE_EQ(lamp.t1[0], 0.3);
      EXPECT_DOUBLE_EQ(lamp.t1[1], 1.5);
      EXPECT_EQ(lamp.segment_duration, 6);
    }
  }
  EXPECT_EQ(lamp.keyed, 0);
  EXPECT_EQ(lamp.segment_start, 1);
  EXPECT_EQ(lamp.sequence, &jump_sequences[2]);
  // In the last tick t = 1: the top's next move takes it onto the key's target.
  const double want[3] = {0.4 * std::cos(0.4), 0.4 * std::sin(0.4), 1.4};
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(lamp.top.pos[k] + lamp.top.vel[k] - lamp.foot.pos[k], want[k], 1e-12) << k;
}

TEST_F(LampMotion, AngleTracksHoldAtKeysAndStayFlatBetweenEqualKeys) {
  const AngleKey* h = heading_keys;
  EXPECT_EQ(angle_key_eval(&h, 33312), 0.0);
  EXPECT_EQ(h, &heading_keys[0]);
  // The key's own value: 0.37 pi as the table's constant (the test runs in
  // round-down, where 0.37 * PI computed here would be an ulp lower).
  EXPECT_EQ(angle_key_eval(&h, 37312), heading_keys[2].value);
  EXPECT_NEAR(heading_keys[2].value, 0.37 * PI, 1e-15);
  EXPECT_EQ(h, &heading_keys[1]);  // not moved past the key it sits on
  // Smoothstep half-way between keys 1 and 2.
  EXPECT_NEAR(angle_key_eval(&h, 35312), 0.185 * PI, 1e-15);

  const AngleKey* flat_h = heading_keys;
  for (int t = 0; t <= 33312; t += 97) ASSERT_EQ(angle_key_eval(&flat_h, t), 0.0) << t;
  const AngleKey* flat_p = pitch_keys;
  for (int t = 39312; t <= 78000; t += 113) ASSERT_EQ(angle_key_eval(&flat_p, t), 0.0) << t;
  EXPECT_EQ(angle_key_eval(&flat_p, 78000), 0.0);

  // The last key holds for the rest of the show.
  const AngleKey* p = pitch_keys;
  EXPECT_NEAR(angle_key_eval(&p, 200000), 0.4 * PI, 1e-15);
  EXPECT_EQ(p, &pitch_keys[PITCH_KEY_COUNT - 2]);

  lamp_angles(&lamp, 37312);
  EXPECT_DOUBLE_EQ(lamp.cos_heading, std::cos(0.37 * PI));
  EXPECT_DOUBLE_EQ(lamp.sin_heading, std::sin(0.37 * PI));
  EXPECT_DOUBLE_EQ(lamp.cos_pitch, std::cos(0.8 * PI));
  EXPECT_DOUBLE_EQ(lamp.sin_pitch, std::sin(0.8 * PI));
}

TEST_F(LampMotion, FloorCatchesTheFootOnlyWithoutRopeWalk) {
  // A cube whose top face lies 0.5 above the floor right under the foot: the
  // floor is tested first, so without rope_walk the cube is never touched.
  cube_place(&cubes[0], 0.0, 0.0, -0.5);
  cube_update_triangles(&cubes[0]);
  place_foot(0.3, 0.2, 0.0, -0.01);
  ASSERT_TRUE(lamp_contact(&lamp));
  EXPECT_EQ(lamp.foot.vel[2], 0.0);
  EXPECT_EQ(cube_vel_z_sum(cubes[0]), 0.0);
  // The tilt point heads for one unit below the predicted foot.
  EXPECT_NEAR(lamp.tilt.pos[2] + lamp.tilt.vel[2], -1.01, 1e-12);

  // With rope_walk the floor is gone; the cube's top catches the foot instead.
  rope_walk = 1;
  place_foot(0.3, 0.2, 0.0, -0.01);
  ASSERT_TRUE(lamp_contact(&lamp));
  EXPECT_NEAR(lamp.foot.vel[2], 0.5, 1e-12);
  EXPECT_NEAR(cube_vel_z_sum(cubes[0]), -0.1, 1e-12);  // one triangle, weights summing to 1

  // And with nothing below, the foot falls through.
  cube_place(&cubes[0], 50, 50, 50);
  cube_update_triangles(&cubes[0]);
  place_foot(0.3, 0.2, 0.0, -0.01);
  EXPECT_FALSE(lamp_contact(&lamp));
  EXPECT_EQ(lamp.foot.vel[2], -0.01);
}

TEST_F(LampMotion, CubeTopCatchesOnlyWithinOneUnitBelowIt) {
  cube_place(&cubes[1], 4, 2, 2);  // top face at z = 3
  cube_update_triangles(&cubes[1]);
  struct Case {
    double z;
    bool hit;
  } cases[] = {{1.8, false}, {2.05, true}, {2.5, true}, {3.0, true}, {3.2, false}};
  for (const Case& k : cases) {
    const double before = cube_vel_z_sum(cubes[1]);
    const DVec3 pred{4.3, 2.6, k.z};
    double height = -1;
    EXPECT_EQ(contact_cube_top(&cubes[1], &pred, &height), k.hit) << k.z;
    if (k.hit) {
      EXPECT_NEAR(height, 3.0, 1e-12) << k.z;
      EXPECT_NEAR(cube_vel_z_sum(cubes[1]) - before, -0.1, 1e-12) << k.z;
    } else {
      EXPECT_EQ(height, -1) << k.z;
      EXPECT_EQ(cube_vel_z_sum(cubes[1]), before) << k.z;
    }
  }
  // Outside the face's outline nothing is caught.
  const DVec3 beside{5.2, 2.0, 2.5};
  double height = -1;
  EXPECT_FALSE(contact_cube_top(&cubes[1], &beside, &height));
}

TEST_F(LampMotion, RopeCarriesTheFootOnlyBelowItAndBetweenItsEnds) {
  string_rope(0, 0, 1);  // anchors at x = 0 and 9, points at x = 1 .. 8
  struct Case {
    const char* what;
    double x, z;
    bool hit;
  } cases[] = {
      {"before the start", -0.5, 0.5, false},
      {"past the end", 9.5, 0.5, false},
      {"above the rope", 4.5, 1.5, false},
      {"below link 4", 4.5, 0.5, true},
  };
  for (const Case& k : cases) {
    const DVec3 pred{k.x, 0.0, k.z};
    double height = -1;
    DVec3 n{0, 0, -1};
    EXPECT_EQ(contact_rope(&rope, &pred, &height, &n), k.hit) << k.what;
    if (k.hit) {
      EXPECT_DOUBLE_EQ(height, 1.0);
      EXPECT_EQ(n.x, 0.0);
      EXPECT_EQ(n.y, 0.0);
      EXPECT_LT(n.z, 0.0);
      // Link 4 joins points 3 and 4; the foot sits half-way.
      EXPECT_DOUBLE_EQ(rope.points[3].vel[2], -0.00255);
      EXPECT_DOUBLE_EQ(rope.points[4].vel[2], -0.00255);
    }
  }
  for (int i = 0; i < rope.point_count; ++i)
    if (i != 3 && i != 4) {
      EXPECT_EQ(rope.points[i].vel[2], 0.0) << i;
    }

  // Through lamp_contact the rope is used only while rope_walk is set.
  place_foot(2.5, 0, 0.8, 0);
  EXPECT_FALSE(lamp_contact(&lamp));  // floor not reached, rope ignored
  EXPECT_EQ(lamp.foot.vel[2], 0.0);
  rope_walk = 1;
  place_foot(2.5, 0, 0.8, 0);
  ASSERT_TRUE(lamp_contact(&lamp));
  EXPECT_NEAR(lamp.foot.vel[2], 0.2, 1e-12);
  // Tilt sits one unit along the normalised down vector from the foot.
  EXPECT_NEAR(lamp.tilt.pos[2] + lamp.tilt.vel[2], -0.2, 1e-12);
}
