#pragma once

#include "ui/toolkit/UIButton.h"

// A button preset as a check box or a radio button (which a click never turns off).
class UICheckBox : public UIButton
{
public:
    UICheckBox(const char* label, const PMessage* message, MouseDownHook hook, bool radio);
    UICheckBox(const char* label, uint32_t what, MouseDownHook hook, bool radio);

private:
    void SetUpKind(bool radio);
};
