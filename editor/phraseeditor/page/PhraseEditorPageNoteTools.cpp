// The tools row of the phrase editor page on the working notes: selection by kind or length, note mapping,
// mirrors, the wheel steps of the drag tools and the automatic selection. Each change is one undo step.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UINoteInspector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/page/PhraseEditorPageTools.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"

namespace
{
// The wheel handlers look only at the sign of their direction, so one call moves by exactly one
// step: a direction of 3 adds 8, and -1 takes 8 away.
constexpr int32_t kWheelVelocityStep = 8;
constexpr int32_t kWheelLengthStep = 32;
} // namespace

// Called by the tools once they have changed the note list and before they store the undo step, so
// pitches are resolved again over the working length before the piano roll repaints. The tools
// that alter velocities pass true, because the CC editor has to be refreshed as well.
void PhraseEditorPage::RefreshAfterTool(bool velocities)
{
    if (!fWork) return;
    ResolveWorkingPitches(fWork->length);
    if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
    if (velocities && fCCEditor != nullptr) fCCEditor->RefreshPhrase();
}

void PhraseEditorPage::SelectNotesByMenuCode(uint32_t code)
{
    if (!fWork || fPianoRoll == nullptr) return;
    // Clearing first makes the rule's result replace the earlier selection instead of adding to
    // it.
    fPianoRoll->DeselectAll();
    fPianoRoll->SelectNotesByRule(code);
    SelectionFollowUp(-1);
    RefreshPhraseEditorHarmony();
}

void PhraseEditorPage::ChangeNoteMapping(int32_t kind)
{
    // The choice is kept in the editor's options even when no phrase is open; only the rewriting
    // of notes below needs one.
    fEditor.Options().phraseEditorAlgorithm = kind;
    if (!fWork) return;
    const Scale scale = PageScale();
    const BasicChord chord = ToolChord();
    for (PhraseNoteEvent& note : fWork->edit_notes.events)
    {
        if (note.IsDeleted() || (note.flags & PhraseNoteEvent::kSelected) == 0) continue;
        // The note's own rendered pitch is passed in, so the selected note is described anew in
        // the chosen kind from the pitch it has now, against the page's chord and scale.
        phrase_note_tools::Redescribe(note, kind, note.note_rendered, chord, scale);
    }
    if (fNoteInspector != nullptr) fNoteInspector->Refresh();
    RefreshPhraseEditorHarmony();
    StorePhraseEditorStep();
}

void PhraseEditorPage::MirrorSelectionHorizontally()
{
    // Leaving on an empty list also skips the store at the end, so a tool used on an empty phrase
    // adds no undo step. The tools below begin the same way.
    if (!fWork || fWork->edit_notes.CountEvents() == 0) return;
    phrase_note_tools::MirrorHorizontally(fWork->edit_notes, fWork->length);
    RefreshAfterTool(false);
    StorePhraseEditorStep();
}

void PhraseEditorPage::MirrorSelectionVertically(bool chromatic)
{
    if (!fWork || fWork->edit_notes.CountEvents() == 0) return;
    const Scale scale = PageScale();
    const BasicChord chord = ToolChord();
    phrase_note_tools::MirrorVertically(fWork->edit_notes, chromatic, chord, scale);
    RefreshAfterTool(false);
    StorePhraseEditorStep();
}

void PhraseEditorPage::WheelTranspose(int direction, bool chromatic)
{
    if (!fWork || fWork->edit_notes.CountEvents() == 0) return;
    const Scale scale = PageScale();
    const BasicChord chord = ToolChord();
    phrase_note_tools::Transpose(fWork->edit_notes, direction > 0 ? 1 : -1, chromatic, chord, scale);
    RefreshAfterTool(false);
    StorePhraseEditorStep();
}

void PhraseEditorPage::WheelVelocity(int direction)
{
    if (!fWork || fWork->edit_notes.CountEvents() == 0) return;
    phrase_note_tools::AddVelocity(fWork->edit_notes,
                                   direction > 0 ? kWheelVelocityStep : -kWheelVelocityStep);
    RefreshAfterTool(true);
    StorePhraseEditorStep();
}

void PhraseEditorPage::WheelLength(int direction)
{
    if (!fWork || fWork->edit_notes.CountEvents() == 0) return;
    phrase_note_tools::AddLength(fWork->edit_notes, direction > 0 ? kWheelLengthStep : -kWheelLengthStep);
    RefreshAfterTool(false);
    StorePhraseEditorStep();
}

void PhraseEditorPage::SetTargetVelocitiesTo100()
{
    if (!fWork || fWork->edit_notes.CountEvents() == 0) return;
    phrase_note_tools::SetVelocities(fWork->edit_notes, 100);
    RefreshAfterTool(true);
    StorePhraseEditorStep();
}

void PhraseEditorPage::SetTargetLengthsToMaximum()
{
    if (!fWork || fWork->edit_notes.CountEvents() == 0) return;
    // MaximiseLengths receives only the note list, so the list must carry the phrase's current
    // length before the call.
    fWork->edit_notes.length = fWork->length;
    phrase_note_tools::MaximiseLengths(fWork->edit_notes);
    RefreshAfterTool(false);
    StorePhraseEditorStep();
}

// Widens a selection that has just changed, according to autoSelectBits; zero turns this off. It
// repaints only when ExtendSelection returns true, and stores no undo step.
void PhraseEditorPage::AutoSelectAfterSelectionChange()
{
    if (!fWork || autoSelectBits == 0) return;
    if (phrase_note_tools::ExtendSelection(fWork->edit_notes, autoSelectBits) && fPianoRoll != nullptr)
        fPianoRoll->Invalidate();
}
