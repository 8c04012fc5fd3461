/*
 * Checks the soft cube in stages: the 8 by 8 template shared by its six sides, the links between
 * its corners, the closed mesh, and the vertices and normals that follow the corners. Vertex 64 *
 * side + k belongs to template entry k, which is how the tests pick out rims, middles and seams.
 * Every test gets a fresh arena and round-down arithmetic from the fixture and builds its own cube
 * or template. The posing tests keep the order build, place, pose, because a pose is computed from
 * the corners' current position and velocity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "scene/soft_cube.h"
#include "scene_fixture.h"

namespace {

using SoftCubeTest = SceneTest;

TEST_F(SoftCubeTest, TemplateLiesOnTheRoundedSurface) {
  FaceTemplate t;
  cube_template_build(&t);
  const FaceTemplateEntry& e0 = t.entry[0];
  EXPECT_NEAR(e0.u, 0.0275, 1e-4);
  EXPECT_NEAR(e0.v, 0.0275, 1e-4);
  EXPECT_NEAR(e0.bulge, 0.0789, 1e-4);
  // Entry 27 is row 3, column 3, one of the four entries next to the middle, where the bulge is
  // smallest.
  const FaceTemplateEntry& e27 = t.entry[27];
  EXPECT_NEAR(e27.u, 0.422, 1e-3);
  EXPECT_NEAR(e27.v, 0.422, 1e-3);
  EXPECT_NEAR(e27.bulge, 0.0224, 1e-4);
  // Both seeds lie on the wrong side of the expected range 0.022 to 0.169, so the first entry
  // replaces them.
  float lo = 1, hi = 0;
  for (const FaceTemplateEntry& e : t.entry) {
    lo = std::fmin(lo, e.bulge);
    hi = std::fmax(hi, e.bulge);
    // Back in the template's own coordinates the point satisfies
    // x^4 + y^4 + z^4 = x^2 + y^2 + z^2, and its normal coefficients come
    // from a unit normal.
    const double x = e.u * 2.0 - 1, y = e.v * 2.0 - 1, z = e.bulge + 1.0;
    // For entry 0, x = y = 2 * 0.0275 - 1 = -0.945 and z = 1.0789, and both sums come to about
    // 2.950.
    EXPECT_NEAR(x * x * x * x + y * y * y * y + z * z * z * z - (x * x + y * y + z * z), 0, 1e-5);
    const double nx = 2 * (e.a + e.b), ny = 2 * (e.a - e.b);
    EXPECT_NEAR(nx * nx + ny * ny + double(e.c) * e.c, 1.0, 1e-5);
    EXPECT_GT(e.c, 0.0f);
  }
  EXPECT_NEAR(lo, 0.022, 1e-3);
  EXPECT_NEAR(hi, 0.169, 1e-3);
  // Symmetric under swapping x and y: entry (i, j) mirrors entry (j, i).
  EXPECT_FLOAT_EQ(t.entry[1 * 8 + 5].u, t.entry[5 * 8 + 1].v);
  // Solving the two lines above for a and b gives a = (nx + ny) / 4 and b = (nx - ny) / 4, so
  // swapping x and y keeps a and flips the sign of b.
  EXPECT_FLOAT_EQ(t.entry[1 * 8 + 5].a, t.entry[5 * 8 + 1].a);
  EXPECT_FLOAT_EQ(t.entry[1 * 8 + 5].b, -t.entry[5 * 8 + 1].b);
}

TEST_F(SoftCubeTest, BuildLinksEdgesAndTriangles) {
  SoftCube cube{};
  cube_build(&cube);
  ASSERT_EQ(cube.edge_count, 12);
  ASSERT_EQ(cube.triangle_count, 12);
  // Edges start at corners 1, 2, 4 and 7 and end at the corner with bit 0, 1 or 2 flipped. Each
  // edge joins one of these four to one of the other four, so none is listed twice.
  const int want_edges[12][2] = {{1, 0}, {1, 3}, {1, 5}, {2, 3}, {2, 0}, {2, 6},
                                 {4, 5}, {4, 6}, {4, 0}, {7, 6}, {7, 5}, {7, 3}};
  // A triangle is half a side: one of corners 1, 2, 4, 7 with two of its neighbours. {1, 5, 0} and
  // {4, 0, 5} share the diagonal 0-5 and run along it in opposite directions, which keeps one
  // winding.
  const int want_tris[12][3] = {{1, 5, 0}, {1, 0, 3}, {1, 3, 5}, {2, 6, 3}, {2, 3, 0}, {2, 0, 6},
                                {4, 0, 5}, {4, 5, 6}, {4, 6, 0}, {7, 3, 6}, {7, 6, 5}, {7, 5, 3}};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(cube.edges[i].first - cube.points, want_edges[i][0]) << "edge " << i;
    EXPECT_EQ(cube.edges[i].second - cube.points, want_edges[i][1]) << "edge " << i;
    EXPECT_EQ(cube.triangles[i].p0 - cube.points, want_tris[i][0]) << "triangle " << i;
    EXPECT_EQ(cube.triangles[i].p1 - cube.points, want_tris[i][1]) << "triangle " << i;
    EXPECT_EQ(cube.triangles[i].p2 - cube.points, want_tris[i][2]) << "triangle " << i;
  }
}

TEST_F(SoftCubeTest, FacesFormAClosedSurface) {
  SoftCube cube{};
  cube_build(&cube);
  // Six grids of 7 * 7 * 2 triangles give 588, twelve seams of 7 * 2 give 168 and eight corners
  // give 8, in total 764.
  ASSERT_EQ(cube.face_count, 764);
  ASSERT_EQ(cube.vertex_count, 384);
  const MeshFace& f0 = cube.faces[0];
  EXPECT_EQ(f0.a, 0);
  EXPECT_EQ(f0.b, 1);
  EXPECT_EQ(f0.c, 9);
  EXPECT_EQ(f0.glint, 1);
  // The first face after the grids is a seam: vertex 0 is on side 0, vertices 64 and 72 on side 1.
  const MeshFace& f588 = cube.faces[588];
  EXPECT_EQ(f588.a, 0);
  EXPECT_EQ(f588.b, 64);
  EXPECT_EQ(f588.c, 72);
  EXPECT_EQ(f588.glint, 0);
  // A corner triangle, joining entry 0 of sides 5, 4 and 3.
  const MeshFace& last = cube.faces[763];
  EXPECT_EQ(last.a, 320);
  EXPECT_EQ(last.b, 256);
  EXPECT_EQ(last.c, 192);
  EXPECT_EQ(last.glint, 0);
  for (int i = 0; i < 764; ++i) EXPECT_EQ(cube.faces[i].glint, i < 588 ? 1 : 0) << "face " << i;

  // Every directed edge appears once and its reverse once: the grids, seams
  // and corners close the body without holes and with one orientation.
  std::map<std::pair<int, int>, int> directed;
  for (int i = 0; i < 764; ++i) {
    const int v[3] = {cube.faces[i].a, cube.faces[i].b, cube.faces[i].c};
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(v[k], 0);
      ASSERT_LT(v[k], 384);
      ++directed[{v[k], v[(k + 1) % 3]}];
    }
  }
  for (const auto& [edge, count] : directed) {
    // A count of 2 would mean two neighbouring faces wound in opposite ways; a missing reverse
    // would mean a hole.
    EXPECT_EQ(count, 1) << edge.first << "->" << edge.second;
    // Looks up with count() because operator[] would insert the missing edge into the map being
    // walked.
    EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << "->" << edge.second;
  }

  // Seen from outside the faces wind the same way as the normals point.
  int outward = 0;
  for (int i = 0; i < 764; ++i) {
    const Vec3& a = cube.vertices[cube.faces[i].a];
    const Vec3& b = cube.vertices[cube.faces[i].b];
    const Vec3& c = cube.vertices[cube.faces[i].c];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    // Vertex a serves as the outward direction, which works only while the origin is inside the
    // body, as it is before any placing.
    if (nx * a.x + ny * a.y + nz * a.z > 0) ++outward;
  }
  // Either winding passes as long as all faces share it.
  EXPECT_TRUE(outward == 0 || outward == 764) << outward;
}

TEST_F(SoftCubeTest, ShadeIsOpaqueAtTheRimAndThinInTheMiddle) {
  SoftCube cube{};
  cube_build(&cube);
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(cube.shade[64 * f + 0], 65280.0f) << "side " << f;
    EXPECT_FLOAT_EQ(cube.shade[64 * f + 27], 0.3f * 65280.0f) << "side " << f;
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(cube.shade[64 * f + k], 65280.0f);
      EXPECT_EQ(cube.shade[64 * f + 8 * k], 65280.0f);
      // The last row only has to come close to full shade, while the first row and column must
      // match exactly.
      EXPECT_GT(cube.shade[64 * f + 56 + k], 0.99f * 65280.0f);
    }
  }
  for (int v = 0; v < 384; ++v) {
    // The slack of 0.01 is about five float steps at 19584, enough for the rounding of the
    // product.
    EXPECT_GE(cube.shade[v], 0.3f * 65280.0f - 0.01f);
    EXPECT_LE(cube.shade[v], 65280.0f);
  }
}

TEST_F(SoftCubeTest, PlaceSetsCornersAtRest) {
  SoftCube cube{};
  cube_build(&cube);
  // Leaves a corner moving, so the test fails if placing sets positions but keeps old velocities.
  cube.points[5].vel[1] = 3.0;
  cube_place(&cube, 4, 2, 2);
  for (int k = 0; k < 8; ++k) {
    // A set bit in k means the minus side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 has
    // bits 0 and 2, so it lands at (3, 3, 1).
    const double want[3] = {4.0 + ((k & 1) ? -1 : 1), 2.0 + ((k & 2) ? -1 : 1), 2.0 + ((k & 4) ? -1 : 1)};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(cube.points[k].pos[i], want[i]) << "corner " << k;
      EXPECT_EQ(cube.points[k].vel[i], 0.0) << "corner " << k;
    }
  }
  EXPECT_EQ(cube.points[0].pos[0], 5.0);
  EXPECT_EQ(cube.points[0].pos[2], 3.0);
  EXPECT_EQ(cube.points[7].pos[0], 3.0);
  EXPECT_EQ(cube.points[7].pos[1], 1.0);
}

TEST_F(SoftCubeTest, PosedRestCubeIsPulledToNineTenths) {
  SoftCube cube{};
  cube_build(&cube);
  cube_place(&cube, 0, 0, 0);
  cube_pose(&cube, 0.0f);
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(std::fabs(cube.points[k].render_pos[i]), 0.9f, 1e-6) << "corner " << k;
  // Side 0 is the top: outward direction (0, 0, 0.81), so each vertex sits
  // 0.81 * bulge above the corners' plane and its normal's z is 0.81 * c.
  for (int k = 0; k < 64; ++k) {
    const FaceTemplateEntry& t = face_template.entry[k];
    // Entry 0 gives 0.9 + 0.81 * 0.0789 = 0.964, entry 27 only 0.918.
    EXPECT_NEAR(cube.vertices[k].z, 0.9 + 0.81 * t.bulge, 1e-5) << "vertex " << k;
    EXPECT_NEAR(cube.normals[k].z, 0.81 * t.c, 1e-5) << "vertex " << k;
  }
  // Every normal of the rest shape points outwards and is 0.81 to 0.9 long.
  for (int v = 0; v < 384; ++v) {
    const Vec3& p = cube.vertices[v];
    const Vec3& n = cube.normals[v];
    // The position can stand in for the outward direction because the cube was placed around the
    // origin.
    EXPECT_GT(p.x * n.x + p.y * n.y + p.z * n.z, 0.0f) << "vertex " << v;
    const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    EXPECT_GE(len, 0.809) << "vertex " << v;
    EXPECT_LE(len, 0.901) << "vertex " << v;
  }
  // The normals follow the mesh: each agrees with the area-weighted normal of
  // the faces around its vertex.
  std::vector<double> around(3 * 384, 0.0);
  for (int i = 0; i < 764; ++i) {
    const MeshFace& f = cube.faces[i];
    const Vec3& a = cube.vertices[f.a];
    const Vec3& b = cube.vertices[f.b];
    const Vec3& c = cube.vertices[f.c];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    // Left unnormalised: the length is twice the face's area, which supplies the weighting.
    const double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    for (int v : {f.a, f.b, f.c})
      for (int k = 0; k < 3; ++k) around[3 * v + k] += n[k];
  }
  double worst = 1;
  for (int v = 0; v < 384; ++v) {
    const Vec3& n = cube.normals[v];
    const double* m = &around[3 * v];
    const double dot = n.x * m[0] + n.y * m[1] + n.z * m[2];
    const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z) *
                       std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // The absolute value makes the result independent of the winding. The limit 0.95 allows about
    // 18 degrees between the two normals.
    worst = std::fmin(worst, std::fabs(dot) / len);
  }
  EXPECT_GT(worst, 0.95) << worst;
}

TEST_F(SoftCubeTest, PoseExtrapolatesAndKeepsTheDiagonalMidpoints) {
  SoftCube cube{};
  cube_build(&cube);
  cube_place(&cube, 1, 2, 3);
  // Velocities differ from corner to corner, so pairing the wrong corners or skipping the
  // extrapolation would show.
  for (int k = 0; k < 8; ++k) {
    cube.points[k].vel[0] = 0.1 * k;
    cube.points[k].vel[2] = -0.05 * k;
  }
  cube_pose(&cube, 0.5f);
  // Corners k and 7 - k differ in all three bits, so they are the ends of a body diagonal. For k =
  // 0 in x, the extrapolated ends are 2 and 0.35; the midpoint stays at 1.175 and the span shrinks
  // from 1.65 to 1.485, giving 1.9175 and 0.4325.
  for (int k = 0; k < 4; ++k) {
    const MassPoint& a = cube.points[k];
    const MassPoint& b = cube.points[7 - k];
    for (int i = 0; i < 3; ++i) {
      const double ea = a.pos[i] + 0.5 * a.vel[i], eb = b.pos[i] + 0.5 * b.vel[i];
      EXPECT_NEAR(a.render_pos[i] + b.render_pos[i], ea + eb, 1e-5);
      EXPECT_NEAR(b.render_pos[i] - a.render_pos[i], 0.9 * (eb - ea), 1e-5);
    }
    // pos and vel are left alone.
    EXPECT_NEAR(a.vel[0], 0.1 * k, 1e-15);
  }
  EXPECT_EQ(cube.points[0].pos[0], 2.0);
}

TEST_F(SoftCubeTest, TextureCoordinatesStayOnTheTexture) {
  SoftCube cube{};
  cube_build(&cube);
  // Copied before placing and posing, since those work on the same cube.
  std::vector<TexCoord> built(cube.texcoords, cube.texcoords + 384);
  cube_place(&cube, 5, 5, 5);
  cube.points[3].vel[0] = 0.4;
  cube_pose(&cube, 0.7f);
  for (int v = 0; v < 384; ++v) {
    // Fixed at construction: placing and posing do not move them.
    EXPECT_EQ(cube.texcoords[v].u, built[v].u);
    EXPECT_EQ(cube.texcoords[v].v, built[v].v);
    EXPECT_GT(built[v].u, 0.0f);
    EXPECT_LT(built[v].u, 65536.0f);
    EXPECT_GT(built[v].v, 0.0f);
    EXPECT_LT(built[v].v, 65536.0f);
  }
  // The top side's centre (x = y = 0 in the built shape, z near 0.9 + 0.81 *
  // 0.022) maps near texel 127.5 + 50 z.
  const float u_centre = (cube.texcoords[27].u + cube.texcoords[36].u) / 2;
  // Dividing by 256 turns the coordinate into texels; the expected value is about 173.4. Entries
  // 27 and 36 lie on opposite sides of the middle, so their mean stands for the centre.
  EXPECT_NEAR(u_centre / 256, 127.5 + 50 * (0.9 + 0.81 * 0.0224), 1.0);
}

}  // namespace
