#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "music/music.h"
#include "music/render.h"
#include "music_support.h"
#include "platform/headless/headless.h"

extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {

using namespace std::chrono_literals;

int32_t seen_write_block() { return std::atomic_ref<int32_t>(write_block).load(); }

bool wait_for_block(int32_t block) {
  for (int i = 0; i < 2000; ++i) {
    if (seen_write_block() == block) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(WaveOutput, SizesFollowTheRate) {
  struct Case {
    int rate, block, blocks, ring, ramp;
  };
  const Case cases[] = {{44100, 884, 100, 88400, 128}, {22050, 444, 100, 44400, 64}, {48000, 960, 100, 96000, 139}};
  for (const Case& c : cases) {
    output_rate = c.rate;
    wave_derive_sizes();
    EXPECT_EQ(block_frames, c.block) << c.rate;
    EXPECT_EQ(ring_blocks, c.blocks) << c.rate;
    EXPECT_EQ(ring_frames, c.ring) << c.rate;
    EXPECT_EQ(ramp_frames, c.ramp) << c.rate;
    EXPECT_EQ(ramp_reciprocal, 1.0f / static_cast<float>(c.ramp));
  }
  output_rate = 44100;
  wave_derive_sizes();
}

TEST(WaveOutput, PlayBlockFollowsTheReportedPosition) {
  wave_derive_sizes();
  const uint32_t block_bytes = 884 * 4;
  struct Case {
    uint32_t bytes;
    int32_t block;
  };
  const Case cases[] = {{0, 0},           {block_bytes - 1, 0},          {block_bytes, 1},
                        {353599, 99},     {353600, 0},                   {353600 + 3 * block_bytes + 10, 3},
                        {4294967295u, static_cast<int32_t>((4294967295u / 4) % 88400 / 884)}};
  for (const Case& c : cases) EXPECT_EQ(wave_play_block(c.bytes), c.block) << c.bytes;
}

// The embedded module loaded and playing through the headless device from
// position 0, its ring kept filled by the output thread or, without threads,
// by the host's refills; refilled_to(block) tells whether the ring has been
// refilled up to that slot (the thread is waited for, the host looks once).
struct PlayingRing {
  bool threads;
  Song* song = nullptr;
  explicit PlayingRing(bool with_threads) : threads(with_threads) {
    headless_threads_available(threads);
    headless_wave_available(true);
    headless_wave_set_position(0);
    song = load_module(std::vector<uint8_t>(embedded_module, embedded_module + embedded_module_size));
    if (song && !wave_open(song)) song = nullptr;
  }
  ~PlayingRing() { headless_threads_available(true); }
  bool refilled_to(int32_t block) const {
    if (!threads) wave_refill();
    return threads ? wait_for_block(block) : seen_write_block() == block;
  }
};

// The ring is kept filled either by the output thread or, on a host without
// threads, by the host's own calls of wave_refill: the same blocks either way.
TEST(WaveOutput, PreFillsTheRingAndRemixesEveryPlayedBlock) {
  // The stream as the offline renderer makes it: what the device must play.
  ASSERT_TRUE(music_render_begin(embedded_module, embedded_module_size));
  const uint32_t lap = 88400;
  std::vector<int16_t> expected(2 * static_cast<size_t>(lap + 4 * 884));
  music_render_frames(expected.data(), lap + 4 * 884);

  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "output thread" : "host refills");
    const PlayingRing playing(threads);
    Song* song = playing.song;
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(thread_exited.load(), threads ? 0 : 1);
    EXPECT_TRUE(headless_wave_playing());
    EXPECT_EQ(headless_wave_buffer(), pcm_ring);
    EXPECT_EQ(headless_wave_bytes(), 353600u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mix_ring) % 16, 0u);
    const int16_t* ring = static_cast<const int16_t*>(headless_wave_buffer());
    EXPECT_TRUE(std::equal(ring, ring + 2 * lap, expected.begin()));

    // Right after the start the device plays block 0: nothing to re-mix.
    std::this_thread::sleep_for(threads ? 30ms : 0ms);
    EXPECT_TRUE(playing.refilled_to(0));

    headless_wave_set_position(884 * 4 + 8);
    ASSERT_TRUE(playing.refilled_to(1));
    EXPECT_TRUE(std::equal(ring, ring + 2 * 884, expected.begin() + 2 * lap));

    // A position one lap on (the device's counter does not wrap with the ring).
    headless_wave_set_position(353600 + 4 * 884 * 4);
    ASSERT_TRUE(playing.refilled_to(4));
    EXPECT_TRUE(std::equal(ring + 2 * 884, ring + 2 * 4 * 884, expected.begin() + 2 * (lap + 884)));

    EXPECT_TRUE(wave_stop(song));
    EXPECT_EQ(thread_exited.load(), 1);
    EXPECT_EQ(mixing_busy.load(), 0);
    EXPECT_FALSE(headless_wave_playing());
    EXPECT_EQ(current_song, nullptr);
    EXPECT_EQ(write_block, 0);
    // Stopped, a host's refill finds nothing to do.
    headless_wave_set_position(884 * 4 * 7);
    wave_refill();
    EXPECT_EQ(write_block, 0);
  }
  headless_threads_available(true);
}

TEST(WaveOutput, WithoutADeviceNothingPlays) {
  Song* song = load_module(std::vector<uint8_t>(embedded_module, embedded_module + embedded_module_size));
  ASSERT_NE(song, nullptr);
  headless_wave_available(false);
  EXPECT_FALSE(wave_open(song));
  headless_wave_available(true);
  EXPECT_FALSE(headless_wave_playing());
  EXPECT_EQ(thread_exited.load(), 1);
  EXPECT_EQ(song->tick, 0);  // reset, not played
  EXPECT_EQ(song->samples_per_tick, 882);
}

TEST(WaveOutput, StopAndCloseWaitOnTheFlags) {
  Song song{};
  EXPECT_FALSE(wave_stop(nullptr));
  EXPECT_FALSE(wave_close(nullptr));
  EXPECT_TRUE(wave_stop(&song));  // nothing was opened

  for (const bool close : {true, false}) {
    std::atomic<bool> returned{false};
    mixing_busy.store(1);
    std::thread stopper([&] {
      if (close) {
        wave_close(&song);
      } else {
        wave_stop(&song);
      }
      returned = true;
    });
    std::this_thread::sleep_for(40ms);
    EXPECT_FALSE(returned.load()) << (close ? "close" : "stop");
    mixing_busy.store(0);
    stopper.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(stop_requested.load(), 1);
  }
}

const int16_t* device_ring() { return static_cast<const int16_t*>(headless_wave_buffer()); }

// The stream from the start, as the offline renderer makes it.
std::vector<int16_t> whole_stream(uint32_t frames) {
  EXPECT_TRUE(music_render_begin(embedded_module, embedded_module_size));
  std::vector<int16_t> out(2 * static_cast<size_t>(frames));
  music_render_frames(out.data(), frames);
  return out;
}

bool ring_holds(uint32_t ring_frame, uint32_t frames, const std::vector<int16_t>& stream, uint64_t stream_frame) {
  return std::equal(device_ring() + 2 * ring_frame, device_ring() + 2 * (ring_frame + frames),
                    stream.begin() + 2 * static_cast<std::ptrdiff_t>(stream_frame));
}

TEST(WaveOutput, PlayingFromAFrameFillsTheRingFromThereAndRefillsOnTheStreamsGrid) {
  constexpr uint32_t lap = 88400, block = 884;
  const uint32_t far_frame = 40 * 44100 + 123, near_frame = 7 * 44100 + 500;
  const std::vector<int16_t> stream = whole_stream(far_frame + lap + 2 * block);

  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "output thread" : "host refills");
    const PlayingRing playing(threads);
    Song* song = playing.song;
    ASSERT_NE(song, nullptr);
    for (const uint32_t frame : {far_frame, near_frame, far_frame}) {
      SCOPED_TRACE(frame);
      ASSERT_TRUE(wave_play_from(frame));
      EXPECT_TRUE(headless_wave_playing());
      ASSERT_EQ(headless_wave_bytes(), lap * 4);
      // The block that holds the frame begins at the ring's end, with the
      // frames before it; the thread mixes the stream's next lap over them
      // once the device has left that block.
      const uint32_t into_block = frame % block;
      EXPECT_TRUE(ring_holds(0, lap - into_block, stream, frame));

      // Once the device is past the first block boundary, the first slot holds
      // the stream one lap on: the end of the ring and its first frames.
      headless_wave_set_position((block - into_block) * 4);
      ASSERT_TRUE(playing.refilled_to(1));
      EXPECT_TRUE(ring_holds(lap - into_block, into_block, stream, frame + lap - into_block));
      EXPECT_TRUE(ring_holds(0, block - into_block, stream, frame + lap));
      EXPECT_TRUE(ring_holds(block - into_block, 100, stream, frame + block - into_block));

      wave_halt();
      EXPECT_FALSE(headless_wave_playing());
      EXPECT_EQ(thread_exited.load(), 1);
      // Halted, the stream stays where it is: a host's refill mixes nothing.
      const int64_t halted_at = stream_block;
      headless_wave_set_position(884 * 4 * 7);
      wave_refill();
      EXPECT_EQ(stream_block, halted_at);
    }
    EXPECT_TRUE(wave_stop(song));
  }
}

TEST(WaveOutput, ALostDeviceEndsTheThreadAndPlaysNoMore) {
  headless_wave_available(true);
  Song* song = load_module(std::vector<uint8_t>(embedded_module, embedded_module + embedded_module_size));
  ASSERT_NE(song, nullptr);
  ASSERT_TRUE(wave_open(song));
  EXPECT_FALSE(wave_device_lost());
  headless_wave_lose();
  for (int i = 0; i < 2000 && thread_exited.load() != 1; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(thread_exited.load(), 1);
  EXPECT_TRUE(wave_device_lost());
  EXPECT_FALSE(wave_play_from(44100));
  EXPECT_EQ(thread_exited.load(), 1);
  EXPECT_TRUE(wave_stop(song));
  // A device opened afresh plays again.
  ASSERT_TRUE(wave_open(song));
  EXPECT_FALSE(wave_device_lost());
  EXPECT_TRUE(headless_wave_playing());
  EXPECT_TRUE(wave_stop(song));
}

TEST(MusicStart, WithoutSoundTheDeviceOpensOnlyWhenTheMusicIsAskedToPlay) {
  const uint32_t start = 20 * 44100 + 3, later = 21 * 44100 + 999;
  const std::vector<int16_t> stream = whole_stream(later + 88400);
  headless_wave_available(true);
  headless_wave_set_position(0);
  music_start_at(start, false);
  EXPECT_FALSE(headless_wave_playing());

  ASSERT_TRUE(music_play_from(start));
  EXPECT_TRUE(headless_wave_playing());
  EXPECT_TRUE(ring_holds(0, 88400 - start % 884, stream, start));
  music_pause();
  EXPECT_FALSE(headless_wave_playing());
  ASSERT_TRUE(music_play_from(later));
  EXPECT_TRUE(ring_holds(0, 88400 - later % 884, stream, later));
  EXPECT_FALSE(music_device_lost());
  EXPECT_TRUE(wave_stop(current_song));
}

TEST(MusicStart, PlaysTheModuleOrStaysSilent) {
  headless_wave_available(true);
  std::vector<uint8_t> bad(embedded_module, embedded_module + embedded_module_size);
  bad[9] = 'm';  // "Extended module: "
  music_start_module(bad.data(), static_cast<uint32_t>(bad.size()));
  EXPECT_FALSE(headless_wave_playing());
  EXPECT_EQ(current_song, nullptr);

  music_start_module(embedded_module, embedded_module_size);
  EXPECT_TRUE(headless_wave_playing());
  ASSERT_NE(current_song, nullptr);
  EXPECT_EQ(current_song->channel_count, 4);
  EXPECT_TRUE(wave_stop(current_song));
}

}  // namespace
