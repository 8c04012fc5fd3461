/*
 * Checks a rope made of a chain of mass points between two anchor points, with a tube of vertex
 * rings drawn around it. rope_build sizes the arrays and rope_attach places the chain, so both
 * come before rope_step, which moves the points and refreshes the segments, and rope_pose, which
 * derives render positions and rings. The anchors belong to the caller and are written to: a step
 * changes their velocities. The helpers rope_segment_setup and rope_ring are also tested alone,
 * including directions where no downward axis exists.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/rope.h"
#include "scene/soft_cube.h"
#include "scene_fixture.h"

namespace {

using RopeTest = SceneTest;

// Sets render_pos along with pos, because posing centres the end rings on the anchors' render
// positions.
MassPoint anchor(double x, double y, double z) {
  MassPoint p{};
  p.pos[0] = x, p.pos[1] = y, p.pos[2] = z;
  for (int k = 0; k < 3; ++k) p.render_pos[k] = static_cast<float>(p.pos[k]);
  return p;
}

void expect_vec(const Vec3& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-6) << what;
  EXPECT_NEAR(v.y, y, 1e-6) << what;
  EXPECT_NEAR(v.z, z, 1e-6) << what;
}

TEST_F(RopeTest, BuildCountsRingAndTube) {
  Rope r{};
  rope_build(&r, 8, 4);
  EXPECT_EQ(r.point_count, 8);
  EXPECT_EQ(r.side_count, 4);
  // Each of the 8 points and both anchors get a ring, so there are 10 * 4 = 40 vertices. The 9
  // gaps between rings have 4 sides of 2 triangles each, which makes 72 faces.
  EXPECT_EQ(r.vertex_count, 40);
  EXPECT_EQ(r.face_count, 72);
  // The unit circle in quarter turns, as cosine and sine of k * 90 degrees.
  const float want[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(r.ring[k][0], want[k][0], 1e-6);
    EXPECT_NEAR(r.ring[k][1], want[k][1], 1e-6);
  }
  // Ten point slots, indexed -1 .. 8, all zero; nine segments.
  for (int i = -1; i <= 8; ++i) EXPECT_TRUE(finite_point(r.points[i]));
  EXPECT_EQ(r.points[-1].pos[0], 0.0);
  EXPECT_EQ(r.points[8].render_pos[2], 0.0f);
  // First pair of faces joins ring 0 to ring 1; the last wraps to side 0.
  EXPECT_EQ(r.faces[0].a, 0);
  EXPECT_EQ(r.faces[0].b, 4);
  EXPECT_EQ(r.faces[0].c, 5);
  EXPECT_EQ(r.faces[1].a, 5);
  EXPECT_EQ(r.faces[1].b, 1);
  EXPECT_EQ(r.faces[1].c, 0);
  // The last side of the last gap uses vertices 35 and 39. Its next side wraps to 32 and 36 in the
  // same two rings; without the wrap it would run on to 36 and 40, the latter past the end.
  const MeshFace& last = r.faces[71];
  EXPECT_EQ(last.a, 36);
  EXPECT_EQ(last.b, 32);
  EXPECT_EQ(last.c, 35);
  for (int f = 0; f < 72; ++f) {
    EXPECT_EQ(r.faces[f].glint, 0);
    for (int v : {r.faces[f].a, r.faces[f].b, r.faces[f].c}) {
      EXPECT_GE(v, 0);
      EXPECT_LT(v, 40);
    }
  }
}

TEST_F(RopeTest, AttachSpreadsThePointsBetweenTheAnchors) {
  Rope r{};
  rope_build(&r, 8, 4);
  MassPoint a = anchor(1, 2, 3), b = anchor(1, 2, 12);
  rope_attach(&r, &a, &b);
  EXPECT_EQ(r.anchor_a, &a);
  EXPECT_EQ(r.anchor_b, &b);
  // The anchors are 9 apart with 9 segments between them, so neighbours sit 1 apart. A rest length
  // of 0.7 means the rope is under tension from the start.
  EXPECT_NEAR(r.rest_length, 0.7, 1e-12);
  for (int i = 0; i < 8; ++i) {
    // The anchors themselves are not among points 0 to 7, so point 0 lies one spacing above a, at
    // 3 + 1 = 4.
    EXPECT_NEAR(r.points[i].pos[2], 4.0 + i, 1e-12) << "point " << i;
    EXPECT_EQ(r.points[i].pos[0], 1.0);
    EXPECT_EQ(r.points[i].vel[2], 0.0);
  }
}

TEST_F(RopeTest, SegmentDownAndScaledDirection) {
  struct Case {
    double dir[3];
  };
  const Case cases[] = {{{1, 0, 0}}, {{0.3, -2, 0.5}}, {{-1, 1, -3}}};
  for (const Case& c : cases) {
    MassPoint p = anchor(0.5, 0.5, 2), q = anchor(0.5 + c.dir[0], 0.5 + c.dir[1], 2 + c.dir[2]);
    RopeSegment seg;
    rope_segment_setup(&p, &q, &seg);
    const DVec3 d{c.dir[0], c.dir[1], c.dir[2]};
    EXPECT_EQ(seg.first, &p);
    EXPECT_EQ(seg.second, &q);
    // The down vector is perpendicular to the segment, does not point upwards and is not
    // normalised. Its length is the horizontal length times the full length: 1 for (1, 0, 0), and
    // 0 for a vertical segment.
    EXPECT_NEAR(dvec3_dot(&seg.down, &d), 0.0, 1e-12);
    EXPECT_LE(seg.down.z, 0.0);
    const double side = std::hypot(d.x, d.y);
    EXPECT_NEAR(dvec3_length(&seg.down), side * dvec3_length(&d), 1e-12);
    // Dividing the direction by its squared length gives this product of 1. For (0.3, -2, 0.5) the
    // squared length is 4.34.
    EXPECT_NEAR(dvec3_dot(&seg.scaled_dir, &d), 1.0, 1e-12);
  }
}

TEST_F(RopeTest, HorizontalRingHangsBelowTheChain) {
  Rope r{};
  rope_build(&r, 8, 4);
  const float c[3] = {2, 3, 4}, d[3] = {1, 0, 0};
  Vec3 v[4], n[4];
  rope_ring(c, d, 4, r.ring, v, n);
  // The ring's centre lies 0.2 below the chain and its radius is 0.1. The lowest vertex is at 4 -
  // 0.2 - 0.1 = 3.7 and the highest at 4 - 0.2 + 0.1 = 3.9.
  expect_vec(v[0], 2, 3, 3.7f, "vertex 0");
  expect_vec(n[0], 0, 0, -1, "normal 0");
  expect_vec(v[1], 2, 3.1f, 3.8f, "vertex 1");
  expect_vec(n[1], 0, -1, 0, "normal 1");
  expect_vec(v[2], 2, 3, 3.9f, "vertex 2");
  expect_vec(n[2], 0, 0, 1, "normal 2");
  expect_vec(v[3], 2, 2.9f, 3.8f, "vertex 3");
  expect_vec(n[3], 0, 1, 0, "normal 3");
  // The ring's size does not depend on the direction's length.
  const float d_long[3] = {7, 0, 0};
  Vec3 v2[4], n2[4];
  rope_ring(c, d_long, 4, r.ring, v2, n2);
  for (int k = 0; k < 4; ++k) {
    expect_vec(v2[k], v[k].x, v[k].y, v[k].z, "long direction");
    expect_vec(n2[k], n[k].x, n[k].y, n[k].z, "long direction");
  }
}

TEST_F(RopeTest, ShortRopePullsTheAnchorsTogetherAndSags) {
  Rope r{};
  rope_build(&r, 8, 4);
  MassPoint a = anchor(0, 0, 5), b = anchor(9, 0, 5);
  rope_attach(&r, &a, &b);
  // The spacing of 1 exceeds the rest length of 0.7, so the very first step already pulls at both
  // anchors.
  rope_step(&r);
  EXPECT_GT(a.vel[0], 0.0);  // towards b
  EXPECT_LT(b.vel[0], 0.0);  // towards a
  for (int t = 1; t < 30; ++t) {
    // Hold the anchors, as heavy cubes would.
    for (MassPoint* p : {&a, &b})
      for (int k = 0; k < 3; ++k) p->vel[k] = 0;
    // The step adds to the anchors' velocities, which is why they are cleared before each call.
    // The anchors' positions stay fixed throughout, as nothing here integrates them.
    rope_step(&r);
  }
  // The middle must be below the anchors' height and also below the first point, so a chain that
  // merely dropped evenly would fail.
  EXPECT_LT(r.points[4].pos[2], 5.0);
  EXPECT_LT(r.points[4].pos[2], r.points[0].pos[2]);
  // The segments describe the current chain, anchors at the ends.
  EXPECT_EQ(r.segments[0].first, &a);
  EXPECT_EQ(r.segments[0].second, &r.points[0]);
  EXPECT_EQ(r.segments[8].first, &r.points[7]);
  EXPECT_EQ(r.segments[8].second, &b);
  EXPECT_EQ(r.segments[4].first, &r.points[3]);
}

TEST_F(RopeTest, PoseRingsSitOnTheChainAndTheCubeCorners) {
  Rope r{};
  rope_build(&r, 8, 4);
  MassPoint a = anchor(0, 0, 5), b = anchor(9, 0, 5);
  // Now pos and render_pos differ in x, which lets the test tell which of the two each result was
  // taken from.
  a.render_pos[0] = 0.25f;  // a corner pulled in by its cube's pose
  rope_attach(&r, &a, &b);
  r.points[2].vel[1] = 0.5;
  rope_pose(&r, 0.5f);
  EXPECT_FLOAT_EQ(r.points[-1].render_pos[0], 0.0f);  // the anchor slots ignore the pull
  EXPECT_FLOAT_EQ(r.points[8].render_pos[0], 9.0f);
  // The pose moves a point ahead by its velocity times the fraction of a tick: 0 + 0.5 * 0.5 =
  // 0.25.
  EXPECT_FLOAT_EQ(r.points[2].render_pos[1], 0.25f);
  // Ring 0 around the pulled corner, ring i + 1 around point i: the mean of a
  // ring's vertices lies 0.2 below its centre.
  auto ring_mean_z = [&](int ring) {
    // Opposite vertices cancel out in the mean, leaving the ring's centre. For this level chain
    // that is 5 - 0.2 = 4.8.
    double z = 0;
    for (int k = 0; k < 4; ++k) z += r.vertices[ring * 4 + k].z;
    return z / 4;
  };
  auto ring_mean_x = [&](int ring) {
    double x = 0;
    for (int k = 0; k < 4; ++k) x += r.vertices[ring * 4 + k].x;
    return x / 4;
  };
  // Ring 0 follows the anchor's render position of 0.25 although slot -1 holds 0, so the tube
  // stays joined to the drawn corner.
  EXPECT_NEAR(ring_mean_x(0), 0.25, 1e-5);
  EXPECT_NEAR(ring_mean_z(0), 4.8, 1e-5);
  EXPECT_NEAR(ring_mean_x(1), 1.0, 1e-5);
  EXPECT_NEAR(ring_mean_x(9), 9.0, 1e-5);
  EXPECT_NEAR(ring_mean_z(5), 4.8, 1e-5);

  // With a bent chain each inner ring stands across the line joining its
  // point's two neighbours (vertex 0 - vertex 2 is 0.2 along the ring's down).
  r.points[3].pos[2] = 5.6;
  r.points[4].pos[1] = -0.4;
  // With fraction 0 the render positions equal the simulated ones, so the velocity given to point
  // 2 no longer matters.
  rope_pose(&r, 0.0f);
  // The slots at -1 and 8 give the first and last point a neighbour on both sides, so this loop
  // needs no special case.
  for (int i = 0; i < 8; ++i) {
    const float* next = r.points[i + 1].render_pos;
    const float* prev = r.points[i - 1].render_pos;
    const double d[3] = {double(next[0]) - prev[0], double(next[1]) - prev[1], double(next[2]) - prev[2]};
    const Vec3& v0 = r.vertices[(i + 1) * 4];
    const Vec3& v1 = r.vertices[(i + 1) * 4 + 1];
    const Vec3& v2 = r.vertices[(i + 1) * 4 + 2];
    const Vec3& v3 = r.vertices[(i + 1) * 4 + 3];
    // Vertices 0 and 2 span one axis of the ring and 1 and 3 the other. When both are
    // perpendicular to d, so is the ring's whole plane.
    const double down_dot = (v0.x - v2.x) * d[0] + (v0.y - v2.y) * d[1] + (v0.z - v2.z) * d[2];
    const double side_dot = (v1.x - v3.x) * d[0] + (v1.y - v3.y) * d[1] + (v1.z - v3.z) * d[2];
    EXPECT_NEAR(down_dot, 0.0, 1e-5) << "ring " << i + 1;
    EXPECT_NEAR(side_dot, 0.0, 1e-5) << "ring " << i + 1;
  }
}

// Chains with a vertical link or two points on one spot: every value of the
// rope stays finite.
TEST_F(RopeTest, DegenerateDirectionsStayFinite) {
  struct Case {
    const char* what;
    double a[3], b[3];
  };
  // A vertical rope has no horizontal part, so its down vector has length zero. With both anchors
  // on one spot the direction itself is zero too. Dividing by either length would give NaN.
  const Case cases[] = {
      {"vertical", {1, 1, 1}, {1, 1, 10}},
      {"one spot", {2, 2, 2}, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    Rope r{};
    rope_build(&r, 8, 4);
    MassPoint a = anchor(c.a[0], c.a[1], c.a[2]), b = anchor(c.b[0], c.b[1], c.b[2]);
    rope_attach(&r, &a, &b);
    for (int t = 0; t < 20; ++t) {
      rope_step(&r);
      rope_pose(&r, 0.25f);
      // The end slots are checked for render_pos alone, and the moving points 0 to 7 in full
      // below. ASSERT ends the test at the first bad value, since the ones after it would follow
      // from that.
      for (int i = -1; i <= 8; ++i) ASSERT_TRUE(finite3(r.points[i].render_pos)) << c.what;
      for (int i = 0; i < 8; ++i) ASSERT_TRUE(finite_point(r.points[i])) << c.what;
      for (int i = 0; i < 9; ++i) {
        const RopeSegment& s = r.segments[i];
        ASSERT_TRUE(std::isfinite(s.down.x) && std::isfinite(s.down.y) && std::isfinite(s.down.z)) << c.what;
        ASSERT_TRUE(std::isfinite(s.scaled_dir.x) && std::isfinite(s.scaled_dir.y) &&
                    std::isfinite(s.scaled_dir.z))
            << c.what;
      }
      for (int v = 0; v < 40; ++v) {
        ASSERT_TRUE(finite3(r.vertices[v])) << c.what << " vertex " << v;
        ASSERT_TRUE(finite3(r.normals[v])) << c.what << " normal " << v;
      }
    }
  }
  // A vertical ring still has radius 0.1 and unit normals.
  Rope r{};
  rope_build(&r, 8, 4);
  // Straight up is the direction for which the usual down axis vanishes, so the ring must find
  // another one.
  const float c[3] = {0, 0, 0}, up[3] = {0, 0, 1};
  Vec3 v[4], n[4];
  rope_ring(c, up, 4, r.ring, v, n);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(std::sqrt(double(n[k].x) * n[k].x + double(n[k].y) * n[k].y + double(n[k].z) * n[k].z), 1.0, 1e-6);
    // All vertices stay at the height of the centre, so the ring lies flat across the rope and its
    // hang has no part along the rope.
    EXPECT_NEAR(v[k].z, 0.0, 1e-6);
  }
}

}  // namespace
