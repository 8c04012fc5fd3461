/*
 * Moves the eye, the target and both lights along their keyed curves and builds the camera from
 * the first two. Each track holds one curve segment and steps on through its key table as time
 * grows, so evaluating it changes its state. paths_init has to run before the first paths_update,
 * and again before time can go back to an earlier segment.
 */
#include "render/paths.h"

#include <cmath>

#include "core/maths.h"
#include "display/framebuffer.h"

Vec3 light_pos[2];
KeyTrack eye_track;
KeyTrack target_track;
KeyTrack light_track[2];
Frame camera;
Vec3 eye_pos;
Vec3 target_pos;

namespace {
inline Vec3 key_pos(const PathKey* k) { return Vec3{k->x, k->y, k->z}; }

// Ratio of two integer durations, rounded once to a float.
inline float duration_ratio(int32_t num, int32_t den) {
  return static_cast<float>(static_cast<double>(num) / static_cast<double>(den));
}
}  // namespace

void track_init(KeyTrack* track, const PathKey* keys) {
  const PathKey* k0 = &keys[0];
  const PathKey* k1 = &keys[1];
  const PathKey* k2 = &keys[2];
  track->t_start = k0->time;
  track->p_start = key_pos(k0);
  track->s_start = 0.0f;  // the path starts at rest
  track->t_end = k1->time;
  track->p_end = key_pos(k1);
  const Vec3 p2 = key_pos(k2);
  // This tangent has no effect in the first segment, where s_start is 0.
  vec3_diff(&track->m_start, &track->p_end, &track->p_start);
  vec3_diff(&track->m_end, &p2, &track->p_start);
  // Both segments at a key share one tangent, scaled by each one's part of the time span. Keys at
  // 0, 1000 and 4000 give s_end = 0.25 and s_next = 0.75; divided by the durations 1000 and 3000,
  // both yield the same speed.
  track->s_end = duration_ratio(k1->time - k0->time, k2->time - k0->time);
  track->s_next = duration_ratio(k2->time - k1->time, k2->time - k0->time);
  track->key_ahead = k2;
}

void track_eval(KeyTrack* track, int32_t time, Vec3* result) {
  // A large time step may pass several segments. time must stay below PATH_END_TIME, as the
  // sentinels stop the loop only then. A time equal to a key's starts the next segment at u = 0.
  while (track->t_end <= time) {
    const PathKey* k = track->key_ahead;
    const PathKey* after = k + 1;
    track->t_start = track->t_end;
    track->p_start = track->p_end;
    track->m_start = track->m_end;
    track->s_start = track->s_next;
    track->t_end = k->time;
    track->p_end = key_pos(k);
    const Vec3 p_after = key_pos(after);
    // p_start already holds the previous end key here, so the difference spans the neighbours of
    // the new end key. Moving this above the shift would use the wrong key.
    vec3_diff(&track->m_end, &p_after, &track->p_start);
    const int32_t span = after->time - track->t_start;
    track->s_end = duration_ratio(track->t_end - track->t_start, span);
    track->s_next = duration_ratio(after->time - track->t_end, span);
    track->key_ahead = after;
  }

  const double u = static_cast<double>(time - track->t_start) /
                   static_cast<double>(track->t_end - track->t_start);
  const double u2 = u * u;
  const double u3 = u2 * u;
  // Cubic Hermite weights. At u = 0 only h_start is nonzero; at u = 0.5 the positions weigh 0.5
  // each and the tangents 0.125 and -0.125.
  const double h_start = 2.0 * u3 - 3.0 * u2 + 1.0;
  const double h_m_start = u3 - 2.0 * u2 + u;
  const double h_end = 3.0 * u2 - 2.0 * u3;
  const double h_m_end = u3 - u2;
  const double s0 = track->s_start;
  const double s1 = track->s_end;
  const Vec3& p0 = track->p_start;
  const Vec3& m0 = track->m_start;
  const Vec3& p1 = track->p_end;
  const Vec3& m1 = track->m_end;
  result->x = static_cast<float>(p0.x * h_start + m0.x * s0 * h_m_start + p1.x * h_end + m1.x * s1 * h_m_end);
  result->y = static_cast<float>(p0.y * h_start + m0.y * s0 * h_m_start + p1.y * h_end + m1.y * s1 * h_m_end);
  result->z = static_cast<float>(p0.z * h_start + m0.z * s0 * h_m_start + p1.z * h_end + m1.z * s1 * h_m_end);
}

void paths_init() {
  track_init(&eye_track, eye_keys);
  track_init(&target_track, target_keys);
  track_init(&light_track[0], light0_keys);
  track_init(&light_track[1], light1_keys);
}

void cam_build(Frame* cam, const Vec3* eye, const Vec3* target, float roll, float zoom_factor) {
  cam->origin = *eye;
  Vec3 forward;
  vec3_diff(&forward, target, eye);
  // The side vector is horizontal: the camera never tilts sideways at roll 0.
  Vec3 side{forward.y, -forward.x, 0.0f};
  // eye and target must differ horizontally, or side has no direction. Looking along (0, 1, 0)
  // gives side (1, 0, 0) and up (0, 0, 1).
  vec3_normalize(&forward);
  vec3_normalize(&side);
  Vec3 up;
  vec3_cross(&up, &side, &forward);
  const float s = static_cast<float>(static_cast<double>(viewport.scale) * zoom_factor);
  // Scale goes into the cosine and sine, so one step turns and sizes both axes. A quarter turn
  // makes x_axis -up * s and y_axis side * s.
  const float c = static_cast<float>(m_cos(static_cast<double>(roll)) * s);
  const float n = static_cast<float>(m_sin(static_cast<double>(roll)) * s);
  const double dc = c;
  const double dn = n;
  cam->x_axis = Vec3{static_cast<float>(side.x * dc - up.x * dn),
                     static_cast<float>(side.y * dc - up.y * dn),
                     static_cast<float>(side.z * dc - up.z * dn)};
  cam->y_axis = Vec3{static_cast<float>(up.x * dc + side.x * dn),
                     static_cast<float>(up.y * dc + side.y * dn),
                     static_cast<float>(up.z * dc + side.z * dn)};
  cam->z_axis = forward;
}

void paths_update(int32_t time) {
  track_eval(&eye_track, time, &eye_pos);
  track_eval(&target_track, time, &target_pos);
  track_eval(&light_track[0], time, &light_pos[0]);
  track_eval(&light_track[1], time, &light_pos[1]);
  cam_build(&camera, &eye_pos, &target_pos, 0.0f, zoom);
}
