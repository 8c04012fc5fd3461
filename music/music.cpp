#include "music/music.h"

#include "music/stream.h"
#include "music/wave_out.h"
#include "music/xm_loader.h"

// The show's module, compiled into the program.
extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {
// The song plays until the process ends.
Song* playing_song = nullptr;
}  // namespace

void music_start_module(const unsigned char* module, uint32_t bytes) {
  io_install(mf_open, mf_close, mf_read, mf_seek, mf_tell);
  mf_set_source(module, bytes);
  playing_song = music_load("");
  if (playing_song) wave_open(playing_song);
}

void music_start() { music_start_module(embedded_module, embedded_module_size); }
