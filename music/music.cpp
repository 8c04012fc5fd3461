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
bool device_tried = false;  // wave_open was called for playing_song
bool device_ok = false;     // and succeeded

void load(const unsigned char* module, uint32_t bytes) {
  io_install(mf_open, mf_close, mf_read, mf_seek, mf_tell);
  mf_set_source(module, bytes);
  playing_song = music_load("");
  device_tried = false;
  device_ok = false;
}

// Opens the device once, playing from `frame` on; false without a device.
bool open_device(int64_t frame) {
  if (!device_tried) {
    device_tried = true;
    device_ok = playing_song && wave_open_from(playing_song, frame);
  }
  return device_ok;
}
}  // namespace

void music_start_module(const unsigned char* module, uint32_t bytes) {
  load(module, bytes);
  open_device(0);
}

void music_start() { music_start_module(embedded_module, embedded_module_size); }

void music_start_at(int64_t frame, bool sound) {
  load(embedded_module, embedded_module_size);
  if (sound) music_play_from(frame);
}

bool music_play_from(int64_t frame) {
  if (!playing_song) return false;
  if (!device_tried) return open_device(frame);
  return device_ok && wave_play_from(frame);
}

void music_pause() {
  if (device_ok) wave_halt();
}

bool music_device_lost() { return device_ok && wave_device_lost(); }
