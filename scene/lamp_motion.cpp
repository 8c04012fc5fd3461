/*
 * Moves the lamp's four mass points by one tick, switching between a keyed phase on the ground and
 * a free flight. In the keyed phase the arm top follows Hermite curves through the current jump
 * sequence, relative to the foot; when the keys run out the lamp takes off, and the next contact
 * starts the following sequence. Velocities are displacements per tick, so contacts and curves
 * steer a point by choosing the velocity that the next step adds. The curves live in the vertical
 * plane of the heading, so lamp_angles must supply the current angles first.
 */
#include "scene/lamp_motion.h"

#include <cmath>

#include "core/maths.h"
#include "scene/physics.h"
#include "scene/rope.h"
#include "scene/sim.h"
#include "scene/soft_cube.h"

namespace {

constexpr double FOOT_HANG = 1.45;  // foot below top in flight
constexpr double CUBE_PUSH = 0.1;   // off a hit triangle's corners, times the weight
constexpr double ROPE_PUSH = 0.0051;
constexpr double PARALLEL_GUARD = 1e-5;

// A spring target: only position and velocity matter to spring_pull.
MassPoint target_point(const double pos[3], const double vel[3]) {
  MassPoint t{};
  for (int k = 0; k < 3; ++k) {
    t.pos[k] = pos[k];
    t.vel[k] = vel[k];
  }
  return t;
}

// Plane coordinates of p for a triangle's dominant axis.
void plane_coords(double* u, double* v, int32_t axis, const DVec3* p) {
  // The pairs run cyclically, (y, z), (z, x), (x, y). The order matters because contact_cube_top
  // multiplies u and v by different line coefficients.
  if (axis == 0) {
    *u = p->y;
    *v = p->z;
  } else if (axis == 1) {
    *u = p->z;
    *v = p->x;
  } else {
    *u = p->x;
    *v = p->y;
  }
}

}  // namespace

double angle_key_eval(const AngleKey** cursor, int32_t time) {
  while (time > (*cursor)[1].time) ++*cursor;
  const AngleKey* k0 = *cursor;
  const AngleKey* k1 = k0 + 1;
  double x = static_cast<double>(time - k0->time) / static_cast<double>(k1->time - k0->time);
  x = x * x * (3.0 - 2.0 * x);
  return (1.0 - x) * k0->value + x * k1->value;
}

void lamp_angles(Lamp* l, int32_t time) {
  const double phi = angle_key_eval(&l->heading_cursor, time);
  l->cos_heading = m_cos(phi);
  l->sin_heading = m_sin(phi);
  const double psi = angle_key_eval(&l->pitch_cursor, time);
  l->cos_pitch = m_cos(psi);
  l->sin_pitch = m_sin(psi);
}

// Tangents are per whole segment, not per tick. At t = 0.5 the weights are 0.5, 0.125, -0.125 and
// 0.5; at 0 and 1 the curve passes exactly through p0 and p1.
void hermite2(double out[2], const double p0[2], const double t0[2], const double t1[2],
              const double p1[2], double t) {
  const double s = t * t;
  const double h0 = (2.0 * t - 3.0) * s + 1.0;
  const double h1 = (t - 2.0) * s + t;
  const double h2 = (t - 1.0) * s;
  const double h3 = (3.0 - 2.0 * t) * s;
  for (int k = 0; k < 2; ++k) out[k] = h0 * p0[k] + h1 * t0[k] + h2 * t1[k] + h3 * p1[k];
}

// The part of v across the heading is dropped, so a trip through this plane and back flattens the
// arm into it.
void to_heading_plane(double out[2], const Lamp* l, const double v[3]) {
  out[0] = v[0] * l->cos_heading + v[1] * l->sin_heading;
  out[1] = v[2];
}

void from_heading_plane(double out[3], const Lamp* l, const double fu[2]) {
  out[0] = fu[0] * l->cos_heading;
  out[1] = fu[0] * l->sin_heading;
  out[2] = fu[1];
}

// Needs p0 set and at least one key left. The last key leaves next_t0 stale, which is harmless:
// the next sequence takes its start tangent from the top's velocity.
void lamp_load_key(Lamp* l) {
  JumpSequence* q = l->sequence;
  const JumpKey* key = q->keys;
  if (q->count >= 2) {
    const JumpKey* next = key + 1;
    const double d0 = key->duration;
    const double d1 = next->duration;
    for (int k = 0; k < 2; ++k) {
      // Splitting by duration keeps the speed continuous across the key. For p0 = 0, next target
      // 0.3 and durations 6 and 12, the tangents are 0.1 and 0.2, both 0.3 / 18 per tick.
      const double d = next->target[k] - l->p0[k];
      l->t1[k] = d * (d0 / (d0 + d1));
      l->next_t0[k] = d * (d1 / (d0 + d1));
    }
  } else {
    l->t1[0] = q->end_tangent[0];
    l->t1[1] = q->end_tangent[1];
  }
  l->p1[0] = key->target[0];
  l->p1[1] = key->target[1];
  l->segment_duration = key->duration;
  q->count -= 1;
  q->keys += 1;
}

bool contact_cube_top(SoftCube* cube, const DVec3* pred, double* height) {
  bool hit = false;
  for (int32_t i = 0; i < cube->triangle_count; ++i) {
    CollisionTriangle* tri = &cube->triangles[i];
    const DVec3* n = &tri->normal;
    // A nearly vertical triangle has no usable height under the foot, and the division by n->z
    // below would blow up.
    if (std::fabs(n->z) <= PARALLEL_GUARD) continue;
    DVec3 p0, rel;
    dvec3_load(&p0, tri->p0->pos);
    dvec3_diff(&rel, &p0, pred);
    const double d = dvec3_dot(&rel, n) / n->z;
    // d is how far the surface lies above the predicted foot, so a hit means the foot has sunk in
    // by at most 1.
    if (!(d >= 0.0 && d <= 1.0)) continue;
    const DVec3 x{pred->x, pred->y, pred->z + d};
    double u, v;
    plane_coords(&u, &v, tri->axis, &x);
    double w[3];
    for (int k = 0; k < 3; ++k) w[k] = tri->line[k][0] * u + tri->line[k][1] * v + tri->line[k][2];
    if (w[0] < 0.0 || w[1] < 0.0 || w[2] < 0.0) continue;
    *height = pred->z + d;
    // Each corner is pushed down by its weight, so the cube gives way most near the foot. The loop
    // goes on, and a later hit replaces the height.
    tri->p0->vel[2] -= CUBE_PUSH * w[0];
    tri->p1->vel[2] -= CUBE_PUSH * w[1];
    tri->p2->vel[2] -= CUBE_PUSH * w[2];
    hit = true;
  }
  return hit;
}

bool contact_rope(Rope* r, const DVec3* pred, double* height, DVec3* normal) {
  const RopeSegment* seg = nullptr;
  double s = 0.0;
  DVec3 rel{};
  for (int32_t i = 0; i <= r->point_count; ++i) {
    const RopeSegment* cand = &r->segments[i];
    DVec3 first;
    dvec3_load(&first, cand->first->pos);
    dvec3_diff(&rel, pred, &first);
    s = dvec3_dot(&rel, &cand->scaled_dir);
    if (i == 0 && s < 0.0) return false;  // before the rope's start
    // The first link not yet passed wins. Past link 0, s may be negative at a bend; accepting it
    // leaves no gap between links.
    if (s < 1.0) {
      seg = cand;
      break;
    }
  }
  if (seg == nullptr) return false;  // past the rope's end
  if (dvec3_dot(&rel, &seg->down) <= 0.0) return false;  // not below the link
  // The push is shared by nearness: at s = 0.25 the first point takes three quarters and the
  // second one quarter.
  seg->first->vel[2] -= (1.0 - s) * ROPE_PUSH;
  seg->second->vel[2] -= s * ROPE_PUSH;
  const double z1 = seg->first->pos[2];
  const double z2 = seg->second->pos[2];
  *height = z1 + s * (z2 - z1);
  *normal = seg->down;
  return true;
}

// Tests where the foot will be after the next step: the floor first, then the cubes, then the
// rope. During the rope walk the floor does not count.
bool lamp_contact(Lamp* l) {
  DVec3 pred{l->foot.pos[0] + l->foot.vel[0], l->foot.pos[1] + l->foot.vel[1], l->foot.pos[2] + l->foot.vel[2]};
  DVec3 n{0.0, 0.0, -1.0};
  double height = 0.0;
  bool contact = false;
  if (!rope_walk && pred.z < 0.0) {
    height = 0.0;
    contact = true;
  } else {
    for (int32_t i = 0; i < cube_count && !contact; ++i) contact = contact_cube_top(&cubes[i], &pred, &height);
    if (!contact && rope_walk) {
      // A hit needs the foot strictly below the link, so its down vector is
      // never zero here.
      contact = contact_rope(&rope, &pred, &height, &n);
      if (contact) dvec3_normalize(&n);
    }
  }
  if (!contact) {
    spring_pull(&l->tilt, &l->foot, 1.0, 0.3, 0.8);
    const double below[3] = {pred.x, pred.y, pred.z - 1.0};
    const MassPoint target = target_point(below, l->foot.vel);
    spring_pull(&l->tilt, &target, 0.0, 0.3, 0.8);
    return false;
  }
  // Lands the foot exactly on the surface at the next step: at height 0.1 above the floor, a fall
  // of 0.3 becomes -0.1.
  l->foot.vel[2] = height - l->foot.pos[2];
  l->tilt.vel[0] = pred.x + n.x - l->tilt.pos[0];
  l->tilt.vel[1] = pred.y + n.y - l->tilt.pos[1];
  l->tilt.vel[2] = pred.z + n.z - l->tilt.pos[2];
  return true;
}

void lamp_step(Lamp* l, int32_t tick) {
  MassPoint* points[4] = {&l->top, &l->foot, &l->aim, &l->tilt};
  // Moving comes first, so everything below prepares the velocities for the next tick.
  for (MassPoint* p : points)
    for (int k = 0; k < 3; ++k) p->pos[k] += p->vel[k];

  if (l->keyed) {
    if (l->segment_start) {
      l->segment_start = 0;
      for (int k = 0; k < 3; ++k) l->foot.vel[k] = 0.0;
      double arm[3];
      for (int k = 0; k < 3; ++k) arm[k] = l->top.pos[k] - l->foot.pos[k];
      to_heading_plane(l->p0, l, arm);
      to_heading_plane(l->t0, l, l->top.vel);
      lamp_load_key(l);
      // Turns velocity per tick into a tangent per segment. This must follow lamp_load_key, which
      // sets the duration.
      l->t0[0] *= l->segment_duration;
      l->t0[1] *= l->segment_duration;
    }
    double old[3];
    for (int k = 0; k < 3; ++k) old[k] = l->top.vel[k];
    const double t = static_cast<double>(tick - l->segment_start_tick) / static_cast<double>(l->segment_duration);
    double curve[2], arm[3];
    hermite2(curve, l->p0, l->t0, l->t1, l->p1, t);
    from_heading_plane(arm, l, curve);
    // The exact step from the present top to the curve point above the foot, not an acceleration.
    for (int k = 0; k < 3; ++k) l->top.vel[k] = arm[k] + l->foot.pos[k] - l->top.pos[k];
    for (int k = 0; k < 3; ++k) l->aim.vel[k] += (l->top.vel[k] - old[k]) * 0.9;
    l->foot.vel[2] -= 2.0 * static_cast<double>(LAMP_GRAVITY);
    lamp_contact(l);
    // Added after the contact has corrected the foot, so the top rides along when the surface
    // sinks or rises.
    l->top.vel[2] += l->foot.vel[2];
    if (tick >= l->segment_start_tick + l->segment_duration) {
      if (l->sequence->count >= 1) {
        // Advancing by the duration rather than to tick keeps the keys from drifting if a segment
        // ends late.
        l->segment_start_tick += l->segment_duration;
        l->p0[0] = l->p1[0];
        l->p0[1] = l->p1[1];
        l->t0[0] = l->next_t0[0];
        l->t0[1] = l->next_t0[1];
        lamp_load_key(l);
      } else {
        l->sequence += 1;
        l->keyed = 0;
        l->segment_start = 1;
      }
    }
  } else {
    if (l->segment_start) {
      l->segment_start = 0;
      // Done once at take-off: the foot is dragged along with the top's velocity before that is
      // damped.
      for (int k = 0; k < 3; ++k) l->foot.vel[k] += l->top.vel[k] * 0.6;
      for (int k = 0; k < 3; ++k) l->top.vel[k] *= 0.8;
    }
    l->top.vel[2] -= static_cast<double>(LAMP_GRAVITY);
    const double hang[3] = {l->top.pos[0], l->top.pos[1], l->top.pos[2] - FOOT_HANG};
    const MassPoint target = target_point(hang, l->top.vel);
    spring_pull(&l->foot, &target, 0.0, 0.2, 0.4);
    if (lamp_contact(l)) {
      // Landing only sets the state; the next call captures the arm and its velocity as the start
      // of the new curve.
      l->keyed = 1;
      l->segment_start_tick = tick;
      l->segment_start = 1;
    }
  }

  spring_pull(&l->aim, &l->top, 1.0, 0.5, 1.0);
  const double look2[2] = {l->cos_pitch, l->sin_pitch};
  double look[3];
  from_heading_plane(look, l, look2);
  // A point one unit from the top along the pitch and heading, which the head aim is drawn to in
  // both phases.
  const double ahead[3] = {l->top.pos[0] + look[0], l->top.pos[1] + look[1], l->top.pos[2] + look[2]};
  const MassPoint target = target_point(ahead, l->top.vel);
  spring_pull(&l->aim, &target, 0.0, 0.5, 0.9);
}
