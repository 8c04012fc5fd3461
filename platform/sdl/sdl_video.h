// Shared by the SDL display device and the SDL dialog: the video subsystem,
// started once on first use.
#pragma once

// True when SDL's video subsystem runs (started now if it was not yet).
bool sdl_video_start();
// Why the last start or window creation failed.
const char* sdl_video_error();
void sdl_video_set_error(const char* text);
