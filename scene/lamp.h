// The jointed desk lamp: four simulated mass points (arm top, foot, head aim,
// base tilt), five rigid lathe-turned parts placed from them every frame by a
// two-bone arm, and the flat fan mesh of its light pool.
//
// The lamp record itself is among the scene records in render/scene_types.h,
// because the renderer draws its parts and its light pool.
#pragma once
#include <cstdint>

#include "render/scene_types.h"


// A surface of revolution of the profile (z, r) points around the local z
// axis with segment_count segments; allocated in the arena.
LatheMesh* lathe_build(int32_t point_count, const float (*profile)[2], int32_t segment_count);
// Fills lamp->pool from a (radius, intensity) profile.
void light_pool_build(Lamp* lamp, int32_t point_count, const float (*profile)[2], int32_t segment_count);
// Allocates the parts and builds their meshes and the light pool.
void lamp_build(Lamp* lamp);
// Starting state: standing upright at the origin, keyed, at the first jump
// sequence and the first angle keys.
void lamp_reset(Lamp* lamp);
// render_pos = pos + fraction * vel, stored as floats.
void point_interpolate(MassPoint* point, float fraction);
// Places the five parts for the frame (after lamp_angles has set the heading).
void lamp_pose(Lamp* lamp, float fraction);
