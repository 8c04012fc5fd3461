// Geometry pipeline: transforms into camera space, the near-plane cut,
// projection, and clipping against convex outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/arena.h"
#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "render/pipeline.h"

namespace {

using Pt = std::array<double, 2>;

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fpmath_round_down();
    arena_init(640 * 481 * 4 + 4000000);
    viewport_init(640, 480);
    mirror_depth = 0;
  }
  void TearDown() override {
    mirror_depth = 0;
    std::fesetround(FE_TONEAREST);
    arena_shutdown();
  }

  ScreenPolygon header(int32_t interp_count) {
    ScreenPolygon p;
    p.interp_count = interp_count;
    p.stride = (6 + interp_count) * 4;
    p.begin = p.end = reinterpret_cast<ScreenVertex*>(arena_top);
    return p;
  }
  // Writes a polygon of x, y (and interpolants) at arena_top.
  ScreenPolygon polygon_at_top(const std::vector<std::vector<float>>& verts, int32_t interp_count) {
    ScreenPolygon p = header(interp_count);
    uint8_t* out = arena_top;
    for (const auto& v : verts) {
      std::memset(out, 0, p.stride);
      ScreenVertex* sv = reinterpret_cast<ScreenVertex*>(out);
      sv->x = v[0];
      sv->y = v[1];
      if (v.size() > 2) sv->w = v[2];
      for (int32_t k = 0; k < interp_count; ++k) sv->interp[k] = v[3 + k];
      out += p.stride;
    }
    p.end = reinterpret_cast<ScreenVertex*>(out);
    return p;
  }
  static ScreenVertex* at(const ScreenPolygon& p, int i) {
    return reinterpret_cast<ScreenVertex*>(reinterpret_cast<uint8_t*>(p.begin) + i * p.stride);
  }
  static int count(const ScreenPolygon& p) {
    return static_cast<int>((reinterpret_cast<uint8_t*>(p.end) - reinterpret_cast<uint8_t*>(p.begin)) /
                            p.stride);
  }
  static double sx(const Vec3& c) { return c.x / c.z + viewport.center_x; }
  static double sy(const Vec3& c) { return (c.y / c.z) * viewport.aspect_y + viewport.center_y; }
};

TEST_F(PipelineTest, TransformsReserveTheirOutputAtTheTop) {
  const Frame cam{{1, 2, 3}, {0.8f, 0.6f, 0}, {-0.6f, 0.8f, 0}, {0, 0, 1}};
  const Vec3 pts[3] = {{4, 5, 6}, {-1, 0, 2}, {0.5f, 0.25f, 9}};
  const uint8_t flags[3] = {1, 0, 1};
  MassPoint masses[3] = {};
  for (int i = 0; i < 3; ++i) {
    masses[i].render_pos[0] = pts[i].x;
    masses[i].render_pos[1] = pts[i].y;
    masses[i].render_pos[2] = pts[i].z;
    masses[i].pos[0] = 1000;  // never read
  }
  Vec3 want[3];
  for (int i = 0; i < 3; ++i) frame_apply(&want[i], &cam, &pts[i]);

  uint8_t* start = arena_top;
  Vec3* a = xf_points(3, pts, &cam);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a), start);
  EXPECT_EQ(arena_top, start + 36);
  Vec3* c = xf_corners(3, masses, &cam);
  EXPECT_EQ(arena_top, start + 72);
  std::memset(arena_top, 0x5A, 36);
  Vec3 untouched;
  std::memset(&untouched, 0x5A, sizeof untouched);
  Vec3* b = xf_points_lit(3, pts, flags, &cam);
  EXPECT_EQ(arena_top, start + 108);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(&a[i], &want[i], sizeof(Vec3)), 0) << i;
    EXPECT_EQ(std::memcmp(&c[i], &want[i], sizeof(Vec3)), 0) << i;
    EXPECT_EQ(std::memcmp(&b[i], flags[i] ? &want[i] : &untouched, sizeof(Vec3)), 0) << i;
  }
}

// Every projection gives x / z + center_x and (y / z) * aspect_y + center_y,
// each worked out in double and rounded once, bit for bit in both rounding
// directions: points in front, behind the camera, on its plane, far off and
// not finite.
TEST_F(PipelineTest, ProjectionRoundsTheFormulaOnce) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coord(-2000, 2000), depth(-50, 50);
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Vec3> pts = {{1, 2, 0}, {-1, 2, -0.0f}, {0, 0, 0}, {inf, 3, 2}, {3, -inf, 2}, {3, 4, inf},
                           {std::numeric_limits<float>::quiet_NaN(), 1, 2}, {1e30f, -1e30f, 1e-30f}, {7, 9, 1}};
  for (int i = 0; i < 400; ++i) pts.push_back({coord(rng), coord(rng), i % 2 ? depth(rng) : depth(rng) * 1e-3f});
  const int32_t n = static_cast<int32_t>(pts.size());
  const QuadIndices quad{{0, 1, 2, 3}};
  const TexCoord tc[4] = {};
  for (const int mode : {FE_DOWNWARD, FE_TONEAREST}) {
    std::fesetround(mode);
    const ScreenPoint* screen = project_points(n, pts.data());
    for (int32_t i = 0; i < n; ++i) {
      const Vec3& c = pts[i];
      const float x = static_cast<float>(static_cast<double>(c.x) / c.z + viewport.center_x);
      const float y = static_cast<float>((static_cast<double>(c.y) / c.z) * viewport.aspect_y + viewport.center_y);
      ASSERT_EQ(std::memcmp(&screen[i].x, &x, 4), 0) << "point " << i << " mode " << mode;
      ASSERT_EQ(std::memcmp(&screen[i].y, &y, 4), 0) << "point " << i << " mode " << mode;
      // A wall quad in front projects its corners the same way.
      if (i + 4 <= n && c.z >= 1 && pts[i + 1].z >= 1 && pts[i + 2].z >= 1 && pts[i + 3].z >= 1) {
        ScreenPolygon q = header(2);
        ASSERT_TRUE(project_quad(&quad, &pts[i], tc, &q));
        EXPECT_EQ(std::memcmp(&at(q, 0)->x, &x, 4), 0) << "point " << i;
        EXPECT_EQ(std::memcmp(&at(q, 0)->y, &y, 4), 0) << "point " << i;
      }
    }
  }
}

TEST_F(PipelineTest, QuadInFrontKeepsItsVerticesReversedBehindAMirror) {
  const Vec3 cam[5] = {{0, 0, 5}, {-10, 4, 2}, {12, 6, 3}, {8, -5, 1}, {-3, -7, 4}};
  const TexCoord tc[5] = {{0, 0}, {100, 200}, {300, 400}, {500, 600}, {700, 800}};
  const QuadIndices quad{{1, 2, 3, 4}};
  for (int depth = 0; depth <= 1; ++depth) {
    mirror_depth = depth;
    uint8_t* top = arena_top;
    ScreenPolygon p = header(2);
    ASSERT_TRUE(project_quad(&quad, cam, tc, &p));
    EXPECT_EQ(arena_top, top);
    ASSERT_EQ(count(p), 4);
    for (int i = 0; i < 4; ++i) {
      const int k = quad.index[depth ? 3 - i : i];
      const ScreenVertex* v = at(p, i);
      EXPECT_FLOAT_EQ(v->x, static_cast<float>(sx(cam[k])));
      EXPECT_FLOAT_EQ(v->y, static_cast<float>(sy(cam[k])));
      EXPECT_EQ(v->w, cam[k].z);
      EXPECT_EQ(v->interp[0], tc[k].u);
      EXPECT_EQ(v->interp[1], tc[k].v);
    }
  }
}

// One vertex behind the plane z = 1, two in front: the walk emits the two
// in front and the two crossings, which lie on the plane and project with
// z = 1; values at the crossings are interpolated along the edge.
TEST_F(PipelineTest, NearPlaneCutsAtZEqualsOne) {
  const Vec3 cam[4] = {{2, 1, 0.5f}, {-4, 3, 2}, {6, -2, 2}, {6, 8, 2}};
  const float value[4] = {1000, 3000, 5000, 7000};
  auto crossing = [&](int i, int j) {
    const double t = (1.0 - cam[i].z) / (cam[j].z - cam[i].z);
    return std::array<double, 3>{cam[i].x + t * (cam[j].x - cam[i].x),
                                 cam[i].y + t * (cam[j].y - cam[i].y),
                                 value[i] + t * (value[j] - value[i])};
  };
  // Expected sequence for the cycle 0, 1, 2: crossing 0-1, vertex 1,
  // vertex 2, crossing 2-0.
  const std::array<double, 3> x01 = crossing(0, 1), x20 = crossing(2, 0);
  const double want[4][3] = {{x01[0] + viewport.center_x, x01[1] * viewport.aspect_y + viewport.center_y, x01[2]},
                             {sx(cam[1]), sy(cam[1]), value[1]},
                             {sx(cam[2]), sy(cam[2]), value[2]},
                             {x20[0] + viewport.center_x, x20[1] * viewport.aspect_y + viewport.center_y, x20[2]}};
  const MeshFace face{0, 1, 2, 0};
  const uint8_t lit[3] = {1, 1, 1};
  const ScreenPoint* screen = project_points_front(3, cam, lit);
  ScreenPolygon tri = header(5);  // project_tri ignores the header's stride
  ASSERT_TRUE(project_tri(&face, cam, screen, &tri));
  ASSERT_EQ(reinterpret_cast<uint8_t*>(tri.end) - reinterpret_cast<uint8_t*>(tri.begin), 4 * 24);
  ScreenPolygon val = header(1);
  val.begin = val.end = tri.end;  // keep the first result
  ASSERT_TRUE(project_tri_value(&face, cam, screen, value, &val));
  ASSERT_EQ(count(val), 4);
  for (int i = 0; i < 4; ++i) {
    const ScreenVertex* t = reinterpret_cast<ScreenVertex*>(reinterpret_cast<uint8_t*>(tri.begin) + 24 * i);
    EXPECT_NEAR(t->x, want[i][0], 1e-4) << i;
    EXPECT_NEAR(t->y, want[i][1], 1e-4) << i;
    EXPECT_NEAR(at(val, i)->x, want[i][0], 1e-4) << i;
    EXPECT_NEAR(at(val, i)->interp[0], want[i][2], 1e-3) << i;
    // The stored projections are the ones worked out on the spot.
    EXPECT_EQ(t->x, at(val, i)->x) << i;
    EXPECT_EQ(t->y, at(val, i)->y) << i;
  }
  // The same cut on a wall quad: w = 1 exactly at the crossings.
  const TexCoord tc[4] = {{0, 0}, {256, 0}, {256, 256}, {0, 256}};
  const QuadIndices quad{{0, 1, 2, 3}};
  ScreenPolygon q = header(2);
  ASSERT_TRUE(project_quad(&quad, cam, tc, &q));
  ASSERT_EQ(count(q), 5);  // crossing, 1, 2, 3, crossing
  EXPECT_EQ(at(q, 0)->w, 1.0f);
  EXPECT_EQ(at(q, 4)->w, 1.0f);
  EXPECT_EQ(at(q, 1)->w, 2.0f);
  EXPECT_NEAR(at(q, 0)->interp[0], 256.0 * (0.5 / 1.5), 1e-3);
}

TEST_F(PipelineTest, NearPlaneDropsWhatIsLeftWithFewerThanThreeVertices) {
  const MeshFace face{0, 1, 2, 0};
  struct Case {
    float z[3];
    bool kept;
    int vertices;
  };
  const Case cases[] = {
      {{0.5f, 0.9f, 0.99f}, false, 0},
      {{1.0f, 0.5f, 0.5f}, true, 3},  // on the plane counts as in front
      {{1.0f, 1.0f, 1.0f}, true, 3},
      {{3.0f, 0.5f, 0.5f}, true, 3},
  };
  for (const Case& c : cases) {
    const Vec3 cam[3] = {{0, 0, c.z[0]}, {5, 0, c.z[1]}, {0, 5, c.z[2]}};
    const uint8_t lit[3] = {1, 1, 1};
    const ScreenPoint* screen = project_points_front(3, cam, lit);
    // Dropped before projecting exactly when nothing would be left.
    const uint8_t* codes = clip_codes_front(viewport.clip_corners, viewport.clip_corners + 4, 3, cam, lit, screen);
    EXPECT_EQ(clip_verdict(codes[0], codes[1], codes[2]) == ClipVerdict::OUTSIDE, !c.kept);
    ScreenPolygon p = header(0);
    EXPECT_EQ(project_tri(&face, cam, screen, &p), c.kept);
    if (c.kept) {
      EXPECT_EQ(count(p), c.vertices);
    }
  }
}

TEST_F(PipelineTest, ClipLeavesAnInsidePolygonInPlace) {
  ScreenPolygon p = polygon_at_top({{10, 10, 0, 1}, {100, 10, 0, 2}, {50, 90, 0, 3}}, 1);
  const ScreenPolygon before = p;
  ASSERT_TRUE(clip_polygon(viewport.clip_corners, viewport.clip_corners + 4, &p));
  EXPECT_EQ(p.begin, before.begin);
  EXPECT_EQ(p.end, before.end);
}

TEST_F(PipelineTest, VertexOnAClipEdgeIsInsideAndRepeatsAtItsCrossing) {
  // (1.5, 10) lies on the left edge of the clip rectangle; its neighbour
  // (-5, 20) is outside, so the crossing between them is the vertex again.
  ScreenPolygon p = polygon_at_top({{1.5f, 10}, {-5, 20}, {10, 30}}, 0);
  uint8_t* top = arena_top;
  ASSERT_TRUE(clip_polygon(viewport.clip_corners, viewport.clip_corners + 4, &p));
  EXPECT_EQ(arena_top, top);
  ASSERT_EQ(count(p), 4);
  EXPECT_EQ(at(p, 0)->x, 1.5f);
  EXPECT_EQ(at(p, 0)->y, 10.0f);
  EXPECT_EQ(at(p, 1)->x, 1.5f);
  EXPECT_EQ(at(p, 1)->y, 10.0f);
  EXPECT_FLOAT_EQ(at(p, 2)->x, 1.5f);
  EXPECT_NEAR(at(p, 2)->y, 20 + 10 * (6.5 / 15), 1e-4);
  EXPECT_EQ(at(p, 3)->x, 10.0f);
}

TEST_F(PipelineTest, PolygonOutsideOneEdgeAfterEarlierCutsIsDropped) {
  // The top edge cuts it first; everything left lies left of x = 1.5.
  ScreenPolygon p = polygon_at_top({{-10, -5}, {1.0f, -5}, {-10, 20}}, 0);
  EXPECT_FALSE(clip_polygon(viewport.clip_corners, viewport.clip_corners + 4, &p));
  ScreenPolygon q = polygon_at_top({{-10, -5, 2}, {1.0f, -5, 2}, {-10, 20, 2}}, 0);
  EXPECT_FALSE(clip_polygon_persp(viewport.clip_corners, viewport.clip_corners + 4, &q));
}

// The clippers pass over the rectangle's edges that no vertex lies beyond;
// what they return must be what testing every edge at every vertex gives, bit
// for bit, in both rounding directions. The vertices mix random positions
// with the rectangle's own bounds, their neighbouring floats, signed zeros,
// huge values, infinities and NaNs (the projections give such values to
// vertices at or behind the camera).
TEST_F(PipelineTest, RectangleShortcutGivesWhatEveryEdgeGives) {
  const float L = viewport.clip_corners[0].x, R = viewport.clip_corners[1].x;
  const float T = viewport.clip_corners[0].y, B = viewport.clip_corners[2].y;
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> specials = {L, R, T, B, std::nextafter(L, -inf), std::nextafter(R, inf),
                                       std::nextafter(T, -inf), std::nextafter(B, inf), 0.0f, -0.0f,
                                       1e30f, -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
  // The viewport's rectangle and one of zero width.
  std::vector<ScreenVertex> thin(4, ScreenVertex{});
  thin[0].x = thin[1].x = thin[2].x = thin[3].x = 300.0f;
  thin[0].y = thin[1].y = 20.0f;
  thin[2].y = thin[3].y = 400.0f;
  const std::vector<std::pair<const ScreenVertex*, const ScreenVertex*>> rectangles = {
      {viewport.clip_corners, viewport.clip_corners + 4}, {thin.data(), thin.data() + 4}};
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> xs(-100, 740), ys(-100, 580), unit(0, 1);
  std::uniform_int_distribution<int> sizes(3, 6), pick(0, static_cast<int>(specials.size()) - 1);
  auto coordinate = [&](float random) { return unit(rng) < 0.3f ? specials[pick(rng)] : random; };
  int skipped_all = 0, cut = 0;
  for (const int mode : {FE_DOWNWARD, FE_TONEAREST}) {
    std::fesetround(mode);
    for (const auto& [clip_begin, clip_end] : rectangles) {
      for (int trial = 0; trial < 3000; ++trial) {
        const bool persp = trial % 2 != 0;
        std::vector<std::vector<float>> verts(sizes(rng));
        const bool inside = trial % 3 == 0;  // often wholly inside: the shortcut's own case
        for (auto& v : verts) {
          v = {inside ? L + (R - L) * unit(rng) : coordinate(xs(rng)),
               inside ? T + (B - T) * unit(rng) : coordinate(ys(rng)), 0.5f + unit(rng), unit(rng), unit(rng)};
        }
        ScreenPolygon a = polygon_at_top(verts, 2);
        const ScreenVertex* input = a.begin;
        const bool kept_a = persp ? clip_polygon_persp(clip_begin, clip_end, &a) : clip_polygon(clip_begin, clip_end, &a);
        std::vector<float> got;
        for (int i = 0; kept_a && i < count(a); ++i) {
          const ScreenVertex* v = at(a, i);
          got.insert(got.end(), {v->x, v->y, persp ? v->w : 0.0f, v->interp[0], v->interp[1]});
        }
        ScreenPolygon b = polygon_at_top(verts, 2);
        const bool kept_b = clip_polygon_every_edge(clip_begin, clip_end, &b, persp);
        std::vector<float> want;
        for (int i = 0; kept_b && i < count(b); ++i) {
          const ScreenVertex* v = at(b, i);
          want.insert(want.end(), {v->x, v->y, persp ? v->w : 0.0f, v->interp[0], v->interp[1]});
        }
        ASSERT_EQ(kept_a, kept_b) << "trial " << trial;
        ASSERT_EQ(got.size(), want.size()) << "trial " << trial;
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << "trial " << trial;
        if (kept_b && b.begin == input) ++skipped_all;
        if (kept_b && b.begin != input) ++cut;
      }
    }
  }
  EXPECT_GT(skipped_all, 2000);
  EXPECT_GT(cut, 2000);
}

// ---- property tests against random convex outlines ----

double area_of(const std::vector<Pt>& poly) {
  double a = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Pt& p = poly[i];
    const Pt& q = poly[(i + 1) % poly.size()];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2;
}

// Random convex polygon (clockwise on the screen, y down): corners at random
// angles on an ellipse.
std::vector<Pt> random_convex(std::mt19937& rng, double cx, double cy, double radius, int n) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double squash = 0.4 + 0.6 * unit(rng);
  std::vector<double> angles(n);
  for (double& a : angles) a = unit(rng) * 2 * M_PI;
  std::sort(angles.begin(), angles.end());
  std::vector<Pt> out;
  for (double a : angles) {
    // Increasing angle runs clockwise when y grows downward.
    out.push_back({cx + radius * std::cos(a), cy + radius * squash * std::sin(a)});
  }
  return out;
}

bool inside_closed(const std::vector<Pt>& convex, const Pt& p, double eps) {
  for (size_t i = 0; i < convex.size(); ++i) {
    const Pt& a = convex[i];
    const Pt& b = convex[(i + 1) % convex.size()];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (((p[0] - a[0]) * (b[1] - a[1]) - (p[1] - a[1]) * (b[0] - a[0])) / len > eps) return false;
  }
  return true;
}

// Area of the intersection of two clockwise convex polygons, independently
// of the clipper: the convex hull of every vertex of one inside the other
// and every crossing of their edges.
double intersection_area(const std::vector<Pt>& a, const std::vector<Pt>& b) {
  std::vector<Pt> pts;
  for (const Pt& p : a) {
    if (inside_closed(b, p, 1e-9)) pts.push_back(p);
  }
  for (const Pt& p : b) {
    if (inside_closed(a, p, 1e-9)) pts.push_back(p);
  }
  for (size_t i = 0; i < a.size(); ++i) {
    const Pt& p1 = a[i];
    const Pt& p2 = a[(i + 1) % a.size()];
    for (size_t j = 0; j < b.size(); ++j) {
      const Pt& q1 = b[j];
      const Pt& q2 = b[(j + 1) % b.size()];
      const double d = (p2[0] - p1[0]) * (q2[1] - q1[1]) - (p2[1] - p1[1]) * (q2[0] - q1[0]);
      if (std::fabs(d) < 1e-12) continue;
      const double t = ((q1[0] - p1[0]) * (q2[1] - q1[1]) - (q1[1] - p1[1]) * (q2[0] - q1[0])) / d;
      const double u = ((q1[0] - p1[0]) * (p2[1] - p1[1]) - (q1[1] - p1[1]) * (p2[0] - p1[0])) / d;
      if (t >= 0 && t <= 1 && u >= 0 && u <= 1) {
        pts.push_back({p1[0] + t * (p2[0] - p1[0]), p1[1] + t * (p2[1] - p1[1])});
      }
    }
  }
  if (pts.size() < 3) return 0;
  std::sort(pts.begin(), pts.end());
  auto cross = [](const Pt& o, const Pt& p, const Pt& q) {
    return (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0]);
  };
  std::vector<Pt> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
    hull[k++] = pts[i - 1];
  }
  hull.resize(k - 1);
  return std::fabs(area_of(hull));
}

std::vector<ScreenVertex> outline_of(const std::vector<Pt>& pts) {
  std::vector<ScreenVertex> out(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    out[i] = ScreenVertex{};
    out[i].x = static_cast<float>(pts[i][0]);
    out[i].y = static_cast<float>(pts[i][1]);
  }
  return out;
}

std::vector<Pt> as_points(const std::vector<ScreenVertex>& v) {
  std::vector<Pt> out;
  for (const ScreenVertex& s : v) out.push_back({s.x, s.y});
  return out;
}

// The clipped polygon lies inside the outline, keeps the area of the true
// intersection, and (affine) its interpolants stay the same linear function
// of the screen position as on the input.
TEST_F(PipelineTest, ClipAgainstRandomConvexOutlineKeepsTheIntersection) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> pos(100, 540), rad(20, 200);
  std::uniform_int_distribution<int> corners(3, 9);
  int cut = 0, empty = 0;
  for (int trial = 0; trial < 500; ++trial) {
    const std::vector<ScreenVertex> clip =
        outline_of(random_convex(rng, pos(rng), pos(rng) * 0.75, rad(rng), corners(rng)));
    const std::vector<Pt> clip_pts = as_points(clip);
    std::vector<Pt> subject = random_convex(rng, pos(rng), pos(rng) * 0.75, rad(rng), corners(rng));
    for (Pt& p : subject) p = {static_cast<float>(p[0]), static_cast<float>(p[1])};
    const std::vector<Pt> clockwise = subject;
    if (trial % 2) std::reverse(subject.begin(), subject.end());  // either winding
    const double a = 0.37, bx = 1.25, by = -0.5;  // interpolant = a + bx x + by y
    std::vector<std::vector<float>> verts;
    for (const Pt& p : subject) {
      verts.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), 1.0f,
                       static_cast<float>(a + bx * p[0] + by * p[1])});
    }
    ScreenPolygon poly = polygon_at_top(verts, 1);
    uint8_t* top = arena_top;
    const bool kept = clip_polygon(clip.data(), clip.data() + clip.size(), &poly);
    EXPECT_EQ(arena_top, top);
    const double want = intersection_area(clockwise, clip_pts);
    const double tol = 1e-4 * want + 1e-3;
    if (!kept) {
      EXPECT_LE(want, tol) << "trial " << trial;
      ++empty;
      continue;
    }
    std::vector<Pt> got;
    for (int i = 0; i < count(poly); ++i) {
      const ScreenVertex* v = at(poly, i);
      got.push_back({v->x, v->y});
      ASSERT_TRUE(inside_closed(clip_pts, got.back(), 1e-3)) << "trial " << trial << " vertex " << i;
      EXPECT_NEAR(v->interp[0], a + bx * v->x + by * v->y, 2e-3) << "trial " << trial;
    }
    EXPECT_NEAR(std::fabs(area_of(got)), want, tol) << "trial " << trial;
    if (std::fabs(area_of(got)) < std::fabs(area_of(subject)) - 1) ++cut;
  }
  EXPECT_GT(cut, 100);
  EXPECT_GT(empty, 20);
}

// Perspective-correct clipping: a planar wall quad in camera space with
// texture coordinates linear in camera space, projected and clipped; every
// resulting vertex taken back into camera space through w lies on the wall
// and carries the wall's texture coordinates at that point.
TEST_F(PipelineTest, PerspectiveClipKeepsWAndTexcoordsOnTheWall) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> corners(3, 8);
  int crossings_checked = 0;
  double affine_error = 0;
  for (int trial = 0; trial < 300; ++trial) {
    // A parallelogram p0 + s e1 + t e2, s and t in [0, 1], in front of the eye.
    const Vec3 p0{static_cast<float>(unit(rng) * 300), static_cast<float>(unit(rng) * 200),
                  static_cast<float>(2 + (unit(rng) + 1) * 2)};
    const Vec3 e1{static_cast<float>(400 + unit(rng) * 200), static_cast<float>(unit(rng) * 50),
                  static_cast<float>((unit(rng) + 1) * 6)};
    const Vec3 e2{static_cast<float>(unit(rng) * 50), static_cast<float>(-300 + unit(rng) * 100),
                  static_cast<float>((unit(rng) + 1) * 6)};
    Vec3 cam[4];
    const double st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    TexCoord tc[4];
    for (int i = 0; i < 4; ++i) {
      cam[i] = Vec3{static_cast<float>(p0.x + st[i][0] * e1.x + st[i][1] * e2.x),
                    static_cast<float>(p0.y + st[i][0] * e1.y + st[i][1] * e2.y),
                    static_cast<float>(p0.z + st[i][0] * e1.z + st[i][1] * e2.z)};
      tc[i] = TexCoord{static_cast<float>(st[i][0] * 65024), static_cast<float>(st[i][1] * 65024)};
    }
    const QuadIndices quad{{0, 1, 2, 3}};
    ScreenPolygon poly = header(2);
    ASSERT_TRUE(project_quad(&quad, cam, tc, &poly));
    const std::vector<ScreenVertex> clip = outline_of(random_convex(
        rng, 320 + unit(rng) * 100, 240 + unit(rng) * 80, 150 + unit(rng) * 100, corners(rng)));
    ScreenPolygon affine = poly;
    const int in_count = count(poly);
    if (!clip_polygon_persp(clip.data(), clip.data() + clip.size(), &poly)) continue;
    // The affine clip of the same input, written behind the first result.
    std::vector<uint8_t> copy(reinterpret_cast<uint8_t*>(affine.begin),
                              reinterpret_cast<uint8_t*>(affine.end));
    uint8_t* place = reinterpret_cast<uint8_t*>(poly.end);
    std::memcpy(place, copy.data(), copy.size());
    affine.begin = reinterpret_cast<ScreenVertex*>(place);
    affine.end = reinterpret_cast<ScreenVertex*>(place + copy.size());
    ASSERT_TRUE(clip_polygon(clip.data(), clip.data() + clip.size(), &affine));

    for (int i = 0; i < count(poly); ++i) {
      const ScreenVertex* v = at(poly, i);
      // Back into camera space and onto the wall: solve p0 + s e1 + t e2 = P.
      const double z = v->w;
      const double P[3] = {(v->x - viewport.center_x) * z,
                           (v->y - viewport.center_y) / viewport.aspect_y * z, z};
      const double d[3] = {P[0] - p0.x, P[1] - p0.y, P[2] - p0.z};
      const double n[3] = {static_cast<double>(e1.y) * e2.z - static_cast<double>(e1.z) * e2.y,
                           static_cast<double>(e1.z) * e2.x - static_cast<double>(e1.x) * e2.z,
                           static_cast<double>(e1.x) * e2.y - static_cast<double>(e1.y) * e2.x};
      const double nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      EXPECT_NEAR((d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / nn, 0.0, 2e-3 * z) << "trial " << trial;
      // s and t from the two dominant components via Cramer on x and y
      // projected along the normal's largest axis.
      int drop = 0;
      for (int k = 1; k < 3; ++k) {
        if (std::fabs(n[k]) > std::fabs(n[drop])) drop = k;
      }
      const int i0 = drop == 0 ? 1 : 0, i1 = drop == 2 ? 1 : 2;
      const double E1[3] = {e1.x, e1.y, e1.z}, E2[3] = {e2.x, e2.y, e2.z};
      const double det = E1[i0] * E2[i1] - E1[i1] * E2[i0];
      const double s = (d[i0] * E2[i1] - d[i1] * E2[i0]) / det;
      const double t = (E1[i0] * d[i1] - E1[i1] * d[i0]) / det;
      EXPECT_NEAR(v->interp[0], s * 65024, 0.5) << "trial " << trial << " vertex " << i;
      EXPECT_NEAR(v->interp[1], t * 65024, 0.5) << "trial " << trial << " vertex " << i;
      ++crossings_checked;
    }
    // Same screen outline as the affine clip; only w and the values differ.
    ASSERT_EQ(count(poly), count(affine));
    for (int i = 0; i < count(poly); ++i) {
      EXPECT_EQ(at(poly, i)->x, at(affine, i)->x);
      EXPECT_EQ(at(poly, i)->y, at(affine, i)->y);
      affine_error = std::max(affine_error, static_cast<double>(std::fabs(at(poly, i)->interp[0] -
                                                                          at(affine, i)->interp[0])));
    }
    (void)in_count;
  }
  EXPECT_GT(crossings_checked, 300);
  // The walls' depth varies enough that affine clipping would be far off.
  EXPECT_GT(affine_error, 100.0);
}

// One pass over a mesh's points gives the arrays of the three passes one
// after the other, at the same places and with the same entries, where the
// passes write them: with and without flags, points behind the near plane and
// behind the camera, the viewport's rectangle, an outline of five corners and
// one of more corners than points can be coded against, in both rounding
// directions.
TEST_F(PipelineTest, ViewPointsGiveWhatTheThreePassesGive) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coord(-40, 40), depth(-3, 30);
  std::uniform_int_distribution<int> bit(0, 3);
  const Frame cam{{1, 2, -30}, {0.8f, 0.6f, 0}, {-0.6f, 0.8f, 0}, {0, 0, 1}};
  const int32_t n = 301;
  std::vector<Vec3> pts(n);
  std::vector<uint8_t> flags(n);
  for (int32_t i = 0; i < n; ++i) {
    pts[i] = {coord(rng), coord(rng), depth(rng) - 30};
    flags[i] = bit(rng) != 0;
  }
  std::vector<std::vector<ScreenVertex>> outlines = {
      std::vector<ScreenVertex>(viewport.clip_corners, viewport.clip_corners + 4),
      outline_of(random_convex(rng, 320, 240, 150, 5)), outline_of(random_convex(rng, 320, 240, 150, 40))};
  ASSERT_GT(outlines[2].size(), static_cast<size_t>(CLIP_CODE_CORNERS));
  const size_t bytes = n * (sizeof(Vec3) + sizeof(ScreenPoint)) + ((n + 7) & ~7);
  for (const int mode : {FE_DOWNWARD, FE_TONEAREST}) {
    std::fesetround(mode);
    for (const std::vector<ScreenVertex>& clip : outlines) {
      const ScreenVertex* cb = clip.data();
      const ScreenVertex* ce = cb + clip.size();
      for (const uint8_t* f : {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(flags.data())}) {
        for (const bool front : {false, true}) {
          if (!front && f) continue;
          uint8_t* start = arena_top;
          std::memset(start, 0x5A, 2 * bytes);
          const Vec3* p0 = f ? xf_points_lit(n, pts.data(), f, &cam) : xf_points(n, pts.data(), &cam);
          const ScreenPoint* s0 = front ? project_points_front(n, p0, f) : project_points(n, p0);
          const uint8_t* c0 = front ? clip_codes_front(cb, ce, n, p0, f, s0) : clip_codes(cb, ce, n, s0);
          ASSERT_EQ(arena_top, start + bytes);
          const ClipEdges edges(cb, ce);
          const ViewPoints v = front ? view_points_front(n, pts.data(), f, &cam, edges)
                                     : view_points(n, pts.data(), &cam, edges);
          EXPECT_EQ(arena_top, start + 2 * bytes);
          EXPECT_EQ(reinterpret_cast<const uint8_t*>(v.points), start + bytes);
          EXPECT_EQ(reinterpret_cast<const uint8_t*>(v.screen), start + bytes + n * sizeof(Vec3));
          EXPECT_EQ(v.codes, reinterpret_cast<const uint8_t*>(v.screen + n));
          int projected = 0;
          for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(v.codes[i], c0[i]) << i;
            // What a pass leaves alone keeps the bytes that were there.
            EXPECT_EQ(std::memcmp(&v.points[i], &p0[i], sizeof(Vec3)), 0) << i;
            EXPECT_EQ(std::memcmp(&v.screen[i], &s0[i], sizeof(ScreenPoint)), 0) << i;
            projected += reinterpret_cast<const uint8_t*>(&v.screen[i])[0] != 0x5A;
          }
          EXPECT_GT(projected, n / 3);
          arena_top = start;
        }
      }
    }
  }
}

// A point's clip code is the first edge it lies beyond, in the clip
// polygon's order (top, right, bottom, left for the viewport's rectangle);
// a point on an edge is inside it. Of the points project_points_front
// leaves alone, those behind the near plane are marked as such, those not
// flagged have no code.
TEST_F(PipelineTest, ClipCodeNamesTheFirstEdgeAPointLiesBeyond) {
  const ScreenVertex* c = viewport.clip_corners;
  const float L = c[0].x, R = c[1].x, T = c[0].y, B = c[2].y;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x, y;
    uint8_t code;
  } cases[] = {
      {100, 100, CLIP_INSIDE}, {L, T, CLIP_INSIDE}, {R, B, CLIP_INSIDE}, {100, T - 1, 0},
      {R + 1, 100, 1},         {100, B + 1, 2},     {L - 1, 100, 3},     {L - 1, T - 1, 0},
      {R + 1, B + 1, 1},       {L - 1, B + 1, 2},   {nan, 100, CLIP_INSIDE},
      // An infinite x makes the top edge's distance NaN, never positive.
      {nan, T - 1, CLIP_INSIDE}, {inf, T - 1, 1},   {-inf, 100, 3},
  };
  std::vector<ScreenPoint> points;
  for (const Case& k : cases) points.push_back({k.x, k.y});
  const int32_t n = static_cast<int32_t>(points.size());
  const uint8_t* codes = clip_codes(c, c + 4, n, points.data());
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(codes[i], cases[i].code) << "point " << i;

  // Flagged and at z >= 1 or behind, or not flagged; without flags every
  // point counts as flagged.
  const Vec3 cam[4] = {{0, 0, 1}, {0, 0, 5}, {0, 0, 0.99f}, {0, 0, 5}};
  const uint8_t flags[4] = {1, 1, 1, 0};
  const ScreenPoint far_left[4] = {{L - 1, 100}, {100, 100}, {100, 100}, {100, 100}};
  const uint8_t* front = clip_codes_front(c, c + 4, 4, cam, flags, far_left);
  EXPECT_EQ(front[0], 3);
  EXPECT_EQ(front[1], CLIP_INSIDE);
  EXPECT_EQ(front[2], CLIP_BEHIND);
  EXPECT_EQ(front[3], CLIP_UNKNOWN);
  const uint8_t* all = clip_codes_front(c, c + 4, 4, cam, nullptr, far_left);
  EXPECT_EQ(all[2], CLIP_BEHIND);
  EXPECT_EQ(all[3], CLIP_INSIDE);
  EXPECT_EQ(clip_verdict(CLIP_UNKNOWN, CLIP_UNKNOWN, CLIP_UNKNOWN), ClipVerdict::CLIP);
  EXPECT_EQ(clip_verdict(CLIP_BEHIND, CLIP_BEHIND, CLIP_BEHIND), ClipVerdict::OUTSIDE);
  EXPECT_EQ(clip_verdict(CLIP_BEHIND, CLIP_INSIDE, CLIP_INSIDE), ClipVerdict::CLIP);
}

// What the codes of a triangle's corners say must be what the clipper does
// with the triangle, in both rounding directions: left as it is (INSIDE) or
// nothing left (OUTSIDE). The clip polygons are the viewport's rectangle,
// thin upright rectangles, random convex outlines and mirror-like quads cut
// by the rectangle; the
// corners mix random positions with the outline's corners, points on its
// edges and their neighbouring floats, signed zeros, huge values,
// infinities and NaNs.
TEST_F(PipelineTest, ClipCodesGiveWhatTheClipperGives) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> pos(0, 640), rad(10, 300), unit01(0, 1);
  std::uniform_int_distribution<int> corners(3, 8);
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> specials = {0.0f, -0.0f, 1e30f, -1e30f, inf, -inf,
                                       std::numeric_limits<float>::quiet_NaN()};
  std::vector<std::vector<ScreenVertex>> outlines = {
      std::vector<ScreenVertex>(viewport.clip_corners, viewport.clip_corners + 4)};
  // Upright rectangles less than a pixel wide.
  for (const float width : {0.0f, 0.5f}) {
    std::vector<ScreenVertex> thin(4, ScreenVertex{});
    thin[0].x = thin[3].x = 300.0f;
    thin[1].x = thin[2].x = 300.0f + width;
    thin[0].y = thin[1].y = 20.0f;
    thin[2].y = thin[3].y = 400.0f;
    outlines.push_back(thin);
  }
  for (int k = 0; k < 12; ++k) outlines.push_back(outline_of(random_convex(rng, pos(rng), pos(rng), rad(rng), corners(rng))));
  for (int k = 0; k < 12; ++k) {
    // A quad reaching over the screen's edge, cut by the rectangle.
    ScreenPolygon quad = polygon_at_top({}, 0);
    std::vector<std::vector<float>> verts;
    for (const Pt& p : random_convex(rng, pos(rng) * 1.4 - 130, pos(rng) - 80, rad(rng), 4)) {
      verts.push_back({static_cast<float>(p[0]), static_cast<float>(p[1])});
    }
    quad = polygon_at_top(verts, 0);
    if (!clip_polygon(viewport.clip_corners, viewport.clip_corners + 4, &quad)) continue;
    outlines.emplace_back(quad.begin, quad.end);
  }
  int verdicts[3] = {0, 0, 0};
  for (const int mode : {FE_DOWNWARD, FE_TONEAREST}) {
    std::fesetround(mode);
    for (const std::vector<ScreenVertex>& clip : outlines) {
      const ScreenVertex* clip_begin = clip.data();
      const ScreenVertex* clip_end = clip.data() + clip.size();
      float lo_x = inf, hi_x = -inf, lo_y = inf, hi_y = -inf;
      for (const ScreenVertex& v : clip) {
        lo_x = std::min(lo_x, v.x), hi_x = std::max(hi_x, v.x);
        lo_y = std::min(lo_y, v.y), hi_y = std::max(hi_y, v.y);
      }
      std::uniform_real_distribution<float> xs(lo_x - 60, hi_x + 60), ys(lo_y - 60, hi_y + 60);
      std::uniform_int_distribution<size_t> corner(0, clip.size() - 1), special(0, specials.size() - 1);
      auto point = [&]() -> ScreenPoint {
        const double r = unit01(rng);
        if (r < 0.4) return {xs(rng), ys(rng)};
        const ScreenVertex& a = clip[corner(rng)];
        if (r < 0.5) return {a.x, a.y};
        const ScreenVertex& b = &a == &clip.back() ? clip.front() : (&a)[1];
        const float t = static_cast<float>(unit01(rng));
        ScreenPoint p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};  // on the edge, or a rounding off it
        if (r < 0.7) p.x = std::nextafter(p.x, unit01(rng) < 0.5 ? -inf : inf);
        if (r > 0.95) p.y = specials[special(rng)];
        return p;
      };
      for (int trial = 0; trial < 600; ++trial) {
        ScreenPoint tri[3];
        if (trial % 3 == 0) {
          // Near one corner: often within or beyond the same edges.
          const ScreenVertex& a = clip[corner(rng)];
          for (ScreenPoint& p : tri) {
            p = {a.x + static_cast<float>(unit01(rng) * 8 - 4), a.y + static_cast<float>(unit01(rng) * 8 - 4)};
          }
        } else {
          for (ScreenPoint& p : tri) p = point();
        }
        const uint8_t* codes = clip_codes(clip_begin, clip_end, 3, tri);
        const MeshFace face{0, 1, 2, 0};
        const ClipVerdict verdict = face_verdict(ClipEdges(clip_begin, clip_end), codes, tri, &face);
        // The clipper sees the triangle in either winding.
        const int first = trial % 3;
        const int step = trial % 2 ? 1 : 2;
        std::vector<std::vector<float>> verts;
        for (int k = 0; k < 3; ++k) {
          const ScreenPoint& p = tri[(first + k * step) % 3];
          verts.push_back({p.x, p.y, 1.0f, static_cast<float>(k)});
        }
        ScreenPolygon poly = polygon_at_top(verts, 1);
        const ScreenVertex* input = poly.begin;
        const bool kept = clip_polygon_every_edge(clip_begin, clip_end, &poly, false);
        ++verdicts[static_cast<int>(verdict)];
        if (verdict == ClipVerdict::INSIDE) {
          ASSERT_TRUE(kept) << "trial " << trial;
          EXPECT_EQ(poly.begin, input) << "trial " << trial;
          EXPECT_EQ(count(poly), 3) << "trial " << trial;
        }
        if (verdict == ClipVerdict::OUTSIDE) {
          ASSERT_FALSE(kept) << "trial " << trial;
        }
      }
    }
  }
  EXPECT_GT(verdicts[static_cast<int>(ClipVerdict::INSIDE)], 1000);
  EXPECT_GT(verdicts[static_cast<int>(ClipVerdict::OUTSIDE)], 1000);
  EXPECT_GT(verdicts[static_cast<int>(ClipVerdict::CLIP)], 1000);
}

// Triangles beyond edges of the outline but not the same first ones, most of
// them beyond one edge by a little or a lot: whenever face_verdict says
// OUTSIDE, both clippers leave nothing of them, in both windings and both
// rounding directions. The corners lie near the outline's corners and edges,
// a few floats from an edge's line, or far out, up to the largest coordinates
// the test accepts and beyond; the outlines are random convex ones, thin
// ones and mirror-like quads cut by the viewport's rectangle, some far from
// the origin.
TEST_F(PipelineTest, FacesBeyondOneEdgeLeaveTheClipperNothing) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> pos(0, 640), rad(10, 300), unit01(0, 1);
  std::uniform_int_distribution<int> corners(3, 8);
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<std::vector<ScreenVertex>> outlines;
  for (int k = 0; k < 10; ++k) outlines.push_back(outline_of(random_convex(rng, pos(rng), pos(rng), rad(rng), corners(rng))));
  for (int k = 0; k < 10; ++k) {
    std::vector<std::vector<float>> verts;
    for (const Pt& p : random_convex(rng, pos(rng) * 1.4 - 130, pos(rng) - 80, rad(rng), 4)) {
      verts.push_back({static_cast<float>(p[0]), static_cast<float>(p[1])});
    }
    ScreenPolygon quad = polygon_at_top(verts, 0);
    if (clip_polygon(viewport.clip_corners, viewport.clip_corners + 4, &quad)) outlines.emplace_back(quad.begin, quad.end);
  }
  // A sliver, and an outline far from the origin where a float's step is 1/16.
  outlines.push_back(outline_of({{100, 100}, {500, 101}, {100, 102}}));
  outlines.push_back(outline_of(random_convex(rng, 300000, -200000, 400, 5)));
  const double far_out[] = {1e3, 1e6, 1e11, 0x1p40, 0x1p41};
  int rejected = 0;
  for (const int mode : {FE_DOWNWARD, FE_TONEAREST}) {
    std::fesetround(mode);
    for (const std::vector<ScreenVertex>& clip : outlines) {
      const ScreenVertex* clip_begin = clip.data();
      const ScreenVertex* clip_end = clip.data() + clip.size();
      const size_t m = clip.size();
      std::uniform_int_distribution<size_t> edge(0, m - 1);
      for (int trial = 0; trial < 700; ++trial) {
        // A point beyond edge e: on its line, pushed out along its normal by
        // a few floats or by some distance, or far out.
        const size_t e = edge(rng);
        const ScreenVertex& a = clip[e];
        const ScreenVertex& b = clip[(e + 1) % m];
        const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y;
        const double len = std::sqrt(ex * ex + ey * ey);
        auto beyond = [&]() -> ScreenPoint {
          const double t = unit01(rng) * 3 - 1;  // past the corners too
          const double r = unit01(rng);
          double out = r < 0.3 ? 0 : r < 0.8 ? unit01(rng) * 50 : far_out[trial % 5] * unit01(rng);
          ScreenPoint p{static_cast<float>(a.x + t * ex + out * ey / len),
                        static_cast<float>(a.y + t * ey - out * ex / len)};
          const int steps = static_cast<int>(unit01(rng) * 4);
          for (int k = 0; k < steps; ++k) {
            p.x = std::nextafter(p.x, ey > 0 ? inf : -inf);
            p.y = std::nextafter(p.y, ex > 0 ? -inf : inf);
          }
          return p;
        };
        ScreenPoint tri[3] = {beyond(), beyond(), beyond()};
        const uint8_t* codes = clip_codes(clip_begin, clip_end, 3, tri);
        const MeshFace face{0, 1, 2, 0};
        const ClipVerdict verdict = face_verdict(ClipEdges(clip_begin, clip_end), codes, tri, &face);
        if (verdict != ClipVerdict::OUTSIDE || clip_verdict(codes[0], codes[1], codes[2]) != ClipVerdict::CLIP) continue;
        ++rejected;
        for (const bool persp : {false, true}) {
          for (const int step : {1, 2}) {
            std::vector<std::vector<float>> verts;
            for (int k = 0; k < 3; ++k) {
              const ScreenPoint& p = tri[(trial + k * step) % 3];
              verts.push_back({p.x, p.y, 1.0f + k, static_cast<float>(k)});
            }
            ScreenPolygon poly = polygon_at_top(verts, 1);
            ASSERT_FALSE(clip_polygon_every_edge(clip_begin, clip_end, &poly, persp))
                << "trial " << trial << " edge " << e << " persp " << persp;
          }
        }
      }
    }
  }
  EXPECT_GT(rejected, 2000);
}

}  // namespace
