/*
 * Drives the XM replayer one tick at a time and checks the exact state that notes and effects
 * leave behind. The timing and period arithmetic is called directly; the playback tests fill in
 * cells, serialise the module with xm_write, start it, and then call xm_tick. Results are read
 * from the song and from the global channel_table and voice_pool, so each expectation depends on
 * the fresh start before it. Tick counts matter: a row lasts as many ticks as the speed, and its
 * first tick, the row tick, reads the cells.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include "music_support.h"

namespace {

using xmw::Cell;

// A one-channel module with one pattern of `rows` rows whose cells the test
// sets; instrument 1 is a looping 8-bit sample.
struct OneChannel {
  xmw::Module m = test_module();
  // The tempo is the number of ticks per row, so with the default of 6 a test needs six xm_tick
  // calls to finish a row.
  OneChannel(int rows = 16, int tempo = 6) {
    m.tempo = tempo;
    m.patterns.push_back(xmw::make_pattern(rows, 1));
    xmw::Sample s = dc_sample(10, 64);
    s.panning = 128;
    m.instruments.push_back(one_sample(s));
  }
  Cell& cell(int row) { return m.patterns[0].cells[row]; }
  // The module is turned into bytes here, so cells, tempo and the linear flag must be set before
  // this call; later edits to m do not reach the song.
  Song* start() { return start_module(xmw::xm_write(m)); }
};

void run_ticks(Song* song, int ticks) {
  for (int i = 0; i < ticks; ++i) xm_tick(song);
}

TEST(Replayer, TickLengthsFollowTheBpm) {
  struct Case {
    int bpm, rate, frames;
  };
  // A tick lasts 2.5 / bpm seconds. At 125 BPM that is 44100 * 2.5 / 125 = 882 frames. 100 BPM
  // gives exactly 1102.5, and the expected 1103 means that a half goes up, where round-to-even
  // would give 1102.
  const Case cases[] = {{125, 44100, 882}, {100, 44100, 1103}, {32, 44100, 3445}, {255, 44100, 432},
                        {125, 22050, 441}};
  // The result must not depend on the floating-point rounding mode of the caller: rounding down
  // would turn 1102.5 into 1102.
  for (const int mode : {FE_TONEAREST, FE_DOWNWARD}) {
    std::fesetround(mode);
    for (const Case& c : cases) EXPECT_EQ(xm_tick_frames(c.bpm, c.rate), c.frames) << c.bpm << " mode " << mode;
    // The rounding mode belongs to the whole thread, so it is put back before other tests run. The
    // EXPECT checks do not leave the loop early, so this line is reached even after a mismatch.
    std::fesetround(FE_TONEAREST);
  }
}

TEST(Replayer, PeriodTables) {
  struct Case {
    int note, finetune, period;
  };
  // P(48) = 1712, P(60) = 856, P(0) = 27392; finetune moves toward the neighbours.
  const Case amiga[] = {{48, 0, 1712}, {60, 0, 856}, {0, 0, 27392}, {48, 64, 1712 - (1712 - 1616) * 64 / 128},
                        {48, -128, 1814}, {0, -64, 27392 - (27392 - 25855) * -64 / 128},
                        // Negative finetunes move toward the note below: P(n) + (P(n-1) - P(n)) * |f| / 128,
                        // truncated; with P(47) = 1814, P(0) = 27392, P(1) = 25855, P(59) = 907,
                        // P(94) = 120, P(95) = 113, P(11) = 14510, P(12) = 13696, P(99) = 90, P(100) = 85.
                        {48, -1, 1712}, {48, -7, 1717}, {48, -64, 1763}, {48, -127, 1813}, {1, -1, 25867},
                        {1, -100, 27055}, {60, -33, 869}, {95, -128, 120}, {95, -1, 113}, {12, -77, 14185},
                        {100, -50, 86},
                        // Note 0 has no note below: the upward formula, truncated toward zero.
                        {0, -1, 27404}, {0, -128, 28929}};
  // For 48/-7 the step to the note below is 1814 - 1712 = 102, and 102 * 7 / 128 = 5.57 is cut to
  // 5, giving 1717. For 0/-1, 1537 * 1 / 128 = 12.0 gives 27392 + 12 = 27404.
  for (const Case& c : amiga) EXPECT_EQ(xm_amiga_period(c.note, c.finetune), c.period) << c.note << "/" << c.finetune;
  // A zeroed Song with only the frequency flag set is enough here; no module has to be loaded.
  // Linear periods fall by 64 per semitone and by half the finetune, so 127 / 2 = 63 takes 4608
  // down to 4545.
  Song linear{};
  linear.flags = SONG_LINEAR_FREQUENCIES;
  EXPECT_EQ(xm_note_period(&linear, 48, 0), 7680 - 64 * 48);
  EXPECT_EQ(xm_note_period(&linear, 48, -3), 7680 - 64 * 48 + 1);  // -3 / 2 truncates to -1
  EXPECT_EQ(xm_note_period(&linear, 48, 127), 7680 - 64 * 48 - 63);
}

TEST(Replayer, NoteStartsOnItsVoiceWithPitchVolumeAndPanning) {
  for (const bool linear : {true, false}) {
    OneChannel t;
    t.m.linear = linear;
    // Cell fields are note, instrument, volume column, effect and parameter. Notes in the file
    // count from 1 and 0 means no note, so 49 becomes index 48.
    t.cell(0) = Cell{49, 1, 0, 0, 0};  // C-4 (index 48)
    Song* song = t.start();
    ASSERT_NE(song, nullptr);
    xm_tick(song);
    const Voice& v = voice_pool[0];
    EXPECT_NE(v.sample, nullptr);
    EXPECT_EQ(v.volume, 128);
    EXPECT_EQ(v.panning, 128);
    EXPECT_EQ(v.target_left, 63);  // centre at full volume: 63 and 64
    EXPECT_EQ(v.target_right, 64);
    // Linear: period 4608 is 8363 Hz. Amiga: 14317056 / 1712 = 8362 Hz.
    const uint64_t f = linear ? 8363 : 8362;
    // The step is how far the sample advances per output frame, in fixed point with 32 fraction
    // bits. The frequency is 64 bits wide because shifting 8363 left by 32 does not fit in 32
    // bits.
    EXPECT_EQ(v.step, (f << 32) / 44100) << linear;
    EXPECT_EQ(v.position, 0);
  }
}

TEST(Replayer, VolumeCommandsAndHalfVolumeTargets) {
  OneChannel t;
  t.cell(0) = Cell{49, 1, 0, 0xC, 0x20};  // volume 32
  t.cell(1) = Cell{0, 0, 0, 0xA, 0x0F};   // slide down 15 per tick
  t.cell(2) = Cell{0, 0, 0, 0xC, 0x50};   // C50: at most 64
  t.cell(3) = Cell{0, 0, 0, 0xE, 0xB5};   // fine slide down 5
  Song* song = t.start();
  xm_tick(song);
  // The voice's volume runs to 128 where the channel's runs to 64, so a channel volume of 32 shows
  // up as 64 here.
  EXPECT_EQ(voice_pool[0].volume, 64);
  EXPECT_EQ(voice_pool[0].target_left, 31);
  EXPECT_EQ(voice_pool[0].target_right, 32);
  // The slide skips the row tick and runs on the other five: 32, 17, 2, then 0, where it stays
  // instead of going negative.
  run_ticks(song, 5 + 6);  // rest of row 0, row 1: five slide ticks, 32 -> 0
  EXPECT_EQ(channel_table[0].volume, 0);
  EXPECT_EQ(voice_pool[0].volume, 0);
  xm_tick(song);
  EXPECT_EQ(channel_table[0].volume, 64);
  // Five ticks finish row 2 and one more is the row tick of row 3. The fine slide acts once, on
  // that tick: 64 - 5 = 59.
  run_ticks(song, 5 + 1);
  EXPECT_EQ(channel_table[0].volume, 59);
}

TEST(Replayer, ChannelWithoutInstrumentPlaysSilently) {
  OneChannel t;
  t.cell(0) = Cell{49, 0, 0, 0, 0};
  Song* song = t.start();
  xm_tick(song);
  // Both checks are needed: the note does get a sample, so the silence comes from the voice's
  // volume and not from a voice that never started.
  EXPECT_NE(voice_pool[0].sample, nullptr);  // instrument index 0 exists
  EXPECT_EQ(voice_pool[0].volume, 0);
  EXPECT_EQ(voice_pool[0].target_left, 0);
}

TEST(Replayer, SpeedZeroMakesEveryTickARowTick) {
  OneChannel t(8);
  // Speed 0 takes effect on the very row that sets it, so the second tick already plays row 1
  // although the module starts at 6 ticks per row.
  t.cell(0) = Cell{0, 0, 0, 0xF, 0x00};
  Song* song = t.start();
  std::vector<int> rows;
  for (int i = 0; i < 5; ++i) {
    xm_tick(song);
    rows.push_back(song->row);
    EXPECT_EQ(song->tick, 0);
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Replayer, SpeedAndBpmCommands) {
  OneChannel t(8);
  // Effect F sets the speed for small parameters and the BPM for larger ones: 0x03 is speed 3,
  // 0x64 is BPM 100. The new speed already counts for row 0, which therefore lasts three ticks.
  t.cell(0) = Cell{0, 0, 0, 0xF, 0x03};
  t.cell(1) = Cell{0, 0, 0, 0xF, 0x64};  // BPM 100
  Song* song = t.start();
  EXPECT_EQ(song->samples_per_tick, 882);
  run_ticks(song, 3);
  EXPECT_EQ(song->speed, 3);
  EXPECT_EQ(song->row, 0);
  xm_tick(song);
  EXPECT_EQ(song->row, 1);
  EXPECT_EQ(song->bpm, 100);
  EXPECT_EQ(song->samples_per_tick, 1103);
}

TEST(Replayer, ArpeggioCyclesThroughItsOffsets) {
  for (const bool linear : {true, false}) {
    OneChannel t;
    t.m.linear = linear;
    t.cell(0) = Cell{49, 1, 0, 0x0, 0x47};
    t.cell(1) = Cell{0, 0, 0, 0x0, 0x00};
    Song* song = t.start();
    // Linear offsets are 64 units per semitone, so 4 and 7 semitones give 256 and 448. Amiga
    // periods are not evenly spaced, so there the offset is the difference of two table periods,
    // which is negative for a higher note.
    const int32_t up4 = linear ? 256 : xm_amiga_period(52, 0) - xm_amiga_period(48, 0);
    const int32_t up7 = linear ? 448 : xm_amiga_period(55, 0) - xm_amiga_period(48, 0);
    const int32_t expected[6] = {0, up4, up7, 0, up4, up7};
    uint64_t base_step = 0;
    for (int tick = 0; tick < 6; ++tick) {
      xm_tick(song);
      // The step is captured on tick 0, where the offset is zero, as the reference for the
      // unmodified pitch.
      if (tick == 0) base_step = voice_pool[0].step;
      EXPECT_EQ(channel_table[0].period_delta, expected[tick]) << "tick " << tick << " linear " << linear;
    }
    // Row 0 ends on the 7-semitone offset. Effect 0 with parameter 0 is no arpeggio, so the next
    // row must clear that offset and return to the base step.
    for (int tick = 0; tick < 6; ++tick) {
      xm_tick(song);
      EXPECT_EQ(channel_table[0].period_delta, 0);
      EXPECT_EQ(voice_pool[0].step, base_step);
    }
  }
}

TEST(Replayer, PatternLoopPlaysRowsThreeTimes) {
  OneChannel t(24, 1);
  // E60 marks row 8 as the loop start, and E62 on row 15 jumps back twice, so the eight rows play
  // three times. At one tick per row that takes 8 + 24 ticks, and two more show that playback then
  // moves on.
  t.cell(8) = Cell{0, 0, 0, 0xE, 0x60};
  t.cell(15) = Cell{0, 0, 0, 0xE, 0x62};
  Song* song = t.start();
  std::vector<int> rows;
  for (int i = 0; i < 8 + 3 * 8 + 2; ++i) {
    xm_tick(song);
    rows.push_back(song->row);
  }
  std::vector<int> expected;
  for (int r = 0; r < 8; ++r) expected.push_back(r);
  for (int pass = 0; pass < 3; ++pass)
    for (int r = 8; r < 16; ++r) expected.push_back(r);
  expected.push_back(16);
  expected.push_back(17);
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(song->order, 0);
}

TEST(Replayer, OrdersWrapToTheRestartPosition) {
  xmw::Module m = test_module();
  m.tempo = 1;
  m.orders = {0, 1, 2};
  m.restart = 1;
  m.patterns = {xmw::make_pattern(2, 1), xmw::make_pattern(3, 1), xmw::make_pattern(1, 1)};
  Song* song = start_module(xmw::xm_write(m));
  std::vector<int> orders;
  // The terms are the row counts of orders 0, 1, 2, then 1 and 2 again after the wrap, then the
  // first row of order 1. Order 0 is not played a second time.
  for (int i = 0; i < 2 + 3 + 1 + 3 + 1 + 1; ++i) {
    xm_tick(song);
    orders.push_back(song->order);
  }
  EXPECT_EQ(orders, (std::vector<int>{0, 0, 1, 1, 1, 2, 1, 1, 1, 2, 1}));
}

TEST(Replayer, KeyOffSilencesUntilTheNextInstrument) {
  // Note 97 and effect 20 both release the key. The effect's parameter of 16 does not postpone it:
  // the release is expected on the row tick although the row has only two ticks.
  for (const Cell off : {Cell{97, 0, 0, 0, 0}, Cell{0, 0, 0, 20, 0x10}}) {
    OneChannel t(8, 2);
    t.m.instruments[0].fadeout = 0x4000;  // 32768 per tick once stored
    t.cell(0) = Cell{49, 1, 0, 0, 0};
    t.cell(1) = off;
    t.cell(3) = Cell{0, 1, 0, 0, 0};
    Song* song = t.start();
    run_ticks(song, 2);
    EXPECT_EQ(voice_pool[0].volume, 128);
    xm_tick(song);
    EXPECT_EQ(channel_table[0].key_on, 0);
    EXPECT_EQ(channel_table[0].fade, 65536 - 32768);
    // The voice is silent on the tick of the release, although the fade has only dropped from
    // 65536 to 32768 and needs one more tick to reach 0.
    EXPECT_EQ(voice_pool[0].volume, 0);
    xm_tick(song);
    EXPECT_EQ(channel_table[0].fade, 0);
    run_ticks(song, 2);  // row 2
    xm_tick(song);       // row 3: instrument without note
    EXPECT_EQ(channel_table[0].key_on, 64);
    EXPECT_EQ(channel_table[0].fade, 65536);
    EXPECT_EQ(voice_pool[0].volume, 128);
  }
}

TEST(Replayer, TonePortamentoSlidesWithoutRestarting) {
  OneChannel t(8, 4);
  xmw::Sample other = dc_sample(-10, 64);
  t.m.instruments.push_back(one_sample(other));
  t.cell(0) = Cell{49, 1, 0, 0, 0};
  // Instrument 2 is named on purpose: with a tone portamento the channel must keep instrument
  // index 0 and its voice, and take only the target pitch from the cell.
  t.cell(1) = Cell{51, 2, 0, 0x3, 0x08};  // up two semitones: 128 linear period units, 32 per tick
  Song* song = t.start();
  // Row 0 is played to its end, so the next tick is the row tick of row 1. It sets the target but
  // does not slide yet, hence the period of 4608 below.
  run_ticks(song, 4);
  const Voice* voice = channel_table[0].voice;
  const int64_t position = voice->position;
  xm_tick(song);
  EXPECT_EQ(channel_table[0].voice, voice);  // no new note, no hand-over
  EXPECT_EQ(channel_table[0].instrument_index, 0);
  EXPECT_EQ(channel_table[0].note_index, 48);
  EXPECT_EQ(channel_table[0].period, 4608);
  EXPECT_EQ(channel_table[0].porta_target, 4608 - 128);
  EXPECT_EQ(voice->position, position);
  std::vector<int> periods;
  for (int i = 0; i < 7; ++i) {
    xm_tick(song);
    periods.push_back(channel_table[0].period);
  }
  // Three slide ticks on row 1; row 2 has no command.
  EXPECT_EQ(periods, (std::vector<int>{4576, 4544, 4512, 4512, 4512, 4512, 4512}));
}

TEST(Replayer, TonePortamentoStopsAtItsTargetFromEitherSide) {
  struct Case {
    bool linear;
    uint8_t from, to, speed;  // notes of rows 0 and 1, the 3xx parameter on row 1
    int tempo;
    std::vector<int> periods;  // after each other tick of row 1, then on row 2
  };
  // Linear: C-4 4608, C#4 4544, D-4 4480. Amiga: C-4 1712, D-4 1525.
  const Case cases[] = {
      {true, 49, 51, 0x05, 8, {4588, 4568, 4548, 4528, 4508, 4488, 4480, 4480}},  // up, 20 a tick
      {true, 51, 49, 0x07, 6, {4508, 4536, 4564, 4592, 4608, 4608}},              // down, 28 a tick
      {true, 49, 50, 0x20, 4, {4544, 4544, 4544, 4544}},                          // up past in one tick
      {true, 50, 49, 0xFF, 4, {4608, 4608, 4608, 4608}},                          // down past in one tick
      {false, 49, 51, 0x0A, 6, {1672, 1632, 1592, 1552, 1525, 1525}},             // up, 40 a tick
      {false, 51, 49, 0x0B, 6, {1569, 1613, 1657, 1701, 1712, 1712}},             // down, 44 a tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.linear ? "linear " : "amiga ") << int(c.from) << " to " << int(c.to));
    OneChannel t(4, c.tempo);
    t.m.linear = c.linear;
    t.cell(0) = Cell{c.from, 1, 0, 0, 0};
    t.cell(1) = Cell{c.to, 0, 0, 0x3, c.speed};
    Song* song = t.start();
    run_ticks(song, c.tempo + 1);  // row 0 and the row tick of row 1
    std::vector<int> periods;
    // The list covers the remaining tempo - 1 ticks of row 1 and the row tick of row 2. In the
    // first case six steps of 20 take 4608 to 4488, and the seventh stops at 4480 instead of 4468.
    for (size_t i = 0; i < c.periods.size(); ++i) {
      xm_tick(song);
      periods.push_back(channel_table[0].period);
    }
    EXPECT_EQ(periods, c.periods);
  }
}

TEST(Replayer, PortamentoDownRaisesThePeriod) {
  OneChannel t(8, 3);
  t.cell(0) = Cell{49, 1, 0, 0x2, 0x05};
  t.cell(1) = Cell{0, 0, 0, 0x2, 0x00};  // memory
  Song* song = t.start();
  run_ticks(song, 6);
  // With three ticks per row, two of them slide, so two rows give four slides of 5 * 4 = 20 units.
  // The second row's zero parameter reuses the 5.
  EXPECT_EQ(channel_table[0].period, 4608 + 4 * 5 * 4);
}

TEST(Replayer, SampleOffsetWithinAndPastTheLoop) {
  OneChannel t(8, 2);
  t.m.instruments[0].samples[0] = dc_sample(10, 600, xmw::Loop::none);  // no loop
  // The parameter counts blocks of 256 frames: 2 starts at frame 512, inside the 600-frame sample,
  // and 3 asks for 768, beyond its end.
  t.cell(0) = Cell{49, 1, 0, 0x9, 0x02};
  t.cell(1) = Cell{49, 1, 0, 0x9, 0x03};  // 768 is past the end: restart from 0
  Song* song = t.start();
  xm_tick(song);
  const Voice* v = channel_table[0].voice;
  EXPECT_EQ(v->position, int64_t{512} << 32);
  EXPECT_EQ(v->start_offset, 0u);
  xm_tick(song);
  Voice* playing = channel_table[0].voice;
  // The voice is moved to frame 300 and turned backward by hand, so that the restart has to reset
  // both values to pass.
  playing->position = int64_t{300} << 32;
  playing->direction = VOICE_BACKWARD;
  xm_tick(song);
  EXPECT_EQ(channel_table[0].voice, playing);  // not triggered: the same voice restarts
  EXPECT_EQ(playing->position, 0);
  EXPECT_EQ(playing->direction, VOICE_FORWARD);
  EXPECT_EQ(channel_table[0].offset_memory, 3u);
}

TEST(Replayer, NoteDelayStartsOnItsTick) {
  OneChannel t(8, 6);
  t.cell(0) = Cell{49, 1, 0, 0xC, 0x20};
  // ED3 holds the whole cell back until tick 3. The instrument then brings its default volume 64,
  // replacing the 32 set by row 0.
  t.cell(1) = Cell{61, 1, 0, 0xE, 0xD3};
  Song* song = t.start();
  run_ticks(song, 6);
  const Voice* before = channel_table[0].voice;
  const int32_t period_before = channel_table[0].period;
  xm_tick(song);  // row tick: nothing changes yet
  EXPECT_EQ(channel_table[0].voice, before);
  EXPECT_EQ(channel_table[0].period, period_before);
  EXPECT_EQ(channel_table[0].volume, 32);
  run_ticks(song, 2);
  EXPECT_EQ(channel_table[0].voice, before);
  xm_tick(song);  // tick 3
  EXPECT_NE(channel_table[0].voice, before);
  EXPECT_EQ(channel_table[0].period, 7680 - 64 * 60);
  EXPECT_EQ(channel_table[0].volume, 64);
  EXPECT_EQ(channel_table[0].voice->volume, 128);
}

TEST(Replayer, NewNotesAlternateBetweenTheVoicesOfAPair) {
  xmw::Module m = test_module(2);
  m.tempo = 1;
  m.patterns.push_back(xmw::make_pattern(4, 2));
  m.instruments.push_back(one_sample(dc_sample(10, 64)));
  // Cells lie row by row, so row * 2 + 1 is the second channel. Its two voices are 1 and 33, 32
  // slots apart.
  m.patterns[0].cells[0 * 2 + 1] = Cell{49, 1, 0, 0, 0};
  m.patterns[0].cells[1 * 2 + 1] = Cell{53, 1, 0, 0, 0};
  m.patterns[0].cells[2 * 2 + 1] = Cell{56, 1, 0, 0, 0};
  Song* song = start_module(xmw::xm_write(m));
  xm_tick(song);
  EXPECT_EQ(channel_table[1].voice, &voice_pool[1]);
  // No audio is mixed, so the level is set by hand to give the old voice something to ramp down
  // from.
  voice_pool[1].current_left = 63 * 256;
  xm_tick(song);
  EXPECT_EQ(channel_table[1].voice, &voice_pool[33]);
  EXPECT_EQ(voice_pool[33].index, 33);
  EXPECT_EQ(voice_pool[33].current_left, 0);  // the new note ramps up from silence
  EXPECT_EQ(voice_pool[33].volume, 128);
  // The old voice keeps sounding until its ramp down has run.
  EXPECT_NE(voice_pool[1].sample, nullptr);
  EXPECT_EQ(voice_pool[1].volume, 0);
  EXPECT_EQ(voice_pool[1].target_left, 0);
  EXPECT_EQ(voice_pool[1].target_right, 0);
  EXPECT_EQ(voice_pool[1].current_left, 63 * 256);
  // The third note goes back to voice 1, while channel 0, which has no notes, stays on voice 0.
  xm_tick(song);
  EXPECT_EQ(channel_table[1].voice, &voice_pool[1]);
  EXPECT_EQ(voice_pool[1].index, 1);
  EXPECT_EQ(channel_table[0].voice, &voice_pool[0]);
}

TEST(Replayer, ToneportaWithVolumeSlideRestartsAtTheCurrentPeriod) {
  OneChannel t(8, 2);
  t.cell(0) = Cell{49, 1, 0, 0, 0};
  // Effect 5 starts the voice again, unlike effect 3, yet keeps the old period and note index.
  // Only note_period takes the new note: 7680 - 64 * 60 = 3840.
  t.cell(1) = Cell{61, 0, 0, 0x5, 0x00};
  Song* song = t.start();
  run_ticks(song, 2);
  const Voice* before = channel_table[0].voice;
  xm_tick(song);
  EXPECT_NE(channel_table[0].voice, before);  // restarted
  EXPECT_EQ(channel_table[0].period, 4608);   // at the old pitch
  EXPECT_EQ(channel_table[0].note_period, 7680 - 64 * 60);
  EXPECT_EQ(channel_table[0].note_index, 48);
}

}  // namespace
