// Start-up of the show: the setup dialog, the display, the number mode, the
// tables, the scene and the music, then the timeline.
#pragma once

// Exit codes besides 0 (show over, Escape, window closed).
constexpr int EXIT_DIE = -1;         // the viewer chose "Die"
constexpr int EXIT_NO_DISPLAY = 2;   // the display could not be opened

// The process entry of the show; ends the process, never returns.
[[noreturn]] void app_main();
