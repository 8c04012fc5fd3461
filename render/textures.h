// Procedural textures and light tables, all computed once at start-up.
//
// A tileable 256 x 256 noise gives the cubes' mottled green surface texture
// and the walls' bump map; each light gets a round spotlight texture with a
// white-hot centre and a half-size, one-third-bright light map for the walls;
// the lamp's bulb gets a glow sprite; the lamp and the rope get one
// anisotropic ramp per light and the light pool a linear ramp.
//
// Every texel and ramp entry is a PackedPixel. Textures are row-major,
// 256 entries per row: texel (column x, row y) is entry y * 256 + x.
// The globals (light_tex, light_map, aniso_ramp, lamp_glow_tex, pool_ramp,
// surface_tex, bump_map, light_colour, lamp_colour) are declared in
// render/scene_types.h and defined in render/textures.cpp.
#pragma once
#include <cstdint>

#include "render/scene_types.h"

constexpr int32_t TEX_SIZE = 256;
constexpr int32_t TEX_TEXELS = TEX_SIZE * TEX_SIZE;
constexpr int32_t NOISE_GRID = 64;             // grid cells per side
constexpr int32_t NOISE_KERNEL_SIZE = 8192;    // weights by squared pixel distance
constexpr int32_t NOISE_KERNEL_USED = 3000;    // entries 3000 .. 8191 are 0

// Alignments in the arena (each texture aligned to its own size).
constexpr size_t TEX_ALIGN_32 = 262144;  // 256 x 256 x 4 bytes
constexpr size_t TEX_ALIGN_16 = 131072;  // 256 x 256 x 2 bytes
constexpr size_t RAMP_ALIGN = 1024;      // 256 x 4 bytes

// The noise generator: a signed 32-bit state starting at 80.
extern int32_t noise_state;
// Puts the generator back to its starting state (80).
void noise_reset();
// Next value 0 .. 255 of the generator.
int32_t noise_random();
// Fills the 64 x 64 grid row by row with noise_random() / 2 + 64 (64 .. 191).
void noise_grid(uint8_t* grid);
// Fills the 8192-entry kernel: weight of a grid point at squared distance n
// pixels (a windowed sinc over the grid spacing of 4 pixels).
void noise_kernel(float* kernel);
// Builds the 256 x 256 noise bytes in scratch at arena_top (grid and kernel
// behind them) without moving arena_top; returns the noise bytes. They stay
// valid until the next allocation.
uint8_t* noise_build();

// The bump map holds only a few thousand distinct texels. bump_texels lists
// them in ascending order (bump_texel_count of them), and bump_index, a
// 256 x 256 map like the bump map, holds each texel's place in that list:
// bump_texels[bump_index[i]] == bump_map[i]. A table indexed by bump_index
// has one entry per distinct texel, small enough to stay in the nearest cache.
extern uint16_t* bump_texels;
extern int32_t bump_texel_count;
extern uint16_t* bump_index;

// One light table per room quad, bump_texel_count entries, allocated by
// textures_build and filled by the light preparation; filled_from holds the
// two light bases the entries were made from (null until they are made).
struct WallTable {
  PackedPixel* entries;
  const PackedPixel* filled_from[2];
};
constexpr int32_t WALL_TABLES = 6;
extern WallTable wall_tables[WALL_TABLES];

// Allocates surface_tex and bump_map and fills both from a fresh noise; then
// lists the distinct texels (bump_texels, bump_index).
void tex_build_surface();
// A new 256 x 256 spotlight texture of the colour: a disc of radius 64 around
// (127.5, 127.5); with hot set, its centre is pulled towards white.
PackedPixel* tex_spotlight(const Vec3* colour, bool hot);
// A new 256 x 256 texture holding the spotlight point-sampled down to
// size x size in the middle, each channel divided by 3; the border is black.
// The show uses size 128.
PackedPixel* tex_light_map(const PackedPixel* spotlight, int32_t size);
// Adds a raised-cosine bump (peak 254 times each factor) to ramp entries
// first .. end - 1, taken modulo 256.
void ramp_add_bump(PackedPixel* ramp, int32_t first, int32_t end, float c0, float c1, float c2);
// A new anisotropic ramp: a broad bump in the colour, a grey peak at 0 and
// two faint grey rings.
PackedPixel* ramp_aniso(const Vec3* colour);
// A new ramp with entry i = floor(i * colour) per channel.
PackedPixel* ramp_linear(const Vec3* colour);

// Builds every texture and table in start-up order: surface texture and bump
// map with its list of texels; light 0's spotlight and light map, then light
// 1's; the bulb glow; both anisotropic ramps; the pool ramp; then allocates
// the wall tables. Resets the noise generator first.
// Needs the arena; called once by the scene assembly.
void textures_build();
