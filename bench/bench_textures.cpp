// Start-up texture work: the noise, surface texture and bump map, both
// spotlights and light maps, the bulb glow and the three ramps, as the scene
// assembly builds them.
#include <benchmark/benchmark.h>

#include <cfenv>

#include "core/arena.h"
#include "core/fpmath.h"
#include "render/textures.h"

namespace {

void startup_textures(benchmark::State& state) {
  arena_init(5000000);
  uint8_t* const start = arena_top;
  fpmath_round_down();
  for (auto _ : state) {
    arena_top = start;
    textures_build();
    benchmark::DoNotOptimize(pool_ramp);
    benchmark::ClobberMemory();
  }
  std::fesetround(FE_TONEAREST);
  arena_shutdown();
}
BENCHMARK(startup_textures)->Unit(benchmark::kMillisecond);

void startup_noise(benchmark::State& state) {
  arena_init(5000000);
  fpmath_round_down();
  for (auto _ : state) {
    noise_reset();
    benchmark::DoNotOptimize(noise_build());
    benchmark::ClobberMemory();
  }
  std::fesetround(FE_TONEAREST);
  arena_shutdown();
}
BENCHMARK(startup_noise)->Unit(benchmark::kMillisecond);

}  // namespace
