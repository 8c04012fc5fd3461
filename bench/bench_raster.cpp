// Span rasterizers on one polygon covering a whole 800 x 600 frame, in
// pixels per second, beside a memset of the same bytes; and on many small
// polygons over the frame, in polygons per second.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/arena.h"
#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "raster/spans.h"

namespace {

constexpr int32_t W = 800, H = 600;
constexpr int64_t PIXELS = static_cast<int64_t>(W) * H;

struct RasterBench {
  uint16_t* tex16;
  PackedPixel* tex32;
  PackedPixel* lights[2];
  PackedPixel* luts[2];
  PackedPixel* ramps[2];
  std::vector<uint32_t> poly[8];  // vertex words by interpolant count
};

// Appends a vertex at (x, y) with the first n of the interpolants, linear in
// the screen position: textures swept about one texel per pixel, the shade
// through its range several times.
void add_vertex(std::vector<uint32_t>* words, float x, float y, int n) {
  const float q[7] = {x * 256 + 17, y * 243 + 5, x * 300 + y * 41, x * 190 + 3, y * 270, x * 210 + y * 20, y * 250 + 9};
  float vert[13] = {x, y, 1, 0, 0};
  for (int k = 0; k < n; ++k) vert[5 + k] = q[k];
  const uint32_t* w = reinterpret_cast<const uint32_t*>(vert);
  words->insert(words->end(), w, w + 6 + n);
}

RasterBench* bench_setup() {
  static RasterBench* b = nullptr;
  if (b) return b;
  fpmath_round_down();
  build_modulate_luts();
  arena_init(static_cast<size_t>(W) * (H + 1) * 4 + 5000000);
  viewport_init(W, H);
  b = new RasterBench;
  std::mt19937 rng(5);
  auto packed = [&]() { return packed_rgb(rng() & 255, rng() & 255, rng() & 255); };
  b->tex16 = static_cast<uint16_t*>(arena_alloc(65536 * 2, 131072));
  b->tex32 = static_cast<PackedPixel*>(arena_alloc(65536 * 4, 262144));
  for (int k = 0; k < 2; ++k) {
    b->lights[k] = static_cast<PackedPixel*>(arena_alloc(65536 * 4, 262144));
    b->ramps[k] = static_cast<PackedPixel*>(arena_alloc(256 * 4, 1024));
    b->luts[k] = static_cast<PackedPixel*>(arena_alloc(65536 * 4, 4));
  }
  // The 16-bit texture points into a 32 x 32 window of the light maps from
  // texel 80 on, displaced by a few texels of relief, as the walls' does.
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j) {
      const int du = static_cast<int>(rng() % 13) - 6, dv = static_cast<int>(rng() % 13) - 6;
      b->tex16[i * 256 + j] = static_cast<uint16_t>(((i / 8 + 80 + dv) << 8) | (j / 8 + 80 + du));
    }
  }
  for (int i = 0; i < 65536; ++i) {
    b->tex32[i] = packed();
    for (int k = 0; k < 2; ++k) {
      b->lights[k][i] = packed_rgb(rng() & 127, rng() & 127, rng() & 127);
      b->luts[k][i] = packed_rgb(rng() & 127, rng() & 127, rng() & 127);
    }
  }
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 2; ++k) b->ramps[k][i] = packed_rgb(i / 2, i / 3, i / 4);
  }
  for (int32_t i = 0; i < W * H; ++i) viewport.frame_buffer[i] = packed();
  // The frame's corners.
  const float xy[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
  for (int n = 0; n <= 7; ++n) {
    for (const auto& v : xy) add_vertex(&b->poly[n], v[0], v[1], n);
  }
  return b;
}

ScreenVertex* first(RasterBench* b, int n) { return reinterpret_cast<ScreenVertex*>(b->poly[n].data()); }
ScreenVertex* last(RasterBench* b, int n) {
  return reinterpret_cast<ScreenVertex*>(b->poly[n].data() + b->poly[n].size());
}

void finish(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * PIXELS);
  benchmark::DoNotOptimize(viewport.frame_buffer[W * H / 2]);
}

void BM_memset_frame(benchmark::State& state) {
  bench_setup();
  for (auto _ : state) {
    std::memset(viewport.frame_buffer, 0, static_cast<size_t>(PIXELS) * 4);
    benchmark::ClobberMemory();
  }
  finish(state);
}
BENCHMARK(BM_memset_frame);

void BM_raster_fill_flat(benchmark::State& state) {
  RasterBench* b = bench_setup();
  for (auto _ : state) {
    raster_fill_flat(first(b, 0), last(b, 0), packed_rgb(10, 20, 30));
    benchmark::ClobberMemory();
  }
  finish(state);
}
BENCHMARK(BM_raster_fill_flat);

void BM_raster_lut16(benchmark::State& state) {
  RasterBench* b = bench_setup();
  for (auto _ : state) {
    raster_lut16(first(b, 2), last(b, 2), b->tex16, b->luts[0]);
    benchmark::ClobberMemory();
  }
  finish(state);
}
BENCHMARK(BM_raster_lut16);

void BM_raster_darken(benchmark::State& state) {
  RasterBench* b = bench_setup();
  for (auto _ : state) {
    raster_darken(first(b, 0), last(b, 0));
    benchmark::ClobberMemory();
  }
  finish(state);
}
BENCHMARK(BM_raster_darken);

void BM_raster_add_flat(benchmark::State& state) {
  RasterBench* b = bench_setup();
  const float colour[3] = {0, 0, 0};  // keeps the frame's values stable
  for (auto _ : state) {
    raster_add_flat(first(b, 0), last(b, 0), colour);
    benchmark::ClobberMemory();
  }
  finish(state);
}
BENCHMARK(BM_raster_add_flat);

// Argument: number of light layers (0..2).
void BM_raster_blend_lights(benchmark::State& state) {
  RasterBench* b = bench_setup();
  const int n = static_cast<int>(state.range(0));
  const int count = 3 + 2 * n;
  const PackedPixel* lights[2] = {b->lights[0], b->lights[1]};
  for (auto _ : state) {
    raster_blend_lights(first(b, count), last(b, count), count - 1, (6 + count) * 4, b->tex32, lights);
    benchmark::ClobberMemory();
  }
  finish(state);
}
BENCHMARK(BM_raster_blend_lights)->Arg(0)->Arg(1)->Arg(2);

void BM_raster_add_ramp(benchmark::State& state) {
  RasterBench* b = bench_setup();
  for (auto _ : state) {
    raster_add_ramp(first(b, 1), last(b, 1), b->ramps[0]);
    benchmark::ClobberMemory();
  }
  finish(state);
}
BENCHMARK(BM_raster_add_ramp);

void BM_raster_add_texture(benchmark::State& state) {
  RasterBench* b = bench_setup();
  for (auto _ : state) {
    raster_add_texture(first(b, 2), last(b, 2), b->tex32);
    benchmark::ClobberMemory();
  }
  finish(state);
}
BENCHMARK(BM_raster_add_texture);

void BM_raster_two_ramps(benchmark::State& state) {
  RasterBench* b = bench_setup();
  const PackedPixel* ramps[2] = {b->ramps[0], b->ramps[1]};
  for (auto _ : state) {
    raster_two_ramps(first(b, 2), last(b, 2), 1, 32, ramps);
    benchmark::ClobberMemory();
  }
  finish(state);
}
BENCHMARK(BM_raster_two_ramps);

// Small polygons as the cubes, their shadows and glints make them: triangles
// of about `rows` rows and `width` pixels per row on average, tiled over the
// frame with jittered corners so that span lengths vary, in alternate
// windings when both are drawn. Items are polygons.
struct SmallPolygons {
  std::vector<std::vector<uint32_t>> polys;
};

SmallPolygons small_polygons(int n_interp, float width, float rows, bool both_windings) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> jitter(0.0f, 1.0f);
  SmallPolygons s;
  const float cell_w = 2 * width + 2, cell_h = rows + 1;
  int index = 0;
  for (float y0 = 0; y0 + cell_h <= H; y0 += cell_h) {
    for (float x0 = 0; x0 + cell_w <= W; x0 += cell_w, ++index) {
      const float jx = jitter(rng), jy = jitter(rng);
      float xy[3][2] = {{x0 + jx, y0 + jy}, {x0 + 2 * width + jx, y0 + rows / 2}, {x0 + jy, y0 + rows + jx * 0.5f}};
      if (both_windings && (index & 1)) std::swap(xy[1], xy[2]);
      std::vector<uint32_t> words;
      for (const auto& v : xy) add_vertex(&words, v[0], v[1], n_interp);
      s.polys.push_back(std::move(words));
    }
  }
  return s;
}

template <typename Draw>
void draw_small(benchmark::State& state, SmallPolygons& s, Draw draw) {
  for (auto _ : state) {
    for (auto& p : s.polys) {
      draw(reinterpret_cast<ScreenVertex*>(p.data()), reinterpret_cast<ScreenVertex*>(p.data() + p.size()));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.polys.size()));
  benchmark::DoNotOptimize(viewport.frame_buffer[W * H / 2]);
}

// Argument: number of light layers (0..2). Faces of 16 rows, 9 pixels a row.
void BM_raster_blend_lights_small(benchmark::State& state) {
  RasterBench* b = bench_setup();
  const int n = static_cast<int>(state.range(0));
  const int count = 3 + 2 * n;
  static SmallPolygons polys[3] = {small_polygons(3, 9, 16, false), small_polygons(5, 9, 16, false),
                                   small_polygons(7, 9, 16, false)};
  const PackedPixel* lights[2] = {b->lights[0], b->lights[1]};
  draw_small(state, polys[n], [&](ScreenVertex* first_vertex, ScreenVertex* end_vertex) {
    raster_blend_lights(first_vertex, end_vertex, count - 1, (6 + count) * 4, b->tex32, lights);
  });
}
BENCHMARK(BM_raster_blend_lights_small)->Arg(0)->Arg(1)->Arg(2);

// Shadows: 8 rows of 11 pixels, both windings.
void BM_raster_darken_small(benchmark::State& state) {
  bench_setup();
  static SmallPolygons polys = small_polygons(0, 11, 8, true);
  draw_small(state, polys, [](ScreenVertex* first_vertex, ScreenVertex* end_vertex) {
    raster_darken(first_vertex, end_vertex);
  });
}
BENCHMARK(BM_raster_darken_small);

// Glints: 22 rows of 24 pixels, both windings.
void BM_raster_add_flat_small(benchmark::State& state) {
  bench_setup();
  static SmallPolygons polys = small_polygons(0, 24, 22, true);
  const float colour[3] = {0, 0, 0};  // keeps the frame's values stable
  draw_small(state, polys, [&](ScreenVertex* first_vertex, ScreenVertex* end_vertex) {
    raster_add_flat(first_vertex, end_vertex, colour);
  });
}
BENCHMARK(BM_raster_add_flat_small);

}  // namespace
