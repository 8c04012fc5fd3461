// Placeholder until the renderer exists: a black frame.
#include "render/renderer.h"

#include "display/framebuffer.h"

void render_frame() {
  fb_clear(viewport.frame_buffer, static_cast<size_t>(viewport.width) * viewport.height * 4);
}
