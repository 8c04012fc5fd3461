// Keyframe paths of the eye, the camera target and the two moving lights,
// and the camera built from eye and target.
//
// Each path is a cubic through its keys whose tangents come from the
// neighbouring keys, scaled to the uneven key spacing so that the speed is
// continuous across keys. Tracks only move forward in time.
#pragma once
#include <cstdint>

#include "render/scene_types.h"
#include "render/vec3.h"

// One key: position and time in phase milliseconds. A table ends in two
// sentinels at time PATH_END_TIME, position (0, 0, 0).
struct PathKey {
  float x, y, z;
  int32_t time;
};
static_assert(sizeof(PathKey) == 16);

constexpr int32_t PATH_END_TIME = 16777215;

// The current segment of a path.
struct KeyTrack {
  const PathKey* key_ahead;  // the key after the segment's end key
  int32_t t_start, t_end;
  Vec3 p_start;
  Vec3 m_start;   // next key minus previous key at the start
  float s_start;  // scale of m_start for this segment
  Vec3 p_end;
  Vec3 m_end;
  float s_end;
  float s_next;  // scale of m_end as the next segment's start tangent
};

// The key tables (render/path_keys.cpp), sentinels included.
constexpr int32_t EYE_KEY_COUNT = 43 + 2;
constexpr int32_t TARGET_KEY_COUNT = 41 + 2;
constexpr int32_t LIGHT0_KEY_COUNT = 18 + 2;
constexpr int32_t LIGHT1_KEY_COUNT = 21 + 2;
extern const PathKey eye_keys[EYE_KEY_COUNT];
extern const PathKey target_keys[TARGET_KEY_COUNT];
extern const PathKey light0_keys[LIGHT0_KEY_COUNT];
extern const PathKey light1_keys[LIGHT1_KEY_COUNT];

extern KeyTrack eye_track;
extern KeyTrack target_track;
extern KeyTrack light_track[2];

// The camera of the current frame and the eye and target it was built from
// (written by paths_update). light_pos is declared in render/scene_types.h
// and defined with the paths.
extern Frame camera;
extern Vec3 eye_pos;
extern Vec3 target_pos;

// Sets the track to the table's first segment (the path starts at rest).
void track_init(KeyTrack* track, const PathKey* keys);
// Moves the track forward to the segment containing time and writes the
// position. A time before the current segment extrapolates its cubic.
void track_eval(KeyTrack* track, int32_t time, Vec3* result);
// track_init of the eye, target, light 0 and light 1 tracks, in this order.
void paths_init();
// The camera frame: origin at the eye, unit z_axis towards the target, a
// horizontal x_axis and an upward y_axis, both of length viewport.scale * zoom,
// turned by roll (radians) around the view direction.
void cam_build(Frame* camera, const Vec3* eye, const Vec3* target, float roll, float zoom);
// One frame's paths: evaluates the eye, target and both light tracks at the
// time (lights into light_pos[0] and [1]), then cam_build(camera, eye, target,
// 0, zoom).
void paths_update(int32_t time);
