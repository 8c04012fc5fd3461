// The fixed-step simulation of the short: whole ticks of 256 phase-time
// units, the story events at their ticks, then the pose of every object for
// the part of the current tick the clock has passed.
#include "scene/sim.h"

#include "core/clock.h"
#include "scene/lamp.h"
#include "scene/lamp_motion.h"
#include "scene/physics.h"
#include "scene/rope.h"
#include "scene/soft_cube.h"

int32_t sim_tick;
uint8_t rope_walk;
float sim_fraction;

namespace {

// Ticks of the story events.
constexpr int32_t TICK_CUBE_DROP = 328;   // the first cube drops in from above
constexpr int32_t TICK_ROPE = 449;        // the first cube is moved and tied to the second
constexpr int32_t TICK_WALK_START = 531;  // the lamp may stand on the rope
constexpr int32_t TICK_WALK_END = 695;

void story_events(int32_t tick) {
  if (tick == TICK_CUBE_DROP) cube_place(&cubes[0], 6.5, -1.0, 10.0);
  if (tick == TICK_ROPE) {
    cube_place(&cubes[0], 0.0, -6.0, 1.0);
    rope_attach(&rope, &cubes[1].points[3], &cubes[0].points[0]);
    rope_active = 1;
  }
  if (tick == TICK_WALK_START) rope_walk = 1;
  if (tick == TICK_WALK_END) rope_walk = 0;
  if (tick >= SIM_END_TICK) show_finished = 1;
}

void cube_tick(SoftCube* cube) {
  cube_integrate(cube, true);
  cube_springs(cube);
  cube_update_triangles(cube);
}

}  // namespace

void sim_step() {
  sim_advance();
  sim_pose();
}

void sim_advance() {
  const int32_t phase = demo_clock.phase_ms;
  int32_t t0 = sim_tick * TICK_UNITS;
  while (phase >= t0) {
    story_events(sim_tick);
    cube_tick(&cubes[0]);
    cube_tick(&cubes[1]);
    cube_collide(&cubes[0], &cubes[1]);
    cube_collide(&cubes[1], &cubes[0]);
    cube_confine(cubes[0].point_count, cubes[0].points);
    cube_confine(cubes[1].point_count, cubes[1].points);
    if (rope_active) rope_step(&rope);
    lamp_angles(&lamp, t0);
    lamp_step(&lamp, sim_tick);
    sim_tick += 1;
    t0 += TICK_UNITS;
  }
}

void sim_pose() {
  const int32_t phase = demo_clock.phase_ms;
  const int32_t t0 = sim_tick * TICK_UNITS;
  const float fraction = static_cast<float>((phase - t0 + TICK_UNITS) * 0.00390625);
  sim_fraction = fraction;
  cube_pose(&cubes[0], fraction);
  cube_pose(&cubes[1], fraction);
  // The rope's end rings sit on the cubes' render positions.
  if (rope_active) rope_pose(&rope, fraction);
  lamp_angles(&lamp, phase);
  lamp_pose(&lamp, fraction);
}
