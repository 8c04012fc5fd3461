#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/display.h"
#include "display/row_convert.h"

namespace {

struct Layout {
  const char* name;
  RowConverter convert;
  int32_t bits;
  uint32_t red_mask, green_mask, blue_mask;
};

const Layout layouts[] = {
    {"x8r8g8b8", convert_row_x8r8g8b8, 32, 0xFF0000, 0xFF00, 0xFF},
    {"x8b8g8r8", convert_row_x8b8g8r8, 32, 0xFF, 0xFF00, 0xFF0000},
    {"r8g8b8", convert_row_r8g8b8, 24, 0xFF0000, 0xFF00, 0xFF},
    {"b8g8r8", convert_row_b8g8r8, 24, 0xFF, 0xFF00, 0xFF0000},
    {"r5g6b5", convert_row_r5g6b5, 16, 0xF800, 0x7E0, 0x1F},
    {"b5g6r5", convert_row_b5g6r5, 16, 0x1F, 0x7E0, 0xF800},
};

// The destination bytes of one pixel, placed by the layout's masks: each
// 8-bit channel truncated to the width of its mask and shifted to the mask's
// lowest bit, stored little-endian in bits / 8 bytes.
std::vector<uint8_t> expected_pixel(const Layout& l, uint32_t src) {
  const uint32_t channel[3] = {(src >> 16) & 0xFF, (src >> 8) & 0xFF, src & 0xFF};
  const uint32_t masks[3] = {l.red_mask, l.green_mask, l.blue_mask};
  uint32_t value = 0;
  for (int c = 0; c < 3; ++c) {
    const int low = __builtin_ctz(masks[c]);
    const int width = __builtin_popcount(masks[c]);
    value |= (channel[c] >> (8 - width)) << low;
  }
  std::vector<uint8_t> bytes;
  if (l.bits == 32 && l.red_mask == 0xFF0000) value = src;  // the plain copy keeps the whole dword
  for (int b = 0; b < l.bits / 8; ++b) bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
  return bytes;
}

uint32_t test_pixel(int i) {
  // Distinct channels in every pixel, covering low and high bits of each.
  const uint32_t r = (i * 37 + 11) & 0xFF, g = (i * 101 + 200) & 0xFF, b = (i * 59 + 3) & 0xFF;
  return (r << 16) | (g << 8) | b;
}

}  // namespace

TEST(RowConvert, EveryLayoutByteExactForEveryWidthAndLeavesTheRestAlone) {
  const int32_t widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 31, 33, 801};
  for (const Layout& l : layouts) {
    for (int32_t width : widths) {
      SCOPED_TRACE(testing::Message() << l.name << " width " << width);
      std::vector<uint32_t> src(width);
      for (int32_t i = 0; i < width; ++i) src[i] = test_pixel(i);
      src[0] = 0xFFFFFF;
      if (width > 1) src[1] = 0x010204;  // bits the 5- and 6-bit channels drop
      const size_t bytes = static_cast<size_t>(width) * (l.bits / 8);
      std::vector<uint8_t> dst(bytes + 16, 0xAB);
      l.convert(src.data(), dst.data() + 1, width);  // odd destination address
      EXPECT_EQ(dst[0], 0xAB);
      for (int32_t i = 0; i < width; ++i) {
        const std::vector<uint8_t> want = expected_pixel(l, src[i]);
        for (size_t b = 0; b < want.size(); ++b) {
          ASSERT_EQ(dst[1 + i * want.size() + b], want[b]) << "pixel " << i << " byte " << b;
        }
      }
      for (size_t b = bytes + 1; b < dst.size(); ++b) ASSERT_EQ(dst[b], 0xAB) << "past the row at " << b;
    }
  }
}

TEST(RowConvert, ExchangedRedAndBlueComeFromTheirOwnPixel) {
  const uint32_t src[5] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456, 0x00ABCDEF};
  uint32_t dst[5];
  convert_row_x8b8g8r8(src, reinterpret_cast<uint8_t*>(dst), 5);
  const uint32_t want[5] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00563412, 0x00EFCDAB};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dst[i], want[i]) << i;

  uint8_t rgb[15];
  convert_row_b8g8r8(src, rgb, 5);
  EXPECT_EQ(rgb[9], 0x12);  // R, G, B in memory
  EXPECT_EQ(rgb[10], 0x34);
  EXPECT_EQ(rgb[11], 0x56);
  convert_row_r8g8b8(src, rgb, 5);
  EXPECT_EQ(rgb[12], 0xEF);  // B, G, R in memory
  EXPECT_EQ(rgb[13], 0xCD);
  EXPECT_EQ(rgb[14], 0xAB);
}

TEST(RowConvert, ZeroPixelsWriteNothing) {
  const uint32_t src[1] = {0x00FFFFFF};
  for (const Layout& l : layouts) {
    uint8_t dst[8];
    std::memset(dst, 0x5A, sizeof dst);
    l.convert(src, dst, 0);
    for (uint8_t b : dst) EXPECT_EQ(b, 0x5A) << l.name;
  }
}

TEST(PickRowConverter, ExactMasksOnly) {
  for (const Layout& l : layouts) {
    EXPECT_EQ(dd_pick_row_converter(l.bits, l.red_mask, l.green_mask, l.blue_mask), l.convert) << l.name;
  }
  struct Refused {
    int32_t bits;
    uint32_t r, g, b;
  };
  const Refused refused[] = {
      {16, 0x7C00, 0x3E0, 0x1F},     // 5-5-5
      {16, 0x1F, 0x3E0, 0x7C00},     // 5-5-5, blue high
      {15, 0x7C00, 0x3E0, 0x1F},
      {8, 0, 0, 0},                  // palettised
      {32, 0xFF0000, 0xFF, 0xFF00},  // green and blue exchanged
      {32, 0x3FF00000, 0xFFC00, 0x3FF},  // 10-bit channels
      {24, 0xF800, 0x7E0, 0x1F},     // 16-bit masks at the wrong depth
      {32, 0xFF00, 0xFF0000, 0xFF000000},
  };
  for (size_t i = 0; i < sizeof(refused) / sizeof(refused[0]); ++i) {
    const Refused& r = refused[i];
    EXPECT_EQ(dd_pick_row_converter(r.bits, r.r, r.g, r.b), nullptr) << i;
  }
}
