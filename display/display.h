// The output window and its drawing surface: opening the display in a window
// or fullscreen, the per-frame conversion of the frame buffer straight into
// the surface in the display's layout, and the window's events (Escape and
// the close command request the end of the show).
#pragma once
#include <cstdint>

#include "display/display_desc.h"
#include "display/framebuffer.h"
#include "display/row_convert.h"

struct PlatEvent;

constexpr const char* DD_CAPTION = "Tarnis Win32 by ombry/Veldane";

extern int32_t windowed;        // 1 = in a window, 0 = fullscreen; chosen in the setup dialog
extern int32_t screen_width;    // frame size taken by dd_open
extern int32_t screen_height;
extern RowConverter row_converter;  // chosen by dd_open from the display's layout
extern int32_t app_active;      // fullscreen: last activation state reported; starts at 0
// Windowed: 1 while the window is minimised or hidden (an inactive window in
// view is still seen, so only this makes a windowed show unseen); starts at 0.
extern int32_t window_hidden;
extern int32_t quit_requested;  // set by Escape or the close command; never cleared
extern int32_t dd_surfaces_ready;  // 1 once dd_open has created the visible surface
// Which step of the last failed dd_open gave up, in words (empty after success).
extern char dd_failure[160];

// Sets the frame's X8R8G8B8 layout (shifts 16, 8, 0; pitch width * 4; no
// staging image: pixels stays null) and opens the display at desc's size. 1
// on success, 0 on failure. The second argument is unused.
int display_open(DisplayDesc* desc, int unused);
// Creates the window and surfaces: windowed when `windowed` is 1, otherwise
// fullscreen with 32, 24 then 16 bits per pixel and two, then one back
// buffers. Fails when the display's layout has no row converter.
int dd_open(int32_t width, int32_t height, const char* caption);
// Once per frame: handles the window's events, then (unless a fullscreen
// program is inactive or the window minimised) converts the frame of desc's size, through the
// channel table, in one pass into the locked surface and shows it. 0 when
// the lock failed (the frame is dropped), else 1.
int dd_update(const PackedPixel* frame, const DisplayDesc* desc, const ChannelLut* lut);
// A frame presented as it is drawn, in two halves. dd_frame_begin handles the
// window's events and, when the frame is to be shown, locks the surface and
// sets up presenter to convert desc's frame into it (fb_presenter_rows, as
// dd_update would convert it), returning 1; otherwise it locks nothing and
// returns 0, and the frame goes to dd_update as usual. After a 1, once every
// row has been through the presenter, dd_show_presented unlocks the surface
// and shows it, as dd_update ends.
int dd_frame_begin(FramePresenter* presenter, const PackedPixel* frame, const DisplayDesc* desc,
                   const ChannelLut* lut);
void dd_show_presented();
// While no new frame is drawn (a paused show): handles the window's events
// and shows the held frame again where the system lost it (a window
// uncovered or restored, a fullscreen program back in front).
void dd_idle(const PackedPixel* frame, const DisplayDesc* desc, const ChannelLut* lut);
// Windowed: shows the off-screen surface in the window.
void dd_blit_window();
// The converter for a layout by exact mask equality, or null.
RowConverter dd_pick_row_converter(int32_t bits, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask);
// The window's behaviour for one event.
void dd_window_proc(const PlatEvent* event);
// Keys pressed in the output window other than Escape, oldest first, for the
// player's controls (a handful are kept; more are dropped); 0 when none waits.
int32_t dd_next_key();
