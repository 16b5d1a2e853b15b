#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Frames × bins of float activations, one row per frame.
struct ActivationMatrix
{
    int32_t frames = 0;
    int32_t bins = 0;
    std::vector<float> values;

    ActivationMatrix() = default;
    ActivationMatrix(int32_t frameCount, int32_t binCount)
        : frames(frameCount), bins(binCount), values(static_cast<size_t>(frameCount) * binCount, 0.0f)
    {
    }
    float& At(int32_t t, int32_t b) { return values[static_cast<size_t>(t) * bins + b]; }
    float At(int32_t t, int32_t b) const { return values[static_cast<size_t>(t) * bins + b]; }
};

// The note and onset matrices have 88 bins (bin b is MIDI note b + 21), the contour matrix 264 (three per
// semitone, 3·(note − 21) at the note's centre). Frames are 256 samples at 22050 Hz.
constexpr int32_t kNoteBins = 88;
constexpr int32_t kContourBins = 264;
constexpr double kSecondsPerActivationFrame = 256.0 / 22050.0;

struct NoteExtractionParams
{
    float onsetThreshold = 0.5f;
    float frameThreshold = 0.3f;
    int32_t minimumNoteLength = 11; // frames; a note must be longer than this
    bool inferOnsets = true;
    float highestFrequency = -1; // Hz, -1 for no limit
    float lowestFrequency = -1;
    bool melodyTrick = true;
    int32_t pitchBendMode = 2; // 0 none, 1 overlapping notes lose theirs, 2 every note
    int32_t energyTolerance = 11;
};

struct NoteEvent
{
    double startTime = 0;
    double endTime = 0;
    int32_t startFrame = 0;
    int32_t endFrame = 0; // exclusive
    int32_t pitch = 0;
    double amplitude = 0;
    std::vector<int32_t> bends; // thirds of a semitone from the pitch, one per frame
};

// For every frame, the bend each of the 88 notes takes there (thirds of a semitone from the note, as
// ComputePitchBends finds them in the contour): 88 bytes a frame in place of the contour's 264 floats, so
// that a long take's bends are found again without keeping its contour.
struct PitchBendTable
{
    int32_t frames = 0;
    std::vector<int8_t> bends;

    // The bends of rows more contour rows (264 floats each), after those already in the table.
    void Append(const float* contourRows, int32_t rows);
    int32_t At(int32_t t, int32_t bin) const { return bends[static_cast<size_t>(t) * kNoteBins + bin]; }
};

// Note events from the matrices. work is the remaining energy; with copyNotes it starts as a copy of notes.
// contour may be null when no bends are wanted.
void ExtractNoteEvents(ActivationMatrix& work, std::vector<NoteEvent>& result, const ActivationMatrix& notes,
                       const ActivationMatrix& onsets, const ActivationMatrix* contour,
                       const NoteExtractionParams& params, bool copyNotes);
// The same with the bends read from a table (null for none).
void ExtractNoteEvents(ActivationMatrix& work, std::vector<NoteEvent>& result, const ActivationMatrix& notes,
                       const ActivationMatrix& onsets, const PitchBendTable* bends,
                       const NoteExtractionParams& params, bool copyNotes);
void ComputePitchBends(std::vector<NoteEvent>& notes, const ActivationMatrix& contour);
void ComputePitchBends(std::vector<NoteEvent>& notes, const PitchBendTable& bends);
void ClearOverlappingBends(std::vector<NoteEvent>& notes);
