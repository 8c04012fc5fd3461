// The show's timeline: four frame loops (intro, main, end, fade) on the
// demo_clock, each frame presented and handed to the display; the process
// ends with exit code 0 after the fade, or at the end of any frame in which
// Escape or the close command was seen.
#pragma once
#include <cstdint>

enum TimelinePhase : int32_t {
  TIMELINE_INTRO = 0,
  TIMELINE_MAIN = 1,
  TIMELINE_END = 2,
  TIMELINE_FADE = 3,
};
constexpr int32_t INTRO_MS = 8000;
constexpr int32_t END_MS = 8000;
constexpr int32_t FADE_MS = 1000;
constexpr int32_t TITLE_FADE_MS = 2000;

// The phase the current frame belongs to (for tests and tools).
extern int32_t timeline_phase;

// Runs the four phases; never returns.
[[noreturn]] void timeline_run();
// End of every frame: updates now_ms, shows the staging image, and ends the
// process with exit code 0 when a quit was requested. Returns 0.
int app_end_frame();
