#include "ui/toolkit/UICheckBox.h"

UICheckBox::UICheckBox(const char* label, const PMessage* message, MouseDownHook hook, bool radio)
    : UIButton(label, message, hook)
{
    SetUpKind(radio);
}

UICheckBox::UICheckBox(const char* label, uint32_t what, MouseDownHook hook, bool radio)
    : UIButton(label, what, hook)
{
    SetUpKind(radio);
}

void UICheckBox::SetUpKind(bool radio)
{
    fWeight = NO_RESIZE;
    fOrtho = 0;
    fOnFillToken = 0xC00000;
    fBehaviour = radio ? UIB_STAYS_ON : UIB_TOGGLE;
    fStyle = radio ? button_style::kRadio : button_style::kCheckBox;
    fFlags |= UI_ADJUST_MAXIMUM_WIDTH | UI_ADJUST_MAXIMUM_HEIGHT | (radio ? UI_RADIO_BUTTON : 0);
}
