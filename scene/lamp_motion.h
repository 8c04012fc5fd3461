// The lamp's jump controller: keyframed arm motion while the foot stands,
// ballistic flight between jumps, landing on the floor, the cubes and the
// rope, and the heading and head-pitch angle tracks.
#pragma once
#include <cstdint>

#include "render/scene_types.h"
#include "scene/lamp.h"

struct DVec3;  // scene/physics.h

// Gravity on the lamp per tick squared, the single-precision value.
constexpr float LAMP_GRAVITY = 0.05f;

// One key of a jump: after duration ticks the arm vector top - foot is
// target (forward, up) in the heading plane.
struct JumpKey {
  int32_t duration;
  double target[2];
};

// Loading a key decrements count and advances keys: the table is consumed
// once as the show plays.
struct JumpSequence {
  int32_t count;
  const JumpKey* keys;  // the next key to load
  double end_tangent[2];
};

// An angle (radians) at a phase time; a track ends with a key at ANGLE_KEY_END.
struct AngleKey {
  double value;
  int32_t time;
};

constexpr int32_t ANGLE_KEY_END = 16777215;
constexpr int32_t JUMP_SEQUENCE_COUNT = 28;
constexpr int32_t HEADING_KEY_COUNT = 15;
constexpr int32_t PITCH_KEY_COUNT = 12;

extern JumpSequence jump_sequences[JUMP_SEQUENCE_COUNT];  // scene/jump_tables.cpp
extern const AngleKey heading_keys[HEADING_KEY_COUNT];
extern const AngleKey pitch_keys[PITCH_KEY_COUNT];
// Puts every sequence back to its first key (the table is consumed in place).
void jump_tables_reset();

// Smoothstep between the cursor's key and the next; the cursor only moves forward.
double angle_key_eval(const AngleKey** cursor, int32_t time);
// Sets the lamp's cosines and sines of heading and pitch for the time.
void lamp_angles(Lamp* lamp, int32_t time);
// Cubic Hermite point of the segment (p0, t0, t1, p1) at t in [0, 1].
void hermite2(double out[2], const double p0[2], const double t0[2], const double t1[2],
              const double p1[2], double t);
// Takes the next key of the current sequence into the segment.
void lamp_load_key(Lamp* lamp);
// One tick of the lamp.
void lamp_step(Lamp* lamp, int32_t tick);
// True if the foot touches a surface in the coming tick (then its velocity is
// set to land exactly on it).
bool lamp_contact(Lamp* lamp);
// True if the predicted foot lies 0 to 1 below one of the cube's triangles;
// pushes the hit triangles' corners down.
bool contact_cube_top(SoftCube* cube, const DVec3* pred, double* height);
// True if the predicted foot lies below a rope segment; presses its ends
// down; normal is the segment's (unnormalised) downward perpendicular.
bool contact_rope(Rope* rope, const DVec3* pred, double* height, DVec3* normal);

// (f, u) = (v.x cos phi + v.y sin phi, v.z) for the lamp's heading phi.
void to_heading_plane(double out[2], const Lamp* lamp, const double v[3]);
// (f cos phi, f sin phi, u).
void from_heading_plane(double out[3], const Lamp* lamp, const double fu[2]);
