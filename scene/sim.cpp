// Placeholder until the simulation exists: the short keeps its full length
// (tick 742 of 256 units) and then ends.
#include "scene/sim.h"

#include "app/clock.h"

void sim_step() {
  if (demo_clock.phase_ms >= 742 * 256) show_finished = 1;
}
