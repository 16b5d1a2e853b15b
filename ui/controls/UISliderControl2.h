#pragma once

#include "framework/PString.h"
#include "ui/controls/UIAction.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIBackground.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class PFormattedText;

// Writes the value text for a first value itself; false leaves it to the display format.
using SliderTextCallback = std::function<bool(char* text, size_t size, float value)>;

// The compact slider of the widget toolkit: a bar one text line thick showing a value, or a range of two
// (flag 0x40), between a minimum and a maximum; horizontal, or vertical with flag 0x20. Changed by clicks,
// drags, the wheel and a typed number after a double click; every change reaches the change callback with
// its ui_action. The descriptor factories make it for slider descriptors.
class UISliderControl2 : public UIBackground
{
public:
    UISliderControl2(const char* name, const char* format, float minimum, float maximum,
                     const char* leftCaption, const char* rightCaption, uint32_t flags);
    ~UISliderControl2() override;

    void SetCaptions(const char* left, const char* right);
    // Clamped, not snapped to the step; no callback.
    void SetValue(float value);
    // New ends; the value is clamped into them. No callback.
    void SetRange(float minimum, float maximum);
    float GetValue() const;
    // Fixes the thickness (and places the texts in it).
    void SetThickness(float thickness);
    // Switches range mode on. No callback.
    void SetValues(float first, float second);
    // Snapped to the step; no callback.
    void SetPosition(float position);

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;

    float FirstValue() const { return fValue1; }
    float FirstPosition() const { return fPosition1; }
    float SecondPosition() const { return fPosition2; }
    float Minimum() const { return fMinimum; }
    float Maximum() const { return fMaximum; }
    float Thickness() const { return fThickness; }
    uint32_t SliderFlags() const { return fSliderFlags; }
    bool IsRange() const { return (fSliderFlags & slider_flag::kRange) != 0; }
    const PString& DisplayFormat() const { return fDisplayFormat; }
    const PString& BareFormat() const { return fBareFormat; }
    const PString& LeftCaption() const { return fLeftCaption; }
    const PString& RightCaption() const { return fRightCaption; }
    // The texts the last draw showed.
    PString DrawnText() const;
    PString DrawnRightText() const;
    // The length of the bar along its axis.
    float BarLength() const;

    // Set directly by owners.
    PString rightFormat;
    uint32_t rangeColor = 0xE50000;
    uint32_t barColor = 0xE40000;
    float step = 0;
    std::function<void(UISliderControl2*, ui_action)> changeCallback;
    uint8_t style = 0;
    uint32_t styleParameter1 = 0;
    uint32_t styleParameter2 = 0;
    float secondValue = 0;
    float minimumGap = 0;
    // When set, the thickness is no longer taken from the font.
    bool fixedThickness = false;
    SliderTextCallback textCallback;

private:
    void Tell(ui_action action);
    float PositionAt(PPoint point) const;
    void PressOne(PPoint point, int buttons, int modifiers);
    void OpenEditor();
    void PressRange(PPoint point, int buttons);
    void MoveRangeKnob(int knob, float position);
    void MainText(char* text, size_t size, bool enabled);

    PString fBareFormat;
    PString fDisplayFormat;
    PString fRangeDisplayFormat;
    PString fRangeRightFormat;
    PString fLeftCaption;
    PString fRightCaption;
    std::unique_ptr<PFormattedText> fMainText;
    std::unique_ptr<PFormattedText> fRightText;
    std::unique_ptr<PFormattedText> fCaptionText;
    float fPosition1 = 0;
    float fPosition2 = 0;
    bool fBusy = false;
    float fValue1 = -1234.5f;
    float fPreferredLength = 260;
    float fMinimum = 0;
    float fMaximum = 1;
    float fThickness = 20;
    uint32_t fSliderFlags = 0;
    float fTextOffset = 0;
    float fCaptionOffset = 0;
};
