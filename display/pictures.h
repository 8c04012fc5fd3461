// The six pictures of the intro and the end, their placements by phase time,
// and the two fades. The pictures share one palette whose entry 0 is black;
// in the three end lines index 0 is transparent.
#pragma once
#include <cstdint>

#include "display/overlay.h"

extern Picture pic_backdrop;  // 196 x 240
extern Picture pic_mark;      // 10 x 50
extern Picture pic_banner;    // 160 x 24
extern Picture pic_line1;     // 320 x 32
extern Picture pic_line2;     // 320 x 31
extern Picture pic_line3;     // 320 x 32

// Binds the pictures to the embedded picture data. Called by every drawing
// routine below; stops the program with a message if the data is damaged.
void pictures_load();

// Pictures up to this wide (the largest size of the setup dialog) are drawn
// by repeating picture pixels; wider ones are scaled once, smoothly.
constexpr int32_t PICTURES_BLOCKS_UP_TO = 800;
// Scales the pictures to the viewport's picture when it is wider than
// PICTURES_BLOCKS_UP_TO, once, after viewport_init; the drawing routines
// below then use those scaled pictures (without it, they repeat pixels).
void pictures_prepare();

// Draws the intro's pictures for the given intro phase time (added to a cleared frame).
void pictures_intro(int32_t phase_ms);
// Draws the end pictures for the given end phase time.
void pictures_end(int32_t phase_ms);
// The intro's last pictures (late window and banner) over the 3D frame,
// darkened by factor (0, 1].
void title_fade(float factor);
// The end backdrop and the three lines over a cleared frame, darkened by factor (0, 1].
void end_fade(float factor);
