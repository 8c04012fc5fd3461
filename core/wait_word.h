// A 32-bit word that threads wait on until it changes: how the render
// threads block. std::atomic's own wait is not used: the C++ library of
// some of the platforms the program is built for can miss a wake-up where
// the system has no native wait on an address (the waiting thread then
// sleeps forever), so a waiter spins a little and then blocks on a mutex and
// a condition variable, which every platform has right. A word that threads
// may still wait on when the process ends must never be destroyed.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct WaitWord {
  std::atomic<uint32_t> value{0};
  std::mutex mutex;
  std::condition_variable changed;
};

inline uint32_t wait_word_get(WaitWord* w) { return w->value.load(std::memory_order_acquire); }

// Wakes every thread waiting on w; call after changing w->value.
inline void wait_word_wake(WaitWord* w) {
  { std::lock_guard<std::mutex> lock(w->mutex); }
  w->changed.notify_all();
}

inline void wait_word_set(WaitWord* w, uint32_t v) {
  w->value.store(v, std::memory_order_release);
  wait_word_wake(w);
}

// Returns the word's value once it differs from old.
inline uint32_t wait_word_wait(WaitWord* w, uint32_t old) {
  for (int spin = 0; spin < 256; ++spin) {
    const uint32_t v = w->value.load(std::memory_order_acquire);
    if (v != old) return v;
  }
  std::unique_lock<std::mutex> lock(w->mutex);
  uint32_t v;
  while ((v = w->value.load(std::memory_order_acquire)) == old) w->changed.wait(lock);
  return v;
}
