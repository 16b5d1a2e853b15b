#pragma once

#include "ui/toolkit/UIButton.h"

// A button preset as a check box, a radio button (which a click never turns off) or a labelled check box
// whose caption ends in a colon and stands before the box.
class UICheckBox : public UIButton
{
public:
    UICheckBox(const char* label, const PMessage* message, MouseDownHook hook, bool radio);
    UICheckBox(const char* label, uint32_t what, MouseDownHook hook, bool radio);
    // The labelled check box: the box starts at least minimumInset units from the left.
    UICheckBox(float minimumInset, const char* text, const PMessage* message);

private:
    void SetUpKind(bool radio);
};
