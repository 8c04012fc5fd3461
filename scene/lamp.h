// The jointed desk lamp: four simulated mass points (arm top, foot, head aim,
// base tilt), five rigid lathe-turned parts placed from them every frame by a
// two-bone arm, and the flat fan mesh of its light pool.
//
// The renderer reads lamp.parts (part 2 is the shade: its first 24 faces are
// the bulb disc, its face_count counts the faces after them) and lamp.pool.
#pragma once
#include <cstdint>

#include "render/scene_types.h"

struct JumpSequence;  // scene/lamp_motion.h
struct AngleKey;      // scene/lamp_motion.h

constexpr int32_t LAMP_PART_COUNT = 5;
// Part indices in lamp.parts.
constexpr int32_t LAMP_LOWER_ARM = 0;
constexpr int32_t LAMP_UPPER_ARM = 1;
constexpr int32_t LAMP_SHADE = 2;
constexpr int32_t LAMP_NECK = 3;
constexpr int32_t LAMP_BASE = 4;
// Faces of the shade mesh before its face_count: the bulb disc.
constexpr int32_t LAMP_BULB_FACES = 24;

struct Lamp {
  uint8_t keyed;          // 1 while the base stands and the arm follows a jump sequence
  uint8_t segment_start;  // 1 when the next tick begins a new sequence or flight
  MassPoint top;          // top of the arm, where neck and shade hang
  MassPoint foot;         // centre of the base
  MassPoint aim;          // head-aim point, about 1 from top
  MassPoint tilt;         // base-tilt point, 1 from foot along the surface's downward normal
  JumpSequence* sequence;  // current jump sequence
  int32_t segment_start_tick;
  int32_t segment_duration;
  // The current Hermite segment of the arm, in the heading plane (forward, up).
  double p0[2];
  double t0[2];
  double t1[2];
  double p1[2];
  double next_t0[2];
  const AngleKey* heading_cursor;
  double cos_heading, sin_heading;
  const AngleKey* pitch_cursor;
  double cos_pitch, sin_pitch;
  int32_t part_count;  // 5
  LampPart* parts;     // lower arm, upper arm, shade, neck, base
  LightPoolFan pool;
};

extern Lamp lamp;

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
