// Single-precision 3-vectors and rigid frames shared by the renderer and the
// scene. Every operation evaluates in double precision and rounds to float
// only when it stores a component; the result record comes first.
#pragma once

struct Vec3 {
  float x, y, z;
};

// An object placement (origin and the world directions of the local axes) or
// a camera (eye and the rows of the world-to-camera transform).
struct Frame {
  Vec3 origin;
  Vec3 x_axis;
  Vec3 y_axis;
  Vec3 z_axis;
};

void vec3_copy(Vec3* a, const Vec3* b);
void vec3_set(Vec3* a, float x, float y, float z);
void vec3_negate(Vec3* a);
void vec3_add(Vec3* a, const Vec3* b);
void vec3_sub(Vec3* a, const Vec3* b);
void vec3_scale(Vec3* a, float s);
void vec3_scaled(Vec3* a, const Vec3* b, float s);      // a = s b
void vec3_mul(Vec3* a, const Vec3* b);                  // component-wise
float vec3_length(const Vec3* a);
void vec3_normalize(Vec3* a);

// r such that frame_apply(r, local p) == frame_apply(camera, world position of p)
// for an orthonormal object frame.
void frame_relative(Frame* r, const Frame* camera, const Frame* object);

// The operations the per-vertex loops use, inline.
namespace vec3_detail {
inline double dot3(const Vec3* a, const Vec3* b) {
  return static_cast<double>(a->x) * b->x + static_cast<double>(a->y) * b->y +
         static_cast<double>(a->z) * b->z;
}
inline double dot3(const Vec3* a, double x, double y, double z) {
  return a->x * x + a->y * y + a->z * z;
}
}  // namespace vec3_detail

// a = b - c
inline void vec3_diff(Vec3* a, const Vec3* b, const Vec3* c) {
  a->x = static_cast<float>(static_cast<double>(b->x) - c->x);
  a->y = static_cast<float>(static_cast<double>(b->y) - c->y);
  a->z = static_cast<float>(static_cast<double>(b->z) - c->z);
}
// a += s b
inline void vec3_add_scaled(Vec3* a, const Vec3* b, float s) {
  a->x = static_cast<float>(a->x + static_cast<double>(b->x) * s);
  a->y = static_cast<float>(a->y + static_cast<double>(b->y) * s);
  a->z = static_cast<float>(a->z + static_cast<double>(b->z) * s);
}
inline float vec3_dot(const Vec3* a, const Vec3* b) { return static_cast<float>(vec3_detail::dot3(a, b)); }
// a = b x c (no aliasing)
inline void vec3_cross(Vec3* a, const Vec3* b, const Vec3* c) {
  const double x = static_cast<double>(b->y) * c->z - static_cast<double>(b->z) * c->y;
  const double y = static_cast<double>(b->z) * c->x - static_cast<double>(b->x) * c->z;
  const double z = static_cast<double>(b->x) * c->y - static_cast<double>(b->y) * c->x;
  *a = Vec3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}
// out = (x_axis . (p - origin), y_axis . (p - origin), z_axis . (p - origin))
inline void frame_apply(Vec3* out, const Frame* f, const Vec3* p) {
  const double dx = static_cast<double>(p->x) - f->origin.x;
  const double dy = static_cast<double>(p->y) - f->origin.y;
  const double dz = static_cast<double>(p->z) - f->origin.z;
  *out = Vec3{static_cast<float>(vec3_detail::dot3(&f->x_axis, dx, dy, dz)),
              static_cast<float>(vec3_detail::dot3(&f->y_axis, dx, dy, dz)),
              static_cast<float>(vec3_detail::dot3(&f->z_axis, dx, dy, dz))};
}
