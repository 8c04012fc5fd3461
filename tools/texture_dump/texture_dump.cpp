// Writes every start-up texture and ramp as a PNG file:
//   tarnis-texture-dump [output directory]   (default: textures)
// Textures are 256 x 256 (packed channels clamped to 255 as presentation
// shows them); the noise, the surface texture and the bump map are also
// written tiled 2 x 2 so that their wrap can be judged; ramps are written as
// 256 x 32 strips with the index growing to the right.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/fpmath.h"
#include "render/textures.h"

namespace {
std::string out_dir = "textures";

uint8_t sat(uint32_t c) { return static_cast<uint8_t>(c > 255 ? 255 : c); }
uint8_t clamp_byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void write_rgb(const char* name, int w, int h, const std::vector<uint8_t>& rgb) {
  const std::string path = out_dir + "/" + name + ".png";
  if (!stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
  } else {
    std::printf("%s\n", path.c_str());
  }
}

// A 256 x 256 source repeated tiles x tiles times.
template <typename Texel>
void write_texture(const char* name, int tiles, Texel texel) {
  const int size = 256 * tiles;
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) texel(x & 255, y & 255, &rgb[(static_cast<size_t>(y) * size + x) * 3]);
  }
  write_rgb(name, size, size, rgb);
}

void packed_texel(const PackedPixel* tex, int x, int y, uint8_t* out) {
  const PackedPixel p = tex[y * 256 + x];
  out[0] = sat(p & 0x3FF);
  out[1] = sat((p >> 11) & 0x3FF);
  out[2] = sat(p >> 22);
}

void write_packed(const char* name, const PackedPixel* tex, int tiles = 1) {
  write_texture(name, tiles, [tex](int x, int y, uint8_t* out) { packed_texel(tex, x, y, out); });
}

void write_ramp(const char* name, const PackedPixel* ramp) {
  std::vector<uint8_t> rgb(256 * 32 * 3);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 256; ++x) {
      const PackedPixel p = ramp[x];
      uint8_t* out = &rgb[(y * 256 + x) * 3];
      out[0] = sat(p & 0x3FF);
      out[1] = sat((p >> 11) & 0x3FF);
      out[2] = sat(p >> 22);
    }
  }
  write_rgb(name, 256, 32, rgb);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) out_dir = argv[1];
  mkdir(out_dir.c_str(), 0755);

  arena_init(5000000);
  fpmath_round_down();
  textures_build();
  // The noise itself is scratch; build it again from a fresh generator.
  noise_reset();
  const uint8_t* noise_bytes = noise_build();
  std::vector<uint8_t> noise(noise_bytes, noise_bytes + TEX_TEXELS);
  std::fesetround(FE_TONEAREST);

  auto grey = [&noise](int x, int y, uint8_t* out) { out[0] = out[1] = out[2] = noise[y * 256 + x]; };
  write_texture("noise", 1, grey);
  write_texture("noise_tiled", 2, grey);
  write_packed("surface_tex", surface_tex);
  write_packed("surface_tex_tiled", surface_tex, 2);
  // Bump map: the light-map column (low byte) in red, the row (high byte) in
  // green, each with its offset ramp (j / 8, i / 8) removed to show the relief.
  auto bump = [](int x, int y, uint8_t* out) {
    const uint16_t t = bump_map[y * 256 + x];
    out[0] = clamp_byte(((t & 255) - x / 8 - 80) * 4 + 128);
    out[1] = clamp_byte(((t >> 8) - y / 8 - 80) * 4 + 128);
    out[2] = 0;
  };
  write_texture("bump_map", 1, bump);
  write_texture("bump_map_tiled", 2, bump);
  write_packed("light_tex_0", light_tex[0]);
  write_packed("light_tex_1", light_tex[1]);
  write_packed("light_map_0", light_map[0]);
  write_packed("light_map_1", light_map[1]);
  write_packed("lamp_glow_tex", lamp_glow_tex);
  write_ramp("aniso_ramp_0", aniso_ramp[0]);
  write_ramp("aniso_ramp_1", aniso_ramp[1]);
  write_ramp("pool_ramp", pool_ramp);
  // A wall texture square as the wall rasterizer lights it: both lights'
  // maps read through the bump map, light 0 over the square's middle and
  // light 1 off to one side.
  const PackedPixel* base0 = light_map[0] + (31 * 256 + 31);
  const PackedPixel* base1 = light_map[1] + (20 * 256 + 40);
  write_texture("wall_lit_preview", 1, [base0, base1](int x, int y, uint8_t* out) {
    const uint16_t t = bump_map[y * 256 + x];
    const PackedPixel p = base0[t] + base1[t];
    out[0] = sat(p & 0x3FF);
    out[1] = sat((p >> 11) & 0x3FF);
    out[2] = sat(p >> 22);
  });
  return 0;
}
