// Controls of the headless display device and dialog: an in-memory surface
// of any layout, a device that refuses modes, back buffers or locks on
// demand, injected events, and a record of what the program asked for.
#pragma once
#include <cstdint>

#include "platform/display_device.h"

// Back to a fresh device: a display exists, 32-bit X8R8G8B8 layout, every
// mode and both back buffers offered, every lock granted, no events, nothing
// recorded.
void headless_display_reset();
void headless_display_available(bool available);
// The layout the surfaces report (and are stored in).
void headless_display_set_format(const PlatPixelFormat& format);
// Which depths plat_set_mode accepts: any of 32, 24, 16 or'ed as bit values
// (32 -> 4, 24 -> 2, 16 -> 1).
void headless_display_offer_depths(uint32_t depth_bits);
// The largest flip chain plat_flip_chain creates (0 refuses every chain).
void headless_display_max_back_buffers(int32_t count);
void headless_display_refuse_window(bool refuse);
// The size plat_desktop_size reports (default 1920 x 1080; 0 x 0 makes it fail).
void headless_display_set_desktop(int32_t width, int32_t height);
// What plat_refresh_hz and plat_present_waits_for_refresh report (default
// 60 and true: nothing waits in tests and tools unless they ask for it).
void headless_display_set_refresh(int32_t hz, bool present_waits);
// The next `count` locks fail.
void headless_display_fail_locks(int32_t count);
void headless_display_push_event(const PlatEvent& event);
// Called at every flip or window blit, after the frame has been recorded
// (tests advance the clock and inject events from it).
using HeadlessFrameHook = void (*)();
void headless_display_set_frame_hook(HeadlessFrameHook hook);
// Called whenever the program looks for the window's next event and none
// waits (an event the hook pushes is taken at once): where tests act while
// the program waits without drawing.
void headless_display_set_event_hook(HeadlessFrameHook hook);

// What happened.
struct HeadlessDisplayState {
  bool window_open;     // a window (either kind) was created
  bool fullscreen;
  int32_t window_x, window_y, client_width, client_height;
  const char* caption;
  bool cursor_arrow;    // windowed: arrow cursor; fullscreen: hidden
  bool cursor_hidden;
  int32_t mode_width, mode_height, mode_bits;  // the mode set, 0 when none
  int32_t mode_requests[8];                    // bits of every plat_set_mode call in order
  int32_t mode_request_count;
  int32_t chain_requests[8];                   // back buffers of every plat_flip_chain call
  int32_t chain_request_count;
  int32_t back_buffers;                        // of the chain created
  int32_t surface_width, surface_height, pitch;
  bool screen_saver_disabled;
  int32_t locks, unlocks, failed_locks, restores;
  int32_t flips, blits;                        // frames shown
};
const HeadlessDisplayState* headless_display_state();
// The drawing surface's bytes (pitch bytes per row) and what the screen shows:
// the surface as it was at the last flip or blit (black before the first).
const uint8_t* headless_display_surface();
const uint8_t* headless_display_shown();
