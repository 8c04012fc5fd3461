#include "app/startup.h"

#include <cstdio>

#include "core/arena.h"
#include "core/clock.h"
#include "core/fpmath.h"
#include "core/workers.h"
#include "app/options.h"
#include "app/player.h"
#include "app/setup_dialog.h"
#include "app/timeline.h"
#include "display/display.h"
#include "display/display_desc.h"
#include "display/framebuffer.h"
#include "display/pictures.h"
#include "music/music.h"
#include "platform/display_device.h"
#include "platform/platform.h"
#include "scene/scene.h"

int32_t show_numbers = SHOW_ROUND_DOWN;

namespace {

void set_number_mode() {
  if (show_numbers == SHOW_ROUND_DOWN && fpmath_round_down()) return;
  if (show_numbers == SHOW_ROUND_DOWN) {
    std::fprintf(stderr, "tarnis: this machine cannot compute in round-down; the show plays its round-to-nearest frames\n");
  }
  fpmath_round_nearest();
  show_numbers = SHOW_ROUND_NEAREST;
}

[[noreturn]] void display_failed() {
  char text[512];
  int code = EXIT_NO_DISPLAY;
  if (!plat_display_init()) {
    std::snprintf(text, sizeof(text), "tarnis: no display available (%s); the show needs a graphical desktop",
                  plat_display_error());
  } else {
    // A display that ran out of memory is the machine's shortage, the same
    // as the working memory's.
    const bool memory = plat_display_short_of_memory();
    if (memory) code = EXIT_NO_MEMORY;
    const char* detail = plat_display_error();
    std::snprintf(text, sizeof(text), "tarnis: %s the display at %dx%d %s: %s%s%s",
                  memory ? "not enough memory to open" : "cannot open", display_desc.width, display_desc.height,
                  windowed ? "in a window" : "fullscreen", dd_failure, detail[0] ? "; " : "", detail);
  }
  plat_show_failure(text);
  // Nothing stays reserved for a show that cannot be seen.
  if (arena_base()) arena_shutdown();
  plat_exit(code);
}

// The frame size from the options (the dialog is not shown): a size given
// there, or the desktop's own, fullscreen.
void size_from_options() {
  windowed = show_options.windowed;
  int32_t width = show_options.width, height = show_options.height;
  if (show_options.desktop) {
    windowed = 0;
    if (!plat_display_init()) display_failed();
    if (!plat_desktop_size(&width, &height)) {
      char text[320];
      std::snprintf(text, sizeof text, "tarnis: the desktop's size cannot be found (%s)", plat_display_error());
      plat_show_failure(text);
      plat_exit(EXIT_NO_DISPLAY);
    }
  }
  char why[160];
  if (!options_check_size(width, height, why, sizeof why)) {
    char text[240];
    std::snprintf(text, sizeof text, "tarnis: %s%s", why, show_options.desktop ? " (the desktop's own size)" : "");
    plat_show_failure(text);
    plat_exit(EXIT_BAD_SIZE);
  }
  display_desc.width = width;
  display_desc.height = height;
}

// The working memory is reserved before any window opens, so that a frame
// too large for the machine is refused without one.
void reserve_working_memory() {
  const size_t bytes = scene_arena_bytes(display_desc.width, display_desc.height);
  if (arena_base()) arena_shutdown();
  if (!arena_try_init(bytes)) {
    char text[200];
    std::snprintf(text, sizeof text, "tarnis: a %dx%d frame needs %zu MB of working memory, more than the system grants",
                  display_desc.width, display_desc.height, (bytes + 999999) / 1000000);
    plat_show_failure(text);
    plat_exit(EXIT_NO_MEMORY);
  }
}

}  // namespace

bool app_choose() {
  windowed = 0;
  display_desc.width = 512;
  display_desc.height = 384;
  setup_done = 0;
  setup_cancelled = 0;
  if (show_options.width > 0 || show_options.desktop) {
    size_from_options();
    return true;
  }
  setup_dialog_run();
  return !setup_cancelled;
}

void app_start() {
  viewport_wide = show_options.wide ? 1 : 0;
  reserve_working_memory();
  if (!display_open(&display_desc, 1)) display_failed();
  set_number_mode();
  workers_start(show_options.threads > 0 ? show_options.threads : plat_cpu_count());
  build_modulate_luts();
  scene_init(display_desc.width, display_desc.height);
  pictures_prepare();
  build_channel_lut();
  // Frames on the screen's refresh grid (60 Hz when it is not told), paced
  // by the program where showing a frame does not wait for the screen.
  const int32_t hz = plat_refresh_hz();
  timeline_frame_hz = hz > 0 ? hz : 60;
  timeline_paced = !show_options.unthrottled && !plat_present_waits_for_refresh();
  music_start_at(music_frame_at_ms(show_options.start_ms), !show_options.mute);
}

void app_quit(int code) {
  const int32_t signal = plat_end_signal();
  plat_exit(signal > 0 ? EXIT_SIGNAL + signal : code);
}

void app_main() {
  if (!app_choose()) app_quit(EXIT_DIE);
  app_start();
  player_run();
}
