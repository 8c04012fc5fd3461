// Placeholder until the scene is assembled: only the arena and the viewport.
#include "scene/scene.h"

#include "app/arena.h"
#include "display/framebuffer.h"

void scene_init(int32_t width, int32_t height) {
  arena_init(static_cast<size_t>(width) * (height + 1) * 4 + 5000000);
  viewport_init(width, height);
}
