// The display description shared by the setup dialog, the display and the
// presentation: frame size and the X8R8G8B8 layout the frame is presented in.
#pragma once
#include <cstdint>

struct DisplayDesc {
  int32_t pitch;    // bytes per staging row = width * 4
  int32_t width;    // frame width in pixels
  int32_t height;   // frame height in pixels
  uint32_t* pixels; // an image fb_present writes, width * height pixels; null for the display, whose
                    // frames go straight into its surface
  uint8_t red_shift, green_shift, blue_shift;  // 16, 8, 0
};

extern DisplayDesc display_desc;
