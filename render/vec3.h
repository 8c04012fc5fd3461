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
void vec3_diff(Vec3* a, const Vec3* b, const Vec3* c);  // a = b - c
void vec3_scale(Vec3* a, float s);
void vec3_scaled(Vec3* a, const Vec3* b, float s);      // a = s b
void vec3_add_scaled(Vec3* a, const Vec3* b, float s);  // a += s b
void vec3_mul(Vec3* a, const Vec3* b);                  // component-wise
float vec3_dot(const Vec3* a, const Vec3* b);
void vec3_cross(Vec3* a, const Vec3* b, const Vec3* c);  // a = b x c (no aliasing)
float vec3_length(const Vec3* a);
void vec3_normalize(Vec3* a);

// out = (x_axis . (p - origin), y_axis . (p - origin), z_axis . (p - origin))
void frame_apply(Vec3* out, const Frame* f, const Vec3* p);
// r such that frame_apply(r, local p) == frame_apply(camera, world position of p)
// for an orthonormal object frame.
void frame_relative(Frame* r, const Frame* camera, const Frame* object);
