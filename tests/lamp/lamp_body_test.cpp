// The lamp's body: lathe meshes, light pool and the two-bone arm pose.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "core/arena.h"
#include "core/fpmath.h"
#include "scene/lamp.h"
#include "scene/lamp_motion.h"

namespace {

// Length of each arm bone, so the arm reaches about 1.51 at most. With its ends 1.3 apart, the
// elbow stands off the middle by the root of 0.57 - 0.65 * 0.65 = 0.1475.
constexpr double BONE = 0.7549834435270750;  // sqrt(0.57)

// Gives each test a newly built and reset lamp in its own arena, with the rounding mode changed
// for the length of the test.
class LampBody : public ::testing::Test {
 protected:
  // The lamp is not a member of the fixture, so it is cleared here; otherwise state from the
  // previous test, whose arena is gone, would carry over.
  void SetUp() override {
    arena_init(1 << 20);
    fpmath_round_down();
    lamp = Lamp{};
    lamp_build(&lamp);
    lamp_reset(&lamp);
  }
  void TearDown() override {
    // The rounding mode belongs to the thread and outlives the test, so it has to be put back for
    // the tests that follow.
    std::fesetround(FE_TONEAREST);
    arena_shutdown();
  }
  // Holds a pose only once lamp_pose has run, so tests call that first.
  const Frame& part(int i) const { return lamp.parts[i].frame; }
};

void expect_vec(const Vec3& v, double x, double y, double z, double tol, const char* what) {
  EXPECT_NEAR(v.x, x, tol) << what;
  EXPECT_NEAR(v.y, y, tol) << what;
  EXPECT_NEAR(v.z, z, tol) << what;
}

// Products are formed in double, so the check adds no float rounding of its own to the error it
// measures.
double dot(const Vec3& a, const Vec3& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every part frame finite, orthonormal and right-handed (X x Y = Z).
void expect_frames_sound(const Lamp& l, const char* what) {
  for (int i = 0; i < l.part_count; ++i) {
    const Frame& f = l.parts[i].frame;
    // Stops at the first part that is not finite, since the dot products below would only repeat
    // the failure. An ASSERT here leaves this helper, not the test that called it.
    ASSERT_TRUE(finite(f.origin) && finite(f.x_axis) && finite(f.y_axis) && finite(f.z_axis))
        << what << " part " << i;
    EXPECT_NEAR(dot(f.x_axis, f.x_axis), 1.0, 1e-5) << what << " part " << i;
    EXPECT_NEAR(dot(f.y_axis, f.y_axis), 1.0, 1e-5) << what << " part " << i;
    EXPECT_NEAR(dot(f.z_axis, f.z_axis), 1.0, 1e-5) << what << " part " << i;
    EXPECT_NEAR(dot(f.x_axis, f.y_axis), 0.0, 1e-5) << what << " part " << i;
    EXPECT_NEAR(dot(f.y_axis, f.z_axis), 0.0, 1e-5) << what << " part " << i;
    EXPECT_NEAR(dot(f.z_axis, f.x_axis), 0.0, 1e-5) << what << " part " << i;
    Vec3 c;
    vec3_cross(&c, &f.x_axis, &f.y_axis);
    // With unit, perpendicular axes, X x Y can only be Z or -Z, so this dot product is near 1 or
    // -1 and the loose bound is enough to tell a mirrored frame.
    EXPECT_GT(dot(c, f.z_axis), 0.99) << what << " part " << i;
  }
}

// Puts the point at rest: with zero velocity, its position part-way through a tick is the one
// given here.
void set_point(MassPoint* p, double x, double y, double z) {
  *p = MassPoint{{x, y, z}, {0, 0, 0}, {0, 0, 0}};
}

}  // namespace

TEST_F(LampBody, PoseAfterResetStandsUprightLookingDown) {
  lamp_pose(&lamp, 0.0f);
  const Frame& lower = part(LAMP_LOWER_ARM);
  const Frame& upper = part(LAMP_UPPER_ARM);
  expect_vec(lower.origin, 0, 0, 0.1, 1e-6, "b");
  expect_vec(upper.origin, 0, 0, 1.4, 1e-6, "a");
  // The elbow, relative to b, is (-sqrt(0.1475), 0, 0.65): bent backwards.
  const double c = std::sqrt(0.1475);
  // The elbow offset has length BONE, so dividing by it gives the unit axis, about (-0.509, 0,
  // 0.861). Both arm parts point their Z at the elbow, which is why the upper one has the same X
  // but a negative Z.
  expect_vec(lower.z_axis, -c / BONE, 0, 0.65 / BONE, 1e-6, "lower arm Z");
  expect_vec(upper.z_axis, -c / BONE, 0, -0.65 / BONE, 1e-6, "upper arm Z (a towards the elbow)");
  expect_vec(lower.y_axis, 0, 1, 0, 1e-7, "side");

  const Frame& shade = part(LAMP_SHADE);
  expect_vec(shade.x_axis, 1, 0, 0, 1e-7, "shade X");
  expect_vec(shade.y_axis, 0, 1, 0, 1e-7, "shade Y");
  expect_vec(shade.z_axis, 0, 0, 1, 1e-7, "shade Z");
  // The shade's origin is 0.3 in front of the arm's upper end and 0.45 below it: 1.4 - 0.45 =
  // 0.95.
  expect_vec(shade.origin, 0.3, 0, 0.95, 1e-6, "shade O");

  const Frame& neck = part(LAMP_NECK);
  expect_vec(neck.origin, 0, 0, 1.4, 1e-6, "neck O");
  expect_vec(neck.x_axis, 0, 1, 0, 1e-7, "neck X = side");
  expect_vec(neck.y_axis, 0, 0, 1, 1e-7, "neck Y = shade Z");
  expect_vec(neck.z_axis, 1, 0, 0, 1e-7, "neck Z = shade X");

  const Frame& base = part(LAMP_BASE);
  expect_vec(base.origin, 0, 0, 0.1, 1e-6, "base O");
  // Y is the side direction and Z points down, so a right-handed frame needs X = Y x Z = (-1, 0,
  // 0).
  expect_vec(base.x_axis, -1, 0, 0, 1e-7, "base X");
  expect_vec(base.y_axis, 0, 1, 0, 1e-7, "base Y");
  expect_vec(base.z_axis, 0, 0, -1, 1e-7, "base Z");
  expect_frames_sound(lamp, "reset");
}

// Past full reach no elbow exists: half the distance is 0.8, and 0.57 - 0.64 is negative, so a
// square root taken for the bend would give NaN. The bones must fall back to the straight line
// between the ends.
TEST_F(LampBody, ArmStraightensWhenStretchedPastTwoBones) {
  // top moves 0.6 per tick; half a tick on it stands at 1.6: a - b = 1.6 >= 1.51.
  lamp.top.vel[2] = 0.6;
  lamp_pose(&lamp, 0.5f);
  EXPECT_FLOAT_EQ(lamp.top.render_pos[2], 1.6f);
  expect_vec(part(LAMP_UPPER_ARM).origin, 0, 0, 1.7, 1e-6, "a");
  // The bones lie on one line but do not meet: the lower ends at about 0.855 and the upper at
  // 0.945, leaving a gap of 0.09.
  expect_vec(part(LAMP_LOWER_ARM).z_axis, 0, 0, 1, 1e-7, "lower arm along b -> a");
  expect_vec(part(LAMP_UPPER_ARM).z_axis, 0, 0, -1, 1e-7, "upper arm along a -> b");
}

// In each case the top is roughly 0.8 to 1.2 from the foot, well inside the arm's reach, so the
// elbow really bends.
TEST_F(LampBody, BonesMeetAtTheElbowInAnyPose) {
  struct Case {
    double top[3], foot[3], aim[3], tilt[3], heading;
  } cases[] = {
      {{0.3, -0.2, 1.1}, {0, 0, 0}, {1.2, 0.1, 1.4}, {0, 0, -1}, 0.7},
      {{2.0, 1.0, 0.9}, {1.5, 1.2, 0.0}, {2.5, 2.0, 0.5}, {1.4, 1.0, -1.0}, -2.3},
      {{-1, 4, 3.2}, {-1.2, 4.1, 2.4}, {-1.0, 4.9, 3.0}, {-1.3, 4.0, 1.4}, 3.0},
  };
  for (const Case& k : cases) {
    set_point(&lamp.top, k.top[0], k.top[1], k.top[2]);
    set_point(&lamp.foot, k.foot[0], k.foot[1], k.foot[2]);
    set_point(&lamp.aim, k.aim[0], k.aim[1], k.aim[2]);
    set_point(&lamp.tilt, k.tilt[0], k.tilt[1], k.tilt[2]);
    // The heading is set directly, without the angle tracks. Both values must come from one angle,
    // or the direction they form would not have unit length.
    lamp.cos_heading = std::cos(k.heading);
    lamp.sin_heading = std::sin(k.heading);
    lamp_pose(&lamp, 0.0f);
    expect_frames_sound(lamp, "pose");
    const Frame& lower = part(LAMP_LOWER_ARM);
    const Frame& upper = part(LAMP_UPPER_ARM);
    for (int axis = 0; axis < 3; ++axis) {
      // Walks one bone length along Z from each end of the arm. Agreement shows that both bones
      // keep their length and share one elbow.
      const double e0 = (&lower.origin.x)[axis] + BONE * (&lower.z_axis.x)[axis];
      const double e1 = (&upper.origin.x)[axis] + BONE * (&upper.z_axis.x)[axis];
      EXPECT_NEAR(e0, e1, 1e-5) << "heading " << k.heading << " axis " << axis;
    }
    // The hinge axis is horizontal-ish side, perpendicular to both bones.
    EXPECT_NEAR(dot(lower.y_axis, lower.z_axis), 0.0, 1e-6);
    EXPECT_NEAR(dot(upper.y_axis, upper.z_axis), 0.0, 1e-6);
  }
}

// Each case makes a direction zero or parallel to the side direction (0, 1, 0), where normalising
// it or a cross product would divide by zero. For example, tilt (0, 2, 0.1) seen from the base
// centre (0, 0, 0.1) is (0, 2, 0), pure side.
TEST_F(LampBody, DegenerateConfigurationsStayFinite) {
  struct Case {
    const char* what;
    double top[3], aim[3], tilt[3];
  } cases[] = {
      {"zero arm length", {0, 0, 0}, {1, 0, 0}, {0, 0, -1}},
      {"arm along the side direction", {0, 1.3, 0}, {1, 0, 1.3}, {0, 0, -1}},
      {"aim on the top", {0, 0, 1.3}, {0, 0, 1.3}, {0, 0, -1}},
      {"aim along the side direction", {0, 0, 1.3}, {0, 1, 1.3}, {0, 0, -1}},
      {"tilt on the base centre", {0, 0, 1.3}, {1, 0, 1.3}, {0, 0, 0.1}},
      {"tilt along the side direction", {0, 0, 1.3}, {1, 0, 1.3}, {0, 2, 0.1}},
  };
  for (const Case& k : cases) {
    // Restores the foot and heading, which the cases do not set, and clears whatever the previous
    // case left behind.
    lamp_reset(&lamp);
    set_point(&lamp.top, k.top[0], k.top[1], k.top[2]);
    set_point(&lamp.aim, k.aim[0], k.aim[1], k.aim[2]);
    set_point(&lamp.tilt, k.tilt[0], k.tilt[1], k.tilt[2]);
    lamp_pose(&lamp, 0.0f);
    expect_frames_sound(lamp, k.what);
  }
}

// Counts follow from segments times profile points, with two triangles per quad. The arm has 4 x 4
// = 16 vertices and 4 x 3 x 2 = 24 faces; the shade has 12 x 7 = 84 vertices and 144 faces, of
// which face_count leaves out the 24 of the bulb.
TEST_F(LampBody, MeshCountsAndSharedArm) {
  struct Case {
    int part, vertices, faces;
  } cases[] = {
      {LAMP_LOWER_ARM, 16, 24}, {LAMP_UPPER_ARM, 16, 24}, {LAMP_SHADE, 84, 120},
      {LAMP_NECK, 6, 6},        {LAMP_BASE, 72, 120},
  };
  ASSERT_EQ(lamp.part_count, 5);
  for (const Case& k : cases) {
    const LatheMesh* m = lamp.parts[k.part].mesh;
    EXPECT_EQ(m->vertex_count, k.vertices) << "part " << k.part;
    EXPECT_EQ(m->face_count, k.faces) << "part " << k.part;
    // Every face of the full mesh (the shade's bulb included) indexes a vertex.
    const int all = k.part == LAMP_SHADE ? m->face_count + LAMP_BULB_FACES : m->face_count;
    for (int f = 0; f < all; ++f) {
      const MeshFace& face = m->faces[f];
      for (int v : {face.a, face.b, face.c}) ASSERT_TRUE(v >= 0 && v < m->vertex_count);
      EXPECT_EQ(face.glint, 0);
    }
  }
  // One mesh serves both arm parts, so a change to its vertices shows on both.
  EXPECT_EQ(lamp.parts[LAMP_LOWER_ARM].mesh, lamp.parts[LAMP_UPPER_ARM].mesh);

  const LightPoolFan& pool = lamp.pool;
  EXPECT_EQ(pool.vertex_count, 48);
  EXPECT_EQ(pool.face_count, 72);
  for (int f = 0; f < pool.face_count; ++f)
    for (int v : {pool.faces[f].a, pool.faces[f].b, pool.faces[f].c}) ASSERT_TRUE(v >= 0 && v < 48);
}

// A vertex's index is its segment times the number of profile points, plus its profile point. The
// checks below depend on that order.
TEST_F(LampBody, LatheGeometryFollowsTheProfiles) {
  const LatheMesh* shade = lamp.parts[LAMP_SHADE].mesh;
  // The 24 bulb faces join profile points 0 and 1: the flat disc at z = 0.1.
  for (int f = 0; f < LAMP_BULB_FACES; ++f)
    for (int v : {shade->faces[f].a, shade->faces[f].b, shade->faces[f].c})
      EXPECT_FLOAT_EQ(shade->vertices[v].z, 0.1f) << "face " << f;
  // Segment 3 of 12 lies at a quarter turn: rim point (z 0, r 0.4) at (0, 0.4, 0).
  const Vec3& rim = shade->vertices[3 * 7 + 2];
  // The cosine of a quarter turn is not exactly zero in floating point, so X needs an absolute
  // tolerance, while Y can be compared relative to 0.4.
  EXPECT_NEAR(rim.x, 0.0, 1e-7);
  EXPECT_FLOAT_EQ(rim.y, 0.4f);
  EXPECT_FLOAT_EQ(rim.z, 0.0f);
  expect_vec(shade->tangents[3 * 7 + 2], -1, 0, 0, 1e-7, "tangent at a quarter turn");
  // The first two faces of the arm: (v(0,0), v(0,1), v(1,1)) and (v(1,1), v(1,0), v(0,0)).
  const LatheMesh* arm = lamp.parts[LAMP_LOWER_ARM].mesh;
  // The two triangles split one quad along the diagonal from 0 to 5. With 4 points per segment,
  // v(1,1) is 1 * 4 + 1 = 5.
  EXPECT_EQ(arm->faces[0].a, 0);
  EXPECT_EQ(arm->faces[0].b, 1);
  EXPECT_EQ(arm->faces[0].c, 5);
  EXPECT_EQ(arm->faces[1].a, 5);
  EXPECT_EQ(arm->faces[1].b, 4);
  EXPECT_EQ(arm->faces[1].c, 0);
  // The last segment wraps to segment 0: (12, 13, 1) and (1, 0, 12).
  EXPECT_EQ(arm->faces[6].a, 12);
  // Segment 3 starts at 3 * 4 = 12 and its neighbour is segment 0, not a fifth one at 16, which
  // would lie past the 16 vertices.
  EXPECT_EQ(arm->faces[6].b, 13);
  EXPECT_EQ(arm->faces[6].c, 1);
  EXPECT_EQ(arm->faces[7].a, 1);
  EXPECT_EQ(arm->faces[7].b, 0);
  EXPECT_EQ(arm->faces[7].c, 12);

  const LightPoolFan& pool = lamp.pool;
  // Ring j of segment i at i * 4 + j: outer ring radius 0.4 at intensity 0.3.
  EXPECT_FLOAT_EQ(pool.coords[0][0], 0.4f);
  // Segment 0 lies at angle zero, so its second coordinate is 0.
  EXPECT_FLOAT_EQ(pool.coords[0][1], 0.0f);
  // Intensities are stored scaled by 32768: 0.3 becomes 9830.4 at the outer ring, and ring 2
  // already has the full value.
  EXPECT_FLOAT_EQ(pool.intensity[0], 0.3f * 32768.0f);
  EXPECT_FLOAT_EQ(pool.intensity[2], 32768.0f);
  EXPECT_FLOAT_EQ(pool.coords[3][0], 0.0f);
  // Segment 2 of 12 lies at 2 * 30 degrees. Ring 1 has radius 0.3, which gives about (0.15, 0.26).
  EXPECT_NEAR(pool.coords[4 * 2 + 1][0], 0.3 * 0.5, 1e-6);  // 60 degrees
  EXPECT_NEAR(pool.coords[4 * 2 + 1][1], 0.3 * std::sqrt(0.75), 1e-6);
}
