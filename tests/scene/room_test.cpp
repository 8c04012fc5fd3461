/*
 * Checks the room's static geometry after room_build: six rectangular surfaces, each a grid of
 * vertices with quads, an inward normal and texture scales. The first test compares all surfaces
 * with a table and tests that vertices lie in their plane and indices stay in range. The second
 * follows the floor's grid from corner to corner to fix the order of vertices, texture coordinates
 * and quad corners. room_build must run first, since both tests only read room_quads.
 */
#include <gtest/gtest.h>

#include "scene/room.h"
#include "scene_fixture.h"

namespace {

using RoomTest = SceneTest;

TEST_F(RoomTest, SurfacesHaveTheirGridsAndInwardNormals) {
  room_build();
  struct Want {
    int vertices, quads;
    float normal[3];
    float scale_u, scale_v;
  };
  // A grid of n by n vertices has (n - 1) * (n - 1) quads: 8 gives 64 and 49, 4 gives 16 and 9, 3
  // gives 9 and 4. The scales are 63 over a squared side, with sides 13, 18 and 20. An offset's
  // dot product with the whole side, times the scale, thus runs from 0 to 63: 13 * 13 * 63 / 169 =
  // 63.
  const Want want[6] = {
      {64, 49, {0, 0, 1}, 63.0f / 169, 63.0f / 324},   // floor
      {16, 9, {1, 0, 0}, 63.0f / 324, 63.0f / 400},    // wall x = -3
      {16, 9, {0, 1, 0}, 63.0f / 400, 63.0f / 169},    // wall y = -10
      {9, 4, {0, 0, -1}, 63.0f / 324, 63.0f / 169},    // ceiling
      {16, 9, {-1, 0, 0}, 63.0f / 400, 63.0f / 324},   // wall x = 10
      {16, 9, {0, -1, 0}, 63.0f / 169, 63.0f / 400},   // wall y = 8
  };
  for (int s = 0; s < 6; ++s) {
    const RoomQuad& q = room_quads[s];
    EXPECT_EQ(q.vertex_count, want[s].vertices) << "surface " << s;
    EXPECT_EQ(q.quad_count, want[s].quads) << "surface " << s;
    // Unit up to the last bit (round-down arithmetic).
    EXPECT_NEAR(q.normal.x, want[s].normal[0], 1e-7) << "surface " << s;
    EXPECT_NEAR(q.normal.y, want[s].normal[1], 1e-7) << "surface " << s;
    EXPECT_NEAR(q.normal.z, want[s].normal[2], 1e-7) << "surface " << s;
    EXPECT_FLOAT_EQ(q.scale_u, want[s].scale_u) << "surface " << s;
    EXPECT_FLOAT_EQ(q.scale_v, want[s].scale_v) << "surface " << s;
    EXPECT_EQ(q.light_base[0], nullptr);
    // Every vertex lies on the surface's plane inside the room box, and every
    // quad index names a vertex.
    for (int v = 0; v < q.vertex_count; ++v) {
      const Vec3& p = q.vertices[v];
      const double off = (p.x - q.origin.x) * q.normal.x + (p.y - q.origin.y) * q.normal.y +
                         (p.z - q.origin.z) * q.normal.z;
      EXPECT_EQ(off, 0.0) << "surface " << s << " vertex " << v;
      EXPECT_TRUE(p.x >= -3 && p.x <= 10 && p.y >= -10 && p.y <= 8 && p.z >= 0 && p.z <= 20);
    }
    for (int k = 0; k < q.quad_count; ++k)
      for (int i = 0; i < 4; ++i) {
        EXPECT_GE(q.quads[k].index[i], 0);
        EXPECT_LT(q.quads[k].index[i], q.vertex_count);
      }
  }
}

TEST_F(RoomTest, FloorCornersAndTextureCoordinates) {
  room_build();
  const RoomQuad& floor = room_quads[0];
  const Vec3& v0 = floor.vertices[0];
  EXPECT_EQ(v0.x, -3.0f);
  EXPECT_EQ(v0.y, -10.0f);
  EXPECT_EQ(v0.z, 0.0f);
  // Texture coordinates run against the grid: 65024 at the origin corner and 0 at the far end of
  // each direction.
  EXPECT_EQ(floor.texcoords[0].u, 65024.0f);
  EXPECT_EQ(floor.texcoords[0].v, 65024.0f);
  const Vec3& v63 = floor.vertices[63];
  EXPECT_FLOAT_EQ(v63.x, 10.0f);
  EXPECT_FLOAT_EQ(v63.y, 8.0f);
  EXPECT_EQ(v63.z, 0.0f);
  EXPECT_EQ(floor.texcoords[63].u, 0.0f);
  EXPECT_EQ(floor.texcoords[63].v, 0.0f);
  // Row-major: vertex 7 ends the first row along U, vertex 8 starts the next.
  EXPECT_FLOAT_EQ(floor.vertices[7].x, 10.0f);
  // Eight rows have seven gaps, so the second row lies 18 / 7 further along y, at about -7.43.
  EXPECT_FLOAT_EQ(floor.vertices[8].y, -10.0f + 18.0f / 7);
  EXPECT_EQ(floor.texcoords[7].u, 0.0f);
  EXPECT_EQ(floor.texcoords[7].v, 65024.0f);
  EXPECT_EQ(floor.texcoords[56].u, 65024.0f);
  EXPECT_EQ(floor.texcoords[56].v, 0.0f);
  // The first quad: (v[1][0], v[1][1], v[0][1], v[0][0]).
  const int want[4] = {8, 9, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(floor.quads[0].index[i], want[i]);
  // Quad 48 is row 6, column 6 of the 7 by 7 quads. Its corners are 7 * 8 + 6 = 62, then 63, and 6
  // * 8 + 7 = 55, then 54.
  const int last[4] = {62, 63, 55, 54};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(floor.quads[48].index[i], last[i]);
}

}  // namespace
