// Helpers shared by the music tests.
#pragma once
#include <cstdint>
#include <vector>

#include "music/mixer.h"
#include "music/replayer.h"
#include "music/stream.h"
#include "music/wave_out.h"
#include "music/xm_loader.h"
#include "tools/xm_writer/xm_writer.h"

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

// A module of `channels` channels on the linear table at speed 6 and BPM 125,
// playing order 0 only; patterns and instruments to be added.
inline xmw::Module test_module(int channels = 1) {
  xmw::Module m;
  m.channels = static_cast<uint16_t>(channels);
  m.linear = true;
  m.orders = {0};
  return m;
}

// A sample of `frames` frames of one 8-bit value (it loads as value x 256),
// looping over all of them unless `loop` says otherwise.
inline xmw::Sample dc_sample(int8_t value, uint32_t frames, xmw::Loop loop = xmw::Loop::forward) {
  xmw::Sample s;
  s.data8.assign(frames, value);
  s.loop = loop;
  s.loop_length = loop == xmw::Loop::none ? 0 : frames;
  return s;
}

// An instrument whose every note plays `s`.
inline xmw::Instrument one_sample(const xmw::Sample& s) {
  xmw::Instrument ins;
  ins.samples.push_back(s);
  return ins;
}
