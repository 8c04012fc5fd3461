// The draw functions of the depth-sorted render items: the translucent
// soft-cube face, the anisotropic face (lamp parts and rope), the flat face
// (the bulb disc) and the glow sprite.
//
// The face items carry their corners' screen positions, projected once per
// vertex and view when the items are collected. Each draw function builds its
// screen polygon at arena_top without moving it, clips it against the current
// clip polygon (clip_polygon, the affine clipper; a face item marked inside,
// whose corners the collection found inside the view's clip polygon, goes
// without) and hands what is left to one span rasterizer. While
// mirror_depth is odd a mirrored view is being drawn and every triangle is
// emitted in reverse order (c, b, a) so that it keeps its clockwise winding
// on the screen.
#pragma once

#include "render/scene_types.h"

// CubeFaceItem: surface texture blended over the frame by the vertex shade,
// plus the spotlight texture of every light that all three vertices face.
// Faces turned away from the camera are dropped.
void draw_cube_face(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end);
// False for a cube face turned away from the camera, which draw_cube_face
// drops: its corners in emission order wind counter-clockwise on the screen
// (a negative signed area). The view's collection leaves such faces out.
bool cube_face_front(const ScreenPoint* va, const ScreenPoint* vb, const ScreenPoint* vc);
// AnisoFaceItem: the two lights' anisotropic ramps (first written, second added).
void draw_aniso_face(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end);
// FlatFaceItem: filled with the item's colour.
void draw_flat_face(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end);
// GlowItem: a square sprite of the texture's central 120 x 120 texels added
// to the frame around (sx, sy).
void draw_glow(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end);

// Screen position of a camera-space point: x / z + center_x,
// (y / z) * aspect_y + center_y, evaluated in double precision.
inline void shading_project(const Vec3* p, float* sx, float* sy) {
  double z = p->z;
  *sx = static_cast<float>(p->x / z + viewport.center_x);
  *sy = static_cast<float>(p->y / z * viewport.aspect_y + viewport.center_y);
}
