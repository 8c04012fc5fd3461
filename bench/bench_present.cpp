// Presentation of an 800 x 600 frame: fb_present (frame buffer to staging
// image) and each row converter (staging image to a surface), beside a
// memcpy of the same 800 * 600 * 4 staging bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/arena.h"
#include "display/display_desc.h"
#include "display/framebuffer.h"
#include "display/row_convert.h"

namespace {

constexpr int32_t W = 800, H = 600;



constexpr size_t STAGING_BYTES = static_cast<size_t>(W) * H * 4;

struct PresentBench {
  std::vector<PackedPixel> frame;
  std::vector<uint32_t> staging;
  std::vector<uint8_t> surface;
  DisplayDesc desc;
};

PresentBench* bench_setup() {
  static PresentBench* b = nullptr;
  if (b) return b;
  b = new PresentBench;
  arena_init(1 << 20);
  display_desc.red_shift = 16;
  display_desc.green_shift = 8;
  display_desc.blue_shift = 0;
  build_channel_lut();
  std::mt19937 rng(11);
  b->frame.resize(static_cast<size_t>(W) * H);
  // Channels up to 1023 as additive layers leave them, many above 255.
  for (PackedPixel& p : b->frame) p = packed_rgb(rng() % 1024, rng() % 1024, rng() % 1024);
  b->staging.resize(static_cast<size_t>(W) * H);
  for (size_t i = 0; i < b->staging.size(); ++i) b->staging[i] = rng() & 0xFFFFFF;
  b->surface.resize(STAGING_BYTES + 64);
  b->desc = DisplayDesc{W * 4, W, H, b->staging.data(), 16, 8, 0};
  return b;
}

void bench_memcpy(benchmark::State& state) {
  PresentBench* b = bench_setup();
  for (auto _ : state) {
    std::memcpy(b->surface.data(), b->staging.data(), STAGING_BYTES);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * STAGING_BYTES);
}

void bench_fb_present(benchmark::State& state) {
  PresentBench* b = bench_setup();
  for (auto _ : state) {
    fb_present(b->frame.data(), &b->desc, channel_lut);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * STAGING_BYTES);
}

// One frame through a converter, row by row as dd_update does it.
void bench_converter(benchmark::State& state, RowConverter convert, int32_t bytes_per_pixel) {
  PresentBench* b = bench_setup();
  const int32_t pitch = W * bytes_per_pixel;
  for (auto _ : state) {
    const uint32_t* src = b->staging.data();
    uint8_t* dst = b->surface.data();
    for (int32_t row = 0; row < H; ++row) {
      convert(src, dst, W);
      src += W;
      dst += pitch;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * STAGING_BYTES);
}

struct Registration {
  Registration() {
    benchmark::RegisterBenchmark("memcpy", bench_memcpy);
    benchmark::RegisterBenchmark("fb_present", bench_fb_present);
    struct Entry {
      const char* name;
      RowConverter convert;
      int32_t bytes;
    };
    const Entry converters[] = {
        {"convert_row_x8r8g8b8", convert_row_x8r8g8b8, 4}, {"convert_row_x8b8g8r8", convert_row_x8b8g8r8, 4},
        {"convert_row_r8g8b8", convert_row_r8g8b8, 3},     {"convert_row_b8g8r8", convert_row_b8g8r8, 3},
        {"convert_row_r5g6b5", convert_row_r5g6b5, 2},     {"convert_row_b5g6r5", convert_row_b5g6r5, 2},
    };
    for (const Entry& e : converters) {
      benchmark::RegisterBenchmark(e.name, bench_converter, e.convert, e.bytes);
    }
  }
} registration;

}  // namespace
