// The packed frame buffer, its colour tables, presentation and the viewport.
//
// A PackedPixel holds three 10-bit channels (red bits 0..9, green 11..20,
// blue 22..31) with guard bits 10 and 21, so that layers are blended by plain
// 32-bit addition and saturated to 8 bits only once, in fb_present.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/screen_polygon.h"
#include "display/display_desc.h"
#include "display/row_convert.h"

using PackedPixel = uint32_t;

constexpr PackedPixel packed_rgb(uint32_t r, uint32_t g, uint32_t b) {
  return r + (g << 11) + (b << 22);
}

// Presentation table: 3 x 1024 entries, [k * 1024 + i] = min(i, 255) << shift_k.
using ChannelLut = int32_t;
extern ChannelLut* channel_lut;

// Modulation planes: index (c << 8) | k, value min(255, c * k / 255) placed in
// channel 0, 1 or 2 of a PackedPixel.
constexpr size_t MODULATE_LUT_SIZE = 1u << 18;
using ModulateLut = uint32_t;
extern ModulateLut modulate_c0[MODULATE_LUT_SIZE];
extern ModulateLut modulate_c1[MODULATE_LUT_SIZE];
extern ModulateLut modulate_c2[MODULATE_LUT_SIZE];

// The 3D view and the pictures keep the show's 4:3 framing on a frame of any
// shape. The picture is the largest centred 4:3 rectangle of the frame (the
// whole frame when it is 4:3 itself); its width sets the projection's scale,
// so the field of view is the same at every size. By default the 3D view is
// clipped to the picture and the bars around it stay black; in the wide view
// it fills a frame wider than 4:3, showing more of the room at the sides (a
// taller frame keeps its bars above and below). The pictures of the intro and the end
// are always placed in the picture.
struct Viewport {
  int32_t width;
  int32_t height;
  float center_x;          // the projection's centre: the picture's, or the frame's in the wide view
  float center_y;
  float aspect_y;          // picture half height * -1.333333 / picture half width
  float* recip;            // width + 1 entries; recip[i] = 1 / i for i >= 2, 0 and 1 are 0
  ScreenVertex clip_corners[4];  // the inset clip rectangle, x and y only
  PackedPixel* frame_buffer;     // width * height pixels, rows without gaps
  float scale;             // half the picture's width: camera axes and sprite sizes are in these units
  int32_t picture_x, picture_y, picture_width, picture_height;  // the 4:3 picture inside the frame
};
extern Viewport viewport;
// 1: viewport_init fills a frame wider than 4:3 with a wider view instead of
// clipping the view to the 4:3 picture. Set before the scene
// is built; 0 by default.
extern int32_t viewport_wide;

// Sets byte_count / 4 words to 0.
void fb_clear(void* pixels, size_t byte_count);
// Bit positions of red, green and blue in a 32-bit pixel.
struct ChannelShifts {
  uint8_t red, green, blue;
};

// Converts the whole frame into the staging image through the channel table.
void fb_present(const PackedPixel* frame, DisplayDesc* desc, const ChannelLut* lut);

// A surface in the display's own layout: rows pitch bytes apart, each pixel
// bytes_per_pixel bytes as convert makes them from X8R8G8B8; in a 32-bit
// layout, every pixel also has the bits of opaque set (an alpha channel).
struct PresentSurface {
  uint8_t* pixels;
  int32_t pitch;
  RowConverter convert;
  int32_t bytes_per_pixel;
  uint32_t opaque;
};
// Converts the whole frame of desc's size in one pass straight into the
// surface: the bytes fb_present would make for desc (its shifts, through the
// channel table), then put through the surface's converter, without a
// staging image in between.
void fb_present_into(const PackedPixel* frame, const DisplayDesc* desc, const ChannelLut* lut,
                     const PresentSurface& surface);
// fb_present_into's conversion set up once, then done a range of rows at a
// time: fb_presenter_rows(first, end, presenter) converts rows first .. end - 1
// exactly as fb_present_into does, from any thread (ranges that do not
// overlap at once), so that a band of the frame can be presented as soon as
// it is drawn.
struct FramePresenter {
  const PackedPixel* frame;
  int32_t width;
  const ChannelLut* lut;
  bool saturating;       // lut is the saturating table for `shifts`
  ChannelShifts shifts;  // where the rows written straight place the channels
  uint8_t* pixels;
  int32_t pitch;
  RowConverter convert;  // null: the rows are written straight
  int32_t bytes_per_pixel;
  uint32_t opaque;       // or'ed into every pixel of a 32-bit layout
};
void fb_presenter_init(FramePresenter* presenter, const PackedPixel* frame, const DisplayDesc* desc,
                       const ChannelLut* lut, const PresentSurface& surface);
void fb_presenter_rows(int32_t first, int32_t end, void* presenter);
// Allocates channel_lut from the arena and fills it from display_desc's shifts.
void build_channel_lut();
void build_modulate_luts();
// Sets the viewport for a frame of width x height (in the framing that
// viewport_wide chooses) and allocates recip and the frame buffer from the arena.
void viewport_init(int32_t width, int32_t height);
