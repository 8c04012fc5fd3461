/*
 * Carves one large platform block into pieces by moving arena_top upward; callers may also save
 * that pointer and write it back. Requests are compared with the space left before block_end, and
 * one that does not fit ends the program with exit code 3.
 */
#include "core/arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

uint8_t* arena_top = nullptr;

namespace {
uint8_t* block_base = nullptr;
uint8_t* block_end = nullptr;
// Stays put when a caller writes arena_top back, so it holds the peak, not current use.
uint8_t* high_mark = nullptr;

[[noreturn]] void arena_overflow(const char* what, size_t bytes) {
  std::fprintf(stderr,
               "tarnis: out of working memory (%s of %zu bytes past the end of the %zu-byte arena)\n",
               what, bytes, static_cast<size_t>(block_end - block_base));
  plat_exit(3);
}

inline void note_high(uint8_t* p) {
  if (p > high_mark) high_mark = p;
}
}  // namespace

bool arena_try_init(size_t bytes) {
  void* block = plat_alloc_large(bytes);
  if (!block) return false;
  block_base = static_cast<uint8_t*>(block);
  block_end = block_base + bytes;
  arena_top = block_base;
  high_mark = block_base;
  return true;
}

void arena_init(size_t bytes) {
  if (!arena_try_init(bytes)) {
    std::fprintf(stderr, "tarnis: cannot reserve %zu bytes of working memory\n", bytes);
    plat_exit(3);
  }
}

void* arena_take(size_t size, size_t alignment) {
  size = (size + 3) & ~static_cast<size_t>(3);
  uintptr_t top = reinterpret_cast<uintptr_t>(arena_top);
  // With alignment 16, a top of 0x1004 becomes 0x1010; the mask needs a power of two.
  uintptr_t result = (top + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(block_end);
  // The first test keeps end - result from wrapping below zero when alignment alone has passed the
  // end.
  if (result > end || size > end - result) arena_overflow("allocation", size);
  uint8_t* p = reinterpret_cast<uint8_t*>(result);
  arena_top = p + size;
  note_high(arena_top);
  return p;
}

void* arena_alloc(size_t size, size_t alignment) {
  uint8_t* p = static_cast<uint8_t*>(arena_take(size, alignment));
  // Space released by lowering arena_top still holds old data; the length includes the rounding
  // bytes.
  std::memset(p, 0, static_cast<size_t>(arena_top - p));
  return p;
}

void arena_reserve(size_t bytes) {
  if (bytes > static_cast<size_t>(block_end - arena_top)) arena_overflow("reservation", bytes);
  arena_top += bytes;
  note_high(arena_top);
}

void arena_check_scratch(size_t bytes) {
  if (bytes > static_cast<size_t>(block_end - arena_top)) arena_overflow("scratch", bytes);
  note_high(arena_top + bytes);
}

uint8_t* arena_base() { return block_base; }
uint8_t* arena_end() { return block_end; }
size_t arena_capacity() { return static_cast<size_t>(block_end - block_base); }
size_t arena_high_water() { return static_cast<size_t>(high_mark - block_base); }

void arena_shutdown() {
  plat_free_large(block_base, static_cast<size_t>(block_end - block_base));
  // With block_base null again, arena_base() tells callers that no block is held.
  block_base = block_end = high_mark = arena_top = nullptr;
}
