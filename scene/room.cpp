/*
 * Builds the room's six surfaces as flat grids: room_build feeds a constant table to
 * room_quad_build, which derives normal and scales, then fills vertices, texture coordinates and
 * quad indices in arrays taken from the arena. Each call takes new arrays, so it belongs in scene
 * building and not in a reset.
 */
#include "scene/room.h"

#include <cmath>

#include "core/arena.h"
#include "render/vec3.h"

RoomQuad room_quads[6];

namespace {

// One surface of the room: origin, edge U, edge V, grid size. Every normal
// U x V points into the room (x -3 .. 10, y -10 .. 8, z 0 .. 20).
struct RoomSurface {
  float origin[3];
  float edge_u[3];
  float edge_v[3];
  int32_t n;
};

constexpr RoomSurface ROOM_SURFACES[6] = {
    {{-3, -10, 0}, {13, 0, 0}, {0, 18, 0}, 8},    // floor z = 0
    {{-3, -10, 0}, {0, 18, 0}, {0, 0, 20}, 4},    // wall x = -3
    {{-3, -10, 0}, {0, 0, 20}, {13, 0, 0}, 4},    // wall y = -10
    {{10, 8, 20}, {0, -18, 0}, {-13, 0, 0}, 3},   // ceiling z = 20
    {{10, 8, 20}, {0, 0, -20}, {0, -18, 0}, 4},   // wall x = 10
    {{10, 8, 20}, {-13, 0, 0}, {0, 0, -20}, 4},   // wall y = 8
};

constexpr float TEX_SPAN = 65024.0f;  // 254 texels in 1/256 texel units

}  // namespace

void room_quad_build(RoomQuad* q, const float o[3], const float u[3], const float v[3], int32_t n) {
  q->origin = Vec3{o[0], o[1], o[2]};
  q->edge_u = Vec3{u[0], u[1], u[2]};
  q->edge_v = Vec3{v[0], v[1], v[2]};
  vec3_cross(&q->normal, &q->edge_u, &q->edge_v);
  vec3_normalize(&q->normal);
  const float lu = vec3_length(&q->edge_u);
  const float lv = vec3_length(&q->edge_v);
  // Scales the dot product of an offset from the origin with edge_u to 0 .. 63 across the surface:
  // for the floor's edge of length 13, 169 * 63 / 169 = 63 at the far end.
  q->scale_u = static_cast<float>(63.0 / (static_cast<double>(lu) * lu));
  q->scale_v = static_cast<float>(63.0 / (static_cast<double>(lv) * lv));
  q->light_base[0] = q->light_base[1] = nullptr;

  q->vertex_count = n * n;
  q->vertices = static_cast<Vec3*>(arena_alloc4(sizeof(Vec3) * q->vertex_count));
  q->texcoords = static_cast<TexCoord*>(arena_alloc4(sizeof(TexCoord) * q->vertex_count));
  for (int32_t i = 0; i < n; ++i) {
    // Row i steps along edge_v and column j along edge_u. n must be at least 2, or n - 1 divides
    // by zero.
    const float d = static_cast<float>(static_cast<double>(i) / (n - 1));
    for (int32_t j = 0; j < n; ++j) {
      const float f = static_cast<float>(static_cast<double>(j) / (n - 1));
      Vec3 p = q->origin;
      vec3_add_scaled(&p, &q->edge_u, f);
      vec3_add_scaled(&p, &q->edge_v, d);
      q->vertices[i * n + j] = p;
      q->texcoords[i * n + j] = TexCoord{static_cast<float>((1.0 - f) * TEX_SPAN),
                                         static_cast<float>((1.0 - d) * TEX_SPAN)};
    }
  }

  q->quad_count = (n - 1) * (n - 1);
  q->quads = static_cast<QuadIndices*>(arena_alloc4(sizeof(QuadIndices) * q->quad_count));
  QuadIndices* out = q->quads;
  // Corners start in the row further along edge_v and run clockwise seen from the normal's side;
  // the floor's 8 x 8 vertices give 49 quads.
  for (int32_t r = 0; r + 1 < n; ++r) {
    for (int32_t c = 0; c + 1 < n; ++c) {
      *out++ = QuadIndices{{(r + 1) * n + c, (r + 1) * n + c + 1, r * n + c + 1, r * n + c}};
    }
  }
}

void room_build() {
  for (int32_t k = 0; k < 6; ++k) {
    const RoomSurface* s = &ROOM_SURFACES[k];
    room_quad_build(&room_quads[k], s->origin, s->edge_u, s->edge_v, s->n);
  }
}
