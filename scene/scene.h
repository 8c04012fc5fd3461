// Scene assembly: reserves the arena, sets the viewport, builds the textures,
// paths, room, cubes, lamp and rope and sets their starting state.
#pragma once
#include <cstddef>
#include <cstdint>

// The arena's whole budget for a frame size: the frame buffer and reciprocal
// table, plus a fixed 5,000,000 bytes for everything else.
size_t scene_arena_bytes(int32_t width, int32_t height);
// Called once at start-up with the frame size. Reserves the arena unless a
// fresh block of the size scene_arena_bytes gives is reserved already.
void scene_init(int32_t width, int32_t height);
// The room and the moving objects (called by scene_init).
void scene_build();
// Starting state of the moving objects, the story flags and the camera and
// light paths (called by scene_init after scene_build, and again whenever the
// show starts over).
void scene_reset();
