// The room: six flat grid surfaces that are drawn and lit (the bodies never
// collide with them).
#pragma once
#include <cstdint>

#include "render/scene_types.h"

extern RoomQuad room_quads[6];

// One surface: origin o, edge vectors u and v, n x n grid vertices.
void room_quad_build(RoomQuad* quad, const float o[3], const float u[3], const float v[3], int32_t n);
// Fills room_quads: floor, wall x = -3, wall y = -10, ceiling, wall x = 10, wall y = 8.
void room_build();
