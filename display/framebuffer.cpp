#include "display/framebuffer.h"

#include <cstring>

#include "app/arena.h"

ChannelLut* channel_lut = nullptr;
alignas(64) ModulateLut modulate_c0[MODULATE_LUT_SIZE];
alignas(64) ModulateLut modulate_c1[MODULATE_LUT_SIZE];
alignas(64) ModulateLut modulate_c2[MODULATE_LUT_SIZE];
Viewport viewport;

void fb_clear(void* pixels, size_t byte_count) {
  std::memset(pixels, 0, byte_count & ~static_cast<size_t>(3));
}

void fb_present(const PackedPixel* frame, DisplayDesc* desc, const ChannelLut* lut) {
  const ChannelLut* l0 = lut;
  const ChannelLut* l1 = lut + 1024;
  const ChannelLut* l2 = lut + 2048;
  const int32_t width = desc->width;
  for (int32_t r = 0; r < desc->height; ++r) {
    const PackedPixel* src = frame + static_cast<size_t>(r) * width;
    uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(desc->pixels) +
                                                static_cast<size_t>(r) * desc->pitch);
    for (int32_t x = 0; x < width; ++x) {
      const PackedPixel p = src[x];
      dst[x] = static_cast<uint32_t>(l0[p & 0x3FF] | l1[(p >> 11) & 0x3FF] | l2[p >> 22]);
    }
  }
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
  const float xs[4] = {1.5f, static_cast<float>(width - 0.5), static_cast<float>(width - 0.5), 1.5f};
  const float ys[4] = {1.5f, 1.5f, static_cast<float>(height - 0.5), static_cast<float>(height - 0.5)};
  for (int i = 0; i < 4; ++i) {
    viewport.clip_corners[i] = ScreenVertex{};
    viewport.clip_corners[i].x = xs[i];
    viewport.clip_corners[i].y = ys[i];
  }
  viewport.center_x = static_cast<float>(width * 0.5);
  viewport.center_y = static_cast<float>(height * 0.5);
  viewport.aspect_y = static_cast<float>(static_cast<double>(viewport.center_y) * -1.333333 /
                                         static_cast<double>(viewport.center_x));
  viewport.recip = static_cast<float*>(arena_alloc4(static_cast<size_t>(width) * 4 + 4));
  for (int32_t i = 2; i <= width; ++i) viewport.recip[i] = static_cast<float>(1.0 / i);
  viewport.frame_buffer =
      static_cast<PackedPixel*>(arena_alloc4(static_cast<size_t>(width) * height * 4));
}
