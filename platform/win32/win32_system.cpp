// Windows backend of the system services: the tick count, sleep, the exit
// through ExitProcess, zero-filled memory from the process heap, threads and
// the wave device (waveOut with one looping header over the caller's buffer).
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>

#include "platform/large_block.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"
#include "platform/word_wait.h"

uint32_t plat_ticks_ms() {
  // The performance counter, not GetTickCount: the tick count moves in steps
  // of the system's timer tick (15.6 ms on Windows, 16 ms under Wine), so a
  // frame that reads it twice within a step sees no time pass, and the paced
  // frames of a step would all be drawn for one show time, three to a refresh.
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f{};
    return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 0;
  }();
  LARGE_INTEGER now{};
  if (frequency == 0 || !QueryPerformanceCounter(&now)) return GetTickCount();
  const LONGLONG ms = now.QuadPart / frequency * 1000 + now.QuadPart % frequency * 1000 / frequency;
  return static_cast<uint32_t>(ms);
}

void plat_sleep_ms(uint32_t ms) {
  // Sleeps of a few milliseconds (the pacing of windowed frames) need the
  // system's finest timer; without it a sleep lasts a whole 15.6 ms tick.
  // The system puts the resolution back when the process ends.
  static const bool fine_timer = timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)fine_timer;
  Sleep(ms);
}

void plat_exit(int code) {
  std::fflush(nullptr);
  // The system would reclaim the window and DirectDraw by itself; the display
  // mode is put back explicitly so that the desktop is left as it was found.
  win32_display_shutdown();
  ExitProcess(static_cast<UINT>(code));
}

void* plat_alloc_zeroed(size_t bytes) { return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes ? bytes : 1); }

void* plat_alloc_large(size_t bytes) { return large_block_alloc(bytes); }

void plat_free_large(void* block, size_t bytes) { large_block_free(block, bytes); }

void plat_show_failure(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  // A program started from the desktop has no standard error to read; the
  // viewer is told in a message box instead.
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) {
    MessageBoxA(nullptr, text, "Tarnis", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  }
}

bool plat_show_text(const char* text) {
  const bool put = std::fputs(text, stdout) >= 0;
  const bool flushed = std::fflush(stdout) == 0;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    MessageBoxA(nullptr, text, "Tarnis", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    return true;
  }
  return put && flushed && !std::ferror(stdout);
}

// The window's close command is the system's only request to end.
int32_t plat_end_signal() { return 0; }

namespace {

struct ThreadStart {
  int (*body)();
};

DWORD WINAPI thread_trampoline(LPVOID data) {
  ThreadStart* start = static_cast<ThreadStart*>(data);
  int (*body)() = start->body;
  HeapFree(GetProcessHeap(), 0, start);
  return static_cast<DWORD>(body());
}

// The wave device and the one header that loops over the caller's buffer.
HWAVEOUT wave_device = nullptr;
bool wave_lost = false;  // the open device stopped answering
WAVEHDR wave_header{};
bool header_prepared = false;
uint32_t wave_bytes = 0;
uint32_t wave_block_align = 4;

}  // namespace

bool plat_thread_start(int (*body)(), bool time_critical) {
  auto* start = static_cast<ThreadStart*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadStart)));
  if (!start) return false;
  start->body = body;
  HANDLE thread = CreateThread(nullptr, 0, thread_trampoline, start, 0, nullptr);
  if (!thread) {
    HeapFree(GetProcessHeap(), 0, start);
    return false;
  }
  if (time_critical) SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
  CloseHandle(thread);  // the thread runs on, detached
  return true;
}

int32_t plat_cpu_count() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int32_t>(info.dwNumberOfProcessors) : 1;
}

bool plat_word_waits() { return word_wait_available(); }
void plat_word_wait(const void* word, uint32_t old) { word_wait(word, old); }
void plat_word_wake(const void* word) { word_wake(word); }

bool plat_wave_open(int rate, int channels, int bits) {
  if (wave_device) return true;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = static_cast<WORD>(bits);
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
  wave_device = device;
  wave_block_align = format.nBlockAlign ? format.nBlockAlign : 1;
  return true;
}

bool plat_wave_play_looping(const void* buffer, uint32_t bytes) {
  if (!wave_device || !buffer || bytes == 0) return false;
  wave_header = WAVEHDR{};
  wave_header.lpData = static_cast<LPSTR>(const_cast<void*>(buffer));
  wave_header.dwBufferLength = bytes;
  wave_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  wave_header.dwLoops = 0xFFFFFFFF;
  if (waveOutPrepareHeader(wave_device, &wave_header, sizeof(wave_header)) != MMSYSERR_NOERROR) return false;
  header_prepared = true;
  wave_bytes = bytes;
  return waveOutWrite(wave_device, &wave_header, sizeof(wave_header)) == MMSYSERR_NOERROR;
}

uint32_t plat_wave_position() {
  if (!wave_device || wave_bytes == 0) return 0;
  MMTIME time{};
  time.wType = TIME_BYTES;
  const MMRESULT result = waveOutGetPosition(wave_device, &time, sizeof(time));
  if (result != MMSYSERR_NOERROR) {
    // The driver is gone (the device was unplugged or its driver failed).
    if (result == MMSYSERR_NODRIVER || result == MMSYSERR_INVALHANDLE) wave_lost = true;
    return 0;
  }
  // A driver may answer in another unit than the one asked for.
  uint32_t played = 0;
  switch (time.wType) {
    case TIME_BYTES: played = time.u.cb; break;
    case TIME_SAMPLES: played = time.u.sample * wave_block_align; break;
    default: return 0;
  }
  return played % wave_bytes;
}

void plat_wave_reset() {
  if (!wave_device) return;
  waveOutReset(wave_device);
  if (header_prepared) {
    waveOutUnprepareHeader(wave_device, &wave_header, sizeof(wave_header));
    header_prepared = false;
  }
  wave_bytes = 0;
}

void plat_wave_close() {
  if (!wave_device) return;
  plat_wave_reset();
  waveOutClose(wave_device);
  wave_device = nullptr;
  wave_lost = false;
}

bool plat_wave_lost() { return wave_device && wave_lost; }
