// tarnis-raster-demo [out.png]: draws the eight span rasterizers side by side
// into an 800 x 600 frame, each in its own panel (row 1: lut16, darken,
// add_flat, blend_lights; row 2: add_ramp, add_texture, two_ramps,
// fill_flat), every polygon clipped to its panel by the geometry pipeline,
// and writes the frame as a PNG (channels saturated to 255 as on screen).
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_easy_font.h>

#include "core/arena.h"
#include "core/fpmath.h"
#include "display/framebuffer.h"
#include "raster/spans.h"
#include "render/pipeline.h"

namespace {

constexpr int32_t W = 800, H = 600;
constexpr int32_t PANEL_W = 200, PANEL_H = 300;

// Textures in the arena, aligned to their own size as in the show.
PackedPixel* surface = nullptr;    // 32-bit texture: tiles with grain
PackedPixel* spot[2] = {};         // 32-bit radial spots, warm and cool
PackedPixel* glow = nullptr;       // 32-bit soft glow sprite
PackedPixel* light_maps[2] = {};   // 65 536-entry light maps of two lights
PackedPixel* lit_relief = nullptr; // their sum, the table lut16 reads
uint16_t* bumps = nullptr;         // 16-bit light-map coordinates with relief
PackedPixel* ramps[3] = {};        // 256-entry ramps

uint32_t clamp_channel(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint32_t>(v); }

void build_textures() {
  surface = static_cast<PackedPixel*>(arena_alloc(65536 * 4, 262144));
  glow = static_cast<PackedPixel*>(arena_alloc(65536 * 4, 262144));
  bumps = static_cast<uint16_t*>(arena_alloc(65536 * 2, 131072));
  for (int k = 0; k < 2; ++k) {
    spot[k] = static_cast<PackedPixel*>(arena_alloc(65536 * 4, 262144));
    light_maps[k] = static_cast<PackedPixel*>(arena_alloc(65536 * 4, 262144));
  }
  lit_relief = static_cast<PackedPixel*>(arena_alloc(65536 * 4, 262144));
  for (int k = 0; k < 3; ++k) ramps[k] = static_cast<PackedPixel*>(arena_alloc(256 * 4, 1024));
  const double warm[3] = {1.0, 0.75, 0.35}, cool[3] = {0.35, 0.55, 1.0};
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j) {
      const int at = i * 256 + j;
      const bool tile = ((i >> 5) ^ (j >> 5)) & 1;
      const double grain = 0.8 + 0.2 * std::sin(j * 0.4 + 3 * std::sin(i * 0.07));
      surface[at] = tile ? packed_rgb(clamp_channel(200 * grain), clamp_channel(150 * grain),
                                      clamp_channel(90 * grain))
                         : packed_rgb(clamp_channel(60 * grain), clamp_channel(90 * grain),
                                      clamp_channel(140 * grain));
      const double r = std::hypot(i - 127.5, j - 127.5) / 128;
      const double fall = r < 1 ? (1 - r) * (1 - r) : 0;
      for (int k = 0; k < 2; ++k) {
        const double* c = k ? cool : warm;
        spot[k][at] = packed_rgb(clamp_channel(170 * fall * c[0]), clamp_channel(170 * fall * c[1]),
                                 clamp_channel(170 * fall * c[2]));
      }
      const double g = r < 1 ? std::exp(-r * r * 9) : 0;
      glow[at] = packed_rgb(clamp_channel(255 * g), clamp_channel(230 * g), clamp_channel(160 * g));
      // Light maps: a spot of each light around (96, 96), the region the
      // 16-bit texture points into.
      for (int k = 0; k < 2; ++k) {
        const double d = std::hypot(i - 96 - 6 * k, j - 96 + 8 * k) / 20;
        const double f = d < 1 ? 1 - d * d : 0;
        const double* c = k ? cool : warm;
        light_maps[k][at] = packed_rgb(clamp_channel(40 + 200 * f * c[0]) * (1 - k),
                                       clamp_channel(30 + 200 * f * c[1]) * (1 - k) + clamp_channel(150 * f * c[1]) * k,
                                       clamp_channel(20 + 200 * f * c[2]) * (1 - k) + clamp_channel(200 * f * c[2]) * k);
      }
      // Relief: coordinates 80..111 displaced by a ripple's gradient.
      const int du = static_cast<int>(std::floor(6 * std::cos(j * 0.2) * std::sin(i * 0.15)));
      const int dv = static_cast<int>(std::floor(6 * std::sin(j * 0.12) * std::cos(i * 0.2)));
      bumps[at] = static_cast<uint16_t>((((i / 8 + 80 + dv) & 255) << 8) | ((j / 8 + 80 + du) & 255));
    }
  }
  for (int at = 0; at < 65536; ++at) lit_relief[at] = light_maps[0][at] + light_maps[1][at];
  for (int i = 0; i < 256; ++i) {
    const double t = i / 255.0;
    ramps[0][i] = packed_rgb(clamp_channel(255 * t * t), clamp_channel(180 * t), clamp_channel(60 + 120 * (1 - t)));
    ramps[1][i] = packed_rgb(clamp_channel(80 * t), clamp_channel(200 * std::pow(t, 3)), clamp_channel(255 * t));
    ramps[2][i] = packed_rgb(clamp_channel(255 * std::sin(t * M_PI)), clamp_channel(255 * t * (1 - t) * 3), 0);
  }
}

// The panel being drawn: its clip rectangle (clockwise) and origin.
struct Panel {
  float ox, oy;
  ScreenVertex clip[4];
};
Panel panel;

void set_panel(int index) {
  panel.ox = static_cast<float>((index % 4) * PANEL_W);
  panel.oy = static_cast<float>((index / 4) * PANEL_H);
  const float x0 = panel.ox + 4, y0 = panel.oy + 4, x1 = panel.ox + PANEL_W - 4, y1 = panel.oy + PANEL_H - 4;
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  for (int k = 0; k < 4; ++k) {
    panel.clip[k] = ScreenVertex{};
    panel.clip[k].x = xs[k];
    panel.clip[k].y = ys[k];
  }
}

// A polygon built at arena_top in panel coordinates.
ScreenPolygon poly;
void begin_polygon(int32_t interp_count) {
  poly.interp_count = interp_count;
  poly.stride = (6 + interp_count) * 4;
  poly.begin = poly.end = reinterpret_cast<ScreenVertex*>(arena_top);
}
void vertex(float x, float y, std::initializer_list<float> q = {}) {
  ScreenVertex* v = poly.end;
  std::memset(v, 0, poly.stride);
  v->x = panel.ox + x;
  v->y = panel.oy + y;
  int k = 0;
  for (float value : q) {
    if (k < poly.interp_count) v->interp[k++] = value;
  }
  poly.end = reinterpret_cast<ScreenVertex*>(reinterpret_cast<uint8_t*>(v) + poly.stride);
}
bool clipped() { return clip_polygon(panel.clip, panel.clip + 4, &poly); }

// A regular n-gon, clockwise on the screen, with texture coordinates taken
// from its position (scale texel units per pixel).
void ngon(float cx, float cy, float r, int n, float turn, int32_t interp_count, float scale) {
  begin_polygon(interp_count);
  for (int k = 0; k < n; ++k) {
    const double a = turn + 2 * M_PI * k / n;
    const float x = cx + r * static_cast<float>(std::cos(a)), y = cy + r * static_cast<float>(std::sin(a));
    vertex(x, y, {x * scale, y * scale, 0, 0, 0, 0, 0});
  }
}

void background(PackedPixel colour) {
  begin_polygon(0);
  vertex(0, 0);
  vertex(PANEL_W, 0);
  vertex(PANEL_W, PANEL_H);
  vertex(0, PANEL_H);
  if (clipped()) raster_fill_flat(poly.begin, poly.end, colour);
}

// A textured backdrop shared by the blending panels.
void backdrop() {
  background(0);
  begin_polygon(2);
  vertex(0, 0, {0, 0});
  vertex(PANEL_W, 0, {PANEL_W * 256.0f, 0});
  vertex(PANEL_W, PANEL_H, {PANEL_W * 256.0f, PANEL_H * 256.0f});
  vertex(0, PANEL_H, {0, PANEL_H * 256.0f});
  if (clipped()) raster_add_texture(poly.begin, poly.end, surface);
}

void label(const char* text) {
  static char buffer[60000];
  const int quads = stb_easy_font_print(0, 0, const_cast<char*>(text), nullptr, buffer, sizeof buffer);
  const float* v = reinterpret_cast<const float*>(buffer);
  for (int q = 0; q < quads; ++q, v += 16) {
    begin_polygon(0);
    for (int k = 0; k < 4; ++k) vertex(8 + 1.5f * v[4 * k], PANEL_H - 22 + 2 * v[4 * k + 1]);
    if (clipped()) raster_fill_flat(poly.begin, poly.end, packed_rgb(255, 255, 255));
  }
}

// Panel 0: a receding wall, projected from camera space with the near cut
// and clipped perspective-correctly, lit by two light maps through the
// 16-bit relief texture.
void panel_lut16() {
  background(packed_rgb(10, 10, 10));
  const float cx = viewport.center_x, cy = viewport.center_y;
  // Camera-space wall corners; the panel's centre is the projection centre.
  const Vec3 wall[4] = {{-300, 260, 1.2f}, {300, 260, 6}, {300, -260, 6}, {-300, -260, 1.2f}};
  const TexCoord tc[4] = {{0, 0}, {3 * 65536.0f, 0}, {3 * 65536.0f, 2 * 65536.0f}, {0, 2 * 65536.0f}};
  const QuadIndices quad{{0, 1, 2, 3}};
  // Shift the projection so that the view centre sits in this panel.
  viewport.center_x = panel.ox + PANEL_W / 2.0f + 40;
  viewport.center_y = panel.oy + PANEL_H / 2.0f - 20;
  begin_polygon(2);
  const bool ok = project_quad(&quad, wall, tc, &poly) && clip_polygon_persp(panel.clip, panel.clip + 4, &poly);
  viewport.center_x = cx;
  viewport.center_y = cy;
  if (ok) raster_lut16(poly.begin, poly.end, bumps, lit_relief);
  label("raster_lut16");
}

// Panel 1: shadows, both windings: each channel quartered.
void panel_darken() {
  backdrop();
  ngon(100, 100, 70, 5, 0.3f, 0, 0);
  if (clipped()) raster_darken(poly.begin, poly.end);
  begin_polygon(0);  // counter-clockwise: drawn all the same
  vertex(30, 250);
  vertex(170, 250);
  vertex(100, 140);
  if (clipped()) raster_darken(poly.begin, poly.end);
  ngon(160, 190, 60, 3, 0, 0, 0);  // overlaps: darkened twice
  if (clipped()) raster_darken(poly.begin, poly.end);
  label("raster_darken");
}

// Panel 2: additive flat glints, three overlapping discs (both windings),
// one poking out of the panel and clipped.
void panel_add_flat() {
  background(packed_rgb(20, 20, 30));
  const float colours[3][3] = {{180, 30, 30}, {30, 170, 30}, {40, 40, 200}};
  const float centres[3][2] = {{80, 100}, {125, 100}, {100, 145}};
  for (int k = 0; k < 3; ++k) {
    ngon(centres[k][0], centres[k][1], 55, 24, 0, 0, 0);
    if (k == 1) std::reverse(reinterpret_cast<ScreenVertex*>(poly.begin), poly.end);
    if (clipped()) raster_add_flat(poly.begin, poly.end, colours[k]);
  }
  ngon(190, 230, 60, 6, 0.2f, 0, 0);
  const float white[3] = {120, 120, 120};
  if (clipped()) raster_add_flat(poly.begin, poly.end, white);
  label("raster_add_flat");
}

// Panel 3: the translucent cube face: the surface texture blended over the
// backdrop by a shade running from clear (left) to opaque (right), plus two
// highlight layers of the spot textures.
void panel_blend_lights() {
  background(0);
  // A striped backdrop so that the blend shows what lies behind.
  for (int k = 0; k < 10; ++k) {
    begin_polygon(0);
    vertex(k * 20.0f, 0);
    vertex(k * 20.0f + 10, 0);
    vertex(k * 20.0f + 10, PANEL_H);
    vertex(k * 20.0f, PANEL_H);
    if (clipped()) raster_fill_flat(poly.begin, poly.end, packed_rgb(20, 120, 60));
  }
  const float corners[4][2] = {{15, 30}, {190, 45}, {180, 255}, {10, 240}};
  const float uv[4][2] = {{0, 0}, {2 * 65536.0f, 0}, {2 * 65536.0f, 2 * 65536.0f}, {0, 2 * 65536.0f}};
  const float shade[4] = {0, 65280, 65280, 0};
  // Light texture coordinates spanning about three spot widths, so that
  // each highlight covers part of the face.
  const float light[4][4] = {{-40 * 256.0f, -40 * 256.0f, -200 * 256.0f, -100 * 256.0f},
                             {300 * 256.0f, -40 * 256.0f, 140 * 256.0f, -100 * 256.0f},
                             {300 * 256.0f, 300 * 256.0f, 140 * 256.0f, 240 * 256.0f},
                             {-40 * 256.0f, 300 * 256.0f, -200 * 256.0f, 240 * 256.0f}};
  begin_polygon(7);
  for (int k = 0; k < 4; ++k) {
    vertex(corners[k][0], corners[k][1],
           {uv[k][0], uv[k][1], shade[k], light[k][0], light[k][1], light[k][2], light[k][3]});
  }
  const PackedPixel* layers[2] = {spot[0], spot[1]};
  if (clipped()) raster_blend_lights(poly.begin, poly.end, 6, 52, surface, layers);
  label("raster_blend_lights");
}

// Panel 4: the light pool: a fan of triangles adding a ramp indexed by an
// intensity that is high at the centre and zero at the rim.
void panel_add_ramp() {
  backdrop();
  const float cx = 100, cy = 130;
  // Rim points computed once, so that neighbouring triangles share them.
  float rim[12][2];
  for (int k = 0; k < 12; ++k) {
    const double a = 2 * M_PI * k / 12;
    const double r = 90 + 20 * std::sin(3 * a);
    rim[k][0] = cx + static_cast<float>(r * std::cos(a));
    rim[k][1] = cy + static_cast<float>(r * std::sin(a));
  }
  for (int k = 0; k < 12; ++k) {
    begin_polygon(1);
    vertex(cx, cy, {255 * 256.0f});
    vertex(rim[k][0], rim[k][1], {128});  // half a level: a value that rounds
                                              // below 0 at the rim would wrap to 255
    vertex(rim[(k + 1) % 12][0], rim[(k + 1) % 12][1], {128});
    if (clipped()) raster_add_ramp(poly.begin, poly.end, ramps[0]);
  }
  label("raster_add_ramp");
}

// Panel 5: glow sprites added over the backdrop, one of them cut by the
// panel's edge.
void panel_add_texture() {
  backdrop();
  const float sprites[4][3] = {{70, 80, 60}, {140, 150, 45}, {60, 210, 35}, {190, 40, 50}};
  for (const auto& s : sprites) {
    begin_polygon(2);
    vertex(s[0] - s[2], s[1] - s[2], {0, 0});
    vertex(s[0] + s[2], s[1] - s[2], {65535, 0});
    vertex(s[0] + s[2], s[1] + s[2], {65535, 65535});
    vertex(s[0] - s[2], s[1] + s[2], {0, 65535});
    if (clipped()) raster_add_texture(poly.begin, poly.end, glow);
  }
  label("raster_add_texture");
}

// Panel 6: the anisotropic lamp shading: the first ramp written by one
// value, the second added by another, over a shape with varying values.
void panel_two_ramps() {
  background(packed_rgb(200, 0, 200));  // overwritten wherever the polygons lie
  for (int band = 0; band < 5; ++band) {
    const float y0 = 20 + band * 50.0f, y1 = y0 + 45;
    begin_polygon(2);
    vertex(20, y0, {0, band * 50 * 256.0f});
    vertex(180, y0 + 10, {255 * 256.0f, band * 50 * 256.0f});
    vertex(180, y1 + 10, {255 * 256.0f, (band * 50 + 50) * 256.0f});
    vertex(20, y1, {0, (band * 50 + 50) * 256.0f});
    const PackedPixel* pair[2] = {ramps[0], ramps[1]};
    if (clipped()) raster_two_ramps(poly.begin, poly.end, 1, 32, pair);
  }
  label("raster_two_ramps");
}

// Panel 7: flat fills: a star of triangles; the counter-clockwise one
// (yellow) draws nothing.
void panel_fill_flat() {
  background(packed_rgb(15, 15, 15));
  const PackedPixel colours[6] = {packed_rgb(230, 80, 40),  packed_rgb(240, 200, 40), packed_rgb(60, 200, 90),
                                  packed_rgb(50, 140, 230), packed_rgb(160, 80, 220), packed_rgb(230, 230, 230)};
  for (int k = 0; k < 6; ++k) {
    const double a = 2 * M_PI * k / 6;
    begin_polygon(0);
    const float cx = 100, cy = 130;
    const float x1 = cx + 95 * static_cast<float>(std::cos(a - 0.3)), y1 = cy + 95 * static_cast<float>(std::sin(a - 0.3));
    const float x2 = cx + 95 * static_cast<float>(std::cos(a + 0.3)), y2 = cy + 95 * static_cast<float>(std::sin(a + 0.3));
    vertex(cx, cy);
    if (k == 1) {
      vertex(x2, y2);
      vertex(x1, y1);
    } else {
      vertex(x1, y1);
      vertex(x2, y2);
    }
    if (clipped()) raster_fill_flat(poly.begin, poly.end, colours[k]);
  }
  label("raster_fill_flat");
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "raster_demo.png";
  fpmath_round_down();
  build_modulate_luts();
  arena_init(static_cast<size_t>(W) * (H + 1) * 4 + 5000000);
  viewport_init(W, H);
  build_textures();
  void (*panels[8])() = {panel_lut16,    panel_darken,      panel_add_flat,  panel_blend_lights,
                         panel_add_ramp, panel_add_texture, panel_two_ramps, panel_fill_flat};
  for (int k = 0; k < 8; ++k) {
    set_panel(k);
    panels[k]();
  }
  std::fesetround(FE_TONEAREST);
  std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
  for (int32_t i = 0; i < W * H; ++i) {
    const PackedPixel p = viewport.frame_buffer[i];
    const uint32_t c[3] = {p & 0x3FF, (p >> 11) & 0x3FF, p >> 22};
    for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = static_cast<uint8_t>(c[k] > 255 ? 255 : c[k]);
  }
  if (!stbi_write_png(out, W, H, 3, rgb.data(), W * 3)) {
    std::fprintf(stderr, "cannot write %s\n", out);
    return 1;
  }
  std::printf("wrote %s\n", out);
  return 0;
}
