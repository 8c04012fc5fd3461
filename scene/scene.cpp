#include "scene/scene.h"

#include "core/arena.h"
#include "display/framebuffer.h"
#include "render/paths.h"
#include "render/textures.h"
#include "scene/lamp.h"
#include "scene/room.h"
#include "scene/rope.h"
#include "scene/sim.h"
#include "scene/soft_cube.h"

size_t scene_arena_bytes(int32_t width, int32_t height) {
  return static_cast<size_t>(width) * (static_cast<size_t>(height) + 1) * 4 + 5000000;
}

void scene_init(int32_t width, int32_t height) {
  // Start-up may have reserved the block already (to refuse a size the
  // machine cannot hold before any window opens).
  const size_t bytes = scene_arena_bytes(width, height);
  if (!(arena_base() && arena_top == arena_base() && arena_capacity() == bytes)) arena_init(bytes);
  viewport_init(width, height);
  textures_build();
  paths_init();
  scene_build();
  scene_reset();
}

void scene_build() {
  room_build();
  cube_build(&cubes[0]);
  cube_build(&cubes[1]);
  lamp_build(&lamp);
  rope_build(&rope, 8, 4);
}

void scene_reset() {
  sim_tick = 0;
  cube_place(&cubes[0], 4.0, 2.0, 2.0);
  cubes[0].points[0].vel[0] = 0.5;  // the push that sets the first cube tumbling
  cube_place(&cubes[1], 7.0, 1.5, 3.0);
  lamp_reset(&lamp);
  rope_reset(&rope);
  rope_active = 0;
  rope_walk = 0;
  // The camera and light paths only ever move forward through their keys;
  // a show started over starts them over too.
  paths_init();
}
