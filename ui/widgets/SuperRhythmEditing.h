#pragma once

#include "generate/generators/RhythmLabModel.h"
#include "model/phrase/PhraseNoteList.h"

#include <cstdint>
#include <functional>
#include <vector>

// One point of a super-rhythm curve: a note's start, the shown quantity (0..1, or -1..1 for timing), the
// other three quantities, and the note it stands for (its source rhythm and its index there).
struct rhythm_curve_point
{
    int32_t tick = 0;
    float value = 0;
    float aux[3] = {0, 0, 0};
    bool selected = false;
    int8_t source = 0;
    int32_t index = 0;
};

// What the super-rhythm editor does to a Rhythm Lab model, without its curve lanes: which rhythm and which
// quantity are shown as curve points, the points written back into the notes, the two operators, the
// combined result with its empty-result warning and the note-count range, the expectedness and dropped
// phrases. Every change calls the change function (the owner regenerates the phrase and records the undo
// step), so that no change is lost from the history.
class SuperRhythmEditing
{
public:
    enum DisplayMode : int8_t
    {
        kAccents = 0,
        kWeights = 1,
        kTiming = 2,
        kLength = 3,
    };

    SuperRhythmEditing(SuperRhythm* record, std::function<void(bool newSeed)> changed);

    // The points of a note list in a display mode. Accent codes (-1, -2, -3) are written back into the notes
    // as the velocities they stand for (127, 100, 76).
    static std::vector<rhythm_curve_point> FillCurve(PhraseNoteList& notes, int mode, int8_t source);
    // The selected rhythm's points in the current mode.
    std::vector<rhythm_curve_point> RhythmCurve();
    // The result's points in the current mode.
    std::vector<rhythm_curve_point> ResultCurve();

    // The selected rhythm is made anew from edited points.
    void ApplyRhythmCurve(const std::vector<rhythm_curve_point>& points);
    // Edited result points go back into the notes they came from.
    void ApplyResultCurve(const std::vector<rhythm_curve_point>& points);

    void SelectRhythm(int rhythm);
    void SetDisplayMode(int mode);
    void SetOperator(int which, uint8_t value);
    void SetExpectedness(float value);
    // At the release of the note-count slider: past the result's size it means every note (0, "MAX").
    void ReleaseNoteCount(int value);
    // A phrase dropped on the rhythm lane becomes the selected rhythm's pattern; an empty one is ignored.
    bool DropPhrase(const PhraseNoteList& phrase);
    void Regenerate();

    // Recomputes the result (without the expectedness), the warning and the note-count range.
    void UpdateResult(bool regenerate);

    int SelectedRhythm() const { return fSelected; }
    int DisplayModeValue() const { return fMode; }
    const PhraseNoteList& Result() const { return fResult; }
    bool ShowsWarning() const { return fWarning; }
    bool ShowsResultLane() const { return fRecord->operators[0] != 0 || fRecord->operators[1] != 0; }
    int NoteCountMaximum() const { return fNoteCountMaximum; }
    // What the note-count slider shows: the note count, or the top of its range for MAX.
    int NoteCountShown() const;
    // Timing uses -1..1, every other quantity 0..1.
    float CurveMinimum() const { return fMode == kTiming ? -1.0f : 0.0f; }

private:
    SuperRhythm* fRecord;
    std::function<void(bool)> fChanged;
    PhraseNoteList fResult{PhraseNoteList::kEmpty};
    int fSelected = 0;
    int fMode = kAccents;
    bool fWarning = false;
    int fNoteCountMaximum = 1;
};
