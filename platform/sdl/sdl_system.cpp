// SDL2 backend of the system services: tick clock, sleep, exit, heap,
// threads and the looping wave device.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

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

void plat_show_failure(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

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
// callback; the position is the byte the callback will read next.
SDL_AudioDeviceID wave_device = 0;
const uint8_t* wave_buffer = nullptr;
uint32_t wave_bytes = 0;
std::atomic<uint32_t> wave_pos{0};
bool wave_audio_started = false;

void SDLCALL wave_callback(void* /*user*/, Uint8* out, int len) {
  const uint8_t* buffer = wave_buffer;
  const uint32_t bytes = wave_bytes;
  if (!buffer || bytes == 0) {
    std::memset(out, 0, static_cast<size_t>(len));
    return;
  }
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

bool plat_wave_open(int rate, int channels, int bits) {
  if (wave_device) return true;
  if (bits != 16 && bits != 8) return false;
  if (!wave_audio_started) {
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
  return wave_device != 0;
}

bool plat_wave_play_looping(const void* buffer, uint32_t bytes) {
  if (!wave_device || !buffer || bytes == 0) return false;
  SDL_LockAudioDevice(wave_device);
  wave_buffer = static_cast<const uint8_t*>(buffer);
  wave_bytes = bytes;
  wave_pos.store(0);
  SDL_UnlockAudioDevice(wave_device);
  SDL_PauseAudioDevice(wave_device, 0);
  return true;
}

uint32_t plat_wave_position() { return wave_pos.load(std::memory_order_acquire); }

void plat_wave_reset() {
  if (!wave_device) return;
  SDL_PauseAudioDevice(wave_device, 1);
  SDL_LockAudioDevice(wave_device);
  wave_buffer = nullptr;
  wave_bytes = 0;
  wave_pos.store(0);
  SDL_UnlockAudioDevice(wave_device);
}

void plat_wave_close() {
  if (!wave_device) return;
  plat_wave_reset();
  SDL_CloseAudioDevice(wave_device);
  wave_device = 0;
}
