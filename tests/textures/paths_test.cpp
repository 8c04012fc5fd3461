// Keyframe tracks and the camera, evaluated in round-down mode as the show
// evaluates them.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "render/paths.h"

namespace {

struct Table {
  const char* name;
  const PathKey* keys;
  int count;
};
const Table tables[] = {{"eye", eye_keys, EYE_KEY_COUNT},
                        {"target", target_keys, TARGET_KEY_COUNT},
                        {"light 0", light0_keys, LIGHT0_KEY_COUNT},
                        {"light 1", light1_keys, LIGHT1_KEY_COUNT}};

double dist(const Vec3& a, const Vec3& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
double dot(const Vec3& a, const Vec3& b) {
  return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}
double len(const Vec3& a) { return std::sqrt(dot(a, a)); }

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override { fpmath_round_down(); }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

TEST_F(PathsTest, TablesEndInTwoSentinelsAfterIncreasingTimes) {
  const int real_keys[] = {43, 41, 18, 21};
  const int32_t last_times[] = {188000, 188000, 179000, 179000};
  for (int t = 0; t < 4; ++t) {
    const Table& tb = tables[t];
    ASSERT_EQ(tb.count, real_keys[t] + 2) << tb.name;
    EXPECT_EQ(tb.keys[0].time, 0) << tb.name;
    EXPECT_EQ(tb.keys[real_keys[t] - 1].time, last_times[t]) << tb.name;
    for (int k = 1; k < real_keys[t]; ++k) ASSERT_LT(tb.keys[k - 1].time, tb.keys[k].time) << tb.name << " " << k;
    for (int k = real_keys[t]; k < tb.count; ++k) {
      EXPECT_EQ(tb.keys[k].time, PATH_END_TIME);
      EXPECT_EQ(tb.keys[k].x, 0.0f);
      EXPECT_EQ(tb.keys[k].y, 0.0f);
      EXPECT_EQ(tb.keys[k].z, 0.0f);
    }
  }
}

TEST_F(PathsTest, EveryTrackPassesThroughEachKeyAtItsTime) {
  for (const Table& tb : tables) {
    KeyTrack track;
    track_init(&track, tb.keys);
    for (int k = 0; k < tb.count - 2; ++k) {
      Vec3 p;
      track_eval(&track, tb.keys[k].time, &p);
      EXPECT_EQ(p.x, tb.keys[k].x) << tb.name << " key " << k;
      EXPECT_EQ(p.y, tb.keys[k].y) << tb.name << " key " << k;
      EXPECT_EQ(p.z, tb.keys[k].z) << tb.name << " key " << k;
    }
  }
}

TEST_F(PathsTest, FirstEyeSegmentStartsAtRest) {
  // At 1000 ms the start tangent has no weight: the mean of the two keys plus
  // the end tangent (P2 - P0) scaled by 2000 / 4000, weighted by u^3 - u^2.
  KeyTrack track;
  track_init(&track, eye_keys);
  Vec3 p;
  track_eval(&track, 1000, &p);
  const PathKey* k = eye_keys;
  const double w = (0.125 - 0.25) * 0.5;
  EXPECT_NEAR(p.x, 0.5 * (k[0].x + k[1].x) + w * (k[2].x - k[0].x), 1e-5);
  EXPECT_NEAR(p.y, 0.5 * (k[0].y + k[1].y) + w * (k[2].y - k[0].y), 1e-5);
  EXPECT_NEAR(p.z, 0.5 * (k[0].z + k[1].z) + w * (k[2].z - k[0].z), 1e-5);
  // Starting at rest: the first millisecond moves far less than the second half.
  KeyTrack fresh;
  track_init(&fresh, eye_keys);
  Vec3 p0, p1;
  track_eval(&fresh, 0, &p0);
  track_eval(&fresh, 1, &p1);
  EXPECT_LT(dist(p0, p1), 1e-5);
}

TEST_F(PathsTest, SpeedIsContinuousAcrossKeys) {
  // At a key the curve's velocity is (next - previous) / (their time span)
  // from both sides, however unevenly the keys are spaced.
  const int32_t h = 4;
  for (const Table& tb : tables) {
    KeyTrack track;
    track_init(&track, tb.keys);
    for (int k = 1; k < tb.count - 3; ++k) {
      const PathKey& prev = tb.keys[k - 1];
      const PathKey& key = tb.keys[k];
      const PathKey& next = tb.keys[k + 1];
      const double span = next.time - prev.time;
      const Vec3 expected{static_cast<float>((next.x - prev.x) / span), static_cast<float>((next.y - prev.y) / span),
                          static_cast<float>((next.z - prev.z) / span)};
      Vec3 before, at, after;
      track_eval(&track, key.time - h, &before);
      track_eval(&track, key.time, &at);
      track_eval(&track, key.time + h, &after);
      const Vec3 left{(at.x - before.x) / h, (at.y - before.y) / h, (at.z - before.z) / h};
      const Vec3 right{(after.x - at.x) / h, (after.y - at.y) / h, (after.z - at.z) / h};
      const double tolerance = 0.02 * len(expected) + 2e-6;
      EXPECT_LT(dist(left, expected), tolerance) << tb.name << " key " << k;
      EXPECT_LT(dist(right, expected), tolerance) << tb.name << " key " << k;
    }
  }
}

TEST_F(PathsTest, SameTimeTwiceAndEarlierTimesDoNotGoBack) {
  KeyTrack track;
  track_init(&track, target_keys);
  Vec3 a, b;
  track_eval(&track, 12345, &a);
  track_eval(&track, 12345, &b);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);

  // Now in the 10000 .. 14000 segment: 9000 extrapolates that cubic instead
  // of returning to the 8000 .. 10000 segment.
  Vec3 extrapolated, proper;
  track_eval(&track, 9000, &extrapolated);
  EXPECT_EQ(track.t_start, 10000);
  KeyTrack fresh;
  track_init(&fresh, target_keys);
  track_eval(&fresh, 9000, &proper);
  EXPECT_GT(dist(extrapolated, proper), 1e-3);
}

TEST_F(PathsTest, AfterTheLastKeyTheTrackStaysAllButStill) {
  for (const Table& tb : tables) {
    KeyTrack track;
    track_init(&track, tb.keys);
    const PathKey& last = tb.keys[tb.count - 3];
    Vec3 p, q;
    track_eval(&track, last.time + 1000, &p);
    track_eval(&track, last.time + 60000, &q);
    EXPECT_LT(dist(p, q), 0.05) << tb.name;
    EXPECT_LT(dist(q, Vec3{last.x, last.y, last.z}), 0.05) << tb.name;
  }
}

TEST_F(PathsTest, CameraLooksAtTheTargetWithScaledOrthogonalAxes) {
  viewport.scale = 320.0f;
  const double scale = 320.0 * zoom;
  struct Case {
    Vec3 eye, target;
    float roll;
  } cases[] = {
      {{7.2f, 4.9333334f, 2.6f}, {8.2f, 2.6666667f, -0.24444444f}, 0.0f},
      {{0, 0, 1}, {5, 0, 1}, 0.0f},
      {{1, 2, 3}, {-4, -6, 9}, 0.0f},
      {{1, 2, 3}, {-4, -6, 9}, 0.5f},
  };
  for (const Case& c : cases) {
    Frame cam;
    cam_build(&cam, &c.eye, &c.target, c.roll, zoom);
    EXPECT_EQ(cam.origin.x, c.eye.x);
    EXPECT_NEAR(len(cam.z_axis), 1.0, 1e-6);
    EXPECT_NEAR(len(cam.x_axis), scale, scale * 1e-6);
    EXPECT_NEAR(len(cam.y_axis), scale, scale * 1e-6);
    EXPECT_NEAR(dot(cam.x_axis, cam.y_axis) / (scale * scale), 0.0, 1e-6);
    EXPECT_NEAR(dot(cam.x_axis, cam.z_axis) / scale, 0.0, 1e-6);
    EXPECT_NEAR(dot(cam.y_axis, cam.z_axis) / scale, 0.0, 1e-6);
    // The target lands straight ahead on the screen's centre line.
    Vec3 t;
    frame_apply(&t, &cam, &c.target);
    EXPECT_NEAR(t.x, 0.0, 1e-3);
    EXPECT_NEAR(t.y, 0.0, 1e-3);
    EXPECT_NEAR(t.z, dist(c.eye, c.target), 1e-5);
    if (c.roll == 0.0f) {
      EXPECT_EQ(cam.x_axis.z, 0.0f);  // horizontal: no sideways tilt
      EXPECT_GT(cam.y_axis.z, 0.0f);  // up is up
    } else {
      EXPECT_NE(cam.x_axis.z, 0.0f);
    }
    // Screen x to the right and y up while z looks forward: x_axis x y_axis
    // points back towards the eye.
    Vec3 cross;
    vec3_cross(&cross, &cam.x_axis, &cam.y_axis);
    EXPECT_LT(dot(cross, cam.z_axis), 0.0);
  }
  // Looking along +x with z up, the right-hand side is -y.
  Frame cam;
  cam_build(&cam, &cases[1].eye, &cases[1].target, 0.0f, zoom);
  EXPECT_NEAR(cam.x_axis.y, -scale, scale * 1e-6);
  EXPECT_NEAR(cam.y_axis.z, scale, scale * 1e-6);
}

TEST_F(PathsTest, UpdateMovesLightsAndCameraTogether) {
  viewport.scale = 400.0f;
  paths_init();
  paths_update(30000);
  KeyTrack eye, target, light0;
  track_init(&eye, eye_keys);
  track_init(&target, target_keys);
  track_init(&light0, light0_keys);
  Vec3 e, t, l;
  track_eval(&eye, 30000, &e);
  track_eval(&target, 30000, &t);
  track_eval(&light0, 30000, &l);
  // 30000 is a key of the eye.
  EXPECT_EQ(camera.origin.x, 2.0f);
  EXPECT_EQ(light_pos[0].x, l.x);
  EXPECT_EQ(light_pos[0].z, l.z);
  Frame cam;
  cam_build(&cam, &e, &t, 0.0f, zoom);
  EXPECT_EQ(camera.z_axis.x, cam.z_axis.x);
  EXPECT_EQ(camera.x_axis.y, cam.x_axis.y);
}

}  // namespace
