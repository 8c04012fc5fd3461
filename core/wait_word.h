// A 32-bit word that threads wait on until it changes: how the render
// threads block. std::atomic's own wait is not used: the C++ library of
// some of the platforms the program is built for can miss a wake-up where
// the system has no native wait on an address (the waiting thread then
// sleeps forever), so a waiter spins a little and then blocks on the
// system's own wait on the word where the platform layer has one
// (plat_word_wait), and otherwise on a mutex and a condition variable, which
// every platform has right. A change wakes through the system only when a
// waiter has blocked. A word that threads
// may still wait on when the process ends must never be destroyed.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/simd.h"
#include "platform/platform.h"

#if TARNIS_SSE2
#include <emmintrin.h>
#endif

struct WaitWord {
  std::atomic<uint32_t> value{0};
  // Threads blocked (or about to block) on the condition variable: a wake
  // with none asks nothing of the system.
  std::atomic<uint32_t> sleepers{0};
  std::mutex mutex;
  std::condition_variable changed;
};

inline uint32_t wait_word_get(WaitWord* w) { return w->value.load(std::memory_order_acquire); }

// Wakes every thread waiting on w; call after changing w->value. The change
// and the look at the sleepers are ordered against a waiter's count and its
// look at the value (all sequentially consistent), so either the waiter sees
// the new value or the waker sees the waiter.
inline void wait_word_wake(WaitWord* w) {
  if (w->sleepers.load(std::memory_order_seq_cst) == 0) return;
  if (plat_word_waits()) {
    plat_word_wake(&w->value);
    return;
  }
  { std::lock_guard<std::mutex> lock(w->mutex); }
  w->changed.notify_all();
}

inline void wait_word_set(WaitWord* w, uint32_t v) {
  w->value.store(v, std::memory_order_seq_cst);
  wait_word_wake(w);
}

// A pause between two looks at memory another core is about to write.
inline void wait_word_pause() {
#if TARNIS_SSE2
  _mm_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// Looks at the word before a waiter blocks: each after a pause (about 30 ns
// on the development machine), so a waiter stays up some microseconds, about
// what blocking and being woken cost the two threads.
constexpr int WAIT_WORD_SPINS = 256;

// Returns the word's value once it differs from old.
inline uint32_t wait_word_wait(WaitWord* w, uint32_t old) {
  for (int spin = 0; spin < WAIT_WORD_SPINS; ++spin) {
    const uint32_t v = w->value.load(std::memory_order_acquire);
    if (v != old) return v;
    wait_word_pause();
  }
  uint32_t v;
  if (plat_word_waits()) {
    // The system compares the word with old before it blocks, and a wake
    // after a change reaches every thread that saw old there.
    w->sleepers.fetch_add(1, std::memory_order_seq_cst);
    while ((v = w->value.load(std::memory_order_seq_cst)) == old) plat_word_wait(&w->value, old);
    w->sleepers.fetch_sub(1, std::memory_order_relaxed);
    return v;
  }
  std::unique_lock<std::mutex> lock(w->mutex);
  w->sleepers.fetch_add(1, std::memory_order_seq_cst);
  while ((v = w->value.load(std::memory_order_seq_cst)) == old) w->changed.wait(lock);
  w->sleepers.fetch_sub(1, std::memory_order_relaxed);
  return v;
}
