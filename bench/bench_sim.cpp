// The simulation of the short: all 743 ticks with a pose after each (one
// sim_step per tick), and whole main-phase frames (sim_step plus
// render_frame) at 640x480 across the short.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <vector>

#include "core/arena.h"
#include "core/clock.h"
#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "scene/sim.h"

namespace {

void fresh_scene(int32_t width, int32_t height) {
  if (arena_base()) arena_shutdown();
  scene_init(width, height);
  show_finished = 0;
}

void BM_SimWholeShort(benchmark::State& state) {
  fpmath_round_down();
  fresh_scene(320, 240);
  for (auto _ : state) {
    scene_reset();
    show_finished = 0;
    for (int32_t tick = 0; tick <= SIM_END_TICK; ++tick) {
      demo_clock.phase_ms = tick * TICK_UNITS;
      sim_step();
    }
    benchmark::DoNotOptimize(show_finished);
  }
  std::fesetround(FE_TONEAREST);
  state.counters["us_per_tick"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * (SIM_END_TICK + 1),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
}

// One frame every 250 phase-time units (about 6 real frames per tick):
// sim_step and render_frame timed together.
void BM_SimRenderFrame(benchmark::State& state) {
  static bool tables = false;
  if (!tables) build_modulate_luts(), tables = true;
  fpmath_round_down();
  fresh_scene(640, 480);
  std::vector<double> frame_ms;
  int32_t t = 0;
  for (auto _ : state) {
    if (show_finished) {
      fresh_scene(640, 480);
      t = 0;
    }
    auto start = std::chrono::steady_clock::now();
    demo_clock.phase_ms = t;
    sim_step();
    render_frame();
    auto stop = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    state.SetIterationTime(seconds);
    frame_ms.push_back(seconds * 1000);
    t += 250;
  }
  std::fesetround(FE_TONEAREST);
  if (frame_ms.empty()) return;
  std::vector<double> sorted = frame_ms;
  std::sort(sorted.begin(), sorted.end());
  state.counters["median_ms"] = sorted[sorted.size() / 2];
  state.counters["slowest_ms"] = sorted.back();
}

}  // namespace

BENCHMARK(BM_SimWholeShort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimRenderFrame)->UseManualTime()->Iterations(760)->Unit(benchmark::kMillisecond);
