#include "music/wave_out.h"

#include "music/mixer.h"
#include "music/replayer.h"
#include "music/stream.h"
#include "platform/platform.h"

int32_t output_rate = 44100;
int32_t buffer_ms = 1000;

int32_t block_frames = 0;
int32_t ring_blocks = 0;
int32_t ring_frames = 0;
int32_t ramp_frames = 0;
float ramp_reciprocal = 0.0f;

float* mix_ring = nullptr;
int16_t* pcm_ring = nullptr;
Song* current_song = nullptr;
int32_t write_block = 0;

std::atomic<uint8_t> stop_requested{0};
std::atomic<uint8_t> mixing_busy{0};
std::atomic<uint8_t> thread_exited{1};

namespace {
bool output_thread = false;  // the thread was started and not yet waited for
// The rings' memory is never given back; a later start at the same rate
// plays from the same memory.
int16_t* pcm_memory = nullptr;
unsigned char* mix_memory = nullptr;
int32_t memory_frames = 0;
}  // namespace

void wave_derive_sizes() {
  block_frames = (output_rate * 20 / 1000 + 3) / 4 * 4;
  ring_blocks = 2 * (buffer_ms / 20);
  ring_frames = ring_blocks * block_frames;
  ramp_frames = output_rate * 128 / 44100;
  if (ramp_frames < 1) ramp_frames = 1;
  ramp_reciprocal = 1.0f / static_cast<float>(ramp_frames);
}

void wave_prepare(Song* song) {
  wave_derive_sizes();
  mix_reset_voices();
  xm_reset(song);
  current_song = song;
}

int32_t wave_play_block(uint32_t position_bytes) {
  return static_cast<int32_t>((position_bytes / 4) % static_cast<uint32_t>(ring_frames)) / block_frames;
}

bool wave_open(Song* song) {
  if (!song) return false;
  wave_stop(song);
  if (!io_installed()) return false;
  wave_prepare(song);
  if (!plat_wave_open(output_rate, 2, 16)) return false;

  if (memory_frames != ring_frames) {
    pcm_memory = static_cast<int16_t*>(plat_alloc_zeroed(static_cast<size_t>(ring_frames) * 4));
    mix_memory = static_cast<unsigned char*>(plat_alloc_zeroed(static_cast<size_t>(ring_frames) * 8 + 256));
    memory_frames = pcm_memory && mix_memory ? ring_frames : 0;
  }
  if (memory_frames == 0) {
    plat_wave_close();
    return false;
  }
  pcm_ring = pcm_memory;
  // The float ring is used from its first 16-byte boundary.
  mix_ring = reinterpret_cast<float*>(mix_memory + ((16 - reinterpret_cast<uintptr_t>(mix_memory) % 16) % 16));

  // Pre-fill the whole ring on the calling thread.
  write_block = 0;
  do {
    mix_block();
  } while (write_block != 0);

  plat_wave_play_looping(pcm_ring, static_cast<uint32_t>(ring_frames) * 4);
  stop_requested.store(0);
  // Counted as running from here, so a stop that comes before the thread's
  // first instruction still waits for it.
  thread_exited.store(0);
  output_thread = plat_thread_start(wave_thread, true);
  if (!output_thread) thread_exited.store(1);
  return true;
}

namespace {
void refill_played_blocks() {
  const int32_t play_block = wave_play_block(plat_wave_position());
  while (write_block != play_block) {
    mixing_busy.store(1);
    mix_block();
    mixing_busy.store(0);
  }
}
}  // namespace

void wave_refill() {
  if (output_thread || !pcm_ring || !current_song) return;
  refill_played_blocks();
}

int wave_thread() {
  thread_exited.store(0);
  while (stop_requested.load() == 0) {
    refill_played_blocks();
    plat_sleep_ms(5);
  }
  thread_exited.store(1);
  return 0;
}

bool wave_stop(Song* song) {
  if (!song) return false;
  stop_requested.store(1);
  while (mixing_busy.load() != 0) {
  }
  if (output_thread) {
    while (thread_exited.load() != 1) plat_sleep_ms(10);
    output_thread = false;
  }
  mix_ring = nullptr;
  plat_wave_reset();
  pcm_ring = nullptr;
  plat_wave_close();
  current_song = nullptr;
  write_block = 0;
  return true;
}

bool wave_close(Song* song) {
  if (!song) return false;
  while (mixing_busy.load() != 0) {
  }
  return wave_stop(song);
}
