// The player: the native programs' frame loop around the timeline, with the
// viewer's controls. Space pauses and resumes picture and sound together,
// Left and Right jump ten seconds back and forward, Home starts the show
// over, M switches the sound off and on; Escape and the close command end
// the show as always.
#pragma once
#include <cstdint>

// How far Left and Right jump, in milliseconds of show time.
constexpr int32_t PLAYER_JUMP_MS = 10000;
// How long the paused player sleeps between looks at the window.
constexpr uint32_t PLAYER_PAUSED_SLEEP_MS = 30;
// Paced, without a thread count on the command line, the player draws with
// as few render threads as keep a frame's drawing within this share (in
// percent) of the refresh interval, looking again every so many frames.
constexpr int32_t PLAYER_WORK_SHARE = 75;
constexpr int32_t PLAYER_FIT_FRAMES = 30;
// A thread count found too slow is not tried again for this many fittings
// (about 3 s at 60 Hz): a few heavy frames are no reason to keep more
// threads for long.
constexpr int32_t PLAYER_FIT_MEMORY = 6;

// Starts the timeline (at show_options.start_ms) and plays it to its end,
// then ends the process with exit code 0: player_begin, then player_frame
// until it says the show is over.
[[noreturn]] void player_run();
// The same a frame at a time, for a host that owns the frame loop (the
// browser): player_begin once, then player_frame once per frame, which
// shows one frame (or, paused, only looks at the window), takes the viewer's
// keys and says whether the show goes on.
void player_begin();
bool player_frame();
// One key of the controls (a code from dd_next_key); other keys do nothing.
void player_key(int32_t key);
// True while paused.
bool player_paused();
