#include "music/render.h"

#include <cstring>
#include <vector>

#include "music/mixer.h"
#include "music/replayer.h"
#include "music/stream.h"
#include "music/wave_out.h"
#include "music/xm_loader.h"

namespace {
Song* render_song = nullptr;
std::vector<int16_t> render_pcm;
std::vector<float> render_mix;
int32_t current_block = 0;  // block of pcm_ring being handed out
int32_t block_used = 0;     // its frames already handed out

void use_render_rings() {
  wave_derive_sizes();
  const size_t values = static_cast<size_t>(ring_frames) * 2;
  if (render_pcm.size() != values) {
    render_pcm.assign(values, 0);
    render_mix.assign(values, 0.0f);  // vector storage is 16-byte aligned
  }
  pcm_ring = render_pcm.data();
  mix_ring = render_mix.data();
}
}  // namespace

bool music_render_begin(const unsigned char* module, uint32_t bytes) {
  // Nothing may point into the previous song once it is released.
  mix_reset_voices();
  current_song = nullptr;
  render_song = nullptr;
  music_release_all();

  io_install(mf_open, mf_close, mf_read, mf_seek, mf_tell);
  mf_set_source(module, bytes);
  Song* song = music_load("");
  mf_set_source(nullptr, 0);

  use_render_rings();
  write_block = 0;
  block_used = block_frames;  // no block mixed yet
  if (!song) return false;
  render_song = song;
  wave_prepare(song);
  return true;
}

void music_render_frames(int16_t* out, uint32_t frames) {
  if (!pcm_ring) use_render_rings();
  while (frames > 0) {
    if (block_used >= block_frames) {
      current_block = write_block;
      wave_mix_next();
      block_used = 0;
    }
    uint32_t n = static_cast<uint32_t>(block_frames - block_used);
    if (n > frames) n = frames;
    std::memcpy(out, pcm_ring + (static_cast<size_t>(current_block) * block_frames + block_used) * 2,
                n * 2 * sizeof(int16_t));
    out += 2 * n;
    block_used += static_cast<int32_t>(n);
    frames -= n;
  }
}

void music_render_seek(uint64_t frame) {
  if (!render_song) return;
  if (!pcm_ring) use_render_rings();
  wave_replay_to(static_cast<int64_t>(frame / static_cast<uint32_t>(block_frames)));
  current_block = write_block;
  wave_mix_next();
  block_used = static_cast<int32_t>(frame % static_cast<uint32_t>(block_frames));
}

uint32_t music_render_song_frames() {
  if (!render_song) return 0;
  // Run the replayer alone from the start of the song and give back every
  // piece of state it touches.
  static Voice saved_voices[VOICE_COUNT];
  static Channel saved_channels[XM_CHANNELS];
  std::memcpy(saved_voices, voice_pool, sizeof(voice_pool));
  std::memcpy(saved_channels, channel_table, sizeof(channel_table));
  const Song saved_song = *render_song;

  Song* song = render_song;
  const uint64_t cap = static_cast<uint64_t>(MUSIC_RENDER_RATE) * 60 * 30;
  uint64_t total = 0;
  xm_reset(song);
  for (;;) {
    // The row tick after the last order entry returns to the restart position.
    if (song->tick == 0 && song->next_order >= 0 && song->next_order != song->order + 1) break;
    song->tick_handler(song);
    total += static_cast<uint64_t>(song->samples_per_tick);
    if (total >= cap) {
      total = cap;
      break;
    }
  }

  std::memcpy(voice_pool, saved_voices, sizeof(voice_pool));
  std::memcpy(channel_table, saved_channels, sizeof(channel_table));
  *render_song = saved_song;
  return static_cast<uint32_t>(total);
}
