// Presentation of an 800 x 600 frame: fb_present (frame buffer to staging
// image) and each row converter (staging image to a surface), beside a
// memcpy of the same 800 * 600 * 4 staging bytes; the frame converted in
// one pass straight into a surface of a layout (fb_present_into) beside the
// route through a staging image and the converter that it replaces; and a
// whole dd_update of a 640 x 480 frame into a window of the headless display.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/arena.h"
#include "display/display.h"
#include "display/display_desc.h"
#include "display/framebuffer.h"
#include "display/row_convert.h"
#include "platform/headless/headless_display.h"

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

// The frame into a surface of the converter's layout: through the staging
// image (fb_present, then the converter row by row), or in one pass.
void bench_present_route(benchmark::State& state, RowConverter convert, int32_t bytes_per_pixel, bool staged) {
  PresentBench* b = bench_setup();
  const int32_t pitch = W * bytes_per_pixel;
  const PresentSurface surface{b->surface.data(), pitch, convert, bytes_per_pixel, 0};
  for (auto _ : state) {
    if (staged) {
      fb_present(b->frame.data(), &b->desc, channel_lut);
      for (int32_t row = 0; row < H; ++row) {
        convert(b->staging.data() + static_cast<size_t>(row) * W, b->surface.data() + static_cast<size_t>(row) * pitch,
                W);
      }
    } else {
      fb_present_into(b->frame.data(), &b->desc, channel_lut, surface);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * STAGING_BYTES);
}

// A shown frame as the player shows it, on the headless display: events,
// lock, conversion, unlock, blit.
void bench_dd_update(benchmark::State& state) {
  PresentBench* b = bench_setup();
  constexpr int32_t w = 640, h = 480;
  headless_display_reset();
  windowed = 1;
  DisplayDesc desc{};
  desc.width = w;
  desc.height = h;
  if (!display_open(&desc, 1)) {
    state.SkipWithError("the headless display did not open");
    return;
  }
  for (auto _ : state) {
    dd_update(b->frame.data(), &desc, channel_lut);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

struct Registration {
  Registration() {
    benchmark::RegisterBenchmark("memcpy", bench_memcpy);
    benchmark::RegisterBenchmark("fb_present", bench_fb_present);
    struct Route {
      const char* name;
      RowConverter convert;
      int32_t bytes;
    };
    const Route routes[] = {
        {"x8r8g8b8", convert_row_x8r8g8b8, 4},
        {"x8b8g8r8", convert_row_x8b8g8r8, 4},
        {"r5g6b5", convert_row_r5g6b5, 2},
    };
    for (const Route& r : routes) {
      benchmark::RegisterBenchmark((std::string("present_staged/") + r.name).c_str(), bench_present_route, r.convert,
                                   r.bytes, true);
      benchmark::RegisterBenchmark((std::string("present_into/") + r.name).c_str(), bench_present_route, r.convert,
                                   r.bytes, false);
    }
    benchmark::RegisterBenchmark("dd_update_640x480", bench_dd_update);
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
