// Helpers shared by the music tests.
#pragma once
#include <cstdint>
#include <vector>

#include "music/mixer.h"
#include "music/replayer.h"
#include "music/stream.h"
#include "music/wave_out.h"
#include "music/xm_loader.h"
#include "xm_builder.h"

// Loads module bytes through the memory reader (releasing the song loaded
// before); null when refused.
inline Song* load_module(const std::vector<uint8_t>& bytes) {
  mix_reset_voices();
  current_song = nullptr;
  music_release_all();
  io_install(mf_open, mf_close, mf_read, mf_seek, mf_tell);
  mf_set_source(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Song* song = music_load("");
  mf_set_source(nullptr, 0);
  return song;
}

// Loads and resets playback: voices idle, row 0 of order 0 next.
inline Song* start_module(const std::vector<uint8_t>& bytes) {
  Song* song = load_module(bytes);
  if (song) wave_prepare(song);
  return song;
}
