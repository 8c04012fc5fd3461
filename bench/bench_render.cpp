// render_frame over the main phase's camera path, one frame every 250 units
// of phase time from 0 to the camera's last key, with the simulation run (and
// not timed) between frames. Reports the median and the slowest frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/bench_scene.h"
#include "core/arena.h"
#include "core/clock.h"
#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "scene/sim.h"

namespace {

constexpr int32_t PATH_STEP = 250;
constexpr int32_t PATH_LAST = 188000;

void BM_RenderFramePath(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0));
  const int32_t height = static_cast<int32_t>(state.range(1));
  bench_scene_at(width, height);

  // Stays in path order, because an entry's index is later turned back into its phase time; the
  // median sorts a copy.
  std::vector<double> frame_ms;
  int32_t t = 0;
  for (auto _ : state) {
    // With the fixed iteration count t stops at 187750, so in practice this catches a show that
    // finishes early.
    if (t > PATH_LAST || show_finished) {
      state.SkipWithError("the path ran out before the iterations did");
      break;
    }
    // Set before the step and the drawing, so that both work from this frame's phase time.
    demo_clock.phase_ms = t;
    sim_step();
    auto start = std::chrono::steady_clock::now();
    render_frame();
    auto stop = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(stop - start).count();
    // Seconds, as manual timing expects; this leaves sim_step out of the reported time.
    state.SetIterationTime(seconds);
    frame_ms.push_back(seconds * 1000);
    t += PATH_STEP;
  }
  // The statistics below and later benchmarks run in round-to-nearest.
  std::fesetround(FE_TONEAREST);
  if (frame_ms.empty()) return;
  std::vector<double> sorted = frame_ms;
  std::sort(sorted.begin(), sorted.end());
  // For an even count this is the upper middle value: index 376 of 752.
  double median = sorted[sorted.size() / 2];
  auto slowest = std::max_element(frame_ms.begin(), frame_ms.end());
  state.counters["median_ms"] = median;
  state.counters["median_fps"] = 1000 / median;
  state.counters["slowest_ms"] = *slowest;
  // Phase time of the first slowest frame: index 3 gives 750.
  state.counters["slowest_at"] = static_cast<double>((slowest - frame_ms.begin()) * PATH_STEP);
  state.counters["frames"] = static_cast<double>(frame_ms.size());
}

// 188000 / 250 = 752 frames, at 0 to 187750.
constexpr int64_t PATH_FRAMES = PATH_LAST / PATH_STEP;

}  // namespace

BENCHMARK(BM_RenderFramePath)
    ->Args({320, 240})
    ->Args({640, 480})
    ->Args({800, 600})
    ->Iterations(PATH_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
