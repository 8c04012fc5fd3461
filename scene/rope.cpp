/*
 * Simulates a chain of mass points between two cube corners and shapes the tube drawn along it.
 * rope_build allocates, rope_reset clears, and rope_attach must set the anchors before rope_step
 * or rope_pose, which both dereference them. A step moves the points, applies the springs and
 * refreshes the segments; a pose turns positions and velocities into render data. The anchors are
 * the cubes' own points, so a step must follow the cubes' move for the end segments to meet the
 * corners.
 */
#include "scene/rope.h"

#include <cmath>
#include <cstring>

#include "core/arena.h"
#include "core/maths.h"
#include "render/vec3.h"
#include "scene/lamp.h"

Rope rope;
uint8_t rope_active;

namespace {

inline double dot_exact(const Vec3* a) {
  return static_cast<double>(a->x) * a->x + static_cast<double>(a->y) * a->y +
         static_cast<double>(a->z) * a->z;
}

}  // namespace

void rope_build(Rope* r, int32_t n, int32_t s) {
  r->point_count = n;
  MassPoint* slots = static_cast<MassPoint*>(arena_alloc(sizeof(MassPoint) * (n + 2), alignof(MassPoint)));
  r->points = slots + 1;
  r->segments = static_cast<RopeSegment*>(arena_alloc(sizeof(RopeSegment) * (n + 1), alignof(RopeSegment)));

  r->side_count = s;
  r->ring = static_cast<float(*)[2]>(arena_alloc4(sizeof(float) * 2 * s));
  for (int32_t k = 0; k < s; ++k) {
    const double angle = k * 6.283185307179586 / s;
    r->ring[k][0] = static_cast<float>(m_cos(angle));
    r->ring[k][1] = static_cast<float>(m_sin(angle));
  }

  // One ring per slot, anchors included: 8 points and 4 sides make 40 vertices and, over 9 gaps
  // with two triangles a side, 72 faces.
  r->vertex_count = s * (n + 2);
  r->vertices = static_cast<Vec3*>(arena_alloc4(sizeof(Vec3) * r->vertex_count));
  r->normals = static_cast<Vec3*>(arena_alloc4(sizeof(Vec3) * r->vertex_count));

  r->face_count = 2 * s * (n + 1);
  r->faces = static_cast<MeshFace*>(arena_alloc4(sizeof(MeshFace) * r->face_count));
  MeshFace* out = r->faces;
  for (int32_t ring = 0; ring <= n; ++ring) {
    for (int32_t k = 0; k < s; ++k) {
      const int32_t k1 = (k + 1) % s;
      const int32_t a = ring * s + k, b = (ring + 1) * s + k;
      const int32_t c = (ring + 1) * s + k1, d = ring * s + k1;
      *out++ = MeshFace{a, b, c, 0};
      *out++ = MeshFace{c, d, a, 0};
    }
  }
}

void rope_reset(Rope* r) {
  // Starts one slot before points to clear the first anchor's slot as well. The ring table and
  // faces stay, as they depend only on the counts given to rope_build.
  std::memset(r->points - 1, 0, sizeof(MassPoint) * (r->point_count + 2));
  std::memset(r->segments, 0, sizeof(RopeSegment) * (r->point_count + 1));
  std::memset(r->vertices, 0, sizeof(Vec3) * r->vertex_count);
  std::memset(r->normals, 0, sizeof(Vec3) * r->vertex_count);
  r->anchor_a = nullptr;
  r->anchor_b = nullptr;
  r->rest_length = 0.0;
}

void rope_attach(Rope* r, MassPoint* a, MassPoint* b) {
  r->anchor_a = a;
  r->anchor_b = b;
  DVec3 pa, pb, step, pos;
  dvec3_load(&pa, a->pos);
  dvec3_load(&pb, b->pos);
  dvec3_diff(&step, &pb, &pa);
  const double links = r->point_count + 1;
  step = DVec3{step.x / links, step.y / links, step.z / links};
  // Ends 18 apart with 8 points give 9 links of length 2 and a rest length of 1.4, so the rope
  // starts taut. Velocities are not set here; their zeros come from rope_reset.
  r->rest_length = dvec3_length(&step) * ROPE_REST_FACTOR;
  pos = pa;
  for (int32_t i = 0; i < r->point_count; ++i) {
    dvec3_add(&pos, &step);
    dvec3_store(r->points[i].pos, &pos);
  }
}

void rope_segment_setup(MassPoint* first, MassPoint* second, RopeSegment* seg) {
  seg->first = first;
  seg->second = second;
  DVec3 p, q, dir;
  dvec3_load(&p, first->pos);
  dvec3_load(&q, second->pos);
  dvec3_diff(&dir, &q, &p);
  const DVec3 side{-dir.y, dir.x, 0.0};
  // For dir (x, y, z) this works out to (x * z, y * z, -(x * x + y * y)): a link (2, 0, 0) gives
  // (0, 0, -4), a vertical one gives zero.
  dvec3_cross(&seg->down, &side, &dir);
  const double d2 = dvec3_dot(&dir, &dir);
  // Guard: two ends on the same spot have no direction; a zero scaled
  // direction puts every foot at the segment's start, where the zero down
  // vector rejects it.
  if (d2 > 0.0)
    seg->scaled_dir = DVec3{dir.x / d2, dir.y / d2, dir.z / d2};  // divided, not times 1 / d2
  else
    dvec3_zero(&seg->scaled_dir);
}

void rope_step(Rope* r) {
  const int32_t n = r->point_count;
  MassPoint* pts = r->points;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t k = 0; k < 3; ++k) pts[i].pos[k] += pts[i].vel[k];
    pts[i].vel[2] -= ROPE_GRAVITY;
  }
  // Segments depend on positions alone, which no longer change in this call, so they can be set up
  // in between the springs.
  rope_segment_setup(r->anchor_a, &pts[0], &r->segments[0]);
  for (int32_t i = 0; i + 1 < n; ++i) {
    spring_pair(&pts[i], &pts[i + 1], r->rest_length, ROPE_STIFFNESS, ROPE_DAMPING);
    rope_segment_setup(&pts[i], &pts[i + 1], &r->segments[i + 1]);
  }
  // The corner is pulled with a third of the rope end's stiffness: a stretch of 0.3 adds 0.18 to
  // the rope end and 0.06 to the corner before damping.
  spring_pull(&pts[0], r->anchor_a, r->rest_length, ROPE_END_STIFFNESS, ROPE_END_DAMPING);
  spring_pull(r->anchor_a, &pts[0], r->rest_length, ROPE_ANCHOR_STIFFNESS, ROPE_ANCHOR_DAMPING);
  spring_pull(&pts[n - 1], r->anchor_b, r->rest_length, ROPE_END_STIFFNESS, ROPE_END_DAMPING);
  spring_pull(r->anchor_b, &pts[n - 1], r->rest_length, ROPE_ANCHOR_STIFFNESS, ROPE_ANCHOR_DAMPING);
  rope_segment_setup(&pts[n - 1], r->anchor_b, &r->segments[n]);
}

void rope_pose(Rope* r, float fraction) {
  const int32_t n = r->point_count;
  const int32_t s = r->side_count;
  MassPoint* pts = r->points;
  for (int32_t i = 0; i < n; ++i) point_interpolate(&pts[i], fraction);
  // The anchors' slots take the interpolated corners without the cubes'
  // corner pull; the end rings sit on the pulled corners.
  for (int32_t k = 0; k < 3; ++k) {
    pts[-1].render_pos[k] = static_cast<float>(r->anchor_a->pos[k] + fraction * r->anchor_a->vel[k]);
    pts[n].render_pos[k] = static_cast<float>(r->anchor_b->pos[k] + fraction * r->anchor_b->vel[k]);
  }
  auto diff = [](float out[3], const float a[3], const float b[3]) {
    for (int32_t k = 0; k < 3; ++k) out[k] = static_cast<float>(static_cast<double>(a[k]) - b[k]);
  };
  float d[3];
  diff(d, pts[0].render_pos, pts[-1].render_pos);
  rope_ring(r->anchor_a->render_pos, d, s, r->ring, r->vertices, r->normals);
  // Each ring's direction runs from the previous point to the next, so the tube turns gradually at
  // a bend; slots -1 and n let the first and last points use the same formula.
  for (int32_t i = 0; i < n; ++i) {
    diff(d, pts[i + 1].render_pos, pts[i - 1].render_pos);
    rope_ring(pts[i].render_pos, d, s, r->ring, r->vertices + (i + 1) * s, r->normals + (i + 1) * s);
  }
  diff(d, pts[n].render_pos, pts[n - 1].render_pos);
  rope_ring(r->anchor_b->render_pos, d, s, r->ring, r->vertices + (n + 1) * s,
            r->normals + (n + 1) * s);
}

void rope_ring(const float c[3], const float d[3], int32_t s, const float (*table)[2],
               Vec3* vertices, Vec3* normals) {
  const Vec3 centre{c[0], c[1], c[2]};
  const Vec3 dir{d[0], d[1], d[2]};
  Vec3 side{-dir.y, dir.x, 0.0f};
  Vec3 down;
  vec3_cross(&down, &side, &dir);
  // Guard: a chain direction without a horizontal part (or none at all) has
  // no side vector. Such a ring takes the y axis as its side and, failing
  // that too, hangs straight down, so that every vertex stays finite.
  if (dot_exact(&down) == 0.0) {
    // With the side along y, a vertical chain gets its down vector along the x axis and the ring
    // lies flat.
    side = Vec3{0.0f, 1.0f, 0.0f};
    vec3_cross(&down, &side, &dir);
    if (dot_exact(&down) == 0.0) down = Vec3{0.0f, 0.0f, -1.0f};
  }
  vec3_normalize(&down);
  vec3_normalize(&side);
  for (int32_t k = 0; k < s; ++k) {
    const float co = table[k][0], si = table[k][1];
    Vec3 v = centre;
    vec3_add_scaled(&v, &side, static_cast<float>(ROPE_RADIUS * si));
    // The offset along down is 0.1 * cosine + 0.2, so four sides put their vertices 0.3, 0.2, 0.1
    // and 0.2 from the chain in that direction.
    vec3_add_scaled(&v, &down, static_cast<float>(static_cast<double>(ROPE_RADIUS) * co + ROPE_DROP));
    vertices[k] = v;
    Vec3 nrm;
    vec3_scaled(&nrm, &down, co);
    vec3_add_scaled(&nrm, &side, -si);
    normals[k] = nrm;
  }
}
