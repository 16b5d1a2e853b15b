#pragma once

#include "framework/PString.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PFormattedText;

// An integer between two bounds shown as bare formatted text ("3 Bars"), changed by a vertical drag, the
// wheel, or a double-click and typing. The text is made plural unless the value is 1 or -1.
class UIGenericValueController : public UIElement
{
public:
    UIGenericValueController(int minValue, int maxValue, const char* format);
    ~UIGenericValueController() override;

    // Clamps, shows and reports the value (onChange).
    void SetValue(int value);
    int GetValue() const { return fCurrent; }
    PRect GetLabelRect();
    // The text of a value under the format and the plural rule.
    PString TextOf(int value) const;
    const PString& ShownText() const;
    bool IsHovered() const { return fHovered; }

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint where, UITransitMode transit, PMessage* dragged) override;
    void MouseWheel(PPoint where, float delta, int modifiers) override;
    void CalculateLimits() override;

    static constexpr uint32_t kPluralOption = 0x1;

    int fStep = 1;
    uint32_t fOptions = kPluralOption;
    std::function<void(UIGenericValueController*)> fOnChange;

private:
    int fCurrent = 0;
    int fMinValue;
    int fMaxValue;
    PString fFormat;
    std::unique_ptr<PFormattedText> fLabel;
    bool fHovered = false;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
