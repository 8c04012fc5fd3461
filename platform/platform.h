// The one interface between the show and the operating system. Everything
// outside platform/ reaches the system only through these calls; each backend
// (platform/sdl for the real show, platform/headless for tests, tools and
// benchmarks) implements all of them.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- time, process, memory -------------------------------------------------
// A 32-bit millisecond counter that wraps, like a system tick count.
uint32_t plat_ticks_ms();
void plat_sleep_ms(uint32_t ms);
// Ends the process with the given exit code; never returns.
[[noreturn]] void plat_exit(int code);
// Tells the viewer why the program cannot go on (one line of text, before
// the process ends with an error code): on the standard error stream, and in
// a message box where a program started from the desktop has none to read.
void plat_show_failure(const char* text);
// Shows text the viewer asked for (the usage, the version): on the standard
// output stream, and in a message box where a program started from the
// desktop has none to read. False when the text could not be written (a
// standard output that is full or closed); errno then tells why.
bool plat_show_text(const char* text);
// The signal by which the system asked the program to end (SIGINT 2 or
// SIGTERM 15) once one has come; 0 until then, and on systems that send
// none. After one, the display reports its close command (PLAT_EVENT_CLOSE)
// and the setup dialog closes, so that the show ends by its usual path. A
// signal the program was started with ignored (a script's background job
// ignores SIGINT) stays ignored.
int32_t plat_end_signal();
// Zero-filled memory that is never freed (or null when the system refuses).
void* plat_alloc_zeroed(size_t bytes);
// The working memory's one large block, zero-filled (or null when the system
// refuses), on large pages where the system offers them; given back, with
// its size, by plat_free_large.
void* plat_alloc_large(size_t bytes);
void plat_free_large(void* block, size_t bytes);

// ---- threads -------------------------------------------------------------------
// Starts body on a new thread, detached; with time_critical the backend asks
// the system for the highest scheduling priority it grants (best effort).
bool plat_thread_start(int (*body)(), bool time_critical);
// Processor cores the program may run threads on (at least 1; 1 where the
// system runs no threads).
int32_t plat_cpu_count();
// The system's own wait on the 32-bit word at word, where it has one (false
// from plat_word_waits, and the two calls do nothing, where not):
// plat_word_wait blocks while the word holds old, and may return without a
// change; plat_word_wake wakes every thread blocked on the word.
bool plat_word_waits();
void plat_word_wait(const void* word, uint32_t old);
void plat_word_wake(const void* word);

// ---- wave device: one looping buffer and its play position -------------------
// Opens the default audio output for interleaved signed PCM. False when there
// is no device (the show then runs silently).
bool plat_wave_open(int rate, int channels, int bits);
// Starts playing the buffer from its first byte, in a loop, until reset.
// The buffer stays owned by the caller and must outlive the playback.
// Where the device lets the backend shape what it plays, the sound fades in
// over its first few milliseconds, so that starting mid-song does not click.
bool plat_wave_play_looping(const void* buffer, uint32_t bytes);
// Byte offset of the play position inside the looping buffer (0 .. bytes-1).
uint32_t plat_wave_position();
// Stops playback; where the backend can, the sound fades out over a few
// milliseconds first (read from the buffer ahead of the play position), so
// that stopping does not click. Returns within a few tens of milliseconds
// even when the device no longer plays.
void plat_wave_reset();
void plat_wave_close();
// True once the open device has stopped working by itself (unplugged, its
// sound server or driver gone): it plays nothing more and its position
// stands still until it is closed.
bool plat_wave_lost();
