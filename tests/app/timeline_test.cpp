// The whole start-up and timeline on the headless platform: a scripted
// dialog, an in-memory display and a clock that the test moves from the
// display's frame hook, so every phase boundary is hit on the exact
// millisecond.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/clock.h"
#include "app/options.h"
#include "app/setup_dialog.h"
#include "app/startup.h"
#include "app/timeline.h"
#include "display/display.h"
#include "display/framebuffer.h"
#include "display/pictures.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_dialog.h"
#include "platform/headless/headless_display.h"
#include "render/renderer.h"

namespace {

struct Exited {
  int code;
};
void throw_exit(int code) { throw Exited{code}; }

struct ShownFrame {
  int32_t phase;
  int32_t phase_ms;
  int32_t real_ms;  // now_ms at the top of the frame minus the phase start
  int32_t finished;
  int rounding;
};

std::vector<ShownFrame> frames;
int32_t top_now_ms = 0;  // now_ms as the frame began
int32_t quit_phase = -1;
PlatEventKind quit_event = PLAT_EVENT_KEY_DOWN;
bool quit_sent = false;

// Phase times each phase should show, in order; the main phase's are real
// milliseconds since it began (its phase time runs 1.5 times faster).
const std::vector<int32_t> intro_times = {1650, 1651, 4799, 4800, 6450, 6451, 7999, 8000};
const std::vector<int32_t> main_real_times = {1, 667, 1000, 1333, 1334};
const std::vector<int32_t> end_times = {2000, 2001, 7999, 8000};
const std::vector<int32_t> fade_times = {250, 500, 750, 999, 1000};

// Frames whose pixels are checked against the fade the phase time gives: the
// title fade over the 3D frame, 1 - phase_ms / 2000 until 2 000, and the end
// fade over black, 1 - phase_ms / 1000 until 1 000 (factors chosen where the
// single-precision formula is exact). A factor of 0 means no fade is drawn.
struct FadeCase {
  int32_t phase, phase_ms;
  float factor;
};
const FadeCase fade_cases[] = {
    {TIMELINE_MAIN, 0, 1.0f},    {TIMELINE_MAIN, 1000, 0.5f}, {TIMELINE_MAIN, 1500, 0.25f},
    {TIMELINE_MAIN, 2001, 0.0f}, {TIMELINE_FADE, 0, 1.0f},    {TIMELINE_FADE, 250, 0.75f},
    {TIMELINE_FADE, 500, 0.5f},  {TIMELINE_FADE, 750, 0.25f}, {TIMELINE_FADE, 1000, 0.0f},
};
// Per case: pixels that differ from the expected frame, -1 until it is seen.
std::vector<int> fade_mismatches;
// The frame buffer as the previous frame left it: where the 3D frame of the
// next one starts from.
std::vector<PackedPixel> previous_frame;

// The frame as the fade case says it should be: for the main phase the 3D
// frame drawn again from the previous frame's pixels with the title fade
// added, for the fade phase the end fade over black.
void check_fade(size_t index, const FadeCase& c) {
  PackedPixel* fb = viewport.frame_buffer;
  const size_t n = static_cast<size_t>(viewport.width) * viewport.height;
  const std::vector<PackedPixel> shown(fb, fb + n);
  std::vector<PackedPixel> expected(n, 0);
  if (c.phase == TIMELINE_MAIN) {
    std::copy(previous_frame.begin(), previous_frame.end(), fb);
    render_frame();
    expected.assign(fb, fb + n);
  }
  if (c.factor > 0.0f) {
    std::vector<PackedPixel> overlay(n, 0);
    viewport.frame_buffer = overlay.data();
    if (c.phase == TIMELINE_MAIN) {
      title_fade(c.factor);
    } else {
      end_fade(c.factor);
    }
    viewport.frame_buffer = fb;
    for (size_t i = 0; i < n; ++i) expected[i] += overlay[i];
  }
  std::copy(shown.begin(), shown.end(), fb);  // the show goes on from what it drew
  int mismatches = 0;
  for (size_t i = 0; i < n; ++i) mismatches += shown[i] != expected[i];
  fade_mismatches[index] = mismatches;
}

int32_t next_target(int32_t phase, int32_t after) {
  const std::vector<int32_t>& list = phase == TIMELINE_INTRO ? intro_times
                                     : phase == TIMELINE_MAIN ? main_real_times
                                     : phase == TIMELINE_END  ? end_times
                                                              : fade_times;
  for (int32_t t : list) {
    if (t > after) return t;
  }
  return after + (phase == TIMELINE_MAIN ? 20000 : 1000);
}

bool phase_goes_on(const ShownFrame& f) {
  switch (f.phase) {
    case TIMELINE_INTRO: return f.phase_ms < 8000;
    case TIMELINE_MAIN: return f.finished == 0;
    case TIMELINE_END: return f.phase_ms < 8000;
    default: return f.phase_ms < 1000;
  }
}

// Runs inside dd_update of every shown frame. The clock reading for the next
// frame was already taken, so the step set here lands in the frame after it.
void on_frame() {
  const ShownFrame f{timeline_phase, demo_clock.phase_ms, top_now_ms - demo_clock.phase_start_ms, show_finished,
                std::fegetround()};
  frames.push_back(f);
  top_now_ms = demo_clock.now_ms;
  for (size_t i = 0; i < std::size(fade_cases); ++i) {
    if (fade_cases[i].phase == f.phase && fade_cases[i].phase_ms == f.phase_ms) check_fade(i, fade_cases[i]);
  }
  previous_frame.assign(viewport.frame_buffer,
                        viewport.frame_buffer + static_cast<size_t>(viewport.width) * viewport.height);

  int32_t next_phase = f.phase;
  int32_t next_time = demo_clock.now_ms - demo_clock.phase_start_ms;  // real ms of the next frame
  if (!phase_goes_on(f)) {
    next_phase = f.phase + 1;
    next_time = 0;
  }
  headless_advance_ticks(static_cast<uint32_t>(next_target(next_phase, next_time) - next_time));

  if (f.phase == quit_phase && !quit_sent) {
    headless_display_push_event(PlatEvent{quit_event, quit_event == PLAT_EVENT_KEY_DOWN ? 0x1B : 0, 0});
    quit_sent = true;
  }
}

class StartupTest : public testing::Test {
 protected:
  void SetUp() override {
    headless_display_reset();
    headless_dialog_reset();
    headless_display_set_frame_hook(on_frame);
    headless_set_exit_handler(throw_exit);
    headless_set_ticks(123456);
    headless_wave_available(false);
    arena_shutdown();
    frames.clear();
    fade_mismatches.assign(std::size(fade_cases), -1);
    previous_frame.clear();
    top_now_ms = 0;
    quit_phase = -1;
    quit_sent = false;
    quit_requested = 0;
    show_finished = 0;
    app_active = 0;
    window_hidden = 0;
    dd_surfaces_ready = 0;
  }
  void TearDown() override {
    headless_set_exit_handler(nullptr);
    headless_display_set_frame_hook(nullptr);
    std::fesetround(FE_TONEAREST);
  }

  static void answer_demo(int32_t index, bool in_window) {
    headless_dialog_user_select(SETUP_ID_RESOLUTION, index);
    headless_dialog_user_check(SETUP_ID_WINDOWED, in_window);
    headless_dialog_user_press(SETUP_ID_DEMO);
  }

  static int run() {
    try {
      app_main();
    } catch (const Exited& e) {
      return e.code;
    }
    return 1000;  // app_main returned, which it must never do
  }

  static std::vector<int32_t> times_of(int32_t phase) {
    std::vector<int32_t> out;
    for (const ShownFrame& f : frames) {
      if (f.phase == phase) out.push_back(f.phase_ms);
    }
    return out;
  }
};

}  // namespace

TEST_F(StartupTest, WholeShowPlaysTheFourPhasesOnTheirBoundariesAndEndsWithZero) {
  answer_demo(0, true);
  EXPECT_EQ(run(), 0);

  // Start-up happened in order before the first frame.
  EXPECT_EQ(display_desc.width, 320);
  EXPECT_EQ(viewport.width, 320);
  EXPECT_EQ(viewport.height, 240);
  ASSERT_NE(channel_lut, nullptr);
  EXPECT_EQ(channel_lut[1024 + 300], 255 << 8);
  EXPECT_EQ(modulate_c0[(128 << 8) | 128], 64u);
  EXPECT_EQ(headless_display_state()->client_width, 320);

  ASSERT_FALSE(frames.empty());
  for (const ShownFrame& f : frames) ASSERT_EQ(f.rounding, FE_DOWNWARD);
  // Phases in order, none skipped or repeated.
  for (size_t i = 1; i < frames.size(); ++i) ASSERT_GE(frames[i].phase, frames[i - 1].phase);
  EXPECT_EQ(frames.front().phase, TIMELINE_INTRO);
  EXPECT_EQ(frames.back().phase, TIMELINE_FADE);

  EXPECT_EQ(times_of(TIMELINE_INTRO), (std::vector<int32_t>{0, 0, 1650, 1651, 4799, 4800, 6450, 6451, 7999, 8000}));
  EXPECT_EQ(times_of(TIMELINE_END), (std::vector<int32_t>{0, 2000, 2001, 7999, 8000}));
  EXPECT_EQ(times_of(TIMELINE_FADE), (std::vector<int32_t>{0, 250, 500, 750, 999, 1000}));
  for (size_t i = 0; i < std::size(fade_cases); ++i) {
    EXPECT_EQ(fade_mismatches[i], 0) << "phase " << fade_cases[i].phase << " at " << fade_cases[i].phase_ms;
  }

  std::vector<ShownFrame> main;
  for (const ShownFrame& f : frames) {
    if (f.phase == TIMELINE_MAIN) main.push_back(f);
  }
  ASSERT_GE(main.size(), 7u);
  const int32_t first[] = {0, 1, 1000, 1500, 1999, 2001};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(main[i].phase_ms, first[i]) << i;
  for (const ShownFrame& f : main) EXPECT_EQ(f.phase_ms, f.real_ms * 3 / 2);
  // The frame that finishes the short is still shown, and it is the last one.
  for (size_t i = 0; i + 1 < main.size(); ++i) EXPECT_EQ(main[i].finished, 0) << i;
  EXPECT_EQ(main.back().finished, 1);
  EXPECT_GE(main.back().phase_ms, 742 * 256);
  EXPECT_EQ(headless_display_state()->blits, static_cast<int32_t>(frames.size()));
}

// A host that owns the frame loop (the browser) starts the show in halves
// and steps it: it must see exactly the frames the native loop shows, an end
// after the fade's last one, and nothing drawn by steps after that.
TEST_F(StartupTest, SteppedShowShowsTheSameFramesAsTheLoopAndThenStops) {
  answer_demo(0, true);
  ASSERT_EQ(run(), 0);
  const std::vector<ShownFrame> looped = frames;

  SetUp();
  answer_demo(0, true);
  ASSERT_TRUE(app_choose());
  app_start();
  timeline_begin();
  size_t steps = 0;
  while (timeline_step()) ++steps;
  ++steps;  // the step that showed the fade's last frame and said so
  EXPECT_EQ(timeline_phase, TIMELINE_OVER);
  ASSERT_EQ(frames.size(), looped.size());
  EXPECT_EQ(steps, frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].phase, looped[i].phase) << i;
    ASSERT_EQ(frames[i].phase_ms, looped[i].phase_ms) << i;
    ASSERT_EQ(frames[i].finished, looped[i].finished) << i;
  }
  const int32_t blits = headless_display_state()->blits;
  EXPECT_FALSE(timeline_step());
  EXPECT_EQ(headless_display_state()->blits, blits);
}

// The round-to-nearest frames are a variant a host asks for: every frame of
// the show is then computed in that mode, and the start-up says so.
TEST_F(StartupTest, AskedNumberModeHoldsForEveryFrame) {
  const struct {
    int32_t asked;
    int mode;
  } cases[] = {{SHOW_ROUND_DOWN, FE_DOWNWARD}, {SHOW_ROUND_NEAREST, FE_TONEAREST}};
  for (const auto& c : cases) {
    SetUp();
    SCOPED_TRACE(c.asked);
    std::fesetround(c.mode == FE_DOWNWARD ? FE_TONEAREST : FE_DOWNWARD);
    show_numbers = c.asked;
    answer_demo(0, true);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(show_numbers, c.asked);
    ASSERT_FALSE(frames.empty());
    for (const ShownFrame& f : frames) ASSERT_EQ(f.rounding, c.mode);
  }
  show_numbers = SHOW_ROUND_DOWN;
}

TEST_F(StartupTest, EscapeOrCloseEndsTheFrameWithZeroInEveryPhase) {
  for (int32_t phase = TIMELINE_INTRO; phase <= TIMELINE_FADE; ++phase) {
    for (PlatEventKind kind : {PLAT_EVENT_KEY_DOWN, PLAT_EVENT_CLOSE}) {
      SetUp();
      SCOPED_TRACE(testing::Message() << "phase " << phase << " event " << kind);
      quit_phase = phase;
      quit_event = kind;
      answer_demo(0, true);
      EXPECT_EQ(run(), 0);
      ASSERT_TRUE(quit_sent);
      // The event sent while the phase's first frame was shown is seen in
      // the next frame, which is still presented and is the last.
      const auto first = std::find_if(frames.begin(), frames.end(), [&](const ShownFrame& f) { return f.phase == phase; });
      ASSERT_NE(first, frames.end());
      EXPECT_EQ(frames.end() - first, 2);
      EXPECT_EQ(frames.back().phase, phase);
    }
  }
}

TEST_F(StartupTest, DieEndsWithMinusOneBeforeAnythingExists) {
  headless_dialog_user_press(SETUP_ID_DIE);
  EXPECT_EQ(run(), -1);
  EXPECT_FALSE(headless_display_state()->window_open);
  EXPECT_EQ(arena_base(), nullptr);
  EXPECT_TRUE(frames.empty());
}

TEST_F(StartupTest, DisplayFailuresEndWithAMessageAndNonZero) {
  struct Case {
    const char* what;
    bool display;
    const char* message;
  };
  const Case cases[] = {
      {"no mode offered", true, "cannot open the display at 640x480 fullscreen"},
      {"no display at all", false, "no display available"},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.what);
    headless_display_available(c.display);
    headless_display_offer_depths(0);
    headless_dialog_user_press(SETUP_ID_DEMO);  // 640 x 480 fullscreen, when there is a dialog
    testing::internal::CaptureStderr();
    const int code = run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, EXIT_NO_DISPLAY);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(arena_base(), nullptr);
    EXPECT_TRUE(frames.empty());
  }
}

// A size chosen before the show (the command line) replaces the dialog: any
// size in the range in a window or fullscreen, or the desktop's own size
// fullscreen; a size outside the range ends the start-up with a message
// naming it, before any window or memory exists.
TEST_F(StartupTest, SizesFromTheOptionsSkipTheDialog) {
  struct Case {
    const char* what;
    ShowOptions options;
    int32_t desktop_w, desktop_h;
    int code;
    int32_t width, height;  // the frame shown, for code 0
    const char* message;    // a part of the message, otherwise
  };
  const auto opts = [](int32_t w, int32_t h, bool desktop, int32_t in_window) {
    ShowOptions o;
    o.width = w, o.height = h, o.desktop = desktop, o.windowed = in_window;
    return o;
  };
  const Case cases[] = {
      {"1000x500 in a window", opts(1000, 500, false, 1), 1920, 1080, 0, 1000, 500, nullptr},
      {"1280x720 fullscreen", opts(1280, 720, false, 0), 1920, 1080, 0, 1280, 720, nullptr},
      {"the desktop's size", opts(0, 0, true, 1), 2560, 1440, 0, 2560, 1440, nullptr},
      {"a desktop too large", opts(0, 0, true, 0), 10240, 4320, EXIT_BAD_SIZE, 0, 0,
       "a frame of 10240x4320 is outside the sizes the show renders at: 160x120 to 7680x4320 (the desktop's own size)"},
      {"a size too small", opts(100, 100, false, 1), 1920, 1080, EXIT_BAD_SIZE, 0, 0, "a frame of 100x100 is outside"},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.what);
    show_options = c.options;
    headless_display_set_desktop(c.desktop_w, c.desktop_h);
    quit_phase = TIMELINE_INTRO;
    testing::internal::CaptureStderr();
    const int code = run();
    const std::string err = testing::internal::GetCapturedStderr();
    show_options = ShowOptions{};
    EXPECT_EQ(code, c.code) << err;
    EXPECT_EQ(headless_dialog_state()->created, 0) << "no dialog";
    if (c.code == 0) {
      EXPECT_EQ(headless_display_state()->surface_width, c.width);
      EXPECT_EQ(headless_display_state()->surface_height, c.height);
      EXPECT_EQ(headless_display_state()->fullscreen, !c.options.windowed || c.options.desktop);
      EXPECT_FALSE(frames.empty());
    } else {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      EXPECT_FALSE(headless_display_state()->window_open);
      EXPECT_EQ(arena_base(), nullptr);
    }
  }
}
