// Headless platform: everything in memory, driven by the caller.
#include "platform/headless/headless.h"
#include "platform/console_text.h"
#include "platform/large_block.h"
#include "platform/platform.h"
#include "platform/word_wait.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace {
// The state is atomic because threads started by plat_thread_start may read it while the caller's
// own thread sets it.
std::atomic<uint32_t> ticks{0};
std::atomic<bool> sleep_advances{false};
std::atomic<bool> threads_ok{true};
std::atomic<bool> wave_ok{true};
std::atomic<bool> wave_is_open{false};
std::atomic<bool> wave_is_playing{false};
// Borrowed from the caller of plat_wave_play_looping: only the pointer is kept, so the memory
// stays the caller's to free.
const void* wave_buffer = nullptr;
std::atomic<uint32_t> wave_bytes{0};
std::atomic<uint32_t> wave_pos{0};
std::atomic<bool> wave_is_lost{false};
HeadlessExitHandler exit_handler = nullptr;
std::atomic<int32_t> cpu_count{0};
// Negative means no limit; otherwise the number of starts still permitted, counted down by
// plat_thread_start.
std::atomic<int32_t> threads_allowed{-1};
std::atomic<int32_t> end_signal{0};
}  // namespace

void headless_set_ticks(uint32_t ms) { ticks = ms; }
void headless_advance_ticks(uint32_t ms) { ticks += ms; }
void headless_sleep_advances_clock(bool on) { sleep_advances = on; }
void headless_threads_available(bool available) { threads_ok = available; }
void headless_wave_available(bool available) { wave_ok = available; }
const void* headless_wave_buffer() { return wave_buffer; }
uint32_t headless_wave_bytes() { return wave_bytes; }
bool headless_wave_playing() { return wave_is_playing; }
void headless_wave_set_position(uint32_t byte_offset) { wave_pos = byte_offset; }
void headless_wave_lose() {
  // A closed device cannot be lost; otherwise the mark would outlast the next plat_wave_open,
  // which does not clear it.
  if (wave_is_open) wave_is_lost = true;
}
void headless_set_exit_handler(HeadlessExitHandler handler) { exit_handler = handler; }
void headless_set_cpu_count(int32_t count) { cpu_count = count; }
void headless_allow_threads(int32_t count) { threads_allowed = count; }
void headless_send_end_signal(int32_t signal) { end_signal = signal; }

uint32_t plat_ticks_ms() { return ticks; }

// The clock only moves when the caller says so; the thread itself really
// waits (a waiting music thread must not spin a core), except for a sleep of
// 0, which only yields.
void plat_sleep_ms(uint32_t ms) {
  // The clock moves before the wait, so other threads see the later time while this one still
  // sleeps.
  if (sleep_advances) {
    ticks += ms;
  }
  if (ms == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void plat_exit(int code) {
  // A handler that leaves by throwing never gets past this line; one that returns falls through to
  // std::exit.
  if (exit_handler) exit_handler(code);
  std::exit(code);
}

// calloc may return null for a size of 0, so one byte is requested instead and null keeps meaning
// failure.
void* plat_alloc_zeroed(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

void* plat_alloc_large(size_t bytes) { return large_block_alloc(bytes); }

void plat_free_large(void* block, size_t bytes) { large_block_free(block, bytes); }

void plat_show_failure(const char* text) { console_show_failure(text); }

bool plat_show_text(const char* text) { return console_show_text(text); }

int32_t plat_end_signal() { return end_signal; }

bool plat_thread_start(int (*body)(), bool /*time_critical*/) {
  if (!threads_ok) return false;
  int32_t allowed = threads_allowed.load();
  while (allowed >= 0) {
    if (allowed == 0) return false;
    // Claims one start without a lock. With 2 left and two callers at once, one changes 2 to 1;
    // the other's exchange fails, reloads 1 into allowed and retries, leaving 0. A third caller is
    // refused. A negative limit skips the loop.
    if (threads_allowed.compare_exchange_weak(allowed, allowed - 1)) break;
  }
  // A system that has no room for another thread refuses it; the caller
  // goes on with the threads it has.
  try {
    // The lambda copies the function pointer, so the detached thread needs nothing from this
    // call's stack. Nobody joins it, and body's result is dropped.
    std::thread([body] { body(); }).detach();
  } catch (const std::system_error&) {
    // allowed still holds the count from before the claim, so it is above 0 exactly when one was
    // taken; unlimited mode (-1) must stay untouched.
    if (allowed > 0) ++threads_allowed;  // a limit set by a test: the thread was not used up
    return false;
  }
  return true;
}

int32_t plat_cpu_count() {
  if (cpu_count > 0) return cpu_count;
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; callers then get 1.
  return n > 0 ? static_cast<int32_t>(n) : 1;
}

bool plat_word_waits() { return word_wait_available(); }
void plat_word_wait(const void* word, uint32_t old) { word_wait(word, old); }
void plat_word_wake(const void* word) { word_wake(word); }

bool plat_wave_open(int /*rate*/, int /*channels*/, int /*bits*/) {
  if (!wave_ok) return false;
  wave_is_open = true;
  return true;
}

bool plat_wave_play_looping(const void* buffer, uint32_t bytes) {
  // A lost device refuses to play until plat_wave_close clears the mark; opening it again is not
  // enough.
  if (!wave_is_open || wave_is_lost) return false;
  wave_buffer = buffer;
  wave_bytes = bytes;
  wave_pos = 0;
  wave_is_playing = true;
  return true;
}

uint32_t plat_wave_position() { return wave_pos; }
// Buffer and size are kept, so headless_wave_buffer still tells what was played last.
void plat_wave_reset() { wave_is_playing = false; wave_pos = 0; }
void plat_wave_close() {
  wave_is_open = false;
  wave_is_playing = false;
  wave_is_lost = false;
}
bool plat_wave_lost() { return wave_is_lost; }
