// Mass-spring dynamics of the soft bodies, in double precision.
//
// A tick first moves every point by its velocity (cube_integrate, rope_step),
// then springs, contacts and limits change velocities only, each taking effect
// at once for the calls that follow. All points have equal mass, so nothing is
// divided by a mass; velocities are displacements per tick.
#pragma once
#include <cmath>
#include <cstdint>

#include "render/scene_types.h"

struct DVec3 {
  double x, y, z;
};

// ---- double-precision vector operations (in place on the first argument
// unless an output comes first) ----
inline void dvec3_copy(DVec3* out, const DVec3* a) { *out = *a; }
inline void dvec3_set(DVec3* out, double x, double y, double z) { *out = DVec3{x, y, z}; }
inline void dvec3_zero(DVec3* a) { *a = DVec3{0.0, 0.0, 0.0}; }
inline void dvec3_add(DVec3* a, const DVec3* b) {
  a->x += b->x;
  a->y += b->y;
  a->z += b->z;
}
inline void dvec3_sum(DVec3* out, const DVec3* a, const DVec3* b) {
  *out = DVec3{a->x + b->x, a->y + b->y, a->z + b->z};
}
inline void dvec3_sub(DVec3* a, const DVec3* b) {
  a->x -= b->x;
  a->y -= b->y;
  a->z -= b->z;
}
inline void dvec3_diff(DVec3* out, const DVec3* a, const DVec3* b) {
  *out = DVec3{a->x - b->x, a->y - b->y, a->z - b->z};
}
inline void dvec3_scale(DVec3* a, double s) {
  a->x *= s;
  a->y *= s;
  a->z *= s;
}
inline void dvec3_scaled(DVec3* out, const DVec3* a, double s) {
  *out = DVec3{a->x * s, a->y * s, a->z * s};
}
inline void dvec3_add_scaled(DVec3* a, const DVec3* b, double s) {
  a->x += b->x * s;
  a->y += b->y * s;
  a->z += b->z * s;
}
inline double dvec3_dot(const DVec3* a, const DVec3* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}
// out = a x b; out may be a or b.
inline void dvec3_cross(DVec3* out, const DVec3* a, const DVec3* b) {
  *out = DVec3{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}
inline double dvec3_length(const DVec3* a) { return std::sqrt(dvec3_dot(a, a)); }
// a *= 1 / |a|; a zero vector gives non-finite components.
inline void dvec3_normalize(DVec3* a) { dvec3_scale(a, 1.0 / dvec3_length(a)); }

// Moving between a MassPoint's double[3] fields and DVec3.
inline void dvec3_load(DVec3* out, const double v[3]) { *out = DVec3{v[0], v[1], v[2]}; }
inline void dvec3_store(double v[3], const DVec3* a) {
  v[0] = a->x;
  v[1] = a->y;
  v[2] = a->z;
}

// ---- constants of the cube dynamics ----
constexpr double CUBE_GRAVITY = 0.005;           // subtracted from vel.z per tick
constexpr double CUBE_EDGE_REST = 2.0;           // edge spring rest length
constexpr double CUBE_DIAGONAL_REST = 2.8284;    // face-diagonal rest length (exactly this)
constexpr double CUBE_STIFFNESS = 0.2;
constexpr double CUBE_DAMPING = 0.025;
constexpr double CUBE_BOUNDS_MARGIN = 0.5;       // added to the point bounds on every side
constexpr double CONFINE_FLOOR = 0.0;            // z
constexpr double CONFINE_WALL = 10.0;            // |x| and |y|
constexpr double CONFINE_FRICTION = 0.3;         // kept of the other two components at a limit
constexpr double SPRING_DEAD_ZONE = 1e-10;       // squared distance without spring force
constexpr double COLLIDE_PARALLEL = 1e-5;        // |dir . normal| at most this: no crossing

// One-sided damped spring: only p's velocity changes. q only supplies a
// position and a velocity (a cube corner, a rope point or a temporary target).
void spring_pull(MassPoint* p, const MassPoint* q, double rest, double stiffness, double damping);
// Two-sided damped spring: both velocities change by opposite amounts.
void spring_pair(MassPoint* p, MassPoint* q, double rest, double stiffness, double damping);

struct CollisionTriangle;

// Moves the 8 points by their velocities, applies gravity if asked, and
// writes bbox_min/bbox_max (grown by 0.5) and centre.
void cube_integrate(SoftCube* cube, bool gravity);
// The 12 edge and 12 face-diagonal springs, each pulled once from each end.
void cube_springs(SoftCube* cube);
// triangle_setup on the cube's 12 collision triangles, in order.
void cube_update_triangles(SoftCube* cube);
// Normal, dominant axis and barycentric line equations of a triangle from its
// points' current positions.
void triangle_setup(CollisionTriangle* triangle);
// Pushes apart A's triangles and B's edges where an edge crosses a triangle
// while the two approach each other.
void cube_collide(SoftCube* a, SoftCube* b);
// The movement limits: floor z = 0 and the walls |x| = 10, |y| = 10.
void cube_confine(int32_t count, MassPoint* points);
