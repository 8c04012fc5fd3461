// Where a frame goes on a larger or differently shaped screen: the largest
// rectangle of the frame's own aspect that fits, centred (black around it).
#pragma once
#include <cstdint>

struct FitRect {
  int32_t x, y, width, height;
};

inline FitRect fit_rect(int32_t screen_width, int32_t screen_height, int32_t frame_width, int32_t frame_height) {
  FitRect r{0, 0, screen_width, screen_height};
  if (frame_width <= 0 || frame_height <= 0) return r;
  if (static_cast<int64_t>(screen_width) * frame_height > static_cast<int64_t>(screen_height) * frame_width) {
    r.width = static_cast<int32_t>(static_cast<int64_t>(screen_height) * frame_width / frame_height);
  } else {
    r.height = static_cast<int32_t>(static_cast<int64_t>(screen_width) * frame_height / frame_width);
  }
  r.x = (screen_width - r.width) / 2;
  r.y = (screen_height - r.height) / 2;
  return r;
}
