// Inside the rasterizers: each kind's drawing restricted to a range of the
// frame's rows (raster/spans.cpp), which the entry points of raster/spans.h
// call for a whole polygon and the bands (raster/bands.cpp) for their rows.
// Every row is drawn exactly as a whole draw of the polygon draws it.
#pragma once
#include <cstdint>

#include "core/screen_polygon.h"
#include "raster/spans.h"

// Rows first .. end - 1 of the frame.
struct SpanRows {
  int32_t first, end;
};
constexpr SpanRows ALL_ROWS{INT32_MIN, INT32_MAX};

void draw_lut16(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, const uint16_t* texture,
                const PackedPixel* lut);
void draw_darken(ScreenVertex* begin, ScreenVertex* end, SpanRows rows);
void draw_add_flat(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, const float* colour);
void draw_blend_lights(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, int32_t interp_count_minus_1,
                       int32_t stride, const PackedPixel* texture, const PackedPixel* const* lights);
void draw_add_ramp(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, const PackedPixel* ramp);
void draw_add_texture(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, const PackedPixel* texture);
void draw_two_ramps(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, int32_t stride, const PackedPixel* r0,
                    const PackedPixel* r1);
void draw_fill_flat(ScreenVertex* begin, ScreenVertex* end, SpanRows rows, PackedPixel colour);

// An edge's value v after n (>= 0) row steps of dv, each the float sum
// rounded in the current rounding mode, worked out without taking every
// step: a band starts a polygon's walk at its own first row with it.
float step_value_n(float v, float dv, int32_t n);
