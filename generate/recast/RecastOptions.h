#pragma once

#include <algorithm>
#include <cstdint>

// The options the recaster's algorithms read, with the values a new recaster starts with. The option pages
// set them and the recaster's state keeps them between sessions; the algorithms only read them (except that
// RandomizePitches turns two empty offset masks into the default ones).
struct RecastOptions
{
    // ---- rhythm
    int16_t fRhythmRepetition = 2; // repetition period in bars, 0 none
    int16_t fEventLengthMode = 0;  // recast_length_mode
    int16_t fRhythmSkip = 0;       // events skipped at the start of a dropped rhythm
    float fRhythmRandomness = 0.5f;
    int32_t fSubdivisionMode = 0;
    int32_t fEuclideanOffset = 0;
    int16_t fModernDivision = 1;
    int16_t fModernLengths = 30;
    int16_t fModernEventLength = 2;
    int16_t fOrderChange = 0; // 0 keep the order, 1 swap neighbours, 2 swap any two
    int16_t fOrderChangeCount = 1;
    int16_t fPairNoteAndRest = 0;
    int16_t fSliceCount = 8;
    int32_t fSliceBoundary = 512;
    int16_t fSliceSteps = 4;
    int16_t fSliceNoteMode = 1;
    int16_t fDisplaceDirection = 0; // 0 left, 1 right, 2 either, drawn per displacement
    int16_t fDisplaceScope = 0;     // 0 a range of notes, otherwise a single note
    int16_t fDisplaceCount = 1;
    int32_t fDisplaceOffset = 0; // 0 automatic

    // ---- melody and shape
    float fStepLeapRatio = 0.7f;
    float fRepetitionProbability = 0.1f;
    float fExpectedMovement = 0.0f;
    int32_t fAfterLeap = 0;
    int32_t fAllowedMotion = 0x1FE1FE;
    int32_t fMelodyLow = 48;
    int32_t fMelodyHigh = 72;
    int16_t fMelodyChordNotes = 127;
    int16_t fPitchRandomCount = 3; // 0 every candidate
    int16_t fPitchChromatic = 0;   // 0 scale steps, otherwise semitones
    int16_t fPitchOffsetsUp = 3;   // bit k-1: +k
    int16_t fPitchOffsetsDown = 3; // bit k: -(k+1)
    int16_t fConnectCount = 1;
    int16_t fConnectPosition = 1;
    int32_t fConnectLength = 256;
    int16_t fShortNoteThreshold = 1; // in 1/32 notes

    // ---- chords and voicing
    int16_t fChordNoteLow = 31;
    int16_t fChordNoteHigh = 67;
    int16_t fAllowRepeatedChordNote = 0;
    int16_t fMinChordNoteDistance = 3;
    float fVoicingDensity = 0.5f;
    float fVoicingRange = 0.5f;
    int16_t fProgressionChordCount = 4; // 0 the current number of chords
    int16_t fNewChordCount = 1;

    // ---- timing and accents
    int16_t fStrongAccent = 90; // percent of 127
    int16_t fWeakAccent = 60;
    int16_t fAccentEvery = 4;
    int16_t fAccentUnit = 0; // 0 beat, 1 rhythm event
    int16_t fAccentRandomPerNote = 0;
    float fAccentRandomAmount = 0.5f;
    float fTempo = 120.0f;

    // ---- note tools
    int32_t fQuantizeDivision = -1; // index of the quantise division, -1 off
    float fQuantizeAmount = 1.0f;   // how far notes move towards the grid, 0 … 1

    // Stored with the others and read back as they were; no operation reads them yet.
    float fAccentSpare = 32.0f;
    float fSliceSpare[2] = {0.0f, 0.0f};

    // A stored state may hold any numbers; reading one brings those the rhythm page offers as choices into
    // their range (and the page does again before it shows them), so that its buttons run what its choices
    // say.
    void ClampRhythmChoices()
    {
        fOrderChange = std::clamp<int16_t>(fOrderChange, 0, 2);
        fOrderChangeCount = std::clamp<int16_t>(fOrderChangeCount, 1, 10);
        fPairNoteAndRest = std::clamp<int16_t>(fPairNoteAndRest, 0, 1);
        fDisplaceCount = std::clamp<int16_t>(fDisplaceCount, 1, 4);
        fSliceSteps = std::clamp<int16_t>(fSliceSteps, 1, 50);
        fModernDivision = std::clamp<int16_t>(fModernDivision, 0, 3);
    }
};

// How a note's length follows when it moves onto a new rhythm event.
namespace recast_length_mode
{
inline constexpr int kScale = 0;     // scaled by new event length over old event length
inline constexpr int kShorten = 1;   // cut to the new event's length when that is shorter
inline constexpr int kKeep = 2;      // unchanged
inline constexpr int kFromEvent = 3; // the new event's length
} // namespace recast_length_mode

// The recaster's algorithm numbers: what the current algorithm is, so that a re-run knows what to repeat.
namespace recast_algorithm
{
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kQuantise = 1;
inline constexpr int32_t kTranspose = 2;
inline constexpr int32_t kMirrorTime = 3;
inline constexpr int32_t kMirrorPitch = 4;
inline constexpr int32_t kVelocityTool = 5;
inline constexpr int32_t kLengthTool = 6;
inline constexpr int32_t kManualEdit = 7;
inline constexpr int32_t kNoteClick = 8;
inline constexpr int32_t kLock = 9;
inline constexpr int32_t kVoicing = 10;
inline constexpr int32_t kExtendVoicingDown = 12;
inline constexpr int32_t kNewChords = 13;
inline constexpr int32_t kUnlock = 19;
inline constexpr int32_t kDisplacement = 20;
inline constexpr int32_t kRhythm = 21;
inline constexpr int32_t kDroppedRhythm = 22;
inline constexpr int32_t kRandomAccents = 24;
inline constexpr int32_t kSetAccents = 25;
inline constexpr int32_t kSlice = 26;
inline constexpr int32_t kRandomPitches = 30;
inline constexpr int32_t kContour = 31;
inline constexpr int32_t kFlattenContour = 32;
inline constexpr int32_t kConnectingNotes = 33;
inline constexpr int32_t kRemoveShortNotes = 34;
inline constexpr int32_t kMonophonic = 35;
inline constexpr int32_t kBeatTiming = 40;
inline constexpr int32_t kGroove = 50;
inline constexpr int32_t kMelody = 60;
} // namespace recast_algorithm
