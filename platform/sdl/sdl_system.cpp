// SDL2 backend of the system services: tick clock, sleep, exit, heap,
// threads and the looping wave device.
#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console_text.h"
#include "platform/large_block.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_video.h"
#include "platform/word_wait.h"

uint32_t plat_ticks_ms() { return static_cast<uint32_t>(SDL_GetTicks64()); }

void plat_sleep_ms(uint32_t ms) { SDL_Delay(ms); }

void plat_exit(int code) {
  std::fflush(nullptr);
  // Puts back a changed display mode and closes the audio device; other
  // threads are not waited for, the process simply ends.
  SDL_Quit();
  std::_Exit(code);
}

void* plat_alloc_zeroed(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

void* plat_alloc_large(size_t bytes) { return large_block_alloc(bytes); }

void plat_free_large(void* block, size_t bytes) { large_block_free(block, bytes); }

void plat_show_failure(const char* text) { console_show_failure(text); }

bool plat_show_text(const char* text) { return console_show_text(text); }

namespace {
volatile std::sig_atomic_t end_signal = 0;
extern "C" void on_end_signal(int signal) { end_signal = signal; }
}  // namespace

// The program's own handlers instead of SDL's, which would only queue a quit
// event and so end the show as if its window had been closed.
void sdl_catch_end_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction old{};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action{};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
  }
}

int32_t plat_end_signal() { return end_signal; }

namespace {

struct ThreadStart {
  int (*body)();
  bool time_critical;
};

int SDLCALL thread_trampoline(void* data) {
  ThreadStart start = *static_cast<ThreadStart*>(data);
  std::free(data);
  if (start.time_critical) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);  // best effort
  return start.body();
}

// The wave device plays the caller's buffer in a loop from the audio
// callback; the position is the byte the callback will read next. The
// callback also shapes the start and the end of playback: the first
// wave_fade_frames after a start rise from silence, and a stop first lets the
// next wave_fade_frames fall to silence, so that neither clicks.
SDL_AudioDeviceID wave_device = 0;
const uint8_t* wave_buffer = nullptr;
uint32_t wave_bytes = 0;
std::atomic<uint32_t> wave_pos{0};
bool wave_audio_started = false;
bool wave_signed16 = false;  // the fades shape signed 16-bit samples only
int wave_channels = 2;
int32_t wave_fade_frames = 256;
// Under the device's lock: frames of the fade-in done (wave_fade_frames when
// none runs), frames of the fade-out left (-1 when none runs).
int32_t fade_in_done = 0;
int32_t fade_out_left = -1;
std::atomic<bool> wave_silent{true};  // nothing but silence goes out now

void shape_fades(int16_t* samples, int32_t frames) {
  const int32_t n = wave_fade_frames;
  for (int32_t f = 0; f < frames; ++f) {
    int32_t gain = n;  // out of n
    if (fade_in_done < n) gain = fade_in_done++;
    if (fade_out_left >= 0) {
      gain = fade_out_left > 0 ? gain * fade_out_left / n : 0;
      if (fade_out_left > 0) --fade_out_left;
    }
    if (gain == n) continue;
    for (int c = 0; c < wave_channels; ++c) {
      int16_t& s = samples[f * wave_channels + c];
      s = static_cast<int16_t>(static_cast<int32_t>(s) * gain / n);
    }
  }
}

void SDLCALL wave_callback(void* /*user*/, Uint8* out, int len) {
  const uint8_t* buffer = wave_buffer;
  const uint32_t bytes = wave_bytes;
  if (!buffer || bytes == 0 || wave_silent.load(std::memory_order_relaxed)) {
    std::memset(out, 0, static_cast<size_t>(len));
    return;
  }
  Uint8* const start = out;
  uint32_t pos = wave_pos.load(std::memory_order_relaxed);
  uint32_t left = static_cast<uint32_t>(len);
  while (left > 0) {
    uint32_t chunk = bytes - pos;
    if (chunk > left) chunk = left;
    std::memcpy(out, buffer + pos, chunk);
    out += chunk;
    left -= chunk;
    pos += chunk;
    if (pos >= bytes) pos = 0;
  }
  wave_pos.store(pos, std::memory_order_release);
  if (wave_signed16) {
    shape_fades(reinterpret_cast<int16_t*>(start), len / (2 * wave_channels));
  }
  if (fade_out_left == 0 || (!wave_signed16 && fade_out_left >= 0)) {
    wave_silent.store(true, std::memory_order_release);
  }
}

}  // namespace

bool plat_thread_start(int (*body)(), bool time_critical) {
  auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
  if (!start) return false;
  start->body = body;
  start->time_critical = time_critical;
  SDL_Thread* thread = SDL_CreateThread(thread_trampoline, "tarnis", start);
  if (!thread) {
    std::free(start);
    return false;
  }
  SDL_DetachThread(thread);
  return true;
}

int32_t plat_cpu_count() {
  const int n = SDL_GetCPUCount();
  return n > 0 ? n : 1;
}

bool plat_word_waits() { return word_wait_available(); }
void plat_word_wait(const void* word, uint32_t old) { word_wait(word, old); }
void plat_word_wake(const void* word) { word_wake(word); }

bool plat_wave_open(int rate, int channels, int bits) {
  if (wave_device) return true;
  if (bits != 16 && bits != 8) return false;
  if (!wave_audio_started) {
    sdl_catch_end_signals();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    wave_audio_started = true;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 512;
  want.callback = wave_callback;
  SDL_AudioSpec have{};
  wave_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  wave_signed16 = bits == 16;
  wave_channels = channels > 0 ? channels : 1;
  // About 5.8 ms at any rate.
  wave_fade_frames = rate / 172 > 1 ? rate / 172 : 1;
  return wave_device != 0;
}

bool plat_wave_play_looping(const void* buffer, uint32_t bytes) {
  if (!wave_device || !buffer || bytes == 0 || plat_wave_lost()) return false;
  SDL_LockAudioDevice(wave_device);
  wave_buffer = static_cast<const uint8_t*>(buffer);
  wave_bytes = bytes;
  wave_pos.store(0);
  fade_in_done = 0;
  fade_out_left = -1;
  wave_silent.store(false);
  SDL_UnlockAudioDevice(wave_device);
  SDL_PauseAudioDevice(wave_device, 0);
  return true;
}

uint32_t plat_wave_position() { return wave_pos.load(std::memory_order_acquire); }

void plat_wave_reset() {
  if (!wave_device) return;
  if (SDL_GetAudioDeviceStatus(wave_device) == SDL_AUDIO_PLAYING && !wave_silent.load()) {
    SDL_LockAudioDevice(wave_device);
    if (fade_out_left < 0) fade_out_left = wave_fade_frames;
    SDL_UnlockAudioDevice(wave_device);
    // The callback runs every few milliseconds while the device plays; a
    // device that stopped meanwhile is not waited for.
    for (int waited = 0; waited < 100 && !wave_silent.load(); ++waited) {
      if (SDL_GetAudioDeviceStatus(wave_device) != SDL_AUDIO_PLAYING) break;
      SDL_Delay(1);
    }
  }
  SDL_PauseAudioDevice(wave_device, 1);
  SDL_LockAudioDevice(wave_device);
  wave_buffer = nullptr;
  wave_bytes = 0;
  wave_pos.store(0);
  wave_silent.store(true);
  SDL_UnlockAudioDevice(wave_device);
}

void plat_wave_close() {
  if (!wave_device) return;
  plat_wave_reset();
  SDL_CloseAudioDevice(wave_device);
  wave_device = 0;
}

// SDL reports a device that went away (or whose driver failed) as stopped;
// an open device is otherwise playing or paused.
bool plat_wave_lost() { return wave_device && SDL_GetAudioDeviceStatus(wave_device) == SDL_AUDIO_STOPPED; }
