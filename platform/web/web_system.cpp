// Browser backend of the system services: the page's clock, exit into the
// page, no threads, and the wave device as a ring played by an AudioWorklet.
// The JavaScript half (web_platform.js) holds the browser's objects; these
// functions call into it through Module.webPlatform.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>

#include "platform/large_block.h"
#include "platform/platform.h"
#include "platform/web/web.h"
#include "platform/word_wait.h"

namespace {

EM_JS(double, js_now_ms, (), { return Module.webPlatform.nowMs(); });
EM_JS(void, js_exit, (int code), { Module.webPlatform.exit(code); });
EM_JS(void, js_show_failure, (const char* text), { Module.webPlatform.showFailure(UTF8ToString(text)); });
EM_JS(int, js_wave_open, (int rate, int channels, int bits), {
  return Module.webPlatform.waveOpen(rate, channels, bits) ? 1 : 0;
});
EM_JS(int, js_wave_play, (const void* buffer, uint32_t bytes), {
  return Module.webPlatform.wavePlay(buffer, bytes) ? 1 : 0;
});
EM_JS(uint32_t, js_wave_position, (), { return Module.webPlatform.wavePosition(); });
EM_JS(void, js_wave_changed, (uint32_t offset, uint32_t bytes), { Module.webPlatform.waveChanged(offset, bytes); });
EM_JS(void, js_wave_reset, (), { Module.webPlatform.waveReset(); });
EM_JS(void, js_wave_close, (), { Module.webPlatform.waveClose(); });
EM_JS(int, js_wave_lost, (), { return Module.webPlatform.waveLost() ? 1 : 0; });

}  // namespace

// performance.now on the page, held still while the page is hidden; the
// counter wraps like a tick count.
uint32_t plat_ticks_ms() { return static_cast<uint32_t>(static_cast<uint64_t>(js_now_ms())); }

// The browser's frame loop does the waiting: nothing on its thread may block.
void plat_sleep_ms(uint32_t /*ms*/) {}

// Ends the show in the page (its loop stops, the sound closes, the page says
// that it ended) and unwinds out of the module, never to return.
void plat_exit(int code) {
  std::fflush(nullptr);
  js_exit(code);
  std::abort();  // not reached: js_exit throws
}

void plat_show_failure(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  js_show_failure(text);
}

bool plat_show_text(const char* text) {
  const bool put = std::fputs(text, stdout) >= 0;
  return std::fflush(stdout) == 0 && put;
}

// A page is closed, not signalled.
int32_t plat_end_signal() { return 0; }

void* plat_alloc_zeroed(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

void* plat_alloc_large(size_t bytes) { return large_block_alloc(bytes); }

void plat_free_large(void* block, size_t bytes) { large_block_free(block, bytes); }

// The page has one thread: the frames are drawn on it alone, and the music's
// output needs no thread either (the program refills the ring once per frame).
bool plat_thread_start(int (*/*body*/)(), bool /*time_critical*/) { return false; }
int32_t plat_cpu_count() { return 1; }

bool plat_word_waits() { return word_wait_available(); }
void plat_word_wait(const void* word, uint32_t old) { word_wait(word, old); }
void plat_word_wake(const void* word) { word_wake(word); }

bool plat_wave_open(int rate, int channels, int bits) { return js_wave_open(rate, channels, bits) != 0; }

bool plat_wave_play_looping(const void* buffer, uint32_t bytes) {
  if (!buffer || bytes == 0) return false;
  return js_wave_play(buffer, bytes) != 0;
}

uint32_t plat_wave_position() { return js_wave_position(); }
void plat_wave_reset() { js_wave_reset(); }
void plat_wave_close() { js_wave_close(); }
bool plat_wave_lost() { return js_wave_lost() != 0; }

void web_wave_changed(uint32_t offset, uint32_t bytes) { js_wave_changed(offset, bytes); }
