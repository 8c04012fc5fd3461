// One simulation tick of both soft cubes (springs, triangles, contacts in
// both directions, limits), without the lamp and the rope.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cstring>

#include "core/arena.h"
#include "core/fpmath.h"
#include "scene/physics.h"
#include "scene/soft_cube.h"

namespace {

void tick_cubes(SoftCube* a, SoftCube* b) {
  cube_integrate(a, true);
  cube_springs(a);
  cube_update_triangles(a);
  cube_integrate(b, true);
  cube_springs(b);
  cube_update_triangles(b);
  cube_collide(a, b);
  cube_collide(b, a);
  cube_confine(8, a->points);
  cube_confine(8, b->points);
}

}  // namespace

// The two cubes start pressed into each other and falling, so that the
// contacts do their full work; every 64 ticks they are put back.
static void cube_tick(benchmark::State& state) {
  arena_shutdown();
  arena_init(1u << 20);
  fpmath_round_down();
  SoftCube a{}, b{};
  cube_build(&a);
  cube_build(&b);
  cube_place(&a, 0, 0, 3);
  cube_place(&b, 0.7, 0.4, 4.6);
  a.points[0].vel[0] = 0.5;
  MassPoint start_a[8], start_b[8];
  std::memcpy(start_a, a.points, sizeof start_a);
  std::memcpy(start_b, b.points, sizeof start_b);
  int32_t n = 0;
  for (auto _ : state) {
    tick_cubes(&a, &b);
    if (++n == 64) {
      n = 0;
      std::memcpy(a.points, start_a, sizeof start_a);
      std::memcpy(b.points, start_b, sizeof start_b);
    }
    benchmark::DoNotOptimize(a.points[0].vel[0]);
  }
  std::fesetround(FE_TONEAREST);
}
BENCHMARK(cube_tick);
