#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include "display/framebuffer.h"
#include "display/overlay.h"
#include "display/pictures.h"

namespace {

constexpr PackedPixel GUARD = 0xDEADBEEF;

// A frame of the given size with guard words before and after it, bound to
// the viewport the overlay routines draw into.
struct TestFrame {
  int w, h;
  std::vector<PackedPixel> storage;
  static constexpr int pad = 4096;
  TestFrame(int w_, int h_) : w(w_), h(h_), storage(w_ * h_ + 2 * pad, GUARD) {
    clear();
    bind();
  }
  void bind() {
    viewport.width = w;
    viewport.height = h;
    viewport.picture_x = viewport.picture_y = 0;
    viewport.picture_width = w;
    viewport.picture_height = h;
    viewport.frame_buffer = storage.data() + pad;
  }
  void clear() { std::fill(storage.begin() + pad, storage.end() - pad, 0u); }
  PackedPixel at(int x, int y) const { return storage[pad + y * w + x]; }
  bool guards_intact() const {
    for (int i = 0; i < pad; ++i) {
      if (storage[i] != GUARD || storage[storage.size() - 1 - i] != GUARD) return false;
    }
    return true;
  }
};

PackedPixel colour_of(const Picture& pic, int sx, int sy) {
  const uint8_t* c = pic.palette + 3 * pic.pixels[sy * pic.width + sx];
  return packed_rgb(c[0], c[1], c[2]);
}

void place(OverlayPlacement* p, int x, int y, const Picture& pic) {
  const int32_t size[2] = {pic.width, pic.height};
  overlay_place(p, x, y, size);
}

class Overlay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fesetround(FE_DOWNWARD);
    pictures_load();
  }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

TEST_F(Overlay, BackdropScalesByWholePixels) {
  struct Case {
    int w, h, scale;
  } cases[] = {{320, 240, 1}, {640, 480, 2}};
  for (const Case& c : cases) {
    TestFrame f(c.w, c.h);
    OverlayPlacement p;
    place(&p, 0, 0, pic_backdrop);
    EXPECT_EQ(p.w, 196 * c.scale);
    EXPECT_EQ(p.h, 240 * c.scale);
    overlay_add(&p, pic_backdrop.palette, pic_backdrop.pixels);
    for (int y = 0; y < p.h; y += 7) {
      for (int x = 0; x < p.w; x += 5) {
        ASSERT_EQ(f.at(x, y), colour_of(pic_backdrop, x / c.scale, y / c.scale)) << c.w << " at " << x << "," << y;
      }
    }
    // Right of the backdrop nothing is drawn.
    EXPECT_EQ(f.at(p.w, 10), 0u);
    EXPECT_TRUE(f.guards_intact());
  }
}

TEST_F(Overlay, LineAt400x300DropsItsLastColumns) {
  TestFrame f(400, 300);
  OverlayPlacement p;
  place(&p, 0, 40, pic_line1);
  EXPECT_EQ(p.y0, 50);
  EXPECT_EQ(p.h, 40);  // rows 50..89
  EXPECT_EQ(p.w, 400);
  EXPECT_EQ(p.src_w * 256 / p.w, 204);
  // The largest source column reached is (399 * 204) >> 8 = 317: 318 and 319 never show.
  EXPECT_EQ((399 * 204) >> 8, 317);
  overlay_keyed(&p, pic_line1.palette, pic_line1.pixels);
  for (int x = 0; x < 400; ++x) {
    EXPECT_EQ(f.at(x, 49), 0u);
    EXPECT_EQ(f.at(x, 90), 0u);
  }
  int drawn = 0;
  for (int y = 50; y < 90; ++y) {
    for (int x = 0; x < 400; ++x) drawn += f.at(x, y) != 0;
  }
  EXPECT_GT(drawn, 500);  // the text is there
  EXPECT_TRUE(f.guards_intact());
}

TEST_F(Overlay, KeyedLineReplacesOnlyItsLetters) {
  TestFrame f(320, 240);
  OverlayPlacement back, line;
  place(&back, 0, 0, pic_backdrop);
  place(&line, 0, 40, pic_line1);
  overlay_add(&back, pic_backdrop.palette, pic_backdrop.pixels);
  overlay_keyed(&line, pic_line1.palette, pic_line1.pixels);
  int letters = 0, through = 0;
  for (int sy = 0; sy < 32; ++sy) {
    for (int sx = 0; sx < 196; ++sx) {
      const int index = pic_line1.pixels[sy * 320 + sx];
      const PackedPixel want = index ? colour_of(pic_line1, sx, sy) : colour_of(pic_backdrop, sx, 40 + sy);
      ASSERT_EQ(f.at(sx, 40 + sy), want);
      (index ? letters : through)++;
    }
  }
  EXPECT_GT(letters, 0);
  EXPECT_GT(through, 0);
}

TEST_F(Overlay, EarlyWindowShowsThePastTheEdgeColumnBlack) {
  // At 640x480 the 96-wide window at x 101 reaches source column 196, one past
  // the picture: those screen columns stay black, nothing else is read.
  TestFrame f(640, 480);
  pictures_intro(0);
  OverlayPlacement p;
  const int32_t size[2] = {96, 80};
  overlay_place(&p, 101, 160, size);
  ASSERT_EQ(101 + ((p.w - 1) * (p.src_w * 256 / p.w) >> 8), 196);
  for (int y = p.y0; y < p.y0 + p.h; ++y) {
    EXPECT_EQ(f.at(p.x0 + p.w - 1, y), 0u);
    EXPECT_EQ(f.at(p.x0 + p.w - 2, y), 0u);
  }
  // The column before them shows the picture's last column.
  EXPECT_EQ(f.at(p.x0 + p.w - 3, p.y0 + 40), colour_of(pic_backdrop, 195, 160 + 20));
}

TEST(PaletteScale, KeepsAtOneAndFloorsAtAHalf) {
  std::fesetround(FE_DOWNWARD);
  uint8_t src[768], dst[768];
  for (int i = 0; i < 768; ++i) src[i] = static_cast<uint8_t>(i * 7);
  src[3] = 235, src[4] = 144, src[5] = 206;
  palette_scale(1.0f, src, dst);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(dst[i], src[i]);
  palette_scale(0.5f, src, dst);
  EXPECT_EQ(dst[3], 117);
  EXPECT_EQ(dst[4], 72);
  EXPECT_EQ(dst[5], 103);
  std::fesetround(FE_TONEAREST);
}

// Whether anything is drawn inside the virtual rectangle (x, y, w, h).
bool drawn_in(const TestFrame& f, int x, int y, int w, int h) {
  for (int r = f.h * y / 240; r < f.h * (y + h) / 240; ++r) {
    for (int c = f.w * x / 320; c < f.w * (x + w) / 320; ++c) {
      if (f.at(c, r) != 0) return true;
    }
  }
  return false;
}

TEST_F(Overlay, IntroPicturesAppearAtTheirTimes) {
  TestFrame early_only(320, 240);
  pictures_intro(0);
  TestFrame f(320, 240);
  struct Case {
    int t;
    bool early, mark, late, banner;
  } cases[] = {{0, true, false, false, false},      {1650, true, false, false, false},
               {1651, true, true, false, false},    {4799, true, true, false, false},
               {4800, false, false, true, false},   {6450, false, false, true, false},
               {6451, false, false, true, true}};
  for (const Case& c : cases) {
    f.clear();
    pictures_intro(c.t);
    SCOPED_TRACE(c.t);
    // Regions that belong to one picture only.
    EXPECT_EQ(drawn_in(f, 101, 191, 78, 49), c.early);  // early window below the late one, left of the mark
    EXPECT_EQ(drawn_in(f, 180, 190, 10, 50), c.mark || c.early);
    EXPECT_EQ(drawn_in(f, 74, 129, 26, 30), c.late);    // late window left of the early one
    EXPECT_EQ(drawn_in(f, 31, 106, 40, 20), c.banner);  // banner left of both windows
    // The mark is added over the early window.
    if (c.mark) {
      EXPECT_NE(f.at(185, 210), early_only.at(185, 210));
    }
  }
}

TEST_F(Overlay, NothingIsDrawnOutsideTheFrameAtAnySize) {
  const int sizes[5][2] = {{320, 240}, {400, 300}, {512, 384}, {640, 480}, {800, 600}};
  for (const auto& s : sizes) {
    TestFrame f(s[0], s[1]);
    for (int t : {0, 2000, 5000, 7000}) pictures_intro(t);
    pictures_end(3000);
    title_fade(1.0f);
    end_fade(0.5f);
    EXPECT_TRUE(f.guards_intact()) << s[0] << "x" << s[1];
  }
}

TEST_F(Overlay, FadesDarkenThePictures) {
  TestFrame full(320, 240), half(320, 240);
  full.bind();
  end_fade(1.0f);
  half.bind();
  end_fade(0.5f);
  TestFrame end(320, 240);
  pictures_end(3000);
  int brighter = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(full.at(x, y), end.at(x, y));  // factor 1 repeats the end screen
      const PackedPixel a = full.at(x, y), b = half.at(x, y);
      ASSERT_LE(b & 0x3FF, a & 0x3FF);
      brighter += (a & 0x3FF) > (b & 0x3FF);
    }
  }
  EXPECT_GT(brighter, 1000);
}

// Above the dialog's sizes the pictures are scaled once with a smooth
// filter: at each source pixel's centre the screen shows that pixel's colour,
// between centres the colours run smoothly instead of in 9 x 9 blocks, the
// keyed lines cover the backdrop only where they have letters, and a fade
// floors each colour byte times its factor. Up to 800 wide nothing changes.
TEST_F(Overlay, LargePicturesAreScaledSmoothlyNotInBlocks) {
  TestFrame small(800, 600);
  pictures_end(3000);
  const std::vector<PackedPixel> blocks(small.storage);
  pictures_prepare();
  small.clear();
  pictures_end(3000);
  EXPECT_EQ(small.storage, blocks) << "800x600 keeps its blocks";

  constexpr int S = 9;  // 2880 x 2160 is nine times 320 x 240
  TestFrame back(2880, 2160), lines(2880, 2160), faded(2880, 2160);
  pictures_prepare();
  back.bind();
  pictures_end(0);
  lines.bind();
  pictures_end(3000);
  faded.bind();
  end_fade(0.5f);
  auto near = [](PackedPixel got, PackedPixel want) {
    for (int shift : {0, 11, 22}) {
      const int g = (got >> shift) & 0x3FF, w = (want >> shift) & 0x3FF;
      if (g < w - 1 || g > w + 1) return false;
    }
    return true;
  };
  // Centres of source pixels: the picture's own colours.
  for (int sy = 0; sy < 240; sy += 3) {
    for (int sx = 0; sx < 196; sx += 5) {
      ASSERT_TRUE(near(back.at(S * sx + S / 2, S * sy + S / 2), colour_of(pic_backdrop, sx, sy))) << sx << "," << sy;
    }
  }
  // No blocks: along rows, neighbours are rarely equal.
  int equal = 0, pairs = 0;
  for (int y = 100; y < 2160; y += 97) {
    for (int x = 1; x < 196 * S; ++x, ++pairs) equal += back.at(x, y) == back.at(x - 1, y);
  }
  EXPECT_LT(equal * 3, pairs) << equal << " of " << pairs << " neighbours are equal";
  // The first line (rows 40..71) over the backdrop: letters where the line
  // has them, the backdrop where it is clear far around.
  int letters = 0, clear = 0;
  for (int sy = 2; sy < 30; ++sy) {
    for (int sx = 2; sx < 194; ++sx) {
      const int X = S * sx + S / 2, Y = S * (40 + sy) + S / 2;
      const int index = pic_line1.pixels[sy * 320 + sx];
      bool all_clear = true;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) all_clear = all_clear && pic_line1.pixels[(sy + dy) * 320 + sx + dx] == 0;
      if (index != 0) {
        ASSERT_TRUE(near(lines.at(X, Y), colour_of(pic_line1, sx, sy))) << "letter at " << sx << "," << sy;
        const PackedPixel c = colour_of(pic_line1, sx, sy);
        const PackedPixel half = packed_rgb((c & 0x3FF) / 2, ((c >> 11) & 0x3FF) / 2, (c >> 22) / 2);
        ASSERT_TRUE(near(faded.at(X, Y), half)) << "faded letter at " << sx << "," << sy;
        ++letters;
      } else if (all_clear) {
        ASSERT_EQ(lines.at(X, Y), back.at(X, Y)) << "clear at " << sx << "," << sy;
        ++clear;
      }
    }
  }
  EXPECT_GT(letters, 100);
  EXPECT_GT(clear, 100);
  EXPECT_TRUE(back.guards_intact() && lines.guards_intact() && faded.guards_intact());
}

}  // namespace
