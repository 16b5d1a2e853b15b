#pragma once

#include <functional>

class PhraseController;
class PhraseParameter;
class UIElement;

// The "Slice Phrase" variation's own editor inside its row's parameter panel: the slicing settings, the
// formula as one button per slice position (click to replace, Ctrl-click to mute, right-click to lock) and a
// "Reset Order" link. Every edit is written into the controller, then changed is called (it may be empty);
// after an edit that needs a new formula the editor waits up to about 400 ms for the variation's run to take
// the request, then redraws the slice buttons from the stored formula. The elements belong to parent; the
// controller must outlive them. Window thread only.
void CreatePhraseSlicerEditor(UIElement* parent, PhraseController* controller, std::function<void()> changed);

// For "RND!": announces a new slice order through the editor that shows formula (asks for it, waits for the
// run, redraws). False when no slicer editor shows that parameter.
bool RegeneratePhraseSlicer(PhraseParameter& formula);
