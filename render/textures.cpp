/*
 * Computes the renderer's textures, bump data and colour ramps and keeps them in the arena. Seeded
 * noise gives the surface colours and the bump texels, which are then reduced to a sorted list of
 * distinct values plus an index per texel. Spotlight textures come from a cosine falloff, and the
 * light maps are dimmed, shrunken copies of them. Several builders write only part of their block
 * and rely on arena_alloc returning zeroed memory. The order in textures_build matters, because
 * later steps read the results of earlier ones.
 */
#include "render/textures.h"

#include <cmath>
#include <cstring>

#include "core/arena.h"
#include "core/fpmath.h"
#include "core/maths.h"

const Vec3 light_colour[2] = {{0.528f, 0.45f, 0.06f}, {0.6f, 0.24f, 0.15f}};
const Vec3 lamp_colour = {0.5f, 0.5f, 0.7f};

PackedPixel* light_tex[2];
PackedPixel* light_map[2];
PackedPixel* aniso_ramp[2];
PackedPixel* lamp_glow_tex;
PackedPixel* pool_ramp;
PackedPixel* surface_tex;
uint16_t* bump_map;
uint16_t* bump_texels;
int32_t bump_texel_count;
uint16_t* bump_index;
WallTable wall_tables[WALL_TABLES];

int32_t noise_state = 80;

namespace {
constexpr double PI_KERNEL = 3.141592654;
constexpr double KERNEL_WINDOW = 0.14598540145985403;  // 1 / 6.85
constexpr double TWO_PI = 6.283185307179586;

inline uint32_t clamp_channel(int32_t v) {
  return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Packs three channels at bits 0, 11 and 22 without clamping or masking: (1, 2, 3) gives 1 + 4096
// + 12582912. Callers must keep the values within 0 to 255, since a negative one would set the
// bits of the channels above it.
inline uint32_t channels(double r, double g, double b) {
  return static_cast<uint32_t>(floor_int(r)) | (static_cast<uint32_t>(floor_int(g)) << 11) |
         (static_cast<uint32_t>(floor_int(b)) << 22);
}

inline int32_t wrap256(int32_t i) { return i & 255; }

// Scratch layout above arena_top while the noise is built.
constexpr size_t NOISE_BYTES = TEX_TEXELS;
constexpr size_t NOISE_GRID_BYTES = NOISE_GRID * NOISE_GRID;
constexpr size_t NOISE_KERNEL_BYTES = NOISE_KERNEL_SIZE * sizeof(float);
constexpr size_t NOISE_SCRATCH = NOISE_BYTES + NOISE_GRID_BYTES + NOISE_KERNEL_BYTES;
}  // namespace

// Restores the seed, so that each build yields the same noise whatever was drawn before.
void noise_reset() { noise_state = 80; }

// Sums and products are done unsigned so that they may wrap, but t / 9 is a signed division;
// making it unsigned would change the sequence once t is negative. From state 80, t is 135, the
// new state 135 * 15 = 2025 and the result 238.
int32_t noise_random() {
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(noise_state) + 55u);
  noise_state = static_cast<int32_t>(static_cast<uint32_t>(t) * static_cast<uint32_t>(t / 9));
  return (noise_state ^ (noise_state >> 8)) & 255;
}

void noise_grid(uint8_t* grid) {
  for (int32_t i = 0; i < NOISE_GRID * NOISE_GRID; ++i) {
    // Halving and shifting keeps the grid values within 64 to 191; a draw of 238 becomes 183.
    grid[i] = static_cast<uint8_t>(noise_random() / 2 + 64);
  }
}

// Tabulates a windowed sinc by squared texel distance, which saves noise_build a square root per
// sample. Four texels make a grid cell, so n = 16 gives r close to pi and a weight near 0. Entry 0
// is set apart because sin(r) / r would divide by zero there.
void noise_kernel(float* kernel) {
  kernel[0] = 1.0f;
  for (int32_t n = 1; n < NOISE_KERNEL_USED; ++n) {
    // The distance in grid cells times pi, rounded to a float.
    const float r = static_cast<float>(std::sqrt(static_cast<double>(n)) * 0.25 * PI_KERNEL);
    const double rd = r;
    kernel[n] = static_cast<float>((m_sin(rd) / rd) * m_cos(rd * KERNEL_WINDOW));
  }
  for (int32_t n = NOISE_KERNEL_USED; n < NOISE_KERNEL_SIZE; ++n) kernel[n] = 0.0f;
}

// Interpolates the coarse grid up to the full texture, taking 6 x 6 grid cells per texel. The
// result lies in scratch at arena_top, which is not advanced, so it is good only until the next
// allocation or scratch use.
uint8_t* noise_build() {
  arena_check_scratch(NOISE_SCRATCH);
  uint8_t* noise = arena_top;
  uint8_t* grid = noise + NOISE_BYTES;
  float* kernel = reinterpret_cast<float*>(grid + NOISE_GRID_BYTES);
  noise_grid(grid);
  noise_kernel(kernel);

  for (int32_t i = 0; i < TEX_SIZE; ++i) {
    const int32_t gi = i / 4;
    for (int32_t j = 0; j < TEX_SIZE; ++j) {
      const int32_t gj = j / 4;
      double sum = 0.0;
      for (int32_t k = gi - 2; k <= gi + 3; ++k) {
        // The mask wraps cells beyond the border to the opposite side, so k = -2 reads row
        // NOISE_GRID - 2. It needs NOISE_GRID to be a power of two.
        const uint8_t* grid_row = grid + (k & (NOISE_GRID - 1)) * NOISE_GRID;
        const int32_t dk = 4 * k - i;
        for (int32_t l = gj - 2; l <= gj + 3; ++l) {
          const int32_t dl = 4 * l - j;
          // dk and dl run from -11 to 12, so the largest index is 144 + 144 = 288 and the kernel
          // table must reach that far.
          sum += static_cast<double>(grid_row[l & (NOISE_GRID - 1)]) *
                 static_cast<double>(kernel[dk * dk + dl * dl]);
        }
      }
      // Stored modulo 256: the few slightly negative sums become 248 .. 255.
      noise[i * TEX_SIZE + j] = static_cast<uint8_t>(floor_int(sum) & 255);
    }
  }
  return noise;
}

void tex_build_surface() {
  // The two products are taken first so that the noise, built in the scratch
  // above them, is not overwritten by their zero-fill.
  surface_tex = static_cast<PackedPixel*>(arena_alloc(TEX_TEXELS * sizeof(PackedPixel), TEX_ALIGN_32));
  bump_map = static_cast<uint16_t*>(arena_alloc(TEX_TEXELS * sizeof(uint16_t), TEX_ALIGN_16));
  const uint8_t* n = noise_build();

  for (int32_t i = 0; i < TEX_SIZE; ++i) {
    const uint8_t* row = n + i * TEX_SIZE;
    const uint8_t* row_up = n + wrap256(i - 1) * TEX_SIZE;
    const uint8_t* row_down = n + wrap256(i + 1) * TEX_SIZE;
    for (int32_t j = 0; j < TEX_SIZE; ++j) {
      // x lies within 191 to 446, so the channels stay well below 255. A noise value of 128 gives
      // x = 319 and the colour (31, 95, 47).
      const double x = static_cast<double>(row[j] + 191);
      const uint32_t r = clamp_channel(floor_int(0.1 * x));
      const uint32_t g = clamp_channel(floor_int(0.3 * x));
      const uint32_t b = clamp_channel(floor_int(0.15 * x));
      surface_tex[i * TEX_SIZE + j] = r | (g << 11) | (b << 22);

      const int32_t du = (static_cast<int32_t>(row[wrap256(j - 1)]) - row[wrap256(j + 1)]) / 4;
      const int32_t dv = (static_cast<int32_t>(row_up[j]) - row_down[j]) / 4;
      // The low byte is the horizontal slope plus a ramp along the row, the high byte the same
      // vertically. Slopes lie within -63 to 63 and the ramp within 0 to 31, so each byte stays
      // between 17 and 174. Neighbours of 140 and 100 at j = 64 give 10 + 8 + 80 = 98.
      const uint32_t lo = static_cast<uint32_t>(wrap256(du + j / 8 + 80));
      const uint32_t hi = static_cast<uint32_t>(wrap256(dv + i / 8 + 80));
      bump_map[i * TEX_SIZE + j] = static_cast<uint16_t>(lo | (hi << 8));
    }
  }

  // The distinct texels in ascending order, found through a 65 536-entry
  // table of places in the scratch (the noise is no longer needed).
  bump_index = static_cast<uint16_t*>(arena_alloc(TEX_TEXELS * sizeof(uint16_t), TEX_ALIGN_16));
  arena_check_scratch(TEX_TEXELS * sizeof(int32_t));
  int32_t* place = reinterpret_cast<int32_t*>(arena_top);
  std::memset(place, 0, TEX_TEXELS * sizeof(int32_t));
  for (int32_t i = 0; i < TEX_TEXELS; ++i) place[bump_map[i]] = 1;
  int32_t count = 0;
  for (int32_t t = 0; t < TEX_TEXELS; ++t) {
    // Replaces each mark by its rank. Values 300, 80, 300 give the list 80, 300 and the index 1,
    // 0, 1. A rank of 0 looks like an absent value, which does no harm because the marks are not
    // tested again.
    if (place[t]) place[t] = count++;
  }
  for (int32_t i = 0; i < TEX_TEXELS; ++i) bump_index[i] = static_cast<uint16_t>(place[bump_map[i]]);
  // The list goes behind the index; the places are overwritten only now.
  bump_texel_count = count;
  bump_texels = static_cast<uint16_t*>(arena_alloc4(static_cast<size_t>(count) * sizeof(uint16_t)));
  // Duplicates write the same value to the same place, after which bump_texels[bump_index[i]]
  // equals bump_map[i] for every texel.
  for (int32_t i = 0; i < TEX_TEXELS; ++i) bump_texels[bump_index[i]] = bump_map[i];
}

// Draws a round spot: a broad fourth-power lobe in the given colour and, when hot, a narrow core
// that adds the colour's complement and so pulls the centre towards white. The core falls to half
// about 5 texels out.
PackedPixel* tex_spotlight(const Vec3* colour, bool hot) {
  PackedPixel* tex = static_cast<PackedPixel*>(arena_alloc(TEX_TEXELS * sizeof(PackedPixel), TEX_ALIGN_32));
  const double cr = colour->x, cg = colour->y, cb = colour->z;
  const double kr = hot ? 1.0 - cr : 0.0;
  const double kg = hot ? 1.0 - cg : 0.0;
  const double kb = hot ? 1.0 - cb : 0.0;
  for (int32_t y = 0; y < TEX_SIZE; ++y) {
    const double dy = y - 127.5;
    for (int32_t x = 0; x < TEX_SIZE; ++x) {
      const double dx = x - 127.5;
      const double e = dx * dx + dy * dy;
      // Beyond radius 64 the texel keeps its zero. At 64 the angle is 1.568, just short of pi / 2,
      // so the cosine stays positive and the spot fades out before the cut.
      if (!(e < 4096.0)) continue;
      const double f = static_cast<float>(m_cos(std::sqrt(e) * 0.0245));
      const double g = static_cast<float>(f * f * f * f * 250.0);
      const double h = m_pow(f, 100.0) * 100.0;
      // At full strength a channel is 100 + 150 * c when hot, which stays below 255 for c up to 1.
      // Red of light_colour[0] peaks at 178.
      tex[y * TEX_SIZE + x] = channels(kr * h + g * cr, kg * h + g * cg, kb * h + g * cb);
    }
  }
  return tex;
}

// Nearest-texel copy into a centred size x size square at a third of the brightness, with the
// border left at zero. Size must lie within 1 to TEX_SIZE; 128 fills rows and columns 64 to 191
// and reads every second texel.
PackedPixel* tex_light_map(const PackedPixel* spotlight, int32_t size) {
  PackedPixel* map = static_cast<PackedPixel*>(arena_alloc4(TEX_TEXELS * sizeof(PackedPixel)));
  const int32_t offset = (TEX_SIZE - size) / 2;
  for (int32_t r = 0; r < size; ++r) {
    const PackedPixel* src_row = spotlight + (r * TEX_SIZE / size) * TEX_SIZE;
    PackedPixel* dst_row = map + (offset + r) * TEX_SIZE + offset;
    for (int32_t q = 0; q < size; ++q) {
      const PackedPixel p = src_row[q * TEX_SIZE / size];
      const uint32_t c0 = (p & 0xFF) / 3;
      const uint32_t c1 = ((p >> 11) & 0xFF) / 3;
      const uint32_t c2 = ((p >> 22) & 0xFF) / 3;
      dst_row[q] = c0 | (c1 << 11) | (c2 << 22);
    }
  }
  return map;
}

// Adds a raised-cosine bump over [first, end), zero at first and at most 254 times the colour in
// the middle. Negative positions wrap, so -80 lands on entry 176.
void ramp_add_bump(PackedPixel* ramp, int32_t first, int32_t end, float c0, float c1, float c2) {
  const int32_t n = end - first;
  for (int32_t i = first; i < end; ++i) {
    const double e = (1.0 - m_cos(TWO_PI * (i - first) / n)) * 127.0;
    // The packed sum adds all three channels at once, so overlapping bumps must not overflow a
    // channel.
    ramp[wrap256(i)] += channels(e * c0, e * c1, e * c2);
  }
}

PackedPixel* ramp_aniso(const Vec3* colour) {
  PackedPixel* ramp = static_cast<PackedPixel*>(arena_alloc(256 * sizeof(PackedPixel), RAMP_ALIGN));
  ramp_add_bump(ramp, -80, 70, colour->x, colour->y, colour->z);
  // This bump lies on top of the broad one. For the brightest channel, 0.6, the sum is at most 152
  // + 101 = 253; stronger colours could exceed 255.
  ramp_add_bump(ramp, -10, 10, 0.4f, 0.4f, 0.4f);
  ramp_add_bump(ramp, -105, -100, 0.3f, 0.3f, 0.3f);
  ramp_add_bump(ramp, 90, 100, 0.4f, 0.4f, 0.4f);
  return ramp;
}

PackedPixel* ramp_linear(const Vec3* colour) {
  PackedPixel* ramp = static_cast<PackedPixel*>(arena_alloc(256 * sizeof(PackedPixel), RAMP_ALIGN));
  for (int32_t i = 0; i < 256; ++i) {
    ramp[i] = channels(i * static_cast<double>(colour->x), i * static_cast<double>(colour->y),
                       i * static_cast<double>(colour->z));
  }
  return ramp;
}

void textures_build() {
  noise_reset();
  tex_build_surface();
  for (int32_t l = 0; l < 2; ++l) {
    light_tex[l] = tex_spotlight(&light_colour[l], true);
    light_map[l] = tex_light_map(light_tex[l], 128);
  }
  // bulb_colour is a constant (render/scene_types.h).
  lamp_glow_tex = tex_spotlight(&lamp_colour, false);
  aniso_ramp[0] = ramp_aniso(&light_colour[0]);
  aniso_ramp[1] = ramp_aniso(&light_colour[1]);
  pool_ramp = ramp_linear(&lamp_colour);
  const size_t table_bytes = static_cast<size_t>(bump_texel_count) * sizeof(PackedPixel);
  // Each table gets one pixel per distinct bump texel, so this has to follow tex_build_surface,
  // which sets the count.
  for (WallTable& table : wall_tables) {
    table = WallTable{static_cast<PackedPixel*>(arena_alloc(table_bytes, 64)), {nullptr, nullptr}};
  }
}
