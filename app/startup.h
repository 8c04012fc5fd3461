// Start-up of the show: the setup dialog (or the size in show_options), the
// working memory, the display, the number mode, the render workers, the
// tables, the scene and the music, then the timeline.
#pragma once

// Exit codes besides 0 (show over, Escape, window closed).
constexpr int EXIT_DIE = -1;         // the viewer chose "Die"
constexpr int EXIT_NO_DISPLAY = 2;   // the display could not be opened
constexpr int EXIT_NO_MEMORY = 3;    // not enough memory for the frame size, wherever it ran short
constexpr int EXIT_BAD_SIZE = 4;     // the desktop's own size is outside the range the show renders at
constexpr int EXIT_USAGE = 64;       // the command line cannot be understood (as sysexits' EX_USAGE)
constexpr int EXIT_NO_OUTPUT = 74;   // the text asked for could not be written (as sysexits' EX_IOERR)
constexpr int EXIT_SIGNAL = 128;     // plus the signal that asked the program to end (SIGINT 130, SIGTERM 143)

#include <cstdint>

// The arithmetic the main thread runs the show in. Round-down gives the
// show's own frames; round-to-nearest gives its "nearest" frames, which a
// host asks for (the capture's --round nearest, the browser build) or which
// the start-up falls back to, with a word on stderr, where the machine cannot
// round down.
enum ShowNumbers : int32_t {
  SHOW_ROUND_DOWN = 0,
  SHOW_ROUND_NEAREST = 1,
};
// Asked for before app_start; app_start leaves the mode in effect here.
extern int32_t show_numbers;

// The process entry of the show: app_choose, app_start, player_run. Ends
// the process, never returns.
[[noreturn]] void app_main();

// Ends the process as the show ends: with `code`, or with EXIT_SIGNAL + the
// signal when the system asked the program to end by one (plat_end_signal),
// so that a script can tell that from the show's own end.
[[noreturn]] void app_quit(int code);

// The two halves of the start-up, for a host that asks for the choices its
// own way and runs the frames itself (timeline_begin, then timeline_step):
// Runs the setup dialog over the defaults (512x384 fullscreen, when there is
// no dialog), or, when show_options gives a size (or the desktop's), takes
// that without a dialog; a size outside the range ends the process with
// EXIT_BAD_SIZE and a message. False when the viewer chose "Die".
bool app_choose();
// Everything after the dialog, for the chosen size and output: the working
// memory (reserved first, so that a size the machine cannot hold ends the
// process with EXIT_NO_MEMORY and a message before any window opens), the
// display, the number mode, the render workers, the tables, the scene and
// the music. Ends the process with EXIT_NO_DISPLAY and a message when the
// display cannot be opened.
void app_start();
