// Controls of the browser backend that its program (web/web_main.cpp) uses
// beside platform/*.h.
#pragma once
#include <cstdint>

// The browser's audio plays a copy of the looping buffer of its own: the
// caller tells it which bytes [offset, offset + bytes) of the buffer it
// changed, after it changed them.
void web_wave_changed(uint32_t offset, uint32_t bytes);
