#include "ui/controls/UISlider3Control.h"

#include "framework/PMessage.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIElementWindow.h"

namespace
{
constexpr int32_t kVerticalGroup = 2;
} // namespace

UISlider3Control::UISlider3Control(float width, const char* label, const char* format, float minimum,
                                   float maximum, const PMessage* message)
    : UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 64000, 1, 64000, NO_RESIZE, 0)
{
    SetGroupKind(kVerticalGroup);
    innerSlider = new UISliderControl(width, label, "", minimum, maximum, nullptr, nullptr, nullptr, 0);
    innerSlider->SetFormats(label, format);
    innerSlider->plainCallback = &UISlider3Control::Forward;
    innerSlider->SetUserData(this);
    innerSlider->SetStyle(slider_style::kThreeParts, 0, 0);
    innerSlider->twoSided = true;
    AddChild(innerSlider);
    if (message != nullptr)
    {
        fMessage = std::make_unique<PMessage>(*message);
        fMessage->AddPointer("slidercontrol", this);
    }
    fPreferredBarWidth = width >= 40 ? width : 260;
    CalculateLimits();
}

UISlider3Control::~UISlider3Control() = default;

void UISlider3Control::SetValue(float value)
{
    innerSlider->SetValue(value, 3);
}

float UISlider3Control::Value1() const
{
    return innerSlider->GetValue();
}

float UISlider3Control::Value2() const
{
    return innerSlider->GetSecondValue();
}

float UISlider3Control::Value3() const
{
    return innerSlider->Maximum() - Value1() - Value2();
}

void UISlider3Control::CalculateLimits()
{
    fPreferredWidth = fPreferredBarWidth;
    ApplyLimitsAndRules();
}

void UISlider3Control::Forward(UISliderControl* inner, ui_action action, float, int32_t)
{
    auto* self = static_cast<UISlider3Control*>(inner->GetUserData());
    if (self == nullptr) return;
    if (self->changeCallback) self->changeCallback(self, action & 0x7F);
    if (self->fWindow == nullptr || !self->fMessage) return;
    PMessage& message = *self->fMessage;
    message.SetFloat("value1", self->Value1());
    message.SetFloat("value2", self->Value2());
    message.SetFloat("value3", self->Value3());
    message.SetInt32("event", action);
    if (message.target == nullptr && message.callback == nullptr) message.target = inner->GetContext();
    self->fWindow->PostToLooper(message);
}
