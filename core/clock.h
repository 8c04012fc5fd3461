// The show's clock: phase times in milliseconds, read by the simulation and
// the renderer. Updated once per frame by the timeline.
#pragma once
#include <cstdint>

struct DemoClock {
  uint32_t start_tick;     // platform tick count when the timeline started
  int32_t now_ms;          // ticks - start_tick, updated at the end of each frame
  int32_t phase_start_ms;  // now_ms when the current phase began
  int32_t phase_ms;        // time within the current phase, set at the top of each frame
};

extern DemoClock demo_clock;
// Set by the simulation when the animated short is over; cleared when the main phase begins.
extern int32_t show_finished;
