#include "display/pictures.h"

#include <cstdio>
#include <cstring>

#include "core/workers.h"
#include "display/framebuffer.h"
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

// Pictures scaled smoothly to their screen size, made by pictures_prepare
// for a picture wider than 800 pixels (the largest size of the dialog, where
// the pictures keep their blocks); the width they were made for.
struct Smooth {
  int32_t picture_width = 0, picture_height = 0;
  ScaledPicture pic[6];
};
Smooth smooth;
enum { BACKDROP, MARK, BANNER, LINE1, LINE2, LINE3 };

const Picture* picture_of(int which) {
  const Picture* all[6] = {&pic_backdrop, &pic_mark, &pic_banner, &pic_line1, &pic_line2, &pic_line3};
  return all[which];
}

const ScaledPicture* smooth_picture(int which) {
  if (smooth.picture_width != viewport.picture_width || smooth.picture_height != viewport.picture_height) return nullptr;
  return &smooth.pic[which];
}

// The palette and the factor of a draw: the fades darken the palette.
struct Tint {
  const uint8_t* palette;
  float factor;
};

void place_add(int which, int32_t x, int32_t y, Tint tint) {
  const Picture& pic = *picture_of(which);
  OverlayPlacement p;
  const int32_t size[2] = {pic.width, pic.height};
  overlay_place(&p, x, y, size);
  if (const ScaledPicture* s = smooth_picture(which)) return overlay_add_scaled(&p, s, p.x0, p.y0, tint.factor);
  overlay_add(&p, tint.palette, pic.pixels);
}

void place_keyed(int which, int32_t x, int32_t y, Tint tint) {
  const Picture& pic = *picture_of(which);
  OverlayPlacement p;
  const int32_t size[2] = {pic.width, pic.height};
  overlay_place(&p, x, y, size);
  if (const ScaledPicture* s = smooth_picture(which)) return overlay_keyed_scaled(&p, s, p.x0, p.y0, tint.factor);
  overlay_keyed(&p, tint.palette, pic.pixels);
}

// A window shows the backdrop where the whole backdrop placed at (0, 0)
// would show it.
void place_window(const int32_t size[2], int32_t x, int32_t y, Tint tint) {
  OverlayPlacement p;
  overlay_place(&p, x, y, size);
  if (const ScaledPicture* s = smooth_picture(BACKDROP)) {
    return overlay_add_scaled(&p, s, viewport.picture_x, viewport.picture_y, tint.factor);
  }
  overlay_add_window(&p, x, y, pic_backdrop.width, tint.palette, pic_backdrop.pixels);
}

void end_lines(Tint tint) {
  place_keyed(LINE1, 0, 40, tint);
  place_keyed(LINE2, 0, 72, tint);
  place_keyed(LINE3, 0, 104, tint);
}

// Where each picture is placed whole (the backdrop's windows are cut from
// the backdrop placed at (0, 0)).
constexpr int32_t whole_at[6][2] = {{0, 0}, {180, 190}, {31, 106}, {0, 40}, {0, 72}, {0, 104}};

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

namespace {

struct ScaleJob {
  bool failed[6];
};

// One picture scaled to its placement at the viewport's picture size.
void scale_task(int32_t which, void* context) {
  const Picture& pic = *picture_of(which);
  OverlayPlacement p;
  const int32_t size[2] = {pic.width, pic.height};
  overlay_place(&p, whole_at[which][0], whole_at[which][1], size);
  const bool keyed = which >= LINE1;
  static_cast<ScaleJob*>(context)->failed[which] = !overlay_scale(&smooth.pic[which], p.w, p.h, &pic, keyed);
}

}  // namespace

void pictures_prepare() {
  pictures_load();
  smooth.picture_width = smooth.picture_height = 0;
  if (viewport.picture_width <= PICTURES_BLOCKS_UP_TO) return;
  // The six pictures are scaled side by side on the render threads.
  ScaleJob job{};
  workers_run(6, scale_task, &job);
  for (bool failed : job.failed) {
    if (failed) {
      std::fprintf(stderr, "tarnis: no memory to scale the pictures to %dx%d; they are drawn in blocks\n",
                   viewport.picture_width, viewport.picture_height);
      return;
    }
  }
  smooth.picture_width = viewport.picture_width;
  smooth.picture_height = viewport.picture_height;
}

void pictures_intro(int32_t phase_ms) {
  pictures_load();
  const Tint tint{pic_backdrop.palette, 1.0f};
  if (phase_ms < 4800) place_window(early_window, 101, 160, tint);
  if (phase_ms > 1650 && phase_ms < 4800) place_add(MARK, 180, 190, tint);
  if (phase_ms >= 4800) place_window(late_window, 74, 129, tint);
  if (phase_ms > 6450) place_add(BANNER, 31, 106, tint);
}

void pictures_end(int32_t phase_ms) {
  pictures_load();
  const Tint tint{pic_backdrop.palette, 1.0f};
  place_add(BACKDROP, 0, 0, tint);
  if (phase_ms > 2000) end_lines(tint);
}

void title_fade(float factor) {
  pictures_load();
  uint8_t palette[768];
  palette_scale(factor, pic_backdrop.palette, palette);
  const Tint tint{palette, factor};
  place_window(late_window, 74, 129, tint);
  place_add(BANNER, 31, 106, tint);
}

void end_fade(float factor) {
  pictures_load();
  uint8_t palette[768];
  palette_scale(factor, pic_backdrop.palette, palette);
  const Tint tint{palette, factor};
  place_add(BACKDROP, 0, 0, tint);
  end_lines(tint);
}
