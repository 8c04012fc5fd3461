#include "platform/sdl/sdl_video.h"

#include <SDL.h>

#include <cstdio>

namespace {
bool video_started = false;
bool video_failed = false;  // tried once and found no display
char video_error[256] = "";
}  // namespace

bool sdl_video_start() {
  if (video_started) return true;
  if (video_failed) return false;
  video_failed = true;
  // Window surfaces straight through the window system (shared memory on X11)
  // rather than through a GL texture: the frames are made by the CPU anyway,
  // and the GL driver would add tens of megabytes to the process for good.
  // The environment variable of the same name still overrides this.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  sdl_catch_end_signals();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::snprintf(video_error, sizeof(video_error), "%s", SDL_GetError());
    return false;
  }
  // Without a reachable desktop SDL falls back to drivers that draw nowhere;
  // a show nobody can see (or a dialog nobody can answer) is no display at
  // all, unless such a driver was asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  const bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
                                    SDL_strcmp(driver, "evdev") == 0);
  if (invisible && !(requested && SDL_strcasecmp(requested, driver) == 0)) {
    std::snprintf(video_error, sizeof(video_error),
                  "no desktop to show a window on: neither DISPLAY nor WAYLAND_DISPLAY leads to one");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  video_started = true;
  video_failed = false;
  return true;
}

const char* sdl_video_error() { return video_error; }

void sdl_video_set_error(const char* text) { std::snprintf(video_error, sizeof(video_error), "%s", text); }
