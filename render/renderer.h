// The frame renderer: draws the 3D scene for the current phase time into the
// frame buffer.
#pragma once

void render_frame();
