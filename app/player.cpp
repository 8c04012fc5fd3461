#include "app/player.h"

#include <cstdint>
#include <cstdio>

#include "app/options.h"
#include "app/startup.h"
#include "app/timeline.h"
#include "core/clock.h"
#include "core/workers.h"
#include "display/display.h"
#include "display/display_desc.h"
#include "music/music.h"
#include "platform/display_device.h"
#include "platform/platform.h"

namespace {

bool sound_on = true;
bool shown_while_held = false;  // a jump while paused showed its frame
bool ended = false;             // the last frame has been shown
bool told_no_device = false;
bool told_lost = false;
bool was_in_front = false;  // fullscreen: the show has had the screen
int32_t fit_frames = 0;   // frames drawn since the threads were last fitted
int32_t fit_work_ms = 0;  // their drawing time
// What a frame took on each thread count lately, in microseconds (0: not
// tried within the last PLAYER_FIT_MEMORY fittings), and when it was seen.
int32_t fit_seen_us[WORKERS_MAX + 1] = {};
int32_t fit_seen_at[WORKERS_MAX + 1] = {};
int32_t fittings = 0;

// More threads draw a frame sooner but cost more processor time in all (each
// band sets up every polygon that reaches it, the threads share the memory's
// bandwidth and wait for each other), so a paced show
// draws on as few as keep each frame within its share of the refresh
// interval. Bands give the same pixels on any number of threads.
//
// From the frames of the last window on n threads: too slow, it takes as
// many more as a linear share of the work asks for, at least one; fast
// enough by a wide margin, it drops to what that linear share asks for; and
// just fast enough, it tries one thread fewer, unless that was tried lately
// and was too slow (and slower than these). A frame on fewer threads usually
// costs less than the linear share says, so one thread fewer is also tried
// when the share asks for up to a quarter more than the budget.

// Whether a frame on count threads was seen within the last fittings.
bool seen_lately(int64_t count) {
  return fit_seen_us[count] > 0 && fittings - fit_seen_at[count] <= PLAYER_FIT_MEMORY;
}

// Whether count threads were lately both too slow and slower than frame_us.
bool lately_slower(int64_t count, int64_t frame_us, int64_t budget_us) {
  return seen_lately(count) && fit_seen_us[count] > budget_us && fit_seen_us[count] > frame_us;
}

void fit_threads() {
  if (!timeline_paced || show_options.threads > 0 || timeline_held()) return;
  fit_work_ms += timeline_frame_work_ms;
  if (++fit_frames < PLAYER_FIT_FRAMES) return;
  const int32_t n = workers_count();
  const int64_t budget_us = 1000000LL * PLAYER_WORK_SHARE / 100 / timeline_frame_hz;
  const int64_t frame_us = 1000LL * fit_work_ms / fit_frames;
  ++fittings;
  fit_seen_us[n] = static_cast<int32_t>(frame_us < INT32_MAX ? frame_us : INT32_MAX);
  fit_seen_at[n] = fittings;
  // The threads that would draw this work within the budget at a linear share.
  int64_t linear = (frame_us * n + budget_us - 1) / budget_us;
  if (linear < 1) linear = 1;
  int64_t next = n;
  if (frame_us > budget_us) {
    next = linear > n ? linear : n + 1;
  } else if (linear < n) {
    // Not down to a count that was lately too slow, and slower than these.
    next = linear;
    while (next < n && lately_slower(next, frame_us, budget_us)) ++next;
  } else if (n > 1) {
    // One thread fewer that was lately as fast as these is taken again too:
    // drawing in bands is not always quicker on a small frame.
    const bool fits = seen_lately(n - 1) ? !lately_slower(n - 1, frame_us, budget_us)
                                         : frame_us * n <= budget_us * (n - 1) * 5 / 4;
    if (fits) next = n - 1;
  }
  const int32_t cores = plat_cpu_count();
  if (next > cores) next = cores;
  if (next < 1) next = 1;
  if (next != n) workers_start(static_cast<int32_t>(next));
  fit_frames = 0;
  fit_work_ms = 0;
}

int64_t music_frame_now() { return music_frame_at_ms(demo_clock.now_ms); }

// The sound from the current show time on. A viewer who asked for sound (M)
// and gets none is told so once.
void play_sound_now(bool asked) {
  if (!sound_on) return;
  if (!music_play_from(music_frame_now()) && asked && !music_device_lost() && !told_no_device) {
    told_no_device = true;
    std::fprintf(stderr, "tarnis: no sound device; the show goes on without sound\n");
  }
}

void jump(int32_t show_ms) {
  if (show_ms < 0) show_ms = 0;
  // Past the end the show is over, as when its last frame comes by itself.
  const int32_t last = timeline_length_ms(timeline_frame_hz);
  if (show_ms > last) show_ms = last;
  if (!timeline_seek(show_ms)) {
    ended = true;
    return;
  }
  if (timeline_held()) {
    // Paused, the picture moves to the new time at once; the sound waits.
    timeline_show();
    shown_while_held = true;
  } else {
    play_sound_now(false);
  }
}

void toggle_pause() {
  if (!timeline_held()) {
    timeline_hold(true);
    if (sound_on) music_pause();
    return;
  }
  timeline_hold(false);
  // The frame shown after a jump was drawn over itself; the replay puts the
  // frame buffer back as a run through would have it.
  if (shown_while_held) timeline_seek(demo_clock.now_ms);
  shown_while_held = false;
  play_sound_now(false);
}

void toggle_sound() {
  sound_on = !sound_on;
  if (!sound_on) {
    music_pause();
  } else if (!timeline_held()) {
    play_sound_now(true);
  }
}

}  // namespace

void player_key(int32_t key) {
  switch (key) {
    case PLAT_KEY_SPACE: toggle_pause(); break;
    case PLAT_KEY_LEFT: jump(demo_clock.now_ms - PLAYER_JUMP_MS); break;
    case PLAT_KEY_RIGHT: jump(demo_clock.now_ms + PLAYER_JUMP_MS); break;
    case PLAT_KEY_HOME: jump(0); break;
    case PLAT_KEY_M: toggle_sound(); break;
    default: break;
  }
}

bool player_paused() { return timeline_held(); }

void player_begin() {
  sound_on = !show_options.mute;
  ended = false;
  was_in_front = false;
  fit_frames = 0;
  fit_work_ms = 0;
  fittings = 0;
  for (int32_t& us : fit_seen_us) us = 0;
  timeline_begin();
  if (show_options.start_ms > 0 && !timeline_seek(show_options.start_ms)) ended = true;
}

namespace {

// Fullscreen behind another program (or minimised with it), or in a window
// that is minimised or hidden, the show cannot be seen: nothing is drawn, the
// clock and the sound run on, and the window's events are looked at now and
// then. Back in view, the frame of that time is shown as a jump shows it,
// replayed so that the 3D frame starts from the pixels a run through has
// there. The show ends unseen when its time is over. A window that is only
// inactive is still in view and draws on. (Before the system first gives a
// fullscreen show the screen, its frames are drawn from the start as always,
// and shown once it has the screen.)
bool unseen() { return windowed ? window_hidden != 0 : was_in_front && !app_active; }

// False when the show is still unseen (or over) after one look at the window.
bool look_while_unseen() {
  plat_sleep_ms(PLAYER_PAUSED_SLEEP_MS);
  PlatEvent event;
  while (plat_next_event(&event)) dd_window_proc(&event);
  if (quit_requested) app_quit(0);
  const int32_t now_ms = static_cast<int32_t>(plat_ticks_ms() - demo_clock.start_tick);
  if (now_ms > timeline_length_ms(timeline_frame_hz)) {
    ended = true;
    return false;
  }
  if (unseen()) return false;
  if (!timeline_seek(now_ms)) ended = true;
  return !ended;
}

}  // namespace

bool player_frame() {
  if (ended) return false;
  if (!timeline_held() && unseen() && !look_while_unseen()) return !ended;
  if (timeline_held()) {
    // Paused: the program sleeps, looking at the window's events now and
    // then; the held frame is shown again only where the system lost it.
    plat_sleep_ms(PLAYER_PAUSED_SLEEP_MS);
    dd_idle(viewport.frame_buffer, &display_desc, channel_lut);
    if (quit_requested) app_quit(0);
  } else if (!timeline_step()) {
    ended = true;
    return false;
  } else {
    fit_threads();
  }
  if (app_active) was_in_front = true;
  if (!told_lost && music_device_lost()) {
    told_lost = true;
    std::fprintf(stderr, "tarnis: the sound device stopped working; the show goes on without sound\n");
  }
  for (int32_t key = dd_next_key(); key != 0 && !ended; key = dd_next_key()) player_key(key);
  return !ended;
}

void player_run() {
  player_begin();
  while (player_frame()) {
  }
  app_quit(0);
}
