// Entry of the show in a browser. The page asks for the choices, then calls
// web_start once and web_frame once per animation frame: the same start-up
// and player as the native program (its keys too), one frame per call, with
// the music's ring refilled after every frame (the page has no thread to do
// it).
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>

#include "app/options.h"
#include "app/player.h"
#include "app/setup_dialog.h"
#include "app/startup.h"
#include "app/timeline.h"
#include "core/clock.h"
#include "display/display.h"
#include "display/display_desc.h"
#include "music/wave_out.h"
#include "platform/platform.h"
#include "platform/web/web.h"

namespace {

// Hands the blocks that wave_refill mixed, from slot `from` up to (not
// including) write_block, to the browser's copy of the ring. Slot k lies at
// ring frames k * block_frames - ring_shift onwards, so a run of slots is one
// stretch of the ring, which may wrap at its end.
void pass_on_mixed_blocks(int32_t from) {
  if (!pcm_ring || from == write_block) return;
  const int32_t slots = (write_block - from + ring_blocks) % ring_blocks;
  const int64_t first = ((static_cast<int64_t>(from) * block_frames - ring_shift) % ring_frames + ring_frames) % ring_frames;
  const int64_t frames = static_cast<int64_t>(slots) * block_frames;
  const int64_t before_end = frames < ring_frames - first ? frames : ring_frames - first;
  web_wave_changed(static_cast<uint32_t>(first * 4), static_cast<uint32_t>(before_end * 4));
  if (frames > before_end) web_wave_changed(0, static_cast<uint32_t>((frames - before_end) * 4));
}

}  // namespace

extern "C" {

// Starts the show at one of the five sizes, in the page (in_window 1) or in
// the browser's fullscreen, at show time start_ms, without sound (mute 1)
// until the viewer asks for it. frame_hz gives the grid of frame times a
// jump reproduces when the page runs a frame clock (0: the screen's 60).
// 0 for a size the show does not offer or a start past its end.
EMSCRIPTEN_KEEPALIVE int web_start(int32_t width, int32_t height, int32_t in_window, int32_t start_ms, int32_t mute,
                                   int32_t frame_hz) {
  bool offered = false;
  for (const ResolutionSize& size : resolution_sizes) offered = offered || (size.width == width && size.height == height);
  if (!offered || start_ms < 0 || start_ms > timeline_length_ms(60)) return 0;
  display_desc.width = width;
  display_desc.height = height;
  windowed = in_window ? 1 : 0;
  show_options.start_ms = start_ms;
  show_options.mute = mute != 0;
  // WebAssembly computes in round-to-nearest only: these are the show's
  // nearest frames, asked for as such.
  show_numbers = SHOW_ROUND_NEAREST;
  app_start();
  if (frame_hz > 0) timeline_frame_hz = frame_hz;
  player_begin();
  return 1;
}

// The address's start=TEXT as the command line's --start reads it: the show
// time in milliseconds, or -1 after saying why not (in the command line's
// words) on the page. Checked before anything runs, so that a time past the
// end is refused at once instead of mixing the music forward to it.
EMSCRIPTEN_KEEPALIVE int32_t web_check_start(const char* text) {
  const int32_t last = timeline_length_ms(60);
  char length[32];
  std::snprintf(length, sizeof length, "%d.%02d", static_cast<int>(last / 1000), static_cast<int>(last % 1000 / 10));
  char why[200] = "";
  int32_t ms = 0;
  char line[400];
  if (!options_parse_seconds(text, &ms, why, sizeof why)) {
    std::snprintf(line, sizeof line, "start=: %s; the show is %s s long.", why, length);
  } else if (ms > last) {
    std::snprintf(line, sizeof line, "start=%s lies past the end of the show, which is %s s long.", text, length);
  } else {
    return ms;
  }
  plat_show_failure(line);
  return -1;
}

// Keeps the music's ring filled: re-mixes what the audio has played.
EMSCRIPTEN_KEEPALIVE void web_refill() {
  const int32_t from = write_block;
  wave_refill();
  pass_on_mixed_blocks(from);
}

// One frame of the show, then the music's refill. Ends the show (plat_exit)
// after its last frame.
EMSCRIPTEN_KEEPALIVE void web_frame() {
  const bool goes_on = player_frame();
  web_refill();
  if (!goes_on) plat_exit(0);
}

// Where the show is, for the page: the phase and the clock's milliseconds.
EMSCRIPTEN_KEEPALIVE int32_t web_phase() { return timeline_phase; }
EMSCRIPTEN_KEEPALIVE int32_t web_now_ms() { return demo_clock.now_ms; }

}  // extern "C"
