/*
 * Exercises the software mixer with small hand-built samples and compares output floats, gains and
 * positions against values worked out by hand. Most tests put a sample on voice 0 with one_voice,
 * mix it in one or more runs through mix_runs, then inspect both the buffer and the voice. The
 * voice pool, ring pointers, current song and floating-point rounding mode are process-wide, so
 * tests set up the state they use and put the rounding mode back. The last tests go wider:
 * rounding to 16 bits, song ticks inside ring blocks, and a whole module rendered under several
 * rounding modes.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "music/render.h"
#include "music/rounding.h"
#include "music_support.h"

extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {

// One frame in 32.32 fixed point: positions and steps hold the frame number in the high 32 bits
// and the fraction below. Thus 3 * ONE / 4 is three quarters of a frame.
constexpr int64_t ONE = int64_t{1} << 32;

// A sample laid out as the loader lays it out: a zero frame in front, eight
// behind, and the neighbour frame behind a loop.
struct OwnedSample {
  // Owns the memory that s.data points into, so it must not be resized once the constructor has
  // run.
  std::vector<int16_t> store;
  Sample s{};
  OwnedSample(const std::vector<int16_t>& frames, uint8_t kind, uint32_t loop_start, uint32_t loop_length) {
    // Nine extra frames: one before the data, which makes s.data[-1] readable, and eight after it.
    store.assign(frames.size() + 9, 0);
    std::copy(frames.begin(), frames.end(), store.begin() + 1);
    s.data = store.data() + 1;
    s.length = static_cast<uint32_t>(frames.size());
    s.loop_kind = kind;
    s.loop_start = kind == LOOP_NONE ? 0 : loop_start;
    s.loop_length = kind == LOOP_NONE ? s.length : loop_length;
    s.bits = 16;
    const uint32_t end = s.loop_start + s.loop_length;
    // Interpolation in the last loop frame reads the one behind it, which must therefore equal the
    // loop start, or the last frame itself when the loop turns round. If the loop ends before the
    // sample does, this overwrites a real frame.
    if (kind == LOOP_FORWARD) s.data[end] = s.data[s.loop_start];
    if (kind == LOOP_PINGPONG) s.data[end] = s.data[end - 1];
  }
};

std::vector<int16_t> ramp_frames_of(int n, int scale) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<int16_t>(i * scale);
  return v;
}

// Puts voice 0 on the sample, all other voices idle.
Voice& one_voice(const Sample* sample, int64_t position, uint64_t step, int32_t left, int32_t right,
                 bool settled) {
  // The returned reference is into the shared pool, so a second call in the same test resets and
  // reuses the voice an earlier reference names.
  wave_derive_sizes();
  mix_reset_voices();
  Voice& v = voice_pool[0];
  v.sample = sample;
  v.position = position;
  v.step = step;
  v.direction = VOICE_FORWARD;
  v.target_left = left;
  v.target_right = right;
  // Current gains carry 8 more fraction bits than targets. With current and ramp target already
  // equal to the target, no ramp is due and the first frame plays at full level.
  if (settled) {
    v.current_left = left * 256;
    v.current_right = right * 256;
    v.ramp_target_left = left;
    v.ramp_target_right = right;
  }
  return v;
}

// Mixes the runs back to back into one stereo buffer, two floats per frame, so a test can move the
// run boundaries without changing the expected output.
std::vector<float> mix_runs(const std::vector<int>& runs) {
  int total = 0;
  for (int r : runs) total += r;
  std::vector<float> out(2 * static_cast<size_t>(total), 0.0f);
  int at = 0;
  for (int r : runs) {
    mix_voices(out.data() + 2 * at, r);
    at += r;
  }
  return out;
}

TEST(Mixer, NewNoteReachesItsTargetAfterExactlyTheRampWhateverTheRuns) {
  OwnedSample dc(std::vector<int16_t>(64, 25500), LOOP_FORWARD, 0, 64);
  // A gain of 255 is unity, so 25500 at gain 128 settles at 12800. The 128-frame ramp thus climbs
  // 100 per frame: frame 0 is silent, frame 127 gives 12700, frame 128 is settled.
  const float settled = 25500.0f * (128.0f / 255.0f);
  // Each split adds up to 300 frames; between them they end a run before, exactly at and after the
  // ramp's end at frame 128.
  const std::vector<std::vector<int>> splits = {{300}, {50, 30, 48, 172}, {1, 127, 172}, {100, 100, 100},
                                                {127, 1, 1, 171}};
  for (const auto& runs : splits) {
    Voice& v = one_voice(&dc.s, 0, ONE, 128, 64, false);
    const std::vector<float> out = mix_runs(runs);
    EXPECT_EQ(v.ramp_remaining, 0);
    EXPECT_EQ(v.current_left, 128 * 256);
    EXPECT_EQ(out[0], 0.0f);
    for (int i = 1; i < 128; ++i) {
      ASSERT_GT(out[2 * i], out[2 * (i - 1)]) << "frame " << i << " of split " << runs.size();
      ASSERT_LT(out[2 * i], settled) << "frame " << i;
      ASSERT_LT(out[2 * i + 1], out[2 * i]);
    }
    EXPECT_NEAR(out[2 * 127], settled * 127.0f / 128.0f, 2.0f);
    for (int i = 128; i < 300; ++i) {
      ASSERT_EQ(out[2 * i], settled) << "frame " << i;
      ASSERT_EQ(out[2 * i + 1], 25500.0f * (64.0f / 255.0f)) << "frame " << i;
    }
  }
}

TEST(Mixer, ChangedTargetRestartsTheRampFromTheGainReached) {
  OwnedSample dc(std::vector<int16_t>(64, 25500), LOOP_FORWARD, 0, 64);
  Voice& v = one_voice(&dc.s, 0, ONE, 128, 0, false);
  std::vector<float> out(2 * 400, 0.0f);
  mix_voices(out.data(), 64);
  EXPECT_EQ(v.ramp_remaining, 64);
  const int32_t reached = v.current_left;
  EXPECT_NEAR(reached, 64 * 256, 2);
  v.target_left = 0;
  mix_voices(out.data() + 2 * 64, 100);
  // The new target starts a full 128-frame ramp at frame 64, so 100 frames later 28 remain and
  // silence begins at frame 192.
  EXPECT_EQ(v.ramp_remaining, 28);
  EXPECT_EQ(v.ramp_target_left, 0);
  EXPECT_LT(v.delta_left, 0.0f);
  mix_voices(out.data() + 2 * 164, 236);
  EXPECT_EQ(v.current_left, 0);
  EXPECT_GT(out[2 * (64 + 127)], 0.0f);
  for (int i = 64 + 128; i < 400; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
  // The way down starts where the way up stopped (one ramp step of 100 on),
  // and goes down from there.
  EXPECT_NEAR(out[2 * 64], out[2 * 63] + 100.0f, 1.0f);
  EXPECT_LT(out[2 * 65], out[2 * 64]);
}

TEST(Mixer, SampleWithoutLoopStopsAfterItsLastFrame) {
  OwnedSample one_shot(std::vector<int16_t>(1000, 5100), LOOP_NONE, 0, 0);
  Voice& v = one_voice(&one_shot.s, 0, ONE, 255, 255, true);
  // The sample's end at frame 1000 falls 300 frames into the second run, so the rest of that run
  // must stay zero.
  const std::vector<float> out = mix_runs({700, 800});
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[2 * i], 5100.0f) << i;
  for (int i = 1000; i < 1500; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
  EXPECT_EQ(v.sample, nullptr);
  EXPECT_EQ(v.position, 0);

  // An empty slot stops at once without reading anything.
  Voice& e = one_voice(&empty_sample, 0, ONE, 128, 128, true);
  const std::vector<float> none = mix_runs({10});
  EXPECT_EQ(e.sample, nullptr);
  for (float x : none) EXPECT_EQ(x, 0.0f);
}

TEST(Mixer, ForwardLoopWrapsKeepingTheFraction) {
  OwnedSample s(ramp_frames_of(400, 50), LOOP_FORWARD, 202, 151);
  Voice& v = one_voice(&s.s, 352 * ONE + 3 * ONE / 4, ONE / 2, 255, 255, true);
  const std::vector<float> out = mix_runs({3});
  // From 352.75, half-frame steps reach 353.25, which wraps by 151 to 202.25, then 202.75 and
  // 203.25.
  EXPECT_EQ(v.position, 203 * ONE + ONE / 4);
  // Blends 17600 towards 10100, the copied loop start, giving 11975.
  EXPECT_FLOAT_EQ(out[0], 352 * 50 + 0.75f * (s.s.data[353] - 352 * 50));  // towards the neighbour frame
  EXPECT_EQ(s.s.data[353], 202 * 50);
  EXPECT_FLOAT_EQ(out[2], 202.25f * 50);
  EXPECT_FLOAT_EQ(out[4], 202.75f * 50);

  // A step longer than the loop wraps as often as needed.
  Voice& fast = one_voice(&s.s, 350 * ONE, 400 * ONE + ONE / 8, 0, 0, true);
  mix_runs({1});
  // 350 + 400.125 = 750.125; taking off three loop lengths of 151 leaves 297.125, inside 202 to
  // 352.
  EXPECT_EQ(fast.position, (750 - 3 * 151) * ONE + ONE / 8);
  mix_runs({1000});
  EXPECT_GE(fast.position >> 32, 202);
  EXPECT_LT(fast.position >> 32, 353);
}

TEST(Mixer, PingPongLoopReflectsAtBothEnds) {
  OwnedSample s(ramp_frames_of(80, 100), LOOP_PINGPONG, 32, 48);
  Voice& v = one_voice(&s.s, 79 * ONE + 3 * ONE / 4, ONE / 2, 255, 255, true);
  mix_runs({1});
  // Reflection at the end maps p to 2 * 80 - p less one fraction unit, so 80.25 becomes just under
  // 79.75. The extra unit keeps a position landing exactly on 80 inside the loop.
  EXPECT_EQ(v.position, 79 * ONE + 3 * ONE / 4 - 1);
  EXPECT_EQ(v.direction, VOICE_BACKWARD);

  Voice& b = one_voice(&s.s, 32 * ONE + ONE / 2, ONE, 255, 255, true);
  b.direction = VOICE_BACKWARD;
  mix_runs({1});
  // The same mirror at the loop start: 31.5 becomes just under 32.5.
  EXPECT_EQ(b.position, 32 * ONE + ONE / 2 - 1);
  EXPECT_EQ(b.direction, VOICE_FORWARD);

  // Over a long run the position stays in the loop and the output is the
  // ramp played back and forth (values 3200..7900).
  Voice& run = one_voice(&s.s, 0, ONE + ONE / 3 + 1, 255, 0, true);
  const std::vector<float> out = mix_runs({5000});
  // The voice starts at frame 0, ahead of the loop; by output frame 100 it has long passed frame
  // 32, so only loop values remain.
  for (int i = 100; i < 5000; ++i) {
    ASSERT_GE(out[2 * i], 3199.0f) << i;
    ASSERT_LE(out[2 * i], 7901.0f) << i;
  }
  EXPECT_GE(run.position >> 32, 31);
  EXPECT_LE(run.position >> 32, 80);

  // A loop starting at frame 0 read backward may touch the zero frame in
  // front of the data, never anything before it.
  OwnedSample z(ramp_frames_of(16, 1000), LOOP_PINGPONG, 0, 16);
  Voice& zero = one_voice(&z.s, 0, ONE - 255, 255, 0, true);
  mix_runs({4000});
  // The shift rounds down, so any position from -1 up to just below 0 counts as frame -1, the zero
  // frame.
  EXPECT_GE(zero.position >> 32, -1);
}

TEST(Mixer, SilentVoicesMoveExactlyLikeAudibleOnes) {
  OwnedSample s(ramp_frames_of(300, 20), LOOP_PINGPONG, 40, 200);
  for (const uint64_t step : {ONE + 12345, ONE / 3 + 1, 3 * ONE + 7}) {
    Voice& quiet = one_voice(&s.s, 5 * ONE + 99, step, 0, 0, true);
    quiet.index = 0;
    Voice& loud = voice_pool[1];
    // Copies the whole voice, then gives it the smallest non-zero gain, already settled, so the
    // two differ only in index and loudness.
    loud = quiet;
    loud.index = 1;
    loud.target_left = loud.ramp_target_left = 1;
    loud.current_left = 256;
    mix_runs({883, 1, 2000, 77});
    EXPECT_EQ(voice_pool[0].position, voice_pool[1].position) << step;
    EXPECT_EQ(voice_pool[0].direction, voice_pool[1].direction) << step;
  }
}

TEST(Mixer, ConversionRoundsHalfToEvenAndLimits) {
  const float in[] = {40000.0f, -40000.0f, 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 32767.4f, 32767.5f, -32768.5f,
                      0.49999997f, 100.75f, -100.75f};
  // 32767.5 would round to 32768 and is held at the limit, while the tie -32768.5 goes to the even
  // -32768. 0.49999997 must give 0, though adding 0.5 in float would already reach 1.
  const int16_t expected[] = {32767, -32768, 0, 2, 2, 0, -2, -2, 32767, 32767, -32768, 0, 101, -101};
  for (const int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    int16_t out[14] = {};
    mix_to_pcm16(out, in, 7);  // eight values at a time, then one by one
    int16_t pairs[14] = {};
    for (int i = 0; i < 14; i += 2) mix_to_pcm16(pairs + i, in + i, 1);  // one by one only
    // Restored before the checks, so that they and later tests run in the default mode.
    std::fesetround(FE_TONEAREST);
    for (int i = 0; i < 14; ++i) {
      EXPECT_EQ(out[i], expected[i]) << in[i] << " mode " << mode;
      EXPECT_EQ(pairs[i], expected[i]) << in[i] << " mode " << mode;
    }
  }
  const double reals[] = {0.5, 1.5, 2.5, -0.5, -2.5, 881.9999, 1102.5000359, 2.0000001, -7.49999};
  // 1102.5000359 lies just above the tie and gives 1103; an exact 1102.5 would go to the even
  // 1102.
  const int64_t rounded[] = {0, 2, 2, 0, -2, 882, 1103, 2, -7};
  for (const int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD}) {
    std::fesetround(mode);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(round_half_even(reals[i]), rounded[i]) << reals[i] << " mode " << mode;
    std::fesetround(FE_TONEAREST);
  }
}

TEST(Mixer, TicksFallInsideBlocks) {
  // Static so that the handler lambda can count without a capture; zeroed below in case the test
  // is repeated.
  static int ticks = 0;
  ticks = 0;
  Song song{};
  song.tick_handler = [](Song* s) {
    ++ticks;
    s->samples_per_tick = 882;
  };
  wave_derive_sizes();
  mix_reset_voices();
  std::vector<float> ring(2 * static_cast<size_t>(ring_frames));
  std::vector<int16_t> pcm(2 * static_cast<size_t>(ring_frames));
  mix_ring = ring.data();
  pcm_ring = pcm.data();
  current_song = &song;
  write_block = 0;
  mix_block();  // the first tick at frame 0, the second at frame 882
  EXPECT_EQ(ticks, 2);
  // A block is 884 frames: two of them fall in the second tick, leaving 880. The next block plays
  // those and four of the third tick, leaving 878.
  EXPECT_EQ(song.tick_frames_left, 880);
  mix_block();  // 880 frames of the second tick, then the third at frame 880
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(song.tick_frames_left, 878);
  EXPECT_EQ(write_block, 2);
  write_block = ring_blocks - 1;
  mix_block();
  EXPECT_EQ(write_block, 0);
  // The song is a local, so the global must let go of it before the test returns.
  current_song = nullptr;
}

std::vector<int16_t> render_show(int mode, uint32_t frames) {
  EXPECT_TRUE(music_render_begin(embedded_module, embedded_module_size));
  std::vector<int16_t> out(2 * static_cast<size_t>(frames));
  // Only the rendering itself runs in the given mode; loading is done in the default one.
  std::fesetround(mode);
  music_render_frames(out.data(), frames);
  std::fesetround(FE_TONEAREST);
  return out;
}

TEST(Mixer, SameBytesInEveryRoundingMode) {
  const uint32_t frames = 44100 * 6;
  const std::vector<int16_t> nearest = render_show(FE_TONEAREST, frames);
  const std::vector<int16_t> down = render_show(FE_DOWNWARD, frames);
  const std::vector<int16_t> up = render_show(FE_UPWARD, frames);
  double energy = 0.0;
  for (int16_t x : nearest) energy += static_cast<double>(x) * x;
  EXPECT_GT(std::sqrt(energy / nearest.size()), 300.0);  // music, not silence
  EXPECT_TRUE(nearest == down);
  EXPECT_TRUE(nearest == up);
}

}  // namespace
