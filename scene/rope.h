// The rope strung between the two cubes: a chain of mass points joined by
// damped springs, drawn as a thin four-sided tube hanging 0.2 below the chain.
#pragma once
#include <cstdint>

#include "render/scene_types.h"
#include "scene/physics.h"

// One link of the chain, recomputed every tick; the lamp's rope contact reads it.
struct RopeSegment {
  MassPoint* first;
  MassPoint* second;
  DVec3 down;          // perpendicular to the link, z <= 0, length |side| * |dir|
  DVec3 scaled_dir;    // (second - first) / |second - first|^2
};

constexpr double ROPE_GRAVITY = 0.001;
constexpr double ROPE_REST_FACTOR = 0.7;  // rest length per initial spacing
constexpr double ROPE_STIFFNESS = 0.5, ROPE_DAMPING = 0.49;
constexpr double ROPE_END_STIFFNESS = 0.6, ROPE_END_DAMPING = 0.4;        // pull on the rope end
constexpr double ROPE_ANCHOR_STIFFNESS = 0.2, ROPE_ANCHOR_DAMPING = 0.1;  // pull on the cube corner
constexpr float ROPE_RADIUS = 0.1f;
constexpr float ROPE_DROP = 0.2f;  // tube axis below the chain

extern Rope rope;
extern uint8_t rope_active;  // strung, simulated, posed and drawn

// Allocates n + 2 point slots (rope->points addresses slot 0, so slots -1 and
// n exist for the anchors' render positions), n + 1 segments, the ring table
// and the tube mesh of s sides.
void rope_build(Rope* rope, int32_t n, int32_t s);
// Back to the state rope_build left: not strung, every point slot, segment
// and tube vertex zero (a show started over strings it afresh).
void rope_reset(Rope* rope);
// Strings the rope from a to b: the points evenly between them, at rest.
void rope_attach(Rope* rope, MassPoint* a, MassPoint* b);
void rope_segment_setup(MassPoint* first, MassPoint* second, RopeSegment* out);
// One tick: move and drop the points, the chain springs, the two end links.
void rope_step(Rope* rope);
// Render positions for the fraction of the tick and the tube's rings; after
// both cube poses.
void rope_pose(Rope* rope, float fraction);
// One ring of s vertices and normals around centre c for chain direction d.
void rope_ring(const float c[3], const float d[3], int32_t s, const float (*table)[2],
               Vec3* vertices, Vec3* normals);
