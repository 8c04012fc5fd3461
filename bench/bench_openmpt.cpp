// libopenmpt rendering the show's module: 16-bit stereo at 44 100 Hz with
// linear interpolation, side by side with the mixer's own benchmark.
// Counter `realtime`: seconds of music made per second of work.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdint>
#include <vector>

extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {

constexpr int kRate = 44100;
constexpr size_t kChunk = 884;  // frames per call, as one block of the show's ring

void BM_OpenmptRenderShowModule(benchmark::State& state) {
  openmpt_module* mod = openmpt_module_create_from_memory2(embedded_module, embedded_module_size, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!mod) {
    state.SkipWithError("libopenmpt refused the show's module");
    return;
  }
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  openmpt_module_set_repeat_count(mod, -1);  // loop forever, as the show does
  std::vector<int16_t> pcm(kChunk * 2);
  // Ten seconds of music per iteration.
  const size_t frames_per_iteration = static_cast<size_t>(kRate) * 10;
  size_t total = 0;
  for (auto _ : state) {
    size_t done = 0;
    while (done < frames_per_iteration) {
      const size_t got = openmpt_module_read_interleaved_stereo(mod, kRate, kChunk, pcm.data());
      if (got == 0) break;
      done += got;
    }
    benchmark::DoNotOptimize(pcm.data());
    benchmark::ClobberMemory();
    total += done;
  }
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(total) / kRate, benchmark::Counter::kIsRate);
  openmpt_module_destroy(mod);
}

}  // namespace

BENCHMARK(BM_OpenmptRenderShowModule)->Unit(benchmark::kMillisecond);
