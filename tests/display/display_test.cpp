#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/workers.h"
#include "display/display.h"
#include "display/display_desc.h"
#include "display/framebuffer.h"
#include "platform/display_device.h"
#include "platform/headless/headless_display.h"

namespace {

class DisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    headless_display_reset();
    windowed = 0;
    app_active = 0;
    window_hidden = 0;
    quit_requested = 0;
    row_converter = nullptr;
    dd_surfaces_ready = 0;
    desc = DisplayDesc{0, 0, 0, nullptr, 0, 0, 0};
    // The saturating channel table for X8R8G8B8, as the show builds it.
    lut.assign(3 * 1024, 0);
    for (int32_t i = 0; i < 1024; ++i) {
      const int32_t v = i < 256 ? i : 255;
      lut[i] = v << 16;
      lut[1024 + i] = v << 8;
      lut[2048 + i] = v;
    }
  }

  int open(int32_t width, int32_t height, int32_t in_window) {
    windowed = in_window;
    desc.width = width;
    desc.height = height;
    const int opened = display_open(&desc, 1);
    frame_buffer.assign(static_cast<size_t>(width) * height, 0);
    return opened;
  }

  // Fills the frame buffer with a pattern (channels up to 1023, so that
  // they saturate) and runs one frame.
  int frame(uint32_t seed = 7) {
    for (PackedPixel& p : frame_buffer) {
      seed = seed * 1664525u + 1013904223u;
      p = packed_rgb(seed >> 22, (seed >> 12) & 0x3FF, (seed >> 2) & 0x3FF);
    }
    return dd_update(frame_buffer.data(), &desc, lut.data());
  }
  void idle() { dd_idle(frame_buffer.data(), &desc, lut.data()); }

  // The frame as fb_present would make its X8R8G8B8 image.
  std::vector<uint32_t> staging_image() {
    std::vector<uint32_t> image(frame_buffer.size());
    DisplayDesc d = desc;
    d.pixels = image.data();
    fb_present(frame_buffer.data(), &d, lut.data());
    return image;
  }

  static void push(int32_t kind, int32_t key = 0, int32_t active = 0) {
    headless_display_push_event(PlatEvent{kind, key, active});
  }

  const HeadlessDisplayState& state() { return *headless_display_state(); }

  DisplayDesc desc{};
  std::vector<ChannelLut> lut;
  std::vector<PackedPixel> frame_buffer;
};

}  // namespace

TEST_F(DisplayTest, WindowedOpensTheClientAreaAtTenTen) {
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
  EXPECT_EQ(desc.pixels, nullptr);  // no staging image: frames go straight into the surface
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
  headless_display_set_format(PlatPixelFormat{16, 0x7C00, 0x3E0, 0x1F, true, 0});
  EXPECT_EQ(open(320, 240, 1), 0);
  EXPECT_EQ(row_converter, nullptr);
  EXPECT_FALSE(state().screen_saver_disabled);
  EXPECT_NE(std::strstr(dd_failure, "no row converter for the display's 16-bit layout"), nullptr) << dd_failure;

  SetUp();
  headless_display_set_format(PlatPixelFormat{32, 0xFF0000, 0xFF00, 0xFF, false, 0});  // masks, but not RGB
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

// The frame goes into the surface at its pitch in one pass, byte for byte as
// its X8R8G8B8 image through the layout's row converter would (with the alpha
// channel, where there is one, filled): for every layout, with the saturating
// table and another one, at widths that are not whole runs of pixels, and on
// several render threads.
TEST_F(DisplayTest, FrameIsConvertedStraightIntoTheSurfaceAsTheRowConverterWould) {
  struct Case {
    PlatPixelFormat format;
    RowConverter converter;
    int32_t bytes, width, height, threads;
  } cases[] = {
      {{32, 0xFF0000, 0xFF00, 0xFF, true, 0}, convert_row_x8r8g8b8, 4, 7, 3, 1},
      {{32, 0xFF0000, 0xFF00, 0xFF, true, 0}, convert_row_x8r8g8b8, 4, 1000, 600, 4},
      {{32, 0xFF, 0xFF00, 0xFF0000, true, 0}, convert_row_x8b8g8r8, 4, 13, 3, 1},
      {{32, 0xFF, 0xFF00, 0xFF0000, true, 0}, convert_row_x8b8g8r8, 4, 1001, 700, 5},
      {{24, 0xFF0000, 0xFF00, 0xFF, true, 0}, convert_row_r8g8b8, 3, 1001, 700, 5},
      {{24, 0xFF, 0xFF00, 0xFF0000, true, 0}, convert_row_b8g8r8, 3, 259, 2, 1},
      {{16, 0xF800, 0x7E0, 0x1F, true, 0}, convert_row_r5g6b5, 2, 7, 3, 1},
      {{16, 0xF800, 0x7E0, 0x1F, true, 0}, convert_row_r5g6b5, 2, 1000, 600, 4},
      {{16, 0x1F, 0x7E0, 0xF800, true, 0}, convert_row_b5g6r5, 2, 515, 3, 1},
      // With an alpha channel, which every pixel fills.
      {{32, 0xFF0000, 0xFF00, 0xFF, true, 0xFF000000}, convert_row_x8r8g8b8, 4, 259, 3, 1},
      {{32, 0xFF, 0xFF00, 0xFF0000, true, 0xFF000000}, convert_row_x8b8g8r8, 4, 259, 3, 1},
  };
  for (const Case& c : cases) {
    for (const bool saturating : {true, false}) {
      SetUp();
      SCOPED_TRACE(testing::Message() << c.format.bits << " bits, red " << std::hex << c.format.red_mask << std::dec
                                      << ", " << c.width << "x" << c.height << ", " << c.threads << " threads"
                                      << (saturating ? "" : ", another table"));
      // Another table: the channels reversed and mixed, so that a route that
      // computed the saturating bytes instead of looking them up shows.
      if (!saturating) {
        for (int32_t i = 0; i < 3 * 1024; ++i) lut[i] = static_cast<ChannelLut>((1023 - i % 1024) * 0x10203 + i);
      }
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
      const std::vector<uint32_t> image = staging_image();
      const uint8_t* shown = headless_display_shown();
      std::vector<uint8_t> want(static_cast<size_t>(c.width) * c.bytes);
      for (int32_t r = 0; r < c.height; ++r) {
        c.converter(&image[static_cast<size_t>(r) * c.width], want.data(), c.width);
        for (size_t b = 3; c.format.alpha_mask && b < want.size(); b += 4) want[b] = 0xFF;
        ASSERT_EQ(std::memcmp(&shown[static_cast<size_t>(r) * pitch], want.data(), want.size()), 0) << "row " << r;
        for (int32_t b = c.width * c.bytes; b < pitch; ++b) ASSERT_EQ(shown[r * pitch + b], 0xCD) << "row padding written";
      }
    }
  }
  workers_start(1);
}

// The screen keeps showing a frame while the next one is drawn into the
// surface, and then shows that one.
TEST_F(DisplayTest, TheShownFrameStaysUntilTheNextIsShown) {
  ASSERT_EQ(open(9, 4, 1), 1);
  const size_t bytes = static_cast<size_t>(state().pitch) * 4;
  ASSERT_EQ(frame(1), 1);
  const std::vector<uint8_t> first(headless_display_shown(), headless_display_shown() + bytes);
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  ASSERT_TRUE(plat_surface_lock(&pixels, &pitch));
  std::memset(pixels, 0x5A, static_cast<size_t>(pitch) * 4);
  EXPECT_EQ(std::vector<uint8_t>(headless_display_shown(), headless_display_shown() + bytes), first);
  plat_surface_unlock();
  plat_blit_window();
  EXPECT_EQ(std::vector<uint8_t>(headless_display_shown(), headless_display_shown() + bytes),
            std::vector<uint8_t>(bytes, 0x5A));
  ASSERT_EQ(frame(2), 1);
  const std::vector<uint8_t> third(headless_display_shown(), headless_display_shown() + bytes);
  EXPECT_NE(third, first);
  EXPECT_EQ(third[0], static_cast<uint8_t>(staging_image()[0]));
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
  // Paints before a frame are answered by that frame.
  push(PLAT_EVENT_PAINT);
  push(PLAT_EVENT_PAINT);
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(state().blits, 2);
  EXPECT_EQ(state().locks, 2);

  SetUp();
  ASSERT_EQ(open(8, 2, 0), 1);
  push(PLAT_EVENT_PAINT);
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(state().blits, 0);
  EXPECT_EQ(state().flips, 1);
}

// Between frames, the held frame is drawn again, once, where the system lost
// it: a window on its paint event, a fullscreen show when it is the active
// one again, a minimised window when it is restored (a paint while out of
// view waits for that).
TEST_F(DisplayTest, IdleShowsTheHeldFrameAgainOnlyWhereItWasLost) {
  struct Case {
    const char* what;
    int32_t in_window;
    int32_t away_kind;  // the event that takes the show out of view (active 0) and back (1); 0: none
  };
  for (const Case c : {Case{"windowed", 1, 0}, Case{"fullscreen", 0, PLAT_EVENT_ACTIVATE},
                       Case{"minimised window", 1, PLAT_EVENT_VISIBLE}}) {
    SetUp();
    SCOPED_TRACE(c.what);
    ASSERT_EQ(open(8, 2, c.in_window), 1);
    ASSERT_EQ(frame(), 1);
    const int32_t& shows = c.in_window ? state().blits : state().flips;
    const size_t bytes = static_cast<size_t>(state().pitch) * 2;
    const std::vector<uint8_t> held(headless_display_shown(), headless_display_shown() + bytes);
    idle();
    idle();
    EXPECT_EQ(shows, 1);
    if (c.away_kind) push(c.away_kind, 0, 0);
    push(PLAT_EVENT_PAINT);
    idle();
    EXPECT_EQ(shows, c.away_kind ? 1 : 2);
    if (c.away_kind) {
      push(c.away_kind, 0, 1);
      idle();
      EXPECT_EQ(shows, 2);
    }
    idle();
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(state().locks, 2);
    EXPECT_EQ(std::vector<uint8_t>(headless_display_shown(), headless_display_shown() + bytes), held);
  }
  // A lock refused while idle is tried again at the next look.
  SetUp();
  ASSERT_EQ(open(8, 2, 1), 1);
  ASSERT_EQ(frame(), 1);
  headless_display_fail_locks(1);
  push(PLAT_EVENT_PAINT);
  idle();
  EXPECT_EQ(state().blits, 1);
  idle();
  EXPECT_EQ(state().blits, 2);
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

// A frame converted into the locked surface a range of rows at a time, in any
// order (as its bands finish), shows the bytes dd_update shows for it; where
// dd_update would not convert (a hidden window, a failed lock) nothing stays
// locked and the frame goes to dd_update.
TEST_F(DisplayTest, AFrameConvertedAsItIsDrawnShowsWhatUpdateShows) {
  ASSERT_EQ(open(9, 5, 1), 1);
  const size_t bytes = static_cast<size_t>(state().pitch) * 5;
  ASSERT_EQ(frame(3), 1);
  const std::vector<uint8_t> updated(headless_display_shown(), headless_display_shown() + bytes);
  // Other frames in both of the headless display's buffers.
  ASSERT_EQ(frame(4), 1);
  ASSERT_EQ(frame(5), 1);
  frame_buffer.assign(frame_buffer.size(), 0);
  uint32_t seed = 3;  // frame(3)'s pattern
  for (PackedPixel& p : frame_buffer) {
    seed = seed * 1664525u + 1013904223u;
    p = packed_rgb(seed >> 22, (seed >> 12) & 0x3FF, (seed >> 2) & 0x3FF);
  }
  FramePresenter presenter;
  ASSERT_EQ(dd_frame_begin(&presenter, frame_buffer.data(), &desc, lut.data()), 1);
  EXPECT_EQ(state().locks, 4);
  fb_presenter_rows(3, 5, &presenter);
  fb_presenter_rows(0, 3, &presenter);
  EXPECT_EQ(state().blits, 3);
  dd_show_presented();
  EXPECT_EQ(state().unlocks, 4);
  EXPECT_EQ(state().blits, 4);
  EXPECT_EQ(std::vector<uint8_t>(headless_display_shown(), headless_display_shown() + bytes), updated);

  headless_display_fail_locks(1);
  EXPECT_EQ(dd_frame_begin(&presenter, frame_buffer.data(), &desc, lut.data()), 0);
  EXPECT_EQ(state().failed_locks, 1);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(state().locks, 5);
  EXPECT_EQ(state().unlocks, 5);

  push(PLAT_EVENT_VISIBLE, 0, 0);
  EXPECT_EQ(dd_frame_begin(&presenter, frame_buffer.data(), &desc, lut.data()), 0);
  EXPECT_EQ(window_hidden, 1);
  EXPECT_EQ(state().locks, 5);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(state().blits, 5);
}
