#include <gtest/gtest.h>

#include <vector>

#include "music/render.h"
#include "music_support.h"

extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {

using xmw::Cell;

std::vector<uint8_t> two_order_module() {
  xmw::Module m = test_module();
  m.tempo = 3;
  m.orders = {0, 1, 0};
  m.restart = 1;
  m.patterns = {xmw::make_pattern(4, 1), xmw::make_pattern(2, 1)};
  m.patterns[0].cells[0] = Cell{49, 1, 0, 0, 0};
  m.patterns[0].cells[1] = Cell{0, 0, 0, 0xE, 0x60};
  m.patterns[0].cells[2] = Cell{0, 0, 0, 0xE, 0x61};  // rows 1 and 2 twice
  m.patterns[1].cells[1] = Cell{0, 0, 0, 0xF, 0x64};  // BPM 100 from the last row of order 1
  m.instruments.push_back(one_sample(dc_sample(40, 100)));
  return xmw::xm_write(m);
}

TEST(Render, OnePassOfTheOrdersInFrames) {
  const std::vector<uint8_t> bytes = two_order_module();
  ASSERT_TRUE(music_render_begin(bytes.data(), static_cast<uint32_t>(bytes.size())));
  // Order 0: 6 rows (with the loop), order 1: 2 rows, order 2: 6 rows, 3 ticks each;
  // BPM 100 from the second row of order 1 on.
  const uint32_t expected = 6 * 3 * 882 + 1 * 3 * 882 + 1 * 3 * 1103 + 6 * 3 * 1103;
  EXPECT_EQ(music_render_song_frames(), expected);
}

TEST(Render, AskingTheLengthDoesNotDisturbTheStream) {
  const std::vector<uint8_t> bytes = two_order_module();
  ASSERT_TRUE(music_render_begin(bytes.data(), static_cast<uint32_t>(bytes.size())));
  std::vector<int16_t> whole(2 * 5000);
  music_render_frames(whole.data(), 5000);

  ASSERT_TRUE(music_render_begin(bytes.data(), static_cast<uint32_t>(bytes.size())));
  std::vector<int16_t> pieces(2 * 5000);
  music_render_frames(pieces.data(), 1234);
  EXPECT_GT(music_render_song_frames(), 0u);
  music_render_frames(pieces.data() + 2 * 1234, 1);
  music_render_frames(pieces.data() + 2 * 1235, 5000 - 1235);
  EXPECT_EQ(pieces, whole);
  bool sound = false;
  for (int16_t v : whole) sound = sound || v != 0;
  EXPECT_TRUE(sound);
}

TEST(Render, RefusedModuleRendersSilence) {
  std::vector<uint8_t> bytes = two_order_module();
  bytes[0] = 'e';
  EXPECT_FALSE(music_render_begin(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(music_render_song_frames(), 0u);
  std::vector<int16_t> out(2 * 2000, 1);
  music_render_frames(out.data(), 2000);
  for (int16_t v : out) ASSERT_EQ(v, 0);
}

// Seeks in an order that reaches each target from behind and from ahead,
// from where the stream stands and from a restart point, on block and
// restart-point edges and between them: after each, the stream goes on with
// the very samples of a rendering from the start.
TEST(Render, ASeekGoesOnWithTheSamplesOfTheWholeRendering) {
  constexpr uint32_t block = 884, restart = 256 * block, after = 2000;
  constexpr uint32_t second = 44100;
  const uint32_t targets[] = {0,           1,           block - 1,       block,       block + 1,
                              restart - 1, restart,     restart + 1,     30 * second, 10 * second + 7,
                              60 * second + 17, 2 * restart + 3, 60 * second + 17, 5 * second, 0};
  uint32_t furthest = 0;
  for (uint32_t t : targets) furthest = std::max(furthest, t);
  ASSERT_TRUE(music_render_begin(embedded_module, embedded_module_size));
  std::vector<int16_t> whole(2 * static_cast<size_t>(furthest + after));
  music_render_frames(whole.data(), furthest + after);

  ASSERT_TRUE(music_render_begin(embedded_module, embedded_module_size));
  std::vector<int16_t> got(2 * after);
  for (uint32_t t : targets) {
    music_render_seek(t);
    music_render_frames(got.data(), after);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + 2 * static_cast<size_t>(t))) << "seek to " << t;
  }
  bool sound = false;
  for (size_t i = 2 * 60 * second; i < 2 * (60 * second + after); ++i) sound = sound || whole[i] != 0;
  EXPECT_TRUE(sound);
}

}  // namespace
