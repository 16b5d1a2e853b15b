/*
 * Sets the label, both choices and the help text, but no starting value or callback; those are
 * left to the caller.
 */
#include "ui/controls/CreateYesNoCheckBox.h"

#include "ui/controls/UIUniversalControllerT.h"

UIElement* CreateYesNoCheckBox(const char* label, const char* helpText)
{
    auto* controller = new UIUniversalControllerT<int>(1, UNICTRL_LABEL_IN_CHECKBOX);
    controller->SetLabel(label != nullptr ? label : "");
    controller->AddValue("No", 0)->AddValue("Yes", 1);
    controller->SetHelpText(helpText);
    return controller;
}
