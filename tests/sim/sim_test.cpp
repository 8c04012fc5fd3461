// The simulation step over the whole scene: ticks against phase time, the
// story events and the short played from start to end.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/arena.h"
#include "core/clock.h"
#include "core/fpmath.h"
#include "scene/lamp.h"
#include "scene/lamp_motion.h"
#include "scene/rope.h"
#include "scene/scene.h"
#include "scene/sim.h"
#include "scene/soft_cube.h"

namespace {

class Sim : public ::testing::Test {
 protected:
  void SetUp() override {
    fpmath_round_down();
    scene_init(320, 240);
    show_finished = 0;
    demo_clock.phase_ms = 0;
  }
  void TearDown() override {
    std::fesetround(FE_TONEAREST);
    arena_shutdown();
  }
  void run_to(int32_t phase) {
    demo_clock.phase_ms = phase;
    sim_step();
  }
};

bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
bool finite3(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool point_finite(const MassPoint& p) { return finite3(p.pos) && finite3(p.vel) && finite3(p.render_pos); }

// Every simulated point, posed vertex, normal and lamp frame is finite.
::testing::AssertionResult scene_finite() {
  for (int c = 0; c < cube_count; ++c) {
    const SoftCube& cube = cubes[c];
    for (int k = 0; k < cube.point_count; ++k)
      if (!point_finite(cube.points[k])) return ::testing::AssertionFailure() << "cube " << c << " point " << k;
    for (int v = 0; v < cube.vertex_count; ++v)
      if (!finite3(cube.vertices[v]) || !finite3(cube.normals[v]))
        return ::testing::AssertionFailure() << "cube " << c << " vertex " << v;
    if (!finite3(cube.centre)) return ::testing::AssertionFailure() << "cube " << c << " centre";
  }
  const MassPoint* lp[4] = {&lamp.top, &lamp.foot, &lamp.aim, &lamp.tilt};
  for (int k = 0; k < 4; ++k)
    if (!point_finite(*lp[k])) return ::testing::AssertionFailure() << "lamp point " << k;
  for (int i = 0; i < lamp.part_count; ++i) {
    const Frame& f = lamp.parts[i].frame;
    if (!finite3(f.origin) || !finite3(f.x_axis) || !finite3(f.y_axis) || !finite3(f.z_axis))
      return ::testing::AssertionFailure() << "lamp part " << i;
  }
  if (rope_active) {
    for (int k = 0; k < rope.point_count; ++k)
      if (!point_finite(rope.points[k])) return ::testing::AssertionFailure() << "rope point " << k;
    for (int v = 0; v < rope.vertex_count; ++v)
      if (!finite3(rope.vertices[v]) || !finite3(rope.normals[v]))
        return ::testing::AssertionFailure() << "rope vertex " << v;
  }
  return ::testing::AssertionSuccess();
}

// The simulated state (everything the next tick depends on), as bytes.
std::vector<unsigned char> state_bytes() {
  std::vector<unsigned char> out;
  auto add = [&out](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
  };
  for (int c = 0; c < cube_count; ++c) add(cubes[c].points, sizeof(MassPoint) * cubes[c].point_count);
  add(&lamp, offsetof(Lamp, part_count));
  add(rope.points - 1, sizeof(MassPoint) * (rope.point_count + 2));
  add(&sim_tick, sizeof sim_tick);
  add(&rope_active, 1);
  add(&rope_walk, 1);
  for (int c = 0; c < cube_count; ++c) add(cubes[c].vertices, sizeof(Vec3) * cubes[c].vertex_count);
  for (int i = 0; i < lamp.part_count; ++i) add(&lamp.parts[i].frame, sizeof(Frame));
  add(rope.vertices, sizeof(Vec3) * rope.vertex_count);
  return out;
}

}  // namespace

TEST_F(Sim, TicksFollowThePhaseTime) {
  struct Step {
    int32_t phase, ticks_done;
    float fraction;
  } steps[] = {
      {0, 1, 0.0f},              // tick 0 only
      {255, 1, 255.0f / 256.0f},  // no new tick
      {1000, 4, 0.90625f},       // ticks 1, 2 and 3
      {1023, 4, 1023.0f / 256.0f - 3.0f},
      {1024, 5, 0.0f},
  };
  for (const Step& s : steps) {
    run_to(s.phase);
    EXPECT_EQ(sim_tick, s.ticks_done) << s.phase;
    EXPECT_EQ(sim_fraction, s.fraction) << s.phase;
    // The poses use that fraction.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(lamp.foot.render_pos[k], static_cast<float>(lamp.foot.pos[k] + s.fraction * lamp.foot.vel[k]));
  }
  EXPECT_EQ(show_finished, 0);
}

TEST_F(Sim, CatchingUpOverTheStoryEventsFiresEachAtItsTick) {
  run_to(327 * TICK_UNITS);
  ASSERT_EQ(sim_tick, 328);
  EXPECT_EQ(rope_active, 0);
  // One frame from tick 328 to past tick 449.
  run_to(451 * TICK_UNITS + 17);
  EXPECT_EQ(sim_tick, 452);
  EXPECT_EQ(rope_active, 1);
  EXPECT_EQ(rope.anchor_a, &cubes[1].points[3]);
  EXPECT_EQ(rope.anchor_b, &cubes[0].points[0]);
  // Placed at (0, -6, 1) in tick 449 and then simulated for ticks 449 .. 451:
  // the drop at tick 328 is long over, the cube rests near the floor there.
  double centre[3] = {0, 0, 0};
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 3; ++i) centre[i] += cubes[0].points[k].pos[i] / 8;
  EXPECT_NEAR(centre[0], 0.0, 0.3);
  EXPECT_NEAR(centre[1], -6.0, 0.3);
  EXPECT_NEAR(centre[2], 1.0, 0.3);
  EXPECT_TRUE(scene_finite());

  // The same ticks one frame at a time end in the same state, bit for bit:
  // every tick in between ran, with its events, in the one long frame.
  const std::vector<unsigned char> jumped = state_bytes();
  arena_shutdown();
  scene_init(320, 240);
  for (int32_t tick = 0; tick <= 451; ++tick) run_to(tick * TICK_UNITS);
  run_to(451 * TICK_UNITS + 17);
  const std::vector<unsigned char> stepped = state_bytes();
  ASSERT_EQ(jumped.size(), stepped.size());
  EXPECT_TRUE(std::memcmp(jumped.data(), stepped.data(), jumped.size()) == 0);
}

// A jump back in the show replays the short from a reset: whatever was
// played before, the state at a phase time is the one the first pass had.
TEST_F(Sim, AResetAfterPlayingStartsTheShortOverBitForBit) {
  const int32_t phases[] = {100 * TICK_UNITS + 3, 452 * TICK_UNITS + 200, 600 * TICK_UNITS, 742 * TICK_UNITS + 10};
  std::vector<std::vector<unsigned char>> first;
  for (int32_t phase : phases) {
    run_to(phase);
    first.push_back(state_bytes());
  }
  for (size_t i = 0; i < std::size(phases); ++i) {
    SCOPED_TRACE(phases[i]);
    scene_reset();
    show_finished = 0;
    run_to(phases[i]);
    const std::vector<unsigned char> again = state_bytes();
    ASSERT_EQ(again.size(), first[i].size());
    EXPECT_TRUE(std::memcmp(again.data(), first[i].data(), again.size()) == 0);
    EXPECT_EQ(show_finished, phases[i] >= SIM_END_TICK * TICK_UNITS ? 1 : 0);
  }
}

TEST_F(Sim, CubeDropAtTick328StartsFromRestHighUp) {
  run_to(327 * TICK_UNITS);
  // Tick 328 places the cube at (6.5, -1, 10) at rest, then integrates it once.
  run_to(328 * TICK_UNITS);
  double top = -1e9;
  for (int k = 0; k < 8; ++k) top = std::fmax(top, cubes[0].points[k].pos[2]);
  EXPECT_NEAR(top, 11.0, 1e-9);
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(std::fabs(cubes[0].points[k].pos[0] - 6.5), 1.0, 1e-9);
    // Gravity, and only the faint pull of the face diagonals (rest 2.8284).
    EXPECT_NEAR(cubes[0].points[k].vel[2], -0.005, 2e-5);
  }
}

TEST_F(Sim, ShortEndsDuringTick742) {
  run_to(741 * TICK_UNITS + 255);
  EXPECT_EQ(sim_tick, 742);
  EXPECT_EQ(show_finished, 0);
  run_to(742 * TICK_UNITS);
  EXPECT_EQ(sim_tick, 743);  // tick 742 is simulated in full and posed
  EXPECT_EQ(show_finished, 1);
  EXPECT_EQ(sim_fraction, 0.0f);
  show_finished = 0;
  run_to(743 * TICK_UNITS);
  EXPECT_EQ(show_finished, 1);  // and every later tick raises it again
}

TEST_F(Sim, WholeShortStaysFiniteAndPlaysTheSequencesInOrder) {
  std::vector<int> entered = {0};
  int first_walk = -1, last_walk = -1, first_rope = -1;
  for (int32_t tick = 0; tick <= SIM_END_TICK; ++tick) {
    run_to(tick * TICK_UNITS + 128);
    ASSERT_TRUE(scene_finite()) << "tick " << tick;
    const int index = static_cast<int>(lamp.sequence - jump_sequences);
    ASSERT_TRUE(index >= 0 && index < JUMP_SEQUENCE_COUNT) << "tick " << tick;
    if (index != entered.back()) entered.push_back(index);
    if (rope_walk) {
      if (first_walk < 0) first_walk = tick;
      last_walk = tick;
    }
    if (rope_active && first_rope < 0) first_rope = tick;
    // The floor holds the foot except while walking the rope.
    if (!rope_walk) {
      ASSERT_GE(lamp.foot.pos[2], -1e-9) << "tick " << tick;
    }
  }
  EXPECT_EQ(show_finished, 1);
  EXPECT_EQ(first_rope, 449);
  EXPECT_EQ(first_walk, 531);
  EXPECT_EQ(last_walk, 694);
  // Every sequence up to the one playing at the end, each once, in table order.
  ASSERT_GE(entered.size(), 27u);
  for (size_t i = 0; i < entered.size(); ++i) EXPECT_EQ(entered[i], static_cast<int>(i));
  // The show is still in sequence 26 at the end (the last landing comes late).
  EXPECT_EQ(entered.back(), 26);
}

TEST_F(Sim, FinalStateIsTheSameForOneStepAndForManyFrames) {
  run_to(SIM_END_TICK * TICK_UNITS + 100);
  const std::vector<unsigned char> one = state_bytes();
  ASSERT_EQ(sim_tick, SIM_END_TICK + 1);

  arena_shutdown();
  scene_init(320, 240);
  show_finished = 0;
  // Uneven frame times: small steps, repeated times, and a long stall.
  int32_t phase = 0;
  int32_t frame = 0;
  while (phase < SIM_END_TICK * TICK_UNITS + 100) {
    run_to(phase);
    const int32_t d = (frame % 7 == 3) ? 0 : (frame % 53 == 0 ? 4000 : 17 + frame % 40);
    phase = std::min(phase + d, SIM_END_TICK * TICK_UNITS + 100);
    ++frame;
  }
  run_to(phase);
  const std::vector<unsigned char> many = state_bytes();
  ASSERT_EQ(one.size(), many.size());
  EXPECT_TRUE(std::memcmp(one.data(), many.data(), one.size()) == 0);
}
