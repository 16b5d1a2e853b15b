#pragma once

#include "framework/PString.h"
#include "model/phrase/PhraseNoteList.h"

#include <cstdint>

class RecastEngine;

// One drag of a note tool of the recaster, from the press to the release: what the tool does for each
// mouse position and the text that follows the mouse. Every step works on the notes as they were at the
// press (the quantise amount re-runs the quantisation from its frozen input), so dragging back and forth
// ends where the mouse ends.
class RecastToolDrag
{
public:
    enum class Tool
    {
        kQuantizeAmount,
        kTranspose,
        kVelocity,
        kLength,
    };

    // The press: the tool's algorithm becomes current and the notes are kept. ctrl sets (velocity, length)
    // or transposes by semitones instead of scale steps.
    RecastToolDrag(RecastEngine& engine, Tool tool, bool ctrl);
    // The mouse is up pixels above the press (negative below). Whether the notes changed.
    bool Step(int32_t up);
    // The release: the result becomes one step of the history (nothing when no step changed a note).
    void Finish();
    // The text shown beside the button.
    const PString& Text() const { return fText; }
    // The value the last step applied: steps, velocity value, 1/32 notes, or the amount in percent.
    int32_t Value() const { return fLast; }

    // "+2 scale steps", "-1 semitone".
    static PString StepText(int32_t steps, bool chromatic);

private:
    RecastEngine& fEngine;
    Tool fTool;
    bool fCtrl;
    bool fAnySelected = false;
    bool fChanged = false;
    float fAmountAtPress = 1.0f;
    int32_t fLast = 0;
    PhraseNoteList fPressed{PhraseNoteList::kEmpty};
    PString fText;
};
