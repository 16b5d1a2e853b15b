#pragma once

#include "ui/controls/UIAction.h"
#include "ui/toolkit/UIElement.h"

#include <functional>
#include <memory>

class PMessage;
class UISliderControl;

// One span divided into three consecutive amounts by two borders: the first amount is measured from the left
// end, the second from the right end, the third is what lies between. A group around one two-sided bar
// slider (three-part style) whose every change it forwards to its own callback and, with a message template,
// posts as "value1", "value2", "value3" and "event".
class UISlider3Control : public UIElement
{
public:
    UISlider3Control(float width, const char* label, const char* format, float minimum, float maximum,
                     const PMessage* message);
    ~UISlider3Control() override;

    // The first amount, clamped; no callback and no message. The second is set on the inner slider
    // (SetSecondValue).
    void SetValue(float value);
    void CalculateLimits() override;

    // The three amounts as the message carries them.
    float Value1() const;
    float Value2() const;
    float Value3() const;
    const PMessage* Message() const { return fMessage.get(); }

    // The bar; owned by the element tree.
    UISliderControl* innerSlider = nullptr;
    // (three-value slider, action without the second-value bit).
    std::function<void(UISlider3Control*, int)> changeCallback;

private:
    static void Forward(UISliderControl* inner, ui_action action, float value, int32_t);

    float fPreferredBarWidth = 260;
    std::unique_ptr<PMessage> fMessage;
};
