#include "display/framebuffer.h"

#include <cstring>

#include "core/simd.h"

// Presentation by arithmetic, several pixels per step, where the machine has
// vectors for it: SSE2, or WebAssembly's 128-bit SIMD.
#if TARNIS_SSE2
#include <emmintrin.h>
#define FB_PRESENT_VECTORS 1
#elif TARNIS_WASM_SIMD
#include <wasm_simd128.h>
#define FB_PRESENT_VECTORS 1
#endif

#include "core/arena.h"
#include "core/workers.h"
#include "platform/fit_rect.h"

ChannelLut* channel_lut = nullptr;
alignas(64) ModulateLut modulate_c0[MODULATE_LUT_SIZE];
alignas(64) ModulateLut modulate_c1[MODULATE_LUT_SIZE];
alignas(64) ModulateLut modulate_c2[MODULATE_LUT_SIZE];
Viewport viewport;
int32_t viewport_wide = 0;

void fb_clear(void* pixels, size_t byte_count) {
  std::memset(pixels, 0, byte_count & ~static_cast<size_t>(3));
}

namespace {

#if defined(FB_PRESENT_VECTORS)
// True when lut holds exactly the saturating table for desc's shifts, so that
// the lookups can be replaced by the same arithmetic: min(c, 255) << shift.
bool lut_is_saturating(const ChannelLut* lut, const DisplayDesc* desc) {
  const uint8_t shifts[3] = {desc->red_shift, desc->green_shift, desc->blue_shift};
  for (int k = 0; k < 3; ++k) {
    if (shifts[k] > 24) return false;
    for (int32_t i = 0; i < 1024; ++i) {
      if (lut[k * 1024 + i] != (i < 256 ? i : 255) << shifts[k]) return false;
    }
  }
  return true;
}
#endif

void present_row_lut(const PackedPixel* src, uint32_t* dst, int32_t width, const ChannelLut* lut) {
  const ChannelLut* l0 = lut;
  const ChannelLut* l1 = lut + 1024;
  const ChannelLut* l2 = lut + 2048;
  for (int32_t x = 0; x < width; ++x) {
    const PackedPixel p = src[x];
    dst[x] = static_cast<uint32_t>(l0[p & 0x3FF] | l1[(p >> 11) & 0x3FF] | l2[p >> 22]);
  }
}

#if TARNIS_SSE2
// X8R8G8B8, eight pixels: the channels of two vectors packed to 16-bit
// lanes, blue and green saturated to bytes together and paired, red clamped
// as a 16-bit lane, then interleaved back into dwords.
inline void x8r8g8b8_8(const PackedPixel* src, __m128i* lo, __m128i* hi) {
  const __m128i mask = _mm_set1_epi32(0x3FF);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4));
  const __m128i red =
      _mm_min_epi16(_mm_packs_epi32(_mm_and_si128(a, mask), _mm_and_si128(b, mask)), _mm_set1_epi16(255));
  const __m128i green =
      _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 11), mask), _mm_and_si128(_mm_srli_epi32(b, 11), mask));
  const __m128i blue = _mm_packs_epi32(_mm_srli_epi32(a, 22), _mm_srli_epi32(b, 22));
  const __m128i blue_green = _mm_packus_epi16(blue, green);  // 8 blue bytes, then 8 green bytes
  const __m128i bg = _mm_unpacklo_epi8(blue_green, _mm_srli_si128(blue_green, 8));
  *lo = _mm_unpacklo_epi16(bg, red);
  *hi = _mm_unpackhi_epi16(bg, red);
}

// Four pixels per step: each 10-bit channel, masked out of its place, is
// clamped to 255 as a 16-bit lane (the upper half of every 32-bit lane is
// zero) and shifted to its staging byte.
void present_row_saturating(const PackedPixel* src, uint32_t* dst, int32_t width, const ChannelShifts& shifts,
                            bool stream) {
  const __m128i mask = _mm_set1_epi32(0x3FF);
  const __m128i top = _mm_set1_epi32(255);
  const __m128i s0 = _mm_cvtsi32_si128(shifts.red);
  const __m128i s1 = _mm_cvtsi32_si128(shifts.green);
  const __m128i s2 = _mm_cvtsi32_si128(shifts.blue);
  int32_t x = 0;
  if (shifts.red == 16 && shifts.green == 8 && shifts.blue == 0) {
    // X8R8G8B8, eight pixels per step. Rows that go straight into the
    // surface and start on a 16-byte boundary are written with streaming
    // stores: only the display reads the surface, so its lines need not be
    // fetched first nor take the frame's place in the caches.
    if (stream && (reinterpret_cast<uintptr_t>(dst) & 15) == 0) {
      for (; x + 8 <= width; x += 8) {
        __m128i lo, hi;
        x8r8g8b8_8(src + x, &lo, &hi);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x), lo);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x + 4), hi);
      }
    }
    for (; x + 8 <= width; x += 8) {
      __m128i lo, hi;
      x8r8g8b8_8(src + x, &lo, &hi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 4), hi);
    }
  }
  for (; x + 4 <= width; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i c0 = _mm_min_epi16(_mm_and_si128(p, mask), top);
    const __m128i c1 = _mm_min_epi16(_mm_and_si128(_mm_srli_epi32(p, 11), mask), top);
    const __m128i c2 = _mm_min_epi16(_mm_srli_epi32(p, 22), top);
    const __m128i out = _mm_or_si128(_mm_or_si128(_mm_sll_epi32(c0, s0), _mm_sll_epi32(c1, s1)), _mm_sll_epi32(c2, s2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
  }
  for (; x < width; ++x) {
    const PackedPixel p = src[x];
    const uint32_t c0 = p & 0x3FF, c1 = (p >> 11) & 0x3FF, c2 = p >> 22;
    dst[x] = ((c0 < 255 ? c0 : 255) << shifts.red) | ((c1 < 255 ? c1 : 255) << shifts.green) |
             ((c2 < 255 ? c2 : 255) << shifts.blue);
  }
}
#elif TARNIS_WASM_SIMD
// Four pixels per step: each 10-bit channel masked out of its place, clamped
// to 255 and shifted to its staging byte.
void present_row_saturating(const PackedPixel* src, uint32_t* dst, int32_t width, const ChannelShifts& shifts,
                            bool) {
  const v128_t mask = wasm_i32x4_splat(0x3FF);
  const v128_t top = wasm_i32x4_splat(255);
  const uint32_t s0 = shifts.red, s1 = shifts.green, s2 = shifts.blue;
  int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const v128_t p = wasm_v128_load(src + x);
    const v128_t c0 = wasm_u32x4_min(wasm_v128_and(p, mask), top);
    const v128_t c1 = wasm_u32x4_min(wasm_v128_and(wasm_u32x4_shr(p, 11), mask), top);
    const v128_t c2 = wasm_u32x4_min(wasm_u32x4_shr(p, 22), top);
    wasm_v128_store(dst + x, wasm_v128_or(wasm_v128_or(wasm_i32x4_shl(c0, s0), wasm_i32x4_shl(c1, s1)),
                                          wasm_i32x4_shl(c2, s2)));
  }
  for (; x < width; ++x) {
    const PackedPixel p = src[x];
    const uint32_t c0 = p & 0x3FF, c1 = (p >> 11) & 0x3FF, c2 = p >> 22;
    dst[x] = ((c0 < 255 ? c0 : 255) << s0) | ((c1 < 255 ? c1 : 255) << s1) | ((c2 < 255 ? c2 : 255) << s2);
  }
}
#endif

void set_bits(uint8_t* row, int32_t width, uint32_t bits) {
  uint32_t* p = reinterpret_cast<uint32_t*>(row);
  for (int32_t x = 0; x < width; ++x) p[x] |= bits;
}

// stream: dst is the surface itself, which nothing here reads back (only the
// vector paths make use of it).
void present_row(const FramePresenter* job, const PackedPixel* src, uint32_t* dst, int32_t width, [[maybe_unused]] bool stream) {
#if defined(FB_PRESENT_VECTORS)
  if (job->saturating) {
    present_row_saturating(src, dst, width, job->shifts, stream);
    return;
  }
#endif
  present_row_lut(src, dst, width, job->lut);
}

}  // namespace

void fb_presenter_rows(int32_t first, int32_t end, void* context) {
  const FramePresenter* job = static_cast<const FramePresenter*>(context);
  const int32_t width = job->width;
  for (int32_t r = first; r < end; ++r) {
    const PackedPixel* src = job->frame + static_cast<size_t>(r) * width;
    uint8_t* dst = job->pixels + static_cast<ptrdiff_t>(r) * job->pitch;
    if (!job->convert) {
      present_row(job, src, reinterpret_cast<uint32_t*>(dst), width, job->opaque == 0);
      if (job->opaque) set_bits(dst, width, job->opaque);
      continue;
    }
    // Other layouts: a short run of X8R8G8B8 pixels at a time, which stays
    // in the first-level cache between its two steps.
    constexpr int32_t RUN = 256;
    alignas(16) uint32_t run[RUN];
    for (int32_t x = 0; x < width; x += RUN) {
      const int32_t n = width - x < RUN ? width - x : RUN;
      present_row(job, src + x, run, n, false);
      uint8_t* out = dst + static_cast<ptrdiff_t>(x) * job->bytes_per_pixel;
      job->convert(run, out, n);
      if (job->opaque && job->bytes_per_pixel == 4) set_bits(out, n, job->opaque);
    }
  }
#if TARNIS_SSE2
  // Streamed rows are in the surface before this band is reported done.
  _mm_sfence();
#endif
}

namespace {

bool is_x8r8g8b8(const DisplayDesc* desc) {
  return desc->red_shift == 16 && desc->green_shift == 8 && desc->blue_shift == 0;
}

}  // namespace

// Every pixel: L[p & 0x3FF] | L[1024 + ((p >> 11) & 0x3FF)] | L[2048 + (p >> 22)].
// When the table is the saturating one that build_channel_lut makes, the
// same bytes come from arithmetic four pixels at a time. Every row stands on
// its own, so a large frame is shared out in chunks of rows among the
// render workers.
void fb_present(const PackedPixel* frame, DisplayDesc* desc, const ChannelLut* lut) {
  fb_present_into(frame, desc, lut,
                  PresentSurface{reinterpret_cast<uint8_t*>(desc->pixels), desc->pitch, convert_row_x8r8g8b8, 4, 0});
}

// X8R8G8B8 rows, and X8B8G8R8 rows from the saturating table, are written
// straight into the surface with the channels in their places there; every
// other layout goes through its converter a run of pixels at a time.
void fb_presenter_init(FramePresenter* presenter, const PackedPixel* frame, const DisplayDesc* desc,
                       const ChannelLut* lut, const PresentSurface& surface) {
  FramePresenter& job = *presenter;
  job = FramePresenter{frame, desc->width, lut, false,
                       ChannelShifts{desc->red_shift, desc->green_shift, desc->blue_shift},
                       surface.pixels, surface.pitch, surface.convert, surface.bytes_per_pixel, surface.opaque};
#if defined(FB_PRESENT_VECTORS)
  job.saturating = lut_is_saturating(lut, desc);
#endif
  if (surface.convert == convert_row_x8r8g8b8) {
    job.convert = nullptr;
  } else if (surface.convert == convert_row_x8b8g8r8 && job.saturating && is_x8r8g8b8(desc)) {
    job.convert = nullptr;
    job.shifts = ChannelShifts{0, 8, 16};
  }
}

void fb_present_into(const PackedPixel* frame, const DisplayDesc* desc, const ChannelLut* lut,
                     const PresentSurface& surface) {
  FramePresenter job;
  fb_presenter_init(&job, frame, desc, lut, surface);
  workers_run_rows(desc->height, desc->width, fb_presenter_rows, &job);
}

void build_channel_lut() {
  channel_lut = static_cast<ChannelLut*>(arena_alloc4(3 * 1024 * sizeof(ChannelLut)));
  for (int32_t i = 0; i < 1024; ++i) {
    const int32_t v = i < 256 ? i : 255;
    channel_lut[i] = v << display_desc.red_shift;
    channel_lut[1024 + i] = v << display_desc.green_shift;
    channel_lut[2048 + i] = v << display_desc.blue_shift;
  }
}

void build_modulate_luts() {
  for (uint32_t i = 0; i < MODULATE_LUT_SIZE; ++i) {
    uint32_t m = ((i >> 8) * (i & 255)) / 255;
    if (m > 255) m = 255;
    modulate_c0[i] = m;
    modulate_c1[i] = m << 11;
    modulate_c2[i] = m << 22;
  }
}

void viewport_init(int32_t width, int32_t height) {
  viewport.width = width;
  viewport.height = height;
  const FitRect picture = fit_rect(width, height, 4, 3);
  viewport.picture_x = picture.x;
  viewport.picture_y = picture.y;
  viewport.picture_width = picture.width;
  viewport.picture_height = picture.height;
  // The clip rectangle is inset so that 3D drawing, sampled at each pixel's
  // lower-right corner, never touches the outermost ring of what it covers.
  // Only a frame wider than 4:3 is widened: a taller one keeps its bars above
  // and below, since a taller view would show where the walls nearest the
  // camera are cut away at the near plane.
  const bool whole_frame =
      viewport_wide != 0 && static_cast<int64_t>(width) * 3 >= static_cast<int64_t>(height) * 4;
  const int32_t left = whole_frame ? 0 : picture.x, top = whole_frame ? 0 : picture.y;
  const int32_t right = whole_frame ? width : picture.x + picture.width;
  const int32_t bottom = whole_frame ? height : picture.y + picture.height;
  const float xs[4] = {static_cast<float>(left + 1.5), static_cast<float>(right - 0.5),
                       static_cast<float>(right - 0.5), static_cast<float>(left + 1.5)};
  const float ys[4] = {static_cast<float>(top + 1.5), static_cast<float>(top + 1.5),
                       static_cast<float>(bottom - 0.5), static_cast<float>(bottom - 0.5)};
  for (int i = 0; i < 4; ++i) {
    viewport.clip_corners[i] = ScreenVertex{};
    viewport.clip_corners[i].x = xs[i];
    viewport.clip_corners[i].y = ys[i];
  }
  const float half_w = static_cast<float>(picture.width * 0.5);
  const float half_h = static_cast<float>(picture.height * 0.5);
  viewport.center_x = static_cast<float>(whole_frame ? width * 0.5 : picture.x + picture.width * 0.5);
  viewport.center_y = static_cast<float>(whole_frame ? height * 0.5 : picture.y + picture.height * 0.5);
  viewport.scale = half_w;
  viewport.aspect_y = static_cast<float>(static_cast<double>(half_h) * -1.333333 / static_cast<double>(half_w));
  viewport.recip = static_cast<float*>(arena_alloc4(static_cast<size_t>(width) * 4 + 4));
  for (int32_t i = 2; i <= width; ++i) viewport.recip[i] = static_cast<float>(1.0 / i);
  viewport.frame_buffer =
      static_cast<PackedPixel*>(arena_alloc4(static_cast<size_t>(width) * height * 4));
}
