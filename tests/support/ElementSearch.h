#pragma once

// Looking up the controls of a built element tree, as a user finds them: by what they show.
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"

// The first button at or below element, depth first, whose label is label; null when none.
inline UIButton* FindButtonLabelled(UIElement* element, const char* label)
{
    if (element == nullptr) return nullptr;
    if (auto* button = dynamic_cast<UIButton*>(element); button != nullptr && button->Label().View() == label)
        return button;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIButton* found = FindButtonLabelled(element->ChildAt(i), label)) return found;
    return nullptr;
}
