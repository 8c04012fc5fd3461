/*
 * Checks the cross product, the vector difference and the change of reference frame on inputs
 * small enough to work by hand. Small whole results are compared exactly, while results that pass
 * through several products get a tolerance.
 */
#include <gtest/gtest.h>

#include "render/vec3.h"

TEST(Vec3, CrossFollowsTheRightHandRule) {
  Vec3 x{1, 0, 0}, y{0, 1, 0}, r;
  vec3_cross(&r, &x, &y);
  EXPECT_EQ(r.z, 1.0f);
  vec3_cross(&r, &y, &x);
  EXPECT_EQ(r.z, -1.0f);
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 0.0f);
}

TEST(Vec3, DiffMayWriteItsFirstOperand) {
  Vec3 a{5, 7, 9}, c{1, 2, 3};
  // The result is the first operand itself, so vec3_diff must not read a component of it again
  // after writing it.
  vec3_diff(&a, &a, &c);
  EXPECT_EQ(a.x, 4.0f);
  EXPECT_EQ(a.y, 5.0f);
  EXPECT_EQ(a.z, 6.0f);
}

TEST(Frame, RelativeToTheWorldFrameIsTheCamera) {
  Frame cam{{1, 2, 3}, {0.5f, 0.1f, 0}, {0, 0.3f, 0.9f}, {0.6f, 0, 0.8f}};
  Frame world{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Frame r;
  frame_relative(&r, &cam, &world);
  const Vec3* got[4] = {&r.origin, &r.x_axis, &r.y_axis, &r.z_axis};
  const Vec3* want[4] = {&cam.origin, &cam.x_axis, &cam.y_axis, &cam.z_axis};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(got[i]->x, want[i]->x);
    EXPECT_FLOAT_EQ(got[i]->y, want[i]->y);
    EXPECT_FLOAT_EQ(got[i]->z, want[i]->z);
  }
  // And a local point of a rotated object lands where its world position does.
  Frame obj{{2, -1, 4}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  frame_relative(&r, &cam, &obj);
  Vec3 local{0.5f, -2, 1}, a, b;
  // local (0.5, -2, 1) on axes (0,1,0), (-1,0,0), (0,0,1) from (2, -1, 4)
  Vec3 world_p{2 + 2.0f, -1 + 0.5f, 5};
  // Both routes must meet: r takes the local point straight to the camera's result, while cam
  // starts from its world position (4, -0.5, 5).
  frame_apply(&a, &r, &local);
  frame_apply(&b, &cam, &world_p);
  EXPECT_NEAR(a.x, b.x, 1e-5);
  EXPECT_NEAR(a.y, b.y, 1e-5);
  EXPECT_NEAR(a.z, b.z, 1e-5);
}
