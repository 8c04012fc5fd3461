// Browser backend of the display device: the drawing surface is memory in
// the byte order a canvas takes (red, green, blue, alpha), which the page's
// canvas takes over at every blit or flip. Windowed means inside the page,
// fullscreen the browser's fullscreen; either way the page scales the canvas
// to fit, keeping 4:3. Events come from the page: keys, the page hidden or
// shown again, the fullscreen left.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "platform/display_device.h"

namespace {

EM_JS(int, js_display_ready, (), { return Module.webPlatform.displayReady() ? 1 : 0; });
EM_JS(int, js_display_open, (int32_t width, int32_t height, int fullscreen, const char* caption), {
  return Module.webPlatform.displayOpen(width, height, fullscreen != 0, UTF8ToString(caption)) ? 1 : 0;
});
EM_JS(void, js_present, (const uint8_t* pixels, int32_t width, int32_t height), {
  Module.webPlatform.present(pixels, width, height);
});
// Next waiting event packed as kind | key << 8 | active << 24, 0 when none.
EM_JS(int32_t, js_next_event, (), { return Module.webPlatform.nextEvent(); });
EM_JS(void, js_keep_screen_on, (), { Module.webPlatform.keepScreenOn(); });
// Queues the activation event a fullscreen show starts with (active while the
// page is visible).
EM_JS(void, js_queue_activation, (), { Module.webPlatform.queueActivation(); });
// The screen in device pixels, packed as width << 16 | height (0 when unknown).
EM_JS(int32_t, js_screen_size, (), { return Module.webPlatform.screenSize(); });

struct Surface {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  bool fullscreen = false;
  bool chain = false;  // fullscreen: the drawing surface exists
};
Surface surface;
bool short_of_memory = false;

bool make_surface(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  std::free(surface.pixels);
  surface.pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 4));
  if (!surface.pixels) {
    short_of_memory = true;
    return false;
  }
  surface.width = width;
  surface.height = height;
  return true;
}

void show_surface() {
  if (surface.pixels) js_present(surface.pixels, surface.width, surface.height);
}

}  // namespace

bool plat_display_init() { return js_display_ready() != 0; }

bool plat_display_short_of_memory() { return short_of_memory; }

const char* plat_display_error() {
  return js_display_ready() ? "the page refused the canvas" : "the page has no canvas to draw on";
}

bool plat_desktop_size(int32_t* width, int32_t* height) {
  const int32_t packed = js_screen_size();
  if (packed <= 0) return false;
  *width = packed >> 16;
  *height = packed & 0xFFFF;
  return true;
}

bool plat_window_open(int32_t width, int32_t height, const char* caption) {
  surface.fullscreen = false;
  return js_display_open(width, height, 0, caption) != 0;
}

bool plat_window_surfaces(int32_t width, int32_t height) {
  if (surface.fullscreen) return false;
  return make_surface(width, height);
}

bool plat_fullscreen_open(const char* caption) {
  surface.fullscreen = true;
  surface.chain = false;
  return js_display_open(0, 0, 1, caption) != 0;
}

// The canvas takes any size in its own 32-bit layout and no other depth.
bool plat_set_mode(int32_t width, int32_t height, int32_t bits) {
  if (!surface.fullscreen || bits != 32) return false;
  surface.width = width;
  surface.height = height;
  return js_display_open(width, height, 1, "") != 0;
}

bool plat_flip_chain(int32_t back_buffers) {
  if (!surface.fullscreen || back_buffers < 1 || surface.width <= 0) return false;
  surface.chain = make_surface(surface.width, surface.height);
  // A fullscreen program shows frames only while it is the active one.
  if (surface.chain) js_queue_activation();
  return surface.chain;
}

bool plat_pixel_format(PlatPixelFormat* out) {
  if (!surface.pixels) return false;
  // The fourth byte is alpha, which the frames fill: a canvas would blend
  // a pixel without it.
  *out = PlatPixelFormat{32, 0xFF, 0xFF00, 0xFF0000, true, 0xFF000000};
  return true;
}

void plat_surface_restore() {}

bool plat_surface_lock(uint8_t** pixels, int32_t* pitch) {
  if (!surface.pixels) return false;
  *pixels = surface.pixels;
  *pitch = surface.width * 4;
  return true;
}

void plat_surface_unlock() {}

void plat_flip() {
  if (surface.fullscreen) show_surface();
}

void plat_blit_window() {
  if (!surface.fullscreen) show_surface();
}

bool plat_next_event(PlatEvent* out) {
  const int32_t packed = js_next_event();
  if (packed == 0) return false;
  *out = PlatEvent{packed & 0xFF, (packed >> 8) & 0xFFFF, (packed >> 24) & 1};
  return true;
}

void plat_disable_screen_saver() { js_keep_screen_on(); }

// The page runs one frame per animation frame, which the browser gives at
// the screen's own rate.
int32_t plat_refresh_hz() { return 0; }
bool plat_present_waits_for_refresh() { return true; }
