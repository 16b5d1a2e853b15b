#pragma once

#include "framework/PString.h"
#include "ui/controls/UIAction.h"
#include "ui/toolkit/UIBackground.h"

#include <cstdint>
#include <functional>
#include <memory>

class PFont;
class PFormattedText;
class PMessage;

// Flags of the bar sliders (UISliderControl, UISliderControl2).
namespace slider_flag
{
constexpr uint32_t kNoKnobMarks = 0x1;
constexpr uint32_t kCompact = 0x2; // small label one unit above the bar's top
constexpr uint32_t kReadOnly = 0x4;
constexpr uint32_t kNoLabel = 0x8;
constexpr uint32_t kVertical = 0x20;     // UISliderControl2 only
constexpr uint32_t kRange = 0x40;        // UISliderControl2 only
constexpr uint32_t kAlwaysFinish = 0x80; // report the release even when nothing changed
constexpr uint32_t kKeepCaptionCase = 0x100;
} // namespace slider_flag

// How the bar of a slider is painted.
namespace slider_style
{
constexpr uint8_t kPlain = 0;
constexpr uint8_t kHueStrip = 1;
constexpr uint8_t kBlackToWhite = 2;
constexpr uint8_t kRangeBevel = 3;
constexpr uint8_t kTwoColours = 4;
constexpr uint8_t kTraffic = 5;
constexpr uint8_t kThreeParts = 6;
constexpr uint8_t kHueCircle = 10;
constexpr uint8_t kColdToWarm = 12; // UISliderControl2 only
} // namespace slider_style

// The horizontal bar slider: one value, or two as a range (both knobs measured from the left end) or as a
// two-sided pair (the first amount from the left end, the second from the right end). Changed by clicks,
// drags (a fine drag with the right button), the wheel and a typed number after a double click; every
// change goes to a change callback, a plain callback and a message posted to the window's looper.
class UISliderControl : public UIBackground
{
public:
    using PlainCallback = void (*)(UISliderControl*, ui_action, float value, int32_t);

    UISliderControl(float width, const char* label, const char* format, float minimum, float maximum,
                    const char* leftCaption, const char* rightCaption, const PMessage* message, int flags);
    UISliderControl(const char* label, const char* format, float minimum, float maximum,
                    const char* leftCaption, const char* rightCaption);
    ~UISliderControl() override;

    // Mode bit 0 moves knob 1; every mode but 3 posts the message with event 2. Callbacks are not called.
    void SetValue(float value, int mode);
    // Value 1, rounded half up when the label shows it without decimals.
    float GetValue() const;
    float GetSecondValue() const { return fValue2; }
    // Two-sided mode: the amount measured from the right end. Silent.
    void SetSecondValue(float value);
    // Range mode: both ends, the first never above the second. Silent.
    void SetValues(float first, float second);
    void SetRange(float minimum, float maximum);
    void SetFormats(const char* labelFormat, const char* rightFormat);
    void SetCaptions(const char* left, const char* right);
    void SetHeight(float height);
    // Where its row is short of room (a large UI font in a small window) the bar gives up width, down to
    // least; with room enough it keeps the width it was made with.
    void SetLeastWidth(float least);
    float LeastWidth() const { return fLeastWidth; }
    // While a panel measures the width its rows ask for unbroken, the bar asks for its whole width.
    void KeepWidth(bool keep)
    {
        fWidthKept = keep;
        CalculateLimits();
    }
    void SetStyle(uint8_t style, uint32_t parameter1, uint32_t parameter2);

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;

    float Minimum() const { return fMinimum; }
    float Maximum() const { return fMaximum; }
    float Position1() const { return fPosition1; }
    float Position2() const { return fPosition2; }
    float RawValue() const { return fValue1; }
    float BarHeight() const { return fBarHeight; }
    uint32_t SliderFlags() const { return fSliderFlags; }
    uint8_t SliderStyle() const { return fStyle; }
    uint32_t StyleParameter1() const { return fStyleParameter1; }
    const PString& LabelFormat() const { return fLabelFormat; }
    const PString& ValueFormat() const { return fValueFormat; }
    const PString& RightFormat() const { return fRightFormat; }
    const PString& LeftCaption() const { return fLeftCaption; }
    const PString& RightCaption() const { return fRightCaption; }
    const PMessage* Message() const { return fMessage.get(); }
    // The texts the last draw showed.
    PString DrawnLabel() const;
    PString DrawnRightText() const;

    // Set directly by owners.
    bool rangeMode = false;
    bool twoSided = false;
    bool hasDefault = false;
    float defaultValue = 0;
    float minimumGap = 0;
    int32_t notifyMask = 7;
    uint32_t fillColor = 0xE50000;
    uint32_t trackColor = 0xE40000;
    uint32_t captionColor = 0xE70000;
    // Given to all three text blocks by the next draw, which then clears it; not owned (the owner keeps it
    // alive until that draw, each text block takes its own reference).
    PFont* pendingFont = nullptr;
    std::function<void(UISliderControl*, ui_action)> changeCallback;
    PlainCallback plainCallback = nullptr;

private:
    void Report(ui_action action, float value);
    void Post(int32_t event);
    void PostPair(int32_t event);
    float ClampToScale(float value) const;
    float PositionOfValue(float value) const;
    void OpenEditor(float shown, int knob);
    void PressSingle(PPoint point, int buttons, int modifiers);
    void PressTwoSided(PPoint point, int buttons, int clicks);
    void PressRange(PPoint point, int buttons);
    // The drag loop: step gets each new x (fine-dragged with the right button) that differs from the last.
    void Drag(PPoint press, int buttons, const std::function<void(float)>& step);
    void MoveTwoSided(int knob, float position);
    void MoveRange(int knob, float position);
    int ChooseKnob(float g, float width) const;

    PString fValueFormat;
    PString fLabelFormat;
    PString fRightFormat;
    PString fRangeLabelFormat;
    PString fRangeRightFormat;
    PString fLeftCaption;
    PString fRightCaption;
    std::unique_ptr<PFormattedText> fLabelText;
    std::unique_ptr<PFormattedText> fRightText;
    std::unique_ptr<PFormattedText> fCaptionText;
    float fPosition1 = 0;
    float fPosition2 = 0;
    bool fTracking = false;
    uint8_t fStyle = 0;
    uint32_t fStyleParameter1 = 0;
    uint32_t fStyleParameter2 = 0;
    float fValue1 = -1234.5f;
    float fValue2 = 0;
    float fPreferredBarWidth = 260;
    // 0: the bar keeps its width whatever its room.
    float fLeastWidth = 0;
    bool fWidthKept = false;
    float fMinimum = 0;
    float fMaximum = 1;
    float fBarHeight = 20;
    bool fHeightFixed = false;
    uint32_t fSliderFlags = 0;
    std::unique_ptr<PMessage> fMessage;
    float fLabelOffset = 0;
    float fCaptionOffset = 0;
};
