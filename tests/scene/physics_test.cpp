/*
 * Checks the soft-body steps against values worked out by hand: springs between two points,
 * gravity, the room limits, and contact between one body's triangles and another's edges. Small
 * tests build mass points directly, make a call and compare mostly velocities, because springs,
 * confinement and contacts all act through them. Contact tests also need triangle_setup after the
 * positions are final, since the normal and the barycentric lines derive from them. The last test
 * chains the steps in their working order on two whole cubes and looks for values that are not
 * finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scene/physics.h"
#include "scene/soft_cube.h"
#include "scene_fixture.h"

namespace {

// Fields not named here are zero through the empty braces, so a point without velocity arguments
// starts at rest.
MassPoint point_at(double x, double y, double z, double vx = 0, double vy = 0, double vz = 0) {
  MassPoint p{};
  p.pos[0] = x, p.pos[1] = y, p.pos[2] = z;
  p.vel[0] = vx, p.vel[1] = vy, p.vel[2] = vz;
  return p;
}

// A tol of 0 asks for exact equality, which suits a point that must not have been touched.
void expect_vel(const MassPoint& p, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(p.vel[0], x, tol);
  EXPECT_NEAR(p.vel[1], y, tol);
  EXPECT_NEAR(p.vel[2], z, tol);
}

using PhysicsTest = SceneTest;

TEST_F(PhysicsTest, SpringPullDrawsTowardsTheOtherPoint) {
  MassPoint p = point_at(0, 0, 0);
  MassPoint q = point_at(1, 0, 0);
  // The numbers are rest length, stiffness and damping. With rest 0 and distance 1 the change is 1
  // * 0.2 = 0.2 towards q.
  spring_pull(&p, &q, 0.0, 0.2, 0.0);
  expect_vel(p, 0.2, 0, 0);
  expect_vel(q, 0, 0, 0, 0);  // one-sided

  // Stretched beyond its rest length a spring pulls, compressed it pushes.
  MassPoint a = point_at(0, 0, 0), b = point_at(0, 3, 0);
  // Length 3 against rest 2 leaves a stretch of 1, so a gains 1 * 0.3 = 0.3 towards b.
  spring_pull(&a, &b, 2.0, 0.3, 0.0);
  expect_vel(a, 0, 3 * (1 - 2.0 / 3) * 0.3, 0);
  MassPoint c = point_at(0, 0, 0), d = point_at(0, 0, 1);
  // Length 1 against rest 2 gives (1 - 2) * 0.3 = -0.3, which moves c away from d.
  spring_pull(&c, &d, 2.0, 0.3, 0.0);
  expect_vel(c, 0, 0, (1 - 2.0) * 0.3);
}

TEST_F(PhysicsTest, SpringDampingFollowsTheRelativeSpeedAlongTheSpring) {
  // At rest length there is no length force; p takes over part of q's speed
  // along the spring and none of the speed across it.
  MassPoint p = point_at(0, 0, 0);
  MassPoint q = point_at(2, 0, 0, 0.1, 0.4, 0);
  // Along the spring q is faster by 0.1, and damping 0.5 hands p half of that, 0.05. The 0.4
  // across the spring must leave no trace in p.
  spring_pull(&p, &q, 2.0, 0.2, 0.5);
  expect_vel(p, 0.05, 0, 0);

  // spring_pair with rest 0 and damping 0.5 exactly cancels its own pull.
  MassPoint a = point_at(0, 0, 0), b = point_at(1, 0, 0);
  // The pull gives a +0.2 and b -0.2, a relative speed of -0.4. Damping 0.5 returns 0.2 to each
  // end, so it has to work on the velocities after the pull; on the old ones, both zero, it would
  // cancel nothing.
  spring_pair(&a, &b, 0.0, 0.2, 0.5);
  expect_vel(a, 0, 0, 0);
  expect_vel(b, 0, 0, 0);
}

TEST_F(PhysicsTest, SpringPairKeepsMomentum) {
  MassPoint a = point_at(0.3, -1.2, 2.0, 0.05, -0.02, 0.11);
  MassPoint b = point_at(1.7, 0.4, 1.1, -0.3, 0.07, 0.02);
  double before[3], after[3];
  // The points count as equally heavy, so the plain sum of velocities stands for momentum. Both
  // ends must get opposite changes, and the tolerance of 1e-15 leaves room for rounding alone.
  for (int k = 0; k < 3; ++k) before[k] = a.vel[k] + b.vel[k];
  spring_pair(&a, &b, 0.9, 0.5, 0.49);
  for (int k = 0; k < 3; ++k) after[k] = a.vel[k] + b.vel[k];
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-15);
  EXPECT_NE(a.vel[0], 0.05);  // the spring did act
}

TEST_F(PhysicsTest, SpringDeadZone) {
  struct Case {
    double gap;
    bool acts;
  };
  // Squared distances 1e-12 and just under 1e-10 are dead; 1e-8 is not.
  const Case cases[] = {{0.0, false}, {1e-6, false}, {0.99e-5, false}, {1e-4, true}};
  // The length force contains rest / length, which has no finite value at gap 0, so very short
  // springs are skipped. At 1e-4 the spring acts at nearly full strength: about (0.0001 - 2) * 0.2
  // = -0.4.
  for (const Case& c : cases) {
    MassPoint p = point_at(1, 1, 1, 0.01, 0, 0);
    MassPoint q = point_at(1 + c.gap, 1, 1, -0.01, 0, 0);
    // Each function gets its own copy of the start state, as both write velocities.
    MassPoint p2 = p, q2 = q;
    spring_pull(&p, &q, 2.0, 0.2, 0.025);
    spring_pair(&p2, &q2, 2.0, 0.2, 0.025);
    // The points approach each other at 0.02, so damping would show here too. Exact comparison
    // proves that the dead zone drops both the length force and the damping.
    const bool pull_acts = p.vel[0] != 0.01;
    const bool pair_acts = p2.vel[0] != 0.01 || q2.vel[0] != -0.01;
    EXPECT_EQ(pull_acts, c.acts) << "gap " << c.gap;
    EXPECT_EQ(pair_acts, c.acts) << "gap " << c.gap;
  }
}

TEST_F(PhysicsTest, PointFallsByGravityAfterItsVelocity) {
  SoftCube lone{};
  MassPoint p = point_at(0, 0, 100);
  // The other counts stay zero, so this body is a single point without springs or triangles.
  lone.point_count = 1;
  lone.points = &p;
  for (int n = 1; n <= 40; ++n) {
    cube_integrate(&lone, true);
    // The position moves by the old velocity before gravity takes 0.005 from it. The height is
    // therefore still 100 after tick 1, 99.995 after tick 2 and 99.985 after tick 3; the opposite
    // order would give n * (n + 1) / 2.
    EXPECT_NEAR(p.pos[2], 100 - 0.005 * n * (n - 1) / 2, 1e-10) << "after " << n << " ticks";
  }
  EXPECT_EQ(p.pos[0], 0.0);
  EXPECT_NEAR(p.vel[2], -0.005 * 40, 1e-12);

  MassPoint still = point_at(0, 0, 1);
  lone.points = &still;
  // With false the tick applies no gravity, so a resting point keeps its exact position and
  // velocity.
  for (int n = 0; n < 5; ++n) cube_integrate(&lone, false);
  EXPECT_EQ(still.pos[2], 1.0);
  EXPECT_EQ(still.vel[2], 0.0);
}

TEST_F(PhysicsTest, ConfinementStopsAtTheLimits) {
  struct Case {
    double pos[3], vel[3], want[3];
  };
  // A velocity that would carry the point past a limit in one tick is cut to the remaining
  // distance, and the other two components are multiplied by 0.3. For the floor, 0.1 - 0.3 is
  // below 0, so z becomes -0.1 and x goes from 1 to 0.3. In the corner case the floor gives (0.15,
  // 0, -0.2); then 9.9 + 0.15 passes 10, leaving 0.1 and -0.06. Testing the wall first would end
  // with -0.15 in z.
  const Case cases[] = {
      {{0, 0, 0.1}, {1, 0, -0.3}, {0.3, 0, -0.1}},            // floor
      {{9.5, 0, 1}, {0.8, 0.2, 0}, {0.5, 0.06, 0}},           // wall x = 10
      {{-9.8, 0, 5}, {-0.5, 0.1, 0.2}, {-0.2, 0.03, 0.06}},   // wall x = -10
      {{0, 9.9, 5}, {0.2, 0.3, 0.1}, {0.06, 0.1, 0.03}},      // wall y = 10
      {{0, -9.9, 5}, {0.2, -0.3, 0.1}, {0.06, -0.1, 0.03}},   // wall y = -10
      {{9.9, 0, 0.2}, {0.5, 0, -0.5}, {0.1, 0, -0.2 * 0.3}},  // floor first, then the wall
      {{3, 4, 5}, {0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}},      // free: untouched
  };
  for (const Case& c : cases) {
    MassPoint p = point_at(c.pos[0], c.pos[1], c.pos[2], c.vel[0], c.vel[1], c.vel[2]);
    cube_confine(1, &p);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(p.vel[k], c.want[k], 1e-12) << "case at x " << c.pos[0] << ", component " << k;
  }
}

TEST_F(PhysicsTest, BoundsOfACubeAtRest) {
  SoftCube cube{};
  cube_build(&cube);
  cube_place(&cube, 4, 2, 2);
  // The first tick moves points by their old velocity, here zero, so gravity does not shift the
  // expected bounds yet.
  cube_integrate(&cube, true);
  // The bounds reach 1.5 from the centre on each axis, 0.5 beyond the cube's sides, which lie 1
  // from it.
  const double lo[3] = {2.5, 0.5, 0.5}, hi[3] = {5.5, 3.5, 3.5};
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(cube.bbox_min[k], lo[k]);
    EXPECT_DOUBLE_EQ(cube.bbox_max[k], hi[k]);
  }
  EXPECT_FLOAT_EQ(cube.centre.x, 4.0f);
  EXPECT_FLOAT_EQ(cube.centre.y, 2.0f);
  EXPECT_FLOAT_EQ(cube.centre.z, 2.0f);
}

TEST_F(PhysicsTest, BuiltShapeFeelsAlmostNoSpringForce) {
  SoftCube cube{};
  cube_build(&cube);
  cube_place(&cube, 1, 2, 3);
  cube_springs(&cube);
  double largest = 0;
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 3; ++i) largest = std::fmax(largest, std::fabs(cube.points[k].vel[i]));
  // The face diagonals are 0.000027 longer than their rest length.
  EXPECT_GT(largest, 0.0);
  // A face diagonal of a cube with side 2 is 2.828427, against a rest length of 2.8284. The two
  // bounds together demand a force that exists but stays tiny.
  EXPECT_LT(largest, 2e-5);
}

TEST_F(PhysicsTest, StretchedCubeSpringsBack) {
  SoftCube cube{};
  cube_build(&cube);
  cube_place(&cube, 0, 0, 5);
  // Scaling works about x = 0, which is the cube's centre only because it was placed there.
  for (int k = 0; k < 8; ++k) cube.points[k].pos[0] *= 1.2;  // stretched along x
  cube_springs(&cube);
  for (int k = 0; k < 8; ++k) {
    // Positive when position and velocity have opposite signs in x, so one test serves both sides
    // of the cube.
    const double inward = -cube.points[k].pos[0] * cube.points[k].vel[0];
    EXPECT_GT(inward, 1e-3) << "point " << k;
  }
}

// A one-triangle body and a one-edge body for the contact tests.
struct ContactFixture {
  // The triangle and the edge point into these arrays, so a test can change a point and the bodies
  // see it at once.
  MassPoint tri[3];
  MassPoint edge[2];
  CollisionTriangle triangle;
  CubeEdge cube_edge;
  SoftCube a{}, b{};

  ContactFixture() {
    // Triangle in the plane z = 0, normal (0, 0, 1) by (p2 - p0) x (p1 - p0).
    tri[0] = point_at(0, 0, 0);
    tri[1] = point_at(0, 2, 0);
    tri[2] = point_at(2, 0, 0);
    // Normal, axis and lines are empty until triangle_setup fills them.
    triangle = CollisionTriangle{&tri[0], &tri[1], &tri[2], {}, 0, {}};
    cube_edge = CubeEdge{&edge[0], &edge[1]};
    // Body a has just the triangle and b just the edge, so cube_collide(&a, &b) has one pair to
    // test: a triangle of the first body against an edge of the second.
    a.triangle_count = 1;
    a.triangles = &triangle;
    b.edge_count = 1;
    b.edges = &cube_edge;
  }
  // Call this after the last change to the triangle's positions, because it also refreshes the
  // data derived from them. Velocities may be set before or after.
  void set_edge(const MassPoint& e0, const MassPoint& e1) {
    edge[0] = e0;
    edge[1] = e1;
    triangle_setup(&triangle);
  }
  void momentum(double out[3]) const {
    for (int k = 0; k < 3; ++k)
      out[k] = tri[0].vel[k] + tri[1].vel[k] + tri[2].vel[k] + edge[0].vel[k] + edge[1].vel[k];
  }
};

TEST_F(PhysicsTest, TriangleSetupGivesNormalAxisAndBarycentricLines) {
  ContactFixture f;
  f.tri[0] = point_at(1, 1, 1);
  f.tri[1] = point_at(1.5, 3, 0.2);
  f.tri[2] = point_at(3, 1.2, 0.4);
  triangle_setup(&f.triangle);
  const DVec3& n = f.triangle.normal;
  EXPECT_NEAR(dvec3_length(&n), 1.0, 1e-12);
  // The cross product (p2 - p0) x (p1 - p0) is (1.04, 1.3, 3.9). Its largest component is z, so
  // the triangle is projected along axis 2.
  EXPECT_EQ(f.triangle.axis, 2);
  // At each corner its own weight is 1 and the others 0; inside they sum to 1.
  static constexpr int U[3] = {1, 2, 0}, V[3] = {2, 0, 1};
  // The weights are linear in the two coordinates that remain after dropping the axis. For axis 2
  // these are x and y, so the z of a tested point has no influence.
  const int ax = f.triangle.axis;
  auto weight = [&](int k, const double* p) {
    return f.triangle.line[k][0] * p[U[ax]] + f.triangle.line[k][1] * p[V[ax]] + f.triangle.line[k][2];
  };
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(weight(k, f.tri[c].pos), c == k ? 1.0 : 0.0, 1e-12);
  const double inside[3] = {1.9, 1.6, 0.6};
  EXPECT_NEAR(weight(0, inside) + weight(1, inside) + weight(2, inside), 1.0, 1e-12);

  // Ties between the components keep the lower axis.
  f.tri[0] = point_at(0, 0, 0);
  f.tri[1] = point_at(1, 0, -1);
  f.tri[2] = point_at(0, 1, -1);
  // The unscaled normal is (-1, -1, -1), so the choice goes by magnitude and all three components
  // tie.
  triangle_setup(&f.triangle);
  EXPECT_EQ(f.triangle.axis, 0);
}

TEST_F(PhysicsTest, CubeTrianglesFaceOutwards) {
  SoftCube cube{};
  cube_build(&cube);
  cube_place(&cube, 2, -3, 4);
  cube_update_triangles(&cube);
  const double centre[3] = {2, -3, 4};
  for (int t = 0; t < 12; ++t) {
    const CollisionTriangle& tri = cube.triangles[t];
    // This is the signed distance from the centre to the triangle's plane. A reversed winding
    // would give -1, so the value 1 checks direction and distance together.
    const double out = (tri.p0->pos[0] - centre[0]) * tri.normal.x +
                       (tri.p0->pos[1] - centre[1]) * tri.normal.y +
                       (tri.p0->pos[2] - centre[2]) * tri.normal.z;
    EXPECT_NEAR(out, 1.0, 1e-12) << "triangle " << t;  // a side of the cube, 1 from its centre
  }
}

TEST_F(PhysicsTest, EdgeCrossingAnApproachingTriangleIsPushedApart) {
  ContactFixture f;
  // Edge through (0.5, 0.5) from below to above, the triangle moving up.
  f.tri[0].vel[2] = f.tri[1].vel[2] = f.tri[2].vel[2] = 0.1;
  f.set_edge(point_at(0.5, 0.5, -0.3), point_at(0.5, 0.5, 0.7));
  double before[3], after[3];
  f.momentum(before);
  cube_collide(&f.a, &f.b);
  f.momentum(after);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-15);
  // Each point loses m times its weight along the normal (m = 0.1, the
  // approach speed), so the approach at the crossing drops to
  // m (1 - sum of squared weights).
  const double s = 0.3, w[3] = {0.5, 0.25, 0.25};
  const double tri_speed = w[0] * f.tri[0].vel[2] + w[1] * f.tri[1].vel[2] + w[2] * f.tri[2].vel[2];
  const double edge_speed = (1 - s) * f.edge[0].vel[2] + s * f.edge[1].vel[2];
  EXPECT_LT(f.tri[0].vel[2], 0.1);
  EXPECT_GT(f.edge[0].vel[2], 0.0);
  // The squared weights sum to 0.375 for the triangle and 0.58 for the edge, so the approach falls
  // from 0.1 to 0.1 * (1 - 0.955) = 0.0045. Some approach remains after one call.
  EXPECT_NEAR(tri_speed - edge_speed, 0.1 - 0.1 * (w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) -
                                          0.1 * ((1 - s) * (1 - s) + s * s),
              1e-12);
}

TEST_F(PhysicsTest, ContactsThatDoNotApplyChangeNothing) {
  struct Case {
    const char* what;
    MassPoint e0, e1;
    double tri_vz;
  };
  // Each case breaks one condition of a contact. An edge in the plane has no single crossing point
  // and would divide by zero; one rising just 4e-6 is dropped as well. At (1.5, 1.5) the weight of
  // p0 is 1 - 0.75 - 0.75 = -0.5, which means outside.
  const Case cases[] = {
      {"separating", point_at(0.5, 0.5, -0.3), point_at(0.5, 0.5, 0.7), -0.1},
      {"in the plane", point_at(-1, 0.5, 0), point_at(3, 0.5, 0), 0.1},
      {"nearly in the plane", point_at(-1, 0.5, -2e-6), point_at(3, 0.5, 2e-6), 0.1},
      {"not reaching the plane", point_at(0.5, 0.5, 0.1), point_at(0.5, 0.5, 0.7), 0.1},
      {"outside the triangle", point_at(1.5, 1.5, -0.3), point_at(1.5, 1.5, 0.7), 0.1},
  };
  for (const Case& c : cases) {
    ContactFixture f;
    for (MassPoint& p : f.tri) p.vel[2] = c.tri_vz;
    f.set_edge(c.e0, c.e1);
    // The copied bodies still point into f, so only the point arrays of this copy are a snapshot.
    ContactFixture untouched = f;
    cube_collide(&f.a, &f.b);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(std::memcmp(f.tri[i].vel, untouched.tri[i].vel, sizeof f.tri[i].vel), 0) << c.what;
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(std::memcmp(f.edge[i].vel, untouched.edge[i].vel, sizeof f.edge[i].vel), 0) << c.what;
  }
}

TEST_F(PhysicsTest, DegenerateTrianglesStayFiniteAndInactive) {
  struct Case {
    const char* what;
    MassPoint p0, p1, p2;
  };
  const Case cases[] = {
      {"one point", point_at(1, 1, 1), point_at(1, 1, 1), point_at(1, 1, 1)},
      {"on a line", point_at(0, 0, 0), point_at(1, 1, 1), point_at(2, 2, 2)},
      {"two equal", point_at(0, 0, 0), point_at(0, 0, 0), point_at(0, 2, 1)},
  };
  for (const Case& c : cases) {
    ContactFixture f;
    f.tri[0] = c.p0;
    f.tri[1] = c.p1;
    f.tri[2] = c.p2;
    for (MassPoint& p : f.tri) p.vel[2] = 0.2;
    // The setup inside this call sees the degenerate points. Their cross product is zero, so
    // dividing by its length unguarded would give NaN.
    f.set_edge(point_at(0.5, 0.5, -1), point_at(1, 1, 2));
    const CollisionTriangle& t = f.triangle;
    EXPECT_TRUE(std::isfinite(t.normal.x) && std::isfinite(t.normal.y) && std::isfinite(t.normal.z)) << c.what;
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(t.line[k][i])) << c.what;
    cube_collide(&f.a, &f.b);
    // Comparing for equality also catches NaN, which equals nothing.
    for (const MassPoint& p : f.tri) EXPECT_EQ(p.vel[2], 0.2) << c.what;
    for (const MassPoint& p : f.edge) EXPECT_EQ(p.vel[2], 0.0) << c.what;
  }
}

// A whole cube collapsed onto one point, stepped like the show steps it.
TEST_F(PhysicsTest, CollapsedCubeStaysFinite) {
  SoftCube a{}, b{};
  cube_build(&a);
  cube_build(&b);
  cube_place(&a, 1, 1, 1);
  cube_place(&b, 1, 1, 1);
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 3; ++i) a.points[k].pos[i] = 1.0;
  // Both cubes move and refresh their triangles before either contact call, so contacts see
  // positions of the same tick. Two calls are needed because each tests triangles of its first
  // cube against edges of its second. Confinement follows, as it limits the velocity the next
  // integration will use; a later contact could push a point through a wall.
  for (int tick = 0; tick < 50; ++tick) {
    cube_integrate(&a, true);
    cube_springs(&a);
    cube_update_triangles(&a);
    cube_integrate(&b, true);
    cube_springs(&b);
    cube_update_triangles(&b);
    cube_collide(&a, &b);
    cube_collide(&b, &a);
    cube_confine(8, a.points);
    cube_confine(8, b.points);
    cube_pose(&a, 0.5f);
    cube_pose(&b, 0.5f);
  }
  for (const SoftCube* c : {&a, &b}) {
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(finite_point(c->points[k]));
    for (int v = 0; v < c->vertex_count; ++v) {
      EXPECT_TRUE(finite3(c->vertices[v]));
      EXPECT_TRUE(finite3(c->normals[v]));
    }
  }
}

}  // namespace
