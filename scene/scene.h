// Scene assembly: reserves the arena, sets the viewport, builds the textures,
// paths, room, cubes, lamp and rope and sets their starting state.
#pragma once
#include <cstdint>

void scene_init(int32_t width, int32_t height);
