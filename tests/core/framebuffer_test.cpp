/*
 * Checks the way from packed pixels to display words, the brightness tables, the viewport set up
 * for a frame size, and the clearing of a frame. Presentation goes through channel_lut, which has
 * to be rebuilt after the shifts in display_desc change, and viewport_init needs an arena with
 * room for its table and frame. The arena, descriptor, tables, viewport and worker count are
 * global, so tests that change them rely on the fixture or on their own last lines to restore
 * them.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "core/arena.h"
#include "core/workers.h"
#include "display/display_desc.h"
#include "display/framebuffer.h"

namespace {

class FrameBufferTest : public testing::Test {
 protected:
  // Sets the shifts anew for each test, since TearDown leaves them as the test did, and before the
  // table is built from them. The 4 MiB hold the 640 by 480 viewport: 1,228,800 bytes of frame and
  // 2,564 of reciprocals.
  void SetUp() override {
    arena_shutdown();
    arena_init(4 << 20);
    display_desc.red_shift = 16;
    display_desc.green_shift = 8;
    display_desc.blue_shift = 0;
    build_channel_lut();
  }
  void TearDown() override { arena_shutdown(); }
};

// Presents a frame of one pixel with whatever channel_lut holds at the time. The output starts as
// a marker value, so a pixel that was never written does not pass for black.
uint32_t present_one(PackedPixel p) {
  PackedPixel frame[1] = {p};
  uint32_t out[1] = {0xDEADBEEF};
  DisplayDesc d{4, 1, 1, out, 16, 8, 0};
  fb_present(frame, &d, channel_lut);
  return out[0];
}

}  // namespace

TEST_F(FrameBufferTest, PresentSaturatesEachChannelAndIgnoresGuardBits) {
  struct Case {
    PackedPixel p;
    uint32_t want;
  };
  const Case cases[] = {
      {packed_rgb(300, 0, 1023), 0xFF00FF},
      {packed_rgb(255, 255, 255), 0xFFFFFF},
      {packed_rgb(256, 1, 0), 0xFF0100},
      {packed_rgb(12, 34, 56), 0x0C2238},
      {packed_rgb(1024, 7, 9), 0x000709},          // red total 1024: only its guard bit
      {packed_rgb(5, 1024, 9), 0x050009},          // green total 1024
      {packed_rgb(5, 7, 0) | (1u << 21), 0x050700},  // guard bit 21 alone
      {packed_rgb(2047, 3, 4), 0xFF0304},          // 2047: guard bit plus 1023, shows as 255
      {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(present_one(c.p), c.want) << std::hex << c.p;
  // The same pixels side by side in one row, four and more at a time.
  const size_t n = sizeof(cases) / sizeof(cases[0]);
  // Three rounds of nine make 27 pixels: six groups of four and three left over. As nine is odd,
  // each case also lands on three different places within a group.
  std::vector<PackedPixel> row;
  for (int rep = 0; rep < 3; ++rep) {
    for (const Case& c : cases) row.push_back(c.p);
  }
  std::vector<uint32_t> out(row.size(), 0xDEADBEEF);
  DisplayDesc d{static_cast<int32_t>(row.size() * 4), static_cast<int32_t>(row.size()), 1, out.data(), 16, 8, 0};
  fb_present(row.data(), &d, channel_lut);
  for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(out[i], cases[i % n].want) << i;
}

TEST_F(FrameBufferTest, PresentFollowsRowsAndPitchForOddWidths) {
  const int32_t w = 7, h = 3;
  std::vector<PackedPixel> frame(w * h);
  // Green runs from 1000 down to 400 and saturates throughout, red saturates from i = 7 (280), and
  // blue stays at most 20.
  for (int32_t i = 0; i < w * h; ++i) frame[i] = packed_rgb(i * 40, 1000 - i * 30, i);
  // A staging pitch wider than the row: the bytes between rows stay untouched.
  const int32_t pitch = w * 4 + 8;
  // The pitch is in bytes: 36 make nine words a row, seven pixels and two of padding that must
  // keep the fill value.
  std::vector<uint32_t> staging(pitch / 4 * h, 0x12345678);
  DisplayDesc d{pitch, w, h, staging.data(), 16, 8, 0};
  fb_present(frame.data(), &d, channel_lut);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t i = r * w + x;
      const uint32_t want = (std::min(i * 40, 255) << 16) | (std::min(1000 - i * 30, 255) << 8) | std::min(i, 255);
      ASSERT_EQ(staging[r * pitch / 4 + x], want) << r << "," << x;
    }
    EXPECT_EQ(staging[r * pitch / 4 + w], 0x12345678u);
    EXPECT_EQ(staging[r * pitch / 4 + w + 1], 0x12345678u);
  }
}

TEST_F(FrameBufferTest, ChannelLutPlacesByTheDescriptorShifts) {
  display_desc.red_shift = 0;
  display_desc.green_shift = 8;
  display_desc.blue_shift = 16;
  build_channel_lut();
  // The descriptor in present_one still says 16, 8, 0, so the swapped result shows that the order
  // of a lone pixel comes from the table.
  EXPECT_EQ(present_one(packed_rgb(0x11, 0x22, 0x33)), 0x332211u);
  // The table is three runs of 1024 entries, for red, green and blue, each value already limited
  // to 255 and shifted into place.
  EXPECT_EQ(channel_lut[1023], 255);
  EXPECT_EQ(channel_lut[1024 + 256], 255 << 8);
  EXPECT_EQ(channel_lut[2048 + 100], 100 << 16);
  // The same table with a descriptor of the same shifts, through whole rows.
  std::vector<PackedPixel> row(11);
  for (size_t i = 0; i < row.size(); ++i) row[i] = packed_rgb(100 * i, 1023 - 90 * i, 30 * i);
  std::vector<uint32_t> out(row.size());
  DisplayDesc d{static_cast<int32_t>(row.size() * 4), static_cast<int32_t>(row.size()), 1, out.data(), 0, 8, 16};
  fb_present(row.data(), &d, channel_lut);
  for (uint32_t i = 0; i < row.size(); ++i) {
    const uint32_t r = std::min(100u * i, 255u), g = std::min(1023u - 90u * i, 255u), b = std::min(30u * i, 255u);
    EXPECT_EQ(out[i], r | (g << 8) | (b << 16)) << i;
  }
}

TEST(ModulateLuts, ScaleClampAndPlaceEachChannel) {
  build_modulate_luts();
  // The channel's ten bits sit above the eight bits of the factor k, so a table has 1024 * 256
  // entries.
  auto at = [](uint32_t c, uint32_t k) { return (c << 8) | k; };
  EXPECT_EQ(modulate_c0[at(1023, 255)], 255u);
  EXPECT_EQ(modulate_c0[at(128, 128)], 64u);
  EXPECT_EQ(modulate_c1[at(200, 255)], 200u << 11);
  EXPECT_EQ(modulate_c0[at(255, 254)], 254u);
  EXPECT_EQ(modulate_c0[at(510, 128)], 255u);  // 256 clamps
  EXPECT_EQ(modulate_c0[at(509, 128)], 255u);  // 255 exactly
  // The expected values fit c * k / 255 with the fraction dropped, then limited to 255: 508 * 128
  // / 255 is 254.99 and gives 254.
  EXPECT_EQ(modulate_c0[at(508, 128)], 254u);
  for (uint32_t c = 0; c < 1024; ++c) {
    ASSERT_EQ(modulate_c0[at(c, 0)], 0u);
    ASSERT_EQ(modulate_c0[at(c, 255)], std::min(c, 255u));
    // Steps of 17 reach both ends, 0 and 255.
    for (uint32_t k = 0; k < 256; k += 17) {
      const uint32_t m = modulate_c0[at(c, k)];
      ASSERT_LE(m, 255u);
      ASSERT_EQ(modulate_c1[at(c, k)], m << 11);
      ASSERT_EQ(modulate_c2[at(c, k)], m << 22);
      if (c > 0) {
        ASSERT_GE(m, modulate_c0[at(c - 1, k)]);  // grows with the channel
      }
    }
  }
  // OR-ing the three planes scales a whole pixel.
  const PackedPixel p = packed_rgb(200, 100, 600);
  const uint32_t k = 128;
  // The fields start at bits 0, 11 and 22. Each shift brings one to bits 8 to 17, and the mask
  // drops its neighbours and the guard bits, leaving the low byte free for k. The last channel
  // gives 600 * 128 / 255 = 301, which clamps to 255.
  const PackedPixel scaled = modulate_c0[((p << 8) & 0x3FF00) | k] | modulate_c1[((p >> 3) & 0x3FF00) | k] |
                             modulate_c2[((p >> 14) & 0x3FF00) | k];
  EXPECT_EQ(scaled, packed_rgb(100, 50, 255));
}

TEST_F(FrameBufferTest, ViewportTablesAndClipRectangle) {
  viewport_init(640, 480);
  EXPECT_EQ(viewport.recip[0], 0.0f);
  EXPECT_EQ(viewport.recip[1], 0.0f);
  for (int32_t i = 2; i <= 640; ++i) ASSERT_EQ(viewport.recip[i], static_cast<float>(1.0 / i)) << i;
  EXPECT_EQ(viewport.center_x, 320.0f);
  EXPECT_EQ(viewport.center_y, 240.0f);
  EXPECT_EQ(viewport.aspect_y, static_cast<float>(240.0 * -1.333333 / 320.0));
  // 1.333333 is a little less than 4/3, so the factor stays just short of -1 even as a float.
  EXPECT_GT(viewport.aspect_y, -1.0f);
  // Corners run clockwise from the top left, inset by 1.5 at the left and top and by 0.5 at the
  // right and bottom.
  const float xs[4] = {1.5f, 639.5f, 639.5f, 1.5f}, ys[4] = {1.5f, 1.5f, 479.5f, 479.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(viewport.clip_corners[i].x, xs[i]);
    EXPECT_EQ(viewport.clip_corners[i].y, ys[i]);
  }
  // The frame follows the reciprocal table, zero-filled.
  EXPECT_GE(reinterpret_cast<uint8_t*>(viewport.frame_buffer),
            reinterpret_cast<uint8_t*>(viewport.recip) + 641 * 4);
  for (int32_t i = 0; i < 640 * 480; i += 997) ASSERT_EQ(viewport.frame_buffer[i], 0u);
}

// The 4:3 picture inside frames of every shape; the wide view keeps the
// picture's projection and clips to the whole of a wider frame instead.
TEST_F(FrameBufferTest, ViewportKeepsTheFourByThreePictureOnEveryShape) {
  struct Case {
    int32_t width, height;
    int32_t px, py, pw, ph;  // the picture
  };
  // The spare space is halved on both sides: 1000x500 holds a picture 666 wide, an even number
  // below 666.67, at (1000 - 666) / 2 = 167. At 161x120 the half column is dropped, so the picture
  // starts at 0.
  const Case cases[] = {
      {320, 240, 0, 0, 320, 240},      {800, 600, 0, 0, 800, 600},       {2880, 2160, 0, 0, 2880, 2160},
      {1920, 1080, 240, 0, 1440, 1080}, {1000, 500, 167, 0, 666, 500},    {1280, 1024, 0, 32, 1280, 960},
      {600, 800, 0, 175, 600, 450},    {7680, 4320, 960, 0, 5760, 4320}, {161, 120, 0, 0, 160, 120},
  };
  for (const Case& c : cases) {
    for (int32_t wide = 0; wide <= 1; ++wide) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (wide ? " wide" : ""));
      if (arena_base()) arena_shutdown();
      // Room for the frame and for width + 1 reciprocals: the extra row holds all but the last of
      // these, and the 64 bytes take that one and any alignment. The largest frame needs about 133
      // MB, far more than the fixture's arena.
      arena_init(static_cast<size_t>(c.width) * (c.height + 1) * 4 + 64);
      viewport_wide = wide;
      viewport_init(c.width, c.height);
      EXPECT_EQ(viewport.picture_x, c.px);
      EXPECT_EQ(viewport.picture_y, c.py);
      EXPECT_EQ(viewport.picture_width, c.pw);
      EXPECT_EQ(viewport.picture_height, c.ph);
      // The scale and the vertical factor come from the picture alone.
      EXPECT_EQ(viewport.scale, c.pw * 0.5f);
      EXPECT_EQ(viewport.aspect_y, static_cast<float>(c.ph * 0.5 * -1.333333 / (c.pw * 0.5)));
      // Only frames wider than 4:3 are widened.
      const bool full = (wide && c.pw < c.width) || (c.pw == c.width && c.ph == c.height);
      const double left = full ? 0 : c.px, top = full ? 0 : c.py;
      const double right = full ? c.width : c.px + c.pw, bottom = full ? c.height : c.py + c.ph;
      EXPECT_EQ(viewport.center_x, static_cast<float>((left + right) * 0.5));
      EXPECT_EQ(viewport.center_y, static_cast<float>((top + bottom) * 0.5));
      const double xs[4] = {left + 1.5, right - 0.5, right - 0.5, left + 1.5};
      const double ys[4] = {top + 1.5, top + 1.5, bottom - 0.5, bottom - 0.5};
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(viewport.clip_corners[i].x, static_cast<float>(xs[i]));
        EXPECT_EQ(viewport.clip_corners[i].y, static_cast<float>(ys[i]));
      }
    }
  }
  // The fixture does not reset this flag, so later tests would otherwise get the wide view.
  viewport_wide = 0;
}

// A frame large enough to be presented in chunks by several threads gives
// the staging bytes of one thread.
TEST_F(FrameBufferTest, PresentationOnSeveralThreadsGivesTheSameImage) {
  constexpr int32_t W = 1024, H = 768;
  display_desc.red_shift = 16, display_desc.green_shift = 8, display_desc.blue_shift = 0;
  build_channel_lut();
  std::vector<PackedPixel> frame(static_cast<size_t>(W) * H);
  uint32_t seed = 7;
  for (PackedPixel& p : frame) {
    seed = seed * 1664525u + 1013904223u;
    // Ten bits for each channel, so many values lie above 255 and saturate. The fixed seed gives
    // the same image on each run.
    p = packed_rgb(seed >> 22, (seed >> 12) & 0x3FF, (seed >> 2) & 0x3FF);
  }
  // The marker fill makes a chunk that no thread wrote show up as a difference.
  std::vector<uint32_t> one(static_cast<size_t>(W) * H), many(one.size(), 0xDEADBEEF);
  DisplayDesc d{W * 4, W, H, one.data(), 16, 8, 0};
  ASSERT_EQ(workers_start(1), 1);
  fb_present(frame.data(), &d, channel_lut);
  // Asserting the returned count makes sure the second image really is made with six threads and
  // not with one again.
  ASSERT_EQ(workers_start(6), 6);
  d.pixels = many.data();
  fb_present(frame.data(), &d, channel_lut);
  workers_start(1);
  EXPECT_EQ(one, many);
}

TEST(FrameBufferClear, ClearsWholeWordsOnly) {
  uint32_t words[4] = {1, 2, 3, 4};
  // The size is in bytes: 10 cover two whole words, and the two bytes left over do not touch the
  // third. A size of 3 clears nothing.
  fb_clear(words, 10);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 3u);
  fb_clear(words, 3);
  EXPECT_EQ(words[2], 3u);
}
