#include "render/pipeline.h"

#include <cmath>
#include <cstddef>

#include "core/simd.h"
#if TARNIS_SSE2
#include <emmintrin.h>
#endif

#include "core/arena.h"
#include "display/framebuffer.h"

int32_t mirror_depth = 0;

namespace {

constexpr double NEAR_Z = 1.0;

inline uint8_t* bytes_of(ScreenVertex* v) { return reinterpret_cast<uint8_t*>(v); }
inline ScreenVertex* vertex_at(uint8_t* p) { return reinterpret_cast<ScreenVertex*>(p); }

// Makes sure that bytes written from at onward stay inside the arena block;
// only the part above arena_top needs checking.
inline void guard_scratch(const uint8_t* at, size_t bytes) {
  const uint8_t* end = at + bytes;
  if (end > arena_top) arena_check_scratch(static_cast<size_t>(end - arena_top));
}

inline Vec3* reserve_points(int32_t n) {
  Vec3* out = reinterpret_cast<Vec3*>(arena_top);
  arena_reserve(static_cast<size_t>(n > 0 ? n : 0) * sizeof(Vec3));
  return out;
}

// The screen position of a camera-space point (see pipeline.h). With SSE2
// both divisions go in one instruction, x / z * 1 being x / z exactly.
inline void project_point(ScreenPoint* out, const Vec3& c) {
#if TARNIS_SSE2
  const __m128d xy = _mm_cvtps_pd(_mm_set_ps(0.0f, 0.0f, c.y, c.x));
  const __m128d q = _mm_div_pd(xy, _mm_set1_pd(c.z));
  const __m128d s = _mm_add_pd(_mm_mul_pd(q, _mm_set_pd(viewport.aspect_y, 1.0)),
                               _mm_set_pd(viewport.center_y, viewport.center_x));
  _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(s));
#else
  out->x = static_cast<float>(static_cast<double>(c.x) / c.z + viewport.center_x);
  out->y = static_cast<float>((static_cast<double>(c.y) / c.z) * viewport.aspect_y + viewport.center_y);
#endif
}

// New arena array of n screen positions: those of the points with want(i);
// the others keep whatever the memory held.
template <typename Want>
ScreenPoint* project_where(int32_t n, const Vec3* points, Want want) {
  ScreenPoint* out = reinterpret_cast<ScreenPoint*>(arena_top);
  arena_reserve(static_cast<size_t>(n > 0 ? n : 0) * sizeof(ScreenPoint));
  for (int32_t i = 0; i < n; ++i) {
    if (want(i)) project_point(&out[i], points[i]);
  }
  return out;
}

inline float lerp(float p, float q, double t) {
  return static_cast<float>(p + t * (static_cast<double>(q) - p));
}

// The near-plane walk shared by the three projections: for each edge P -> Q
// of the cycle, P if it lies in front (z >= 1), then the crossing with z = 1
// if P and Q lie on different sides. Values per vertex: up to two floats.
// With screen, a vertex in front takes its projection from there.
template <int VALUES, bool WITH_W>
bool project_cycle(const Vec3* const* cam, const ScreenPoint* const* screen, const float (*values)[2],
                   int32_t n, ScreenPolygon* poly, ptrdiff_t stride) {
  uint8_t* out = bytes_of(poly->begin);
  guard_scratch(out, static_cast<size_t>(2 * n) * stride);
  int32_t emitted = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = i + 1 < n ? i + 1 : 0;
    const Vec3* p = cam[i];
    const Vec3* q = cam[j];
    const bool p_front = p->z >= NEAR_Z;
    const bool q_front = q->z >= NEAR_Z;
    if (p_front) {
      ScreenVertex* v = vertex_at(out);
      ScreenPoint at;
      if (screen) {
        at = *screen[i];
      } else {
        project_point(&at, *p);
      }
      v->x = at.x;
      v->y = at.y;
      if constexpr (WITH_W) v->w = p->z;
      for (int k = 0; k < VALUES; ++k) v->interp[k] = values[i][k];
      out += stride;
      ++emitted;
    }
    if (p_front != q_front) {
      const double t = (NEAR_Z - p->z) / (static_cast<double>(q->z) - p->z);
      const double x = p->x + t * (static_cast<double>(q->x) - p->x);
      const double y = p->y + t * (static_cast<double>(q->y) - p->y);
      ScreenVertex* v = vertex_at(out);
      v->x = static_cast<float>(x + viewport.center_x);
      v->y = static_cast<float>(y * viewport.aspect_y + viewport.center_y);
      if constexpr (WITH_W) v->w = 1.0f;
      for (int k = 0; k < VALUES; ++k) v->interp[k] = lerp(values[i][k], values[j][k], t);
      out += stride;
      ++emitted;
    }
  }
  poly->end = vertex_at(out);
  return emitted >= 3;
}

inline uint8_t* reserve_codes(int32_t n) {
  uint8_t* out = arena_top;
  arena_reserve((static_cast<size_t>(n > 0 ? n : 0) + 7) & ~static_cast<size_t>(7));
  return out;
}

// The clip code of each point i for which kind(i) is CLIP_INSIDE; the
// others keep kind(i).
template <typename Kind>
uint8_t* codes_of(const ScreenVertex* clip_begin, const ScreenVertex* clip_end, int32_t n,
                  const ScreenPoint* screen, Kind kind) {
  uint8_t* out = reserve_codes(n);
  const ClipEdges edges(clip_begin, clip_end);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t code = kind(i);
    out[i] = code != CLIP_INSIDE ? code : edges.code(screen[i]);
  }
  return out;
}

// frame_apply of one camera to many points. With SSE2 the x and y rows go
// side by side, each lane summing its products in frame_apply's order.
struct CameraRows {
  const Frame* f;
#if TARNIS_SSE2
  __m128d row_x, row_y, row_z;  // (x_axis, y_axis) of each component
#endif
  explicit CameraRows(const Frame* frame) : f(frame) {
#if TARNIS_SSE2
    row_x = _mm_set_pd(f->y_axis.x, f->x_axis.x);
    row_y = _mm_set_pd(f->y_axis.y, f->x_axis.y);
    row_z = _mm_set_pd(f->y_axis.z, f->x_axis.z);
#endif
  }
  void apply(Vec3* out, const Vec3& p) const {
#if TARNIS_SSE2
    const double dx = static_cast<double>(p.x) - f->origin.x;
    const double dy = static_cast<double>(p.y) - f->origin.y;
    const double dz = static_cast<double>(p.z) - f->origin.z;
    const __m128d xy = _mm_add_pd(_mm_add_pd(_mm_mul_pd(row_x, _mm_set1_pd(dx)), _mm_mul_pd(row_y, _mm_set1_pd(dy))),
                                  _mm_mul_pd(row_z, _mm_set1_pd(dz)));
    _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), _mm_cvtpd_ps(xy));
    out->z = static_cast<float>(vec3_detail::dot3(&f->z_axis, dx, dy, dz));
#else
    frame_apply(out, f, &p);
#endif
  }
};

// The three passes of a mesh's points in one: camera-space position of the
// points with want(i), the screen position of those with front(i) (in front
// of the near plane; FRONT false: every wanted point), their clip codes;
// the arrays and their contents are those of the passes one after the other.
template <bool FRONT, typename Want>
ViewPoints view_points_where(int32_t n, const Vec3* points, const Frame* camera, const ClipEdges& edges, Want want) {
  Vec3* cam = reserve_points(n);
  ScreenPoint* screen = reinterpret_cast<ScreenPoint*>(arena_top);
  arena_reserve(static_cast<size_t>(n > 0 ? n : 0) * sizeof(ScreenPoint));
  uint8_t* codes = reserve_codes(n);
  const CameraRows rows(camera);
  for (int32_t i = 0; i < n; ++i) {
    if (!want(i)) {
      codes[i] = CLIP_UNKNOWN;
      continue;
    }
    rows.apply(&cam[i], points[i]);
    if (FRONT && !(cam[i].z >= NEAR_Z)) {
      codes[i] = CLIP_BEHIND;
      continue;
    }
    project_point(&screen[i], cam[i]);
    codes[i] = edges.code(screen[i]);
  }
  return ViewPoints{cam, screen, codes};
}
// True when the clip polygon is an upright rectangle in the order the
// viewport gives it: (L, T), (R, T), (R, B), (L, B) with L <= R and T <= B.
inline bool is_upright_rectangle(const ScreenVertex* c, ptrdiff_t corners) {
  return corners == 4 && c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y &&
         c[3].x == c[0].x && c[0].x <= c[1].x && c[0].y <= c[3].y;
}

// Edge e of an upright rectangle (see above) cannot cut the polygon when every
// vertex lies on its inner side by the float comparison below: then the
// clipper's distance (v - a) x (b - a), evaluated in double, is never > 0 at
// any vertex, in either rounding direction, so the edge would leave the
// polygon as it is. Edge 0 runs from (L, T) to (R, T): ex = R - L >= 0 and
// ey = T - T = +-0, so the distance is (vx - L) * +-0 - (vy - T) * ex. With
// vy >= T the second product is >= 0 or NaN, the first is +-0 or NaN (vx
// infinite or NaN), and their difference is <= 0 or NaN; rounding keeps a
// sign and never makes a value <= 0 positive, nor does the cast to float.
// Edges 1, 2 and 3 are the same with vx <= R, vy <= B and vx >= L. A
// comparison with a NaN coordinate fails, so such a polygon takes the full
// test. The skipped edges leave clip_dist and clip_out unwritten, which
// nothing reads outside the edge that writes them.
inline bool inside_rectangle_edge(const ScreenVertex* c, ptrdiff_t e, const uint8_t* first,
                                  const uint8_t* end, ptrdiff_t stride) {
  if (first == end) return false;
  const float bound = e == 0 ? c[0].y : e == 1 ? c[1].x : e == 2 ? c[2].y : c[3].x;
  for (const uint8_t* p = first; p < end; p += stride) {
    const ScreenVertex* v = reinterpret_cast<const ScreenVertex*>(p);
    const bool inside = e == 0 ? v->y >= bound : e == 1 ? v->x <= bound : e == 2 ? v->y <= bound : v->x >= bound;
    if (!inside) return false;
  }
  return true;
}

// Every edge of an upright rectangle at once: true when the polygon has
// vertices and all of them lie on the inner side of all four edges as above,
// so that no edge can cut it.
inline bool inside_rectangle(const ScreenVertex* c, const uint8_t* first, const uint8_t* end,
                             ptrdiff_t stride) {
  if (first == end) return false;
  const float left = c[3].x, top = c[0].y, right = c[1].x, bottom = c[2].y;
  bool inside = true;
  for (const uint8_t* p = first; p < end; p += stride) {
    const ScreenVertex* v = reinterpret_cast<const ScreenVertex*>(p);
    inside &= v->y >= top && v->x <= right && v->y <= bottom && v->x >= left;
  }
  return inside;
}

// Sutherland-Hodgman against the convex clip polygon; PERSP interpolates w
// and the interpolants along the camera-space edge. SKIP lets an upright
// rectangle's edges that no vertex lies beyond go without the distance test.
template <bool PERSP, bool SKIP = true>
bool clip_against(const ScreenVertex* clip_begin, const ScreenVertex* clip_end, ScreenPolygon* poly) {
  const ptrdiff_t stride = poly->stride;
  const int32_t interps = poly->interp_count;
  const ptrdiff_t corners = clip_end - clip_begin;
  const bool rectangle = SKIP && is_upright_rectangle(clip_begin, corners);
  if (rectangle && inside_rectangle(clip_begin, bytes_of(poly->begin), bytes_of(poly->end), stride)) return true;
  for (ptrdiff_t e = 0; e < corners; ++e) {
    if (rectangle &&
        inside_rectangle_edge(clip_begin, e, bytes_of(poly->begin), bytes_of(poly->end), stride)) {
      continue;
    }
    const ScreenVertex* a = clip_begin + e;
    const ScreenVertex* b = e + 1 < corners ? a + 1 : clip_begin;
    const double ax = a->x, ay = a->y;
    const double ex = static_cast<double>(b->x) - ax;
    const double ey = static_cast<double>(b->y) - ay;

    uint8_t* first = bytes_of(poly->begin);
    uint8_t* last_end = bytes_of(poly->end);
    int32_t count = 0, outside = 0;
    for (uint8_t* p = first; p < last_end; p += stride) {
      ScreenVertex* v = vertex_at(p);
      v->clip_dist = clip_edge_distance(v->x, v->y, ax, ay, ex, ey);
      v->clip_out = v->clip_dist > 0.0f ? 1 : 0;
      outside += v->clip_out;
      ++count;
    }
    if (outside == count) return false;
    if (outside == 0) continue;

    // A convex polygon cut by one line gains at most one vertex.
    guard_scratch(last_end, static_cast<size_t>(count + 1) * stride);
    uint8_t* out = last_end;
    for (uint8_t* p = first; p < last_end; p += stride) {
      uint8_t* q = p + stride < last_end ? p + stride : first;
      const ScreenVertex* vp = vertex_at(p);
      const ScreenVertex* vq = vertex_at(q);
      if (!vp->clip_out) {
        ScreenVertex* o = vertex_at(out);
        o->x = vp->x;
        o->y = vp->y;
        if constexpr (PERSP) o->w = vp->w;
        for (int32_t k = 0; k < interps; ++k) o->interp[k] = vp->interp[k];
        out += stride;
      }
      if (vp->clip_out != vq->clip_out) {
        const double pd = vp->clip_dist, qd = vq->clip_dist;
        const double t = pd / (pd - qd);
        ScreenVertex* o = vertex_at(out);
        o->x = lerp(vp->x, vq->x, t);
        o->y = lerp(vp->y, vq->y, t);
        double s = t;
        if constexpr (PERSP) {
          const double pw = vp->w * pd, qw = vq->w * qd;
          s = pw / (pw - qw);
          o->w = lerp(vp->w, vq->w, s);
        }
        for (int32_t k = 0; k < interps; ++k) o->interp[k] = lerp(vp->interp[k], vq->interp[k], s);
        out += stride;
      }
    }
    poly->begin = vertex_at(last_end);
    poly->end = vertex_at(out);
  }
  return true;
}

}  // namespace

Vec3* xf_points(int32_t n, const Vec3* points, const Frame* camera) {
  Vec3* out = reserve_points(n);
  for (int32_t i = 0; i < n; ++i) frame_apply(&out[i], camera, &points[i]);
  return out;
}

Vec3* xf_points_lit(int32_t n, const Vec3* points, const uint8_t* flags, const Frame* camera) {
  Vec3* out = reserve_points(n);
  for (int32_t i = 0; i < n; ++i) {
    if (flags[i]) frame_apply(&out[i], camera, &points[i]);
  }
  return out;
}

Vec3* xf_corners(int32_t n, const MassPoint* points, const Frame* camera) {
  Vec3* out = reserve_points(n);
  for (int32_t i = 0; i < n; ++i) {
    const Vec3 p{points[i].render_pos[0], points[i].render_pos[1], points[i].render_pos[2]};
    frame_apply(&out[i], camera, &p);
  }
  return out;
}

ScreenPoint* project_points(int32_t n, const Vec3* points) {
  return project_where(n, points, [](int32_t) { return true; });
}

ScreenPoint* project_points_front(int32_t n, const Vec3* points, const uint8_t* flags) {
  return project_where(n, points, [&](int32_t i) { return (!flags || flags[i]) && points[i].z >= NEAR_Z; });
}

uint8_t* clip_codes(const ScreenVertex* clip_begin, const ScreenVertex* clip_end, int32_t n,
                    const ScreenPoint* screen) {
  return codes_of(clip_begin, clip_end, n, screen, [](int32_t) { return CLIP_INSIDE; });
}

uint8_t* clip_codes_front(const ScreenVertex* clip_begin, const ScreenVertex* clip_end, int32_t n,
                          const Vec3* points, const uint8_t* flags, const ScreenPoint* screen) {
  return codes_of(clip_begin, clip_end, n, screen, [&](int32_t i) {
    if (flags && !flags[i]) return CLIP_UNKNOWN;
    return points[i].z >= NEAR_Z ? CLIP_INSIDE : CLIP_BEHIND;
  });
}

// How far from the origin beyond_one_edge takes coordinates (its bound
// below holds only within it).
constexpr double BEYOND_LIMIT = 0x1p40;

ClipEdges::ClipEdges(const ScreenVertex* clip_begin, const ScreenVertex* clip_end) {
  corners = clip_end - clip_begin;
  coded = corners <= CLIP_CODE_CORNERS;
  bounded = coded;
  if (!coded) return;
  for (ptrdiff_t e = 0; e < corners; ++e) {
    const ScreenVertex* a = clip_begin + e;
    const ScreenVertex* b = e + 1 < corners ? a + 1 : clip_begin;
    ax[e] = a->x;
    ay[e] = a->y;
    ex[e] = static_cast<double>(b->x) - ax[e];
    ey[e] = static_cast<double>(b->y) - ay[e];
    // The comparisons fail for a NaN.
    const double abs_x = std::fabs(ax[e]), abs_y = std::fabs(ay[e]);
    if (!(abs_x <= BEYOND_LIMIT && abs_y <= BEYOND_LIMIT)) bounded = false;
    const double w = std::fabs(ex[e]) + std::fabs(ey[e]);
    margin_x[e] = 0x1p-12 * w;
    margin_0[e] = 0x1p-12 * (std::fmax(abs_x, abs_y) + 1.0) * w + 0x1p-100;
  }
  if (corners % 2) ax[corners] = ay[corners] = ex[corners] = ey[corners] = 0.0;
}

// Why beyond_one_edge may answer for the clipper. Let f(v) = (x - ax) ey -
// (y - ay) ex be the exact value of edge e's distance at v (ax, ay, ex, ey
// the clipper's doubles for the edge, W = |ex| + |ey|), every coordinate of
// the triangle and of the clip polygon finite and within 2^40, the
// triangle's within X >= 1 and edge e's corner within A. The clipper's float
// distances then stay far inside the float range, so at a cut
// t = pd / (pd - qd) lies in [0, 1] (|pd| <= |pd - qd| survives the
// rounding), and a new vertex o = lerp(p, q, t) differs from the point
// z = p + t (q - p) of the segment by at most 2^-22 X' per coordinate, X' >= 1
// bounding |p| and |q| (the double steps err by about 5 * 2^-52 X', the cast
// to float by 2^-23 X' + 2^-149); |o| <= X' (1 + 2^-22). f being linear,
// f(z) >= min(f(p), f(q)), so f(o) >= min(f(p), f(q)) - 2^-22 X' W; kept
// vertices are copied as they are. Over the at most 31 stages before edge e
// every coordinate stays within 2X, and every vertex that reaches edge e has
// f >= F - 2^-16 X W, F the least f of the triangle's corners. The clipper's
// double distance there errs from f by at most 2^-49 (X + A) W, and so does
// the test below at the corners; a test value above
// M = 2^-12 (X + A + 1) W + 2^-100 at all three corners thus leaves the
// clipper a distance above 2^-13 (X + A + 1) W + 2^-100 - 2^-16 X W > 2^-100
// at every vertex, positive as a float in either rounding direction: all of
// them lie beyond edge e, and the clipper returns false there if not before.
// The spare factors of two cover the rounding of M itself. An upright
// rectangle's skipped edges leave the polygon as it is, and the shortcut
// never finds a vertex of positive distance inside.
bool ClipEdges::beyond_one_edge(const ScreenPoint* a, const ScreenPoint* b, const ScreenPoint* c,
                                uint8_t from) const {
  if (!bounded) return false;
  const ScreenPoint* const p[3] = {a, b, c};
  double x_bound = 1.0;
  for (const ScreenPoint* v : p) {
    const double x = std::fabs(v->x), y = std::fabs(v->y);
    if (!(x <= BEYOND_LIMIT && y <= BEYOND_LIMIT)) return false;
    x_bound = std::fmax(x_bound, std::fmax(x, y));
  }
  for (ptrdiff_t e = from; e < corners; ++e) {
    const double margin = margin_x[e] * x_bound + margin_0[e];
    bool beyond = true;
    for (const ScreenPoint* v : p) beyond = beyond && (v->x - ax[e]) * ey[e] - (v->y - ay[e]) * ex[e] > margin;
    if (beyond) return true;
  }
  return false;
}

ViewPoints view_points(int32_t n, const Vec3* points, const Frame* camera, const ClipEdges& edges) {
  return view_points_where<false>(n, points, camera, edges, [](int32_t) { return true; });
}

ViewPoints view_points_front(int32_t n, const Vec3* points, const uint8_t* flags, const Frame* camera,
                             const ClipEdges& edges) {
  if (!flags) return view_points_where<true>(n, points, camera, edges, [](int32_t) { return true; });
  return view_points_where<true>(n, points, camera, edges, [&](int32_t i) { return flags[i] != 0; });
}

bool project_quad(const QuadIndices* quad, const Vec3* points, const TexCoord* texcoords,
                  ScreenPolygon* poly) {
  const Vec3* cam[4];
  float values[4][2];
  const bool reversed = (mirror_depth & 1) != 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t index = quad->index[reversed ? 3 - i : i];
    cam[i] = &points[index];
    values[i][0] = texcoords[index].u;
    values[i][1] = texcoords[index].v;
  }
  return project_cycle<2, true>(cam, nullptr, values, 4, poly, poly->stride);
}

bool project_tri(const MeshFace* face, const Vec3* points, const ScreenPoint* screen, ScreenPolygon* poly) {
  const Vec3* cam[3] = {&points[face->a], &points[face->b], &points[face->c]};
  const ScreenPoint* at[3] = {&screen[face->a], &screen[face->b], &screen[face->c]};
  return project_cycle<0, false>(cam, at, nullptr, 3, poly, sizeof(ScreenVertex));
}

bool project_tri_value(const MeshFace* face, const Vec3* points, const ScreenPoint* screen, const float* values,
                       ScreenPolygon* poly) {
  const Vec3* cam[3] = {&points[face->a], &points[face->b], &points[face->c]};
  const ScreenPoint* at[3] = {&screen[face->a], &screen[face->b], &screen[face->c]};
  const float v[3][2] = {{values[face->a], 0.0f}, {values[face->b], 0.0f}, {values[face->c], 0.0f}};
  return project_cycle<1, false>(cam, at, v, 3, poly, poly->stride);
}

bool clip_polygon(const ScreenVertex* clip_begin, const ScreenVertex* clip_end,
                  ScreenPolygon* poly) {
  return clip_against<false>(clip_begin, clip_end, poly);
}

bool clip_polygon_persp(const ScreenVertex* clip_begin, const ScreenVertex* clip_end,
                        ScreenPolygon* poly) {
  return clip_against<true>(clip_begin, clip_end, poly);
}

bool clip_polygon_every_edge(const ScreenVertex* clip_begin, const ScreenVertex* clip_end,
                             ScreenPolygon* poly, bool persp) {
  return persp ? clip_against<true, false>(clip_begin, clip_end, poly)
               : clip_against<false, false>(clip_begin, clip_end, poly);
}
