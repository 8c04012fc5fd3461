#include "app/startup.h"

#include <cstdio>

#include "core/clock.h"
#include "core/fpmath.h"
#include "app/setup_dialog.h"
#include "app/timeline.h"
#include "display/display.h"
#include "display/display_desc.h"
#include "display/framebuffer.h"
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
  if (!plat_display_init()) {
    std::snprintf(text, sizeof(text), "tarnis: no display available (%s); the show needs a graphical desktop",
                  plat_display_error());
  } else {
    const char* detail = plat_display_error();
    std::snprintf(text, sizeof(text), "tarnis: cannot open the display at %dx%d %s: %s%s%s", display_desc.width,
                  display_desc.height, windowed ? "in a window" : "fullscreen", dd_failure, detail[0] ? "; " : "",
                  detail);
  }
  plat_show_failure(text);
  plat_exit(EXIT_NO_DISPLAY);
}

}  // namespace

bool app_choose() {
  windowed = 0;
  display_desc.width = 512;
  display_desc.height = 384;
  setup_done = 0;
  setup_cancelled = 0;
  setup_dialog_run();
  return !setup_cancelled;
}

void app_start() {
  if (!display_open(&display_desc, 1)) display_failed();
  set_number_mode();
  build_modulate_luts();
  scene_init(display_desc.width, display_desc.height);
  build_channel_lut();
  music_start();
}

void app_main() {
  if (!app_choose()) plat_exit(EXIT_DIE);
  app_start();
  timeline_run();
}
