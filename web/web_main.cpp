// Entry of the show in a browser. The page asks for the choices, then calls
// web_start once and web_frame once per animation frame: the same start-up
// and timeline as the native program, one frame per call, with the music's
// ring refilled after every frame (the page has no thread to do it).
#include <emscripten/emscripten.h>

#include <cstdint>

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

// Hands the blocks that wave_refill mixed, from block `from` up to (not
// including) write_block, to the browser's copy of the ring.
void pass_on_mixed_blocks(int32_t from) {
  if (!pcm_ring || from == write_block) return;
  const uint32_t block_bytes = static_cast<uint32_t>(block_frames) * 4;
  const uint32_t to = static_cast<uint32_t>(write_block);
  const uint32_t start = static_cast<uint32_t>(from);
  if (start < to) {
    web_wave_changed(start * block_bytes, (to - start) * block_bytes);
  } else {
    web_wave_changed(start * block_bytes, (static_cast<uint32_t>(ring_blocks) - start) * block_bytes);
    if (to > 0) web_wave_changed(0, to * block_bytes);
  }
}

}  // namespace

extern "C" {

// Starts the show at one of the five sizes, in the page (in_window 1) or in
// the browser's fullscreen. 0 for a size the show does not offer.
EMSCRIPTEN_KEEPALIVE int web_start(int32_t width, int32_t height, int32_t in_window) {
  bool offered = false;
  for (const ResolutionSize& size : resolution_sizes) offered = offered || (size.width == width && size.height == height);
  if (!offered) return 0;
  display_desc.width = width;
  display_desc.height = height;
  windowed = in_window ? 1 : 0;
  // WebAssembly computes in round-to-nearest only: these are the show's
  // nearest frames, asked for as such.
  show_numbers = SHOW_ROUND_NEAREST;
  app_start();
  timeline_begin();
  return 1;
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
  const bool goes_on = timeline_step();
  web_refill();
  if (!goes_on) plat_exit(0);
}

// Where the show is, for the page: the phase and the clock's milliseconds.
EMSCRIPTEN_KEEPALIVE int32_t web_phase() { return timeline_phase; }
EMSCRIPTEN_KEEPALIVE int32_t web_now_ms() { return demo_clock.now_ms; }

}  // extern "C"
