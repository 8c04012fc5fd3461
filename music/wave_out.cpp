#include "music/wave_out.h"

#include <cstring>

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
int64_t stream_block = 0;
int32_t ring_shift = 0;

std::atomic<uint8_t> stop_requested{0};
std::atomic<uint8_t> mixing_busy{0};
std::atomic<uint8_t> thread_exited{1};

namespace {
bool output_thread = false;  // the thread was started and not yet waited for
bool device_open = false;    // wave_open opened the device, wave_stop not yet closed it
bool ring_playing = false;   // the device plays the ring (not halted)
std::atomic<uint8_t> device_lost{0};  // set by the output thread
// The rings' memory is never given back; a later start at the same rate
// plays from the same memory.
int16_t* pcm_memory = nullptr;
unsigned char* mix_memory = nullptr;
int32_t memory_frames = 0;

// The whole playback state at the start of a grid block. Channels point
// into voice_pool, which stays where it is, so a copy restores them.
struct RestartPoint {
  Song song;
  Voice voices[VOICE_COUNT];
  Channel channels[XM_CHANNELS];
};
// Point i is the state at block i * WAVE_RESTART_BLOCKS. Written by whichever
// thread mixes; read only while the output thread is not running.
RestartPoint* restart_points = nullptr;
uint8_t restart_kept[WAVE_RESTART_POINTS];

void keep_restart_point(int32_t index) {
  if (!restart_points) {
    restart_points = static_cast<RestartPoint*>(plat_alloc_zeroed(sizeof(RestartPoint) * WAVE_RESTART_POINTS));
    if (!restart_points) return;
  }
  RestartPoint& p = restart_points[index];
  p.song = *current_song;
  std::memcpy(p.voices, voice_pool, sizeof(voice_pool));
  std::memcpy(p.channels, channel_table, sizeof(channel_table));
  restart_kept[index] = 1;
}

void use_restart_point(int32_t index) {
  const RestartPoint& p = restart_points[index];
  *current_song = p.song;
  std::memcpy(voice_pool, p.voices, sizeof(voice_pool));
  std::memcpy(channel_table, p.channels, sizeof(channel_table));
  stream_block = index * WAVE_RESTART_BLOCKS;
}

void start_thread() {
  stop_requested.store(0);
  // Counted as running from here, so a stop that comes before the thread's
  // first instruction still waits for it.
  thread_exited.store(0);
  output_thread = plat_thread_start(wave_thread, true);
  if (!output_thread) thread_exited.store(1);
}

void play_ring() {
  plat_wave_play_looping(pcm_ring, static_cast<uint32_t>(ring_frames) * 4);
  ring_playing = true;
  start_thread();
}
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
  stream_block = 0;
  ring_shift = 0;
  std::memset(restart_kept, 0, sizeof(restart_kept));
}

int32_t wave_play_block(uint32_t position_bytes) {
  const uint32_t ring = static_cast<uint32_t>(ring_frames);
  const uint32_t frame = (position_bytes / 4) % ring + static_cast<uint32_t>(ring_shift);
  return static_cast<int32_t>(frame % ring) / block_frames;
}

void wave_mix_next() {
  if (current_song && stream_block % WAVE_RESTART_BLOCKS == 0) {
    const int64_t index = stream_block / WAVE_RESTART_BLOCKS;
    if (index < WAVE_RESTART_POINTS && !restart_kept[index]) keep_restart_point(static_cast<int32_t>(index));
  }
  mix_block();
}

void wave_replay_to(int64_t block) {
  if (!current_song || block < 0) return;
  int64_t index = block / WAVE_RESTART_BLOCKS;
  if (index >= WAVE_RESTART_POINTS) index = WAVE_RESTART_POINTS - 1;
  while (index >= 0 && !restart_kept[index]) --index;
  const bool behind = stream_block > block;
  if (index >= 0 && (behind || index * WAVE_RESTART_BLOCKS > stream_block)) {
    use_restart_point(static_cast<int32_t>(index));
  } else if (behind) {
    mix_reset_voices();
    xm_reset(current_song);
    stream_block = 0;
  }
  while (stream_block < block) wave_mix_next();
}

void wave_fill_from(int64_t frame) {
  if (frame < 0) frame = 0;
  wave_replay_to(frame / block_frames);
  ring_shift = static_cast<int32_t>(frame % block_frames);
  write_block = 0;
  do {
    wave_mix_next();
  } while (write_block != 0);
}

bool wave_open(Song* song) { return wave_open_from(song, 0); }

bool wave_open_from(Song* song, int64_t frame) {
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

  device_open = true;
  device_lost.store(0);

  // Pre-fill the whole ring on the calling thread.
  wave_fill_from(frame);
  play_ring();
  return true;
}

namespace {
// False when the device went away: it plays nothing more, the stream stays
// where it is and the show goes on silently.
bool refill_played_blocks() {
  if (plat_wave_lost()) {
    device_lost.store(1);
    return false;
  }
  const int32_t play_block = wave_play_block(plat_wave_position());
  while (write_block != play_block) {
    mixing_busy.store(1);
    wave_mix_next();
    mixing_busy.store(0);
  }
  return true;
}
}  // namespace

void wave_refill() {
  if (output_thread || !ring_playing || !pcm_ring || !current_song) return;
  refill_played_blocks();
}

int wave_thread() {
  thread_exited.store(0);
  while (stop_requested.load() == 0) {
    if (!refill_played_blocks()) break;
    plat_sleep_ms(5);
  }
  thread_exited.store(1);
  return 0;
}

namespace {
// Asks the output thread to end and waits until no block is being mixed and
// the thread has ended, looking every poll_ms.
void end_output_thread(uint32_t poll_ms) {
  stop_requested.store(1);
  while (mixing_busy.load() != 0) {
  }
  if (output_thread) {
    while (thread_exited.load() != 1) plat_sleep_ms(poll_ms);
    output_thread = false;
  }
}
}  // namespace

void wave_halt() {
  // A jump or a pause waits for the thread's next look (every 5 ms) at most.
  end_output_thread(1);
  ring_playing = false;
  if (device_open) plat_wave_reset();
}

bool wave_play_from(int64_t frame) {
  if (!device_open || !current_song || device_lost.load() != 0) return false;
  wave_halt();
  if (device_lost.load() != 0) return false;
  wave_fill_from(frame);
  play_ring();
  return true;
}

bool wave_device_lost() { return device_lost.load() != 0; }

bool wave_stop(Song* song) {
  if (!song) return false;
  end_output_thread(10);
  mix_ring = nullptr;
  ring_playing = false;
  plat_wave_reset();
  pcm_ring = nullptr;
  plat_wave_close();
  device_open = false;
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
