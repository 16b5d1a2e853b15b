#pragma once

class UIElement;

// A check box with the label beside its box for an option that is "No" (0) or "Yes" (1): a choice
// controller of kind 1 (UIUniversalControllerT<int>) with the help text. A null label is empty.
UIElement* CreateYesNoCheckBox(const char* label, const char* helpText);
