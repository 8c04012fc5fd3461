// Per-frame light projection: everything the passes need that depends on the
// light positions, derived before a frame is drawn. Results go into the
// per-frame fields of the scene records; their arrays are taken from the arena
// at arena_top, one after the other (an array after a byte array starts at the
// next multiple of 4 bytes), and are not cleared: entries an operation does
// not compute hold whatever the memory held.
#pragma once
#include <cstdint>

#include "render/scene_types.h"
#include "render/vec3.h"

struct Lamp;

// Ray parameter t at which p + t d leaves the room: the nearest of the
// room_quads planes the ray runs towards (d . normal < -1e-10); 1e10 if none.
float room_hit(const Vec3* p, const Vec3* d, const RoomQuad* quads);
// Places light `light`'s light map on the quad: quad->light_base[light] =
// map + (b * 256 + a), (a, b) the light's foot point in 0 .. 63 texels.
void wall_light_base(RoomQuad* quad, int32_t light, const Vec3* light_position, PackedPixel* map);
// The quad's two light maps in one table over the listed texels: table[k] =
// light_base[0][texels[k]] + light_base[1][texels[k]] for k below count. A
// wall pixel then reads one small table instead of two light maps.
void wall_light_table(PackedPixel* table, const RoomQuad* quad, const uint16_t* texels, int32_t count);
// vertex_lit, shadow_points and reflect_points of one cube for one light.
void cube_project_light(CubeLightProjection* out, int32_t vertex_count, const Vec3* vertices,
                        const Vec3* normals, const Vec3* light_position, const RoomQuad* quads);
// face_flags (0 unlit, 1 all three vertices lit, 2 lit glint face) and the
// glint brightness of flag-2 faces; needs cube_project_light of the same light.
void cube_face_glints(CubeLightProjection* proj, int32_t face_count, const MeshFace* faces);
// facing and spotlight-texture coordinates of each normal for one light, seen
// from the camera's origin, with reference point ref (the cube's centre).
void cube_highlights(CubeHighlight* out, int32_t vertex_count, const Vec3* normals,
                     const Frame* camera, const Vec3* ref, const Vec3* light_position);
// n floats from the arena, entry i = H . vectors[i] with the half vector H of
// length 32512; the array is stored in *slot (an owner's aniso[light]).
void aniso_values(float** slot, int32_t vertex_count, const Vec3* vectors, const Frame* camera,
                  const Vec3* ref, const Vec3* light_position);
// The lamp's light pool: world_points where the shade's rays meet the room.
void pool_project(Lamp* lamp, const RoomQuad* quads);

// The whole preparation of one frame, in the frame renderer's order: light
// bases of every wall; per cube and light its projection, glints and
// highlights; the lamp parts' anisotropic values; the light pool; and, while
// rope_active, the rope's anisotropic values. Reads light_pos and the scene
// instances (render/light_prepare.cpp).
void light_prepare_frame(const Frame* camera);
// Room quad w's light table for its current light bases, indexed by
// bump_index: wall_light_table over bump_texels into wall_tables[w]. The
// entries are made again only when a base has moved since they were made
// (the lights move a texel of the map only every few frames), and only for
// the walls a frame draws. Tables a frame has drawn with stay unchanged until
// the next light_prepare_frame.
const PackedPixel* wall_table(int32_t w);
