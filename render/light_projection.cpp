/*
 * Turns light positions into the data that shading reads: places on the walls where shadows,
 * reflections and the lamp's pool land, and per-vertex highlight values. The wall points come from
 * one ray cast, room_hit, whose result is put back into the ray by along. For a cube, the lit
 * flags are computed first and decide which points exist, and the glint step then reads both.
 * Highlights and anisotropic values need no ray, only a half vector between the directions to
 * light and camera.
 */
#include "render/light_projection.h"

#include "core/arena.h"
#include "core/fpmath.h"

namespace {
// An array of the given bytes taken at arena_top, not cleared; the top moves
// to the next multiple of 4 bytes behind it.
void* take(size_t bytes) {
  void* p = arena_top;
  // Rounding the size up keeps the top on a multiple of 4 if it started on one: 5 bytes reserve 8,
  // while 8 stay 8. Without it, a Vec3 or float array taken after a byte array could be
  // misaligned.
  arena_reserve((bytes + 3) & ~static_cast<size_t>(3));
  return p;
}

inline int32_t clamp63(int32_t v) { return v < 0 ? 0 : (v > 63 ? 63 : v); }

// p + t d, each component rounded once.
inline Vec3 along(const Vec3* p, float t, const Vec3* d) {
  Vec3 r = *p;
  vec3_add_scaled(&r, d, t);
  return r;
}
}  // namespace

// Solves (p + t d - origin) . normal = 0 for each wall, with normals pointing into the room. For a
// point 3 in front of a wall and d running 2 straight into it, t = -3 / -2 = 1.5. d need not have
// unit length, as t counts multiples of d. p should be inside the room, since a point behind a
// wall can yield a negative t.
float room_hit(const Vec3* p, const Vec3* d, const RoomQuad* quads) {
  float t = 1e10f;
  for (int32_t w = 0; w < 6; ++w) {
    const RoomQuad* q = &quads[w];
    const float h = vec3_dot(d, &q->normal);
    if (h < -1e-10) {
      Vec3 to_wall;
      vec3_diff(&to_wall, &q->origin, p);
      const float tw = static_cast<float>(static_cast<double>(vec3_dot(&to_wall, &q->normal)) / h);
      if (tw < t) t = tw;
    }
  }
  return t;
}

void wall_light_base(RoomQuad* quad, int32_t light, const Vec3* light_position, PackedPixel* map) {
  Vec3 d;
  vec3_diff(&d, light_position, &quad->origin);
  const int32_t a = clamp63(floor_int(static_cast<double>(vec3_dot(&d, &quad->edge_u)) * quad->scale_u));
  const int32_t b = clamp63(floor_int(static_cast<double>(vec3_dot(&d, &quad->edge_v)) * quad->scale_v));
  // Rows of the map are 256 entries apart, so a = 10 and b = 3 give map + 778. The clamp holds a
  // light whose foot point is off the quad at the border, which limits the offset to 63 * 256 + 63
  // = 16191.
  quad->light_base[light] = map + (b * 256 + a);
}

void wall_light_table(PackedPixel* table, const RoomQuad* quad, const uint16_t* texels, int32_t count) {
  const PackedPixel* l0 = quad->light_base[0];
  const PackedPixel* l1 = quad->light_base[1];
  for (int32_t k = 0; k < count; ++k) table[k] = l0[texels[k]] + l1[texels[k]];
}

void cube_project_light(CubeLightProjection* out, int32_t vertex_count, const Vec3* vertices,
                        const Vec3* normals, const Vec3* light_position, const RoomQuad* quads) {
  const size_t n = static_cast<size_t>(vertex_count);
  out->shadow_points = static_cast<Vec3*>(take(n * sizeof(Vec3)));
  out->reflect_points = static_cast<Vec3*>(take(n * sizeof(Vec3)));
  out->vertex_lit = static_cast<uint8_t*>(take(n));
  for (int32_t i = 0; i < vertex_count; ++i) {
    const Vec3* v = &vertices[i];
    const Vec3* normal = &normals[i];
    Vec3 d;
    // d runs from the light to the vertex and continues behind it, so a negative dot product with
    // the normal means the light is in front.
    vec3_diff(&d, v, light_position);
    const float k = vec3_dot(normal, &d);
    // A vertex faces the light only when the light lies strictly in front of it.
    out->vertex_lit[i] = k < 0.0f ? 1 : 0;
    // The point arrays keep one slot per vertex so that face indices fit them, but an unlit
    // vertex's slots stay unwritten. Check vertex_lit before reading them.
    if (!out->vertex_lit[i]) continue;
    out->shadow_points[i] = along(v, room_hit(v, &d, quads), &d);
    // d mirrored at the vertex's surface.
    const double k2 = 2.0 * static_cast<double>(k);
    // This is d - 2 (d . n) n, which needs a unit normal. With d = (1, 0, -1) and n = (0, 0, 1), k
    // is -1 and r becomes (1, 0, 1).
    const Vec3 r{static_cast<float>(d.x - k2 * normal->x), static_cast<float>(d.y - k2 * normal->y),
                 static_cast<float>(d.z - k2 * normal->z)};
    out->reflect_points[i] = along(v, room_hit(v, &r, quads), &r);
  }
}

void cube_face_glints(CubeLightProjection* proj, int32_t face_count, const MeshFace* faces) {
  const size_t n = static_cast<size_t>(face_count);
  proj->face_flags = static_cast<uint8_t*>(take(n));
  proj->glint = static_cast<float*>(take(n * sizeof(float)));
  const uint8_t* lit = proj->vertex_lit;
  const Vec3* reflect = proj->reflect_points;
  for (int32_t f = 0; f < face_count; ++f) {
    const MeshFace* face = &faces[f];
    // All three corners must be lit because the area below reads their reflect_points.
    if (!(lit[face->a] && lit[face->b] && lit[face->c])) {
      proj->face_flags[f] = 0;
      continue;
    }
    if (face->glint != 1) {
      proj->face_flags[f] = 1;
      continue;
    }
    proj->face_flags[f] = 2;
    Vec3 e1, e2, area;
    vec3_diff(&e1, &reflect[face->b], &reflect[face->a]);
    vec3_diff(&e2, &reflect[face->c], &reflect[face->a]);
    // The cross product's length is twice the triangle's area. Length 32 gives a glint of 400 / 40
    // = 10, and a collapsed triangle gives the maximum, 400 / 8 = 50.
    vec3_cross(&area, &e1, &e2);
    // The smaller the mirrored triangle on the wall, the brighter its glint.
    proj->glint[f] = static_cast<float>(400.0 / (static_cast<double>(vec3_length(&area)) + 8.0));
  }
}

void cube_highlights(CubeHighlight* out, int32_t vertex_count, const Vec3* normals,
                     const Frame* cam, const Vec3* ref, const Vec3* light_position) {
  Vec3 l;
  vec3_diff(&l, light_position, ref);
  vec3_normalize(&l);
  Vec3 view;
  vec3_diff(&view, &cam->origin, ref);
  Vec3 s;
  vec3_cross(&s, &view, &l);
  vec3_normalize(&s);
  // Scaling s before the last cross product gives t the same length of 127, because half is a unit
  // vector at right angles to s.
  vec3_scale(&s, 127.0f);
  vec3_normalize(&view);
  Vec3 half = view;
  vec3_add(&half, &l);
  vec3_normalize(&half);
  Vec3 t;
  vec3_cross(&t, &half, &s);

  const size_t n = static_cast<size_t>(vertex_count);
  out->facing = static_cast<uint8_t*>(take(n));
  out->uv = static_cast<TexCoord*>(take(n * sizeof(TexCoord)));
  for (int32_t i = 0; i < vertex_count; ++i) {
    const Vec3* normal = &normals[i];
    const bool facing = vec3_dot(&half, normal) > 0.0f;
    out->facing[i] = facing ? 1 : 0;
    if (!facing) continue;
    // A normal equal to the half vector samples the spotlight's centre.
    out->uv[i].u = static_cast<float>((static_cast<double>(vec3_dot(&t, normal)) + 128.0) * 256.0);
    // For a unit normal the dot product lies in -127 .. 127, so the sum stays within 1 .. 255 and
    // the coordinate within 256 .. 65280. A product of 0 gives 32768.
    out->uv[i].v = static_cast<float>((static_cast<double>(vec3_dot(&s, normal)) + 128.0) * 256.0);
  }
}

void aniso_values(float** slot, int32_t vertex_count, const Vec3* vectors, const Frame* cam,
                  const Vec3* ref, const Vec3* light_position) {
  Vec3 l;
  vec3_diff(&l, light_position, ref);
  vec3_normalize(&l);
  Vec3 half;
  vec3_diff(&half, &cam->origin, ref);
  vec3_normalize(&half);
  vec3_add(&half, &l);
  vec3_normalize(&half);
  // With unit vectors, the values therefore stay within -32512 .. 32512.
  vec3_scale(&half, 32512.0f);

  float* values = static_cast<float*>(take(static_cast<size_t>(vertex_count) * sizeof(float)));
  for (int32_t i = 0; i < vertex_count; ++i) values[i] = vec3_dot(&half, &vectors[i]);
  *slot = values;
}

void pool_project(Lamp* lamp_record, const RoomQuad* quads) {
  LightPoolFan* pool = &lamp_record->pool;
  const Frame* shade = &lamp_record->parts[LAMP_SHADE].frame;
  pool->world_points = static_cast<Vec3*>(take(static_cast<size_t>(pool->vertex_count) * sizeof(Vec3)));
  const Vec3& x = shade->x_axis;
  const Vec3& y = shade->y_axis;
  const Vec3& z = shade->z_axis;
  for (int32_t i = 0; i < pool->vertex_count; ++i) {
    const double cx = pool->coords[i][0];
    const double cy = pool->coords[i][1];
    // The ray leaves the shade against its z axis, tilted by the vertex's coordinates along x and
    // y; coordinates (0, 0) give exactly -z.
    const Vec3 d{static_cast<float>(cx * x.x + cy * y.x - z.x), static_cast<float>(cx * x.y + cy * y.y - z.y),
                 static_cast<float>(cx * x.z + cy * y.z - z.z)};
    pool->world_points[i] = along(&shade->origin, room_hit(&shade->origin, &d, quads), &d);
  }
}
