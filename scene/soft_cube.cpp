/*
 * Builds the two soft cubes and turns each one's eight simulated corner points into a drawn mesh.
 * One table for a rounded 8 x 8 patch is computed once per build and shared by every side of both
 * cubes. Building lays out points, edges, collision triangles, texture coordinates, shading and
 * faces in the arena, and posing then rewrites only render positions, vertices and normals.
 * Placing a cube resets its points' positions and velocities, so the drawn shape follows at the
 * next pose.
 */
#include "scene/soft_cube.h"

#include <cmath>

#include "core/arena.h"
#include "core/maths.h"
#include "render/vec3.h"
#include "scene/lamp.h"

SoftCube cubes[2];
// Shared by both cubes and read by every face pose, so it must be filled before the first pose.
FaceTemplate face_template;

namespace {

// Corner offset of point k from the centre.
inline double corner_sign(int32_t k, int32_t bit) { return (k & bit) ? -1.0 : 1.0; }

inline Vec3 load3(const float p[3]) { return Vec3{p[0], p[1], p[2]}; }
inline void store3(float p[3], const Vec3* v) {
  p[0] = v->x;
  p[1] = v->y;
  p[2] = v->z;
}

// The four corners of each side, as point numbers (c0, c1, c2, c3).
constexpr int32_t SIDE_CORNERS[6][4] = {
    {0, 1, 2, 3}, {0, 2, 4, 6}, {0, 4, 1, 5}, {7, 3, 5, 1}, {7, 5, 6, 4}, {7, 6, 3, 2},
};

// The twelve seam strips (a, step a, c, step c) along the cube's edges.
constexpr int32_t SEAM_STRIPS[12][4] = {
    {0, 1, 64, 8},    {64, 1, 128, 8},  {128, 1, 0, 8},   {255, -1, 56, 1},
    {327, 8, 63, -8}, {383, -1, 120, 1}, {71, 8, 319, -8}, {191, -1, 312, 1},
    {199, 8, 191, -8}, {192, 1, 256, 8}, {256, 1, 320, 8}, {320, 1, 192, 8},
};

// The eight corner faces closing the seams where three sides meet.
constexpr int32_t CORNER_FACES[8][3] = {
    {128, 64, 0},   {135, 56, 255},  {120, 383, 7},   {248, 63, 327},
    {184, 319, 71}, {312, 191, 199}, {376, 127, 263}, {320, 256, 192},
};

constexpr double GRID_STEP = 0.2857142857142857;  // 2 / 7
constexpr float GRID_HEIGHT = 1.2f;  // the float nearest 1.2, fixed when compiled
constexpr int32_t NEWTON_PASSES = 5;
constexpr double SHADE_STEP = 0.4487142857142857;  // 3.141 / 7
constexpr float SHADE_OPAQUE = 65280.0f;            // 255.0 in 8.8 fixed point

}  // namespace

// Stores each patch point relative to a side of length 2: u and v run across the side, bulge is
// the height above its plane.
void cube_template_build(FaceTemplate* tmpl) {
  float pt[64][3];
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      pt[i * 8 + j][0] = static_cast<float>(j * GRID_STEP - 1.0);
      pt[i * 8 + j][1] = static_cast<float>(i * GRID_STEP - 1.0);
      pt[i * 8 + j][2] = GRID_HEIGHT;
    }
  }
  // Newton steps onto the rounded cube x^4 + y^4 + z^4 = x^2 + y^2 + z^2.
  for (int32_t pass = 0; pass < NEWTON_PASSES; ++pass) {
    for (int32_t k = 0; k < 64; ++k) {
      const double x = pt[k][0], y = pt[k][1], z = pt[k][2];
      const double x2 = x * x, y2 = y * y, z2 = z * z;
      const double f = x2 * x2 + y2 * y2 + z2 * z2 - (x2 + y2 + z2);
      const double gx = 4 * x2 * x - 2 * x;
      const double gy = 4 * y2 * y - 2 * y;
      const double gz = 4 * z2 * z - 2 * z;
      // Dividing f by the squared gradient length gives the step along the gradient that cancels f
      // to first order. The step also pulls x and y inward: the corner (1, 1, 1.2) has x near
      // 0.955 after one pass. The patch therefore stops short of the cube's edge, leaving the gap
      // the seam strips fill.
      const double step = f / (gx * gx + gy * gy + gz * gz);
      pt[k][0] = static_cast<float>(x - gx * step);
      pt[k][1] = static_cast<float>(y - gy * step);
      pt[k][2] = static_cast<float>(z - gz * step);
    }
  }
  for (int32_t k = 0; k < 64; ++k) {
    const double x = pt[k][0], y = pt[k][1], z = pt[k][2];
    double nx = x * x * x - x / 2, ny = y * y * y - y / 2, nz = 2 * z * z * z - z;
    const double inv = 1.0 / std::sqrt(nx * nx + ny * ny + nz * nz);
    nx *= inv;
    ny *= inv;
    nz *= inv;
    FaceTemplateEntry* e = &tmpl->entry[k];
    // a and b are weights for the side's two diagonals, not its edges. On a parallelogram the
    // diagonals are the sum and difference of the edges, so a * e1 + b * e2 gives nx / 2 and ny /
    // 2 of the edges, which is nx and ny for edges of length 2.
    e->a = static_cast<float>((nx + ny) * 0.25);
    e->b = static_cast<float>((nx - ny) * 0.25);
    e->c = static_cast<float>(nz);
    e->u = static_cast<float>((x + 1) * 0.5);
    e->v = static_cast<float>((y + 1) * 0.5);
    e->bulge = static_cast<float>(z - 1);
  }
}

// Darkens the middle of each side: the first row and column keep 65280, while i = j = 3 gives 1 -
// 1.37, which the lower limit lifts to 0.3, or 19584.
void cube_shade_fill(float* shade) {
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      const double a = std::fmax(0.0, 1.2 * m_sin(i * SHADE_STEP));
      const double b = std::fmax(0.0, 1.2 * m_sin(j * SHADE_STEP));
      const float value = static_cast<float>(std::fmax(0.3, 1.0 - a * b) * SHADE_OPAQUE);
      for (int32_t f = 0; f < 6; ++f) shade[64 * f + 8 * i + j] = value;
    }
  }
}

// Joins two rows of eight vertices with 14 triangles and leaves the cursor behind the last one.
// The strip (0, 1, 64, 8) starts with (0, 64, 72) and (72, 1, 0).
void cube_seam_strip(MeshFace** cursor, int32_t a, int32_t step_a, int32_t c, int32_t step_c) {
  MeshFace* out = *cursor;
  for (int32_t k = 0; k < 7; ++k) {
    *out++ = MeshFace{a, c, c + step_c, 0};
    *out++ = MeshFace{c + step_c, a + step_a, a, 0};
    a += step_a;
    c += step_c;
  }
  *cursor = out;
}

void cube_build(SoftCube* cube) {
  cube->point_count = CUBE_POINTS;
  cube->points = static_cast<MassPoint*>(arena_alloc(sizeof(MassPoint) * CUBE_POINTS, alignof(MassPoint)));
  for (int32_t k = 0; k < CUBE_POINTS; ++k) {
    MassPoint* p = &cube->points[k];
    p->pos[0] = corner_sign(k, 1);
    p->pos[1] = corner_sign(k, 2);
    p->pos[2] = corner_sign(k, 4);
  }

  // Edges and collision triangles from the four corners with an odd number of
  // set bits; each triangle's (p2 - p0) x (p1 - p0) points out of the body.
  cube->edge_count = CUBE_EDGES;
  cube->edges = static_cast<CubeEdge*>(arena_alloc(sizeof(CubeEdge) * CUBE_EDGES, alignof(CubeEdge)));
  cube->triangle_count = CUBE_TRIANGLES;
  cube->triangles = static_cast<CollisionTriangle*>(
      arena_alloc(sizeof(CollisionTriangle) * CUBE_TRIANGLES, alignof(CollisionTriangle)));
  static constexpr int32_t ODD[4] = {1, 2, 4, 7};
  static constexpr int32_t G[3] = {1, 2, 4};
  static constexpr int32_t F[3] = {4, 1, 2};
  int32_t n = 0;
  // Every cube edge joins an odd corner to an even one, so three edges from each odd corner give
  // all twelve once. The triangles split each side along the diagonal between its even corners.
  // For e = 1, k = 0 the points are 1, 5, 0 and the cross product is (0, 4, 0), outward at y = 1;
  // swapping F and G would turn the normals inward.
  for (int32_t e : ODD) {
    for (int32_t k = 0; k < 3; ++k, ++n) {
      cube->edges[n] = CubeEdge{&cube->points[e], &cube->points[e ^ G[k]]};
      CollisionTriangle* t = &cube->triangles[n];
      t->p0 = &cube->points[e];
      t->p1 = &cube->points[e ^ F[k]];
      t->p2 = &cube->points[e ^ G[k]];
    }
  }

  cube->vertex_count = CUBE_VERTICES;
  cube->vertices = static_cast<Vec3*>(arena_alloc4(sizeof(Vec3) * CUBE_VERTICES));
  cube->normals = static_cast<Vec3*>(arena_alloc4(sizeof(Vec3) * CUBE_VERTICES));

  cube_template_build(&face_template);
  // Needs the points, the vertex and normal arrays and the template; the texture coordinates below
  // read the vertices it writes.
  cube_pose(cube, 0.0f);

  // The texture is fixed to the built shape, so it sticks to the body as it
  // deforms.
  cube->texcoords = static_cast<TexCoord*>(arena_alloc4(sizeof(TexCoord) * CUBE_VERTICES));
  for (int32_t i = 0; i < CUBE_VERTICES; ++i) {
    const Vec3* v = &cube->vertices[i];
    // A sum x + z of 0 maps to 32640, the middle of the range, and a sum of 1 to 45440.
    cube->texcoords[i].u = static_cast<float>(((static_cast<double>(v->x) + v->z) * 50 + 127.5) * 256);
    cube->texcoords[i].v = static_cast<float>(((static_cast<double>(v->y) + v->z) * 50 + 127.5) * 256);
  }

  cube->shade = static_cast<float*>(arena_alloc4(sizeof(float) * CUBE_VERTICES));
  cube_shade_fill(cube->shade);

  cube->face_count = CUBE_FACES;
  cube->faces = static_cast<MeshFace*>(arena_alloc4(sizeof(MeshFace) * CUBE_FACES));
  MeshFace* out = cube->faces;
  // The grids write 588 faces, the strips 168 and the corners 8, so CUBE_FACES must cover 764.
  for (int32_t f = 0; f < 6; ++f) {
    const int32_t base = 64 * f;
    for (int32_t r = 0; r < 7; ++r) {
      for (int32_t c = 0; c < 7; ++c) {
        const int32_t v00 = base + 8 * r + c;
        const int32_t v01 = v00 + 1;
        const int32_t v10 = v00 + 8;
        const int32_t v11 = v00 + 9;
        *out++ = MeshFace{v00, v01, v11, 1};
        *out++ = MeshFace{v11, v10, v00, 1};
      }
    }
  }
  for (const auto& strip : SEAM_STRIPS) cube_seam_strip(&out, strip[0], strip[1], strip[2], strip[3]);
  for (const auto& corner : CORNER_FACES) *out++ = MeshFace{corner[0], corner[1], corner[2], 0};
}

// Restores the undeformed shape around (x, y, z) at rest, so a push has to be set after this call.
void cube_place(SoftCube* cube, double x, double y, double z) {
  for (int32_t k = 0; k < cube->point_count; ++k) {
    MassPoint* p = &cube->points[k];
    p->pos[0] = x + corner_sign(k, 1);
    p->pos[1] = y + corner_sign(k, 2);
    p->pos[2] = z + corner_sign(k, 4);
    p->vel[0] = p->vel[1] = p->vel[2] = 0.0;
  }
}

void cube_pose(SoftCube* cube, float fraction) {
  MassPoint* pts = cube->points;
  for (int32_t k = 0; k < cube->point_count; ++k) point_interpolate(&pts[k], fraction);

  // Corner pull: the drawn body is shrunk to nine tenths along each main
  // diagonal, on the render positions only.
  for (int32_t k = 3; k >= 0; --k) {
    // Points k and 7 - k are opposite corners, so four passes move each point once. A corner at 1
    // facing one at -1 moves to 1 - 0.05 * 2 = 0.9.
    Vec3 near_corner = load3(pts[k].render_pos);
    Vec3 far_corner = load3(pts[7 - k].render_pos);
    Vec3 d;
    vec3_diff(&d, &far_corner, &near_corner);
    vec3_add_scaled(&near_corner, &d, 0.05f);
    vec3_add_scaled(&far_corner, &d, -0.05f);
    store3(pts[k].render_pos, &near_corner);
    store3(pts[7 - k].render_pos, &far_corner);
  }

  for (int32_t f = 0; f < 6; ++f) {
    const int32_t* c = SIDE_CORNERS[f];
    cube_face_pose(cube->vertices + 64 * f, cube->normals + 64 * f, pts[c[0]].render_pos,
                   pts[c[1]].render_pos, pts[c[2]].render_pos, pts[c[3]].render_pos);
  }
}

// Blends the corners bilinearly, v from c0 to c1 and u from c0 to c2, then lifts the point along
// the side's normal. Corners c0 and c3 must be diagonal opposites, in an order that makes e1 x e2
// point outward.
void cube_face_pose(Vec3* vertices, Vec3* normals, const float c0[3], const float c1[3],
                    const float c2[3], const float c3[3]) {
  const Vec3 k0 = load3(c0), k1 = load3(c1), k2 = load3(c2), k3 = load3(c3);
  Vec3 e1, e2, n, d10, d32;
  vec3_diff(&e1, &k3, &k0);
  vec3_diff(&e2, &k2, &k1);
  vec3_cross(&n, &e1, &e2);
  // For a side of length 2 the cross product has length 8, so n becomes a unit vector. It grows
  // with the side's area: at length 1.8 it is 0.81, and the bulge shrinks with it.
  vec3_scale(&n, 0.125f);
  vec3_diff(&d10, &k1, &k0);
  vec3_diff(&d32, &k3, &k2);
  for (int32_t k = 0; k < 64; ++k) {
    const FaceTemplateEntry* t = &face_template.entry[k];
    Vec3 p = k0, q = k2, pq;
    vec3_add_scaled(&p, &d10, t->v);
    vec3_add_scaled(&q, &d32, t->v);
    vec3_diff(&pq, &q, &p);
    Vec3 r = p;
    vec3_add_scaled(&r, &pq, t->u);
    vec3_add_scaled(&r, &n, t->bulge);
    vertices[k] = r;
    Vec3 normal;
    vec3_scaled(&normal, &e1, t->a);
    vec3_add_scaled(&normal, &e2, t->b);
    vec3_add_scaled(&normal, &n, t->c);
    // Stored without normalising, so its length varies with the side's size and deformation.
    normals[k] = normal;
  }
}
