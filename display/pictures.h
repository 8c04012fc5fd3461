// The pictures of the intro and the end, placed by phase time, and the two fades.
#pragma once
#include <cstdint>

// Draws the intro's pictures for the given intro phase time (added to a cleared frame).
void pictures_intro(int32_t phase_ms);
// Draws the end pictures for the given end phase time.
void pictures_end(int32_t phase_ms);
// The intro's last pictures over the 3D frame, darkened by factor (0, 1].
void title_fade(float factor);
// The end pictures over a cleared frame, darkened by factor (0, 1].
void end_fade(float factor);
