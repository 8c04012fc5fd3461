// The music front end: loads the embedded module and starts its playback.
#pragma once
#include <cstdint>

void music_start();
// The same for any module in memory (music_start passes the embedded one):
// installs the memory reader over it, loads it and starts the wave output.
// A refused module or a missing device leaves the show silent.
void music_start_module(const unsigned char* module, uint32_t bytes);
