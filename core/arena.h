// The linear memory arena: one zero-filled block reserved once, handed out by
// moving arena_top upward and never freed piece by piece. Per-frame data is
// dropped by saving arena_top (mark) and writing it back (release).
//
// Callers may also reserve at the top (write records at arena_top, then move
// it by exactly the bytes written) or use the bytes above arena_top as scratch
// as long as nothing allocates before the scratch has been used.
#pragma once
#include <cstddef>
#include <cstdint>

extern uint8_t* arena_top;

// Reserves the block. Stops the program with a message if it cannot.
void arena_init(size_t bytes);
// Reserves the block; false (and nothing reserved) when the system refuses.
bool arena_try_init(size_t bytes);
// size bytes rounded up to a multiple of 4, aligned to alignment (a power of
// two), zero-filled. Stops the program with a message past the block's end.
void* arena_alloc(size_t size, size_t alignment);
inline void* arena_alloc4(size_t size) { return arena_alloc(size, 4); }
// As arena_alloc, but the bytes keep whatever they held: for records whose
// every field is written as soon as they are taken.
void* arena_take(size_t size, size_t alignment);

// Moves arena_top forward by bytes already written at the old top (no
// rounding, no zero-fill), checked against the block's end.
void arena_reserve(size_t bytes);
// Checks that scratch of the given size written at arena_top stays inside
// the block (stops the program otherwise).
void arena_check_scratch(size_t bytes);

// Bookkeeping for tests and tools: the block's start and end, and the highest
// address arena_top (or checked scratch) ever reached.
uint8_t* arena_base();
uint8_t* arena_end();
size_t arena_capacity();
size_t arena_high_water();  // bytes from the base
// Releases the block so that a test can start over (never used by the show).
void arena_shutdown();
