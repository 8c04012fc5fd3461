// Shared by the SDL display device and the SDL dialog: the video subsystem,
// started once on first use.
#pragma once
#include "platform/platform.h"

// True when SDL's video subsystem runs (started now if it was not yet).
bool sdl_video_start();
// Installs the handlers of SIGINT and SIGTERM behind plat_end_signal; called
// before SDL starts any subsystem.
void sdl_catch_end_signals();
// True once after plat_end_signal has begun to report a signal: each of the
// given flag's readers (the display's events, a dialog) takes it once.
inline bool sdl_end_signal_news(bool* told) {
  if (*told || plat_end_signal() == 0) return false;
  *told = true;
  return true;
}
// Why the last start or window creation failed.
const char* sdl_video_error();
void sdl_video_set_error(const char* text);
