#include "raster/span_draw.h"

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "core/fpmath.h"
#include "core/simd.h"
#include "display/framebuffer.h"

#if TARNIS_SSE2
#include <emmintrin.h>
#endif

// Scan conversion shared by all rasterizers.
//
// The top vertex is the one with the smallest y, the bottom the one with the
// largest, ties going to the later vertex in list order. Two walkers leave
// the top: the left one towards the previous vertex, the right one towards
// the next. Row r is sampled on the line ys = r + 1. Each walker holds the
// number of further rows its current edge serves; when that runs out it
// takes the next edge whose lower end reaches the sample line, and when its
// current vertex is the bottom the polygon is done.
//
// Edge values and slopes are floats between rows; everything in between is
// computed in double precision. Across a span the interpolants become 8.8
// fixed-point integers: q0 = floor(left value), step = floor((right - left) *
// recip[len]), and the pixel at xl + k uses q0 + k * step (the left value is
// taken for the first pixel unchanged).

namespace {

constexpr int MAX_INTERP = 7;
constexpr int INTERP_OFFSET = 5;  // floats before the first interpolant

// Interpolants are set up for a span in pairs (K values padded to an even
// count) and stepped in fours (padded to a multiple of four).
constexpr int padded(int k) { return (k + 1) & ~1; }
constexpr int quads(int k) { return (k + 3) & ~3; }
constexpr int LANES = quads(MAX_INTERP);

// Both walkers of a polygon. Side 0 walks left (towards the previous
// vertex), side 1 right. x holds both sides' column (and two padding
// lanes); the padding lanes stay zero.
struct Walkers {
  alignas(16) float x[4];
  alignas(16) float dx[4];
  alignas(16) float q[2][LANES];
  alignas(16) float dq[2][LANES];
  const uint8_t* vertex[2];  // current vertex
  int32_t rows[2];           // rows the current edge still serves after this one
};

struct Outline {
  const uint8_t* first;
  const uint8_t* last;
  const uint8_t* bottom;
  ptrdiff_t stride;
};

inline const float* vertex_floats(const uint8_t* v) { return reinterpret_cast<const float*>(v); }

inline float slope_of(float qa, float qb, double dy) {
  return static_cast<float>((static_cast<double>(qb) - qa) / dy);
}

inline float value_at(float qa, float slope, double offset) {
  return static_cast<float>(qa + static_cast<double>(slope) * offset);
}

// The float steps and floors below, several values at a time where the
// machine has SSE2. Each lane rounds exactly as the scalar form does, in the
// current rounding mode: the sum as the double sum rounded to float; the
// floor as floor_int's.
#if TARNIS_SSE2
// floor_int of both lanes, in the low two 32-bit lanes.
inline __m128i floor2(__m128d x) {
  const __m128i t = _mm_cvttpd_epi32(x);
  const __m128d back = _mm_cvtepi32_pd(t);
  const __m128i below = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(x, back)), _MM_SHUFFLE(3, 3, 2, 0));
  const __m128i wrapped = _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN));
  return _mm_add_epi32(t, _mm_andnot_si128(wrapped, below));
}

inline void store2(int32_t* out, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v); }

// floor_int of float lanes. The truncation of a float is a float itself, so
// the comparison gives what floor_int's in double precision gives.
inline __m128i floor4f(__m128 x) {
  const __m128i t = _mm_cvttps_epi32(x);
  const __m128i below = _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(t)));
  const __m128i wrapped = _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN));
  return _mm_add_epi32(t, _mm_andnot_si128(wrapped, below));
}
#endif

// The step of a float: the double sum rounded to float. (A float addition
// gives the same in either rounding mode: double has more than twice
// float's precision.)
inline float step_value(float v, float dv) { return static_cast<float>(static_cast<double>(v) + dv); }

// v[i] = step_value(v[i], dv[i]) for N (a multiple of four) values.
template <int N>
inline void step_values(float* v, const float* dv) {
#if TARNIS_SSE2
  for (int i = 0; i < N; i += 4) _mm_store_ps(v + i, _mm_add_ps(_mm_load_ps(v + i), _mm_load_ps(dv + i)));
#else
  for (int i = 0; i < N; ++i) v[i] = step_value(v[i], dv[i]);
#endif
}

}  // namespace

// Between two powers of two the floats are the multiples of one unit u (the
// closed range [2^e, 2^(e+1)] or its negative). While the exact sum v + dv
// of a step lies in such a range and v is a multiple of its u, the step's
// rounding moves v by a whole number of units that depends only on dv / u
// (and, for a tie at half a unit, on whether v is an even multiple): the
// same number at every step. So a run of steps inside one range is one
// multiplication; a step that leaves the range, a tie, a zero, a tiny or
// non-finite value is taken as itself. The result is exactly n steps'.
float step_value_n(float v, float dv, int32_t n) {
  if (dv == 0.0f) return n > 0 ? step_value(v, dv) : v;  // one step settles a zero's sign
  while (n > 0) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu);
    int64_t x = 0, lo = 0, hi = 0, m = 0;
    double per_unit = 0;
    bool run = n >= 4 && exponent != 0 && exponent < 0xFE;
    if (run) {
      // u = 2^(exponent - 150); v, the range's ends and dv in units of u.
      const uint64_t unit_bits = static_cast<uint64_t>(150 - exponent + 1023) << 52;
      std::memcpy(&per_unit, &unit_bits, sizeof per_unit);
      x = static_cast<int64_t>(static_cast<double>(v) * per_unit);
      lo = v > 0 ? int64_t{1} << 23 : -(int64_t{1} << 24);
      hi = v > 0 ? int64_t{1} << 24 : -(int64_t{1} << 23);
      const double d = static_cast<double>(dv) * per_unit;  // exact: a power-of-two scale
      run = d > -(1 << 26) && d < (1 << 26);                // and finite
      if (run) {
        m = static_cast<int64_t>(d);
        if (static_cast<double>(m) > d) --m;  // floor(d)
        // This step's sum lies a unit inside the range, and is no tie.
        run = d - static_cast<double>(m) != 0.5 && x + m >= lo && x + m + 1 <= hi;
      }
    }
    const float next = step_value(v, dv);
    --n;
    if (!run) {
      v = next;
      continue;
    }
    // The units that step moved are those every further step moves while
    // its sum, between y_j + m and y_j + m + 1, stays in the range.
    const int64_t inc = static_cast<int64_t>(static_cast<double>(next) * per_unit) - x;
    const int64_t y = x + inc;
    int64_t k = n;
    if (inc > 0) {
      const int64_t most = hi - 1 - m - y;
      k = most < 0 ? 0 : most / inc + 1;
    } else if (inc < 0) {
      const int64_t most = y + m - lo;
      k = most < 0 ? 0 : most / -inc + 1;
    }
    if (k > n) k = n;
    n -= static_cast<int32_t>(k);
    v = static_cast<float>(static_cast<double>(y + k * inc) / per_unit);
  }
  return v;
}

namespace {

// A span's fixed-point start values floor(l[i]) and steps floor((r[i] - l[i]) * rc),
// the difference and product in double precision.
template <int N>
inline void span_setup(const float* l, const float* r, double rc, int32_t* q0, int32_t* step) {
#if TARNIS_SSE2
  const __m128d rc2 = _mm_set1_pd(rc);
  for (int i = 0; i < N; i += 2) {
    const __m128 lf = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + i)));
    const __m128 rf = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + i)));
    store2(q0 + i, floor4f(lf));
    store2(step + i, floor2(_mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(rf), _mm_cvtps_pd(lf)), rc2)));
  }
#else
  for (int i = 0; i < N; ++i) {
    q0[i] = floor_int(l[i]);
    step[i] = floor_int((static_cast<double>(r[i]) - l[i]) * rc);
  }
#endif
}

// The span's columns floor(x) of both walkers.
inline void span_columns(const float* x, int32_t* xl, int32_t* xr) {
#if TARNIS_SSE2
  alignas(8) int32_t c[2];
  store2(c, floor4f(_mm_load_ps(x)));
  *xl = c[0];
  *xr = c[1];
#else
  *xl = floor_int(x[0]);
  *xr = floor_int(x[1]);
#endif
}

// Moves walker SIDE onto the next edge that serves the sample line ys; false
// when the walker has reached the bottom vertex.
template <int K, int SIDE>
bool next_edge(Walkers* w, const Outline* o, int32_t ys) {
  for (;;) {
    const uint8_t* a = w->vertex[SIDE];
    if (a == o->bottom) return false;
    const uint8_t* b;
    if constexpr (SIDE == 0) {
      b = a == o->first ? o->last : a - o->stride;
    } else {
      b = a == o->last ? o->first : a + o->stride;
    }
    const float* va = vertex_floats(a);
    const float* vb = vertex_floats(b);
    w->vertex[SIDE] = b;
    const int32_t rows = floor_int(vb[1]) - ys;
    if (rows < 0) continue;  // b lies above the sample line
    const double dy = static_cast<double>(vb[1]) - va[1];
    const double offset = static_cast<double>(ys) - va[1];
    const float dx = slope_of(va[0], vb[0], dy);
    w->dx[SIDE] = dx;
    w->x[SIDE] = value_at(va[0], dx, offset);
    for (int k = 0; k < K; ++k) {
      const float qa = va[INTERP_OFFSET + k];
      const float dq = slope_of(qa, vb[INTERP_OFFSET + k], dy);
      w->dq[SIDE][k] = dq;
      w->q[SIDE][k] = value_at(qa, dq, offset);
    }
    w->rows[SIDE] = rows;
    return true;
  }
}

// Steps walker SIDE to the row sampled at ys; false when the polygon is done.
template <int K, int SIDE>
inline bool step_walker(Walkers* w, const Outline* o, int32_t ys) {
  if (--w->rows[SIDE] >= 0) {
    w->x[SIDE] = step_value(w->x[SIDE], w->dx[SIDE]);
    step_values<quads(K)>(w->q[SIDE], w->dq[SIDE]);
    return true;
  }
  return next_edge<K, SIDE>(w, o, ys);
}

// Steps both walkers to the row sampled at ys; false when the polygon is done.
template <int K>
inline bool step_walkers(Walkers* w, const Outline* o, int32_t ys) {
  if (w->rows[0] > 0 && w->rows[1] > 0) {
    // Both stay on their edges: every value of both sides steps at once.
    --w->rows[0];
    --w->rows[1];
    step_values<4>(w->x, w->dx);
    step_values<quads(K)>(w->q[0], w->dq[0]);
    step_values<quads(K)>(w->q[1], w->dq[1]);
    return true;
  }
  return step_walker<K, 0>(w, o, ys) && step_walker<K, 1>(w, o, ys);
}

// Moves walker SIDE from the sample line ys to the line target (> ys) as
// stepping it row by row would, without the rows between: the edges it
// passes are taken up at the lines where it would reach them, and on the
// last one each value moves by its steps at once (step_value_n). False when
// the polygon ends before target.
constexpr int32_t SKIP_STEPS_MIN = 12;  // rows per value, below which stepping is quicker

template <int K, int SIDE>
bool skip_walker(Walkers* w, const Outline* o, int32_t ys, int32_t target) {
  while (w->rows[SIDE] < target - ys) {
    ys += w->rows[SIDE] + 1;
    if (!next_edge<K, SIDE>(w, o, ys)) return false;
  }
  const int32_t n = target - ys;
  w->rows[SIDE] -= n;
  if (n < SKIP_STEPS_MIN * (K + 1)) {
    // A few rows are stepped sooner than their values are worked out.
    for (int32_t r = 0; r < n; ++r) {
      w->x[SIDE] = step_value(w->x[SIDE], w->dx[SIDE]);
      step_values<quads(K)>(w->q[SIDE], w->dq[SIDE]);
    }
    return true;
  }
  w->x[SIDE] = step_value_n(w->x[SIDE], w->dx[SIDE], n);
  for (int k = 0; k < K; ++k) w->q[SIDE][k] = step_value_n(w->q[SIDE][k], w->dq[SIDE][k], n);
  return true;
}

#if TARNIS_SSE2
// How many rows below the one being drawn its spans' pixels are asked for.
constexpr ptrdiff_t PREFETCH_ROWS = 2;
#endif

// Span callback: span(first pixel, pixel count, q0[K], step[K]).
// K interpolants are walked; BOTH_SIDES draws both windings (K must be 0).

template <int K, bool BOTH_SIDES, typename Span>
inline void scan_polygon(ScreenVertex* begin, ScreenVertex* end, ptrdiff_t stride, SpanRows rows, Span span) {
  static_assert(!BOTH_SIDES || K == 0, "both-sided spans carry no interpolants");
  static_assert(K <= MAX_INTERP, "at most seven interpolants");
  const uint8_t* first = reinterpret_cast<const uint8_t*>(begin);
  const ptrdiff_t count = (reinterpret_cast<const uint8_t*>(end) - first) / stride;
  if (count < 3) return;
  Outline o{first, first + (count - 1) * stride, first, stride};

  const uint8_t* top = first;
  float top_y = vertex_floats(first)[1];
  float bottom_y = top_y;
  for (const uint8_t* v = first + stride; v <= o.last; v += stride) {
    const float y = vertex_floats(v)[1];
    if (y >= bottom_y) {
      o.bottom = v;
      bottom_y = y;
    } else if (y <= top_y) {
      top = v;
      top_y = y;
    }
  }

  const int32_t width = viewport.width;
  const float* recip = viewport.recip;
  const int32_t y0 = floor_int(top_y);
  if (y0 >= rows.end) return;
  Walkers w;
  w.vertex[0] = w.vertex[1] = top;
  w.rows[0] = w.rows[1] = 0;
  for (int i = 0; i < 4; ++i) w.x[i] = w.dx[i] = 0.0f;  // both sides set by the first edges
  for (int s = 0; s < 2; ++s) {
    for (int k = K; k < quads(K); ++k) w.q[s][k] = w.dq[s][k] = 0.0f;
  }

  int32_t ys = y0 + 1;
  if (!next_edge<K, 0>(&w, &o, ys) || !next_edge<K, 1>(&w, &o, ys)) return;
  // Rows above the band are not drawn: the walkers are moved to its first
  // row with the very values that stepping from the top vertex row by row,
  // as a whole draw does, gives them there.
  if (ys <= rows.first) {
    const int32_t target = rows.first + 1;
    if (!skip_walker<K, 0>(&w, &o, ys, target) || !skip_walker<K, 1>(&w, &o, ys, target)) return;
    ys = target;
  }
  PackedPixel* row = viewport.frame_buffer + static_cast<ptrdiff_t>(ys - 1) * width;
  const auto draw_row = [&](int32_t xl, int32_t xr) {
    const int32_t len = xr - xl;
#if TARNIS_SSE2
    // The frame is larger than the cache: the rows a few below this one are
    // asked for ahead of their spans (a hint, which never faults).
    _mm_prefetch(reinterpret_cast<const char*>(row + PREFETCH_ROWS * width + xl), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(row + PREFETCH_ROWS * width + xr), _MM_HINT_T0);
#endif
    if constexpr (BOTH_SIDES) {
      if (len > 0) {
        span(row + xl, len, nullptr, nullptr);
      } else if (len < 0) {
        span(row + xr, -len, nullptr, nullptr);
      }
    } else if (len > 0) {
      alignas(8) int32_t q0[padded(K) > 0 ? padded(K) : 2];
      alignas(8) int32_t step[padded(K) > 0 ? padded(K) : 2];
      span_setup<padded(K)>(w.q[0], w.q[1], recip[len], q0, step);
      span(row + xl, len, q0, step);
    }
  };
#if TARNIS_SSE2
  if constexpr (K == 0) {
    // Without interpolants only the edges' x move: they stay in a register
    // between edge changes.
    __m128 x = _mm_load_ps(w.x);
    __m128 dx = _mm_load_ps(w.dx);
    for (;; ++ys, row += width) {
      if (ys > rows.end) return;
      const __m128i c = floor4f(x);
      draw_row(_mm_cvtsi128_si32(c), _mm_cvtsi128_si32(_mm_shuffle_epi32(c, _MM_SHUFFLE(1, 1, 1, 1))));
      if (w.rows[0] > 0 && w.rows[1] > 0) {
        --w.rows[0];
        --w.rows[1];
        x = _mm_add_ps(x, dx);
        continue;
      }
      _mm_store_ps(w.x, x);
      if (!step_walker<K, 0>(&w, &o, ys + 1) || !step_walker<K, 1>(&w, &o, ys + 1)) return;
      x = _mm_load_ps(w.x);
      dx = _mm_load_ps(w.dx);
    }
  }
#endif
  for (;; ++ys, row += width) {
    if (ys > rows.end) return;
    int32_t xl, xr;
    span_columns(w.x, &xl, &xr);
    draw_row(xl, xr);
    if (!step_walkers<K>(&w, &o, ys + 1)) return;
  }
}

// Texel index of row v, column u, both 8.8 fixed point wrapping at 256.
inline uint32_t texel_index(uint32_t u, uint32_t v) { return (v & 0xFF00u) | ((u >> 8) & 0xFFu); }

// min(255, floor(c * k / 255)) for a 10-bit channel c and an 8-bit factor k:
// the value of the modulation tables, computed instead of looked up. Products
// of 65 280 and more clamp to 255, and floor(y / 255) = (y * 32 897) >> 23
// holds for every y up to 65 279.
inline uint32_t modulate(uint32_t c, uint32_t k) {
  uint32_t y = c * k;
  y = y < 65279u ? y : 65279u;
  return (y * 32897u) >> 23;
}

// The frame pixel d and the texel t mixed by s / 255, each term clamped to
// 255 per channel.
inline uint32_t blend_pixel(uint32_t d, uint32_t t, uint32_t s) {
  const uint32_t a = 255u - s;
  const uint32_t c0 = modulate(d & 0x3FFu, a) + modulate(t & 0x3FFu, s);
  const uint32_t c1 = modulate((d >> 11) & 0x3FFu, a) + modulate((t >> 11) & 0x3FFu, s);
  const uint32_t c2 = modulate(d >> 22, a) + modulate(t >> 22, s);
  return c0 | (c1 << 11) | (c2 << 22);
}

#if TARNIS_SSE2
// The blend of eight pixels at once in 16-bit lanes: per channel
// min(c * k, 65 279) (the clamp to 255 after the division) and
// floor(y / 255) = (y * 32 897) >> 23, the same values as the tables.
inline __m128i modulate8(__m128i c, __m128i k) {
  const __m128i lo = _mm_mullo_epi16(c, k);
  const __m128i hi = _mm_mulhi_epu16(c, k);
  const __m128i small = _mm_cmpeq_epi16(hi, _mm_setzero_si128());
  __m128i y = _mm_or_si128(lo, _mm_andnot_si128(small, _mm_set1_epi16(-1)));
  y = _mm_sub_epi16(y, _mm_subs_epu16(y, _mm_set1_epi16(static_cast<int16_t>(65279))));
  return _mm_srli_epi16(_mm_mulhi_epu16(y, _mm_set1_epi16(static_cast<int16_t>(32897))), 7);
}

// Channel ch (0..2) of eight packed pixels as 16-bit lanes.
template <int CH>
inline __m128i channel8(__m128i p_lo, __m128i p_hi) {
  const __m128i mask = _mm_set1_epi32(0x3FF);
  if constexpr (CH == 0) return _mm_packs_epi32(_mm_and_si128(p_lo, mask), _mm_and_si128(p_hi, mask));
  if constexpr (CH == 1) {
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p_lo, 11), mask),
                           _mm_and_si128(_mm_srli_epi32(p_hi, 11), mask));
  }
  return _mm_packs_epi32(_mm_srli_epi32(p_lo, 22), _mm_srli_epi32(p_hi, 22));
}

// The frame pixels d_lo, d_hi blended with the texels t_lo, t_hi by the
// shades (bits 8..15 of s_lo, s_hi), eight at a time.
inline void blend8(__m128i* d_lo, __m128i* d_hi, __m128i t_lo, __m128i t_hi, __m128i s_lo, __m128i s_hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i level = _mm_set1_epi32(0xFF);
  const __m128i shade = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s_lo, 8), level),
                                        _mm_and_si128(_mm_srli_epi32(s_hi, 8), level));
  const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), shade);
  const __m128i c0 = _mm_add_epi16(modulate8(channel8<0>(*d_lo, *d_hi), keep),
                                   modulate8(channel8<0>(t_lo, t_hi), shade));
  const __m128i c1 = _mm_add_epi16(modulate8(channel8<1>(*d_lo, *d_hi), keep),
                                   modulate8(channel8<1>(t_lo, t_hi), shade));
  const __m128i c2 = _mm_add_epi16(modulate8(channel8<2>(*d_lo, *d_hi), keep),
                                   modulate8(channel8<2>(t_lo, t_hi), shade));
  *d_lo = _mm_or_si128(_mm_unpacklo_epi16(c0, zero),
                       _mm_or_si128(_mm_slli_epi32(_mm_unpacklo_epi16(c1, zero), 11),
                                    _mm_slli_epi32(_mm_unpacklo_epi16(c2, zero), 22)));
  *d_hi = _mm_or_si128(_mm_unpackhi_epi16(c0, zero),
                       _mm_or_si128(_mm_slli_epi32(_mm_unpackhi_epi16(c1, zero), 11),
                                    _mm_slli_epi32(_mm_unpackhi_epi16(c2, zero), 22)));
}

inline __m128i load4(const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

// Texel fetches of one light along a span.
struct LightWalk {
  const PackedPixel* map;
  uint32_t s, t, ds, dt;
  PackedPixel next() {
    const PackedPixel texel = map[texel_index(s, t)];
    s += ds;
    t += dt;
    return texel;
  }
};

template <int LIGHTS>
void blend_lights_n(ScreenVertex* begin, ScreenVertex* end, int32_t stride, SpanRows rows,
                    const PackedPixel* texture, const PackedPixel* const* lights) {
  const PackedPixel* l0 = LIGHTS > 0 ? lights[0] : nullptr;
  const PackedPixel* l1 = LIGHTS > 1 ? lights[1] : nullptr;
  // Every pixel is blended with its texel, then each light's texel is added
  // to it, in one pass over the span.
  scan_polygon<3 + 2 * LIGHTS, false>(
      begin, end, stride, rows, [=](PackedPixel* d, int32_t len, const int32_t* q0, const int32_t* st) {
        uint32_t u = q0[0], v = q0[1], s = q0[2];
        const uint32_t du = st[0], dv = st[1], ds = st[2];
        LightWalk light0{l0, 0, 0, 0, 0}, light1{l1, 0, 0, 0, 0};
        if constexpr (LIGHTS > 0) light0 = LightWalk{l0, uint32_t(q0[3]), uint32_t(q0[4]), uint32_t(st[3]), uint32_t(st[4])};
        if constexpr (LIGHTS > 1) light1 = LightWalk{l1, uint32_t(q0[5]), uint32_t(q0[6]), uint32_t(st[5]), uint32_t(st[6])};
#if TARNIS_SSE2
        // Blocks of eight pixels, then the rest one at a time.
        int32_t k = 0;
        if (len >= 8) {
          __m128i s_lo = _mm_setr_epi32(static_cast<int32_t>(s), static_cast<int32_t>(s + ds),
                                        static_cast<int32_t>(s + 2 * ds), static_cast<int32_t>(s + 3 * ds));
          __m128i s_hi = _mm_add_epi32(s_lo, _mm_set1_epi32(static_cast<int32_t>(4 * ds)));
          const __m128i step8 = _mm_set1_epi32(static_cast<int32_t>(8 * ds));
          for (; k + 8 <= len; k += 8) {
            alignas(16) uint32_t texels[8], added[8];
            for (int32_t i = 0; i < 8; ++i) {
              texels[i] = texture[texel_index(u, v)];
              u += du;
              v += dv;
              if constexpr (LIGHTS > 0) added[i] = light0.next();
              if constexpr (LIGHTS > 1) added[i] += light1.next();
            }
            __m128i d_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
            __m128i d_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k + 4));
            blend8(&d_lo, &d_hi, load4(texels), load4(texels + 4), s_lo, s_hi);
            s_lo = _mm_add_epi32(s_lo, step8);
            s_hi = _mm_add_epi32(s_hi, step8);
            if constexpr (LIGHTS > 0) {
              d_lo = _mm_add_epi32(d_lo, load4(added));
              d_hi = _mm_add_epi32(d_hi, load4(added + 4));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), d_lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k + 4), d_hi);
          }
          s += static_cast<uint32_t>(k) * ds;
        }
#else
        int32_t k = 0;
#endif
        for (; k < len; ++k) {
          PackedPixel p = blend_pixel(d[k], texture[texel_index(u, v)], (s >> 8) & 0xFFu);
          u += du;
          v += dv;
          s += ds;
          if constexpr (LIGHTS > 0) p += light0.next();
          if constexpr (LIGHTS > 1) p += light1.next();
          d[k] = p;
        }
      });
}

// Stores len copies of value from d on: the C library's wide-character fill
// where its character is a 32-bit word (it aligns and streams like memset),
// a plain loop elsewhere.
inline void fill_words(PackedPixel* d, PackedPixel value, int32_t len) {
  if constexpr (sizeof(wchar_t) == sizeof(PackedPixel)) {
    std::wmemset(reinterpret_cast<wchar_t*>(d), static_cast<wchar_t>(value), static_cast<size_t>(len));
  } else {
    for (int32_t k = 0; k < len; ++k) d[k] = value;
  }
}

}  // namespace

void draw_lut16(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, const uint16_t* texture,
                const PackedPixel* lut) {
  scan_polygon<2, false>(begin, end, screen_vertex_stride(2), rows,
                         [=](PackedPixel* d, int32_t len, const int32_t* q0, const int32_t* st) {
                           uint32_t u = q0[0], v = q0[1];
                           const uint32_t du = st[0], dv = st[1];
                           int32_t k = 0;
#if TARNIS_SSE2
                           // Four texel places at a time (the same wrapping
                           // sums), then the texels and entries one by one.
                           if (len >= 4) {
                             __m128i uu = _mm_setr_epi32(static_cast<int32_t>(u), static_cast<int32_t>(u + du),
                                                         static_cast<int32_t>(u + 2 * du),
                                                         static_cast<int32_t>(u + 3 * du));
                             __m128i vv = _mm_setr_epi32(static_cast<int32_t>(v), static_cast<int32_t>(v + dv),
                                                         static_cast<int32_t>(v + 2 * dv),
                                                         static_cast<int32_t>(v + 3 * dv));
                             const __m128i su = _mm_set1_epi32(static_cast<int32_t>(4 * du));
                             const __m128i sv = _mm_set1_epi32(static_cast<int32_t>(4 * dv));
                             const __m128i row = _mm_set1_epi32(0xFF00), column = _mm_set1_epi32(0xFF);
                             for (; k + 4 <= len; k += 4) {
                               const __m128i at = _mm_or_si128(_mm_and_si128(vv, row),
                                                               _mm_and_si128(_mm_srli_epi32(uu, 8), column));
                               d[k] = lut[texture[_mm_extract_epi16(at, 0)]];
                               d[k + 1] = lut[texture[_mm_extract_epi16(at, 2)]];
                               d[k + 2] = lut[texture[_mm_extract_epi16(at, 4)]];
                               d[k + 3] = lut[texture[_mm_extract_epi16(at, 6)]];
                               uu = _mm_add_epi32(uu, su);
                               vv = _mm_add_epi32(vv, sv);
                             }
                             u += static_cast<uint32_t>(k) * du;
                             v += static_cast<uint32_t>(k) * dv;
                           }
#endif
                           for (; k < len; ++k) {
                             d[k] = lut[texture[texel_index(u, v)]];
                             u += du;
                             v += dv;
                           }
                         });
}

void draw_darken(ScreenVertex* begin, ScreenVertex* end, SpanRows rows) {
  scan_polygon<0, true>(begin, end, screen_vertex_stride(0), rows,
                        [](PackedPixel* d, int32_t len, const int32_t*, const int32_t*) {
                          for (int32_t k = 0; k < len; ++k) d[k] = (d[k] >> 2) & 0x3FC7F8FFu;
                        });
}

void draw_add_flat(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, const float* colour) {
  const uint32_t add = static_cast<uint32_t>(floor_int(colour[0])) |
                       (static_cast<uint32_t>(floor_int(colour[1])) << 11) |
                       (static_cast<uint32_t>(floor_int(colour[2])) << 22);
  scan_polygon<0, true>(begin, end, screen_vertex_stride(0), rows,
                        [=](PackedPixel* d, int32_t len, const int32_t*, const int32_t*) {
                          for (int32_t k = 0; k < len; ++k) d[k] += add;
                        });
}

void draw_blend_lights(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, int32_t interp_count_minus_1,
                       int32_t stride, const PackedPixel* texture, const PackedPixel* const* lights) {
  switch ((interp_count_minus_1 + 1 - 3) / 2) {
    case 0: blend_lights_n<0>(begin, end, stride, rows, texture, lights); break;
    case 1: blend_lights_n<1>(begin, end, stride, rows, texture, lights); break;
    case 2: blend_lights_n<2>(begin, end, stride, rows, texture, lights); break;
    default: break;
  }
}

void draw_add_ramp(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, const PackedPixel* ramp) {
  scan_polygon<1, false>(begin, end, screen_vertex_stride(1), rows,
                         [=](PackedPixel* d, int32_t len, const int32_t* q0, const int32_t* st) {
                           uint32_t u = q0[0];
                           const uint32_t du = st[0];
                           for (int32_t k = 0; k < len; ++k) {
                             d[k] += ramp[(u >> 8) & 0xFFu];
                             u += du;
                           }
                         });
}

void draw_add_texture(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, const PackedPixel* texture) {
  scan_polygon<2, false>(begin, end, screen_vertex_stride(2), rows,
                         [=](PackedPixel* d, int32_t len, const int32_t* q0, const int32_t* st) {
                           uint32_t u = q0[0], v = q0[1];
                           const uint32_t du = st[0], dv = st[1];
                           for (int32_t k = 0; k < len; ++k) {
                             d[k] += texture[texel_index(u, v)];
                             u += du;
                             v += dv;
                           }
                         });
}

void draw_two_ramps(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, int32_t stride, const PackedPixel* r0,
                    const PackedPixel* r1) {
  // Writing ramp0 and adding ramp1 are fused into one pass over the span.
  scan_polygon<2, false>(begin, end, stride, rows,
                         [=](PackedPixel* d, int32_t len, const int32_t* q0, const int32_t* st) {
                           uint32_t a = q0[0], b = q0[1];
                           const uint32_t da = st[0], db = st[1];
                           for (int32_t k = 0; k < len; ++k) {
                             d[k] = r0[(a >> 8) & 0xFFu] + r1[(b >> 8) & 0xFFu];
                             a += da;
                             b += db;
                           }
                         });
}

void draw_fill_flat(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, PackedPixel colour) {
  scan_polygon<0, false>(begin, end, screen_vertex_stride(0), rows,
                         [=](PackedPixel* d, int32_t len, const int32_t*, const int32_t*) {
                           fill_words(d, colour, len);
                         });
}
