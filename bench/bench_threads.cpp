// The main phase on several render threads: render_frame, each band presenting its rows
// (the drawing of a main-phase frame short of handing it to the display) at
// one frame every 2 000 units of phase time along the camera path, the
// simulation run untimed between frames (its ticks cost the same per second
// of show at any frame rate; here each frame would run eight of them).
// Arguments: width, height, threads; the counter fps is frames per second of
// that drawing, cpu_ms the processor time a frame takes on all threads
// together (the process's, read around each frame). Beside it, a memcpy of
// one frame's bytes: the floor that memory bandwidth sets for touching a
// frame once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/bench_scene.h"
#include "core/arena.h"
#include "core/clock.h"
#include "core/fpmath.h"
#include "core/workers.h"
#include "display/display_desc.h"
#include "display/framebuffer.h"
#include "platform/platform.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "scene/sim.h"

namespace {

constexpr int32_t STEP = 2000;
constexpr int32_t LAST = 188000;

void BM_MainPhaseThreads(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0));
  const int32_t height = static_cast<int32_t>(state.range(1));
  const int32_t threads = static_cast<int32_t>(state.range(2));
  if (workers_start(threads) != threads) {
    state.SkipWithError("not all render threads could be started");
    return;
  }
  bench_scene_at(width, height);
  display_desc.width = width;
  display_desc.height = height;
  display_desc.pitch = width * 4;
  display_desc.red_shift = 16, display_desc.green_shift = 8, display_desc.blue_shift = 0;
  std::vector<uint32_t> staging(static_cast<size_t>(width) * height);
  display_desc.pixels = staging.data();
  build_channel_lut();

  int32_t t = 0;
  int64_t frames = 0;
  double seconds = 0;
  std::clock_t cpu = 0;
  for (auto _ : state) {
    if (t > LAST) {
      // Back to the start of the short for the next round of frames.
      scene_reset();
      show_finished = 0;
      t = 0;
    }
    demo_clock.phase_ms = t;
    sim_step();
    const std::clock_t cpu_start = std::clock();
    const auto start = std::chrono::steady_clock::now();
    // Each band presents its own rows as soon as it has drawn them, as the
    // show's frames of the 3D short are presented.
    FramePresenter presenter;
    fb_presenter_init(&presenter, viewport.frame_buffer, &display_desc, channel_lut,
                      PresentSurface{reinterpret_cast<uint8_t*>(display_desc.pixels), display_desc.pitch,
                                     convert_row_x8r8g8b8, 4, 0});
    render_frame(fb_presenter_rows, &presenter);
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += std::clock() - cpu_start;
    state.SetIterationTime(dt);
    seconds += dt;
    ++frames;
    t += STEP;
  }
  state.counters["fps"] = frames / seconds;
  state.counters["cpu_ms"] = 1000.0 * static_cast<double>(cpu) / CLOCKS_PER_SEC / static_cast<double>(frames);
  state.counters["cores"] = plat_cpu_count();
  workers_start(1);
  std::fesetround(FE_TONEAREST);
}

// One frame's bytes copied once, at the same sizes, by 1 to 8 threads (each
// a band of the frame, as the frame is drawn): what memory bandwidth allows.
struct CopyJob {
  const uint8_t* from;
  uint8_t* to;
  size_t bytes;
  int32_t parts;
};

void copy_part(int32_t part, void* context) {
  const CopyJob* job = static_cast<const CopyJob*>(context);
  const size_t begin = job->bytes * part / job->parts, end = job->bytes * (part + 1) / job->parts;
  std::memcpy(job->to + begin, job->from + begin, end - begin);
}

void BM_FrameMemcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1) * 4;
  const int32_t threads = static_cast<int32_t>(state.range(2));
  if (workers_start(threads) != threads) {
    state.SkipWithError("not all render threads could be started");
    return;
  }
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  CopyJob job{a.data(), b.data(), bytes, threads};
  for (auto _ : state) {
    workers_run(threads, copy_part, &job);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["copies_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  workers_start(1);
}

void thread_args(benchmark::internal::Benchmark* b) {
  const int64_t sizes[][2] = {{800, 600}, {1920, 1440}, {2880, 2160}, {7680, 4320}};
  for (const auto& s : sizes) {
    for (int64_t threads : {1, 2, 4, 8}) b->Args({s[0], s[1], threads});
  }
}

}  // namespace

// A frame every 2 000 units covers the short in 95 frames: each size and
// thread count draws the whole path once.
BENCHMARK(BM_MainPhaseThreads)->Apply(thread_args)->Iterations(LAST / STEP + 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMemcpy)->Apply(thread_args)->UseRealTime()->Unit(benchmark::kMicrosecond);
