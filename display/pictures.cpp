#include "display/pictures.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

extern const unsigned char embedded_pictures[];
extern const unsigned int embedded_pictures_size;

Picture pic_backdrop;
Picture pic_mark;
Picture pic_banner;
Picture pic_line1;
Picture pic_line2;
Picture pic_line3;

namespace {

// The two windows of pic_backdrop; each is drawn at the virtual position of
// its own top-left corner inside the picture.
constexpr int32_t early_window[2] = {96, 80};
constexpr int32_t late_window[2] = {117, 60};

bool loaded = false;

uint32_t read_u32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

[[noreturn]] void damaged() {
  std::fprintf(stderr, "tarnis: the embedded pictures are damaged; rebuild the program\n");
  plat_exit(3);
}

void place_add(const Picture& pic, int32_t x, int32_t y, const uint8_t* palette) {
  OverlayPlacement p;
  const int32_t size[2] = {pic.width, pic.height};
  overlay_place(&p, x, y, size);
  overlay_add(&p, palette, pic.pixels);
}

void place_keyed(const Picture& pic, int32_t x, int32_t y, const uint8_t* palette) {
  OverlayPlacement p;
  const int32_t size[2] = {pic.width, pic.height};
  overlay_place(&p, x, y, size);
  overlay_keyed(&p, palette, pic.pixels);
}

void place_window(const int32_t size[2], int32_t x, int32_t y, const uint8_t* palette) {
  OverlayPlacement p;
  overlay_place(&p, x, y, size);
  overlay_add_window(&p, x, y, pic_backdrop.width, palette, pic_backdrop.pixels);
}

void end_lines(const uint8_t* palette) {
  place_keyed(pic_line1, 0, 40, palette);
  place_keyed(pic_line2, 0, 72, palette);
  place_keyed(pic_line3, 0, 104, palette);
}

}  // namespace

// Layout of the embedded data: "TPIC", the shared 768-byte palette, then for
// each picture in the order backdrop, mark, banner, line1, line2, line3 its
// width and height (little-endian 32-bit) and width * height indices.
void pictures_load() {
  if (loaded) return;
  Picture* order[6] = {&pic_backdrop, &pic_mark, &pic_banner, &pic_line1, &pic_line2, &pic_line3};
  constexpr int32_t expected[6][2] = {{196, 240}, {10, 50}, {160, 24}, {320, 32}, {320, 31}, {320, 32}};
  const unsigned char* p = embedded_pictures;
  const unsigned char* end = embedded_pictures + embedded_pictures_size;
  if (embedded_pictures_size < 4 + 768 || std::memcmp(p, "TPIC", 4) != 0) damaged();
  const uint8_t* palette = p + 4;
  p += 4 + 768;
  for (int i = 0; i < 6; ++i) {
    if (end - p < 8) damaged();
    const int32_t w = static_cast<int32_t>(read_u32(p));
    const int32_t h = static_cast<int32_t>(read_u32(p + 4));
    if (w != expected[i][0] || h != expected[i][1]) damaged();
    p += 8;
    if (end - p < static_cast<long>(w) * h) damaged();
    *order[i] = Picture{w, h, palette, p};
    p += static_cast<long>(w) * h;
  }
  loaded = true;
}

void pictures_intro(int32_t phase_ms) {
  pictures_load();
  const uint8_t* palette = pic_backdrop.palette;
  if (phase_ms < 4800) place_window(early_window, 101, 160, palette);
  if (phase_ms > 1650 && phase_ms < 4800) place_add(pic_mark, 180, 190, palette);
  if (phase_ms >= 4800) place_window(late_window, 74, 129, palette);
  if (phase_ms > 6450) place_add(pic_banner, 31, 106, palette);
}

void pictures_end(int32_t phase_ms) {
  pictures_load();
  const uint8_t* palette = pic_backdrop.palette;
  place_add(pic_backdrop, 0, 0, palette);
  if (phase_ms > 2000) end_lines(palette);
}

void title_fade(float factor) {
  pictures_load();
  uint8_t palette[768];
  palette_scale(factor, pic_backdrop.palette, palette);
  place_window(late_window, 74, 129, palette);
  place_add(pic_banner, 31, 106, palette);
}

void end_fade(float factor) {
  pictures_load();
  uint8_t palette[768];
  palette_scale(factor, pic_backdrop.palette, palette);
  place_add(pic_backdrop, 0, 0, palette);
  end_lines(palette);
}
