// Paletted pictures drawn scaled from a virtual 320 x 240 screen into the
// frame buffer: added (intro, end backdrop) or replacing with index 0 as
// transparent (the end texts), and the palette scaling behind the fades.
#pragma once
#include <cstddef>
#include <cstdint>

struct Picture {
  int32_t width;
  int32_t height;
  const uint8_t* palette;  // 256 entries of (red, green, blue); entry 0 is black
  const uint8_t* pixels;   // width * height palette indices, rows top to bottom
};

// Screen rectangle of a picture (or window of one) placed at a virtual position.
struct OverlayPlacement {
  int32_t x0, y0;        // top-left screen pixel
  int32_t w, h;          // screen size of the drawn rectangle
  int32_t src_w, src_h;  // source size in picture pixels
};

// Maps the virtual rectangle (x, y, size) to the viewport's 4:3 picture
// inside the frame; both edges are mapped separately so that pictures placed
// edge to edge meet at every size.
void overlay_place(OverlayPlacement* out, int32_t x, int32_t y, const int32_t size[2]);
// Whole picture, scaled, added to the frame.
void overlay_add(const OverlayPlacement* p, const uint8_t* palette, const uint8_t* pixels);
// The src_w x src_h window whose top-left is (x, y) inside a picture of the
// given row stride, scaled, added. Source columns at or past the stride
// (the picture's right edge) show as index 0.
void overlay_add_window(const OverlayPlacement* p, int32_t x, int32_t y, int32_t stride,
                        const uint8_t* palette, const uint8_t* pixels);
// Whole picture, scaled, replacing the frame where the index is not 0.
void overlay_keyed(const OverlayPlacement* p, const uint8_t* palette, const uint8_t* pixels);
// dst = low 8 bits of floor(src * factor), for all 768 bytes.
void palette_scale(float factor, const uint8_t* src, uint8_t* dst);

// A picture scaled once to its screen size with a smooth filter, for frames
// larger than the blocks of the scaled copy above look well at: 4 bytes per
// pixel, red, green, blue premultiplied by the coverage, then the coverage
// (255 where the picture is opaque), rows of width pixels.
struct ScaledPicture {
  int32_t width, height;
  uint8_t* pixels;
};

// Scales the picture's pixels through the palette to width x height with a
// Catmull-Rom filter (edges clamped); index 0 is transparent when keyed.
// False when there is no memory for it.
bool overlay_scale(ScaledPicture* out, int32_t width, int32_t height, const Picture* picture, bool keyed);
// Draws the part of a scaled picture that falls into the placement's screen
// rectangle, the picture's top-left at screen (left, top); each colour byte
// c becomes floor(c * factor). Added: the colour is added to the frame.
// Keyed: the frame is covered as far as the coverage goes (each channel
// keeps (255 - coverage) / 255 of itself, clamped to 255, and gains the
// colour).
void overlay_add_scaled(const OverlayPlacement* p, const ScaledPicture* picture, int32_t left, int32_t top,
                        float factor);
void overlay_keyed_scaled(const OverlayPlacement* p, const ScaledPicture* picture, int32_t left, int32_t top,
                          float factor);
