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

#include "core/screen_polygon.h"
#include "core/workers.h"
#include "display/framebuffer.h"

// 2 interpolants (u, v), stride 32, front only. t = texture[v][u] (16 bits);
// pixel = lut[t]. The lut holds an entry for every t the texture holds.
void raster_lut16(ScreenVertex* begin, ScreenVertex* end, const uint16_t* texture, const PackedPixel* lut);

// No interpolants, stride 24, both windings. Every channel becomes
// floor(channel / 4) kept to 8 bits, guard bits cleared.
void raster_darken(ScreenVertex* begin, ScreenVertex* end);

// No interpolants, stride 24, both windings. Adds the colour
// floor(c0) | floor(c1) << 11 | floor(c2) << 22 formed from colour[0..2].
void raster_add_flat(ScreenVertex* begin, ScreenVertex* end, const float* colour);

// interp_count_minus_1 + 1 interpolants: u, v, shade s, then (s_k, t_k) for
// each of n = (interp_count - 3) / 2 lights (0..2); vertices stride bytes
// apart; front only. First the texel is blended over the pixel by s / 255
// (each term scaled per channel through the modulation tables, clamped to
// 255), then each light texture's texel [t_k][s_k] is added in its own pass.
void raster_blend_lights(ScreenVertex* begin, ScreenVertex* end, int32_t interp_count_minus_1,
                         int32_t stride, const PackedPixel* texture,
                         const PackedPixel* const* lights);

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
// finish it and start over on an empty one, so it never runs out. A thread
// that has run out of bands takes over the lower rows of the band with most
// left to draw, from the call its owner has reached, until the bands are
// too thin to share.
void raster_bands_begin();
void raster_bands_end();
// Set between begin and end: when the frame's last record is closed, each
// band, as soon as it has drawn its rows first .. end - 1, passes them to
// rows_task(first, end, context) on the thread that drew them (the bands
// together pass every row of the frame once). End clears it.
void raster_bands_rows_done(WorkerRows rows_task, void* context);
// The record counts as full when the next call would take it past this many
// bytes (at most and by default 4 MiB, about eight times the largest frame's
// record; tests make it small).
void raster_bands_record_limit(size_t bytes);
// Tests: the number of bands a job starts with, instead of the one the
// frame's size and the threads give (0: that one).
void raster_bands_test_count(int32_t bands);
// Shares of a band's rows taken over by threads that had run out of bands,
// since the program started.
uint32_t raster_bands_shares();
// Bands per render thread at least, and more when a band's pixels would
// take more than RASTER_BAND_BYTES; the fewest rows a band has.
constexpr int32_t RASTER_BANDS_PER_THREAD = 1;
constexpr int64_t RASTER_BAND_BYTES = 2 << 20;
constexpr int32_t RASTER_BAND_MIN_ROWS = 16;
