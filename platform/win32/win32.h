// What the parts of the Windows backend share.
#pragma once

// Puts back the desktop's display mode and leaves exclusive mode when the
// show changed them; called on the way out of the process.
void win32_display_shutdown();
