// Renders main-phase frames of the 3D short headless and writes them as PNG.
//
//   tarnis-render-frames [-o DIR] [-s WIDTHxHEIGHT] [-m] [TIME ...]
//
// TIME values are phase times in milliseconds (as phase_ms counts them) and
// must increase; the simulation runs up to each of them before its frame is
// drawn. Without times, twelve times across the camera path are used. With
// -m every frame is first filled with a magenta marker, so that any pixel no
// wall reaches stands out; the tool prints how many inner pixels kept it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "core/arena.h"
#include "core/clock.h"
#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "scene/sim.h"

namespace {

constexpr PackedPixel MARKER = packed_rgb(255, 0, 255) | (1u << 10);

uint8_t channel(uint32_t v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }

bool write_png(const std::string& path, const PackedPixel* frame, int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    PackedPixel p = frame[i];
    rgb[i * 3 + 0] = channel(p & 0x3FF);
    rgb[i * 3 + 1] = channel((p >> 11) & 0x3FF);
    rgb[i * 3 + 2] = channel(p >> 22);
  }
  return stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_dir = ".";
  int width = 640, height = 480;
  bool marker = false;
  std::vector<int32_t> times;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (!std::strcmp(argv[i], "-s") && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16) {
        std::fprintf(stderr, "bad size %s\n", argv[i]);
        return 2;
      }
    } else if (!std::strcmp(argv[i], "-m")) {
      marker = true;
    } else {
      times.push_back(std::atoi(argv[i]));
    }
  }
  if (times.empty()) times = {0, 6000, 12000, 24000, 38000, 47000, 60000, 75000, 92000, 115000, 140000, 170000};

  build_modulate_luts();
  fpmath_round_down();
  scene_init(width, height);

  PackedPixel* fb = viewport.frame_buffer;
  size_t pixels = static_cast<size_t>(width) * height;
  for (int32_t t : times) {
    demo_clock.phase_ms = t;
    sim_step();
    if (marker) {
      for (size_t i = 0; i < pixels; ++i) fb[i] = MARKER;
    }
    uint8_t* mark = arena_top;
    render_frame();
    if (arena_top != mark) std::printf("t=%d: arena not released\n", t);
    if (marker) {
      size_t holes = 0;
      for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) holes += fb[static_cast<size_t>(y) * width + x] == MARKER;
      std::printf("t=%d: %zu inner pixels kept the marker\n", t, holes);
    }
    char name[64];
    std::snprintf(name, sizeof name, "/frame_%06d.png", t);
    if (!write_png(out_dir + name, fb, width, height)) {
      std::fprintf(stderr, "cannot write %s%s\n", out_dir.c_str(), name);
      return 1;
    }
    if (show_finished) break;
  }
  std::printf("arena high water %zu of %zu bytes\n", arena_high_water(), arena_capacity());
  return 0;
}
