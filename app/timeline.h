// The show's timeline: four phases (intro, main, end, fade) on the
// demo_clock, one frame at a time, each frame presented and handed to the
// display; the process ends with exit code 0 after the fade, or at the end of
// any frame in which Escape or the close command was seen.
//
// The native programs run it as one loop (timeline_run); a host that owns
// the frame loop itself (the browser's animation frames) calls timeline_begin
// once and then timeline_step once per frame.
#pragma once
#include <cstdint>

enum TimelinePhase : int32_t {
  TIMELINE_INTRO = 0,
  TIMELINE_MAIN = 1,
  TIMELINE_END = 2,
  TIMELINE_FADE = 3,
  TIMELINE_OVER = 4,  // the fade's last frame has been shown
};
constexpr int32_t INTRO_MS = 8000;
constexpr int32_t END_MS = 8000;
constexpr int32_t FADE_MS = 1000;
constexpr int32_t TITLE_FADE_MS = 2000;

// The phase the current frame belongs to (for tests and tools).
extern int32_t timeline_phase;

// Starts the clock at 0 with the intro as the current phase.
void timeline_begin();
// Draws, presents and ends one frame of the current phase, then moves on to
// the next phase when this frame was the current phase's last. True while the
// show goes on; false once the fade's last frame has been shown, and from
// then on without drawing anything.
bool timeline_step();
// timeline_begin, then frames until the show is over, then exit code 0.
[[noreturn]] void timeline_run();
// End of every frame: updates now_ms, shows the staging image, and ends the
// process with exit code 0 when a quit was requested. Returns 0.
int app_end_frame();
