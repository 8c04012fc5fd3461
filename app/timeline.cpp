#include "app/timeline.h"

#include "app/startup.h"
#include "core/clock.h"
#include "core/workers.h"
#include "display/display.h"
#include "display/framebuffer.h"
#include "display/pictures.h"
#include "platform/platform.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "scene/sim.h"

int32_t timeline_phase = TIMELINE_INTRO;
int32_t timeline_frame_hz = 60;
bool timeline_paced = false;
int32_t timeline_frame_work_ms = 0;

namespace {

bool clock_held = false;
int32_t held_ms = 0;  // the show time the held clock reads
uint32_t frame_began = 0;  // tick count when the current frame began
// The frame's rows went into the locked surface as its bands drew them.
bool frame_presented = false;

void clear_frame() {
  fb_clear(viewport.frame_buffer, static_cast<size_t>(viewport.width) * viewport.height * 4);
}

void present_and_end_frame() { app_end_frame(); }

void begin_phase(int32_t phase) {
  timeline_phase = phase;
  demo_clock.phase_start_ms = demo_clock.now_ms;
}

// A frame in three steps. First its phase time from the clock reading taken
// at the end of the frame before (in the main phase also the simulation's
// ticks up to it).
void frame_time() {
  DemoClock& clock = demo_clock;
  if (timeline_phase == TIMELINE_MAIN) {
    // Phase time runs at 1.5 times real time here.
    clock.phase_ms = ((clock.now_ms - clock.phase_start_ms) * 3) / 2;
    sim_advance();
  } else {
    clock.phase_ms = clock.now_ms - clock.phase_start_ms;
  }
}

// Then its picture; one to be shown (not a jump's frame before the first
// shown) may go into the display's surface while it is drawn.
void frame_draw(bool shown) {
  const int32_t phase_ms = demo_clock.phase_ms;
  switch (timeline_phase) {
    case TIMELINE_INTRO:
      clear_frame();
      pictures_intro(phase_ms);
      break;
    case TIMELINE_MAIN:
      sim_pose();
      if (shown && phase_ms >= TITLE_FADE_MS && workers_count() > 1) {
        // Nothing is drawn over the 3D frame: each band presents its rows
        // while they are still in its core's caches.
        FramePresenter presenter;
        frame_presented = dd_frame_begin(&presenter, viewport.frame_buffer, &display_desc, channel_lut) != 0;
        if (frame_presented) {
          render_frame(fb_presenter_rows, &presenter);
          break;
        }
      }
      render_frame();
      if (phase_ms < TITLE_FADE_MS) title_fade(1.0f - static_cast<float>(phase_ms) * 0.0005f);
      break;
    case TIMELINE_END:
      clear_frame();
      pictures_end(phase_ms);
      break;
    case TIMELINE_FADE:
      clear_frame();
      if (phase_ms < FADE_MS) end_fade(1.0f - static_cast<float>(phase_ms) * 0.001f);
      break;
    default:
      break;
  }
}

// Last, after the clock has been read for the next frame: whether the phase
// goes on, tested on this frame's phase time (the frame that ends a phase is
// still drawn and shown). False once the fade's last frame was this one.
bool frame_next_phase() {
  const int32_t phase_ms = demo_clock.phase_ms;
  switch (timeline_phase) {
    case TIMELINE_INTRO:
      if (phase_ms >= INTRO_MS) {
        show_finished = 0;
        begin_phase(TIMELINE_MAIN);
      }
      return true;
    case TIMELINE_MAIN:
      if (show_finished != 0) begin_phase(TIMELINE_END);
      return true;
    case TIMELINE_END:
      if (phase_ms >= END_MS) begin_phase(TIMELINE_FADE);
      return true;
    case TIMELINE_FADE:
      if (phase_ms < FADE_MS) return true;
      timeline_phase = TIMELINE_OVER;
      return false;
    default:
      return false;
  }
}

int32_t clock_reading() {
  if (clock_held) return held_ms;
  return static_cast<int32_t>(plat_ticks_ms() - demo_clock.start_tick);
}

}  // namespace

int app_end_frame() {
  const int32_t drawn_ms = demo_clock.now_ms;
  demo_clock.now_ms = clock_reading();
  if (frame_presented) {
    frame_presented = false;
    dd_show_presented();
  } else {
    dd_update(viewport.frame_buffer, &display_desc, channel_lut);
  }
  if (quit_requested) app_quit(0);
  timeline_frame_work_ms = static_cast<int32_t>(plat_ticks_ms() - frame_began);
  // Paced, the next frame waits for its place on the refresh grid and takes
  // its time from the clock then, so that it is shown at about the time it
  // is drawn for.
  if (timeline_paced && !clock_held) {
    const int32_t due = timeline_frame_after(drawn_ms, timeline_frame_hz);
    const int32_t now = clock_reading();
    if (now < due) {
      plat_sleep_ms(static_cast<uint32_t>(due - now));
      demo_clock.now_ms = clock_reading();
    }
  }
  frame_began = plat_ticks_ms();
  return 0;
}

void timeline_begin() {
  DemoClock& clock = demo_clock;
  timeline_phase = TIMELINE_INTRO;
  clock_held = false;
  clock.now_ms = 0;
  clock.phase_start_ms = clock.now_ms;
  clock.start_tick = plat_ticks_ms();
  frame_began = clock.start_tick;
}

bool timeline_step() {
  if (timeline_phase == TIMELINE_OVER) return false;
  frame_time();
  frame_draw(true);
  present_and_end_frame();
  return frame_next_phase();
}

void timeline_show() {
  if (timeline_phase == TIMELINE_OVER) return;
  frame_time();
  frame_draw(true);
  present_and_end_frame();
}

int32_t timeline_frame_after(int32_t show_ms, int32_t hz) {
  if (hz < 1) hz = 1;
  int64_t k = static_cast<int64_t>(show_ms) * hz / 1000 + 1;
  int64_t t = k * 1000 / hz;
  while (t <= show_ms) t = ++k * 1000 / hz;
  return static_cast<int32_t>(t);
}

bool timeline_seek(int32_t show_ms) {
  DemoClock& clock = demo_clock;
  if (show_ms < 0) show_ms = 0;
  scene_reset();
  show_finished = 0;
  timeline_phase = TIMELINE_INTRO;
  clock.phase_start_ms = 0;
  clock.now_ms = 0;
  // The frames before show_ms as a run at timeline_frame_hz shows them, but
  // drawn not at all (their phase times and ticks only), except the last:
  // the 3D frame starts from the pixels of the frame before it.
  bool goes_on = true;
  for (;;) {
    const int32_t next = timeline_frame_after(clock.now_ms, timeline_frame_hz);
    const bool last = next >= show_ms;
    frame_time();
    if (last) frame_draw(false);
    clock.now_ms = last ? show_ms : next;
    goes_on = frame_next_phase();
    if (last || !goes_on) break;
  }
  if (clock_held) {
    held_ms = clock.now_ms;
  } else {
    clock.start_tick = plat_ticks_ms() - static_cast<uint32_t>(clock.now_ms);
  }
  frame_began = plat_ticks_ms();  // the replay is not the next frame's work
  return goes_on;
}

int32_t timeline_length_ms(int32_t hz) {
  // The phases' lengths on the frame grid: each phase ends with its first
  // frame at or past its end and the next begins at the frame after that.
  // The short ends at the first main-phase frame whose phase time reaches
  // the simulation's last tick.
  const int32_t main_end = SIM_END_TICK * TICK_UNITS;
  int32_t t = 0;
  int32_t phase_start = 0;
  int32_t phase = TIMELINE_INTRO;
  for (;;) {
    const int32_t real = t - phase_start;
    const int32_t phase_ms = phase == TIMELINE_MAIN ? real * 3 / 2 : real;
    const int32_t next = timeline_frame_after(t, hz);
    const bool ends = phase == TIMELINE_INTRO ? phase_ms >= INTRO_MS
                      : phase == TIMELINE_MAIN ? phase_ms >= main_end
                      : phase == TIMELINE_END  ? phase_ms >= END_MS
                                               : phase_ms >= FADE_MS;
    if (ends) {
      if (phase == TIMELINE_FADE) return t;
      ++phase;
      phase_start = next;
    }
    t = next;
  }
}

void timeline_hold(bool hold) {
  if (hold == clock_held) return;
  if (hold) {
    held_ms = demo_clock.now_ms;
  } else {
    demo_clock.start_tick = plat_ticks_ms() - static_cast<uint32_t>(held_ms);
    frame_began = plat_ticks_ms();
  }
  clock_held = hold;
}

bool timeline_held() { return clock_held; }
