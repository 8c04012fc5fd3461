// Placeholder until the simulation exists: the short keeps its full length
// (tick 742 of 256 units) and then ends.
#include "scene/sim.h"

#include "app/clock.h"

int32_t sim_tick;
uint8_t rope_walk;

void sim_step() {
  if (demo_clock.phase_ms >= SIM_END_TICK * TICK_UNITS) show_finished = 1;
}
