#pragma once

#include "framework/PRandom.h"

#include <cstdint>

class PBuffer;
class PhraseNoteList;

// The non-destructive rhythm-feel options of a phrase definition (and of the MIDI recaster): ten stages of
// offsets, length and rest changes, splits, joins, accents, swing and humanising. Each random stage keeps a
// state of its own, which applying copies and never advances, so the same settings give the same result on
// the same notes. Positions are ticks, 256 per quarter note. Stored as the "!rhy" chunk.
struct GrooveSettings
{
    // Every stage's random state starts from these words.
    static constexpr RandomState kDefaultRandom{0x12345678ABCDEF01ull, 0xBABEFACE12345678ull};
    // Bits 1 and 5: moves or rests of 2 and 6 thirty-second notes.
    static constexpr uint32_t kDefaultDurationMask = 34;

    // What a group keeps when its start moves: 0 its length, 1 length and rest (later groups move too),
    // 2 its end position.
    uint8_t shift_mode = 0;
    uint8_t keep_pre_rest = 0;
    uint8_t include_first = 0;
    uint8_t aux_flag_a = 1; // kept for the file, read by no stage

    // Stage 1: random offsets.
    float offset_amount = 0.0f;
    RandomState offset_random = kDefaultRandom;
    int32_t offset_max = 64;
    uint8_t offset_direction = 0; // 0 earlier, 1 later, 2 random
    int32_t offset_snap = 32;

    // Stage 2: offsets picked from the masks; bit k moves by 32 * (k + 1) ticks.
    float pick_offset_amount = 0.0f;
    RandomState pick_offset_random = kDefaultRandom;
    uint32_t left_offsets = kDefaultDurationMask;
    uint32_t right_offsets = kDefaultDurationMask;

    // Stage 3: lengths.
    uint8_t keep_rests = 1;
    uint8_t aux_flag_b = 1; // kept for the file, read by no stage
    float length_amount = 0.0f;
    RandomState length_random = kDefaultRandom;
    int32_t length_value = 64;
    int32_t length_snap = 32;
    uint8_t length_mode = 0; // 0 set, 1 legato, 2 change, 3 randomize

    // Stages 4 and 5: rests.
    uint8_t adjust_following = 1;
    uint8_t aux_flag_c = 1; // kept for the file, read by no stage
    float rest_amount = 0.0f;
    RandomState rest_random = kDefaultRandom;
    int32_t rest_value = 64;
    int32_t rest_snap = 32;
    uint8_t rest_mode = 0; // 0 set, 1 change, 2 randomize
    float pick_rest_amount = 0.0f;
    RandomState pick_rest_random = kDefaultRandom;
    uint32_t rest_choices = kDefaultDurationMask;

    // Stage 6: splits.
    float split_amount = 0.0f;
    RandomState split_random = kDefaultRandom;
    int32_t split_division = 64;
    uint8_t split_choice = 0; // 0 longest groups first, 1 any group

    // Stage 7: joins.
    float join_amount = 0.0f;
    RandomState join_random = kDefaultRandom;
    uint8_t join_choice = 0; // 0 shortest pairs first, 1 any pair

    // Stage 9: swing ratio, 1.0 straight, meaningful strictly between 0 and 2.
    float swing = 1.0f;
    int32_t swing_division = 256;

    // Stage 8: velocity factors by metric position.
    float accent_quarter = 1.0f;
    float accent_eighth = 1.0f;
    float accent_sixteenth = 1.0f;
    float accent_other = 1.0f; // not stored: a read keeps the current value

    // Stage 10: humanising, 1.0 = 100 %.
    float humanize_position = 0.0f;
    float humanize_length = 0.0f;
    float humanize_velocity = 0.0f;
    RandomState humanize_random = kDefaultRandom;

    // Defaults as above. Also puts the "Left:" and "Right:" option rows back into their own caption column.
    GrooveSettings();

    // Runs the stages over list in place: offsets, picked offsets, lengths, rests, picked rests, splits and
    // joins on the list's note groups, then accents, swing and humanising. Each random stage draws from a
    // copy of its stored state, so the same settings give the same result on the same notes. Default
    // settings move nothing but still turn accent levels into plain velocities.
    void Apply(PhraseNoteList& list) const;

    // Appends the "!rhy" chunk (251 bytes).
    void Flatten(PBuffer* out) const;
    // Reads a "!rhy" chunk at the cursor. 0; -1 at the end of the data, on another tag or a version other
    // than 0, with the settings unchanged. Data that stop early read as zeros from the first field that does
    // not wholly fit; a chunk that stops right after its tag is accepted and reads all zeros.
    int32_t Unflatten(PBuffer* in);

    bool operator==(const GrooveSettings&) const = default;
};
