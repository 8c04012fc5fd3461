#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/workers.h"
#include "display/display.h"
#include "display/display_desc.h"
#include "platform/display_device.h"
#include "platform/headless/headless_display.h"

namespace {

class DisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    headless_display_reset();
    windowed = 0;
    app_active = 0;
    quit_requested = 0;
    row_converter = nullptr;
    dd_surfaces_ready = 0;
    desc = DisplayDesc{0, 0, 0, nullptr, 0, 0, 0};
  }

  int open(int32_t width, int32_t height, int32_t in_window) {
    windowed = in_window;
    desc.width = width;
    desc.height = height;
    return display_open(&desc, 1);
  }

  // Fills the staging image with a pattern and runs one frame.
  int frame() {
    for (int32_t i = 0; i < desc.width * desc.height; ++i) desc.pixels[i] = 0x00102030u + static_cast<uint32_t>(i);
    return dd_update(desc.pixels);
  }

  static void push(int32_t kind, int32_t key = 0, int32_t active = 0) {
    headless_display_push_event(PlatEvent{kind, key, active});
  }

  const HeadlessDisplayState& state() { return *headless_display_state(); }

  DisplayDesc desc{};
};

}  // namespace

TEST_F(DisplayTest, WindowedOpensTheClientAreaAtTenTenWithStagingReady) {
  ASSERT_EQ(open(320, 240, 1), 1);
  EXPECT_TRUE(state().window_open);
  EXPECT_FALSE(state().fullscreen);
  EXPECT_STREQ(state().caption, "Tarnis Win32 by ombry/Veldane");
  EXPECT_EQ(state().client_width, 320);
  EXPECT_EQ(state().client_height, 240);
  EXPECT_EQ(state().window_x, 10);
  EXPECT_EQ(state().window_y, 10);
  EXPECT_TRUE(state().cursor_arrow);
  EXPECT_EQ(state().surface_width, 320);
  EXPECT_EQ(state().surface_height, 240);
  EXPECT_EQ(state().mode_request_count, 0);  // a window never changes the mode
  EXPECT_TRUE(state().screen_saver_disabled);
  EXPECT_EQ(desc.pitch, 320 * 4);
  EXPECT_EQ(desc.red_shift, 16);
  EXPECT_EQ(desc.green_shift, 8);
  EXPECT_EQ(desc.blue_shift, 0);
  EXPECT_EQ(screen_width, 320);
  EXPECT_EQ(screen_height, 240);
  ASSERT_NE(desc.pixels, nullptr);
  for (int32_t i = 0; i < 320 * 240; ++i) ASSERT_EQ(desc.pixels[i], 0u);
  EXPECT_EQ(row_converter, convert_row_x8r8g8b8);
}

TEST_F(DisplayTest, FullscreenFallsBackThroughDepthsAndBackBuffers) {
  struct Case {
    uint32_t depths;        // offered: 32 -> 4, 24 -> 2, 16 -> 1
    int32_t max_back_buffers;
    int result;
    std::vector<int32_t> mode_requests;
    std::vector<int32_t> chain_requests;
    int32_t mode_bits;
  };
  const Case cases[] = {
      {4 | 2 | 1, 2, 1, {32}, {2}, 32},
      {2 | 1, 2, 1, {32, 24}, {2}, 24},
      {1, 1, 1, {32, 24, 16}, {2, 1}, 16},
      {0, 2, 0, {32, 24, 16}, {}, 0},
      {4, 0, 0, {32}, {2, 1}, 32},
  };
  for (const Case& c : cases) {
    SetUp();
    headless_display_offer_depths(c.depths);
    headless_display_max_back_buffers(c.max_back_buffers);
    SCOPED_TRACE(testing::Message() << "depths " << c.depths << " back buffers " << c.max_back_buffers);
    EXPECT_EQ(open(640, 480, 0), c.result);
    EXPECT_TRUE(state().fullscreen);
    EXPECT_TRUE(state().cursor_hidden);
    EXPECT_EQ(std::vector<int32_t>(state().mode_requests, state().mode_requests + state().mode_request_count),
              c.mode_requests);
    EXPECT_EQ(std::vector<int32_t>(state().chain_requests, state().chain_requests + state().chain_request_count),
              c.chain_requests);
    EXPECT_EQ(state().mode_bits, c.mode_bits);
    if (c.result) {
      EXPECT_EQ(state().mode_width, 640);
      EXPECT_EQ(state().mode_height, 480);
      EXPECT_EQ(state().back_buffers, c.chain_requests.back());
    }
  }
}

TEST_F(DisplayTest, LayoutsWithoutAConverterAndRefusedWindowsFailTheOpen) {
  headless_display_set_format(PlatPixelFormat{16, 0x7C00, 0x3E0, 0x1F, true});
  EXPECT_EQ(open(320, 240, 1), 0);
  EXPECT_EQ(row_converter, nullptr);
  EXPECT_FALSE(state().screen_saver_disabled);
  EXPECT_NE(std::strstr(dd_failure, "no row converter for the display's 16-bit layout"), nullptr) << dd_failure;

  SetUp();
  headless_display_set_format(PlatPixelFormat{32, 0xFF0000, 0xFF00, 0xFF, false});  // masks, but not RGB
  EXPECT_EQ(open(320, 240, 0), 0);

  SetUp();
  headless_display_refuse_window(true);
  EXPECT_EQ(open(320, 240, 1), 0);
  EXPECT_EQ(open(320, 240, 0), 0);

  SetUp();
  headless_display_available(false);
  EXPECT_EQ(open(320, 240, 1), 0);
  EXPECT_FALSE(state().window_open);
}

// Every row through the converter into the surface at its pitch; a frame
// large enough to be shared out among render threads gives the same bytes.
TEST_F(DisplayTest, FrameIsConvertedRowByRowThroughTheSurfacePitch) {
  struct Case {
    PlatPixelFormat format;
    RowConverter converter;
    int32_t bytes, width, height, threads;
  } cases[] = {
      {{16, 0xF800, 0x7E0, 0x1F, true}, convert_row_r5g6b5, 2, 7, 3, 1},
      {{16, 0xF800, 0x7E0, 0x1F, true}, convert_row_r5g6b5, 2, 1000, 600, 4},
      {{24, 0xFF0000, 0xFF00, 0xFF, true}, convert_row_r8g8b8, 3, 1001, 700, 5},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.threads << " threads");
    ASSERT_EQ(workers_start(c.threads), c.threads);
    headless_display_set_format(c.format);
    ASSERT_EQ(open(c.width, c.height, 1), 1);
    EXPECT_EQ(row_converter, c.converter);
    ASSERT_EQ(frame(), 1);
    EXPECT_EQ(state().locks, 1);
    EXPECT_EQ(state().unlocks, 1);
    EXPECT_EQ(state().blits, 1);
    EXPECT_EQ(state().flips, 0);
    const int32_t pitch = state().pitch;
    ASSERT_GT(pitch, c.width * c.bytes);  // the headless surface pads its rows
    const uint8_t* shown = headless_display_shown();
    for (int32_t r = 0; r < c.height; ++r) {
      for (int32_t x = 0; x < c.width; ++x) {
        uint8_t want[4] = {0, 0, 0, 0};
        c.converter(&desc.pixels[r * c.width + x], want, 1);
        ASSERT_EQ(std::memcmp(&shown[r * pitch + c.bytes * x], want, c.bytes), 0) << r << "," << x;
      }
      for (int32_t b = c.width * c.bytes; b < pitch; ++b) ASSERT_EQ(shown[r * pitch + b], 0xCD) << "row padding written";
    }
  }
  workers_start(1);
}

TEST_F(DisplayTest, FailedLockDropsThatFrameOnly) {
  ASSERT_EQ(open(8, 2, 1), 1);
  headless_display_fail_locks(1);
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(state().blits, 0);
  EXPECT_EQ(state().unlocks, 0);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(state().blits, 1);
  EXPECT_EQ(state().failed_locks, 1);
  EXPECT_EQ(state().locks, 1);
  EXPECT_EQ(state().restores, 2);  // restored before every lock attempt
}

TEST_F(DisplayTest, InactiveFullscreenShowsNothingUntilActiveAgain) {
  ASSERT_EQ(open(8, 2, 0), 1);
  EXPECT_EQ(app_active, 0);
  ASSERT_EQ(frame(), 1);  // the start-up activation arrives with the first frame
  EXPECT_EQ(app_active, 1);
  EXPECT_EQ(state().flips, 1);

  push(PLAT_EVENT_ACTIVATE, 0, 0);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(app_active, 0);
  EXPECT_EQ(state().flips, 1);
  EXPECT_EQ(state().locks, 1);
  EXPECT_EQ(state().restores, 1);

  push(PLAT_EVENT_ACTIVATE, 0, 1);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(state().flips, 2);
  EXPECT_EQ(state().blits, 0);
}

TEST_F(DisplayTest, WindowIgnoresActivationAndRepaintsOnPaint) {
  ASSERT_EQ(open(8, 2, 1), 1);
  push(PLAT_EVENT_ACTIVATE, 0, 0);
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(app_active, 0);
  EXPECT_EQ(state().blits, 1);  // shown although "inactive": windows always draw
  push(PLAT_EVENT_PAINT);
  push(PLAT_EVENT_PAINT);
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(state().blits, 4);  // two repaints, then the frame
  EXPECT_EQ(state().locks, 2);

  SetUp();
  ASSERT_EQ(open(8, 2, 0), 1);
  push(PLAT_EVENT_PAINT);
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(state().blits, 0);
  EXPECT_EQ(state().flips, 1);
}

TEST_F(DisplayTest, EscapeAndCloseRequestTheEndOtherKeysDoNot) {
  struct Case {
    PlatEvent event;
    int32_t quit;
  };
  const Case cases[] = {
      {{PLAT_EVENT_KEY_DOWN, 0x1B, 0}, 1},
      {{PLAT_EVENT_KEY_DOWN, 0x11B, 0}, 1},  // only the low byte counts
      {{PLAT_EVENT_KEY_DOWN, 0x0D, 0}, 0},
      {{PLAT_EVENT_KEY_DOWN, 0, 0}, 0},
      {{PLAT_EVENT_KEY_DOWN, 0x1C, 0}, 0},
      {{PLAT_EVENT_CLOSE, 0, 0}, 1},
      {{PLAT_EVENT_PAINT, 0, 0}, 0},
      {{PLAT_EVENT_ACTIVATE, 0, 0}, 0},
  };
  for (int32_t in_window = 0; in_window < 2; ++in_window) {
    for (const Case& c : cases) {
      SetUp();
      ASSERT_EQ(open(4, 1, in_window), 1);
      headless_display_push_event(c.event);
      frame();
      EXPECT_EQ(quit_requested, c.quit) << "kind " << c.event.kind << " key " << c.event.key << " windowed "
                                        << in_window;
    }
  }
  // The request stays once made.
  SetUp();
  ASSERT_EQ(open(4, 1, 1), 1);
  push(PLAT_EVENT_CLOSE);
  frame();
  frame();
  EXPECT_EQ(quit_requested, 1);
}

TEST_F(DisplayTest, BlitBeforeTheSurfacesExistDoesNothing) {
  dd_blit_window();
  EXPECT_EQ(state().blits, 0);
  ASSERT_EQ(open(4, 1, 1), 1);
  dd_blit_window();
  EXPECT_EQ(state().blits, 1);
}
