// The lamp's choreography as data: the 28 jump sequences in play order and
// the heading and head-pitch angle tracks.
#include <cstring>

#include "scene/lamp_motion.h"

namespace {

constexpr double PI = 3.141592653589793;

// Key lists; several sequences play the same list.
const JumpKey keys_0[] = {{20, {0.2, 0.8}}, {20, {0.2, 1.4}}, {12, {0.2, 0.8}}, {12, {0.2, 1.4}}};
// A key is a duration in ticks and the arm-top position to reach, relative to the foot, as
// (forward, up). With a single key, lamp_load_key goes straight to the sequence's end tangent.
const JumpKey keys_1[] = {{6, {0.4, 1.4}}};
const JumpKey keys_2[] = {{6, {0.4, 1.4}}};
const JumpKey keys_3[] = {{6, {0.4, 1.3}}};
// The repeated target (0.3, 1) is not a standstill: the tangents at both ends come from the
// neighbouring keys, so the top swings away and back during those 12 ticks.
const JumpKey keys_4[] = {{6, {0, 0.7}}, {6, {0.3, 1}}, {12, {0.3, 1}}, {6, {-0.3, 0.9}}, {6, {0.3, 1.4}}};
const JumpKey keys_5[] = {{6, {0.4, 1.4}}};
const JumpKey keys_6[] = {{6, {0, 1}}, {6, {0.5, 0.7}}, {12, {1.1, -0.4}}, {12, {0.7, 1.2}}, {6, {0.6, 1.2}}};
const JumpKey keys_7[] = {{6, {0.4, 1.4}}};
const JumpKey keys_8[] = {{6, {0.6, 1}}};
const JumpKey keys_9[] = {{6, {0.4, 1.4}}};
const JumpKey keys_10[] = {{6, {0.2, 1.3}}, {20, {0, 1.1}}, {6, {0.4, 1.4}}};
const JumpKey keys_11[] = {{6, {0.4, 1.4}}};
const JumpKey keys_12[] = {{6, {0.2, 1.3}}, {46, {0, 1.45}}, {6, {0.4, 0.6}}, {20, {0.4, 0.6}}, {6, {0.4, 1.3}}};
const JumpKey keys_13[] = {{6, {0.4, 1.3}}};
const JumpKey keys_14[] = {{6, {0, 0.7}}, {6, {0.3, 1}}, {12, {0.3, 1}}, {6, {-0.3, 0.9}}, {6, {0.3, 1.4}}};
const JumpKey keys_15[] = {{6, {0.4, 1.4}}};
const JumpKey keys_16[] = {{6, {0.2, 1.3}}, {20, {0, 1.1}}, {6, {0.4, 1.4}}};
const JumpKey keys_17[] = {{6, {0.4, 1.4}}};
const JumpKey keys_18[] = {{6, {0.4, 1.4}}};
const JumpKey keys_19[] = {{6, {0.4, 1.4}}};
const JumpKey keys_20[] = {{6, {0.4, 1.4}}};
const JumpKey keys_21[] = {{6, {0, 0.7}}, {6, {0.3, 1}}, {12, {0.3, 1}}, {6, {-0.3, 0.9}}, {6, {0.3, 1.4}}};
const JumpKey keys_22[] = {{6, {0.4, 1.4}}};
const JumpKey keys_23[] = {{6, {0.4, 1.4}}};
const JumpKey keys_24[] = {{6, {0.4, 1.4}}};
const JumpKey keys_25[] = {{6, {0.4, 1.4}}};
const JumpKey keys_26[] = {{6, {0.2, 1.3}}, {46, {0, 1.45}}, {6, {0.4, 0.6}}, {20, {0.4, 0.6}}, {6, {0.4, 1.3}}};
// One segment of 16777215 ticks: until it runs out the lamp does not take off again, and the
// sequence pointer does not step past this last entry.
const JumpKey keys_27[] = {{16777215, {0, 0}}};

// The key count comes from the array itself, so k must be an array, not a pointer. (f, u) is the
// tangent at take-off per whole last segment: (0.3, 1.5) over 6 ticks leaves at about 0.05 forward
// and 0.25 up per tick.
#define SEQ(k, f, u) {static_cast<int32_t>(sizeof(k) / sizeof(k[0])), k, {f, u}}

// The sequences as they stand before the show consumes them.
const JumpSequence jump_sequences_initial[JUMP_SEQUENCE_COUNT] = {
    SEQ(keys_0, 0.1, 3),    SEQ(keys_1, 0.3, 1.5),  SEQ(keys_2, 0.3, 1),    SEQ(keys_3, 0.2, 2),
    SEQ(keys_4, 1, 5),      SEQ(keys_5, 0, 0.9),    SEQ(keys_6, 1.8, 4.5),  SEQ(keys_7, 0, 0.9),
    SEQ(keys_8, 1.5, 3),    SEQ(keys_9, 0.3, 1),    SEQ(keys_10, 0.3, 1.3), SEQ(keys_11, 0.3, 1),
    SEQ(keys_12, 0.3, 1),   SEQ(keys_13, 0.2, 2),   SEQ(keys_14, 1, 5),     SEQ(keys_15, 0, 1.5),
    SEQ(keys_16, 1, 3),     SEQ(keys_17, 0.3, 2.3), SEQ(keys_18, 0.3, 2.3), SEQ(keys_19, 0.3, 2.3),
    SEQ(keys_20, 0.5, 3),   SEQ(keys_21, 1, 6),     SEQ(keys_22, 0.3, 2),   SEQ(keys_23, 1, 2),
    SEQ(keys_24, 0.3, 1),   SEQ(keys_25, 0.3, 2),   SEQ(keys_26, 0.3, 2),   SEQ(keys_27, 0, 0),
};

#undef SEQ

}  // namespace

// Working copy, which lamp_load_key eats up by lowering count and advancing keys. It is
// zero-filled until jump_tables_reset runs, so that must come before the first lamp_step.
JumpSequence jump_sequences[JUMP_SEQUENCE_COUNT];

// Pairs of (angle, time) with strictly rising times, as angle_key_eval divides by their
// difference. Angles accumulate beyond a full turn: -2.81 pi instead of -0.81 pi keeps the lamp
// turning the same way. Equal neighbours hold the heading.
const AngleKey heading_keys[HEADING_KEY_COUNT] = {
    {0, 0},
    {0, 33312},
    {0.37 * PI, 37312},
    {0.37 * PI, 46312},
    {-0.1 * PI, 50312},
    {-0.3 * PI, 57312},
    {-0.3 * PI, 63000},
    {-0.6 * PI, 65000},
    {-0.6 * PI, 68000},
    {-1.4 * PI, 84000},
    {-1.4 * PI, 109000},
    {-2 * PI, 113000},
    {-2 * PI, 129000},
    {-2.81 * PI, 136000},
    {-2.81 * PI, 16777215},
};

// Angle above the heading direction; past 0.5 pi the head tips over backwards, since cos(0.8 pi)
// is about -0.81. The far last time keeps the cursor inside the table.
const AngleKey pitch_keys[PITCH_KEY_COUNT] = {
    {0.2 * PI, 0},
    {0.2 * PI, 32312},
    {0.8 * PI, 34312},
    {0.8 * PI, 37312},
    {0, 39312},
    {0, 78000},
    {0.9 * PI, 88000},
    {0.9 * PI, 95000},
    {0, 100000},
    {0, 112000},
    {0.4 * PI, 116000},
    {0.4 * PI, 16777215},
};

// Copies the key pointers, not the key lists, which are constant and shared. A pointer into the
// table must be rewound as well, as lamp_reset does.
void jump_tables_reset() { std::memcpy(jump_sequences, jump_sequences_initial, sizeof(jump_sequences)); }
