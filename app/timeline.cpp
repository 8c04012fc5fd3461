#include "app/timeline.h"

#include "core/clock.h"
#include "display/display.h"
#include "display/framebuffer.h"
#include "display/pictures.h"
#include "platform/platform.h"
#include "render/renderer.h"
#include "scene/sim.h"

int32_t timeline_phase = TIMELINE_INTRO;

namespace {

void clear_frame() {
  fb_clear(viewport.frame_buffer, static_cast<size_t>(viewport.width) * viewport.height * 4);
}

void present_and_end_frame() {
  fb_present(viewport.frame_buffer, &display_desc, channel_lut);
  app_end_frame();
}

void begin_phase(int32_t phase) {
  timeline_phase = phase;
  demo_clock.phase_start_ms = demo_clock.now_ms;
}

}  // namespace

int app_end_frame() {
  demo_clock.now_ms = static_cast<int32_t>(plat_ticks_ms() - demo_clock.start_tick);
  dd_update(display_desc.pixels);
  if (quit_requested) plat_exit(0);
  return 0;
}

void timeline_begin() {
  DemoClock& clock = demo_clock;
  timeline_phase = TIMELINE_INTRO;
  clock.now_ms = 0;
  clock.phase_start_ms = clock.now_ms;
  clock.start_tick = plat_ticks_ms();
}

// Each phase takes its time from the clock at the top of the frame, draws,
// presents, and then tests whether it goes on on that same phase time: the
// frame that ends a phase is still drawn and shown.
bool timeline_step() {
  DemoClock& clock = demo_clock;
  switch (timeline_phase) {
    case TIMELINE_INTRO:
      clock.phase_ms = clock.now_ms - clock.phase_start_ms;
      clear_frame();
      pictures_intro(clock.phase_ms);
      present_and_end_frame();
      if (clock.phase_ms >= INTRO_MS) {
        show_finished = 0;
        begin_phase(TIMELINE_MAIN);
      }
      return true;
    case TIMELINE_MAIN:
      // Phase time runs at 1.5 times real time here.
      clock.phase_ms = ((clock.now_ms - clock.phase_start_ms) * 3) / 2;
      sim_step();
      render_frame();
      if (clock.phase_ms < TITLE_FADE_MS) title_fade(1.0f - static_cast<float>(clock.phase_ms) * 0.0005f);
      present_and_end_frame();
      if (show_finished != 0) begin_phase(TIMELINE_END);
      return true;
    case TIMELINE_END:
      clock.phase_ms = clock.now_ms - clock.phase_start_ms;
      clear_frame();
      pictures_end(clock.phase_ms);
      present_and_end_frame();
      if (clock.phase_ms >= END_MS) begin_phase(TIMELINE_FADE);
      return true;
    case TIMELINE_FADE:
      clock.phase_ms = clock.now_ms - clock.phase_start_ms;
      clear_frame();
      if (clock.phase_ms < FADE_MS) end_fade(1.0f - static_cast<float>(clock.phase_ms) * 0.001f);
      present_and_end_frame();
      if (clock.phase_ms < FADE_MS) return true;
      timeline_phase = TIMELINE_OVER;
      return false;
    default:
      return false;
  }
}

void timeline_run() {
  timeline_begin();
  while (timeline_step()) {
  }
  plat_exit(0);
}
