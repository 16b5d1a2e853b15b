#pragma once

#include "framework/PRandom.h"
#include "framework/PString.h"
#include "model/melody/NoteList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PBuffer;
struct GlobalChordEntry;

// How the motive engine turns one motive's rhythm into a melody: the walk's preferences for steps, leaps,
// repetitions and returns, the allowed degrees and the weights of leaps and scale notes. Stored as "MelO".
struct MelodyOptions
{
    static constexpr int kLeapCount = 11;
    static constexpr int kScaleNoteCount = 12;
    static constexpr int32_t kChunkVersion = 2;
    static constexpr int32_t kDefaultChordOptions = 5;

    struct TimeSignature
    {
        int32_t numerator = 0;
        int32_t denominator = 0;
    };

    // Redraws the options (amount 1 or more) or moves each by a bounded random amount, from rng.
    void Randomize(float amount);

    void Flatten(PBuffer* out) const;
    // 0, or -1 for a wrong tag or version, a missing reserved word or a count that is missing or not above
    // 0. Counts above 11 keep the first 11 values and skip the rest.
    int32_t Unflatten(PBuffer* in);

    float steps = 0.5f;
    int32_t reserved = 4;
    int32_t after_leap = 0;
    float repetition = 0.2f;
    float returning = 0.2f;
    int32_t degree_low = -7;
    int32_t degree_high = 7;
    int32_t scale_size = 7;
    uint32_t start_notes = 0;
    PString formula;
    PString message;
    int32_t chord_options = kDefaultChordOptions;
    const std::vector<GlobalChordEntry>* global_chords = nullptr; // not owned: the editor settings' list
    bool use_global_chords = false;
    TimeSignature signature;
    std::array<float, kLeapCount> leap_up_weights{1.0f, 0.6f, 0.2f};
    std::array<float, kLeapCount> leap_down_weights{1.0f, 0.6f, 0.2f};
    std::array<float, kScaleNoteCount> scale_note_weights{1.0f, 0.5f, 0.9f, 0.5f, 1.0f, 0.6f,
                                                          0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
    RandomState seed{0x12345678969FEB24ull, 0xABCDEF90001DEC17ull};
    RandomState rng{};
};

// How a motive's rhythm is generated: density, the rhythm method and its randomness. Stored as "RhyO".
struct RhythmOptions
{
    static constexpr int32_t kChunkVersion = 2;
    static constexpr int32_t kSubdivision = 0;
    static constexpr int32_t kWeightedRandom = 3;
    static constexpr int32_t kModern = 4;

    // Redraws (amount 1 or more; the method from the program-wide generator) or moves density and
    // randomness by a bounded random amount, from rng.
    void Randomize(float amount);

    void Flatten(PBuffer* out) const;
    // 0, or -1 for a wrong tag or version.
    int32_t Unflatten(PBuffer* in);

    float density = 0.2f;
    int32_t method = kSubdivision;
    float randomness = 0.5f;
    int32_t sixteenths = 1;
    RandomState seed{0x125678BFCDBA8642ull, 0xDEF90ABC87654321ull};
    RandomState rng{};
};

// One motive: its rhythm (and, once generated, pitches) with the options that made them.
struct NoteListWithOptions
{
    explicit NoteListWithOptions(std::unique_ptr<NoteList> list);
    NoteListWithOptions(const NoteListWithOptions& other);
    NoteListWithOptions& operator=(const NoteListWithOptions&) = delete;

    std::unique_ptr<NoteList> notes;
    MelodyOptions melody;
    RhythmOptions rhythm;
    bool generated = false;
};

// The motives in list order, each as its "NLst" (version 2), "RhyO" and "MelO" chunks.
void FlattenMotives(const std::vector<std::unique_ptr<NoteListWithOptions>>& motives, PBuffer* out);
// Reads count motives written so; each starts from a new motive's defaults. 0, or -1 when a chunk is refused.
int32_t UnflattenMotives(std::vector<std::unique_ptr<NoteListWithOptions>>& motives, int32_t count,
                         PBuffer* in);
