// The per-frame light preparation over the whole scene, kept apart from the
// single operations so that those link without the scene's instances.
#include "render/light_projection.h"
#include "render/paths.h"
#include "render/textures.h"

// The cache key is the pair of base addresses alone, so the entries stay right only while the
// light maps and bump_texels keep their contents.
const PackedPixel* wall_table(int32_t w) {
  WallTable* table = &wall_tables[w];
  const RoomQuad* quad = &room_quads[w];
  if (table->filled_from[0] != quad->light_base[0] || table->filled_from[1] != quad->light_base[1]) {
    wall_light_table(table->entries, quad, bump_texels, bump_texel_count);
    table->filled_from[0] = quad->light_base[0];
    table->filled_from[1] = quad->light_base[1];
  }
  return table->entries;
}

// Every call takes new arrays from the arena, so pointers kept from an earlier frame must not be
// relied on. The positions of the lights, cubes, lamp parts and rope have to be final before it
// runs.
void light_prepare_frame(const Frame* cam) {
  for (int32_t w = 0; w < 6; ++w) {
    for (int32_t l = 0; l < 2; ++l) wall_light_base(&room_quads[w], l, &light_pos[l], light_map[l]);
  }
  for (int32_t c = 0; c < cube_count; ++c) {
    SoftCube* cube = &cubes[c];
    for (int32_t l = 0; l < 2; ++l) {
      cube_project_light(&cube->light[l], cube->vertex_count, cube->vertices, cube->normals, &light_pos[l],
                         room_quads);
      cube_face_glints(&cube->light[l], cube->face_count, cube->faces);
      cube_highlights(&cube->highlight[l], cube->vertex_count, cube->normals, cam, &cube->centre, &light_pos[l]);
    }
  }
  for (int32_t k = 0; k < lamp.part_count; ++k) {
    LampPart* part = &lamp.parts[k];
    for (int32_t l = 0; l < 2; ++l) {
      aniso_values(&part->mesh->aniso[l], part->mesh->vertex_count, part->mesh->tangents, cam,
                   &part->frame.origin, &light_pos[l]);
    }
  }
  // The shade's frame alone shapes the pool, so this runs once, not once per light.
  pool_project(&lamp, room_quads);
  if (rope_active) {
    // One reference point stands for the whole rope, so each light needs a single half vector.
    // With 9 points, 9 / 2 picks index 4, the middle one.
    const float* mid = rope.points[rope.point_count / 2].render_pos;
    const Vec3 ref{mid[0], mid[1], mid[2]};
    for (int32_t l = 0; l < 2; ++l) {
      aniso_values(&rope.aniso[l], rope.vertex_count, rope.normals, cam, &ref, &light_pos[l]);
    }
  }
}
