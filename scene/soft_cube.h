// The soft cubes: eight mass points at the corners of a cube of edge 2, drawn
// as a cushion-like box of six bulging 8 x 8 sides closed by seam strips.
//
// Corner k sits at (sx, sy, sz) from the centre, sx = -1 when bit 0 of k is
// set and +1 otherwise, sy likewise from bit 1 and sz from bit 2.
#pragma once
#include <cstdint>

#include "render/scene_types.h"
#include "scene/physics.h"

struct CubeEdge {
  MassPoint* first;
  MassPoint* second;
};

// A side half of the cube for edge-against-triangle contacts. The point
// references are fixed at construction; the rest is recomputed every tick by
// triangle_setup.
struct CollisionTriangle {
  MassPoint* p0;
  MassPoint* p1;
  MassPoint* p2;
  DVec3 normal;     // unit, out of the body
  int32_t axis;     // dominant axis of the normal: 0, 1 or 2
  double line[3][3];  // L0, L1, L2 as (a, b, c): barycentric weight a u + b v + c
};

// One grid point of a side: where it lies on the side (u, v in 0..1), how far
// it bulges out, and its normal as coefficients of the side's diagonals and
// outward direction.
struct FaceTemplateEntry {
  float u, v, bulge;
  float a, b, c;
};

struct FaceTemplate {
  FaceTemplateEntry entry[64];  // row i, column j at i * 8 + j
};

constexpr int32_t CUBE_POINTS = 8;
constexpr int32_t CUBE_EDGES = 12;
constexpr int32_t CUBE_TRIANGLES = 12;
constexpr int32_t CUBE_VERTICES = 384;
constexpr int32_t CUBE_FACES = 764;
constexpr int32_t CUBE_GRID_FACES = 588;

extern SoftCube cubes[2];
extern FaceTemplate face_template;

// Allocates the cube's arrays from the arena and fills everything except the
// bounds, the centre and the renderer's per-frame records. Also recomputes
// face_template (the same values on every call).
void cube_build(SoftCube* cube);
// Recomputes the face template: five Newton passes onto the rounded-cube
// surface, then the normal coefficients and side coordinates.
void cube_template_build(FaceTemplate* tmpl);
// Opacity of the surface texture for all 384 vertices (the same 8 x 8 pattern
// on every side), 65280 = fully opaque.
void cube_shade_fill(float* shade);
// Appends 7 steps of two seam faces each at *cursor and advances it.
void cube_seam_strip(MeshFace** cursor, int32_t a, int32_t step_a, int32_t c, int32_t step_c);
// Puts the corners around the centre at rest.
void cube_place(SoftCube* cube, double x, double y, double z);
// The per-frame pose: render_pos of the corners for the fraction of the tick,
// pulled in to nine tenths along the main diagonals, then the 384 vertices and
// normals of the six sides.
void cube_pose(SoftCube* cube, float fraction);
// One side's 64 vertices and normals from its four corner render positions.
void cube_face_pose(Vec3* vertices, Vec3* normals, const float c0[3], const float c1[3],
                    const float c2[3], const float c3[3]);
