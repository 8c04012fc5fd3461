/*
 * Produces the music one block at a time: mix_block clears the next slot of a float ring, mixes
 * the voices into it and converts the result to 16-bit stereo in pcm_ring. The block is cut at the
 * song's ticks, with the tick handler run between the pieces. Within a piece, mix_voice cuts again
 * at loop boundaries and at the end of a volume ramp, so that an inner loop has one direction and
 * one gain slope. Positions and steps are 32.32 fixed point, with the sample frame in the upper
 * half. Voices, song and ring counters carry their state from block to block.
 */
#include "music/mixer.h"

#include <cstring>

#include "music/rounding.h"
#include "music/wave_out.h"

// A null sample marks a voice that is not playing; mix_voices passes over it.
Voice voice_pool[VOICE_COUNT];

namespace {

const int64_t ONE = int64_t{1} << 32;
// Clearing bit 0 before each step makes an odd step advance by one unit less after the first
// frame. advance_silent has to reproduce this.
const int64_t CLEAR_BIT0 = ~int64_t{1};

// The interpolated sample at a 32.32 position; the upper 31 bits of the
// fraction weigh the next frame.
inline float sample_at(const int16_t* d, int64_t position) {
  // Position 0x280000000 is frame 2 with t = 0.5, halfway between d[2] and d[3]. d[i + 1] is read
  // even when t is 0, so the data needs a readable value after the last frame played.
  const int32_t i = static_cast<int32_t>(position >> 32);
  const uint32_t f = static_cast<uint32_t>(position);
  const float a = static_cast<float>(d[i]);
  const float b = static_cast<float>(d[i + 1]);
  const float t = static_cast<float>(f >> 1) * (1.0f / 2147483648.0f);
  return a + (b - a) * t;
}

// Constant gains, two frames per iteration.
int64_t mix_constant(const int16_t* d, int64_t position, int64_t step, float* out, int32_t count, float gain_l,
                     float gain_r) {
  int32_t k = 0;
  for (; k + 1 < count; k += 2) {
    const float s0 = sample_at(d, position);
    position = (position & CLEAR_BIT0) + step;
    const float s1 = sample_at(d, position);
    position = (position & CLEAR_BIT0) + step;
    out[0] += s0 * gain_l;
    out[1] += s0 * gain_r;
    out[2] += s1 * gain_l;
    out[3] += s1 * gain_r;
    out += 4;
  }
  if (k < count) {
    const float s0 = sample_at(d, position);
    position = (position & CLEAR_BIT0) + step;
    out[0] += s0 * gain_l;
    out[1] += s0 * gain_r;
  }
  return position;
}

// A silent voice only moves: the position after `count` frames, exactly as
// the mixing loop would leave it (adding a product with a zero gain leaves
// every nonzero value of the ring as it is).
int64_t advance_silent(int64_t position, int64_t step, int32_t count) {
  if (count <= 0) return position;
  // Only the first step sees the old bit 0. From position 5 with step 3 the loop visits 7, 9, 11;
  // here 4 + 3 = 7, plus 2 * 2, gives 11 as well.
  const int64_t first = (position & CLEAR_BIT0) + step;
  return first + static_cast<int64_t>(count - 1) * (step - (step & 1));
}

// Adds one voice to out, one segment per pass of the loop: find the distance to the boundary,
// settle the gains, mix, then wrap, reflect or end the voice. v->sample must not be null on entry.
void mix_voice(Voice* v, float* out, int32_t frames) {
  const Sample* S = v->sample;
  const int16_t* d = S->data;
  const int64_t loop_end = static_cast<int64_t>(S->loop_start) + S->loop_length;
  int32_t remaining = frames;
  for (;;) {
    const bool backward = v->direction == VOICE_BACKWARD;
    int32_t count = remaining;
    bool hit = false;

    // Frames to the boundary: the loop end (or the sample's end) moving
    // forward, the loop start moving backward.
    int64_t distance;
    if (!backward) {
      int64_t boundary = loop_end;
      // A voice already beyond the loop plays on to the sample's end. A frame equal to the loop
      // end keeps the loop end as its boundary, so the distance is 0 or less and it wraps without
      // mixing first.
      if ((v->position >> 32) > boundary) boundary = S->length;
      distance = (boundary << 32) - v->position;
    } else {
      distance = v->position - (static_cast<int64_t>(S->loop_start) << 32);
    }
    // A boundary 2^24 sample frames or more away is taken as out of reach for this pass.
    if (distance < (int64_t{1} << 56)) {
      int64_t m = 0;
      if (distance > 0) {
        const uint64_t d8 = static_cast<uint64_t>(distance) >> 8;
        uint64_t s8 = v->step >> 8;
        // Steps below 256 frames per frame keep the 32-bit divisor; larger
        // ones (pitches above 11 MHz) would not fit it and keep their width.
        if (s8 <= 0xffffffffu) s8 = static_cast<uint32_t>(s8);
        // Steps below 256 units shift down to 0, which cannot be a divisor.
        if (s8 == 0) s8 = 1;
        // Rounded up, so that the segment ends at or just past the boundary: 2.5 frames away at a
        // step of 1.0 gives 3 output frames.
        m = static_cast<int64_t>((d8 + s8 - 1) / s8);
      }
      if (m <= count) {
        count = static_cast<int32_t>(m);
        hit = true;
      }
    }

    // Volume ramp.
    bool ramp = false;
    // A ramp goes on only while its targets are unchanged; a new target starts another from the
    // gain reached so far.
    if (v->ramp_remaining != 0 && v->target_left == v->ramp_target_left && v->target_right == v->ramp_target_right) {
      ramp = true;
    } else {
      v->ramp_target_left = v->target_left;
      v->ramp_target_right = v->target_right;
      // The current levels carry 8 fraction bits. Only whole units are compared, so 16484 against
      // a target of 64 differs by 0 and is set straight to 16384 without a ramp.
      const int32_t diff_l = v->target_left - (v->current_left >> 8);
      const int32_t diff_r = v->target_right - (v->current_right >> 8);
      v->delta_left = diff_l ? static_cast<float>(diff_l) * (1.0f / 255.0f) * ramp_reciprocal : 0.0f;
      v->delta_right = diff_r ? static_cast<float>(diff_r) * (1.0f / 255.0f) * ramp_reciprocal : 0.0f;
      if (diff_l || diff_r) {
        v->ramp_remaining = ramp_frames;
        ramp = true;
      } else {
        v->ramp_remaining = 0;
        v->current_left = v->target_left * 256;
        v->current_right = v->target_right * 256;
      }
    }
    // Kept to tell whether the ramp cut the segment short of the boundary found above.
    const int32_t count_before = count;
    if (ramp && count > v->ramp_remaining) count = v->ramp_remaining;

    const int64_t step = backward ? -static_cast<int64_t>(v->step) : static_cast<int64_t>(v->step);
    bool ramp_ended = false;
    if (ramp) {
      float gain_l = static_cast<float>(v->current_left) / 256.0f / 255.0f;
      float gain_r = static_cast<float>(v->current_right) / 256.0f / 255.0f;
      const float delta_l = v->delta_left;
      const float delta_r = v->delta_right;
      int64_t position = v->position;
      float* o = out;
      for (int32_t k = 0; k < count; ++k) {
        const float s = sample_at(d, position);
        position = (position & CLEAR_BIT0) + step;
        o[0] += s * gain_l;
        o[1] += s * gain_r;
        o += 2;
        gain_l += delta_l;
        gain_r += delta_r;
      }
      v->position = position;
      v->current_left = round_half_even_f(gain_l * 255.0f * 256.0f);
      v->current_right = round_half_even_f(gain_r * 255.0f * 256.0f);
      v->ramp_remaining -= count;
      // Setting the exact target drops the rounding error summed over the ramp, so the next pass
      // finds no difference and uses constant gains.
      if (v->ramp_remaining == 0) {
        v->current_left = v->target_left * 256;
        v->current_right = v->target_right * 256;
        v->delta_left = 0.0f;
        v->delta_right = 0.0f;
        ramp_ended = true;
      }
    } else if (v->target_left == 0 && v->target_right == 0) {
      v->position = advance_silent(v->position, step, count);
    } else {
      const float gain_l = static_cast<float>(v->target_left) / 255.0f;
      const float gain_r = static_cast<float>(v->target_right) / 255.0f;
      v->position = mix_constant(d, v->position, step, out, count, gain_l, gain_r);
    }
    out += 2 * static_cast<int64_t>(count);
    remaining -= count;

    // With 100 frames to the boundary and 30 left in the ramp, only 30 were mixed, so hit does not
    // apply yet; the next pass measures the distance afresh.
    if (ramp_ended && count < count_before) continue;
    if (!hit) return;

    if (S->loop_kind == LOOP_FORWARD) {
      const int64_t length = static_cast<int64_t>(S->loop_length);
      int64_t whole = (v->position >> 32) - length;
      // Takes off all surplus loops at once and keeps the fraction. With a loop of 10..30, frame
      // 75 becomes 55, then 55 - 40 = 15. loop_length is the divisor and must not be 0.
      if (whole >= loop_end) whole -= ((whole - loop_end) / length + 1) * length;
      v->position = whole * ONE + static_cast<uint32_t>(v->position);
    } else if (S->loop_kind == LOOP_PINGPONG) {
      const int64_t start_fixed = static_cast<int64_t>(S->loop_start) << 32;
      const int64_t end_fixed = loop_end << 32;
      const int64_t span2 = static_cast<int64_t>(S->loop_length) << 33;
      int64_t p = v->position;
      // Pairs of reflections move the position by exactly twice the loop;
      // take all but the last of them at once.
      if (!backward) {
        const int64_t over = p - end_fixed;
        // Keeps the reflections below few when a step spans many loops: with a span2 of 8 units
        // and an overshoot of 19, one span comes off and 11 remain.
        if (over > 0 && over / span2 > 1) p -= (over / span2 - 1) * span2;
        // The - 1 maps the end itself, which lies outside the loop, to the last position inside:
        // with an end of 100, 100 becomes 99 and 103 becomes 96.
        p = 2 * end_fixed - p - 1;
        v->direction = VOICE_BACKWARD;
      } else {
        const int64_t under = start_fixed - p;
        if (under > 0 && under / span2 > 1) p += (under / span2 - 1) * span2;
        p = 2 * start_fixed - p - 1;
        v->direction = VOICE_FORWARD;
      }
      // Reflects until the position is short of the boundary it now moves towards.
      for (;;) {
        if (v->direction == VOICE_BACKWARD && p < start_fixed) {
          p = 2 * start_fixed - p - 1;
          v->direction = VOICE_FORWARD;
        } else if (v->direction != VOICE_BACKWARD && p >= end_fixed) {
          p = 2 * end_fixed - p - 1;
          v->direction = VOICE_BACKWARD;
        } else {
          break;
        }
      }
      v->position = p;
    } else {
      // A sample without a loop ends here and frees the voice; the rest of out gets nothing from
      // it.
      v->sample = nullptr;
      v->position = 0;
      return;
    }
    // Checked after the wrap, so a boundary met on the last frame is already dealt with when the
    // next call starts.
    if (remaining <= 0) return;
  }
}

}  // namespace

void mix_reset_voices() {
  for (int i = 0; i < VOICE_COUNT; ++i) {
    voice_pool[i] = Voice{};
    voice_pool[i].index = i;
    // A step of ONE plays one sample frame per output frame.
    voice_pool[i].step = static_cast<uint64_t>(ONE);
  }
}

// Adds to out, so the caller clears it beforehand.
void mix_voices(float* out, int32_t frames) {
  if (frames <= 0) return;
  const int mode = music_fp_enter();
  for (Voice& v : voice_pool) {
    if (v.sample) mix_voice(&v, out, frames);
  }
  music_fp_leave(mode);
}

void mix_to_pcm16(int16_t* destination, const float* source, int32_t frames) {
  int32_t i = 0;
#if TARNIS_SSE2
  const __m128 low = _mm_set1_ps(-32768.0f);
  const __m128 high = _mm_set1_ps(32767.0f);
  // i counts single values, not frames: eight are four stereo frames.
  for (; i + 8 <= 2 * frames; i += 8) {
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i), low), high);
    const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i + 4), low), high);
    const __m128i packed = _mm_packs_epi32(round_half_even_x4(a), round_half_even_x4(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), packed);
  }
#endif
  for (; i < 2 * frames; ++i) {
    float x = source[i];
    // Clamping comes before the narrowing cast, which would turn 40000 into a negative value.
    x = x < -32768.0f ? -32768.0f : x;
    x = x > 32767.0f ? 32767.0f : x;
    destination[i] = static_cast<int16_t>(round_half_even_f(x));
  }
}

void mix_block() {
  const int mode = music_fp_enter();
  float* dst = mix_ring + static_cast<int64_t>(write_block) * block_frames * 2;
  // The slot still holds the previous lap of the ring, and the voices only add.
  std::memset(dst, 0, static_cast<size_t>(block_frames) * 2 * sizeof(float));
  Song* song = current_song;
  if (song) {
    int32_t done = 0;
    // Carried over between blocks so that ticks need not line up with them: with 100 left, blocks
    // of 512 and 882 per tick, 100 frames are mixed, a tick runs, 412 follow and 470 are left.
    int32_t left = song->tick_frames_left;
    while (done < block_frames) {
      if (left <= 0) {
        song->tick_handler(song);
        // Read after the handler, so a tick length it sets applies at once. The minimum of 1 keeps
        // the loop advancing.
        left = song->samples_per_tick;
        if (left <= 0) left = 1;
      }
      const int32_t n = left < block_frames - done ? left : block_frames - done;
      mix_voices(dst + 2 * static_cast<int64_t>(done), n);
      done += n;
      left -= n;
    }
    song->tick_frames_left = left;
  }
  // The block's place in pcm_ring starts ring_shift frames before its slot
  // and may wrap past the ring's end.
  int32_t start = write_block * block_frames - ring_shift;
  if (start < 0) start += ring_frames;
  // With slot 0, a shift of 100, blocks of 512 and a ring of 4096, start is 3996: 100 frames go to
  // the ring's end and 412 to its beginning.
  const int32_t first = block_frames < ring_frames - start ? block_frames : ring_frames - start;
  mix_to_pcm16(pcm_ring + static_cast<int64_t>(start) * 2, dst, first);
  if (first < block_frames) mix_to_pcm16(pcm_ring, dst + 2 * static_cast<int64_t>(first), block_frames - first);
  write_block += 1;
  if (write_block >= ring_blocks) write_block = 0;
  // Unlike write_block, this count does not wrap with the ring.
  stream_block += 1;
  music_fp_leave(mode);
}
