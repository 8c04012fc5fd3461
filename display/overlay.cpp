#include "display/overlay.h"

#include "core/fpmath.h"
#include "display/framebuffer.h"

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
  if (p->w == 0 || p->h == 0) return;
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
    dst[i] = static_cast<uint8_t>(floor_int(src[i] * static_cast<double>(factor)) & 0xFF);
  }
}
