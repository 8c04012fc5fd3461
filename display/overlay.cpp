/*
 * Draws paletted pictures into viewport.frame_buffer, so the viewport has to be set up first.
 * overlay_place turns a virtual rectangle into a screen placement, from which two paths draw:
 * overlay_draw repeats source pixels through a palette, while draw_scaled reads a picture that
 * overlay_scale resampled beforehand. For a fade the first path takes an already darkened palette
 * and the second a factor; both darken through palette_scale, so they round alike. Neither path
 * clips to the frame, so the placement must lie inside it.
 */
#include "display/overlay.h"

#include <vector>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "platform/platform.h"

namespace {

inline PackedPixel palette_colour(const uint8_t* palette, uint32_t index) {
  const uint8_t* c = palette + 3 * index;
  return packed_rgb(c[0], c[1], c[2]);
}

enum class Blend { add, keyed };

// The scaled copy shared by the three routines: source row and column step
// in 8.8 fixed point, the accumulators starting at the first source pixel.
// fetch(sx, sy) returns the palette index of a source pixel.
template <Blend mode, typename Fetch>
void overlay_draw(const OverlayPlacement* p, const uint8_t* palette, Fetch fetch) {
  // An empty placement has to leave before the divisions by w and h.
  if (p->w == 0 || p->h == 0) return;
  // A 320-pixel source drawn 640 wide steps by 128, so the accumulator runs 0, 128, 256 and
  // fetches columns 0, 0, 1. Rounding the step down keeps the last column below src_w; rows work
  // the same way.
  const int32_t step_x = p->src_w * 256 / p->w;
  const int32_t step_y = p->src_h * 256 / p->h;
  const int32_t frame_w = viewport.width;
  for (int32_t j = 0; j < p->h; ++j) {
    const int32_t sy = (j * step_y) >> 8;
    PackedPixel* dst = viewport.frame_buffer + (p->y0 + j) * frame_w + p->x0;
    int32_t acc_x = 0;
    for (int32_t i = 0; i < p->w; ++i, acc_x += step_x) {
      const uint32_t index = fetch(acc_x >> 8, sy);
      if constexpr (mode == Blend::add) {
        // Nothing is clamped here: a 10-bit channel holds up to 1023, so four full layers (4 * 255
        // = 1020) still fit.
        dst[i] += palette_colour(palette, index);
      } else if (index != 0) {
        dst[i] = palette_colour(palette, index);
      }
    }
  }
}

}  // namespace

void overlay_place(OverlayPlacement* out, int32_t x, int32_t y, const int32_t size[2]) {
  const int32_t W = viewport.picture_width;
  const int32_t H = viewport.picture_height;
  const int32_t x0 = W * x / 320;
  const int32_t y0 = H * y / 240;
  // With W = 1000, x = 31 and a width of 160, the edges land on 96 and 596, so w = 500; a
  // neighbour at x = 191 also starts at 596.
  const int32_t x1 = (x + size[0]) * W / 320;
  const int32_t y1 = (y + size[1]) * H / 240;
  out->x0 = viewport.picture_x + x0;
  out->y0 = viewport.picture_y + y0;
  out->w = x1 - x0;
  out->h = y1 - y0;
  out->src_w = size[0];
  out->src_h = size[1];
}

void overlay_add(const OverlayPlacement* p, const uint8_t* palette, const uint8_t* pixels) {
  const int32_t src_w = p->src_w;
  overlay_draw<Blend::add>(p, palette, [=](int32_t sx, int32_t sy) -> uint32_t {
    return pixels[sy * src_w + sx];
  });
}

void overlay_add_window(const OverlayPlacement* p, int32_t x, int32_t y, int32_t stride,
                        const uint8_t* palette, const uint8_t* pixels) {
  overlay_draw<Blend::add>(p, palette, [=](int32_t sx, int32_t sy) -> uint32_t {
    // A column at the stride would read the first pixel of the next row: a 96-wide window at x =
    // 101 in a 196-wide picture reaches column 196. Rows are not checked, so y + src_h must stay
    // within the picture.
    const int32_t column = x + sx;
    return column < stride ? pixels[(y + sy) * stride + column] : 0;
  });
}

void overlay_keyed(const OverlayPlacement* p, const uint8_t* palette, const uint8_t* pixels) {
  const int32_t src_w = p->src_w;
  overlay_draw<Blend::keyed>(p, palette, [=](int32_t sx, int32_t sy) -> uint32_t {
    return pixels[sy * src_w + sx];
  });
}

void palette_scale(float factor, const uint8_t* src, uint8_t* dst) {
  for (int i = 0; i < 768; ++i) {
    // The product is exact in a double, so floor sees no rounding error. Results above 255 wrap
    // instead of clamping: 255 * 2 = 510 is stored as 254.
    dst[i] = static_cast<uint8_t>(floor_int(src[i] * static_cast<double>(factor)) & 0xFF);
  }
}

namespace {

// floor(c * factor) for every byte value, as palette_scale computes it.
void factor_table(float factor, uint8_t table[256]) {
  uint8_t ramp[768];
  // palette_scale works on 768 bytes, so each value fills a whole triple (0, 0, 0, 1, 1, 1, up to
  // 255) and is read back from its first byte.
  for (int i = 0; i < 768; ++i) ramp[i] = static_cast<uint8_t>(i / 3);
  uint8_t scaled[768];
  palette_scale(factor, ramp, scaled);
  for (int i = 0; i < 256; ++i) table[i] = scaled[3 * i];
}

// min(255, floor(c * k / 255)) for a 10-bit channel and an 8-bit factor.
inline uint32_t keep_part(uint32_t c, uint32_t k) {
  const uint32_t m = c * k / 255;
  return m < 255 ? m : 255;
}

// The screen rectangle both the placement and the picture cover.
struct Span2 {
  int32_t x0, y0, x1, y1;
};
Span2 covered(const OverlayPlacement* p, const ScaledPicture* pic, int32_t left, int32_t top) {
  // x1 and y1 are exclusive. Without an overlap one of them ends at or below its start, and
  // draw_scaled writes nothing.
  Span2 r{p->x0, p->y0, p->x0 + p->w, p->y0 + p->h};
  if (r.x0 < left) r.x0 = left;
  if (r.y0 < top) r.y0 = top;
  if (r.x1 > left + pic->width) r.x1 = left + pic->width;
  if (r.y1 > top + pic->height) r.y1 = top + pic->height;
  return r;
}

}  // namespace

bool overlay_scale(ScaledPicture* out, int32_t width, int32_t height, const Picture* picture, bool keyed) {
  *out = ScaledPicture{0, 0, nullptr};
  // An empty size counts as success: the picture stays 0 x 0, covered gives an empty span for it,
  // and its null pixels are not read.
  if (width <= 0 || height <= 0) return true;
  std::vector<uint8_t> rgba(static_cast<size_t>(picture->width) * picture->height * 4);
  for (int32_t i = 0; i < picture->width * picture->height; ++i) {
    const uint8_t index = picture->pixels[i];
    const uint8_t* c = picture->palette + 3 * index;
    // Palette entry 0 is black, so a transparent pixel is already its own
    // premultiplied colour.
    rgba[4 * i] = c[0], rgba[4 * i + 1] = c[1], rgba[4 * i + 2] = c[2];
    rgba[4 * i + 3] = keyed && index == 0 ? 0 : 255;
  }
  uint8_t* pixels = static_cast<uint8_t*>(plat_alloc_zeroed(static_cast<size_t>(width) * height * 4));
  if (!pixels) return false;
  // Coverage is channel 3. The colours are declared premultiplied, so the filter does not weight
  // them by coverage again, and the linear colour space means no gamma conversion.
  if (!stbir_resize_uint8_generic(rgba.data(), picture->width, picture->height, picture->width * 4, pixels, width,
                                  height, width * 4, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                                  STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr)) {
    return false;
  }
  *out = ScaledPicture{width, height, pixels};
  return true;
}

namespace {

// Runs pixel(frame pixel, scaled picture texel, factor table) over the part
// of the scaled picture that falls into the placement.
template <typename Pixel>
void draw_scaled(const OverlayPlacement* p, const ScaledPicture* picture, int32_t left, int32_t top, float factor,
                 Pixel pixel) {
  uint8_t f[256];
  factor_table(factor, f);
  const Span2 r = covered(p, picture, left, top);
  for (int32_t y = r.y0; y < r.y1; ++y) {
    PackedPixel* dst = viewport.frame_buffer + static_cast<size_t>(y) * viewport.width;
    // Screen pixel (x, y) shows texel (x - left, y - top), so a span starting 100 pixels right of
    // left begins at texel 100 of its row.
    const uint8_t* src = picture->pixels + (static_cast<size_t>(y - top) * picture->width + (r.x0 - left)) * 4;
    for (int32_t x = r.x0; x < r.x1; ++x, src += 4) pixel(dst + x, src, f);
  }
}

}  // namespace

void overlay_add_scaled(const OverlayPlacement* p, const ScaledPicture* picture, int32_t left, int32_t top,
                        float factor) {
  draw_scaled(p, picture, left, top, factor, [](PackedPixel* d, const uint8_t* c, const uint8_t* f) {
    *d += packed_rgb(f[c[0]], f[c[1]], f[c[2]]);
  });
}

void overlay_keyed_scaled(const OverlayPlacement* p, const ScaledPicture* picture, int32_t left, int32_t top,
                          float factor) {
  draw_scaled(p, picture, left, top, factor, [](PackedPixel* d, const uint8_t* c, const uint8_t* f) {
    const uint32_t coverage = c[3];
    // Leaving early also preserves a channel sum above 255, which keep_part would clamp even with
    // keep = 255.
    if (coverage == 0) return;
    // The factor darkens the colour but not the coverage. With coverage 51, keep is 204, and a
    // channel at 100 keeps 80 before the colour is added.
    const uint32_t keep = 255 - coverage;
    *d = packed_rgb(keep_part(*d & 0x3FF, keep) + f[c[0]], keep_part((*d >> 11) & 0x3FF, keep) + f[c[1]],
                    keep_part(*d >> 22, keep) + f[c[2]]);
  });
}
