// The walls' light tables: one table made from both light maps over the bump
// map's distinct texels, as a wall needs it again whenever a light's foot
// point on it moves by a texel of the map.
#include <benchmark/benchmark.h>

#include <cfenv>

#include "core/arena.h"
#include "core/fpmath.h"
#include "render/light_projection.h"
#include "render/textures.h"

namespace {

void BM_wall_light_table(benchmark::State& state) {
  arena_init(5000000);
  fpmath_round_down();
  textures_build();
  std::fesetround(FE_TONEAREST);
  RoomQuad quad{};
  quad.light_base[0] = light_map[0] + (31 * 256 + 20);
  quad.light_base[1] = light_map[1] + (12 * 256 + 47);
  for (auto _ : state) {
    wall_light_table(wall_tables[0].entries, &quad, bump_texels, bump_texel_count);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * bump_texel_count);
  arena_shutdown();
}
BENCHMARK(BM_wall_light_table)->Unit(benchmark::kMicrosecond);

}  // namespace
