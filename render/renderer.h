// The frame renderer: draws the 3D scene for the current phase time into the
// frame buffer.
//
// A view paints the room's walls, the cubes' shadows (direct view only), the
// reflected glints and the lamp's light pool in fixed passes, then collects
// the cube faces, light glows, lamp parts and rope as render items into 1024
// depth buckets and draws them far to near. Every cube face turned towards
// the direct camera is a mirror: it draws the scene once more, seen by the
// camera reflected in the face's plane and restricted to the face's outline
// on the screen, before the translucent face itself covers it. Mirrors are
// made only in the direct view, so there is one level of reflection.
//
// All memory a frame needs comes from the arena above the mark render_frame
// sets, and is released when the frame is done.
#pragma once
#include <cstdint>

#include "core/workers.h"
#include "render/scene_types.h"

// One frame at demo_clock.phase_ms: paths and camera, light preparation,
// then the direct view with the screen's clip rectangle.
void render_frame();
// The same frame, its rows then handed to rows_task(first, end, context)
// (fb_presenter_rows, to present them): drawn in bands, each band hands over
// its own rows on its own thread as soon as they are drawn, while they are
// still in that core's caches; on one thread, all rows at once afterwards.
void render_frame(WorkerRows rows_task, void* context);

// Draws one view: camera, near distance for the render items (the wall,
// shadow, glint and pool passes always cut at camera z = 1), the convex clip
// polygon (24-byte vertices, clockwise) and the cube to leave out (the owner
// of the mirror being looked through, or null). The arena is used above
// arena_top; the items stay there until the caller releases.
void render_view(const Frame* view_camera, float near_z, ScreenVertex* clip_begin,
                 ScreenVertex* clip_end, const SoftCube* excluded);

// The item collection step of render_view on its own: a cleared bucket
// table taken from the arena (1024 heads), filled with the cube faces,
// mirrors (mirror_depth 0 only), glows, lamp parts and rope of the view.
// Faces that the clip polygon the items are drawn with would leave nothing
// of are left out (see clip_verdict), and those wholly inside it are marked
// to be drawn without the clipper. Returns the table; arena_top lies past
// the table and the items.
RenderItem** render_collect(const Frame* view_camera, float near_z, const SoftCube* excluded,
                            const ScreenVertex* clip_begin, const ScreenVertex* clip_end);

// Bucket of a depth: floor(depth * 25.6), low ten bits (negative depths wrap
// to the far end).
int32_t bucket_index(float depth);
// Puts the item at the front of its depth's bucket.
void bucket_insert(RenderItem** buckets, RenderItem* item, float depth);
// Draws every bucket from 1023 down to 0, each list from its newest item.
void buckets_draw(RenderItem** buckets, ScreenVertex* clip_begin, ScreenVertex* clip_end);

// One side of a cube as a mirror: world corners w[0..3] (render_pos of the
// cube's mass points) and the same corners in camera space c[0..3]. Makes
// no mirror when a corner lies nearer than near_z or the camera is not in
// front of the side; otherwise a MirrorItem with the reflected camera goes
// into the buckets just behind its farthest corner.
void mirror_add(RenderItem** buckets, const Frame* view_camera, float near_z, SoftCube* owner,
                const float* const w[4], const Vec3* const c[4]);
// The draw function of a MirrorItem: clips the mirror's screen outline
// against the current clip polygon and, if anything is left, draws the
// mirrored view inside it with mirror_depth one higher.
void draw_mirror(RenderItem* item, ScreenVertex* clip_begin, ScreenVertex* clip_end);
