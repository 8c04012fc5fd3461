/*
 * Advances soft cubes made of mass points, and supplies the damped springs that the rope uses too.
 * In a tick a cube's points move first, then springs change their velocities, and the triangles
 * are set up from the new positions. cube_collide reads those normals and line equations, which
 * stay valid because it changes velocities alone. cube_confine comes after springs and collisions:
 * it sets a velocity to exactly the distance left to a limit, and a later push can carry the point
 * past it.
 */
#include "scene/physics.h"

#include <cmath>

#include "scene/soft_cube.h"

namespace {

// Velocity change of p from a spring towards q whose along-spring parts of
// the velocities are compared after the length correction.
inline void spring_damp(DVec3* dv, const DVec3* d, double d2, const DVec3* pv, const DVec3* qv,
                        double damping) {
  DVec3 a, b, g;
  // Projects each velocity onto d without a square root. Both callers return early when d2 is
  // below SPRING_DEAD_ZONE, so this never divides by zero.
  dvec3_scaled(&a, d, dvec3_dot(d, pv) / d2);
  dvec3_scaled(&b, d, dvec3_dot(d, qv) / d2);
  dvec3_diff(&g, &a, &b);
  dvec3_scaled(dv, &g, -damping);
}

// Plane coordinates of a position for a dominant axis: axis 0 uses (y, z),
// axis 1 (z, x), axis 2 (x, y).
inline void plane_uv(const double p[3], int32_t axis, double* u, double* v) {
  // Dropping the component where the normal is largest keeps the flattened triangle from shrinking
  // to a line: at least 0.577 (1 / sqrt(3)) of its area remains.
  static constexpr int32_t U[3] = {1, 2, 0};
  static constexpr int32_t V[3] = {2, 0, 1};
  *u = p[U[axis]];
  *v = p[V[axis]];
}

inline bool all_finite(const CollisionTriangle* t) {
  bool ok = std::isfinite(t->normal.x) && std::isfinite(t->normal.y) && std::isfinite(t->normal.z);
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t i = 0; i < 3; ++i) ok = ok && std::isfinite(t->line[k][i]);
  return ok;
}

// vel += n * amount (outward) or vel -= n * amount.
inline void push(MassPoint* p, const DVec3* n, double amount, bool outward) {
  DVec3 vel, dv;
  dvec3_load(&vel, p->vel);
  dvec3_scaled(&dv, n, amount);
  if (outward)
    dvec3_add(&vel, &dv);
  else
    dvec3_sub(&vel, &dv);
  dvec3_store(p->vel, &vel);
}

}  // namespace

void spring_pull(MassPoint* p, const MassPoint* q, double rest, double stiffness, double damping) {
  DVec3 pp, qp, pv, qv, d;
  dvec3_load(&pp, p->pos);
  dvec3_load(&qp, q->pos);
  dvec3_diff(&d, &qp, &pp);
  const double d2 = dvec3_dot(&d, &d);
  if (d2 < SPRING_DEAD_ZONE) return;
  dvec3_load(&pv, p->vel);
  dvec3_load(&qv, q->vel);
  // d times (1 - rest / length) is the stretch as a vector, pointing away from q when compressed.
  // With length 2.5, rest 2 and stiffness 0.2 the factor is 0.04, which adds a speed of 0.1
  // towards q.
  dvec3_add_scaled(&pv, &d, (1.0 - rest / std::sqrt(d2)) * stiffness);
  DVec3 g;
  spring_damp(&g, &d, d2, &pv, &qv, damping);
  dvec3_add(&pv, &g);
  dvec3_store(p->vel, &pv);
}

void spring_pair(MassPoint* p, MassPoint* q, double rest, double stiffness, double damping) {
  DVec3 pp, qp, pv, qv, d, f;
  dvec3_load(&pp, p->pos);
  dvec3_load(&qp, q->pos);
  dvec3_diff(&d, &qp, &pp);
  const double d2 = dvec3_dot(&d, &d);
  if (d2 < SPRING_DEAD_ZONE) return;
  dvec3_load(&pv, p->vel);
  dvec3_load(&qv, q->vel);
  dvec3_scaled(&f, &d, (1.0 - rest / std::sqrt(d2)) * stiffness);
  dvec3_add(&pv, &f);
  dvec3_sub(&qv, &f);
  DVec3 g;
  // Both velocities already hold the spring force here. Each end takes the full damping change, so
  // at 0.49 only 1 - 2 * 0.49 = 0.02 of the relative speed along the link is left.
  spring_damp(&g, &d, d2, &pv, &qv, damping);
  dvec3_add(&pv, &g);
  dvec3_sub(&qv, &g);
  dvec3_store(p->vel, &pv);
  dvec3_store(q->vel, &qv);
}

void cube_integrate(SoftCube* cube, bool gravity) {
  double lo[3] = {1e10, 1e10, 1e10};
  double hi[3] = {-1e10, -1e10, -1e10};
  for (int32_t i = 0; i < cube->point_count; ++i) {
    MassPoint* p = &cube->points[i];
    for (int32_t k = 0; k < 3; ++k) p->pos[k] += p->vel[k];
    if (gravity) p->vel[2] -= CUBE_GRAVITY;
    for (int32_t k = 0; k < 3; ++k) {
      if (p->pos[k] < lo[k]) lo[k] = p->pos[k];
      if (p->pos[k] > hi[k]) hi[k] = p->pos[k];
    }
  }
  for (int32_t k = 0; k < 3; ++k) {
    cube->bbox_min[k] = lo[k] - CUBE_BOUNDS_MARGIN;
    cube->bbox_max[k] = hi[k] + CUBE_BOUNDS_MARGIN;
  }
  cube->centre = Vec3{static_cast<float>((cube->bbox_min[0] + cube->bbox_max[0]) / 2),
                      static_cast<float>((cube->bbox_min[1] + cube->bbox_max[1]) / 2),
                      static_cast<float>((cube->bbox_min[2] + cube->bbox_max[2]) / 2)};
}

void cube_springs(SoftCube* cube) {
  MassPoint* pts = cube->points;
  for (int32_t i = 0; i < CUBE_POINTS; ++i) {
    // Flipping one index bit gives an edge neighbour, flipping the other two a face diagonal:
    // corner 0 is tied to 1, 2, 4 and to 6, 5, 3. Each pair is met once from each end, and the
    // second visit damps against the velocity the first has changed.
    for (int32_t a = 1; a <= 4; a <<= 1) {
      spring_pull(&pts[i], &pts[i ^ a], CUBE_EDGE_REST, CUBE_STIFFNESS, CUBE_DAMPING);
      spring_pull(&pts[i], &pts[i ^ a ^ 7], CUBE_DIAGONAL_REST, CUBE_STIFFNESS, CUBE_DAMPING);
    }
  }
}

void cube_update_triangles(SoftCube* cube) {
  for (int32_t i = 0; i < cube->triangle_count; ++i) triangle_setup(&cube->triangles[i]);
}

void triangle_setup(CollisionTriangle* t) {
  DVec3 p0, p1, p2, e1, e2;
  dvec3_load(&p0, t->p0->pos);
  dvec3_load(&p1, t->p1->pos);
  dvec3_load(&p2, t->p2->pos);
  dvec3_diff(&e1, &p2, &p0);
  dvec3_diff(&e2, &p1, &p0);
  dvec3_cross(&t->normal, &e1, &e2);
  dvec3_normalize(&t->normal);

  int32_t axis = 0;
  double m = std::fabs(t->normal.x);
  if (std::fabs(t->normal.y) > m) {
    axis = 1;
    m = std::fabs(t->normal.y);
  }
  if (std::fabs(t->normal.z) > m) axis = 2;
  t->axis = axis;

  double u0, v0, u1, v1, u2, v2;
  plane_uv(t->p0->pos, axis, &u0, &v0);
  plane_uv(t->p1->pos, axis, &u1, &v1);
  plane_uv(t->p2->pos, axis, &u2, &v2);
  const double det = (u1 - u0) * (v2 - v0) - (u2 - u0) * (v1 - v0);
  // Row k is a weight that is 1 at corner k and 0 on the opposite side; dividing by det makes the
  // three sum to 1 for either winding. For corners (0, 0), (2, 0), (0, 2), det is 4 and the point
  // (0.5, 0.5) gets 0.5, 0.25, 0.25.
  const double lines[3][3] = {
      {v1 - v2, u2 - u1, u1 * v2 - u2 * v1},
      {v2 - v0, u0 - u2, u2 * v0 - u0 * v2},
      {v0 - v1, u1 - u0, u0 * v1 - u1 * v0},
  };
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t i = 0; i < 3; ++i) t->line[k][i] = lines[k][i] / det;

  // Guard: a triangle whose corners have collapsed onto a point or a line has
  // no normal or no plane coordinates. It is switched off for this tick by a
  // zero normal, which every edge sees as parallel.
  if (!all_finite(t)) {
    dvec3_zero(&t->normal);
    t->axis = 0;
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t i = 0; i < 3; ++i) t->line[k][i] = 0.0;
  }
}

void cube_collide(SoftCube* a, SoftCube* b) {
  for (int32_t ti = 0; ti < a->triangle_count; ++ti) {
    CollisionTriangle* t = &a->triangles[ti];
    const DVec3* n = &t->normal;
    for (int32_t ei = 0; ei < b->edge_count; ++ei) {
      MassPoint* e0 = b->edges[ei].first;
      MassPoint* e1 = b->edges[ei].second;
      DVec3 p0, q0, q1, dir, rel;
      dvec3_load(&q0, e0->pos);
      dvec3_load(&q1, e1->pos);
      dvec3_diff(&dir, &q1, &q0);
      const double den = dvec3_dot(&dir, n);
      if (std::fabs(den) <= COLLIDE_PARALLEL) continue;
      dvec3_load(&p0, t->p0->pos);
      dvec3_diff(&rel, &p0, &q0);
      const double s = dvec3_dot(&rel, n) / den;
      // Written as a negated range test so that a NaN is rejected too.
      if (!(s >= 0.0 && s <= 1.0)) continue;

      DVec3 x = q0;
      dvec3_add_scaled(&x, &dir, s);
      const double xp[3] = {x.x, x.y, x.z};
      double u, v;
      plane_uv(xp, t->axis, &u, &v);
      double w[3];
      for (int32_t k = 0; k < 3; ++k) w[k] = t->line[k][0] * u + t->line[k][1] * v + t->line[k][2];
      if (w[0] < 0.0 || w[1] < 0.0 || w[2] < 0.0) continue;

      DVec3 v0, v1, v2, u0, u1;
      dvec3_load(&v0, t->p0->vel);
      dvec3_load(&v1, t->p1->vel);
      dvec3_load(&v2, t->p2->vel);
      dvec3_load(&u0, e0->vel);
      dvec3_load(&u1, e1->vel);
      // Closing speed along the normal at the crossing: the triangle's velocity there, weighted by
      // w, minus the edge's, weighted by 1 - s and s. Zero or less means the two are not
      // approaching.
      const double m = w[0] * dvec3_dot(n, &v0) + w[1] * dvec3_dot(n, &v1) +
                       w[2] * dvec3_dot(n, &v2) - (1.0 - s) * dvec3_dot(n, &u0) -
                       s * dvec3_dot(n, &u1);
      if (m <= 0.0) continue;

      // Both sets of weights sum to 1, so the triangle loses as much velocity along n as the edge
      // gains. With w = 1/3 each and s = 0.5 the closing speed drops by m / 3 + m / 2, five sixths
      // of it.
      push(t->p0, n, m * w[0], false);
      push(t->p1, n, m * w[1], false);
      push(t->p2, n, m * w[2], false);
      push(e0, n, m * (1.0 - s), true);
      push(e1, n, m * s, true);
    }
  }
}

namespace {

// Where a point's next step would take it past a limit along one axis, the
// step stops at the limit and the two other velocity components lose to
// friction.
inline void confine_axis(const double* pos, double* vel, int axis, double limit, bool below) {
  const double next = pos[axis] + vel[axis];
  if (below ? next < limit : next > limit) {
    // From z = 0.3 with velocity -0.5 the floor sets -0.3, so the next move ends at 0. A point
    // already outside is brought back in one move.
    vel[axis] = limit - pos[axis];
    vel[(axis + 1) % 3] *= CONFINE_FRICTION;
    vel[(axis + 2) % 3] *= CONFINE_FRICTION;
  }
}

}  // namespace

void cube_confine(int32_t count, MassPoint* points) {
  for (int32_t i = 0; i < count; ++i) {
    const double* pos = points[i].pos;
    double* vel = points[i].vel;
    // A wall hit after the floor also scales the floor's result: -0.3 becomes -0.09, which still
    // stops short of the floor.
    confine_axis(pos, vel, 2, CONFINE_FLOOR, true);
    confine_axis(pos, vel, 0, -CONFINE_WALL, true);
    confine_axis(pos, vel, 0, CONFINE_WALL, false);
    confine_axis(pos, vel, 1, -CONFINE_WALL, true);
    confine_axis(pos, vel, 1, CONFINE_WALL, false);
  }
}
