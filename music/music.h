// The music front end: loads the embedded module and plays it, from its
// start or from any frame of the stream, and stops and resumes it.
#pragma once
#include <cstdint>

// The frames per second of the stream the front end plays.
inline constexpr int32_t MUSIC_RATE = 44100;

void music_start();
// The same for any module in memory (music_start passes the embedded one):
// installs the memory reader over it, loads it and starts the wave output.
// A refused module or a missing device leaves the show silent.
void music_start_module(const unsigned char* module, uint32_t bytes);
// Loads the embedded module; with sound, opens the device and plays the
// stream from `frame` on (without, the device stays closed until
// music_play_from).
void music_start_at(int64_t frame, bool sound);

// Plays the stream from `frame` on, exactly the samples a stream played
// through from the start has there; opens the device first when it is not
// open. False when there is no song, no device, or the device was lost.
bool music_play_from(int64_t frame);
// Stops the sound softly; the stream keeps its place and the device stays
// open.
void music_pause();
// True once the device stopped working while the music played.
bool music_device_lost();
// The stream frame that plays at a show time (milliseconds from the stream's
// start).
inline int64_t music_frame_at_ms(int64_t ms) { return ms * MUSIC_RATE / 1000; }
