// Jumps in the show on the headless platform: a run of whole frames on a
// clock that moves by one frame's time per frame is the reference; a jump to
// any show time must then show exactly the frames that run showed there, in
// every phase and on the phase boundaries, forward and back.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <map>
#include <vector>

#include "core/arena.h"
#include "core/clock.h"
#include "app/setup_dialog.h"
#include "app/startup.h"
#include "app/timeline.h"
#include "display/display.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_dialog.h"
#include "platform/headless/headless_display.h"

namespace {

constexpr int32_t FPS = 5;
constexpr int32_t FRAME_MS = 1000 / FPS;

struct Shown {
  int32_t show_ms;
  int32_t phase;
  uint64_t digest;
};
std::vector<Shown> shown;
int32_t top_now_ms = 0;  // now_ms as the frame began

uint64_t digest_of_screen() {
  const HeadlessDisplayState* s = headless_display_state();
  const uint8_t* p = headless_display_shown();
  const size_t words = static_cast<size_t>(s->pitch) * s->surface_height / 8;
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < words; ++i) {
    uint64_t w;
    std::memcpy(&w, p + 8 * i, 8);
    h = (h ^ w) * 0x100000001b3ull;
  }
  return h;
}

// A jump between two frames: the frame at the target is drawn next, and the
// clock has moved on by a frame when it is shown.
bool seek(int32_t show_ms) {
  const bool on = timeline_seek(show_ms);
  top_now_ms = show_ms;
  headless_advance_ticks(FRAME_MS);
  return on;
}

void on_frame() {
  shown.push_back(Shown{top_now_ms, timeline_phase, digest_of_screen()});
  top_now_ms = demo_clock.now_ms;
  headless_advance_ticks(FRAME_MS);
}

class SeekTest : public testing::Test {
 protected:
  void SetUp() override {
    headless_display_reset();
    headless_dialog_reset();
    headless_display_set_frame_hook(on_frame);
    headless_set_ticks(5000);
    headless_wave_available(false);
    arena_shutdown();
    quit_requested = 0;
    app_active = 0;
    window_hidden = 0;
    dd_surfaces_ready = 0;
    shown.clear();
    top_now_ms = 0;
    headless_dialog_user_select(SETUP_ID_RESOLUTION, 0);
    headless_dialog_user_check(SETUP_ID_WINDOWED, true);
    headless_dialog_user_press(SETUP_ID_DEMO);
    ASSERT_TRUE(app_choose());
    app_start();
    timeline_frame_hz = FPS;
  }
  void TearDown() override {
    headless_display_set_frame_hook(nullptr);
    timeline_frame_hz = 60;
    std::fesetround(FE_TONEAREST);
  }
};

}  // namespace

TEST_F(SeekTest, AJumpShowsTheFramesOfTheRunFromTheStartInEveryPhase) {
  timeline_begin();
  while (timeline_step()) {
  }
  std::map<int32_t, Shown> played;
  int32_t first_main = -1, first_end = -1, first_fade = -1;
  for (const Shown& s : shown) {
    played[s.show_ms] = s;
    if (s.phase == TIMELINE_MAIN && first_main < 0) first_main = s.show_ms;
    if (s.phase == TIMELINE_END && first_end < 0) first_end = s.show_ms;
    if (s.phase == TIMELINE_FADE && first_fade < 0) first_fade = s.show_ms;
  }
  const int32_t last = shown.back().show_ms;
  EXPECT_EQ(timeline_length_ms(FPS), last);
  ASSERT_EQ(first_main, INTRO_MS + FRAME_MS);

  // After the end, back into the show, then forward and back again: the
  // first frames of each phase, the frames before them, and frames inside.
  const int32_t targets[] = {3000,       first_main - FRAME_MS, first_main,   first_main + 5 * FRAME_MS,
                             90000,      40000,                 first_end - FRAME_MS, first_end,
                             first_fade, last - FRAME_MS,       60000,        0};
  for (const int32_t target : targets) {
    SCOPED_TRACE(target);
    shown.clear();
    ASSERT_TRUE(seek(target));
    for (int i = 0; i < 3 && timeline_step(); ++i) {
    }
    ASSERT_FALSE(shown.empty());
    for (size_t i = 0; i < shown.size(); ++i) {
      const int32_t t = target + static_cast<int32_t>(i) * FRAME_MS;
      ASSERT_EQ(shown[i].show_ms, t);
      ASSERT_TRUE(played.count(t));
      EXPECT_EQ(shown[i].phase, played[t].phase) << "at " << t;
      EXPECT_EQ(shown[i].digest, played[t].digest) << "at " << t;
    }
  }
  // The 3D frames compared are not all one picture.
  EXPECT_NE(played[first_main + 5 * FRAME_MS].digest, played[90000].digest);
  EXPECT_NE(played[90000].digest, played[40000].digest);

  // Past the end there is nothing more to show.
  shown.clear();
  EXPECT_FALSE(seek(last + FRAME_MS));
  EXPECT_FALSE(timeline_step());
  EXPECT_TRUE(shown.empty());
}

TEST_F(SeekTest, AHeldClockShowsOneTimeUntilLetGo) {
  timeline_begin();
  for (int i = 0; i < 5; ++i) timeline_step();  // frames at 0, 0 and three more; the clock reads 4 frames on
  timeline_hold(true);
  EXPECT_TRUE(timeline_held());
  for (int i = 0; i < 3; ++i) timeline_step();
  // A jump while held moves the held time.
  ASSERT_TRUE(seek(20000));
  timeline_step();
  timeline_step();
  timeline_hold(false);
  EXPECT_FALSE(timeline_held());
  headless_advance_ticks(FRAME_MS);
  timeline_step();
  timeline_step();
  std::vector<int32_t> times;
  for (const Shown& s : shown) times.push_back(s.show_ms);
  const int32_t f = FRAME_MS;
  EXPECT_EQ(times, (std::vector<int32_t>{0, 0, f, 2 * f, 3 * f, 4 * f, 4 * f, 4 * f, 20000, 20000, 20000, 20000 + f}));
}
