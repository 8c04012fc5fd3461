// Per-frame light projection against a box room of the show's size, in
// round-down mode.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/arena.h"
#include "core/fpmath.h"
#include "render/light_projection.h"
#include "scene/lamp.h"

namespace {

double dist(const Vec3& a, const Vec3& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

RoomQuad make_quad(Vec3 origin, Vec3 edge_u, Vec3 edge_v) {
  RoomQuad q{};
  q.origin = origin;
  q.edge_u = edge_u;
  q.edge_v = edge_v;
  vec3_cross(&q.normal, &edge_u, &edge_v);
  vec3_normalize(&q.normal);
  q.scale_u = static_cast<float>(63.0 / vec3_dot(&edge_u, &edge_u));
  q.scale_v = static_cast<float>(63.0 / vec3_dot(&edge_v, &edge_v));
  return q;
}

class LightTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { arena_init(1 << 20); }
  static void TearDownTestSuite() { arena_shutdown(); }
  void SetUp() override {
    fpmath_round_down();
    mark = arena_top;
    // The room box x -3 .. 10, y -10 .. 8, z 0 .. 20 with inward normals, in
    // the show's order: floor, x = -3, y = -10, ceiling, x = 10, y = 8.
    room[0] = make_quad({-3, -10, 0}, {13, 0, 0}, {0, 18, 0});
    room[1] = make_quad({-3, -10, 0}, {0, 18, 0}, {0, 0, 20});
    room[2] = make_quad({-3, -10, 0}, {0, 0, 20}, {13, 0, 0});
    room[3] = make_quad({-3, -10, 20}, {0, 18, 0}, {13, 0, 0});
    room[4] = make_quad({10, -10, 0}, {0, 0, 20}, {0, 18, 0});
    room[5] = make_quad({-3, 8, 0}, {13, 0, 0}, {0, 0, 20});
  }
  void TearDown() override {
    arena_top = mark;
    std::fesetround(FE_TONEAREST);
  }
  uint8_t* mark = nullptr;
  RoomQuad room[6];
};

TEST_F(LightTest, RoomNormalsPointInward) {
  const Vec3 centre{3.5f, -1.0f, 10.0f};
  for (const RoomQuad& q : room) {
    Vec3 to_centre;
    vec3_diff(&to_centre, &centre, &q.origin);
    EXPECT_GT(vec3_dot(&to_centre, &q.normal), 0.0f);
  }
}

TEST_F(LightTest, RoomHitFindsTheNearestWallAhead) {
  struct Case {
    Vec3 p, d;
    float t;
  } cases[] = {
      {{3.5f, -1, 10}, {1, 0, 0}, 6.5f},     // wall x = 10
      {{3.5f, -1, 10}, {-2, 0, 0}, 3.25f},   // wall x = -3, direction not unit
      {{3.5f, -1, 10}, {0, 0, -1}, 10.0f},   // floor
      {{3.5f, -1, 10}, {1, 1, 1}, 6.5f},     // x = 10 before y = 8 (9) and the ceiling (10)
      {{0, 7, 1}, {0, 1, -1}, 1.0f},         // corner: y = 8 and floor at the same t
      {{0, 0, 5}, {0, 0, 0}, 1e10f},         // no direction: no wall
      // Nearly parallel to the floor (h above -1e-10): the floor is ignored
      // although it lies 1e9 ahead.
      {{0, 0, 0.05f}, {0, 0, -5e-11f}, 1e10f},
  };
  for (const Case& c : cases) {
    const float t = room_hit(&c.p, &c.d, room);
    EXPECT_NEAR(t, c.t, c.t * 1e-6) << c.d.x << "," << c.d.y << "," << c.d.z;
  }
}

TEST_F(LightTest, LightBaseIsTheClampedFootPointOnTheWall) {
  std::vector<PackedPixel> map(256 * 256);
  // Floor: u along x over 13 units, v along y over 18 units, 63 texels each.
  struct Case {
    Vec3 light;
    int a, b;
  } cases[] = {
      {{3.5f, -1, 5}, 31, 31},     // over the middle: 31.5 rounds down
      {{-5, -1, 5}, 0, 31},        // before the origin along u
      {{12, -1, 5}, 63, 31},       // beyond the far edge along u
      {{3.5f, -11, 5}, 31, 0},     // before the origin along v
      {{3.5f, 9, 19}, 31, 63},     // beyond along v
      {{-3, -10, 1}, 0, 0},        // on the corner
      // On the far corner: 63 / 169 and 63 / 324 are stored rounded down, so
      // the products fall just short of 63.
      {{10, 8, 1}, 62, 62},
      {{10.01f, 8.01f, 1}, 63, 63},
  };
  for (const Case& c : cases) {
    wall_light_base(&room[0], 1, &c.light, map.data());
    EXPECT_EQ(room[0].light_base[1] - map.data(), c.b * 256 + c.a) << c.light.x << "," << c.light.y;
  }
  // Each light has its own slot.
  const Vec3 l0{-5, -11, 5};
  wall_light_base(&room[0], 0, &l0, map.data());
  EXPECT_EQ(room[0].light_base[0], map.data());
  EXPECT_EQ(room[0].light_base[1] - map.data(), 63 * 256 + 63);
  // A wall: u along z, v along y (wall x = 10), light beyond its plane.
  const Vec3 l1{11, -1, 5};
  wall_light_base(&room[4], 0, &l1, map.data());
  EXPECT_EQ(room[4].light_base[0] - map.data(), 31 * 256 + 15);
}

TEST_F(LightTest, WallTableAddsBothPlacedMapsAtTheListedTexels) {
  std::vector<PackedPixel> map0(256 * 256), map1(256 * 256);
  for (uint32_t i = 0; i < map0.size(); ++i) {
    map0[i] = i * 2654435761u;
    map1[i] = ~i * 40503u;
  }
  room[2].light_base[0] = map0.data() + (5 * 256 + 60);
  room[2].light_base[1] = map1.data() + (63 * 256 + 0);
  const uint16_t texels[] = {0, 1, 80 * 256 + 17, 174 * 256 + 174, 190 * 256 + 191};
  constexpr int32_t count = 5;
  // One entry more than the list: it is left as it was.
  PackedPixel table[count + 1];
  table[count] = 0xDEADBEEFu;
  wall_light_table(table, &room[2], texels, count);
  for (int32_t k = 0; k < count; ++k) {
    // The packed words are added as integers, carries between channels included.
    EXPECT_EQ(table[k], map0[5 * 256 + 60 + texels[k]] + map1[63 * 256 + texels[k]]) << "place " << k;
  }
  EXPECT_EQ(table[count], 0xDEADBEEFu);
}

TEST_F(LightTest, CubeVerticesFacingTheLightThrowShadowAndReflection) {
  const Vec3 up{0, 0, 1};
  const Vec3 vertices[4] = {{3, -1, 5}, {3, -1, 5}, {3, -1, 5}, {3, -1, 5}};
  const Vec3 normals[4] = {
      up,           // light above at an angle: lit
      {1, 0, 0},    // exactly perpendicular to the light direction (k = 0): unlit
      {0, 0, -1},   // facing away: unlit
      {0, 0, 0.9f}, // not unit: used as stored
  };
  const Vec3 light{1, -1, 7};  // d = v - L = (2, 0, -2)
  uint8_t* top = arena_top;
  CubeLightProjection proj{};
  cube_project_light(&proj, 4, vertices, normals, &light, room);
  // Arrays in order from the arena: shadows, reflections, then the flags.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(proj.shadow_points), top);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(proj.reflect_points), top + 4 * sizeof(Vec3));
  EXPECT_EQ(proj.vertex_lit, top + 8 * sizeof(Vec3));
  EXPECT_EQ(arena_top, top + 8 * sizeof(Vec3) + 4);

  const uint8_t lit[4] = {1, 0, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(proj.vertex_lit[i], lit[i]) << "vertex " << i;
  // The ray on from the vertex meets the floor at t = 2.5.
  EXPECT_LT(dist(proj.shadow_points[0], Vec3{8, -1, 0}), 1e-5);
  // Mirrored at the up normal it rises as (2, 0, 2) and meets x = 10 at t = 3.5.
  EXPECT_LT(dist(proj.reflect_points[0], Vec3{10, -1, 12}), 1e-5);
  // The shorter normal mirrors less: r = (2, 0, -2) + 2 * 1.8 * (0, 0, 0.9) = (2, 0, 1.24).
  EXPECT_LT(dist(proj.shadow_points[3], Vec3{8, -1, 0}), 1e-5);
  EXPECT_LT(dist(proj.reflect_points[3], Vec3{10, -1, 5 + 3.5 * 1.24}), 1e-4);
}

TEST_F(LightTest, FaceFlagsNeedAllThreeVerticesLit) {
  uint8_t lit[6] = {1, 1, 1, 0, 1, 1};
  Vec3 reflect[6] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {9, 9, 9}, {5, 5, 5}, {5, 5, 5}};
  CubeLightProjection proj{};
  proj.vertex_lit = lit;
  proj.reflect_points = reflect;
  const MeshFace faces[5] = {
      {0, 1, 2, 1},  // all lit, glint face: flag 2
      {0, 1, 2, 0},  // all lit seam face: flag 1
      {0, 1, 3, 1},  // two lit: flag 0, no glint
      {3, 0, 1, 0},  // first vertex unlit
      {4, 5, 4, 1},  // degenerate mirrored triangle: the brightest glint
  };
  uint8_t* top = arena_top;
  cube_face_glints(&proj, 5, faces);
  EXPECT_EQ(proj.face_flags, top);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(proj.glint), top + 8);  // after 5 bytes, at the next multiple of 4
  const uint8_t flags[5] = {2, 1, 0, 0, 2};
  for (int f = 0; f < 5; ++f) EXPECT_EQ(proj.face_flags[f], flags[f]) << "face " << f;
  EXPECT_NEAR(proj.glint[0], 400.0 / (6.0 + 8.0), 1e-4);  // |(2,0,0) x (0,3,0)| = 6
  EXPECT_NEAR(proj.glint[4], 50.0, 1e-5);
}

TEST_F(LightTest, HighlightsSampleTheSpotlightAroundTheHalfVector) {
  Frame cam{};
  cam.origin = Vec3{0, -10, 0};
  const Vec3 ref{0, 0, 0};
  const Vec3 light{10, 0, 0};
  // l = (1, 0, 0), V = (0, -1, 0): H = (1, -1, 0) / sqrt 2; S = V x l along z.
  const float r = static_cast<float>(std::sqrt(0.5));
  const Vec3 normals[5] = {
      {r, -r, 0},    // the half vector: spotlight centre
      {-r, r, 0},    // facing away
      {r, r, 0},     // perpendicular to H: H . N = 0 is not facing
      {0, 0, 1},     // along S, at 90 degrees from H
      {0.6f, -0.8f, 0},
  };
  CubeHighlight hl{};
  // Whatever the memory held stays in entries that are not computed.
  std::memset(arena_top, 0xAB, 64);
  cube_highlights(&hl, 5, normals, &cam, &ref, &light);
  const uint8_t facing[5] = {1, 0, 0, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(hl.facing[i], facing[i]) << "normal " << i;
  EXPECT_NEAR(hl.uv[0].u, 128 * 256, 0.05);
  EXPECT_NEAR(hl.uv[0].v, 128 * 256, 0.05);
  // Normal 4 is 8.1 degrees off H within the view plane: T . N = 127 sin
  // of that angle away from the centre along u (the sign follows T = H x S),
  // v stays at the centre.
  const double off = 127.0 * std::sin(std::acos(0.6 * r + 0.8 * r));
  EXPECT_NEAR(std::fabs(hl.uv[4].u / 256.0 - 128.0), off, 1e-3);
  EXPECT_NEAR(hl.uv[4].v, 128 * 256, 0.05);
  uint32_t bits;
  std::memcpy(&bits, &hl.uv[1].u, 4);
  EXPECT_EQ(bits, 0xABABABABu);
}

TEST_F(LightTest, AnisoValuesProjectOntoTheScaledHalfVector) {
  Frame cam{};
  cam.origin = Vec3{0, -10, 0};
  const Vec3 ref{0, 0, 0};
  const Vec3 light{0, 0, 5};
  // l = (0, 0, 1), V = (0, -1, 0): H = (0, -1, 1) / sqrt 2 times 32512.
  const float r = static_cast<float>(std::sqrt(0.5));
  const Vec3 vectors[4] = {{0, -r, r}, {0, r, -r}, {1, 0, 0}, {0, 0, 1}};
  float* slot = nullptr;
  uint8_t* top = arena_top;
  aniso_values(&slot, 4, vectors, &cam, &ref, &light);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(slot), top);
  EXPECT_EQ(arena_top, top + 16);
  EXPECT_NEAR(slot[0], 32512.0, 0.05);
  EXPECT_NEAR(slot[1], -32512.0, 0.05);
  EXPECT_NEAR(slot[2], 0.0, 0.01);
  EXPECT_NEAR(slot[3], 32512.0 * r, 0.05);
}

TEST_F(LightTest, LightPoolRaysLeaveTheShadeDownItsAxis) {
  LatheMesh mesh{};
  LampPart parts[5] = {};
  for (LampPart& p : parts) p.mesh = &mesh;
  // The shade hangs at (3.5, -1, 10), its local -z pointing straight down,
  // turned a quarter around z (local x is world y).
  parts[LAMP_SHADE].frame = Frame{{3.5f, -1, 10}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  float coords[3][2] = {{0, 0}, {0.4f, 0}, {0, 0.3f}};
  Lamp lamp_record{};
  lamp_record.part_count = 5;
  lamp_record.parts = parts;
  lamp_record.pool.vertex_count = 3;
  lamp_record.pool.coords = coords;
  pool_project(&lamp_record, room);
  const Vec3* w = lamp_record.pool.world_points;
  EXPECT_LT(dist(w[0], Vec3{3.5f, -1, 0}), 1e-5);
  EXPECT_LT(dist(w[1], Vec3{3.5f, 3, 0}), 1e-5);    // 0.4 along world y per unit down
  EXPECT_LT(dist(w[2], Vec3{0.5f, -1, 0}), 1e-5);   // 0.3 along world -x
  // Tipped over, the same fan reaches a wall instead of the floor.
  parts[LAMP_SHADE].frame = Frame{{3.5f, -1, 10}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
  pool_project(&lamp_record, room);
  w = lamp_record.pool.world_points;
  EXPECT_LT(dist(w[0], Vec3{10, -1, 10}), 1e-5);
}

}  // namespace
