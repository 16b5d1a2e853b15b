#pragma once

#include "framework/TList.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <functional>

class ChordProgression;
class ChordProgressionRule;
class UIChordButton;
class UIChordSettings;

// The record of one set of chord buttons a view shows: the settings they share, the buttons in display
// order, the selection, the chord the comparing colour modes measure against, the scale, and the rule set of
// the suggestion colouring. The view owns it; the element tree owns the buttons.
struct UIChordGroup
{
    UIChordSettings* settings = nullptr;
    TList<UIChordButton*> buttons;
    UIChordButton* selected = nullptr;
    // The index of one button in buttons, or -1 for the selected buttons.
    std::function<void(int)> onDelete;
    BasicChord currentChord;
    Scale scale;
    ChordProgressionRule* suggestionRules = nullptr; // not owned; null: no suggestion colouring

    // The first selected button in list order, or null.
    UIChordButton* FirstSelected() const;
};
