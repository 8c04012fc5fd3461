// The geometry pipeline between the scene records and the span rasterizers:
// transforms into camera space, the near-plane cut at camera z = 1, the
// projection to the screen and the clipping of screen polygons against a
// convex clip polygon (the screen rectangle or a mirror's outline).
//
// Work memory: the projection and clipping functions write their vertices at
// and above arena_top without moving it. The caller sets the polygon's begin
// to arena_top before projecting; each clip stage appends its output behind
// the previous polygon. The transforms reserve their output at arena_top and
// move arena_top past it.
//
// Projection of a camera-space point (x, y, z):
//   screen x = x / z + viewport.center_x
//   screen y = (y / z) * viewport.aspect_y + viewport.center_y
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/simd.h"
#if TARNIS_SSE2
#include <emmintrin.h>
#endif

#include "core/screen_polygon.h"
#include "render/scene_types.h"
#include "render/vec3.h"

// mirror_depth (declared in render/scene_types.h) is defined in
// render/pipeline.cpp: the number of mirrors the current view lies behind.
// project_quad reverses its vertex order when it is odd.

// New arena array of n camera-space points, frame_apply(camera, points[i]);
// arena_top moves past it.
Vec3* xf_points(int32_t n, const Vec3* points, const Frame* camera);
// As xf_points, but only entries whose flag is non-zero are computed; the
// others keep whatever the memory held.
Vec3* xf_points_lit(int32_t n, const Vec3* points, const uint8_t* flags, const Frame* camera);
// As xf_points over the render_pos of each mass point.
Vec3* xf_corners(int32_t n, const MassPoint* points, const Frame* camera);

// New arena array of the screen positions of n camera-space points (see the
// projection above; a point at or behind the camera gets whatever the
// division gives); arena_top moves past it.
ScreenPoint* project_points(int32_t n, const Vec3* points);
// As project_points, but only the flagged points (every point when flags is
// null) in front of the near plane (z >= 1), the ones project_tri and
// project_tri_value read; the others keep whatever the memory held.
ScreenPoint* project_points_front(int32_t n, const Vec3* points, const uint8_t* flags);

// Clip codes: what the clipper's own test says of single screen points, for
// the polygons whose vertices are exactly such points. A point's code is the
// first edge of the clip polygon (in its order, from corner 0) that it lies
// beyond, or CLIP_INSIDE when it lies beyond none.
constexpr uint8_t CLIP_INSIDE = 0xFF;
// A point without a code (not projected, or the clip polygon has more than
// CLIP_CODE_CORNERS corners): a polygon with such a corner takes the clipper.
constexpr uint8_t CLIP_UNKNOWN = 0xFE;
constexpr int32_t CLIP_CODE_CORNERS = 32;
// A point behind the near plane (see clip_codes_front): the projections of a
// triangle with three such corners leave nothing.
constexpr uint8_t CLIP_BEHIND = 0xFD;
enum class ClipVerdict : uint8_t { INSIDE, OUTSIDE, CLIP };
// The clipper's answer for a triangle of three coded points, in any order,
// when the codes alone give it: INSIDE when no corner lies beyond any edge
// (the clipper leaves it as it is), OUTSIDE when all three first lie beyond
// the same edge (no corner lies beyond an earlier one, so the clipper reaches
// that edge with the triangle unchanged and finds nothing inside it) or all
// three lie behind the near plane; CLIP otherwise.
inline ClipVerdict clip_verdict(uint8_t a, uint8_t b, uint8_t c) {
  if (a == b && b == c) {
    if (a == CLIP_INSIDE) return ClipVerdict::INSIDE;
    if (a != CLIP_UNKNOWN) return ClipVerdict::OUTSIDE;
  }
  return ClipVerdict::CLIP;
}
// The signed distance of (x, y) from the clip edge through (ax, ay) along
// (ex, ey), positive beyond it: every test of a point against an edge
// evaluates exactly this.
inline float clip_edge_distance(float x, float y, double ax, double ay, double ex, double ey) {
  return static_cast<float>((x - ax) * ey - (y - ay) * ex);
}
// A view's clip polygon as its point tests read it, set up once: edge e runs
// from (ax, ay) along (ex, ey). Only a polygon of at most CLIP_CODE_CORNERS
// corners (coded) is kept.
struct ClipEdges {
  ClipEdges(const ScreenVertex* clip_begin, const ScreenVertex* clip_end);
  // The clip code of a point (CLIP_UNKNOWN when not coded).
  uint8_t code(const ScreenPoint& p) const {
    if (!coded) return CLIP_UNKNOWN;
#if TARNIS_SSE2
    // Two edges at a time, each lane evaluating clip_edge_distance.
    const __m128d x = _mm_set1_pd(p.x), y = _mm_set1_pd(p.y);
    for (ptrdiff_t e = 0; e < corners; e += 2) {
      const __m128d d = _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(x, _mm_load_pd(ax + e)), _mm_load_pd(ey + e)),
                                   _mm_mul_pd(_mm_sub_pd(y, _mm_load_pd(ay + e)), _mm_load_pd(ex + e)));
      const int beyond = _mm_movemask_ps(_mm_cmpgt_ps(_mm_cvtpd_ps(d), _mm_setzero_ps())) & 3;
      if (beyond) return static_cast<uint8_t>(e + (beyond & 1 ? 0 : 1));
    }
#else
    for (ptrdiff_t e = 0; e < corners; ++e) {
      if (clip_edge_distance(p.x, p.y, ax[e], ay[e], ex[e], ey[e]) > 0.0f) return static_cast<uint8_t>(e);
    }
#endif
    return CLIP_INSIDE;
  }
  // True when the triangle a, b, c lies beyond one edge, not before `from`,
  // by more than the clipper's rounding can make up (see pipeline.cpp): the
  // clipper then leaves nothing of it, in any vertex order, with any
  // interpolants, either clipper, either rounding direction. False when it
  // cannot tell.
  bool beyond_one_edge(const ScreenPoint* a, const ScreenPoint* b, const ScreenPoint* c, uint8_t from) const;

  ptrdiff_t corners;
  bool coded;
  bool bounded;  // coded, every corner within 2^40: beyond_one_edge can tell
  // An odd count of edges is followed by one of ax = ay = ex = ey = 0, whose
  // distance (+-0 or NaN) is never positive.
  alignas(16) double ax[CLIP_CODE_CORNERS], ay[CLIP_CODE_CORNERS], ex[CLIP_CODE_CORNERS], ey[CLIP_CODE_CORNERS];
  // beyond_one_edge's margin at edge e is margin_x[e] X + margin_0[e].
  double margin_x[CLIP_CODE_CORNERS], margin_0[CLIP_CODE_CORNERS];
};
// clip_verdict of a mesh face's corners, also OUTSIDE for a face whose three
// corners lie beyond edges (not the same first ones) and all beyond one edge
// as beyond_one_edge tells; screen holds the corners as the face's polygon
// takes them. Such faces are most of those a mirror's outline leaves to the
// clipper.
inline ClipVerdict face_verdict(const ClipEdges& edges, const uint8_t* codes, const ScreenPoint* screen,
                                const MeshFace* face) {
  const uint8_t a = codes[face->a], b = codes[face->b], c = codes[face->c];
  const ClipVerdict verdict = clip_verdict(a, b, c);
  // Edge numbers lie below CLIP_CODE_CORNERS, the other codes above.
  if (verdict != ClipVerdict::CLIP || (a | b | c) >= CLIP_CODE_CORNERS) return verdict;
  // A common edge comes no earlier than any corner's first.
  const uint8_t from = a > b ? (a > c ? a : c) : (b > c ? b : c);
  return edges.beyond_one_edge(&screen[face->a], &screen[face->b], &screen[face->c], from)
             ? ClipVerdict::OUTSIDE
             : ClipVerdict::CLIP;
}
// New arena array of the clip codes of n screen points (its size rounded up to
// a multiple of 8 bytes); arena_top moves past it.
uint8_t* clip_codes(const ScreenVertex* clip_begin, const ScreenVertex* clip_end, int32_t n,
                    const ScreenPoint* screen);
// As clip_codes, for the points project_points_front projected (flagged, or
// every point when flags is null, and in front of the near plane); the
// flagged points behind the near plane get CLIP_BEHIND, the others
// CLIP_UNKNOWN.
uint8_t* clip_codes_front(const ScreenVertex* clip_begin, const ScreenVertex* clip_end, int32_t n,
                          const Vec3* points, const uint8_t* flags, const ScreenPoint* screen);

// A mesh's points in one view: camera-space positions, screen positions and
// clip codes.
struct ViewPoints {
  const Vec3* points;
  const ScreenPoint* screen;
  const uint8_t* codes;
};
// xf_points, project_points and clip_codes one after the other, in one pass
// over the points: the same three arrays with the same contents.
ViewPoints view_points(int32_t n, const Vec3* points, const Frame* camera, const ClipEdges& edges);
// The same of xf_points_lit (xf_points when flags is null),
// project_points_front and clip_codes_front.
ViewPoints view_points_front(int32_t n, const Vec3* points, const uint8_t* flags, const Frame* camera,
                             const ClipEdges& edges);

// Wall quad: fills vertices from poly->begin with x, y, w = camera z and the
// texcoords as interpolants 0 and 1 (stride poly->stride), cut at z = 1;
// order 0, 1, 2, 3 at even mirror_depth, 3, 2, 1, 0 at odd. Sets poly->end;
// true when at least 3 vertices resulted.
bool project_quad(const QuadIndices* quad, const Vec3* points, const TexCoord* texcoords,
                  ScreenPolygon* poly);
// Triangle a, b, c: x and y only, vertices 24 bytes apart whatever the
// header says; the vertices in front take their position from screen (as
// project_points_front gives it). Sets poly->end; true when at least 3
// vertices resulted.
bool project_tri(const MeshFace* face, const Vec3* points, const ScreenPoint* screen, ScreenPolygon* poly);
// Triangle a, b, c with one interpolant values[vertex], vertices
// poly->stride bytes apart; positions as in project_tri. Sets poly->end; true
// when at least 3 resulted.
bool project_tri_value(const MeshFace* face, const Vec3* points, const ScreenPoint* screen, const float* values,
                       ScreenPolygon* poly);

// Clips poly against the convex clip polygon clip_begin..clip_end (24-byte
// vertices, clockwise on the screen; only x and y are read). Each clip edge
// that cuts the polygon appends a new polygon at poly->end and moves begin
// and end to it; x, y and the interpolants are interpolated linearly on the
// screen. False when nothing is left.
bool clip_polygon(const ScreenVertex* clip_begin, const ScreenVertex* clip_end,
                  ScreenPolygon* poly);
// As clip_polygon, but w and the interpolants are interpolated along the
// edge in camera space (perspective-correct) using w, and w is kept.
bool clip_polygon_persp(const ScreenVertex* clip_begin, const ScreenVertex* clip_end,
                        ScreenPolygon* poly);
// Both clippers pass over an upright rectangle's edges that no vertex lies
// beyond. This one (persp chooses which) tests every edge at every vertex, as
// the reference the shortcut must agree with bit for bit.
bool clip_polygon_every_edge(const ScreenVertex* clip_begin, const ScreenVertex* clip_end,
                             ScreenPolygon* poly, bool persp);
