// Generates the show's six pictures and their shared palette.
//
//   tarnis-make-pictures SOURCES OUT.bin [--preview DIR]
//
// SOURCES is assets/pictures/pictures.txt (texts and fonts). The artwork is
// drawn here in full colour, then every picture is reduced to one shared
// 256-entry palette (entry 0 black) with ordered dithering. In the three end
// lines index 0 is transparent; their letters carry a dark outline so that
// they read over the backdrop. Output layout: "TPIC", the palette, then per
// picture (backdrop, mark, banner, line1, line2, line3) width, height
// (little-endian 32-bit) and the indices. The same sources give the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }
Rgb rgb8(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
double smooth(double e0, double e1, double x) {
  const double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

struct Image {
  int w, h;
  std::vector<Rgb> px;
  std::vector<double> alpha;  // coverage for keyed pictures; 1 elsewhere
  Image(int w_, int h_) : w(w_), h(h_), px(w_ * h_), alpha(w_ * h_, 1.0) {}
  Rgb& at(int x, int y) { return px[y * w + x]; }
};

// ---- palette ---------------------------------------------------------------

Rgb ramp(const std::vector<Rgb>& stops, double t) {
  t = clamp01(t) * (stops.size() - 1);
  const size_t i = std::min(static_cast<size_t>(t), stops.size() - 2);
  return mix(stops[i], stops[i + 1], t - i);
}

const std::vector<Rgb> night = {rgb8(3, 3, 10),    rgb8(14, 11, 34),  rgb8(30, 20, 58),
                                rgb8(56, 30, 78),  rgb8(92, 46, 92),  rgb8(140, 74, 108)};
const std::vector<Rgb> warm = {rgb8(28, 10, 3),    rgb8(88, 38, 8),    rgb8(168, 86, 18),
                               rgb8(228, 156, 56), rgb8(255, 218, 140), rgb8(255, 248, 228)};
const std::vector<Rgb> glass = {rgb8(4, 18, 16), rgb8(12, 58, 48), rgb8(42, 118, 88),
                                rgb8(122, 198, 156), rgb8(212, 250, 222)};
const std::vector<Rgb> metal = {rgb8(8, 8, 12), rgb8(36, 36, 48), rgb8(86, 86, 102),
                                rgb8(158, 156, 172), rgb8(232, 230, 240)};

std::vector<Rgb> build_palette() {
  std::vector<Rgb> pal(256);
  pal[0] = Rgb{};
  int k = 1;
  for (int i = 0; i < 55; ++i) pal[k++] = ramp(night, i / 54.0);
  for (int i = 0; i < 56; ++i) pal[k++] = ramp(warm, i / 55.0);
  for (int i = 0; i < 24; ++i) pal[k++] = ramp(glass, i / 23.0);
  for (int i = 0; i < 24; ++i) pal[k++] = ramp(metal, i / 23.0);
  // Warm light falling on the night wall: additive mixes of both ramps.
  for (int i = 0; i < 8; ++i) {
    for (int j = 1; j <= 12; ++j) {
      const Rgb c = ramp(night, i / 7.0 * 0.6) * 0.9 + ramp(warm, j / 12.0 * 0.7) * 0.8;
      pal[k++] = {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
    }
  }
  return pal;  // k == 256
}

std::vector<uint8_t> palette_bytes(const std::vector<Rgb>& pal) {
  std::vector<uint8_t> out(768);
  for (int i = 0; i < 256; ++i) {
    out[3 * i] = static_cast<uint8_t>(std::lround(clamp01(pal[i].r) * 255));
    out[3 * i + 1] = static_cast<uint8_t>(std::lround(clamp01(pal[i].g) * 255));
    out[3 * i + 2] = static_cast<uint8_t>(std::lround(clamp01(pal[i].b) * 255));
  }
  return out;
}

// Nearest palette entry (1..255) to the colour plus a 4 x 4 ordered dither;
// keyed pictures give index 0 where their coverage is below one half.
std::vector<uint8_t> quantize(const Image& img, const std::vector<uint8_t>& pal, bool keyed) {
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::vector<uint8_t> out(img.w * img.h);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const Rgb& c = img.px[y * img.w + x];
      if (keyed && img.alpha[y * img.w + x] < 0.5) {
        out[y * img.w + x] = 0;
        continue;
      }
      const double d = (bayer[y & 3][x & 3] - 7.5) / 16.0 * 12.0;
      const double r = clamp01(c.r) * 255 + d, g = clamp01(c.g) * 255 + d, b = clamp01(c.b) * 255 + d;
      int best = keyed ? 1 : 0;
      double best_err = 1e30;
      for (int i = keyed ? 1 : 0; i < 256; ++i) {
        const double er = r - pal[3 * i], eg = g - pal[3 * i + 1], eb = b - pal[3 * i + 2];
        const double err = 2 * er * er + 4 * eg * eg + 3 * eb * eb;
        if (err < best_err) {
          best_err = err;
          best = i;
        }
      }
      out[y * img.w + x] = static_cast<uint8_t>(best);
    }
  }
  return out;
}

// ---- drawing helpers ---------------------------------------------------------

// Deterministic hash noise in 0..1.
double hash01(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777215.0;
}

double seg_dist(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double t = clamp01(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
  const double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

// Signed-area test: inside a convex polygon given clockwise or counter-clockwise.
double poly_cover(double px, double py, const std::vector<std::pair<double, double>>& pts) {
  // Supersampled 4 x 4 coverage.
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      const double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
      bool pos = false, neg = false;
      for (size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        const double c = (b.first - a.first) * (y - a.second) - (b.second - a.second) * (x - a.first);
        (c >= 0 ? pos : neg) = true;
      }
      if (!(pos && neg)) ++inside;
    }
  }
  return inside / 16.0;
}

// ---- text ----------------------------------------------------------------------

struct Font {
  std::vector<unsigned char> data;
  stbtt_fontinfo info;
};

bool load_font(Font& f, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  f.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return stbtt_InitFont(&f.info, f.data.data(), stbtt_GetFontOffsetForIndex(f.data.data(), 0)) != 0;
}

// Advance width of the text at the given pixel height, with kerning.
double text_width(Font& f, const std::string& text, double pixel_height) {
  const float scale = stbtt_ScaleForPixelHeight(&f.info, static_cast<float>(pixel_height));
  double width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&f.info, text[i], &adv, &lsb);
    width += adv * scale;
    if (i + 1 < text.size()) width += stbtt_GetCodepointKernAdvance(&f.info, text[i], text[i + 1]) * scale;
  }
  return width;
}

// Coverage (0..1) of the text set at the given pixel height, centred in w x h.
std::vector<double> set_text(Font& f, const std::string& text, double pixel_height, int w, int h) {
  const float scale = stbtt_ScaleForPixelHeight(&f.info, static_cast<float>(pixel_height));
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
  const double width = text_width(f, text, pixel_height);
  std::vector<double> cov(w * h, 0.0);
  const double baseline = std::floor((h - (ascent - descent) * scale) / 2 + ascent * scale);
  double pen = std::floor((w - width) / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&f.info, text[i], &adv, &lsb);
    const float shift_x = static_cast<float>(pen - std::floor(pen));
    int gw, gh, xo, yo;
    unsigned char* bmp =
        stbtt_GetCodepointBitmapSubpixel(&f.info, scale, scale, shift_x, 0, text[i], &gw, &gh, &xo, &yo);
    const int ox = static_cast<int>(std::floor(pen)) + xo;
    const int oy = static_cast<int>(baseline) + yo;
    for (int y = 0; y < gh; ++y) {
      for (int x = 0; x < gw; ++x) {
        const int tx = ox + x, ty = oy + y;
        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
        cov[ty * w + tx] = std::min(1.0, cov[ty * w + tx] + bmp[y * gw + x] / 255.0);
      }
    }
    stbtt_FreeBitmap(bmp, nullptr);
    pen += adv * scale;
    if (i + 1 < text.size()) pen += stbtt_GetCodepointKernAdvance(&f.info, text[i], text[i + 1]) * scale;
  }
  return cov;
}


// Max of the coverage within radius r: the outline behind the letters.
std::vector<double> dilate(const std::vector<double>& cov, int w, int h, double r) {
  std::vector<double> out(w * h, 0.0);
  const int ri = static_cast<int>(std::ceil(r));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double m = 0;
      for (int dy = -ri; dy <= ri; ++dy) {
        for (int dx = -ri; dx <= ri; ++dx) {
          if (dx * dx + dy * dy > r * r) continue;
          const int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          m = std::max(m, cov[sy * w + sx]);
        }
      }
      out[y * w + x] = m;
    }
  }
  return out;
}

// ---- the pictures ------------------------------------------------------------

// The backdrop: a dark room at night, the desk lamp on the right throwing a
// warm cone onto the floor, two glassy cubes on the left joined by a rope.
// The intro shows two windows of it (lamp base and pool; lamp head and glow),
// the end screen all of it under the credits.
Image draw_backdrop() {
  Image img(196, 240);
  const double floor_y = 196;
  // Lamp geometry.
  const double base_x = 160, base_y = 229;
  const double elbow_x = 174, elbow_y = 183;
  const double hinge_x = 148, hinge_y = 146;
  const double mouth_x = 128, mouth_y = 163;  // centre of the shade's opening
  const double pool_x = 116, pool_y = 224;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Wall and floor.
      Rgb c = py < floor_y ? ramp(night, 0.05 + 0.30 * (py / floor_y))
                           : ramp(night, 0.28 + 0.10 * ((py - floor_y) / (240 - floor_y)));
      // The edge where wall meets floor catches a little light.
      c = c + ramp(night, 0.5) * (0.25 * std::exp(-std::pow((py - floor_y) / 1.5, 2)));
      // Faint dust in the dark upper room.
      if (py < 150 && hash01(x, y, 7) > 0.992) c = c + ramp(night, 0.9) * (0.35 * hash01(x, y, 9));
      // The lamp's glow around its shade.
      const double gd2 = (px - mouth_x) * (px - mouth_x) + (py - mouth_y) * (py - mouth_y);
      c = c + ramp(warm, 0.55) * (0.55 * std::exp(-gd2 / (2 * 30.0 * 30.0)));
      // The cone from the opening to the pool.
      {
        const double t = (py - mouth_y) / (pool_y - mouth_y);
        if (t > 0 && t < 1.05) {
          const double cx = mouth_x + (pool_x - mouth_x) * t;
          const double half = 9 + 34 * t;
          const double edge = 1 - smooth(half - 6, half + 2, std::fabs(px - cx));
          c = c + ramp(warm, 0.6) * (0.22 * edge * (1 - 0.4 * t));
        }
      }
      // The pool of light on the floor.
      {
        const double ex = (px - pool_x) / 44, ey = (py - pool_y) / 10;
        const double e = std::sqrt(ex * ex + ey * ey);
        c = c + ramp(warm, 0.75) * (0.75 * (1 - smooth(0.55, 1.0, e)));
      }
      // Vignette.
      const double vx = (px - 98) / 140, vy = (py - 130) / 170;
      c = c * (1 - 0.45 * clamp01(vx * vx + vy * vy));
      img.at(x, y) = c;
    }
  }
  // Two cubes of green glass on the left of the floor.
  struct CubeShape {
    double x, y, s;  // front face top-left and size
  };
  const CubeShape shapes[2] = {{22, 176, 40}, {74, 200, 22}};
  for (const CubeShape& k : shapes) {
    const double d = k.s * 0.45;  // depth offset up and right
    const std::vector<std::pair<double, double>> front = {
        {k.x, k.y}, {k.x + k.s, k.y}, {k.x + k.s, k.y + k.s}, {k.x, k.y + k.s}};
    const std::vector<std::pair<double, double>> top = {
        {k.x, k.y}, {k.x + d, k.y - d * 0.6}, {k.x + k.s + d, k.y - d * 0.6}, {k.x + k.s, k.y}};
    const std::vector<std::pair<double, double>> side = {{k.x + k.s, k.y},
                                                         {k.x + k.s + d, k.y - d * 0.6},
                                                         {k.x + k.s + d, k.y + k.s - d * 0.6},
                                                         {k.x + k.s, k.y + k.s}};
    for (int y = 0; y < img.h; ++y) {
      for (int x = 0; x < img.w; ++x) {
        const double cf = poly_cover(x, y, front), ct = poly_cover(x, y, top), cs = poly_cover(x, y, side);
        if (cf + ct + cs == 0) continue;
        Rgb& c = img.at(x, y);
        const double shade = 0.35 + 0.25 * ((y - (k.y - d)) / (k.s + d));
        c = mix(c, ramp(glass, shade), 0.55 * cf);
        c = mix(c, ramp(glass, 0.62), 0.6 * ct);
        c = mix(c, ramp(glass, 0.28), 0.6 * cs);
        // Light from the lamp catches the right-hand faces.
        c = c + ramp(warm, 0.5) * (0.10 * cs);
      }
    }
    // Bright glassy edges.
    const double ex[][4] = {{k.x, k.y, k.x + k.s, k.y},
                            {k.x + k.s, k.y, k.x + k.s, k.y + k.s},
                            {k.x, k.y, k.x + d, k.y - d * 0.6},
                            {k.x + k.s, k.y, k.x + k.s + d, k.y - d * 0.6},
                            {k.x + d, k.y - d * 0.6, k.x + k.s + d, k.y - d * 0.6},
                            {k.x + k.s + d, k.y - d * 0.6, k.x + k.s + d, k.y + k.s - d * 0.6}};
    for (int y = 0; y < img.h; ++y) {
      for (int x = 0; x < img.w; ++x) {
        double m = 1e9;
        for (const auto& e : ex) m = std::min(m, seg_dist(x + 0.5, y + 0.5, e[0], e[1], e[2], e[3]));
        img.at(x, y) = img.at(x, y) + ramp(glass, 0.9) * (0.45 * (1 - smooth(0.2, 1.1, m)));
      }
    }
  }
  // The rope between the cubes' top corners, sagging.
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      double m = 1e9;
      const double ax = 62 + 18, ay = 176 - 11, bx = 96 + 10, by = 200 - 6;
      for (int s = 0; s < 16; ++s) {
        const double t0 = s / 16.0, t1 = (s + 1) / 16.0;
        const double x0 = ax + (bx - ax) * t0, y0 = ay + (by - ay) * t0 + 9 * std::sin(M_PI * t0);
        const double x1 = ax + (bx - ax) * t1, y1 = ay + (by - ay) * t1 + 9 * std::sin(M_PI * t1);
        m = std::min(m, seg_dist(x + 0.5, y + 0.5, x0, y0, x1, y1));
      }
      img.at(x, y) = img.at(x, y) + ramp(warm, 0.45) * (0.5 * (1 - smooth(0.3, 1.0, m)));
    }
  }
  // The lamp: base, two arm bones, joints, shade and the bright bulb.
  const std::vector<std::pair<double, double>> shade = {
      {hinge_x + 3, hinge_y - 4}, {hinge_x + 8, hinge_y + 3}, {mouth_x + 13, mouth_y + 4}, {mouth_x - 12, mouth_y - 3}};
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      Rgb& c = img.at(x, y);
      const double bx = (px - base_x) / 15, by = (py - base_y) / 4.5;
      const double base = 1 - smooth(0.85, 1.05, std::sqrt(bx * bx + by * by));
      const double arm = std::min(seg_dist(px, py, base_x, base_y - 2, elbow_x, elbow_y),
                                  seg_dist(px, py, elbow_x, elbow_y, hinge_x, hinge_y));
      const double bone = 1 - smooth(1.3, 2.1, arm);
      const double joint = std::min(std::hypot(px - elbow_x, py - elbow_y), std::hypot(px - hinge_x, py - hinge_y));
      const double knob = 1 - smooth(2.4, 3.2, joint);
      const double body = std::max(std::max(base, bone), knob);
      if (body > 0) {
        // Metal lit from the left by the room's reflected light.
        const double lit = 0.25 + 0.35 * clamp01((170 - px) / 40);
        c = mix(c, ramp(metal, lit), body);
      }
      const double sh = poly_cover(x, y, shade);
      if (sh > 0) c = mix(c, ramp(metal, 0.3 + 0.35 * clamp01((py - hinge_y) / 18)), sh);
      // Rim of warm light on the shade's lower lip and the bulb.
      const double lip = seg_dist(px, py, mouth_x - 12, mouth_y - 3, mouth_x + 13, mouth_y + 4);
      c = c + ramp(warm, 0.8) * (0.7 * (1 - smooth(0.4, 1.6, lip)));
      const double bulb = std::hypot(px - mouth_x, (py - mouth_y - 1.5) * 1.6);
      c = c + ramp(warm, 1.0) * (1.0 * (1 - smooth(2.0, 5.0, bulb)));
    }
  }
  return img;
}

// The small emblem of the intro: a lit diamond over a column of light with
// three beads and a foot, 10 x 50.
Image draw_mark() {
  Image img(10, 50);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const double px = x + 0.5, py = y + 0.5, cx = 5;
      double v = 0;
      const double dia = std::fabs(px - cx) + std::fabs(py - 6) * 0.8;
      v = std::max(v, 1 - smooth(3.0, 4.2, dia));
      v = std::max(v, 0.35 * (1 - smooth(1.5, 2.2, dia)) + 0.65 * (1 - smooth(0.4, 1.2, dia)));
      if (py > 12 && py < 44) v = std::max(v, (0.55 - 0.3 * (py - 12) / 32) * (1 - smooth(0.3, 1.1, std::fabs(px - cx))));
      for (double by : {20.0, 28.0, 36.0}) v = std::max(v, 0.8 * (1 - smooth(1.0, 1.9, std::hypot(px - cx, py - by))));
      v = std::max(v, 0.7 * (1 - smooth(2.4, 3.4, std::hypot((px - cx) * 0.8, (py - 46.5) * 1.4))));
      img.at(x, y) = ramp(warm, 0.25 + 0.7 * v) * clamp01(v * 1.3);
    }
  }
  return img;
}

// The title "Tarnis": gold letters with a soft glow, on black (it is added).
Image draw_banner(Font& font, const std::string& title) {
  Image img(160, 24);
  double height = 26;
  while (text_width(font, title, height) > 150) height -= 1;
  const std::vector<double> cov = set_text(font, title, height, img.w, img.h);
  const std::vector<double> halo = dilate(cov, img.w, img.h, 2.5);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const double a = cov[y * img.w + x];
      const Rgb fill = ramp(warm, 0.98 - 0.4 * (y / 23.0));
      const Rgb glow = ramp(warm, 0.35) * (0.45 * halo[y * img.w + x]);
      img.at(x, y) = mix(glow, fill, a);
    }
  }
  return img;
}

// One end line: the text centred in a 320-wide strip, light letters with a
// dark outline, transparent elsewhere.
Image draw_line(Font& font, const std::string& text, int h, Rgb colour) {
  Image img(320, h);
  double height = 15;
  while (text_width(font, text, height) > 300) height -= 0.5;
  const std::vector<double> cov = set_text(font, text, height, img.w, img.h);
  const std::vector<double> outline = dilate(cov, img.w, img.h, 1.6);
  for (int i = 0; i < img.w * img.h; ++i) {
    const double a = cov[i];
    img.px[i] = mix(ramp(night, 0.0), colour, clamp01(a * 1.4));
    img.alpha[i] = std::max(a, outline[i]);
  }
  return img;
}

std::map<std::string, std::string> read_sources(const char* path) {
  std::map<std::string, std::string> kv;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
      return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    kv[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return kv;
}

void write_preview(const std::string& path, int w, int h, const std::vector<uint8_t>& idx,
                   const std::vector<uint8_t>& pal) {
  std::vector<uint8_t> rgb(w * h * 3);
  for (int i = 0; i < w * h; ++i) std::memcpy(&rgb[3 * i], &pal[3 * idx[i]], 3);
  stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3);
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--preview") == 0)) {
    std::fprintf(stderr, "usage: %s SOURCES OUT.bin [--preview DIR]\n", argv[0]);
    return 2;
  }
  auto src = read_sources(argv[1]);
  for (const char* key : {"title_font", "text_font", "banner", "line1", "line2", "line3"}) {
    if (src[key].empty()) {
      std::fprintf(stderr, "%s: '%s' is missing from %s\n", argv[0], key, argv[1]);
      return 1;
    }
  }
  Font title_font, text_font;
  if (!load_font(title_font, src["title_font"]) || !load_font(text_font, src["text_font"])) {
    std::fprintf(stderr, "%s: cannot load the fonts named in %s (package fonts-dejavu-core)\n", argv[0], argv[1]);
    return 1;
  }
  const std::vector<uint8_t> pal = palette_bytes(build_palette());
  struct Out {
    const char* name;
    Image img;
    bool keyed;
  };
  std::vector<Out> pics = {
      {"backdrop", draw_backdrop(), false},
      {"mark", draw_mark(), false},
      {"banner", draw_banner(title_font, src["banner"]), false},
      {"line1", draw_line(text_font, src["line1"], 32, ramp(warm, 0.85)), true},
      {"line2", draw_line(text_font, src["line2"], 31, ramp(warm, 0.97)), true},
      {"line3", draw_line(text_font, src["line3"], 32, ramp(glass, 0.92)), true},
  };
  std::vector<uint8_t> out = {'T', 'P', 'I', 'C'};
  out.insert(out.end(), pal.begin(), pal.end());
  for (const Out& p : pics) {
    const std::vector<uint8_t> idx = quantize(p.img, pal, p.keyed);
    put_u32(out, p.img.w);
    put_u32(out, p.img.h);
    out.insert(out.end(), idx.begin(), idx.end());
    if (argc == 5) write_preview(std::string(argv[4]) + "/" + p.name + ".png", p.img.w, p.img.h, idx, pal);
  }
  std::ofstream file(argv[2], std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
