// Mixing the show's module through the player (loader, replayer, mixer, 16-bit
// conversion) block by block, as the output thread does. Counter `realtime`:
// seconds of music made per second of work.
#include <benchmark/benchmark.h>

#include <vector>

#include "music/render.h"
#include "music/xm_loader.h"

extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {

void BM_MixShowModule(benchmark::State& state) {
  if (!music_render_begin(embedded_module, embedded_module_size)) {
    state.SkipWithError(xm_load_error);
    return;
  }
  const uint32_t frames = MUSIC_RENDER_RATE;  // one second per iteration
  std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
  uint64_t rendered = 0;
  for (auto _ : state) {
    music_render_frames(pcm.data(), frames);
    benchmark::DoNotOptimize(pcm.data());
    benchmark::ClobberMemory();
    rendered += frames;
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(rendered) / MUSIC_RENDER_RATE, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixShowModule)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
