/*
 * Opens the output in a window or fullscreen and takes each shown frame along one path: handle the
 * waiting events, lock the drawing surface, convert the rows into it, unlock it and show it. Event
 * handling draws nothing itself; it sets flags and queues keys, which the frame functions and the
 * caller read afterwards. dd_open has to succeed before frames are presented, because it picks the
 * converter and pixel layout that every lock passes on. A frame can also be presented in two
 * halves, with the surface staying locked from dd_frame_begin to dd_show_presented.
 */
#include "display/display.h"

#include <cstdio>

#include "platform/display_device.h"
#include "platform/platform.h"

int32_t windowed = 0;
int32_t screen_width = 0;
int32_t screen_height = 0;
RowConverter row_converter = nullptr;
int32_t app_active = 0;
int32_t window_hidden = 0;
int32_t quit_requested = 0;
int32_t dd_surfaces_ready = 0;
char dd_failure[160] = "";

namespace {

constexpr int32_t KEY_QUEUE = 8;
int32_t key_queue[KEY_QUEUE];
int32_t key_first = 0;
int32_t key_count = 0;
int32_t reshow_pending = 0;  // the window lost its content or was restored, or a fullscreen show came back to the front
int32_t surface_bytes_per_pixel = 0;
uint32_t surface_alpha = 0;

// Returns 0 so that a failing step can record its reason and leave in one statement. A text over
// 159 characters is cut to fit.
int fail(const char* why) {
  std::snprintf(dd_failure, sizeof(dd_failure), "%s", why);
  return 0;
}

struct ConverterEntry {
  int32_t bits;
  uint32_t red_mask, green_mask, blue_mask;
  RowConverter convert;
};

constexpr ConverterEntry converter_table[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, convert_row_x8r8g8b8},
    {32, 0xFF, 0xFF00, 0xFF0000, convert_row_x8b8g8r8},
    {24, 0xFF0000, 0xFF00, 0xFF, convert_row_r8g8b8},
    {24, 0xFF, 0xFF00, 0xFF0000, convert_row_b8g8r8},
    {16, 0xF800, 0x7E0, 0x1F, convert_row_r5g6b5},
    {16, 0x1F, 0x7E0, 0xF800, convert_row_b5g6r5},
};

int dd_open_windowed(int32_t width, int32_t height, const char* caption) {
  if (!plat_window_open(width, height, caption)) return fail("no window");
  if (!plat_window_surfaces(width, height)) return fail("no surfaces for the window");
  return 1;
}

int dd_open_fullscreen(int32_t width, int32_t height, const char* caption) {
  if (!plat_fullscreen_open(caption)) return fail("no fullscreen window");
  if (!plat_set_mode(width, height, 32) && !plat_set_mode(width, height, 24) &&
      !plat_set_mode(width, height, 16)) {
    return fail("no display mode of that size at 32, 24 or 16 bits per pixel");
  }
  if (!plat_flip_chain(2) && !plat_flip_chain(1)) return fail("no flipping surfaces");
  return 1;
}

}  // namespace

int display_open(DisplayDesc* desc, int /*unused*/) {
  dd_failure[0] = 0;
  desc->red_shift = 16;
  desc->green_shift = 8;
  desc->blue_shift = 0;
  desc->pitch = desc->width * 4;
  desc->pixels = nullptr;  // frames go straight into the display's surface
  return dd_open(desc->width, desc->height, DD_CAPTION);
}

int dd_open(int32_t width, int32_t height, const char* caption) {
  screen_width = width;
  screen_height = height;
  dd_failure[0] = 0;
  if (!plat_display_init()) return fail("no display");
  const int opened = windowed ? dd_open_windowed(width, height, caption)
                              : dd_open_fullscreen(width, height, caption);
  if (!opened) return 0;
  // Set as soon as the surfaces exist, so it stays 1 even when a format check below makes dd_open
  // return 0.
  dd_surfaces_ready = 1;

  PlatPixelFormat format{};
  if (!plat_pixel_format(&format)) return fail("no pixel format");
  if (!format.rgb) return fail("the display's pixels are not RGB");
  row_converter = dd_pick_row_converter(format.bits, format.red_mask, format.green_mask, format.blue_mask);
  if (!row_converter) {
    std::snprintf(dd_failure, sizeof(dd_failure),
                  "no row converter for the display's %d-bit layout (red %#x, green %#x, blue %#x)",
                  static_cast<int>(format.bits), format.red_mask, format.green_mask, format.blue_mask);
    return 0;
  }
  surface_bytes_per_pixel = format.bits / 8;
  // These bits are ORed into every converted pixel. A nonzero value also keeps streaming stores
  // off, since the OR reads the row back.
  surface_alpha = format.bits == 32 ? format.alpha_mask : 0;

  plat_disable_screen_saver();
  return 1;
}

RowConverter dd_pick_row_converter(int32_t bits, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask) {
  // Alpha is not compared, so a 32-bit layout matches with or without an alpha mask.
  for (const ConverterEntry& e : converter_table) {
    if (e.bits == bits && e.red_mask == red_mask && e.green_mask == green_mask && e.blue_mask == blue_mask) {
      return e.convert;
    }
  }
  return nullptr;
}

void dd_window_proc(const PlatEvent* event) {
  switch (event->kind) {
    case PLAT_EVENT_PAINT:
      // Drawn again from the frame itself: the next frame does that anyway,
      // a paused show in dd_idle.
      reshow_pending = 1;
      break;
    case PLAT_EVENT_CLOSE:
      quit_requested = 1;
      break;
    case PLAT_EVENT_ACTIVATE:
      if (!windowed) {
        // Back in front, the screen is the program's again and must be drawn.
        if (event->active && !app_active) reshow_pending = 1;
        // Stored after the test above, which needs the previous state to tell a return to the
        // front from a repeated activation.
        app_active = event->active;
      }
      break;
    case PLAT_EVENT_VISIBLE:
      if (windowed) {
        // Shown again, the window's content must be drawn.
        if (event->active && window_hidden) reshow_pending = 1;
        window_hidden = event->active ? 0 : 1;
      }
      break;
    case PLAT_EVENT_KEY_DOWN:
      // Only the low byte decides whether this is Escape, while the queue keeps the whole value.
      if ((event->key & 0xFF) == PLAT_KEY_ESCAPE) {
        quit_requested = 1;
      } else if (event->key != 0 && key_count < KEY_QUEUE) {
        // A ring: with key_first 6 and key_count 3 the key goes to slot 9 % 8 = 1. Key 0 is kept
        // out because dd_next_key returns 0 for an empty queue.
        key_queue[(key_first + key_count++) % KEY_QUEUE] = event->key;
      }
      break;
    default:
      break;
  }
}

int32_t dd_next_key() {
  if (key_count == 0) return 0;
  const int32_t key = key_queue[key_first];
  key_first = (key_first + 1) % KEY_QUEUE;
  --key_count;
  return key;
}

void dd_blit_window() {
  if (!dd_surfaces_ready) return;
  plat_blit_window();
}

namespace {

// Hands every waiting window event to dd_window_proc.
void pump_events() {
  PlatEvent event;
  while (plat_next_event(&event)) dd_window_proc(&event);
}

bool frame_hidden() { return windowed ? window_hidden != 0 : app_active == 0; }

// Locks the drawing surface: where the frame's rows go, and how.
bool lock_surface(PresentSurface* surface) {
  plat_surface_restore();
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  // After a failed lock *surface is not filled in, and callers must not go on to show_locked.
  if (!plat_surface_lock(&pixels, &pitch)) return false;
  *surface = PresentSurface{pixels, pitch, row_converter, surface_bytes_per_pixel, surface_alpha};
  return true;
}

// Unlocks the surface, whose frame is converted, and shows it.
void show_locked() {
  plat_surface_unlock();
  if (windowed) {
    dd_blit_window();
  } else {
    plat_flip();
  }
}

// Converts the frame into the locked drawing surface and shows it.
int show_frame(const PackedPixel* frame, const DisplayDesc* desc, const ChannelLut* lut) {
  PresentSurface surface;
  if (!lock_surface(&surface)) return 0;
  // Returns only when the workers have finished all rows, so nobody is still writing when the
  // surface is unlocked.
  fb_present_into(frame, desc, lut, surface);
  show_locked();
  return 1;
}

}  // namespace

int dd_frame_begin(FramePresenter* presenter, const PackedPixel* frame, const DisplayDesc* desc,
                   const ChannelLut* lut) {
  pump_events();
  PresentSurface surface;
  // The hidden test comes first, so an unseen frame never takes the lock.
  if (frame_hidden() || !lock_surface(&surface)) return 0;
  // The presenter keeps the frame and lut pointers, so both must stay valid until the last row is
  // converted.
  fb_presenter_init(presenter, frame, desc, lut, surface);
  return 1;
}

void dd_show_presented() {
  pump_events();
  // Cleared after the events, since the frame shown next answers any redraw they asked for.
  reshow_pending = 0;
  show_locked();
  plat_sleep_ms(0);
}

void dd_idle(const PackedPixel* frame, const DisplayDesc* desc, const ChannelLut* lut) {
  pump_events();
  // A request made while the output is hidden stays pending until it can be seen.
  if (!reshow_pending || frame_hidden()) return;
  // A failed lock leaves the request set, so the next call tries again.
  if (show_frame(frame, desc, lut)) reshow_pending = 0;
}

int dd_update(const PackedPixel* frame, const DisplayDesc* desc, const ChannelLut* lut) {
  pump_events();

  // Safe to drop even if the frame is hidden: becoming visible or active again sets it anew.
  reshow_pending = 0;
  if (frame_hidden()) {
    plat_sleep_ms(1);
    return 1;
  }
  if (!show_frame(frame, desc, lut)) return 0;
  plat_sleep_ms(0);
  return 1;
}
