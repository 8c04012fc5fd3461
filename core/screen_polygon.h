// Screen-space polygons handed to the span rasterizers.
#pragma once
#include <cstdint>

// One vertex of a ScreenPolygon. The record is stride bytes long: the fixed
// fields below, then interp_count float interpolants, then one spare word.
struct ScreenVertex {
  float x;          // screen column coordinate
  float y;          // screen row coordinate, growing downward
  float w;          // depth weight (perspective-correct clipping only)
  float clip_dist;  // clipper scratch
  int32_t clip_out; // clipper scratch
  float interp[1];  // interp_count interpolants follow (meaning per rasterizer)
};
static_assert(sizeof(ScreenVertex) == 24, "a vertex without interpolants is 24 bytes");

// A convex, clipped polygon; clockwise on screen (x right, y down) is front.
struct ScreenPolygon {
  int32_t interp_count;  // float interpolants per vertex, 0..7
  int32_t stride;        // bytes per vertex = screen_vertex_stride(interp_count)
  ScreenVertex* begin;   // first vertex
  ScreenVertex* end;     // one past the last vertex
};

// Bytes per vertex: the five fixed fields, the interpolants and one spare word.
constexpr int32_t screen_vertex_stride(int32_t interp_count) { return (6 + interp_count) * 4; }

// Sets a polygon's interpolant count and the stride that follows from it.
inline void screen_polygon_init(ScreenPolygon* p, int32_t interp_count) {
  p->interp_count = interp_count;
  p->stride = screen_vertex_stride(interp_count);
}
