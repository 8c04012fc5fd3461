// The display device: one output window (or the whole screen), one drawing
// surface in the display's own pixel layout that the show locks once per
// frame, and the window's events. The display logic (display/display.cpp)
// drives it in the order a fullscreen or windowed start-up needs:
//
//   windowed:   plat_display_init, plat_window_open, plat_window_surfaces
//   fullscreen: plat_display_init, plat_fullscreen_open, plat_set_mode
//               (32, 24, 16 bits), plat_flip_chain (2, then 1 back buffers)
//   both:       plat_pixel_format, plat_disable_screen_saver
//
// and then per frame: plat_next_event until none is left, plat_surface_restore,
// plat_surface_lock, write the rows, plat_surface_unlock, plat_blit_window
// (windowed) or plat_flip (fullscreen).
#pragma once
#include <cstdint>

// Layout of one surface pixel: bits per pixel (16, 24 or 32) and the three
// channel masks of the pixel read as a little-endian integer.
struct PlatPixelFormat {
  int32_t bits;
  uint32_t red_mask;
  uint32_t green_mask;
  uint32_t blue_mask;
  bool rgb;  // false for palettised and other non-RGB layouts
  // 32 bits: the alpha channel, which every pixel written must fill (the
  // surface is shown blended otherwise); 0 when there is none.
  uint32_t alpha_mask;
};

enum PlatEventKind : int32_t {
  PLAT_EVENT_CLOSE = 1,     // the window's close command (or the system asks the program to end)
  PLAT_EVENT_KEY_DOWN = 2,  // a key was pressed (not its auto-repeat); key holds its code
  PLAT_EVENT_ACTIVATE = 3,  // active: 1 when the program became the active one, 0 when it lost that
  PLAT_EVENT_PAINT = 4,     // the window's content must be drawn again (uncovered, moved)
  // active: 0 when the window was minimised or hidden, so that nobody can see
  // it, 1 when it was restored or shown again
  PLAT_EVENT_VISIBLE = 5,
};
// Key codes: those of the system the show was made for (virtual-key codes),
// for the keys the show knows; other keys may come with any other code.
constexpr int32_t PLAT_KEY_ESCAPE = 0x1B;
constexpr int32_t PLAT_KEY_SPACE = 0x20;
constexpr int32_t PLAT_KEY_HOME = 0x24;
constexpr int32_t PLAT_KEY_LEFT = 0x25;
constexpr int32_t PLAT_KEY_RIGHT = 0x27;
constexpr int32_t PLAT_KEY_M = 0x4D;

struct PlatEvent {
  int32_t kind;
  int32_t key;
  int32_t active;
};

// Connects to the display system. False when there is no display at all;
// plat_display_error then tells why.
bool plat_display_init();
// Text of the last display failure (never null, may be empty).
const char* plat_display_error();
// True once a refusal of the display device (a window, a surface, a mode)
// came from a shortage of memory.
bool plat_display_short_of_memory();

// The desktop's own size in pixels (its current mode on the screen a
// fullscreen window covers), after plat_display_init. False when the system
// does not tell.
bool plat_desktop_size(int32_t* width, int32_t* height);

// Windowed: a window whose client area is exactly width x height, at 10, 10
// on the desktop, with caption as its title and the arrow cursor; shown.
bool plat_window_open(int32_t width, int32_t height, const char* caption);
// Windowed: the visible surface and an off-screen drawing surface of
// width x height in the display's layout.
bool plat_window_surfaces(int32_t width, int32_t height);

// Fullscreen: a window that will cover the screen; the mouse cursor is hidden
// over it. The window starts active (an activation event is queued for it).
bool plat_fullscreen_open(const char* caption);
// Fullscreen: the screen at width x height with bits per pixel. False when
// the device offers neither that mode nor a desktop of that depth on which
// the frame can be scaled to fit.
bool plat_set_mode(int32_t width, int32_t height, int32_t bits);
// Fullscreen: the visible surface with the given number of back buffers; the
// first back buffer becomes the drawing surface.
bool plat_flip_chain(int32_t back_buffers);

// Layout of the visible surface (the drawing surface shares it).
bool plat_pixel_format(PlatPixelFormat* out);
// Brings surfaces back that the system took away (after a mode or task switch).
void plat_surface_restore();
// Locks the whole drawing surface: first byte of its top row and the byte
// distance between rows. False when the surface cannot be locked now.
bool plat_surface_lock(uint8_t** pixels, int32_t* pitch);
void plat_surface_unlock();
// Fullscreen: shows the drawing surface.
void plat_flip();
// Windowed: copies the off-screen surface into the window's client area,
// stretched if the client area differs from the frame size. Nothing happens
// before the visible surface exists.
void plat_blit_window();

// Takes the next waiting event of the output window; false when none waits.
bool plat_next_event(PlatEvent* out);
// Keeps the screen saver from starting while the program runs.
void plat_disable_screen_saver();

// The refresh rate of the screen the output is on, in frames per second;
// 0 when the system does not tell.
int32_t plat_refresh_hz();
// True when showing a frame (plat_flip, plat_blit_window) itself waits for
// the screen's next refresh, or the host calls the program once per refresh:
// the frames are then paced without the program waiting on its own.
bool plat_present_waits_for_refresh();
