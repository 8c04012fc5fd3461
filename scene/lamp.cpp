#include "scene/lamp.h"

#include <cmath>

#include "core/arena.h"
#include "core/maths.h"
#include "scene/lamp_motion.h"

Lamp lamp;

namespace {

// Lathe profiles, (z along the axis, radius).
const float arm_profile[4][2] = {{0.0f, 0.01f}, {0.03f, 0.07f}, {0.72f, 0.07f}, {0.75f, 0.01f}};
// The shade opens towards local -z: rim of radius 0.4 at z = 0, narrowing to
// 0.1 at z = 0.6; its first step is the bulb disc of radius 0.3 at z = 0.1.
const float shade_profile[7][2] = {{0.1f, 0.0f}, {0.1f, 0.3f},  {0.0f, 0.4f},  {0.2f, 0.3f},
                                   {0.4f, 0.12f}, {0.6f, 0.1f}, {0.6f, 0.01f}};
const float neck_profile[2][2] = {{0.0f, 0.05f}, {0.2f, 0.05f}};
const float base_profile[6][2] = {{0.0f, 0.01f}, {0.0f, 0.2f},  {0.0f, 0.4f},
                                  {0.05f, 0.4f}, {0.05f, 0.2f}, {0.05f, 0.01f}};
// Light pool rings, (radius, intensity).
const float pool_profile[4][2] = {{0.4f, 0.3f}, {0.3f, 0.6f}, {0.15f, 1.0f}, {0.0f, 1.0f}};

constexpr double TWO_PI = 6.283185307179586;

// Faces joining profile rings j and j + 1 between neighbouring segments.
void lathe_faces(MeshFace* faces, int32_t point_count, int32_t segment_count) {
  int32_t f = 0;
  for (int32_t j = 0; j + 1 < point_count; ++j) {
    for (int32_t i = 0; i < segment_count; ++i) {
      const int32_t i1 = (i + 1) % segment_count;
      const int32_t v00 = i * point_count + j;
      const int32_t v01 = i * point_count + j + 1;
      const int32_t v11 = i1 * point_count + j + 1;
      const int32_t v10 = i1 * point_count + j;
      faces[f++] = MeshFace{v00, v01, v11, 0};
      faces[f++] = MeshFace{v11, v10, v00, 0};
    }
  }
}

// normalize(b x c) into out; returns false (out untouched) when the cross
// product is zero and cannot give a direction.
bool cross_direction(Vec3* out, const Vec3* b, const Vec3* c) {
  Vec3 r;
  vec3_cross(&r, b, c);
  if (r.x == 0.0f && r.y == 0.0f && r.z == 0.0f) return false;
  vec3_normalize(&r);
  *out = r;
  return true;
}

}  // namespace

LatheMesh* lathe_build(int32_t point_count, const float (*profile)[2], int32_t segment_count) {
  LatheMesh* mesh = static_cast<LatheMesh*>(arena_alloc(sizeof(LatheMesh), alignof(LatheMesh)));
  const int32_t vertex_count = point_count * segment_count;
  mesh->vertex_count = vertex_count;
  mesh->vertices = static_cast<Vec3*>(arena_alloc4(sizeof(Vec3) * vertex_count));
  mesh->tangents = static_cast<Vec3*>(arena_alloc4(sizeof(Vec3) * vertex_count));
  for (int32_t i = 0; i < segment_count; ++i) {
    const double angle = i * TWO_PI / segment_count;
    const double co = m_cos(angle);
    const double si = m_sin(angle);
    for (int32_t j = 0; j < point_count; ++j) {
      const double z = profile[j][0];
      const double r = profile[j][1];
      const int32_t k = i * point_count + j;
      mesh->vertices[k] = Vec3{static_cast<float>(r * co), static_cast<float>(r * si), static_cast<float>(z)};
      mesh->tangents[k] = Vec3{static_cast<float>(-si), static_cast<float>(co), 0.0f};
    }
  }
  mesh->face_count = 2 * (point_count - 1) * segment_count;
  mesh->faces = static_cast<MeshFace*>(arena_alloc4(sizeof(MeshFace) * mesh->face_count));
  lathe_faces(mesh->faces, point_count, segment_count);
  return mesh;
}

void light_pool_build(Lamp* l, int32_t point_count, const float (*profile)[2], int32_t segment_count) {
  LightPoolFan* pool = &l->pool;
  const int32_t vertex_count = point_count * segment_count;
  pool->vertex_count = vertex_count;
  pool->coords = static_cast<float(*)[2]>(arena_alloc4(sizeof(float) * 2 * vertex_count));
  pool->world_points = nullptr;  // per frame, from the renderer
  pool->intensity = static_cast<float*>(arena_alloc4(sizeof(float) * vertex_count));
  for (int32_t i = 0; i < segment_count; ++i) {
    const double angle = i * TWO_PI / segment_count;
    const double co = m_cos(angle);
    const double si = m_sin(angle);
    for (int32_t j = 0; j < point_count; ++j) {
      const double r = profile[j][0];
      const int32_t k = i * point_count + j;
      pool->coords[k][0] = static_cast<float>(r * co);
      pool->coords[k][1] = static_cast<float>(r * si);
      pool->intensity[k] = static_cast<float>(profile[j][1] * 32768.0);
    }
  }
  pool->face_count = 2 * (point_count - 1) * segment_count;
  pool->faces = static_cast<MeshFace*>(arena_alloc4(sizeof(MeshFace) * pool->face_count));
  lathe_faces(pool->faces, point_count, segment_count);
}

void lamp_build(Lamp* l) {
  l->part_count = LAMP_PART_COUNT;
  l->parts = static_cast<LampPart*>(arena_alloc(sizeof(LampPart) * LAMP_PART_COUNT, alignof(LampPart)));
  LatheMesh* arm = lathe_build(4, arm_profile, 4);
  l->parts[LAMP_LOWER_ARM].mesh = arm;
  l->parts[LAMP_UPPER_ARM].mesh = arm;
  LatheMesh* shade = lathe_build(7, shade_profile, 12);
  shade->face_count -= LAMP_BULB_FACES;
  l->parts[LAMP_SHADE].mesh = shade;
  l->parts[LAMP_NECK].mesh = lathe_build(2, neck_profile, 3);
  l->parts[LAMP_BASE].mesh = lathe_build(6, base_profile, 12);
  light_pool_build(l, 4, pool_profile, 12);
}

void lamp_reset(Lamp* l) {
  l->keyed = 1;
  l->segment_start = 1;
  l->top = MassPoint{{0.0, 0.0, 1.3}, {0.0, 0.0, 0.0}, {0.0f, 0.0f, 0.0f}};
  l->foot = MassPoint{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0f, 0.0f, 0.0f}};
  l->aim = MassPoint{{1.0, 0.0, 1.3}, {0.0, 0.0, 0.0}, {0.0f, 0.0f, 0.0f}};
  l->tilt = MassPoint{{0.0, 0.0, -1.0}, {0.0, 0.0, 0.0}, {0.0f, 0.0f, 0.0f}};
  l->segment_start_tick = 0;
  l->segment_duration = 0;
  // The sequence table is consumed as the show plays; a reset starts it over.
  jump_tables_reset();
  l->sequence = &jump_sequences[0];
  l->heading_cursor = &heading_keys[0];
  l->pitch_cursor = &pitch_keys[0];
  l->cos_heading = 1.0;
  l->sin_heading = 0.0;
  l->cos_pitch = 1.0;
  l->sin_pitch = 0.0;
}

void point_interpolate(MassPoint* p, float fraction) {
  for (int k = 0; k < 3; ++k) p->render_pos[k] = static_cast<float>(p->pos[k] + fraction * p->vel[k]);
}

void lamp_pose(Lamp* l, float fraction) {
  point_interpolate(&l->top, fraction);
  point_interpolate(&l->foot, fraction);
  point_interpolate(&l->aim, fraction);
  point_interpolate(&l->tilt, fraction);

  const Vec3 lift{0.0f, 0.0f, 0.1f};
  const Vec3 top{l->top.render_pos[0], l->top.render_pos[1], l->top.render_pos[2]};
  const Vec3 foot{l->foot.render_pos[0], l->foot.render_pos[1], l->foot.render_pos[2]};
  const Vec3 aim{l->aim.render_pos[0], l->aim.render_pos[1], l->aim.render_pos[2]};
  const Vec3 tilt{l->tilt.render_pos[0], l->tilt.render_pos[1], l->tilt.render_pos[2]};
  Vec3 a = top;
  vec3_add(&a, &lift);
  Vec3 b = foot;
  vec3_add(&b, &lift);

  Vec3 v;
  vec3_diff(&v, &a, &b);
  const float len = vec3_length(&v);
  // Guard: a zero-length arm has no direction; it stands upright.
  Vec3 u{0.0f, 0.0f, 1.0f};
  if (len > 0.0f) {
    u = Vec3{static_cast<float>(v.x / static_cast<double>(len)), static_cast<float>(v.y / static_cast<double>(len)),
             static_cast<float>(v.z / static_cast<double>(len))};
  }

  Vec3 side{static_cast<float>(-l->sin_heading), static_cast<float>(l->cos_heading), 0.0f};
  Vec3 w;
  // Guard: an arm along the side direction leaves no bending plane; bend
  // along the heading direction instead.
  if (!cross_direction(&w, &side, &u)) w = Vec3{static_cast<float>(l->cos_heading), static_cast<float>(l->sin_heading), 0.0f};
  vec3_cross(&side, &u, &w);

  const float h = static_cast<float>(len * 0.5);
  const float q = 0.57f - h * h;  // single precision, as the rest of the pose
  const float c = q > 0.0f ? static_cast<float>(std::sqrt(static_cast<double>(q))) : 0.0f;
  Vec3 elbow;
  vec3_scaled(&elbow, &u, h);
  vec3_add_scaled(&elbow, &w, -c);

  Frame* lower = &l->parts[LAMP_LOWER_ARM].frame;
  lower->origin = b;
  lower->z_axis = elbow;
  vec3_normalize(&lower->z_axis);
  lower->y_axis = side;
  vec3_cross(&lower->x_axis, &side, &lower->z_axis);

  Frame* upper = &l->parts[LAMP_UPPER_ARM].frame;
  upper->origin = a;
  vec3_diff(&upper->z_axis, &elbow, &v);
  vec3_normalize(&upper->z_axis);
  upper->y_axis = side;
  vec3_cross(&upper->x_axis, &side, &upper->z_axis);

  Frame* shade = &l->parts[LAMP_SHADE].frame;
  Vec3 x0;
  vec3_diff(&x0, &aim, &top);
  // Guard: an aim point on the top or along the side direction gives no
  // facing; the shade then takes the arm direction as its axis.
  if (!cross_direction(&shade->z_axis, &x0, &side)) shade->z_axis = u;
  vec3_cross(&shade->x_axis, &side, &shade->z_axis);
  shade->y_axis = side;
  shade->origin = a;
  vec3_add_scaled(&shade->origin, &shade->x_axis, 0.3f);
  vec3_add_scaled(&shade->origin, &shade->z_axis, -0.45f);

  Frame* neck = &l->parts[LAMP_NECK].frame;
  neck->origin = a;
  neck->x_axis = side;
  neck->y_axis = shade->z_axis;
  neck->z_axis = shade->x_axis;

  Frame* base = &l->parts[LAMP_BASE].frame;
  Vec3 z0;
  vec3_diff(&z0, &tilt, &b);
  // Guard: a tilt point on the foot or along the side direction gives no
  // base plane; the base then stands square to the arm.
  if (!cross_direction(&base->x_axis, &side, &z0)) vec3_scaled(&base->x_axis, &w, -1.0f);
  vec3_cross(&base->z_axis, &base->x_axis, &side);
  base->y_axis = side;
  base->origin = b;
}
