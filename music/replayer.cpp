/*
 * Plays a module's patterns one tick per call of xm_tick. On tick 0 the pending order and row are
 * taken over and xm_row decodes the row's cells; on the other ticks xm_effects_tick runs the
 * continuing commands. Both go channel by channel: they change the Channel, mark what changed in
 * update_flags and end in xm_update_voice, which turns the marked values into the step, gain
 * targets and start position of the channel's Voice. xm_reset must run first, with output_rate
 * already set, because it gives each channel its voice and derives the tick length.
 */
#include "music/replayer.h"

#include <cmath>

#include "core/maths.h"
#include "music/rounding.h"
#include "music/wave_out.h"

Channel channel_table[XM_CHANNELS];

namespace {

// The real factors of the tick length and the pitch tables are single-
// precision constants, used in double-precision arithmetic.
const double BPM_FACTOR = static_cast<double>(0.4f);
const double MS_FACTOR = static_cast<double>(0.001f);
const double TWELFTH = static_cast<double>(1.0f / 12.0f);
const double LINEAR_STEP = static_cast<double>(1.0f / 768.0f);
const int64_t AMIGA_CLOCK = 14317056;
const int32_t MAX_PERIOD = 1 << 24;  // far below any audible pitch; keeps slides finite

struct Lookup {
  const Instrument* instrument;
  const Sample* sample;
};

// Falls back to the empty instrument or sample for an index out of range or a missing sample, so
// callers can use both pointers without a null check.
Lookup look_up(const Song* song, const Channel* ch) {
  if (ch->instrument_index >= song->instrument_count) return {&empty_instrument, &empty_sample};
  const Instrument* ins = &song->instruments[ch->instrument_index];
  const uint8_t k = ins->keymap[ch->note_index < 96 ? ch->note_index : 0];
  const Sample* sample = k < 16 && ins->samples[k] ? ins->samples[k] : &empty_sample;
  return {ins, sample};
}

const PatternCell* row_cells(const Song* song) {
  return pattern_row(&song->patterns[song->orders[song->order]], song->row, song->channel_count);
}

int32_t clamp_volume(int32_t v) { return v < 0 ? 0 : (v > 64 ? 64 : v); }

// Both results raise the pitch for positive semitones, but with opposite signs: xm_frequency adds
// a linear delta to the exponent, while an Amiga delta is added to the period and so must be
// negative.
int32_t period_offset(const Song* song, const Channel* ch, int32_t semitones, int32_t finetune) {
  if (song->flags & SONG_LINEAR_FREQUENCIES) return 64 * semitones;
  return xm_amiga_period(ch->real_note + semitones, finetune) - xm_amiga_period(ch->real_note, finetune);
}

void fade_out(Channel* ch, const Instrument* ins) {
  ch->fade -= ins->fadeout;
  if (ch->fade < 0) ch->fade = 0;
}

// Runs after xm_row has set the default flags for the row, so a command can override the volume or
// withdraw a note start. The saved values are those from before the row.
void row_command(Song* song, Channel* ch, const PatternCell* cell, const Sample* sample, int32_t saved_period,
                 int32_t saved_volume, int32_t saved_panning) {
  const uint8_t param = cell->param;
  switch (cell->effect) {
    case 0x2:
      if (param) ch->porta_down_memory = param;
      break;
    case 0x3:
      if (param) ch->porta_speed = param;
      // The sounding note goes on: its trigger is withdrawn and the new note's period becomes the
      // goal that xm_tone_porta approaches on the following ticks.
      ch->porta_target = ch->note_period;
      ch->update_flags &= ~(UPDATE_PITCH | UPDATE_TRIGGER);
      break;
    case 0x9:
      if (param) ch->offset_memory = param;
      // The offset counts in 256 frames, so parameter 16 starts at frame 4096. At or past the
      // sample's end the trigger is dropped and the current voice goes back to frame 0 instead.
      if (static_cast<uint64_t>(ch->offset_memory) * 256 <
          static_cast<uint64_t>(sample->loop_start) + sample->loop_length) {
        ch->voice->start_offset = ch->offset_memory * 256;
      } else {
        ch->update_flags &= ~UPDATE_TRIGGER;
        ch->update_flags |= UPDATE_RESTART;
      }
      break;
    case 0xA:
      if (param) ch->volume_slide_memory = param;
      break;
    case 0xC:
      ch->volume = param > 64 ? 64 : param;
      ch->update_flags |= UPDATE_VOLUME;
      break;
    case 0xE: {
      const int32_t y = param & 15;
      switch (param >> 4) {
        case 0x6:
          if (y == 0) {
            ch->loop_row = song->row;
          } else {
            // With y = 2 the count goes 2, 1, 0 on successive arrivals: two jumps back, then
            // playback passes on, so the section is heard three times. A next_row set here keeps
            // xm_tick from advancing.
            ch->loop_count = ch->loop_count == 0 ? y : ch->loop_count - 1;
            if (ch->loop_count != 0) song->next_row = ch->loop_row;
          }
          break;
        case 0xB:
          if (y) ch->fine_down_memory = static_cast<uint8_t>(y);
          ch->volume = clamp_volume(ch->volume - ch->fine_down_memory);
          ch->update_flags |= UPDATE_VOLUME;
          break;
        case 0xD:
          // Takes back what the row did to volume, period and panning so the old note sounds on
          // unchanged. note_period keeps the new pitch for tick_command, which starts the note on
          // tick y.
          ch->update_flags &= ~(UPDATE_PITCH | UPDATE_VOLUME | UPDATE_PANNING | UPDATE_TRIGGER);
          ch->volume = saved_volume;
          ch->period = saved_period;
          ch->panning = saved_panning;
          break;
        default:
          break;
      }
      break;
    }
    case 0xF:
      if (param < 32) {
        song->speed = param;
      } else {
        xm_set_bpm(song, param);
      }
      break;
    default:
      break;
  }
}

void tick_command(Song* song, Channel* ch, const PatternCell* cell, const Sample* sample) {
  const uint8_t param = cell->param;
  switch (cell->effect) {
    case 0x0:
      if (param) {
        // Parameter 0x37 gives +3 semitones on tick 1, +7 on tick 2 and the plain note on tick 3.
        // The pitch is flagged in that last phase too, or the voice would keep the previous step.
        const int32_t phase = song->tick % 3;
        const int32_t semitones = phase == 1 ? param >> 4 : (phase == 2 ? param & 15 : 0);
        ch->period_delta = period_offset(song, ch, semitones, sample->finetune);
        ch->update_flags |= UPDATE_PITCH;
      }
      break;
    case 0x2:
      // A larger period is a lower pitch. In linear mode 64 units make a semitone, so parameter 16
      // drops one semitone per tick.
      ch->period += 4 * ch->porta_down_memory;
      if (ch->period > MAX_PERIOD) ch->period = MAX_PERIOD;
      ch->update_flags |= UPDATE_PITCH;
      break;
    case 0x3:
      xm_tone_porta(ch);
      ch->update_flags |= UPDATE_PITCH;
      break;
    case 0xA: {
      const int32_t x = ch->volume_slide_memory >> 4;
      const int32_t y = ch->volume_slide_memory & 15;
      // The upper nibble wins when both are set; with both zero the volume stays.
      if (x != 0) {
        ch->volume = clamp_volume(ch->volume + x);
      } else if (y != 0) {
        ch->volume = clamp_volume(ch->volume - y);
      }
      ch->update_flags |= UPDATE_VOLUME;
      break;
    }
    case 0xE:
      if ((param >> 4) == 0xD) {
        if (song->tick == (param & 15)) {
          xm_reset_instrument(ch, sample);
          ch->period = ch->note_period;
          ch->update_flags |= UPDATE_PITCH | UPDATE_TRIGGER;
        } else {
          // Until the delay is over, a running key-off fade must not reach the voice either.
          ch->update_flags &= ~(UPDATE_PITCH | UPDATE_VOLUME | UPDATE_PANNING | UPDATE_TRIGGER);
        }
      }
      break;
    default:
      break;
  }
}

// Splits the volume linearly, rounding down: volume 128 at panning 128 gives 63 left and 64 right.
void update_targets(Voice* v) {
  v->target_left = v->volume * (255 - v->panning) / 255;
  v->target_right = v->volume * v->panning / 255;
}

}  // namespace

// At 125 BPM a tick lasts 20 ms, which is 882 frames at 44100.
int32_t xm_tick_frames(int32_t bpm, int32_t rate) {
  const double frames = 1000.0 / (static_cast<double>(bpm) * BPM_FACTOR) * static_cast<double>(rate) * MS_FACTOR;
  return static_cast<int32_t>(round_half_even(frames));
}

void xm_set_bpm(Song* song, int32_t bpm) {
  const int mode = music_fp_enter();
  song->bpm = bpm;
  // A damaged module may ask for BPM 0 or less; play it at BPM 1.
  int32_t frames = xm_tick_frames(bpm < 1 ? 1 : bpm, output_rate);
  // A tick of zero frames would let loops that add up tick lengths, such as the one in
  // music_render_song_frames, run without progress.
  song->samples_per_tick = frames < 1 ? 1 : frames;
  music_fp_leave(mode);
}

// Interpolates between the rounded periods of neighbouring semitones in 128ths. Note 48 has period
// 1712 and note 47 has 1814, so finetune -64 gives 1712 + 102 * 64 / 128 = 1763. Note 0 has no
// lower neighbour and uses the interval to note 1 for either sign.
int32_t xm_amiga_period(int32_t n, int32_t f) {
  auto p = [](int32_t m) {
    return static_cast<int32_t>(round_half_even(13.375 * m_pow(2.0, static_cast<double>(132 - m) * TWELFTH)));
  };
  const int32_t pn = p(n);
  if (f < 0 && n != 0) return pn + ((p(n - 1) - pn) * -f) / 128;
  return pn - ((pn - p(n + 1)) * f) / 128;
}

int32_t xm_note_period(const Song* song, int32_t note, int32_t finetune) {
  if (song->flags & SONG_LINEAR_FREQUENCIES) return 7680 - 64 * note - finetune / 2;
  return xm_amiga_period(note, finetune);
}

// In linear mode 768 period units make an octave and period 4608, note 48 without finetune, gives
// 8363. In Amiga mode the quotient is cut off: period 1712 gives 8362.
int64_t xm_frequency(const Song* song, const Channel* ch) {
  if (song->flags & SONG_LINEAR_FREQUENCIES) {
    const double exponent = static_cast<double>(4608 - ch->period + ch->period_delta) * LINEAR_STEP;
    return round_half_even(8363.0 * m_pow(2.0, exponent));
  }
  const int64_t period = static_cast<int64_t>(ch->period) + ch->period_delta;
  return period == 0 ? 0 : AMIGA_CLOCK / period;
}

// Adds to update_flags, so it must come after the caller has cleared them for the tick.
void xm_reset_instrument(Channel* ch, const Sample* sample) {
  ch->volume = sample->volume;
  ch->panning = sample->panning;
  ch->key_on = 64;
  ch->fade = 65536;
  ch->key_off = 0;
  ch->update_flags |= UPDATE_VOLUME | UPDATE_PANNING;
}

// Moves the period towards the target from either side and stops exactly on it.
void xm_tone_porta(Channel* ch) {
  const int32_t speed = 4 * ch->porta_speed;
  if (ch->period < ch->porta_target) {
    ch->period = ch->period + speed > ch->porta_target ? ch->porta_target : ch->period + speed;
  } else if (ch->period > ch->porta_target) {
    ch->period = ch->period - speed < ch->porta_target ? ch->porta_target : ch->period - speed;
  }
}

// The trigger comes first because it may change ch->voice; volume, panning and pitch must land on
// the voice that plays the new note.
void xm_update_voice(Song* song, Channel* ch, const Sample* sample) {
  if (static_cast<int64_t>(ch->period) + ch->period_delta == 0) ch->update_flags &= ~UPDATE_PITCH;
  Voice* v = ch->voice;
  const uint8_t flags = ch->update_flags;
  if (flags & UPDATE_TRIGGER) {
    if (v->sample) {
      // Hand the sounding note to the other voice of the pair, which fades it
      // out over a ramp, and start the new note on a fresh voice.
      Voice* other = &voice_pool[v->index ^ 32];
      *other = *v;
      // The copy brings along step, panning and a pending start_offset, but each voice must keep
      // its own number: index ^ 32 pairs 5 with 37 and back, so channels never share a voice.
      other->index = v->index ^ 32;
      v->volume = 0;
      v->target_left = 0;
      v->target_right = 0;
      ch->voice = other;
      v = other;
    }
    v->sample = sample;
    // The offset may have been left by a row without a note and not fit this sample.
    if (static_cast<uint64_t>(v->start_offset) >= static_cast<uint64_t>(sample->loop_start) + sample->loop_length) {
      v->start_offset = 0;
    }
    v->position = static_cast<int64_t>(v->start_offset) << 32;
    v->direction = VOICE_FORWARD;
    v->start_offset = 0;
    // Starting from zero gain lets the new note ramp up from silence.
    v->current_left = 0;
    v->current_right = 0;
    v->ramp_remaining = 0;
  }
  if (flags & UPDATE_VOLUME) {
    // The leading double keeps the product from overflowing an integer. Volume 64, key_on 64, fade
    // 65536 and global volume 64 give 127.5, which rounds to the even 128.
    const double level = static_cast<double>(ch->volume) * ch->key_on * ch->fade * song->global_volume * 255.0 /
                         34359738368.0;  // 2^35
    v->volume = static_cast<int32_t>(round_half_even(level));
    update_targets(v);
  }
  if (flags & UPDATE_PANNING) {
    // Keeps both gains from going negative. When volume was flagged too, this second
    // update_targets replaces targets computed with the old panning.
    v->panning = ch->panning < 0 ? 0 : (ch->panning > 255 ? 255 : ch->panning);
    update_targets(v);
  }
  if (flags & UPDATE_PITCH) {
    int64_t f = xm_frequency(song, ch);
    // The floor also catches the negative frequency of a negative Amiga period, which would not
    // survive the unsigned conversion below.
    if (f < 100) f = 100;
    const int64_t rate = output_rate;
    const uint64_t whole = static_cast<uint64_t>(f / rate);
    // The remainder is below the rate, so the shift fits in 64 bits. A frequency of 66150 at rate
    // 44100 gives whole 1 and fraction 2^31, a step of 1.5.
    const uint64_t fraction = (static_cast<uint64_t>(f % rate) << 32) / static_cast<uint64_t>(rate);
    v->step = (whole << 32) | fraction;
  }
  if (flags & UPDATE_RESTART) {
    v->position = 0;
    v->start_offset = 0;
    v->direction = VOICE_FORWARD;  // a restart from frame 0 always moves forward
  }
}

void xm_row(Song* song) {
  const PatternCell* cells = row_cells(song);
  for (int c = 0; c < song->channel_count; ++c) {
    Channel* ch = &channel_table[c];
    const PatternCell* cell = &cells[c];
    // A porta row keeps the instrument and note index, so look_up still finds the sounding sample
    // and the target period uses its tuning.
    const bool porta_row = cell->effect == 0x3 || cell->effect == 0x5;
    const bool has_note = cell->note != 0 && cell->note != NOTE_KEY_OFF;
    if (cell->instrument != 0 && !porta_row) ch->instrument_index = static_cast<uint8_t>(cell->instrument - 1);
    if (has_note && !porta_row) ch->note_index = static_cast<uint8_t>(cell->note - 1);
    const Lookup found = look_up(song, ch);
    const int32_t saved_period = ch->period;
    const int32_t saved_volume = ch->volume;
    const int32_t saved_panning = ch->panning;
    ch->update_flags = 0;
    if (has_note) {
      ch->real_note = static_cast<uint8_t>(cell->note - 1 + found.sample->relative_note);
      ch->note_period = xm_note_period(song, ch->real_note, found.sample->finetune);
      if (!porta_row) ch->period = ch->note_period;
      ch->update_flags = UPDATE_TRIGGER;
    }
    ch->period_delta = 0;
    // Refreshing the pitch on each row also ends an arpeggio offset left from the last tick.
    ch->update_flags |= UPDATE_PITCH | UPDATE_VOLUME;
    // Stands before the key-off test: an instrument revives a released channel, yet a key-off in
    // the same cell still wins.
    if (cell->instrument != 0) xm_reset_instrument(ch, found.sample);
    if (cell->note == NOTE_KEY_OFF || cell->effect == 20) ch->key_off = 1;
    if (ch->key_off) {
      // A zero key_on makes the whole level product zero at the next volume update.
      ch->key_on = 0;
      fade_out(ch, found.instrument);
      ch->update_flags |= UPDATE_VOLUME;
    }
    row_command(song, ch, cell, found.sample, saved_period, saved_volume, saved_panning);
    xm_update_voice(song, ch, found.sample);
  }
}

// The cells are still those of the row decoded on tick 0, since xm_tick moves order and row on
// that tick alone.
void xm_effects_tick(Song* song) {
  const PatternCell* cells = row_cells(song);
  for (int c = 0; c < song->channel_count; ++c) {
    Channel* ch = &channel_table[c];
    const Lookup found = look_up(song, ch);
    ch->period_delta = 0;
    ch->update_flags = 0;
    if (ch->key_off) {
      fade_out(ch, found.instrument);
      ch->update_flags = UPDATE_VOLUME;
    }
    tick_command(song, ch, &cells[c], found.sample);
    xm_update_voice(song, ch, found.sample);
  }
}

void xm_tick(Song* song) {
  const int mode = music_fp_enter();
  if (song->tick == 0) {
    if (song->next_order >= 0) song->order = song->next_order;
    if (song->next_row >= 0) song->row = song->next_row;
    // A loop row taken over from a longer pattern may lie beyond this one.
    if (song->row >= song->patterns[song->orders[song->order]].rows) song->row = 0;
    // -1 means nothing pending. Between rows next_order holds the coming order change, which
    // music_render_song_frames reads to detect the end of the song.
    song->next_order = -1;
    song->next_row = -1;
    xm_row(song);
    // Still -1 unless a pattern loop chose the next row; such a jump stays in the current order.
    if (song->next_row == -1) {
      song->next_row = song->row + 1;
      if (song->next_row >= song->patterns[song->orders[song->order]].rows) {
        song->next_order = song->order + 1;
        if (song->next_order >= song->song_length) song->next_order = song->restart_position;
        song->next_row = 0;
      }
    }
  } else {
    xm_effects_tick(song);
  }
  song->tick += 1;
  // A speed of 0 therefore plays like 1: every tick is a row tick.
  if (song->tick >= song->speed) song->tick = 0;
  music_fp_leave(mode);
}

void xm_reset(Song* song) {
  const int mode = music_fp_enter();
  song->global_volume = song->initial_global_volume;
  song->next_order = -1;
  song->next_row = -1;
  song->speed = song->default_tempo;
  song->row = 0;
  song->order = 0;
  song->tick = 0;
  song->tick_frames_left = 0;
  xm_set_bpm(song, song->default_bpm);
  for (int c = 0; c < XM_CHANNELS; ++c) {
    channel_table[c] = Channel{};
    // Later ticks use this pointer unchecked. The voices themselves are not cleared here;
    // mix_reset_voices does that.
    channel_table[c].voice = &voice_pool[c];
  }
  music_fp_leave(mode);
}
