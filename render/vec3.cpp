#include "render/vec3.h"

#include <cmath>

namespace {
inline double dot3(const Vec3* a, const Vec3* b) {
  return static_cast<double>(a->x) * b->x + static_cast<double>(a->y) * b->y +
         static_cast<double>(a->z) * b->z;
}
inline double dot3(const Vec3* a, double x, double y, double z) {
  return a->x * x + a->y * y + a->z * z;
}
}  // namespace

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

void vec3_diff(Vec3* a, const Vec3* b, const Vec3* c) {
  a->x = static_cast<float>(static_cast<double>(b->x) - c->x);
  a->y = static_cast<float>(static_cast<double>(b->y) - c->y);
  a->z = static_cast<float>(static_cast<double>(b->z) - c->z);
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

void vec3_add_scaled(Vec3* a, const Vec3* b, float s) {
  a->x = static_cast<float>(a->x + static_cast<double>(b->x) * s);
  a->y = static_cast<float>(a->y + static_cast<double>(b->y) * s);
  a->z = static_cast<float>(a->z + static_cast<double>(b->z) * s);
}

void vec3_mul(Vec3* a, const Vec3* b) {
  a->x = static_cast<float>(static_cast<double>(a->x) * b->x);
  a->y = static_cast<float>(static_cast<double>(a->y) * b->y);
  a->z = static_cast<float>(static_cast<double>(a->z) * b->z);
}

float vec3_dot(const Vec3* a, const Vec3* b) { return static_cast<float>(dot3(a, b)); }

void vec3_cross(Vec3* a, const Vec3* b, const Vec3* c) {
  const double x = static_cast<double>(b->y) * c->z - static_cast<double>(b->z) * c->y;
  const double y = static_cast<double>(b->z) * c->x - static_cast<double>(b->x) * c->z;
  const double z = static_cast<double>(b->x) * c->y - static_cast<double>(b->y) * c->x;
  *a = Vec3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

float vec3_length(const Vec3* a) { return static_cast<float>(std::sqrt(dot3(a, a))); }

void vec3_normalize(Vec3* a) {
  const double inv = 1.0 / std::sqrt(dot3(a, a));
  a->x = static_cast<float>(a->x * inv);
  a->y = static_cast<float>(a->y * inv);
  a->z = static_cast<float>(a->z * inv);
}

void frame_apply(Vec3* out, const Frame* f, const Vec3* p) {
  const double dx = static_cast<double>(p->x) - f->origin.x;
  const double dy = static_cast<double>(p->y) - f->origin.y;
  const double dz = static_cast<double>(p->z) - f->origin.z;
  *out = Vec3{static_cast<float>(dot3(&f->x_axis, dx, dy, dz)),
              static_cast<float>(dot3(&f->y_axis, dx, dy, dz)),
              static_cast<float>(dot3(&f->z_axis, dx, dy, dz))};
}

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
  r->origin = Vec3{static_cast<float>(dot3(a, dx, dy, dz)), static_cast<float>(dot3(b, dx, dy, dz)),
                   static_cast<float>(dot3(d, dx, dy, dz))};
}
