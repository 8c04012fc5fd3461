// The records through which the scene (scene/) and the renderer (render/)
// meet. The scene builds the geometry once and moves it every frame; the
// renderer reads it and writes per-frame results into the fields marked
// "per frame", whose arrays come from the arena above the frame's mark.
//
// All counts and indices are int32, reals are float unless marked double,
// arrays are pointers into the arena.
#pragma once
#include <cstdint>

#include "display/framebuffer.h"
#include "render/vec3.h"

struct TexCoord {
  float u, v;  // 1/256 texel units
};

struct MeshFace {
  int32_t a, b, c;
  int32_t glint;  // soft cubes: 1 for faces of a side's 8 x 8 grid, 0 for seams
};

struct QuadIndices {
  int32_t index[4];  // vertex indices in drawing order
};

// One of the room's six flat surfaces, in room_quads order: floor z = 0,
// wall x = -3, wall y = -10, ceiling z = 20, wall x = 10, wall y = 8.
struct RoomQuad {
  int32_t vertex_count;
  Vec3* vertices;
  TexCoord* texcoords;
  int32_t quad_count;
  QuadIndices* quads;
  Vec3 origin;
  Vec3 edge_u, edge_v;
  Vec3 normal;  // unit, into the room
  float scale_u, scale_v;  // 63 / |edge|^2
  PackedPixel* light_base[2];  // per frame, per light
};

struct MassPoint {
  double pos[3];
  double vel[3];
  float render_pos[3];  // pose interpolated for the current frame
};

// Per cube and light, per frame.
struct CubeLightProjection {
  uint8_t* vertex_lit;
  Vec3* shadow_points;
  Vec3* reflect_points;
  uint8_t* face_flags;  // 0 unlit, 1 all three vertices lit, 2 lit and glint
  float* glint;
};

// Per cube and light, per frame.
struct CubeHighlight {
  uint8_t* facing;
  TexCoord* uv;
};

// Physics records of a soft cube (edges, collision triangles); defined with
// the physics in scene/.
struct CubeEdge;
struct CollisionTriangle;

struct SoftCube {
  int32_t point_count;  // 8
  MassPoint* points;
  // ---- physics fields (scene/) ----
  int32_t edge_count;
  CubeEdge* edges;
  int32_t triangle_count;
  CollisionTriangle* triangles;
  // ---- surface mesh ----
  int32_t vertex_count;  // 384
  Vec3* vertices;
  Vec3* normals;
  TexCoord* texcoords;
  float* shade;  // opacity, 0.3 .. 1.0 times 65280
  int32_t face_count;  // 764
  MeshFace* faces;
  double bbox_min[3], bbox_max[3];
  Vec3 centre;
  CubeLightProjection light[2];  // per frame
  CubeHighlight highlight[2];    // per frame
};

struct LatheMesh {
  int32_t vertex_count;
  Vec3* vertices;  // local
  Vec3* tangents;  // local unit tangents around the axis
  int32_t face_count;
  MeshFace* faces;
  float* aniso[2];  // per frame, per light
};

struct LampPart {
  LatheMesh* mesh;
  Frame frame;  // object placement
};

struct LightPoolFan {
  int32_t vertex_count;  // 48
  float (*coords)[2];    // ray offsets in the shade's frame
  Vec3* world_points;    // per frame
  float* intensity;      // ring intensity * 32768
  int32_t face_count;
  MeshFace* faces;
};

struct RopeSegment;

struct Rope {
  int32_t point_count;  // 8
  MassPoint* points;    // slot 0; slots -1 and point_count hold the anchors' render_pos
  MassPoint* anchor_a;  // the cube corners at the two ends
  MassPoint* anchor_b;
  double rest_length;
  RopeSegment* segments;  // chain state (scene/)
  int32_t side_count;     // 4
  float (*ring)[2];       // (cos, sin) per side
  int32_t vertex_count;
  Vec3* vertices;  // world
  Vec3* normals;   // world
  int32_t face_count;
  MeshFace* faces;
  float* aniso[2];  // per frame, per light
};

struct JumpSequence;  // scene/lamp_motion.h
struct AngleKey;      // scene/lamp_motion.h

// The lamp: the renderer reads lamp.parts (part 2 is the shade: its first 24
// faces are the bulb disc, its face_count counts the faces after them) and
// lamp.pool; the scene moves the rest.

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


// ---- the scene's instances (defined where they are built) ----
constexpr int32_t cube_count = 2;
extern RoomQuad room_quads[6];   // scene/room
extern SoftCube cubes[2];        // scene/soft_cube
extern Rope rope;                // scene/rope
extern Lamp lamp;                // scene/lamp
extern uint8_t rope_active;      // set by the simulation

// ---- lights and textures (render/textures, render/paths) ----
extern Vec3 light_pos[2];
extern const Vec3 light_colour[2];
extern PackedPixel* light_tex[2];   // 256 x 256, 256 KiB aligned
extern PackedPixel* light_map[2];   // 256 x 256, 4-byte aligned (read through light_base)
extern PackedPixel* aniso_ramp[2];  // 256 entries, 1 KiB aligned
extern const Vec3 lamp_colour;
extern PackedPixel* lamp_glow_tex;  // 256 x 256, 256 KiB aligned
extern PackedPixel* pool_ramp;      // 256 entries, 1 KiB aligned
constexpr PackedPixel bulb_colour = packed_rgb(255, 255, 255);
extern PackedPixel* surface_tex;    // 256 x 256, 256 KiB aligned
extern uint16_t* bump_map;          // 256 x 256, 128 KiB aligned
constexpr float zoom = 1.3f;

// ---- render items (render/) ----
struct RenderItem;
using RenderDrawFn = void (*)(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end);

struct RenderItem {
  RenderItem* next;
  RenderDrawFn draw;
};

// The screen position of a camera-space point, x / z + center_x and
// (y / z) * aspect_y + center_y: worked out once per vertex and view, and read
// by every face that uses the vertex.
struct ScreenPoint {
  float x, y;
};

struct CubeFaceItem {
  RenderItem* next;
  RenderDrawFn draw;
  const ScreenPoint* vert_a;  // screen positions of the corners
  const ScreenPoint* vert_b;
  const ScreenPoint* vert_c;
  const TexCoord* texcoords;
  const float* shade;
  const MeshFace* face;
  const CubeHighlight* highlight;  // the cube's pair
  uint8_t inside = 0;  // 1 when the corners lie inside the view's clip polygon: drawn without the clipper
};

struct AnisoFaceItem {
  RenderItem* next;
  RenderDrawFn draw;
  const ScreenPoint* vert_a;  // screen positions of the corners
  const ScreenPoint* vert_b;
  const ScreenPoint* vert_c;
  const MeshFace* face;
  float* const* aniso;  // the owner's pair
  uint8_t inside = 0;  // 1 when the corners lie inside the view's clip polygon: drawn without the clipper
};

struct FlatFaceItem {
  RenderItem* next;
  RenderDrawFn draw;
  const ScreenPoint* vert_a;  // screen positions of the corners
  const ScreenPoint* vert_b;
  const ScreenPoint* vert_c;
  const MeshFace* face;
  PackedPixel colour;
  uint8_t inside = 0;  // 1 when the corners lie inside the view's clip polygon: drawn without the clipper
};

struct GlowItem {
  RenderItem* next;
  RenderDrawFn draw;
  float sx, sy;  // camera x/z and y/z
  const PackedPixel* texture;
  float half_size;  // pixels
};

struct MirrorItem {
  RenderItem* next;
  RenderDrawFn draw;
  Frame camera;  // the mirrored camera
  float mirror_near;
  const Vec3* corners[4];  // camera space, polygon order
  SoftCube* owner;
};

constexpr int32_t RENDER_BUCKETS = 1024;
extern int32_t mirror_depth;  // mirrors the current view lies behind (0 or 1)
