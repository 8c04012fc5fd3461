// The player's controls on the headless platform: keys pushed into the
// window's events while the show runs on a clock that moves by one frame's
// time per shown frame, and the wave device the music plays through.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cfenv>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/arena.h"
#include "core/clock.h"
#include "core/workers.h"
#include "app/options.h"
#include "app/player.h"
#include "app/setup_dialog.h"
#include "app/startup.h"
#include "app/timeline.h"
#include "display/display.h"
#include "music/music.h"
#include "music/render.h"
#include "music/wave_out.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_dialog.h"
#include "platform/headless/headless_display.h"
#include "platform/platform.h"

extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {

constexpr int32_t FRAME_MS = 100;

struct Exited {
  int code;
};
void throw_exit(int code) { throw Exited{code}; }

struct Shown {
  int32_t phase;
  int32_t phase_ms;
  bool paused;
  bool sound;  // the wave device plays
};
std::vector<Shown> shown;
// Called after each shown frame with its index; pushes keys and the like. A
// key pushed there is read with the window's events of the next shown frame
// and acts after that one. The clock moves only between frames here, so the
// frame after a jump or a resume is drawn twice at the same time.
std::function<void(size_t)> script;
// Called, paused, each time the player finds no event of the window waiting,
// with the number of such looks so far (from 1); a key pushed there is read
// at once, and the player then looks once more.
std::function<void(int)> look_script;
int looks = 0;
bool sound_while_paused = false;

// The clock's move from one shown frame to the next (the time drawing takes).
int32_t draw_ms = FRAME_MS;

void on_frame() {
  shown.push_back(Shown{timeline_phase, demo_clock.phase_ms, player_paused(), headless_wave_playing()});
  headless_advance_ticks(static_cast<uint32_t>(draw_ms));
  if (script) script(shown.size() - 1);
}

void on_look() {
  if (!player_paused()) return;
  ++looks;
  sound_while_paused = sound_while_paused || headless_wave_playing();
  headless_advance_ticks(static_cast<uint32_t>(draw_ms));
  if (look_script) look_script(looks);
}

void press(int32_t key) { headless_display_push_event(PlatEvent{PLAT_EVENT_KEY_DOWN, key, 0}); }

// The music from the start, rendered offline: what the device must play.
std::vector<int16_t> stream_until(uint32_t frames) {
  EXPECT_TRUE(music_render_begin(embedded_module, embedded_module_size));
  std::vector<int16_t> out(2 * static_cast<size_t>(frames));
  music_render_frames(out.data(), frames);
  return out;
}

// The device's ring from its first frame holds the stream from `frame` on.
bool device_plays_from(const std::vector<int16_t>& stream, int64_t frame, uint32_t frames) {
  const int16_t* ring = static_cast<const int16_t*>(headless_wave_buffer());
  return ring && std::equal(ring, ring + 2 * frames, stream.begin() + 2 * frame);
}

class PlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    headless_display_reset();
    headless_dialog_reset();
    headless_display_set_frame_hook(on_frame);
    headless_display_set_event_hook(on_look);
    headless_set_exit_handler(throw_exit);
    headless_set_ticks(777);
    headless_wave_available(true);
    headless_wave_set_position(0);
    headless_send_end_signal(0);
    arena_shutdown();
    quit_requested = 0;
    app_active = 0;
    window_hidden = 0;
    dd_surfaces_ready = 0;
    while (dd_next_key() != 0) {
    }
    shown.clear();
    script = nullptr;
    look_script = nullptr;
    looks = 0;
    sound_while_paused = false;
    draw_ms = FRAME_MS;
    headless_sleep_advances_clock(false);
    show_options = ShowOptions{};
    show_options.width = 320;
    show_options.height = 240;
    show_options.windowed = 1;
    // The jumps replay a run of ten frames a second, the clock's own.
    headless_display_set_refresh(1000 / FRAME_MS, true);
  }
  void TearDown() override {
    headless_sleep_advances_clock(false);
    headless_send_end_signal(0);
    if (current_song) wave_stop(current_song);
    headless_set_exit_handler(nullptr);
    headless_display_set_frame_hook(nullptr);
    headless_display_set_event_hook(nullptr);
    script = nullptr;
    look_script = nullptr;
    show_options = ShowOptions{};
    std::fesetround(FE_TONEAREST);
  }

  static int run() {
    try {
      app_main();
    } catch (const Exited& e) {
      return e.code;
    }
    return 1000;
  }

  static std::vector<int32_t> phase_times(size_t from, size_t to) {
    std::vector<int32_t> out;
    for (size_t i = from; i < to && i < shown.size(); ++i) out.push_back(shown[i].phase_ms);
    return out;
  }
};

}  // namespace

TEST_F(PlayerTest, SpacePausesPictureAndSoundTogetherAndResumesWhereTheyStood) {
  const std::vector<int16_t> stream = stream_until(44100 * 2 + 88400);
  script = [](size_t i) {
    if (i == 4) press(PLAT_KEY_SPACE);  // acts after the frame at 400, the clock reading 500
    if (i == 9) press(PLAT_KEY_ESCAPE);
  };
  look_script = [](int look) {
    if (look == 5) press(PLAT_KEY_SPACE);
  };
  EXPECT_EQ(run(), 0);
  // Paused, nothing is drawn or shown, the sound is off, and the clock
  // stands: the frames go on from the time they stood at, the sound with them.
  EXPECT_EQ(looks, 6);
  EXPECT_FALSE(sound_while_paused);
  EXPECT_EQ(phase_times(0, shown.size()), (std::vector<int32_t>{0, 0, 100, 200, 300, 400, 500, 500, 600, 700, 800}));
  for (const Shown& f : shown) EXPECT_TRUE(f.sound);
  EXPECT_TRUE(device_plays_from(stream, music_frame_at_ms(500), 20000));
}

TEST_F(PlayerTest, ArrowsJumpTenSecondsAndHomeStartsOver) {
  const std::vector<int16_t> stream = stream_until(44100 * 11);
  static bool sound_jumped = false;
  sound_jumped = false;
  script = [&stream](size_t i) {
    // The sound moved with the picture: the device plays from the new time.
    if (i == 5) sound_jumped = device_plays_from(stream, music_frame_at_ms(10400), 20000);
    if (i == 3) press(PLAT_KEY_RIGHT);  // clock at 400: to 10 400, the main phase since 8 100
    if (i == 6) press(PLAT_KEY_LEFT);   // clock at 10 600: to 600
    if (i == 8) press(PLAT_KEY_LEFT);   // clock at 700: to 0, not before
    if (i == 10) press(PLAT_KEY_RIGHT); // clock at 100: to 10 100
    if (i == 11) press(PLAT_KEY_HOME);
    if (i == 13) press(PLAT_KEY_ESCAPE);
  };
  EXPECT_EQ(run(), 0);
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const Shown& s : shown) got.emplace_back(s.phase, s.phase_ms);
  // Main-phase times are (show time - 8 100) * 3 / 2.
  const std::vector<std::pair<int32_t, int32_t>> want = {
      {0, 0},   {0, 0},   {0, 100}, {0, 200},    {0, 300}, {1, 3450}, {1, 3450}, {1, 3600},
      {0, 600}, {0, 600}, {0, 0},   {0, 0},      {1, 3000}, {0, 0},   {0, 0}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(sound_jumped);
  EXPECT_TRUE(device_plays_from(stream, 0, 20000));
}

// SIGINT and SIGTERM end the show by the close command, with 128 + the
// signal as the exit code: playing, paused, and fullscreen behind another
// program (where nothing is drawn and the window is only looked at).
namespace end_signal {
enum Where { PLAYING, PAUSED, UNSEEN };
int32_t sent = 0;  // the signal of the case
Where where = PLAYING;
bool behind = false;  // the show has lost the screen
int unseen_looks = 0;
void look_unseen() {
  if (!behind || app_active) return;
  ++unseen_looks;
  headless_advance_ticks(70);
  if (unseen_looks == 2) headless_send_end_signal(sent);
  if (unseen_looks == 10) press(PLAT_KEY_ESCAPE);
}
}  // namespace end_signal

TEST_F(PlayerTest, AnEndSignalEndsTheShowWithItsOwnCode) {
  using namespace end_signal;
  struct Case {
    int32_t signal;
    Where where;
    int code;
    size_t frames;  // shown
  };
  for (const Case c : {Case{15, PLAYING, 143, 4}, Case{2, PAUSED, 130, 4}, Case{15, UNSEEN, 143, 3}}) {
    SCOPED_TRACE(c.where);
    SetUp();
    sent = c.signal;
    where = c.where;
    behind = false;
    unseen_looks = 0;
    if (c.where == UNSEEN) {
      show_options.windowed = 0;
      headless_display_set_event_hook(look_unseen);
    }
    // Escape, should the signal go unheard, ends the show with 0.
    script = [](size_t i) {
      if (i == 2 && where == PAUSED) press(PLAT_KEY_SPACE);
      if (i == 2 && where == PLAYING) headless_send_end_signal(sent);
      if (i == 2 && where == UNSEEN) {
        headless_display_push_event(PlatEvent{PLAT_EVENT_ACTIVATE, 0, 0});
        behind = true;
      }
      if (i == 10) press(PLAT_KEY_ESCAPE);
    };
    look_script = [](int look) {
      if (look == 2) headless_send_end_signal(sent);
      if (look == 10) press(PLAT_KEY_ESCAPE);
    };
    EXPECT_EQ(run(), c.code);
    // The frame after the one the signal came with is the last, and behind
    // another program the signal ends the show at the look it comes to.
    EXPECT_EQ(shown.size(), c.frames);
    if (c.where == UNSEEN) {
      EXPECT_EQ(unseen_looks, 3);
    }
  }
}

TEST_F(PlayerTest, AJumpPastTheEndEndsTheShowAsItsEndWould) {
  show_options.start_ms = 138000;  // in the end pictures
  script = [](size_t i) {
    if (i == 1) press(PLAT_KEY_RIGHT);
  };
  EXPECT_EQ(run(), 0);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.front().phase, TIMELINE_END);
  // The black frame that ends the fade is the last.
  EXPECT_EQ(shown.back().phase, TIMELINE_FADE);
  EXPECT_GE(shown.back().phase_ms, FADE_MS);
  EXPECT_LE(shown.size(), 4u);
}

TEST_F(PlayerTest, EscapeAndJumpsWhilePaused) {
  script = [](size_t i) {
    if (i == 2) press(PLAT_KEY_SPACE);  // held at 300, after the frame at 200
  };
  look_script = [](int look) {
    if (look == 1) press(PLAT_KEY_RIGHT);  // the picture moves while paused, the clock stays held
    if (look == 4) press(PLAT_KEY_ESCAPE);
  };
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[3].phase, TIMELINE_INTRO);
  EXPECT_EQ(shown[3].phase_ms, 200);
  // The frame at 10 300 (main phase time 3 300), shown at once, held, silent.
  EXPECT_EQ(shown[4].phase, TIMELINE_MAIN);
  EXPECT_EQ(shown[4].phase_ms, 3300);
  EXPECT_TRUE(shown[4].paused);
  EXPECT_FALSE(shown[4].sound);
  EXPECT_EQ(looks, 5);
  EXPECT_FALSE(sound_while_paused);
}

// A fullscreen show that is paused draws nothing, until it comes back to
// the front after another program had it: then the held frame is shown again.
TEST_F(PlayerTest, APausedFullscreenShowShowsItsFrameAgainWhenItComesBack) {
  show_options.windowed = 0;
  script = [](size_t i) {
    if (i == 3) press(PLAT_KEY_SPACE);
  };
  look_script = [](int look) {
    if (look == 2) headless_display_push_event(PlatEvent{PLAT_EVENT_ACTIVATE, 0, 0});
    if (look == 4) headless_display_push_event(PlatEvent{PLAT_EVENT_ACTIVATE, 0, 1});
    if (look == 6) press(PLAT_KEY_ESCAPE);
  };
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(headless_display_state()->flips, 6);
  EXPECT_EQ(shown[5].phase_ms, shown[4].phase_ms);
  EXPECT_TRUE(shown[5].paused);
}

// Fullscreen behind another program, or in a window that is minimised,
// nothing is drawn while the clock and the sound run on; back in view, the
// show shows exactly the frame that a start at that time shows (in the 3D
// short, where a frame starts from the pixels of the one before).
namespace unseen {
int32_t back_kind = 0;  // the event that brings the show back in view
int looks = 0;
int32_t phase_ms_at_first_look = -1;
bool drawn = false;      // a frame was drawn while nobody could see it
bool silent = false;     // the sound stopped meanwhile
int32_t back_at_ms = -1;  // the show time at which the show came back
void look() {
  const bool away = windowed ? window_hidden != 0 : !app_active;
  if (!away || back_at_ms >= 0) return;
  if (++looks == 1) phase_ms_at_first_look = demo_clock.phase_ms;
  drawn = drawn || demo_clock.phase_ms != phase_ms_at_first_look;
  silent = silent || !headless_wave_playing();
  headless_advance_ticks(70);
  if (looks == 40) {
    back_at_ms = static_cast<int32_t>(plat_ticks_ms() - demo_clock.start_tick);
    headless_display_push_event(PlatEvent{back_kind, 0, 1});
  }
}
}  // namespace unseen

TEST_F(PlayerTest, AnUnseenShowDrawsNothingAndComesBackAtItsTime) {
  struct Case {
    const char* what;
    int32_t in_window;
    int32_t kind;  // of the event that takes the show out of view (active 0) and back (1)
  };
  for (const Case c : {Case{"fullscreen behind another program", 0, PLAT_EVENT_ACTIVATE},
                       Case{"a minimised window", 1, PLAT_EVENT_VISIBLE}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    unseen::back_kind = c.kind;
    unseen::looks = 0;
    unseen::phase_ms_at_first_look = -1;
    unseen::drawn = false;
    unseen::silent = false;
    unseen::back_at_ms = -1;
    show_options.windowed = c.in_window;
    show_options.start_ms = 12000;
    headless_display_set_event_hook(unseen::look);
    static std::vector<uint8_t> back;
    back.clear();
    script = [kind = c.kind](size_t i) {
      if (i == 2) headless_display_push_event(PlatEvent{kind, 0, 0});
      if (i == 3) {
        const HeadlessDisplayState* d = headless_display_state();
        back.assign(headless_display_shown(), headless_display_shown() + static_cast<size_t>(d->pitch) * d->surface_height);
        press(PLAT_KEY_ESCAPE);
      }
    };
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(unseen::looks, 40);
    EXPECT_FALSE(unseen::drawn);
    EXPECT_FALSE(unseen::silent);
    // 40 looks of 70 ms after the frames at 12 000, 12 100 and 12 200 (and the
    // one drawn at 12 300 as the show went out of view).
    ASSERT_EQ(unseen::back_at_ms, 12300 + 40 * 70);

    SetUp();
    show_options.windowed = c.in_window;
    show_options.start_ms = unseen::back_at_ms;
    std::vector<uint8_t> started;
    script = [&started](size_t i) {
      if (i != 0) return;
      const HeadlessDisplayState* d = headless_display_state();
      started.assign(headless_display_shown(), headless_display_shown() + static_cast<size_t>(d->pitch) * d->surface_height);
      press(PLAT_KEY_ESCAPE);
    };
    EXPECT_EQ(run(), 0);
    ASSERT_FALSE(back.empty());
    EXPECT_TRUE(back == started);
  }
}

// A window that is only inactive is still in view: it draws every frame.
TEST_F(PlayerTest, AnInactiveWindowDrawsOn) {
  script = [](size_t i) {
    if (i == 2) headless_display_push_event(PlatEvent{PLAT_EVENT_ACTIVATE, 0, 0});
    if (i == 6) press(PLAT_KEY_ESCAPE);
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(phase_times(0, shown.size()), (std::vector<int32_t>{0, 0, 100, 200, 300, 400, 500, 600}));
}

TEST_F(PlayerTest, MuteStartsWithoutTheDeviceAndMSwitchesTheSound) {
  const std::vector<int16_t> stream = stream_until(44100 * 21 + 88400);
  show_options.mute = true;
  show_options.start_ms = 20000;
  script = [](size_t i) {
    if (i == 2) press(PLAT_KEY_M);  // on after the frame at 20 200, the clock reading 20 300
    if (i == 4) press(PLAT_KEY_M);
    if (i == 6) press(PLAT_KEY_ESCAPE);
  };
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown[0].phase, TIMELINE_MAIN);
  EXPECT_EQ(shown[0].phase_ms, (20000 - 8100) * 3 / 2);
  const bool sound[] = {false, false, false, false, true, true, false, false};
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].sound, sound[i]) << i;
  EXPECT_TRUE(device_plays_from(stream, music_frame_at_ms(20300), 20000));
}

TEST_F(PlayerTest, SoundThatCannotPlayIsToldOnceAndTheShowGoesOn) {
  struct Case {
    const char* what;
    bool device;
    bool mute;
    int lose_at;  // shown frame at which the device goes away, -1 never
    const char* message;
  };
  const Case cases[] = {
      {"no device, M asks for sound", false, true, -1, "tarnis: no sound device; the show goes on without sound"},
      {"the device goes away", true, false, 2,
       "tarnis: the sound device stopped working; the show goes on without sound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    headless_wave_available(c.device);
    show_options.mute = c.mute;
    const int lose_at = c.lose_at;
    script = [lose_at](size_t i) {
      if (static_cast<int>(i) == lose_at) {
        headless_wave_lose();
        // The output thread notices the loss when it next looks, in real
        // time; the frames here take none, so they wait for it (at most 5 s).
        for (int waited = 0; waited < 5000 && !music_device_lost(); ++waited) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      if (i == 3 || i == 6) press(PLAT_KEY_M);
      if (i == 9) press(PLAT_KEY_M);
      if (i == 12) press(PLAT_KEY_SPACE);
      if (i == 40) press(PLAT_KEY_ESCAPE);
    };
    look_script = [](int look) {
      if (look == 2) press(PLAT_KEY_SPACE);
    };
    testing::internal::CaptureStderr();
    const int code = run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown.size(), 42u);
    size_t count = 0;
    for (size_t at = err.find(c.message); at != std::string::npos; at = err.find(c.message, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << err;
    EXPECT_FALSE(shown.back().sound);
  }
}

// Where showing a frame does not wait for the screen, each frame waits for
// its place on the refresh grid (and takes its time from the clock then);
// frames that take longer than a refresh, a display that waits by itself and
// --unthrottled never wait.
TEST_F(PlayerTest, FramesArePacedToTheRefreshUnlessTheDisplayWaitsOrTheyAreLate) {
  struct Case {
    const char* what;
    int32_t hz;
    bool present_waits, unthrottled;
    int32_t draw_ms;
    std::vector<int32_t> times;  // phase times of the first frames
  };
  const Case cases[] = {
      {"paced at 50 Hz", 50, false, false, 3, {0, 20, 40, 60, 80, 100}},
      {"paced at 60 Hz", 60, false, false, 3, {0, 16, 33, 50, 66, 83}},
      {"frames slower than the refresh", 50, false, false, 30, {0, 0, 30, 60, 90, 120}},
      {"a display that waits itself", 50, true, false, 3, {0, 0, 3, 6, 9, 12}},
      {"unthrottled", 50, false, true, 3, {0, 0, 3, 6, 9, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    headless_wave_available(false);  // its thread's sleeps would move the clock too
    headless_display_set_refresh(c.hz, c.present_waits);
    headless_sleep_advances_clock(true);
    show_options.unthrottled = c.unthrottled;
    draw_ms = c.draw_ms;
    script = [](size_t i) {
      if (i == 5) press(PLAT_KEY_ESCAPE);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(timeline_frame_hz, c.hz);
    EXPECT_EQ(phase_times(0, 6), c.times);
  }
}

// Paced, the player keeps as few render threads as draw a frame within 75 %
// of the refresh interval (looking every 30 frames). The refresh here is every
// 5 ms, a budget of 3.75 ms. Frames that take a fifth of it end on one
// thread; frames that grow longer than the interval go back to every core; a
// frame that costs less on fewer threads than a linear share says is tried on
// one thread fewer, and a count found lately too slow is not taken again; a count given on the
// command line, or frames back to back, keep their threads.
TEST_F(PlayerTest, PacedFramesDrawOnAsFewThreadsAsKeepUpWithTheRefresh) {
  struct Case {
    const char* what;
    int32_t heavy_from;    // shown frame from which a frame takes 20 ms instead of 1
    int32_t ms_by_threads[3];  // if set: a frame's time on 1, 2 and more threads
    size_t frames;             // shown before Escape
    int32_t threads_option;
    bool unthrottled;
    int32_t threads_at_end;
  };
  const Case cases[] = {
      {"light frames", 1000, {}, 300, 0, false, 1},
      {"frames that grow longer than the refresh", 31, {}, 300, 0, false, 6},
      {"one thread fewer costs less than its linear share", 1000, {3, 2, 2}, 300, 0, false, 1},
      {"one thread is too slow", 1000, {5, 2, 2}, 300, 0, false, 2},
      // 6 -> 4 -> 3 -> 2, too slow there, 3 again, which the linear share
      // would leave for 2 every time
      {"a count lately too slow is not taken again at once", 1000, {4, 4, 2}, 250, 0, false, 3},
      {"a count given", 1000, {}, 300, 3, false, 3},
      {"unthrottled", 1000, {}, 300, 0, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    headless_wave_available(false);
    headless_set_cpu_count(6);
    headless_display_set_refresh(200, false);  // a frame every 5 ms
    headless_sleep_advances_clock(true);
    show_options.threads = c.threads_option;
    show_options.unthrottled = c.unthrottled;
    draw_ms = 1;
    const Case* at = &c;
    script = [at](size_t i) {
      if (at->ms_by_threads[0] > 0) {
        const int32_t n = workers_count();
        draw_ms = at->ms_by_threads[n < 3 ? n - 1 : 2];
      } else if (static_cast<int32_t>(i) >= at->heavy_from) {
        draw_ms = 20;
      }
      if (i == at->frames) press(PLAT_KEY_ESCAPE);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(workers_count(), c.threads_at_end);
  }
  headless_set_cpu_count(0);
  workers_start(1);
}
