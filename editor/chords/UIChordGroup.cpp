#include "editor/chords/UIChordGroup.h"

#include "editor/chords/UIChordButton.h"
#include "theory/ChordProgression.h"

void UIChordGroup::CollectChords(ChordProgression* out) const
{
    if (out == nullptr) return;
    out->chords.MakeEmpty();
    for (UIChordButton* button : buttons)
        out->InsertChord(button->chord, out->CountChords());
}

UIChordButton* UIChordGroup::FirstSelected() const
{
    for (UIChordButton* button : buttons)
        if (button->IsSelected()) return button;
    return nullptr;
}
