// Paletted pictures drawn scaled from a virtual 320 x 240 screen into the
// frame buffer: added (intro, end backdrop) or replacing with index 0 as
// transparent (the end texts), and the palette scaling behind the fades.
#pragma once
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
