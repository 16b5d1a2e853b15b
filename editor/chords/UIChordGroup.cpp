#include "editor/chords/UIChordGroup.h"

#include "editor/chords/UIChordButton.h"
#include "theory/ChordProgression.h"

UIChordButton* UIChordGroup::FirstSelected() const
{
    for (UIChordButton* button : buttons)
        if (button->IsSelected()) return button;
    return nullptr;
}
