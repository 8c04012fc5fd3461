// Choices made before the show starts, on a command line: the frame size
// ("WxH" or "desktop"), the wide view, the number of render threads, where
// the show starts, whether it has sound and whether its frames are paced.
// The parsing and range checks live here so that every program that starts
// the show (the player, the capture tool) takes the same words and gives the
// same messages.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/workers.h"

// Frame sizes the show renders at, both ends included.
constexpr int32_t FRAME_MIN_WIDTH = 160;
constexpr int32_t FRAME_MIN_HEIGHT = 120;
constexpr int32_t FRAME_MAX_WIDTH = 7680;
constexpr int32_t FRAME_MAX_HEIGHT = 4320;
// Render threads, the main thread included.
constexpr int32_t RENDER_THREADS_MAX = WORKERS_MAX;

struct ShowOptions {
  int32_t width = 0;   // frame size; 0 x 0: the setup dialog asks
  int32_t height = 0;
  bool desktop = false;  // fullscreen at the desktop's own size (width and height are then found at start-up)
  int32_t windowed = 0;  // with a size given here: 1 = in a window, 0 = fullscreen
  bool wide = false;     // a frame that is not 4:3 is filled by a wider view instead of black bars
  int32_t threads = 0;   // render threads; 0 = one per core
  int32_t start_ms = 0;  // show time of the first frame (0: the intro's first)
  bool mute = false;     // no sound device until the viewer asks for sound
  bool unthrottled = false;  // frames back to back instead of one per screen refresh
};

// Read by app_main; the programs that start the show fill it before.
extern ShowOptions show_options;

// "WxH" (decimal, e.g. "1920x1080") or "desktop". On success sets width and
// height (or desktop) in out; otherwise writes a message naming the text and
// the limits into error and returns false.
bool options_parse_size(const char* text, ShowOptions* out, char* error, size_t error_bytes);
// A size inside the range the show renders at; otherwise a message naming
// the size and the limits.
bool options_check_size(int32_t width, int32_t height, char* error, size_t error_bytes);
// A whole number of render threads from 1 to RENDER_THREADS_MAX.
bool options_parse_threads(const char* text, int32_t* out, char* error, size_t error_bytes);
// A show time in seconds ("75", "12.5", ".25"; at most one hour), as whole
// milliseconds, decimals past the third rounded half up. Otherwise a message
// naming the text.
bool options_parse_seconds(const char* text, int32_t* ms, char* error, size_t error_bytes);
