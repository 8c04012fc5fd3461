// Controls of the headless backend: a clock, a wave device and an exit that
// tests, tools and benchmarks drive themselves.
#pragma once
#include <cstdint>

// The tick counter plat_ticks_ms returns; starts at 0, only the caller moves it.
void headless_set_ticks(uint32_t ms);
void headless_advance_ticks(uint32_t ms);
// plat_sleep_ms advances the clock by the requested time when this is set
// (default off: the thread then waits for real but the clock stays).
void headless_sleep_advances_clock(bool on);

// Whether plat_thread_start starts threads (default true); off, the backend
// stands for a host that has none.
void headless_threads_available(bool available);

// Wave device: whether plat_wave_open succeeds (default true), the looping
// buffer that was handed to it, and the play position the caller sets.
void headless_wave_available(bool available);
const void* headless_wave_buffer();
uint32_t headless_wave_bytes();
bool headless_wave_playing();
void headless_wave_set_position(uint32_t byte_offset);
// The open device stops working (plat_wave_lost reports it until it is closed).
void headless_wave_lose();

// plat_cpu_count reports count when it is above 0 (default 0: the machine's own).
void headless_set_cpu_count(int32_t count);
// plat_thread_start starts at most count further threads and then fails
// (default -1: no limit).
void headless_allow_threads(int32_t count);

// plat_end_signal reports this signal from now on (0 takes it back); the
// headless display then reports its close command once.
void headless_send_end_signal(int32_t signal);

// plat_exit: when a handler is set it is called instead of ending the process
// (it must not return; tests throw or longjmp out of it).
using HeadlessExitHandler = void (*)(int code);
void headless_set_exit_handler(HeadlessExitHandler handler);
