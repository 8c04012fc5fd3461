/*
 * Does the out-of-line vector arithmetic and re-expresses one rigid frame in the axes of another.
 * Sums, scalings and products read only the matching components of their inputs, so both operands
 * may be the same vector. frame_relative rests on the dot products from the header.
 */
#include "render/vec3.h"

#include <cmath>

using vec3_detail::dot3;

void vec3_copy(Vec3* a, const Vec3* b) { *a = *b; }
void vec3_set(Vec3* a, float x, float y, float z) { *a = Vec3{x, y, z}; }
void vec3_negate(Vec3* a) { *a = Vec3{-a->x, -a->y, -a->z}; }

void vec3_add(Vec3* a, const Vec3* b) {
  a->x = static_cast<float>(static_cast<double>(a->x) + b->x);
  a->y = static_cast<float>(static_cast<double>(a->y) + b->y);
  a->z = static_cast<float>(static_cast<double>(a->z) + b->z);
}

void vec3_sub(Vec3* a, const Vec3* b) {
  a->x = static_cast<float>(static_cast<double>(a->x) - b->x);
  a->y = static_cast<float>(static_cast<double>(a->y) - b->y);
  a->z = static_cast<float>(static_cast<double>(a->z) - b->z);
}

void vec3_scale(Vec3* a, float s) {
  a->x = static_cast<float>(static_cast<double>(a->x) * s);
  a->y = static_cast<float>(static_cast<double>(a->y) * s);
  a->z = static_cast<float>(static_cast<double>(a->z) * s);
}

void vec3_scaled(Vec3* a, const Vec3* b, float s) {
  a->x = static_cast<float>(static_cast<double>(b->x) * s);
  a->y = static_cast<float>(static_cast<double>(b->y) * s);
  a->z = static_cast<float>(static_cast<double>(b->z) * s);
}

void vec3_mul(Vec3* a, const Vec3* b) {
  a->x = static_cast<float>(static_cast<double>(a->x) * b->x);
  a->y = static_cast<float>(static_cast<double>(a->y) * b->y);
  a->z = static_cast<float>(static_cast<double>(a->z) * b->z);
}

float vec3_length(const Vec3* a) { return static_cast<float>(std::sqrt(dot3(a, a))); }

// The vector must not be zero: inv would be infinite and the components NaN. inv is fixed before a
// is overwritten, so all three components use the old length.
void vec3_normalize(Vec3* a) {
  const double inv = 1.0 / std::sqrt(dot3(a, a));
  a->x = static_cast<float>(a->x * inv);
  a->y = static_cast<float>(a->y * inv);
  a->z = static_cast<float>(a->z * inv);
}

// Each row of r is a row of k measured along o's axes. r may be the same record as k, whose rows
// are read before they are replaced, but not o, whose axes are needed to the end.
void frame_relative(Frame* r, const Frame* k, const Frame* o) {
  const Vec3* a = &o->x_axis;
  const Vec3* b = &o->y_axis;
  const Vec3* d = &o->z_axis;
  const Vec3* rows[3] = {&k->x_axis, &k->y_axis, &k->z_axis};
  Vec3* out[3] = {&r->x_axis, &r->y_axis, &r->z_axis};
  for (int i = 0; i < 3; ++i) {
    *out[i] = Vec3{vec3_dot(rows[i], a), vec3_dot(rows[i], b), vec3_dot(rows[i], d)};
  }
  // The difference of the origins stays in double precision: it is not a
  // stored component of the result.
  const double dx = static_cast<double>(k->origin.x) - o->origin.x;
  const double dy = static_cast<double>(k->origin.y) - o->origin.y;
  const double dz = static_cast<double>(k->origin.z) - o->origin.z;
  // With k at (3, 0, 0), o at (1, 0, 0) and o's axes (0, 1, 0), (-1, 0, 0), (0, 0, 1), the offset
  // (2, 0, 0) becomes (0, -2, 0).
  r->origin = Vec3{static_cast<float>(dot3(a, dx, dy, dz)), static_cast<float>(dot3(b, dx, dy, dz)),
                   static_cast<float>(dot3(d, dx, dy, dz))};
}
