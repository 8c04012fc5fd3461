// The system's wait on a 32-bit word, shared by the backends. Windows (8 and
// later) has one, WaitOnAddress, looked up at run time so that the program
// still starts where it is missing; under Wine it costs a fraction of what
// an event through the Wine server costs, and a render thread that blocks
// on each band's record is woken many times a frame. Elsewhere there is none
// here: the caller blocks on a mutex and a condition variable.
#pragma once
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>

#include <cstring>

struct WordWait {
  BOOL(WINAPI* wait)(volatile VOID*, PVOID, SIZE_T, DWORD) = nullptr;
  VOID(WINAPI* wake_all)(PVOID) = nullptr;
};

inline const WordWait& word_wait_calls() {
  static const WordWait calls = [] {
    WordWait c;
    HMODULE module = GetModuleHandleW(L"kernelbase.dll");
    if (!module) return c;
    const FARPROC wait = GetProcAddress(module, "WaitOnAddress");
    const FARPROC wake = GetProcAddress(module, "WakeByAddressAll");
    if (!wait || !wake) return c;
    static_assert(sizeof c.wait == sizeof wait && sizeof c.wake_all == sizeof wake, "function pointers");
    std::memcpy(&c.wait, &wait, sizeof wait);
    std::memcpy(&c.wake_all, &wake, sizeof wake);
    return c;
  }();
  return calls;
}

inline bool word_wait_available() { return word_wait_calls().wait != nullptr; }
inline void word_wait(const void* word, uint32_t old) {
  word_wait_calls().wait(const_cast<void*>(word), &old, sizeof old, INFINITE);
}
inline void word_wake(const void* word) { word_wait_calls().wake_all(const_cast<void*>(word)); }
#else
inline bool word_wait_available() { return false; }
inline void word_wait(const void*, uint32_t) {}
inline void word_wake(const void*) {}
#endif
