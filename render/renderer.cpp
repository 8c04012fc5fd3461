/*
 * Draws a frame of the room with the painter's method, without a depth buffer. A view lays down
 * the walls, then the shadows, glints and light pool that lie on them, then sorts the remaining
 * objects into depth buckets and draws those from far to near. A mirror is one of these bucket
 * items: drawing it renders a whole view from a reflected camera, clipped to the mirror's outline,
 * before the outer view goes on to nearer items. The views share mirror_depth and the arena. Items
 * point into arena arrays, so the arena may be released only after the buckets are drawn.
 */
#include "render/renderer.h"

#include "core/arena.h"
#include "core/clock.h"
#include "core/fpmath.h"
#include "core/workers.h"
#include "display/framebuffer.h"
#include "raster/spans.h"
#include "render/light_projection.h"
#include "render/paths.h"
#include "render/pipeline.h"
#include "render/shading.h"
#include "render/textures.h"

namespace {

constexpr int32_t MIRROR_SIDES = 6;
// Mass point indices of the six sides, W1..W4 each.
constexpr int32_t mirror_corner_index[MIRROR_SIDES][4] = {
    {0, 1, 2, 3}, {0, 2, 4, 6}, {0, 4, 1, 5}, {7, 3, 5, 1}, {7, 5, 6, 4}, {7, 6, 3, 2}};

// Depth biases: lamp parts are sorted 0.3 nearer, the bulb glow 0.2 nearer and
// mirrors 0.1 farther than their farthest corner.
constexpr double LAMP_DEPTH_BIAS = 0.3;
constexpr double BULB_GLOW_BIAS = 0.2;
constexpr double MIRROR_DEPTH_BIAS = 0.1;
// The bulb glow sits this far along the shade's -z from its origin.
constexpr float BULB_OFFSET = 0.2f;
// One bucket covers 1 / 25.6 = 0.0390625 units of depth, so the biases of 0.3, 0.2 and 0.1 shift
// an item by about 7.7, 5.1 and 2.6 buckets. A bias below one bucket could leave the order
// unchanged.
constexpr double BUCKETS_PER_UNIT = 25.6;

// A render item, not cleared: whoever takes one sets every field it has.
template <typename T>
inline T* take_item() {
  return static_cast<T*>(arena_take(sizeof(T), alignof(T)));
}

// Gives up everything taken since the mark was read, so marks must be released innermost first and
// no pointer above the mark may be used afterwards.
inline void release_to(uint8_t* mark) { arena_top = mark; }

void draw_walls(const Frame* cam, ScreenVertex* clip_begin, ScreenVertex* clip_end, uint8_t* mark) {
  ScreenPolygon poly;
  screen_polygon_init(&poly, 2);
  for (int32_t w = 0; w < 6; ++w) {
    const RoomQuad* quad = &room_quads[w];
    const Vec3* points = xf_points(quad->vertex_count, quad->vertices, cam);
    // The wall's light table is filled when its first polygon shows; it is
    // read through the bump texels' places in its list.
    const PackedPixel* lights = nullptr;
    for (int32_t q = 0; q < quad->quad_count; ++q) {
      // Reset for each quad, because clipping moves begin and end to the last polygon it appended.
      // As arena_top itself stays put, the next quad overwrites this one's vertices.
      poly.begin = reinterpret_cast<ScreenVertex*>(arena_top);
      if (project_quad(&quad->quads[q], points, quad->texcoords, &poly) &&
          clip_polygon_persp(clip_begin, clip_end, &poly)) {
        if (!lights) lights = wall_table(w);
        raster_lut16(poly.begin, poly.end, bump_index, lights);
      }
    }
    release_to(mark);
  }
}

// Shadows (dark) or glints (bright) of every cube and light: the flagged faces
// of the points the light projects onto the room.
void draw_cube_projections(const Frame* cam, ScreenVertex* clip_begin, ScreenVertex* clip_end,
                           const ClipEdges& edges, uint8_t* mark, bool glints) {
  ScreenPolygon poly;
  screen_polygon_init(&poly, 0);
  for (int32_t c = 0; c < cube_count; ++c) {
    const SoftCube* cube = &cubes[c];
    for (int32_t l = 0; l < 2; ++l) {
      const CubeLightProjection* proj = &cube->light[l];
      const Vec3* world = glints ? proj->reflect_points : proj->shadow_points;
      // Points whose vertex_lit flag is zero are left uncomputed, so a face that passes the flag
      // test below must have three lit corners.
      const auto [points, screen, codes] = view_points_front(cube->vertex_count, world, proj->vertex_lit, cam, edges);
      for (int32_t f = 0; f < cube->face_count; ++f) {
        uint8_t flag = proj->face_flags[f];
        // Shadows take every face with a non-zero flag, glints only those with flag 2; a face
        // flagged 2 therefore counts in both passes and one flagged 1 only in the dark pass.
        if (glints ? flag != 2 : flag == 0) continue;
        const MeshFace* face = &cube->faces[f];
        // Codes 2, 2, 2 give OUTSIDE and the face is skipped; three CLIP_INSIDE codes give INSIDE
        // and the clipper is passed over; CLIP_INSIDE, CLIP_INSIDE, 3 give CLIP. A face that
        // crosses the near plane also gets CLIP, as CLIP_BEHIND differs from its other codes.
        const ClipVerdict verdict = face_verdict(edges, codes, screen, face);
        if (verdict == ClipVerdict::OUTSIDE) continue;
        poly.begin = reinterpret_cast<ScreenVertex*>(arena_top);
        if (!project_tri(face, points, screen, &poly)) continue;
        if (verdict == ClipVerdict::CLIP && !clip_polygon(clip_begin, clip_end, &poly)) continue;
        if (glints) {
          float g = proj->glint[f];
          float colour[3] = {light_colour[l].x * g, light_colour[l].y * g, light_colour[l].z * g};
          raster_add_flat(poly.begin, poly.end, colour);
        } else {
          raster_darken(poly.begin, poly.end);
        }
      }
      release_to(mark);
    }
  }
}

// Leaves its point arrays in the arena; render_view releases them. The single interpolant is the
// pool's intensity at each vertex.
void draw_light_pool(const Frame* cam, ScreenVertex* clip_begin, ScreenVertex* clip_end, const ClipEdges& edges) {
  const LightPoolFan* pool = &lamp.pool;
  ScreenPolygon poly;
  screen_polygon_init(&poly, 1);
  const auto [points, screen, codes] = view_points_front(pool->vertex_count, pool->world_points, nullptr, cam, edges);
  for (int32_t f = 0; f < pool->face_count; ++f) {
    const MeshFace* face = &pool->faces[f];
    const ClipVerdict verdict = face_verdict(edges, codes, screen, face);
    if (verdict == ClipVerdict::OUTSIDE) continue;
    poly.begin = reinterpret_cast<ScreenVertex*>(arena_top);
    if (!project_tri_value(face, points, screen, pool->intensity, &poly)) continue;
    if (verdict == ClipVerdict::CLIP && !clip_polygon(clip_begin, clip_end, &poly)) continue;
    raster_add_ramp(poly.begin, poly.end, pool_ramp);
  }
}

// A glow sprite at the camera-space offset d, if it lies beyond the near distance.
void add_glow(RenderItem** buckets, const Frame* cam, float near_z, const Vec3* world,
              const PackedPixel* texture, bool bulb) {
  Vec3 d;
  vec3_diff(&d, world, &cam->origin);
  float z = vec3_dot(&d, &cam->z_axis);
  // Written as a negated comparison so that a NaN depth is rejected too. Past this test z is
  // positive, as the views drawn here have a near_z of at least 1, and the divisions below are
  // well defined.
  if (!(z > near_z)) return;
  GlowItem* item = take_item<GlowItem>();
  item->draw = draw_glow;
  // Plain x / z and y / z: the viewport's centre and aspect_y are not applied here.
  item->sx = static_cast<float>(static_cast<double>(vec3_dot(&d, &cam->x_axis)) / z);
  item->sy = static_cast<float>(static_cast<double>(vec3_dot(&d, &cam->y_axis)) / z);
  item->texture = texture;
  if (bulb) {
    // The bulb's glow shrinks with distance while a light's keeps one size: with a viewport scale
    // of 300, the bulb gets 100 at z = 3 and 50 at z = 6, a light 21 at either.
    item->half_size = static_cast<float>(static_cast<double>(viewport.scale) / z);
    bucket_insert(buckets, reinterpret_cast<RenderItem*>(item), static_cast<float>(z - BULB_GLOW_BIAS));
  } else {
    item->half_size = static_cast<float>(0.07 * viewport.scale);
    bucket_insert(buckets, reinterpret_cast<RenderItem*>(item), z);
  }
}

// The item holds pointers into the screen array, not copies, so that array must stay in the arena
// until the buckets are drawn. The caller has already dropped OUTSIDE faces; what is left is
// either INSIDE or CLIP.
void add_aniso_face(RenderItem** buckets, const ScreenPoint* points, const MeshFace* face, float* const* aniso,
                    float depth, ClipVerdict verdict) {
  AnisoFaceItem* item = take_item<AnisoFaceItem>();
  item->inside = verdict == ClipVerdict::INSIDE;
  item->draw = draw_aniso_face;
  item->vert_a = &points[face->a];
  item->vert_b = &points[face->b];
  item->vert_c = &points[face->c];
  item->face = face;
  item->aniso = aniso;
  bucket_insert(buckets, reinterpret_cast<RenderItem*>(item), depth);
}

void collect_cube(RenderItem** buckets, const Frame* cam, float near_z, const ClipEdges& clip, SoftCube* cube) {
  const auto [points, screen, codes] = view_points(cube->vertex_count, cube->vertices, cam, clip);
  for (int32_t f = 0; f < cube->face_count; ++f) {
    const MeshFace* face = &cube->faces[f];
    // Corner a alone supplies the depth for both the near test and the bucket.
    float z = points[face->a].z;
    if (!(z > near_z)) continue;
    // A face turned away or wholly outside the clip polygon would draw
    // nothing: mirror_depth and the clip polygon are the same when the
    // view's buckets are drawn.
    const ClipVerdict verdict = face_verdict(clip, codes, screen, face);
    if (verdict == ClipVerdict::OUTSIDE) continue;
    if (!cube_face_front(&screen[face->a], &screen[face->b], &screen[face->c])) continue;
    CubeFaceItem* item = take_item<CubeFaceItem>();
    item->draw = draw_cube_face;
    item->inside = verdict == ClipVerdict::INSIDE;
    item->vert_a = &screen[face->a];
    item->vert_b = &screen[face->b];
    item->vert_c = &screen[face->c];
    item->texcoords = cube->texcoords;
    item->shade = cube->shade;
    item->face = face;
    item->highlight = cube->highlight;
    bucket_insert(buckets, reinterpret_cast<RenderItem*>(item), z);
  }
  // Mirrors are collected only for the direct view. This ends the recursion from render_view
  // through draw_mirror back to render_view after one level.
  if (mirror_depth != 0) return;
  // The mirror items keep pointers to these camera-space corners, whereas the world positions in w
  // are read only during mirror_add.
  const Vec3* corners = xf_corners(cube->point_count, cube->points, cam);
  for (int32_t s = 0; s < MIRROR_SIDES; ++s) {
    const float* w[4];
    const Vec3* c[4];
    for (int32_t k = 0; k < 4; ++k) {
      int32_t i = mirror_corner_index[s][k];
      w[k] = cube->points[i].render_pos;
      c[k] = &corners[i];
    }
    mirror_add(buckets, cam, near_z, cube, w, c);
  }
}

void collect_lamp(RenderItem** buckets, const Frame* cam, float near_z, const ClipEdges& clip) {
  for (int32_t k = 0; k < lamp.part_count; ++k) {
    const LampPart* part = &lamp.parts[k];
    LatheMesh* mesh = part->mesh;
    Frame r;
    // Expresses the camera in the part's own coordinates, so the mesh vertices go straight to
    // camera space without a world-space copy.
    frame_relative(&r, cam, &part->frame);
    const auto [points, screen, codes] = view_points(mesh->vertex_count, mesh->vertices, &r, clip);
    int32_t first = 0;
    if (k == LAMP_SHADE) {
      // The bulb disc: the shade mesh's first faces, filled flat.
      for (int32_t f = 0; f < LAMP_BULB_FACES; ++f) {
        const MeshFace* face = &mesh->faces[f];
        float z = points[face->a].z;
        if (!(z > near_z)) continue;
        const ClipVerdict verdict = face_verdict(clip, codes, screen, face);
        if (verdict == ClipVerdict::OUTSIDE) continue;
        FlatFaceItem* item = take_item<FlatFaceItem>();
        item->draw = draw_flat_face;
        item->inside = verdict == ClipVerdict::INSIDE;
        item->vert_a = &screen[face->a];
        item->vert_b = &screen[face->b];
        item->vert_c = &screen[face->c];
        item->face = face;
        item->colour = bulb_colour;
        bucket_insert(buckets, reinterpret_cast<RenderItem*>(item), static_cast<float>(z - LAMP_DEPTH_BIAS));
      }
      first = LAMP_BULB_FACES;
    }
    // Runs over face_count faces after the bulb's, so the shade's face array must hold
    // LAMP_BULB_FACES + face_count entries. For the other parts first is 0.
    for (int32_t f = first; f < first + mesh->face_count; ++f) {
      const MeshFace* face = &mesh->faces[f];
      float z = points[face->a].z;
      if (!(z > near_z)) continue;
      const ClipVerdict verdict = face_verdict(clip, codes, screen, face);
      if (verdict == ClipVerdict::OUTSIDE) continue;
      add_aniso_face(buckets, screen, face, mesh->aniso, static_cast<float>(z - LAMP_DEPTH_BIAS), verdict);
    }
  }
}

void collect_rope(RenderItem** buckets, const Frame* cam, float near_z, const ClipEdges& clip) {
  const auto [points, screen, codes] = view_points(rope.vertex_count, rope.vertices, cam, clip);
  for (int32_t f = 0; f < rope.face_count; ++f) {
    const MeshFace* face = &rope.faces[f];
    float z = points[face->a].z;
    // All three corners must lie beyond near_z here, unlike the cube and lamp faces, which test
    // corner a only.
    if (!(z > near_z && points[face->b].z > near_z && points[face->c].z > near_z)) continue;
    const ClipVerdict verdict = face_verdict(clip, codes, screen, face);
    if (verdict == ClipVerdict::OUTSIDE) continue;
    add_aniso_face(buckets, screen, face, rope.aniso, z, verdict);
  }
}

// The view's items in their buckets; clip is the view's clip polygon, which
// they are drawn with.
RenderItem** collect_items(const Frame* view_camera, float near_z, const SoftCube* excluded, const ClipEdges& clip) {
  // The heads must start out null: bucket_insert links the old head behind the new item, and
  // buckets_draw follows the links until it meets null.
  RenderItem** buckets =
      static_cast<RenderItem**>(arena_alloc(sizeof(RenderItem*) * RENDER_BUCKETS, alignof(RenderItem*)));
  for (int32_t c = 0; c < cube_count; ++c) {
    // A mirror's view leaves out the cube that owns the mirror, since the reflected camera lies
    // behind that side and would look through the cube's own body.
    if (&cubes[c] != excluded) collect_cube(buckets, view_camera, near_z, clip, &cubes[c]);
  }
  for (int32_t l = 0; l < 2; ++l) add_glow(buckets, view_camera, near_z, &light_pos[l], light_tex[l], false);

  const Frame* shade = &lamp.parts[LAMP_SHADE].frame;
  Vec3 bulb = shade->origin;
  vec3_add_scaled(&bulb, &shade->z_axis, -BULB_OFFSET);
  add_glow(buckets, view_camera, near_z, &bulb, lamp_glow_tex, true);

  collect_lamp(buckets, view_camera, near_z, clip);
  if (rope_active) collect_rope(buckets, view_camera, near_z, clip);
  return buckets;
}

}  // namespace

// Depth 2.0 gives 51.2 and so bucket 51; depth 1.7 gives 43.52 and bucket 43. The mask needs
// RENDER_BUCKETS to be a power of two, and depths past the table's range wrap round to the low
// buckets instead of running off its end.
int32_t bucket_index(float depth) {
  return floor_int(static_cast<double>(depth) * BUCKETS_PER_UNIT) & (RENDER_BUCKETS - 1);
}

// Inserts at the head, so within one bucket the item added last is drawn first and earlier ones
// are painted over it. The order of the calls in collect_items thus settles ties.
void bucket_insert(RenderItem** buckets, RenderItem* item, float depth) {
  RenderItem** head = &buckets[bucket_index(depth)];
  item->next = *head;
  *head = item;
}

void buckets_draw(RenderItem** buckets, ScreenVertex* clip_begin, ScreenVertex* clip_end) {
  for (int32_t b = RENDER_BUCKETS - 1; b >= 0; --b) {
    // The link is read after draw returns, so a draw function must leave the items intact;
    // draw_mirror does, as it releases only to a mark taken above them.
    for (RenderItem* item = buckets[b]; item; item = item->next) item->draw(item, clip_begin, clip_end);
  }
}

RenderItem** render_collect(const Frame* view_camera, float near_z, const SoftCube* excluded,
                            const ScreenVertex* clip_begin, const ScreenVertex* clip_end) {
  // The edges are a temporary that ends with this statement, so items may keep the verdict reached
  // with them but no pointer to them. The returned table and its items stay in the arena for the
  // caller to release.
  return collect_items(view_camera, near_z, excluded, ClipEdges(clip_begin, clip_end));
}

// near_z limits only the collected items; walls and projections are cut at the pipeline's own
// plane z = 1. On return arena_top is still raised, and both callers release it to a mark of their
// own.
void render_view(const Frame* view_camera, float near_z, ScreenVertex* clip_begin, ScreenVertex* clip_end,
                 const SoftCube* excluded) {
  uint8_t* mark = arena_top;
  draw_walls(view_camera, clip_begin, clip_end, mark);
  const ClipEdges edges(clip_begin, clip_end);
  // Shadows are left out of mirror views; glints and the pool are drawn in both kinds.
  if (mirror_depth == 0) draw_cube_projections(view_camera, clip_begin, clip_end, edges, mark, false);
  draw_cube_projections(view_camera, clip_begin, clip_end, edges, mark, true);
  draw_light_pool(view_camera, clip_begin, clip_end, edges);
  // The bucket table reuses the pool's memory.
  release_to(mark);
  RenderItem** buckets = collect_items(view_camera, near_z, excluded, edges);
  buckets_draw(buckets, clip_begin, clip_end);
}

void mirror_add(RenderItem** buckets, const Frame* view_camera, float near_z, SoftCube* owner,
                const float* const w[4], const Vec3* const c[4]) {
  float nearest = c[0]->z, farthest = c[0]->z;
  for (int32_t k = 1; k < 4; ++k) {
    if (c[k]->z < nearest) nearest = c[k]->z;
    if (c[k]->z > farthest) farthest = c[k]->z;
  }
  // One corner nearer than near_z drops the whole mirror, which lets draw_mirror project the four
  // corners without a near-plane cut.
  if (nearest < near_z) return;

  Vec3 w1{w[0][0], w[0][1], w[0][2]};
  Vec3 w2{w[1][0], w[1][1], w[1][2]};
  Vec3 w3{w[2][0], w[2][1], w[2][2]};
  Vec3 w4{w[3][0], w[3][1], w[3][2]};
  Vec3 e1, e2, n, to_face;
  // W1..W4 run in a zigzag, so W4 - W1 and W3 - W2 are the diagonals and both span the side. For
  // corners (0,0), (1,0), (0,1), (1,1) they are (1,1) and (-1,1), whose cross product is 2 along
  // +z.
  vec3_diff(&e1, &w4, &w1);
  vec3_diff(&e2, &w3, &w2);
  vec3_cross(&n, &e1, &e2);
  vec3_normalize(&n);
  vec3_diff(&to_face, &w1, &view_camera->origin);
  // Skips a side whose plane the camera lies in or behind, since only the face that n points out
  // of reflects.
  if (vec3_dot(&n, &to_face) >= 0) return;

  MirrorItem* item = take_item<MirrorItem>();
  item->draw = draw_mirror;
  // The camera reflected in the side's plane through W1.
  Frame* m = &item->camera;
  const Vec3* o = &view_camera->origin;
  // k is the camera's signed distance from the plane, which needs n at unit length; moving 2k
  // against n lands on the other side. With n = (0,0,1), W1 at z = 0 and the camera at z = 5, k is
  // 5 and the new z is -5.
  double k = (static_cast<double>(o->x) - w1.x) * n.x + (static_cast<double>(o->y) - w1.y) * n.y +
             (static_cast<double>(o->z) - w1.z) * n.z;
  m->origin.x = static_cast<float>(o->x - 2 * k * n.x);
  m->origin.y = static_cast<float>(o->y - 2 * k * n.y);
  m->origin.z = static_cast<float>(o->z - 2 * k * n.z);
  const Vec3* axes[3] = {&view_camera->x_axis, &view_camera->y_axis, &view_camera->z_axis};
  Vec3* out[3] = {&m->x_axis, &m->y_axis, &m->z_axis};
  for (int32_t a = 0; a < 3; ++a) {
    const Vec3* v = axes[a];
    // Axes are directions, so W1 plays no part: only the component along n changes sign. The
    // result is a frame of opposite handedness, which is why vertex order depends on whether
    // mirror_depth is odd.
    double d = static_cast<double>(v->x) * n.x + static_cast<double>(v->y) * n.y + static_cast<double>(v->z) * n.z;
    out[a]->x = static_cast<float>(v->x - 2 * d * n.x);
    out[a]->y = static_cast<float>(v->y - 2 * d * n.y);
    out[a]->z = static_cast<float>(v->z - 2 * d * n.z);
  }
  // A point on the mirror's plane has the same camera-space coordinates for both cameras. The
  // corner depths and the projected outline therefore hold in the reflected view as well, and
  // anything nearer than the mirror's nearest corner can be dropped there.
  item->mirror_near = nearest;
  item->corners[0] = c[0];
  item->corners[1] = c[1];
  // Swapping the last two turns the zigzag W1, W2, W3, W4 into a walk round the outline, as a
  // polygon needs.
  item->corners[2] = c[3];
  item->corners[3] = c[2];
  item->owner = owner;
  // With the farthest corner at 4.0 the mirror goes to bucket 104, while a face at depth 4.0 goes
  // to 102 and is painted over it.
  bucket_insert(buckets, reinterpret_cast<RenderItem*>(item), static_cast<float>(farthest + MIRROR_DEPTH_BIAS));
}

void draw_mirror(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end) {
  const MirrorItem* mirror = reinterpret_cast<const MirrorItem*>(item);
  uint8_t* mark = arena_top;
  ScreenPolygon poly;
  screen_polygon_init(&poly, 0);
  poly.begin = reinterpret_cast<ScreenVertex*>(arena_top);
  arena_check_scratch(4 * static_cast<size_t>(poly.stride));
  // The outline serves as the clip polygon of the reflected view, which has to run clockwise on
  // the screen, so the walk direction follows the parity of the current view's depth.
  bool reverse = (mirror_depth & 1) == 0;
  for (int32_t k = 0; k < 4; ++k) {
    const Vec3* corner = mirror->corners[reverse ? 3 - k : k];
    shading_project(corner, &poly.begin[k].x, &poly.begin[k].y);
  }
  poly.end = poly.begin + 4;
  // Cutting the outline to the enclosing clip polygon keeps the reflected view from painting
  // outside the view that holds the mirror.
  if (!clip_polygon(clip_begin, clip_end, &poly)) {
    release_to(mark);
    return;
  }
  // Until now the outline lay above arena_top unreserved; without this the reflected view's first
  // allocation would overwrite its own clip polygon.
  arena_reserve(static_cast<size_t>(reinterpret_cast<uint8_t*>(poly.end) - arena_top));
  // Raised before the nested view and restored after it, because vertex order, shadows and the
  // collecting of mirrors all read it.
  ++mirror_depth;
  render_view(&mirror->camera, mirror->mirror_near, poly.begin, poly.end, mirror->owner);
  --mirror_depth;
  release_to(mark);
}

void render_frame() { render_frame(nullptr, nullptr); }

void render_frame(WorkerRows rows_task, void* context) {
  uint8_t* mark = arena_top;
  // Scene and light data are updated before the first view, and then serve every view of the
  // frame, mirrored ones included.
  paths_update(demo_clock.phase_ms);
  light_prepare_frame(&camera);
  mirror_depth = 0;
  // With several render threads the views are set up here as always, but the
  // spans are drawn afterwards, in bands, by all threads at once; the frame's
  // arena memory (light tables included) is released only when they are done.
  const bool in_bands = workers_count() > 1;
  if (in_bands) {
    raster_bands_begin();
    if (rows_task) raster_bands_rows_done(rows_task, context);
  }
  render_view(&camera, 1.0f, viewport.clip_corners, viewport.clip_corners + 4, nullptr);
  if (in_bands) raster_bands_end();
  release_to(mark);
  // In bands the task was already handed over above, so it runs here only when the view was drawn
  // directly, and after the whole view is complete.
  if (rows_task && !in_bands) workers_run_rows(viewport.height, viewport.width, rows_task, context);
}
