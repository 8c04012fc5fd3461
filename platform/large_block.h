// The working memory's block, shared by the backends. On Linux it is mapped
// on a 2 MiB boundary and offered to the kernel for large pages: a frame's
// pixels, textures and tables then take a few address-translation entries
// instead of over a thousand, which matters most right after the program
// has slept between frames. Elsewhere it is plain zero-filled heap memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>

constexpr size_t LARGE_PAGE = size_t(2) << 20;

inline size_t large_block_length(size_t bytes) {
  const size_t n = bytes ? bytes : 1;
  return (n + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
}

inline void* large_block_alloc(size_t bytes) {
  const size_t length = large_block_length(bytes);
  if (length < bytes) return nullptr;
  // Map a page more than needed and give back what lies before the first
  // boundary and after the block.
  void* mapped = mmap(nullptr, length + LARGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + LARGE_PAGE - 1) & ~static_cast<uintptr_t>(LARGE_PAGE - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const size_t tail = start + LARGE_PAGE - aligned;
  if (tail) munmap(reinterpret_cast<void*>(aligned + length), tail);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, length, MADV_HUGEPAGE);  // a hint: without it the pages are small
  return block;
}

inline void large_block_free(void* block, size_t bytes) {
  if (block) munmap(block, large_block_length(bytes));
}
#else
inline void* large_block_alloc(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }
inline void large_block_free(void* block, size_t) { std::free(block); }
#endif
