// Headless display device: everything in memory.
#include "platform/headless/headless_display.h"
#include "platform/platform.h"

#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

namespace {

// The whole device state, with its defaults as member initialisers, so that assigning a fresh
// Device is a complete reset.
struct Device {
  bool available = true;
  PlatPixelFormat format{32, 0xFF0000, 0xFF00, 0xFF, true, 0};
  // One bit per depth plat_set_mode accepts, numbered as in depth_bit: 4 for 32 bits, 2 for 24, 1
  // for 16.
  uint32_t depths = 4 | 2 | 1;
  int32_t max_back_buffers = 2;
  bool refuse_window = false;
  int32_t desktop_width = 1920, desktop_height = 1080;
  int32_t refresh_hz = 60;
  bool present_waits = true;
  int32_t fail_locks = 0;
  std::deque<PlatEvent> events;
  HeadlessFrameHook hook = nullptr;
  HeadlessFrameHook event_hook = nullptr;
  HeadlessDisplayState state{};
  // Owns the text that state.caption points into; whenever this string is assigned, that pointer
  // must be taken again.
  std::string caption;
  std::vector<uint8_t> surface;
  // What the screen shows: the surface itself from a flip or blit until the
  // next lock, which hands the surface's memory to `shown` and draws into
  // other memory instead, so that showing a frame copies nothing.
  std::vector<uint8_t> shown;
  bool surface_shown = false;
  std::vector<uint8_t> blank;  // before the first frame shown
  bool locked = false;
  bool short_of_memory = false;
  bool told_end_signal = false;
};

Device dev;

// An unknown depth gives 0, which matches no offered bit, so plat_set_mode refuses it.
uint32_t depth_bit(int32_t bits) { return bits == 32 ? 4u : bits == 24 ? 2u : bits == 16 ? 1u : 0u; }

// Replaces the drawing surface and forgets whatever was shown. The pitch rounds the row up to 4
// bytes and adds 12: 5 pixels at 24 bits are 15 bytes, rounded to 16, giving a pitch of 28.
bool make_surface(int32_t width, int32_t height) {
  // The pixel size comes from the configured format, not from the depth given to plat_set_mode.
  const int32_t bytes = dev.format.bits / 8;
  if (width <= 0 || height <= 0 || bytes <= 0) return false;
  // Rows padded beyond the pixels so that writers must use the pitch.
  const int32_t pitch = ((width * bytes + 3) & ~3) + 12;
  // A surface the memory cannot hold is refused, as a real device refuses it.
  dev.shown = std::vector<uint8_t>();
  dev.blank = std::vector<uint8_t>();
  // Must be cleared along with the old frames: headless_display_shown recognises a kept frame only
  // by its size, so a leftover of equal size would pass for a frame of the new surface.
  dev.surface_shown = false;
  try {
    dev.surface.assign(static_cast<size_t>(pitch) * height, 0xCD);
  } catch (const std::bad_alloc&) {
    // An empty surface is how the other calls recognise that there is none, so a failed allocation
    // must not leave the old one behind.
    dev.surface = std::vector<uint8_t>();
    dev.short_of_memory = true;
    return false;
  }
  // Recorded only after the allocation succeeded, so a refused surface leaves the previous figures
  // in place.
  dev.state.surface_width = width;
  dev.state.surface_height = height;
  dev.state.pitch = pitch;
  return true;
}

void frame_shown() {
  // Set before the hook runs, so that a hook calling headless_display_shown gets the frame just
  // presented.
  dev.surface_shown = true;
  if (dev.hook) dev.hook();
}

// Before the program draws into a surface that the screen shows: the screen
// keeps that memory, the surface takes the other (made once, padded as the
// first was). False when there is no memory for it.
bool keep_shown_frame() {
  // Locking again without showing in between keeps the same memory, and the pixels already drawn
  // stay.
  if (!dev.surface_shown) return true;
  // The sizes differ only at the first lock after a frame of a new surface was shown; from then on
  // the two blocks alternate.
  if (dev.shown.size() != dev.surface.size()) {
    try {
      dev.shown.assign(dev.surface.size(), 0xCD);
    } catch (const std::bad_alloc&) {
      dev.short_of_memory = true;
      // Returning before the swap leaves the shown frame on the screen, and the lock is refused.
      return false;
    }
  }
  // The swap exchanges the blocks without copying pixels. The surface then holds older contents:
  // with frame 1 in block A and frame 2 in B, drawing frame 3 starts over frame 1's pixels. A
  // writer must therefore fill every pixel it wants defined.
  dev.shown.swap(dev.surface);
  dev.surface_shown = false;
  return true;
}

}  // namespace

void headless_display_reset() {
  dev.events.clear();
  // Drops hooks, caption and surfaces too. The pointer from headless_display_state stays valid, as
  // dev itself remains, but pixel pointers do not.
  dev = Device{};
}
void headless_display_available(bool available) { dev.available = available; }
void headless_display_set_format(const PlatPixelFormat& format) { dev.format = format; }
void headless_display_offer_depths(uint32_t depth_bits) { dev.depths = depth_bits; }
void headless_display_max_back_buffers(int32_t count) { dev.max_back_buffers = count; }
void headless_display_refuse_window(bool refuse) { dev.refuse_window = refuse; }
void headless_display_set_desktop(int32_t width, int32_t height) {
  dev.desktop_width = width;
  dev.desktop_height = height;
}
void headless_display_set_refresh(int32_t hz, bool present_waits) {
  dev.refresh_hz = hz;
  dev.present_waits = present_waits;
}
void headless_display_fail_locks(int32_t count) { dev.fail_locks = count; }
void headless_display_push_event(const PlatEvent& event) { dev.events.push_back(event); }
void headless_display_set_frame_hook(HeadlessFrameHook hook) { dev.hook = hook; }
void headless_display_set_event_hook(HeadlessFrameHook hook) { dev.event_hook = hook; }
const HeadlessDisplayState* headless_display_state() { return &dev.state; }
const uint8_t* headless_display_surface() { return dev.surface.empty() ? nullptr : dev.surface.data(); }
const uint8_t* headless_display_shown() {
  if (dev.surface.empty()) return nullptr;
  // Between showing and the next lock the surface is itself the screen's content; after that lock
  // the frame lives in dev.shown, which has the surface's size only once a frame was kept.
  if (dev.surface_shown) return dev.surface.data();
  if (dev.shown.size() == dev.surface.size()) return dev.shown.data();
  // Nothing shown yet: a black screen.
  if (dev.blank.size() != dev.surface.size()) dev.blank.assign(dev.surface.size(), 0);
  return dev.blank.data();
}

bool plat_display_init() { return dev.available; }

bool plat_display_short_of_memory() { return dev.short_of_memory; }

bool plat_desktop_size(int32_t* width, int32_t* height) {
  if (!dev.available || dev.desktop_width <= 0 || dev.desktop_height <= 0) return false;
  *width = dev.desktop_width;
  *height = dev.desktop_height;
  return true;
}

const char* plat_display_error() { return dev.available ? "the device refused" : "no display in this test"; }

bool plat_window_open(int32_t width, int32_t height, const char* caption) {
  if (!dev.available || dev.refuse_window) return false;
  // The text is copied, so the caller's string need not outlive the call.
  dev.caption = caption;
  HeadlessDisplayState& s = dev.state;
  s.window_open = true;
  s.fullscreen = false;
  s.window_x = 10;
  s.window_y = 10;
  s.client_width = width;
  s.client_height = height;
  s.caption = dev.caption.c_str();
  s.cursor_arrow = true;
  s.cursor_hidden = false;
  return true;
}

bool plat_window_surfaces(int32_t width, int32_t height) {
  // Only for a windowed start; a fullscreen window gets its surface from plat_flip_chain.
  if (!dev.state.window_open || dev.state.fullscreen) return false;
  return make_surface(width, height);
}

bool plat_fullscreen_open(const char* caption) {
  if (!dev.available || dev.refuse_window) return false;
  dev.caption = caption;
  HeadlessDisplayState& s = dev.state;
  s.window_open = true;
  s.fullscreen = true;
  s.caption = dev.caption.c_str();
  s.cursor_arrow = false;
  s.cursor_hidden = true;
  return true;
}

bool plat_set_mode(int32_t width, int32_t height, int32_t bits) {
  HeadlessDisplayState& s = dev.state;
  // Logged before the checks, so refused depths appear too; requests after the eighth are carried
  // out but not logged.
  if (s.mode_request_count < 8) s.mode_requests[s.mode_request_count++] = bits;
  if (!s.fullscreen || !(dev.depths & depth_bit(bits))) return false;
  s.mode_width = width;
  s.mode_height = height;
  s.mode_bits = bits;
  s.client_width = width;
  s.client_height = height;
  return true;
}

bool plat_flip_chain(int32_t back_buffers) {
  HeadlessDisplayState& s = dev.state;
  if (s.chain_request_count < 8) s.chain_requests[s.chain_request_count++] = back_buffers;
  // mode_bits is 0 until plat_set_mode has succeeded, which enforces the order of the two calls.
  // With a maximum of 1, a request for 2 back buffers fails and a following request for 1 passes,
  // both being logged.
  if (!s.fullscreen || s.mode_bits == 0 || back_buffers < 1 || back_buffers > dev.max_back_buffers) return false;
  s.back_buffers = back_buffers;
  // The program starts as the active one.
  dev.events.push_back(PlatEvent{PLAT_EVENT_ACTIVATE, 0, 1});
  return make_surface(s.mode_width, s.mode_height);
}

bool plat_pixel_format(PlatPixelFormat* out) {
  if (dev.surface.empty()) return false;
  *out = dev.format;
  return true;
}

void plat_surface_restore() { ++dev.state.restores; }

bool plat_surface_lock(uint8_t** pixels, int32_t* pitch) {
  // A missing surface or a second lock is refused without using up one of the scripted failures
  // below.
  if (dev.surface.empty() || dev.locked) return false;
  if (dev.fail_locks > 0) {
    // Each refusal uses up one: after headless_display_fail_locks(2), two calls fail and the third
    // goes on.
    --dev.fail_locks;
    ++dev.state.failed_locks;
    return false;
  }
  // Must come before the pixel pointer is handed out, because it changes which block dev.surface
  // owns.
  if (!keep_shown_frame()) return false;
  dev.locked = true;
  ++dev.state.locks;
  *pixels = dev.surface.data();
  *pitch = dev.state.pitch;
  return true;
}

void plat_surface_unlock() {
  // An unmatched unlock is ignored, so the unlock count never runs ahead of the locks.
  if (!dev.locked) return;
  dev.locked = false;
  ++dev.state.unlocks;
}

void plat_flip() {
  // A flip without a fullscreen surface neither counts nor calls the frame hook; plat_blit_window
  // does the same for the windowed case.
  if (!dev.state.fullscreen || dev.surface.empty()) return;
  ++dev.state.flips;
  frame_shown();
}

void plat_blit_window() {
  if (dev.state.fullscreen || dev.surface.empty()) return;
  ++dev.state.blits;
  frame_shown();
}

bool plat_next_event(PlatEvent* out) {
  // The end signal overtakes queued events and is reported once; told_end_signal stays set until
  // headless_display_reset, even if the signal is taken back.
  if (plat_end_signal() != 0 && !dev.told_end_signal) {
    dev.told_end_signal = true;
    *out = PlatEvent{PLAT_EVENT_CLOSE, 0, 0};
    return true;
  }
  // The hook runs only when the queue is empty and may push events, hence the second check. One
  // that pushes on every call would keep a caller that drains until false from finishing.
  if (dev.events.empty() && dev.event_hook) dev.event_hook();
  if (dev.events.empty()) return false;
  *out = dev.events.front();
  dev.events.pop_front();
  return true;
}

void plat_disable_screen_saver() { dev.state.screen_saver_disabled = true; }

int32_t plat_refresh_hz() { return dev.refresh_hz; }
bool plat_present_waits_for_refresh() { return dev.present_waits; }
