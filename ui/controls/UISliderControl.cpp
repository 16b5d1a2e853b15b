#include "ui/controls/UISliderControl.h"

#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "platform/kit/KeyCodes.h"
#include "ui/controls/SliderBarPainting.h"
#include "ui/controls/SliderValueText.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>

namespace
{

PString UpperCased(const char* text, bool keep)
{
    PString result;
    result.SetTo(text != nullptr ? text : "");
    if (keep || result.IsEmpty()) return result;
    std::string copy(result.String());
    for (char& c : copy)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    result.SetTo(copy.c_str());
    return result;
}

// The label, a separator that fits its end, and the format.
PString JoinLabelAndFormat(const char* label, const char* format)
{
    PString result;
    const char* f = format != nullptr ? format : "";
    if (label == nullptr || *label == 0)
    {
        result.SetTo(f);
        return result;
    }
    result.SetTo(label);
    if (result.EndsWith(":"))
        result += " ";
    else if (!result.EndsWith(" "))
        result += ": ";
    result += f;
    return result;
}

std::unique_ptr<PFormattedText> MakeTextBlock(PFont* font, uint32_t colour)
{
    auto block = std::make_unique<PFormattedText>("a", font, colour);
    if (font != nullptr) font->Release();
    return block;
}

float Clamp01(float v)
{
    return std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
}

} // namespace

UISliderControl::UISliderControl(float width, const char* label, const char* format, float minimum,
                                 float maximum, const char* leftCaption, const char* rightCaption,
                                 const PMessage* message, int flags)
    : UIBackground(0xF00000, 0)
{
    fFlags = UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW;
    fWeight = NO_RESIZE;
    if (message != nullptr)
    {
        fMessage = std::make_unique<PMessage>(*message);
        fMessage->AddPointer("slidercontrol", this);
    }
    fMinimum = minimum;
    fMaximum = maximum;
    fSliderFlags = uint32_t(flags);
    SetCaptions(leftCaption, rightCaption);
    fLabelFormat = JoinLabelAndFormat(label, format);
    fValueFormat.SetTo(format != nullptr ? format : "");

    PFontManager* fonts = PFontManager::Get();
    const uint32_t textColour = ResolveColorToken(slider_token::kText);
    fLabelText = MakeTextBlock((fSliderFlags & slider_flag::kCompact) != 0 ? fonts->GetFont("system", 0, 6, 0)
                                                                           : fonts->GetSystemFont(),
                               textColour);
    fRightText = MakeTextBlock(fonts->GetSystemFont(), textColour);
    const float captionSize = std::floor(float(fonts->EffectiveSizeOffset() + 12) * 0.8f);
    fCaptionText = MakeTextBlock(fonts->GetFont("system", font_flags::Medium, captionSize, 0),
                                 ResolveColorToken(captionColor));
    fPreferredBarWidth = width < 40 ? 260 : width;
    CalculateLimits();
}

UISliderControl::UISliderControl(const char* label, const char* format, float minimum, float maximum,
                                 const char* leftCaption, const char* rightCaption)
    : UISliderControl(100, label, format, minimum, maximum, leftCaption, rightCaption, nullptr, 0)
{
}

UISliderControl::~UISliderControl() = default;

float UISliderControl::ClampToScale(float value) const
{
    const float low = std::min(fMinimum, fMaximum), high = std::max(fMinimum, fMaximum);
    if (std::isnan(value)) return low;
    return std::clamp(value, low, high);
}

float UISliderControl::PositionOfValue(float value) const
{
    return fMaximum == fMinimum ? 1.0f : (value - fMinimum) / (fMaximum - fMinimum);
}

void UISliderControl::SetValue(float value, int mode)
{
    fValue1 = ClampToScale(value);
    if ((mode & 1) != 0) fPosition1 = PositionOfValue(fValue1);
    if (mode != 3) Post(2);
    // A value set from code shows with the window's next frame: the caller may be half-way through a change
    // of the state around it, which drawing now would put on the screen.
    Invalidate();
}

float UISliderControl::GetValue() const
{
    return fLabelFormat.Contains("%.0f") ? std::floor(fValue1 + 0.5f) : fValue1;
}

void UISliderControl::SetSecondValue(float value)
{
    const float clamped = ClampToScale(value);
    if (clamped == fValue2) return;
    fValue2 = clamped;
    fPosition2 = fMaximum == fMinimum ? 1.0f : (fMaximum - fValue2) / (fMaximum - fMinimum);
    Invalidate();
}

void UISliderControl::SetValues(float first, float second)
{
    const auto clamp = [&](float v) { return std::max(fMinimum, std::min(v, fMaximum)); };
    first = clamp(first);
    second = clamp(second);
    if (first > second) first = second;
    if (first != fValue1)
    {
        fValue1 = first;
        fPosition1 = PositionOfValue(first);
    }
    if (second != fValue2)
    {
        fValue2 = second;
        fPosition2 = PositionOfValue(second);
    }
    Invalidate();
}

void UISliderControl::SetRange(float minimum, float maximum)
{
    fMinimum = minimum;
    fMaximum = maximum;
}

void UISliderControl::SetFormats(const char* labelFormat, const char* rightFormat)
{
    fLabelFormat.SetTo(labelFormat != nullptr ? labelFormat : "");
    fRightFormat.SetTo(rightFormat != nullptr ? rightFormat : "");
}

void UISliderControl::SetCaptions(const char* left, const char* right)
{
    const bool keep = (fSliderFlags & slider_flag::kKeepCaptionCase) != 0;
    fLeftCaption = UpperCased(left, keep);
    fRightCaption = UpperCased(right, keep);
}

void UISliderControl::SetHeight(float height)
{
    fBarHeight = height;
    fHeightFixed = true;
    fLabelOffset = std::floor((height - float(fLabelText->GetHeight())) / 2);
    fCaptionOffset = std::floor((height - float(fCaptionText->GetHeight())) / 2);
}

void UISliderControl::SetStyle(uint8_t style, uint32_t parameter1, uint32_t parameter2)
{
    fStyle = style;
    fStyleParameter1 = parameter1;
    fStyleParameter2 = parameter2;
}

void UISliderControl::SetLeastWidth(float least)
{
    fLeastWidth = least;
    fWeight = least > 0 ? PROPORTIONAL_RESIZE : NO_RESIZE;
    CalculateLimits();
}

void UISliderControl::CalculateLimits()
{
    fPreferredWidth = fPreferredBarWidth;
    if (fLeastWidth > 0)
    {
        fMinWidth = fWidthKept ? fPreferredBarWidth : std::min(fLeastWidth, fPreferredBarWidth);
        fMaxWidth = fPreferredBarWidth;
    }
    if (!fHeightFixed)
    {
        fBarHeight = PFontManager::Get()->GetLineHeight(&fLabelOffset);
        fCaptionOffset = std::floor((fBarHeight - float(fCaptionText->GetHeight())) / 2);
    }
    fMinHeight = fMaxHeight = fPreferredHeight = fBarHeight;
    ApplyLimitsAndRules();
}

void UISliderControl::Post(int32_t event)
{
    if (!fMessage || fWindow == nullptr) return;
    if (rangeMode || twoSided)
    {
        fMessage->SetFloat("value", fValue1);
        fMessage->SetFloat(rangeMode ? "valuemax" : "value2", fValue2);
    }
    else
        fMessage->SetFloat("value", GetValue());
    fMessage->SetInt32("event", event);
    if (fMessage->target == nullptr && fMessage->callback == nullptr) fMessage->target = GetContext();
    fWindow->PostToLooper(*fMessage);
}

void UISliderControl::Report(ui_action action, float value)
{
    if (changeCallback) changeCallback(this, action);
    if (plainCallback != nullptr) plainCallback(this, action, value, -1);
    Post(action & 0x7F);
}

int UISliderControl::ChooseKnob(float g, float width) const
{
    const float d1 = std::fabs((fPosition1 - 0.001f) * width - g);
    const float d2 = std::fabs(fPosition2 * width - g);
    return d1 <= d2 ? 1 : 2;
}

void UISliderControl::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    if ((fSliderFlags & slider_flag::kReadOnly) != 0 || fTracking) return;
    fTracking = true;
    struct end_tracking
    {
        bool& flag;
        ~end_tracking() { flag = false; }
    } guard{fTracking};

    if (!(point.x >= fFrame.left && point.x < fFrame.right && point.y >= fFrame.top &&
          point.y < fFrame.top + fBarHeight))
        return;
    if (rangeMode)
        PressRange(point, buttons);
    else if (twoSided)
        PressTwoSided(point, buttons, clicks);
    else if (clicks > 1)
        OpenEditor(fValue1, 1);
    else
        PressSingle(point, buttons, modifiers);
}

void UISliderControl::Drag(PPoint press, int buttons, const std::function<void(float)>& step)
{
    if (fWindow == nullptr) return;
    const bool fine = (buttons & 1) == 0 && (buttons & 2) != 0;
    float lastX = press.x;
    fWindow->TrackMouse(
        [&](PPoint now)
        {
            if (fine) now = PPoint{press.x + (now.x - press.x) * 0.02f, press.y + (now.y - press.y) * 0.02f};
            if (now.x == lastX) return;
            lastX = now.x;
            step(now.x);
        },
        false);
}

void UISliderControl::PressSingle(PPoint point, int buttons, int modifiers)
{
    const float width = fFrame.Width();
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;
    const bool right = (buttons & 1) == 0 && (buttons & 2) != 0;
    if (right)
        fPosition1 = ctrl ? 1.0f : !hasDefault ? 0.5f : Clamp01(PositionOfValue(defaultValue));
    else
        fPosition1 = ctrl ? 0.0f : Clamp01((point.x - fFrame.left - 1) / width);
    fValue1 = fMinimum + (fMaximum - fMinimum) * fPosition1;
    Report(UI_ACTION_CHANGED, fValue1);
    // Painted at once: the window's frames wait while the button is held.
    Invalidate(true);

    Drag(point, buttons,
         [&](float x)
         {
             fPosition1 = Clamp01((x - fFrame.left - 1) / width);
             fValue1 = fMinimum + (fMaximum - fMinimum) * fPosition1;
             Report(UI_ACTION_CHANGING, fValue1);
             Invalidate(true);
         });

    if (changeCallback)
        changeCallback(this, UI_ACTION_FINISHED);
    else if (plainCallback != nullptr)
        plainCallback(this, UI_ACTION_FINISHED, fValue1, -1);
    else
        Post(2);
}

void UISliderControl::OpenEditor(float shown, int knob)
{
    if (fWindow == nullptr) return;
    const PRect frame = fFrame;
    PRect around{frame.left - 1, frame.top - 1, frame.right + 1, frame.bottom + 1};
    fWindow->Invalidate(around, false);
    char text[256];
    FormatSliderValue(text, sizeof text, fValueFormat.String(), shown);
    const PRect inner{frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2};
    const float height = frame.Height() - 4;
    const float x = inner.left + std::floor((inner.Width() - 64) / 2);
    const float y = inner.top + std::floor((inner.Height() - height) / 2);
    UIElementWindow* window = fWindow;
    // The editor outlives this press; the slider is touched again only while the window still holds it.
    fWindow->StartEditing(
        PRect{x, y, x + 64, y + height}, text, "Enter value",
        [this, window, knob](const PString& typed, bool accepted)
        {
            if (!window->LockWindow()) return;
            if (!window->ContainsElement(this))
            {
                window->UnlockWindow();
                return;
            }
            if (!accepted || typed.IsEmpty())
            {
                Invalidate();
                window->UnlockWindow();
                return;
            }
            const float read = ParseSliderValue(typed.String(), fValueFormat.String());
            if (knob == 1)
            {
                fValue1 = ClampToScale(read);
                fPosition1 = PositionOfValue(fValue1);
                Invalidate(true);
            }
            else
            {
                SetSecondValue(read);
                Invalidate(true);
            }
            window->UnlockWindow();
            if (!twoSided)
                Report(UI_ACTION_CHANGED, fValue1);
            else if (knob == 1)
            {
                if (changeCallback) changeCallback(this, UI_ACTION_CHANGED);
                if (plainCallback != nullptr) plainCallback(this, UI_ACTION_CHANGED, fValue1, -1);
            }
            else
            {
                const ui_action action = UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGED;
                if (changeCallback) changeCallback(this, action);
                if (plainCallback != nullptr) plainCallback(this, action, fValue2, -1);
            }
            Invalidate();
        },
        [](const PString&, char) {}, false, nullptr, true, 0x603);
}

void UISliderControl::MoveTwoSided(int knob, float u)
{
    const float s = fMaximum - fMinimum;
    if (knob == 1)
    {
        fPosition1 = u;
        fValue1 = fMinimum + s * u;
        if (fValue1 > s - fValue2)
        {
            fPosition2 = u;
            fValue2 = s - fValue1;
        }
    }
    else
    {
        fPosition2 = u;
        fValue2 = fMinimum + s * (1 - u);
        if (fValue2 > s - fValue1)
        {
            fPosition1 = u;
            fValue1 = s - fValue2;
        }
    }
}

void UISliderControl::PressTwoSided(PPoint point, int buttons, int clicks)
{
    const float width = fFrame.Width();
    const float g = point.x - fFrame.left - 1;
    const int knob = ChooseKnob(g, width);
    if (clicks > 1)
    {
        OpenEditor(knob == 1 ? fValue1 : fValue2, knob);
        return;
    }
    const float s = fMaximum - fMinimum;
    MoveTwoSided(knob, Clamp01(g / width));
    const float pressed1 = fValue1, pressed2 = fValue2;
    if ((notifyMask & 1) != 0)
    {
        if (knob == 1)
            Report(UI_ACTION_CHANGED, fValue1);
        else
            Report(UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGED, fValue2);
    }
    Invalidate(true);

    Drag(point, buttons,
         [&](float x)
         {
             const float p = Clamp01((x - fFrame.left - 1) / width);
             const bool notify = (notifyMask & 2) != 0;
             const auto tell = [&](ui_action action, float value)
             {
                 if (!notify) return;
                 if (changeCallback) changeCallback(this, action);
                 if (plainCallback != nullptr) plainCallback(this, action, value, -1);
             };
             MoveTwoSided(knob, p);
             if (knob == 1)
             {
                 tell(UI_ACTION_CHANGING, fValue1);
                 if (fPosition2 < fPosition1)
                 {
                     fPosition2 = p;
                     fValue2 = fMinimum + s * p;
                     tell(UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGING, fValue2);
                 }
             }
             else
             {
                 tell(UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGING, fValue2);
                 if (fPosition2 < fPosition1)
                 {
                     fPosition1 = p;
                     fValue1 = fMinimum + s * p;
                     tell(UI_ACTION_CHANGING, fValue1);
                 }
             }
             if (notify) Post(0);
             Invalidate(true);
         });

    const bool changed = fValue1 != pressed1 || fValue2 != pressed2;
    if ((notifyMask & 4) == 0 || !(changed || (fSliderFlags & slider_flag::kAlwaysFinish) != 0)) return;
    if (knob == 1)
    {
        if (changeCallback)
            changeCallback(this, UI_ACTION_FINISHED);
        else if (plainCallback != nullptr)
            plainCallback(this, UI_ACTION_FINISHED, fValue1, -1);
        else
            Post(2);
        return;
    }
    const ui_action action = UI_ACTION_SECOND_VALUE | UI_ACTION_FINISHED;
    if (changeCallback) changeCallback(this, action);
    if (plainCallback != nullptr) plainCallback(this, action, fValue2, -1);
    Post(2);
}

void UISliderControl::MoveRange(int knob, float u)
{
    const float s = fMaximum - fMinimum;
    const float g = minimumGap;
    const auto position = [&](float v) { return s == 0 ? 1.0f : (v - fMinimum) / s; };
    if (knob == 1)
    {
        fPosition1 = u;
        fValue1 = fMinimum + s * u;
        if (g > 0 && fValue2 - fValue1 < g)
        {
            fValue2 = fValue1 + g;
            fPosition2 = position(fValue2);
            if (fPosition2 > 1)
            {
                fValue2 = fMaximum;
                fPosition2 = 1;
                fValue1 = fMaximum - g;
                fPosition1 = position(fValue1);
            }
        }
    }
    else
    {
        fPosition2 = u;
        fValue2 = fMinimum + s * u;
        if (g > 0 && fValue2 - fValue1 < g)
        {
            fValue1 = fValue2 - g;
            fPosition1 = position(fValue1);
            if (fPosition1 < 0)
            {
                fValue1 = fMinimum;
                fPosition1 = 0;
                fPosition2 = s == 0 ? 1.0f : g / s;
                fValue2 = fMinimum + g;
            }
        }
    }
}

void UISliderControl::PressRange(PPoint point, int buttons)
{
    const float width = fFrame.Width();
    const float g = point.x - fFrame.left - 1;
    const int knob = ChooseKnob(g, width);
    const float s = fMaximum - fMinimum;
    MoveRange(knob, Clamp01(g / width));
    const float pressed1 = fValue1, pressed2 = fValue2;
    if ((notifyMask & 1) != 0)
    {
        if (knob == 1)
            Report(UI_ACTION_CHANGED, fValue1);
        else
            Report(UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGED, fValue2);
    }
    Invalidate(true);

    Drag(point, buttons,
         [&](float x)
         {
             const float p = Clamp01((x - fFrame.left - 1) / width);
             const bool notify = (notifyMask & 2) != 0;
             const auto tell = [&](ui_action action, float value)
             {
                 if (!notify) return;
                 if (changeCallback) changeCallback(this, action);
                 if (plainCallback != nullptr) plainCallback(this, action, value, -1);
             };
             MoveRange(knob, p);
             tell(knob == 1 ? UI_ACTION_CHANGING : UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGING,
                  knob == 1 ? fValue1 : fValue2);
             if (fPosition2 < fPosition1)
             {
                 if (knob == 1)
                 {
                     fPosition2 = p;
                     fValue2 = fMinimum + s * p;
                     tell(UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGING, fValue2);
                 }
                 else
                 {
                     fPosition1 = p;
                     fValue1 = fMinimum + s * p;
                     tell(UI_ACTION_CHANGING, fValue1);
                 }
             }
             if (notify) Post(0);
             Invalidate(true);
         });

    const bool changed = fValue1 != pressed1 || fValue2 != pressed2;
    if ((notifyMask & 4) == 0 || !(changed || (fSliderFlags & slider_flag::kAlwaysFinish) != 0)) return;
    const ui_action action = knob == 1 ? UI_ACTION_FINISHED : UI_ACTION_SECOND_VALUE | UI_ACTION_FINISHED;
    if (changeCallback)
        changeCallback(this, action);
    else if (plainCallback != nullptr)
        plainCallback(this, action, knob == 1 ? fValue1 : fValue2, -1);
    else
        Post(2);
}

void UISliderControl::MouseWheel(PPoint, float delta, int modifiers)
{
    if ((fSliderFlags & slider_flag::kReadOnly) != 0) return;
    const float step = (modifiers & key_modifier::kShift) != 0 ? delta * 0.00025f : delta * (1.0f / 300.0f);
    fPosition1 += step;
    fPosition1 = delta > 0 ? std::min(fPosition1, 1.0f) : std::max(fPosition1, 0.0f);
    fValue1 = fMinimum + (fMaximum - fMinimum) * fPosition1;
    Invalidate();
    if (changeCallback) changeCallback(this, UI_ACTION_CHANGED);
    if (plainCallback != nullptr) plainCallback(this, UI_ACTION_CHANGED, fValue1, -1);
    Post(2);
    Invalidate(true);
}

PString UISliderControl::DrawnLabel() const
{
    return fLabelText->Text();
}

PString UISliderControl::DrawnRightText() const
{
    return fRightText->Text();
}
