// The eight span rasterizers: each fills one convex, clipped screen polygon
// (vertices from begin to end, see core/screen_polygon.h) into the frame
// buffer of the viewport, one horizontal span per pixel row.
//
// Coverage: pixel (c, r) is drawn when the polygon's boundary at height r + 1
// has x_left < c + 1 <= x_right (every pixel is sampled at its lower-right
// corner). Edges are walked from the top vertex down with their values and
// slopes kept as floats between rows; across a span the interpolants are 8.8
// fixed-point integers advanced by one addition per pixel. Texel coordinates
// wrap at 256 texels, the shade is bits 8..15 of its fixed-point value.
//
// Front-only rasterizers draw nothing for a polygon that runs
// counter-clockwise on the screen; raster_darken and raster_add_flat draw
// both windings. None of them clips or checks the polygon.
#pragma once
#include <cstddef>
#include <cstdint>

#include "display/framebuffer.h"
#include "core/screen_polygon.h"

// 2 interpolants (u, v), stride 32, front only. t = texture[v][u] (16 bits);
// pixel = lut[t]. The lut holds an entry for every t the texture holds.
void raster_lut16(ScreenVertex* begin, ScreenVertex* end, const uint16_t* texture, const PackedPixel* lut);

// No interpolants, stride 24, both windings. Every channel becomes
// floor(channel / 4) kept to 8 bits, guard bits cleared.
void raster_darken(ScreenVertex* begin, ScreenVertex* end);

// No interpolants, stride 24, both windings. Adds the colour
// floor(c0) | floor(c1) << 11 | floor(c2) << 22 formed from colour[0..2].
void raster_add_flat(ScreenVertex* begin, ScreenVertex* end, const float* colour);

// A 256 x 256 texture of at most 256 distinct texels, held as one byte per
// texel and a palette: texel i (row-major, 256 a row) is
// palette[index[i]]. 65 KiB instead of 256 KiB, so that more of it stays in
// the caches while a polygon samples it sparsely.
struct PalettedTexture {
  const uint8_t* index;        // 256 x 256
  const PackedPixel* palette;  // 256 entries
};
inline PackedPixel paletted_texel(const PalettedTexture& t, uint32_t i) { return t.palette[t.index[i]]; }

// A radially symmetric 256 x 256 texture that is black outside the disc of
// radius 64 around its centre (127.5, 127.5), held as one texel per distance
// from the centre: 8 KiB instead of 256 KiB. Texel (x, y) lies at the
// squared distance (x - 127.5)^2 + (y - 127.5)^2 = 2 (h(x) + h(y)) + 0.5,
// h(x) = k (k + 1) / 2 with k = |x - 127.5| - 0.5, inside the disc exactly
// when h(x) + h(y) < RADIAL_OUTSIDE; ring[n] is the texel of every place
// with h(x) + h(y) = n, and ring[RADIAL_OUTSIDE] is zero, the texel of every
// place outside. Only a texture whose texels depend on that distance alone
// (a spotlight) can be held so.
constexpr uint32_t RADIAL_OUTSIDE = 2048;
struct RadialTexture {
  const PackedPixel* ring;  // RADIAL_OUTSIDE + 1 entries
};
// h(x) for a column or row x (0..255): k = x < 128 ? 127 - x : x - 128.
inline constexpr struct RadialHalfSquares {
  uint16_t h[256];
  constexpr RadialHalfSquares() : h() {
    for (uint32_t x = 0; x < 256; ++x) {
      const uint32_t k = x < 128 ? 127 - x : x - 128;
      h[x] = static_cast<uint16_t>(k * (k + 1) / 2);
    }
  }
} radial_half_squares;
// The ring entry of texel (x, y).
inline uint32_t radial_place(uint32_t x, uint32_t y) {
  const uint32_t n = static_cast<uint32_t>(radial_half_squares.h[x]) + radial_half_squares.h[y];
  return n < RADIAL_OUTSIDE ? n : RADIAL_OUTSIDE;
}
inline PackedPixel radial_texel(const RadialTexture& t, uint32_t x, uint32_t y) { return t.ring[radial_place(x, y)]; }

// interp_count_minus_1 + 1 interpolants: u, v, shade s, then (s_k, t_k) for
// each of n = (interp_count - 3) / 2 lights (0..2); vertices stride bytes
// apart; front only. First the texel [v][u] of the surface is blended over
// the pixel by s / 255 (each term scaled per channel through the modulation
// tables, clamped to 255), then each light texture's texel [t_k][s_k] is
// added. The records must stay unchanged until the frame is drawn.
void raster_blend_lights(ScreenVertex* begin, ScreenVertex* end, int32_t interp_count_minus_1,
                         int32_t stride, const PalettedTexture* surface,
                         const RadialTexture* const* lights);

// 1 interpolant (u), stride 28, front only. pixel += ramp[u].
void raster_add_ramp(ScreenVertex* begin, ScreenVertex* end, const PackedPixel* ramp);

// 2 interpolants (u, v), stride 32, front only. pixel += texture[v][u].
void raster_add_texture(ScreenVertex* begin, ScreenVertex* end, const PackedPixel* texture);

// interp_count_minus_1 + 1 (always 2) interpolants a, b; vertices stride
// bytes apart; front only. pixel = ramps[0][a], then pixel += ramps[1][b].
void raster_two_ramps(ScreenVertex* begin, ScreenVertex* end, int32_t interp_count_minus_1,
                      int32_t stride, const PackedPixel* const* ramps);

// No interpolants, stride 24, front only. pixel = colour.
void raster_fill_flat(ScreenVertex* begin, ScreenVertex* end, PackedPixel colour);

// Drawing the frame in bands across the render workers. Between begin and
// end the rasterizers above record each call (the arguments and a copy of
// the polygon) instead of drawing; the frame split into bands of rows, the
// workers (core/workers.h) draw the record in parallel while it grows, and
// end returns when every band has drawn all of it. The result is the same,
// pixel for pixel, as drawing each call at once: each band replays every
// call in order, restricted to its rows, with the edges walked from each
// polygon's top exactly as a whole draw walks them. Until end, everything
// the recorded calls point to (textures, tables) must stay unchanged and
// nothing else may touch the frame; when the record is full, the bands
// finish it and start over on an empty one, so it never runs out.
void raster_bands_begin();
void raster_bands_end();
// The record counts as full when the next call would take it past this many
// bytes (at most and by default 4 MiB, about eight times the largest frame's
// record; tests make it small).
void raster_bands_record_limit(size_t bytes);
// Bands per render thread, and the fewest rows a band has.
constexpr int32_t RASTER_BANDS_PER_THREAD = 8;
constexpr int32_t RASTER_BAND_MIN_ROWS = 16;
