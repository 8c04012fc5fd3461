// The fixed-step simulation of the animated short, driven by the main phase's
// phase time; fires the story events at their ticks and raises show_finished
// when the short is over.
#pragma once
#include <cstdint>

// Phase-time units (2/3 ms) per simulation tick.
constexpr int32_t TICK_UNITS = 256;
// The tick from which on the short is over.
constexpr int32_t SIM_END_TICK = 742;

extern int32_t sim_tick;    // ticks done; tick k covers phase times 256k .. 256k + 255
extern uint8_t rope_walk;   // the lamp may land on the rope and has no floor
extern float sim_fraction;  // part of the last tick passed, as used by the latest poses

// Runs every tick the phase time has reached, then poses every object for
// the fraction of the current tick: sim_advance, then sim_pose.
void sim_step();
// The ticks alone. The state depends only on the ticks run, so a jump in the
// show replays them from scene_reset in one call.
void sim_advance();
// The poses for the phase time, after sim_advance has run its ticks.
void sim_pose();
