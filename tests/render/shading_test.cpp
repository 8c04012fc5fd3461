// The per-item draw functions: winding and mirror parity, highlight layers,
// the glow sprite's orientation and clipping.
#include "render_fixture.h"

namespace {

constexpr PackedPixel BASE = packed_rgb(10, 10, 10);
constexpr PackedPixel MARKER_FILL = packed_rgb(1, 2, 3);

// Camera-space point at depth z that projects to screen (sx, sy).
Vec3 at_screen(float sx, float sy, float z) {
  return Vec3{(sx - viewport.center_x) * z, (sy - viewport.center_y) / viewport.aspect_y * z, z};
}

PackedPixel* test_texture(PackedPixel (*texel)(int32_t column, int32_t row)) {
  PackedPixel* t = static_cast<PackedPixel*>(arena_alloc(256 * 256 * 4, 262144));
  for (int32_t r = 0; r < 256; ++r)
    for (int32_t c = 0; c < 256; ++c) t[r * 256 + c] = texel(c, r);
  return t;
}

class ShadingTest : public SceneTest {
 protected:
  // A triangle clockwise on the screen (or counter-clockwise when flipped)
  // around (100, 100) at depth 2..3.
  // verts in camera space, screen their projections as the items carry them.
  Vec3 verts[3];
  ScreenPoint screen[3];
  MeshFace face{0, 1, 2, 1};
  void triangle(bool clockwise) {
    verts[0] = at_screen(80, 80, 2.0f);
    verts[1] = clockwise ? at_screen(140, 90, 2.5f) : at_screen(90, 140, 2.5f);
    verts[2] = clockwise ? at_screen(90, 140, 3.0f) : at_screen(140, 90, 3.0f);
    for (int32_t k = 0; k < 3; ++k) shading_project(&verts[k], &screen[k].x, &screen[k].y);
  }
  size_t changed() const {
    size_t n = 0;
    for (size_t i = 0; i < pixel_count(); ++i) n += viewport.frame_buffer[i] != BASE;
    return n;
  }
};

}  // namespace

// Front-only faces: drawn when clockwise in a direct view and, because a
// mirrored view emits c, b, a, when counter-clockwise behind a mirror.
TEST_F(ShadingTest, FacesKeepTheirWindingThroughTheMirrorParity) {
  TexCoord uv[3] = {{0, 0}, {2560, 0}, {0, 2560}};
  float shade[3] = {65280, 65280, 65280};
  uint8_t none[3] = {0, 0, 0};
  CubeHighlight highlight[2] = {{none, uv}, {none, uv}};
  float aniso0[3] = {0, 0, 0}, aniso1[3] = {0, 0, 0};
  float* aniso[2] = {aniso0, aniso1};

  struct Case {
    bool clockwise;
    int32_t depth;
    bool drawn;
  } cases[] = {{true, 0, true}, {true, 1, false}, {false, 0, false}, {false, 1, true}};
  for (int32_t kind = 0; kind < 3; ++kind) {
    for (const Case& c : cases) {
      triangle(c.clockwise);
      fill(BASE);
      mirror_depth = c.depth;
      CubeFaceItem cube{nullptr, draw_cube_face, &screen[0], &screen[1], &screen[2], uv, shade, &face, highlight};
      AnisoFaceItem an{nullptr, draw_aniso_face, &screen[0], &screen[1], &screen[2], &face, aniso};
      FlatFaceItem flat{nullptr, draw_flat_face, &screen[0], &screen[1], &screen[2], &face, bulb_colour};
      RenderItem* items[3] = {reinterpret_cast<RenderItem*>(&cube), reinterpret_cast<RenderItem*>(&an),
                              reinterpret_cast<RenderItem*>(&flat)};
      uint8_t* top = arena_top;
      items[kind]->draw(items[kind], clip_begin(), clip_end());
      EXPECT_EQ(arena_top, top);
      mirror_depth = 0;
      size_t n = changed();
      if (c.drawn) {
        EXPECT_GT(n, 1000u) << "kind " << kind << " clockwise " << c.clockwise << " depth " << c.depth;
      } else {
        EXPECT_EQ(n, 0u) << "kind " << kind << " clockwise " << c.clockwise << " depth " << c.depth;
      }
    }
  }
}

// A light adds its highlight layer only where all three vertices face it,
// with its own texture and its own coordinates.
TEST_F(ShadingTest, HighlightLayersFollowTheFacingOfAllThreeVertices) {
  light_tex[0] = test_texture([](int32_t c, int32_t) { return packed_rgb(c, 0, 0); });
  light_tex[1] = test_texture([](int32_t c, int32_t) { return packed_rgb(0, 0, c); });
  // Light 0 samples column 40, light 1 column 70, both row 128.
  TexCoord uv0[3] = {{40 * 256 + 128, 128 * 256}, {40 * 256 + 128, 128 * 256}, {40 * 256 + 128, 128 * 256}};
  TexCoord uv1[3] = {{70 * 256 + 128, 128 * 256}, {70 * 256 + 128, 128 * 256}, {70 * 256 + 128, 128 * 256}};
  TexCoord surface_uv[3] = {{0, 0}, {0, 0}, {0, 0}};
  float shade[3] = {0, 0, 0};  // the surface texture leaves the frame as it is

  struct Case {
    uint8_t facing0[3], facing1[3];
    PackedPixel added;
  } cases[] = {
      {{1, 1, 1}, {1, 1, 1}, packed_rgb(40, 0, 70)},
      {{1, 0, 1}, {1, 1, 1}, packed_rgb(0, 0, 70)},
      {{1, 1, 1}, {1, 1, 0}, packed_rgb(40, 0, 0)},
      {{0, 1, 1}, {0, 1, 1}, 0},
  };
  triangle(true);
  for (Case& c : cases) {
    CubeHighlight highlight[2] = {{c.facing0, uv0}, {c.facing1, uv1}};
    CubeFaceItem item{nullptr, draw_cube_face, &screen[0], &screen[1], &screen[2], surface_uv, shade, &face, highlight};
    fill(BASE);
    draw_cube_face(reinterpret_cast<RenderItem*>(&item), clip_begin(), clip_end());
    EXPECT_EQ(pixel(100, 100), BASE + c.added) << "case with added " << std::hex << c.added;
  }
}

// The sprite shows the texture's central texels with u (here the column)
// growing upwards and v (the row) growing to the right.
TEST_F(ShadingTest, GlowSpriteIsOrientedAndClipped) {
  PackedPixel* tex = test_texture([](int32_t c, int32_t r) { return packed_rgb(c, r, 0); });
  GlowItem glow{nullptr, draw_glow, 0, 0, tex, 40};
  fill(0);
  draw_glow(reinterpret_cast<RenderItem*>(&glow), clip_begin(), clip_end());
  int32_t cx = static_cast<int32_t>(viewport.center_x), cy = static_cast<int32_t>(viewport.center_y);
  auto red = [](PackedPixel p) { return static_cast<int32_t>(p & 0x3FF); };
  auto green = [](PackedPixel p) { return static_cast<int32_t>((p >> 11) & 0x3FF); };
  PackedPixel top_left = pixel(cx - 35, cy - 35), bottom_right = pixel(cx + 34, cy + 34);
  EXPECT_GT(red(top_left), 170);
  EXPECT_LT(green(top_left), 86);
  EXPECT_LT(red(bottom_right), 86);
  EXPECT_GT(green(bottom_right), 170);
  EXPECT_EQ(pixel(cx - 45, cy), 0u);
  EXPECT_EQ(pixel(cx + 45, cy), 0u);

  struct Case {
    float sx, sy;
    bool drawn;
  } cases[] = {{-viewport.center_x, 0, true}, {0, viewport.center_y, true},
               {-viewport.center_x - 45, 0, false}, {viewport.center_x + 45, 0, false}};
  for (const Case& c : cases) {
    GlowItem g{nullptr, draw_glow, c.sx, c.sy, tex, 40};
    fill(MARKER_FILL);
    draw_glow(reinterpret_cast<RenderItem*>(&g), clip_begin(), clip_end());
    size_t drawn = 0, ring = 0;
    for (int32_t y = 0; y < viewport.height; ++y)
      for (int32_t x = 0; x < viewport.width; ++x) {
        bool d = pixel(x, y) != MARKER_FILL;
        drawn += d;
        ring += d && (x == 0 || y == 0 || x == viewport.width - 1 || y == viewport.height - 1);
      }
    EXPECT_EQ(drawn > 0, c.drawn) << c.sx << " " << c.sy;
    EXPECT_EQ(ring, 0u);
  }
}
