/*
 * Turns one render item at a time into a screen polygon, cuts it to the clip polygon where needed
 * and passes it to a rasterizer. The draw functions share one path: fix the corner order if the
 * item is a triangle, start a polygon at arena_top, fill in x, y and the interpolants, set the
 * end, clip, rasterize. As arena_top never moves here, each polygon overwrites the one before it,
 * so a polygon has to be rasterized before the next one is started.
 */
#include "render/shading.h"

#include "core/arena.h"
#include "raster/spans.h"
#include "render/pipeline.h"

namespace {

// Vertex i of a polygon whose vertices lie stride bytes apart.
inline float* vertex_at(ScreenVertex* base, int32_t stride, int32_t i) {
  return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(base) + static_cast<size_t>(stride) * i);
}

// A polygon of count vertices with interp_count interpolants, written at
// arena_top as scratch, which must lie inside the arena (the clipper guards
// the polygons it appends).
inline void start_polygon(ScreenPolygon* poly, int32_t interp_count, int32_t count) {
  // The init comes first because the size check below multiplies by the stride, which depends on
  // the interpolant count.
  screen_polygon_init(poly, interp_count);
  poly->begin = reinterpret_cast<ScreenVertex*>(arena_top);
  arena_check_scratch(static_cast<size_t>(count) * poly->stride);
}

// Indices into the item's vertices in emission order: (a, b, c) in a direct
// view, (c, b, a) behind a mirror.
struct Emission {
  const ScreenPoint* vert[3];
  int32_t index[3];
};

// Swapping just the two end corners reverses the winding. Positions and mesh indices are swapped
// together, so vert[k] and index[k] name the same corner and its texture coordinates, shade or
// ramp positions stay with it.
inline void emission_order(Emission* e, const ScreenPoint* va, const ScreenPoint* vb, const ScreenPoint* vc,
                           const MeshFace* face) {
  if (mirror_depth & 1) {
    e->vert[0] = vc, e->vert[1] = vb, e->vert[2] = va;
    e->index[0] = face->c, e->index[1] = face->b, e->index[2] = face->a;
  } else {
    e->vert[0] = va, e->vert[1] = vb, e->vert[2] = vc;
    e->index[0] = face->a, e->index[1] = face->b, e->index[2] = face->c;
  }
}

}  // namespace

bool cube_face_front(const ScreenPoint* va, const ScreenPoint* vb, const ScreenPoint* vc) {
  const bool reversed = (mirror_depth & 1) != 0;
  const ScreenPoint* p0 = reversed ? vc : va;
  const ScreenPoint* p2 = reversed ? va : vc;
  // Twice the signed area, in double so that the differences of nearby floats lose nothing.
  // Corners (0,0), (10,0), (10,10) give 10 * 10 - 0 * 10 = 100, a front face; the opposite order
  // gives -100.
  const double area = (static_cast<double>(vb->x) - p0->x) * (static_cast<double>(p2->y) - p0->y) -
                      (static_cast<double>(vb->y) - p0->y) * (static_cast<double>(p2->x) - p0->x);
  // Written as a negation so that a zero area, or a NaN from a bad projection, counts as front and
  // the face is kept.
  return !(area < 0);
}

void draw_cube_face(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end) {
  const CubeFaceItem* it = reinterpret_cast<const CubeFaceItem*>(item);
  if (!cube_face_front(it->vert_a, it->vert_b, it->vert_c)) return;
  Emission e;
  emission_order(&e, it->vert_a, it->vert_b, it->vert_c, it->face);

  // A light adds its highlight layer when all three vertices face it.
  const TexCoord* layer_uv[2];
  const PackedPixel* layer_tex[2];
  int32_t layers = 0;
  // Layers are packed without gaps: if only light 1 qualifies, its uv and texture go into slot 0.
  // Entries from layers on stay unset, so the interpolant count must match the number filled in
  // here.
  for (int32_t l = 0; l < 2; ++l) {
    const uint8_t* facing = it->highlight[l].facing;
    if (facing[e.index[0]] && facing[e.index[1]] && facing[e.index[2]]) {
      layer_uv[layers] = it->highlight[l].uv;
      layer_tex[layers] = light_tex[l];
      ++layers;
    }
  }

  ScreenPolygon poly;
  start_polygon(&poly, 3 + 2 * layers, 3);
  for (int32_t k = 0; k < 3; ++k) {
    float* v = vertex_at(poly.begin, poly.stride, k);
    int32_t i = e.index[k];
    // Slots 0 and 1 hold the position and interpolants start at slot 5; slots 2 to 4 are not
    // written here. Texture u, v and shade take 5 to 7, then each layer takes two more, so two
    // layers end at slot 11.
    v[0] = e.vert[k]->x;
    v[1] = e.vert[k]->y;
    v[5] = it->texcoords[i].u;
    v[6] = it->texcoords[i].v;
    v[7] = it->shade[i];
    for (int32_t l = 0; l < layers; ++l) {
      v[8 + 2 * l] = layer_uv[l][i].u;
      v[9 + 2 * l] = layer_uv[l][i].v;
    }
  }
  poly.end = reinterpret_cast<ScreenVertex*>(vertex_at(poly.begin, poly.stride, 3));
  // The inside flag holds only for the clip polygon the item was collected against. The clipper
  // takes poly by address, so begin and end are read from it again afterwards.
  if (!it->inside && !clip_polygon(clip_begin, clip_end, &poly)) return;
  raster_blend_lights(poly.begin, poly.end, poly.interp_count - 1, poly.stride, surface_tex, layer_tex);
}

void draw_aniso_face(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end) {
  const AnisoFaceItem* it = reinterpret_cast<const AnisoFaceItem*>(item);
  Emission e;
  emission_order(&e, it->vert_a, it->vert_b, it->vert_c, it->face);

  ScreenPolygon poly;
  start_polygon(&poly, 2, 3);
  const float* aniso0 = it->aniso[0];
  const float* aniso1 = it->aniso[1];
  for (int32_t k = 0; k < 3; ++k) {
    float* v = vertex_at(poly.begin, poly.stride, k);
    v[0] = e.vert[k]->x;
    v[1] = e.vert[k]->y;
    // The two interpolants are positions in the two lights' ramps, looked up by mesh index; unlike
    // the cube faces, these triangles get no facing test here.
    v[5] = aniso0[e.index[k]];
    v[6] = aniso1[e.index[k]];
  }
  poly.end = reinterpret_cast<ScreenVertex*>(vertex_at(poly.begin, poly.stride, 3));
  if (!it->inside && !clip_polygon(clip_begin, clip_end, &poly)) return;
  raster_two_ramps(poly.begin, poly.end, poly.interp_count - 1, poly.stride, aniso_ramp);
}

void draw_flat_face(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end) {
  const FlatFaceItem* it = reinterpret_cast<const FlatFaceItem*>(item);
  Emission e;
  emission_order(&e, it->vert_a, it->vert_b, it->vert_c, it->face);

  ScreenPolygon poly;
  start_polygon(&poly, 0, 3);
  // With no interpolants the vertices can be stepped as plain ScreenVertex records. Adding an
  // interpolant would change the stride and require vertex_at here and for the end below.
  for (int32_t k = 0; k < 3; ++k) poly.begin[k].x = e.vert[k]->x, poly.begin[k].y = e.vert[k]->y;
  poly.end = poly.begin + 3;
  if (!it->inside && !clip_polygon(clip_begin, clip_end, &poly)) return;
  raster_fill_flat(poly.begin, poly.end, it->colour);
}

void draw_glow(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end) {
  const GlowItem* it = reinterpret_cast<const GlowItem*>(item);
  // Corners and texel coordinates (texels 68 and 188 in 1/256 units): u runs
  // with the vertical offset, v with the horizontal one.
  static const float corner_sign[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  static const float corner_uv[4][2] = {{17408, 17408}, {48128, 17408}, {48128, 48128}, {17408, 48128}};

  ScreenPolygon poly;
  start_polygon(&poly, 2, 4);
  double h = it->half_size;
  for (int32_t k = 0; k < 4; ++k) {
    float* v = vertex_at(poly.begin, poly.stride, k);
    // The corners are offsets from the projected centre, so their order is the same behind a
    // mirror and needs no reversal. With sx = 100, half_size = 20 and center_x = 160, the sides
    // lie at x = 240 and 280; vertical offsets are also scaled by aspect_y.
    double x = it->sx + corner_sign[k][0] * h;
    double y = it->sy + corner_sign[k][1] * h;
    v[0] = static_cast<float>(x + viewport.center_x);
    v[1] = static_cast<float>(y * viewport.aspect_y + viewport.center_y);
    v[5] = corner_uv[k][0];
    v[6] = corner_uv[k][1];
  }
  poly.end = reinterpret_cast<ScreenVertex*>(vertex_at(poly.begin, poly.stride, 4));
  // Glow items carry no inside flag, so they go through the clipper every time.
  if (!clip_polygon(clip_begin, clip_end, &poly)) return;
  raster_add_texture(poly.begin, poly.end, it->texture);
}
