// The show's timeline: four phases (intro, main, end, fade) on the
// demo_clock, one frame at a time, each frame presented and handed to the
// display; the process ends with exit code 0 after the fade, or at the end of
// any frame in which Escape or the close command was seen.
//
// Hosts call timeline_begin once and then timeline_step once per frame: the
// native programs in the player's loop (app/player.h), the browser on its
// animation frames.
#pragma once
#include <cstdint>

enum TimelinePhase : int32_t {
  TIMELINE_INTRO = 0,
  TIMELINE_MAIN = 1,
  TIMELINE_END = 2,
  TIMELINE_FADE = 3,
  TIMELINE_OVER = 4,  // the fade's last frame has been shown
};
constexpr int32_t INTRO_MS = 8000;
constexpr int32_t END_MS = 8000;
constexpr int32_t FADE_MS = 1000;
constexpr int32_t TITLE_FADE_MS = 2000;

// The phase the current frame belongs to (for tests and tools).
extern int32_t timeline_phase;

// Starts the clock at 0 with the intro as the current phase.
void timeline_begin();
// Draws, presents and ends one frame of the current phase, then moves on to
// the next phase when this frame was the current phase's last. True while the
// show goes on; false once the fade's last frame has been shown, and from
// then on without drawing anything.
bool timeline_step();
// Draws and shows the frame of the current show time again without moving
// on (a held show's picture after a jump).
void timeline_show();

// Frames a second of the run a jump reproduces (the display's refresh rate
// for the player, the frame rate for a capture): the frames of such a run
// begin at show times floor(k * 1000 / timeline_frame_hz).
extern int32_t timeline_frame_hz;
// The first frame time of that grid after show_ms.
int32_t timeline_frame_after(int32_t show_ms, int32_t hz);
// Jumps to show time show_ms (milliseconds from the intro's first frame),
// forward or back: the next timeline_step shows exactly the frame a run of
// timeline_frame_hz frames a second from the start shows there, and the
// clock goes on from there. The short is replayed from its reset, its ticks
// only; the frame before is drawn (not shown) so that the 3D frame starts
// from the same pixels. False when show_ms lies past the end of the show
// (timeline_step then shows nothing more).
bool timeline_seek(int32_t show_ms);
// The show time of the last frame (the black one that ends the fade) of a
// run of hz frames a second: the show's length on that grid.
int32_t timeline_length_ms(int32_t hz);
// When set, each frame ends by waiting (sleeping) for the next frame time on
// the grid of timeline_frame_hz, so that frames are shown at most once per
// refresh of the screen; otherwise frames follow each other at once.
extern bool timeline_paced;
// How long the last frame took to draw and show, in milliseconds of the
// tick count, without its wait for the next frame time.
extern int32_t timeline_frame_work_ms;
// Stops the show's clock at the reading the next frame will show, or lets it
// run on from there; a jump while held moves the held reading.
void timeline_hold(bool hold);
bool timeline_held();
// End of every frame: updates now_ms, shows the frame buffer, ends the
// process with exit code 0 when a quit was requested, and when paced waits
// for the next frame's time. Returns 0.
int app_end_frame();
