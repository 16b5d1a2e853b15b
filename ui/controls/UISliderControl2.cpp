#include "ui/controls/UISliderControl2.h"

#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "platform/kit/KeyCodes.h"
#include "ui/controls/SliderValueText.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

PString CaptionText(const char* text, bool keep)
{
    std::string copy(text != nullptr ? text : "");
    if (!keep)
        for (char& c : copy)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    PString result;
    result.SetTo(copy.c_str());
    return result;
}

std::unique_ptr<PFormattedText> TextBlockIn(PFont* font, uint32_t colour)
{
    auto block = std::make_unique<PFormattedText>("a", font, colour);
    if (font != nullptr) font->Release();
    return block;
}

float Unit(float v)
{
    return std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
}

} // namespace

UISliderControl2::UISliderControl2(const char* name, const char* format, float minimum, float maximum,
                                   const char* leftCaption, const char* rightCaption, uint32_t flags)
    : UIBackground(0xF00000, 0)
{
    fFlags = UI_WILL_DRAW | UI_REQUIRES_MOUSE_DOWN_EVENTS;
    fWeight = NO_RESIZE;
    fSliderFlags = flags;
    fMinimum = minimum;
    fMaximum = maximum;
    SetCaptions(leftCaption, rightCaption);
    if (name != nullptr && *name != 0)
    {
        fDisplayFormat.SetTo(name);
        if (fDisplayFormat.EndsWith(":"))
            fDisplayFormat += " ";
        else if (!fDisplayFormat.EndsWith(" "))
            fDisplayFormat += ": ";
        fDisplayFormat += format;
    }
    else
        fDisplayFormat.SetTo(format != nullptr ? format : "");
    fBareFormat.SetTo(format != nullptr ? format : "");

    PFontManager* fonts = PFontManager::Get();
    const uint32_t textColour = ResolveColorToken(0xE60000);
    fMainText = TextBlockIn((flags & slider_flag::kCompact) != 0 ? fonts->GetFont("system", 0, 6, 0)
                                                                 : fonts->GetFont("systemmedium", 0, 0, 0),
                            textColour);
    fRightText = TextBlockIn(fonts->GetFont("systemmedium", 0, 0, 0), textColour);
    const float captionSize = std::floor(float(fonts->EffectiveSizeOffset() + 12) * 0.8f);
    fCaptionText = TextBlockIn(fonts->GetFont("system", font_flags::Medium, captionSize, 0),
                               ResolveColorToken(0xE70000));
    fPreferredLength = fFrame.Width() >= 40 ? fFrame.Width() : 260;
    CalculateLimits();
}

UISliderControl2::~UISliderControl2() = default;

void UISliderControl2::SetCaptions(const char* left, const char* right)
{
    const bool keep = (fSliderFlags & slider_flag::kKeepCaptionCase) != 0;
    fLeftCaption = CaptionText(left, keep);
    fRightCaption = CaptionText(right, keep);
}

void UISliderControl2::SetThickness(float value)
{
    fixedThickness = true;
    fThickness = value;
    fTextOffset = std::floor((value - float(fMainText->GetHeight())) / 2);
    fCaptionOffset = std::floor((value - float(fCaptionText->GetHeight())) / 2);
    CalculateLimits();
}

void UISliderControl2::CalculateLimits()
{
    const bool vertical = (fSliderFlags & slider_flag::kVertical) != 0;
    if (vertical)
        fPreferredHeight = fPreferredLength;
    else
        fPreferredWidth = fPreferredLength;
    if (!fixedThickness)
    {
        fThickness = PFontManager::Get()->GetLineHeight(&fTextOffset);
        fCaptionOffset = std::floor((fThickness - float(fCaptionText->GetHeight())) / 2);
    }
    if (vertical)
        fMinWidth = fMaxWidth = fPreferredWidth = fThickness;
    else
        fMinHeight = fMaxHeight = fPreferredHeight = fThickness;
    ApplyLimitsAndRules();
}

float UISliderControl2::BarLength() const
{
    return (fSliderFlags & slider_flag::kVertical) != 0 ? fFrame.Height() : fFrame.Width();
}

void UISliderControl2::SetValue(float value)
{
    const float low = std::min(fMinimum, fMaximum), high = std::max(fMinimum, fMaximum);
    fValue1 = std::isnan(value) ? low : std::clamp(value, low, high);
    fPosition1 = fMinimum == fMaximum ? 1.0f : (fValue1 - fMinimum) / (fMaximum - fMinimum);
    // A value set from code shows with the window's next frame: the caller may be half-way through a change
    // of the state around it, which drawing now would put on the screen.
    Invalidate();
}

void UISliderControl2::SetRange(float minimum, float maximum)
{
    fMinimum = minimum;
    fMaximum = maximum;
    SetValue(fValue1);
}

float UISliderControl2::GetValue() const
{
    return fDisplayFormat.Contains("%.0f") ? std::floor(fValue1 + 0.5f) : fValue1;
}

void UISliderControl2::SetValues(float first, float second)
{
    fSliderFlags |= slider_flag::kRange;
    const auto clamp = [&](float v) { return std::max(fMinimum, std::min(v, fMaximum)); };
    const auto position = [&](float v)
    { return fMinimum == fMaximum ? 1.0f : (v - fMinimum) / (fMaximum - fMinimum); };
    first = clamp(first);
    second = clamp(second);
    if (first > second) first = second;
    if (first != fValue1)
    {
        fValue1 = first;
        fPosition1 = position(first);
    }
    if (second != secondValue)
    {
        secondValue = second;
        fPosition2 = position(second);
    }
    Invalidate();
}

void UISliderControl2::SetPosition(float position)
{
    fPosition1 = position;
    fValue1 = fMinimum + (fMaximum - fMinimum) * position;
    if (step > 0)
    {
        const float k = std::floor((fValue1 - fMinimum) / step + 0.5f);
        fValue1 = fMinimum + k * step;
        fPosition1 = fMaximum == fMinimum ? 1.0f : k * step / (fMaximum - fMinimum);
    }
    Invalidate();
}

void UISliderControl2::Tell(ui_action action)
{
    if (changeCallback) changeCallback(this, action);
}

float UISliderControl2::PositionAt(PPoint point) const
{
    const float length = BarLength();
    if (!(length > 0)) return 0;
    if ((fSliderFlags & slider_flag::kVertical) != 0) return Unit((fFrame.top + length - point.y) / length);
    return Unit((point.x - fFrame.left) / length);
}

void UISliderControl2::MouseWheel(PPoint, float delta, int modifiers)
{
    if ((fSliderFlags & slider_flag::kReadOnly) != 0) return;
    float position = fPosition1;
    if (step > 0)
    {
        const float v = fValue1 + (delta >= 0 ? step : -step);
        position = fMaximum == fMinimum ? 1.0f : Unit((v - fMinimum) / (fMaximum - fMinimum));
    }
    else
        position =
            Unit(position + delta * ((modifiers & key_modifier::kShift) != 0 ? 1.0f / 4000 : 1.0f / 300));
    SetPosition(position);
    Tell(UI_ACTION_CHANGING);
    Invalidate(true);
}

void UISliderControl2::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    if ((fSliderFlags & slider_flag::kReadOnly) != 0 || fBusy) return;
    fBusy = true;
    struct clear_busy
    {
        bool& busy;
        ~clear_busy() { busy = false; }
    } guard{fBusy};

    const float length = BarLength();
    const bool vertical = (fSliderFlags & slider_flag::kVertical) != 0;
    const float alongX = vertical ? fThickness : length, alongY = vertical ? length : fThickness;
    if (!(point.x >= fFrame.left && point.x < fFrame.left + alongX && point.y >= fFrame.top &&
          point.y < fFrame.top + alongY))
        return;
    if (IsRange())
        PressRange(point, buttons);
    else if (clicks >= 2)
        OpenEditor();
    else
        PressOne(point, buttons, modifiers);
}

void UISliderControl2::PressOne(PPoint point, int buttons, int modifiers)
{
    const float rememberedValue = fValue1, rememberedPosition = fPosition1;
    const bool shift = (modifiers & key_modifier::kShift) != 0;
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;
    const bool right = (buttons & 1) == 0 && (buttons & 2) != 0;
    const bool vertical = (fSliderFlags & slider_flag::kVertical) != 0;
    if (!shift)
    {
        const float position = right ? (ctrl ? 1.0f : 0.5f) : ctrl ? 0.0f : PositionAt(point);
        SetPosition(Unit(position));
    }
    Tell(UI_ACTION_CHANGED);
    Invalidate();
    // The value shows while the button is held, not only once it is let go.
    if (fWindow != nullptr) fWindow->FlushDrawing();
    if (fWindow != nullptr)
        fWindow->TrackMouse(
            [&](PPoint now)
            {
                const float moved = vertical ? point.y - now.y : now.x - point.x;
                SetPosition(shift ? Unit(rememberedPosition + 0.001f * moved) : PositionAt(now));
                Tell(UI_ACTION_CHANGING);
                Invalidate();
                if (fWindow != nullptr) fWindow->FlushDrawing();
            },
            false);
    if (fValue1 != rememberedValue || (fSliderFlags & slider_flag::kAlwaysFinish) != 0)
        Tell(UI_ACTION_FINISHED);
}

void UISliderControl2::OpenEditor()
{
    if (fWindow == nullptr) return;
    const PRect frame = fFrame;
    PRect grown{frame.left - 1, frame.top - 1, frame.right + 1, frame.bottom + 1};
    fWindow->Invalidate(grown, false);
    char text[256];
    FormatSliderValue(text, sizeof text, fBareFormat.String(), fValue1);
    const PRect inner{frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2};
    const float height = frame.Height() - 4;
    const float x = inner.left + std::floor((inner.Width() - 64) / 2);
    const float y = inner.top + std::floor((inner.Height() - height) / 2);
    UIElementWindow* window = fWindow;
    // The slider is touched again only while the window still holds it.
    fWindow->StartEditing(
        PRect{x, y, x + 64, y + height}, text, "Enter value",
        [this, window](const PString& typed, bool accepted)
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
            SetValue(ParseSliderValue(typed.String(), fBareFormat.String()));
            window->UnlockWindow();
            Tell(UI_ACTION_FINISHED);
        },
        [](const PString&, char) {}, false, nullptr, true, 0x603);
}

void UISliderControl2::MoveRangeKnob(int knob, float position)
{
    const float range = fMaximum - fMinimum;
    const float g = minimumGap;
    const auto positionOf = [&](float v) { return range == 0 ? 1.0f : (v - fMinimum) / range; };
    if (knob == 2)
    {
        fPosition2 = position;
        secondValue = fMinimum + range * position;
        if (g > 0 && secondValue - fValue1 < g)
        {
            fValue1 = secondValue - g;
            fPosition1 = positionOf(fValue1);
            if (fPosition1 < 0)
            {
                fValue1 = fMinimum;
                fPosition1 = 0;
                secondValue = fMinimum + g;
                fPosition2 = range == 0 ? 1.0f : g / range;
            }
        }
    }
    else
    {
        fPosition1 = position;
        fValue1 = fMinimum + range * position;
        if (g > 0 && secondValue - fValue1 < g)
        {
            secondValue = fValue1 + g;
            fPosition2 = positionOf(secondValue);
            if (fPosition2 > 1)
            {
                secondValue = fMaximum;
                fPosition2 = 1;
                fValue1 = fMaximum - g;
                fPosition1 = positionOf(fValue1);
            }
        }
    }
}

void UISliderControl2::PressRange(PPoint point, int buttons)
{
    const float u = BarLength() - 2;
    const auto positionAt = [&](float x) { return u > 0 ? Unit((x - fFrame.left - 1) / u) : 0.0f; };
    const float h = point.x - fFrame.left - 1;
    const int knob = std::fabs(u * fPosition2 - h) < std::fabs(u * (fPosition1 - 0.001f) - h) ? 2 : 1;
    MoveRangeKnob(knob, positionAt(point.x));
    Tell(knob == 2 ? UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGED : UI_ACTION_CHANGED);
    Invalidate();
    if (fWindow != nullptr) fWindow->FlushDrawing();
    const float remembered1 = fValue1, remembered2 = secondValue;

    if (fWindow != nullptr)
    {
        const bool fine = (buttons & 1) == 0 && (buttons & 2) != 0;
        float lastX = point.x;
        const float range = fMaximum - fMinimum;
        fWindow->TrackMouse(
            [&](PPoint now)
            {
                if (fine)
                    now = PPoint{point.x + (now.x - point.x) * 0.02f, point.y + (now.y - point.y) * 0.02f};
                if (now.x == lastX) return;
                lastX = now.x;
                const float p = positionAt(now.x);
                MoveRangeKnob(knob, p);
                Tell(knob == 2 ? UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGING : UI_ACTION_CHANGING);
                if (fPosition2 < fPosition1)
                {
                    if (knob == 2)
                    {
                        fPosition1 = p;
                        fValue1 = fMinimum + range * p;
                        Tell(UI_ACTION_CHANGING);
                    }
                    else
                    {
                        fPosition2 = p;
                        secondValue = fMinimum + range * p;
                        Tell(UI_ACTION_SECOND_VALUE | UI_ACTION_CHANGING);
                    }
                }
                Invalidate();
                fWindow->FlushDrawing();
            },
            false);
    }
    if (fValue1 != remembered1 || secondValue != remembered2 ||
        (fSliderFlags & slider_flag::kAlwaysFinish) != 0)
        Tell(knob == 2 ? UI_ACTION_SECOND_VALUE | UI_ACTION_FINISHED : UI_ACTION_FINISHED);
}

PString UISliderControl2::DrawnText() const
{
    return fMainText->Text();
}

PString UISliderControl2::DrawnRightText() const
{
    return fRightText->Text();
}
