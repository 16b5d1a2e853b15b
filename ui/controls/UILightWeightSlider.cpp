#include "ui/controls/UILightWeightSlider.h"

#include "framework/LocaleFreeNumbers.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/controls/SliderBarPainting.h"
#include "ui/controls/SliderValueText.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

UILightWeightSlider::UILightWeightSlider(const char* label, const char* valueFormat)
{
    fLabel.SetTo(label != nullptr ? label : "");
    fValueFormat.SetTo(valueFormat != nullptr ? valueFormat : "");
}

UILightWeightSlider::~UILightWeightSlider() = default;

void UILightWeightSlider::Bind(std::function<float()> read, std::function<void(float)> write)
{
    fRead = std::move(read);
    fWrite = std::move(write);
}

void UILightWeightSlider::Bind(float& variable)
{
    Bind([&variable] { return variable; }, [&variable](float v) { variable = v; });
}

void UILightWeightSlider::ReadBound()
{
    if (fRead) value = fRead();
}

float UILightWeightSlider::PositionOf(float v) const
{
    if (!decibelMode)
    {
        const float range = maximum - minimum;
        return range != 0 ? (v - minimum) / range : 0;
    }
    const float floorLevel = decibelFloor;
    const float top = std::max(floorLevel, 20 * std::log10(maximum));
    if (!(top > floorLevel)) return 0;
    // A silent or negative gain sits at the floor.
    const float level = v > 0 ? std::max(floorLevel, 20 * std::log10(v)) : floorLevel;
    return (level - floorLevel) / (top - floorLevel);
}

float UILightWeightSlider::ValueAt(float position) const
{
    if (!decibelMode) return minimum + (maximum - minimum) * position;
    const float floorLevel = decibelFloor;
    const float top = std::max(floorLevel, 20 * std::log10(maximum));
    const float level = floorLevel + (top - floorLevel) * position;
    return level > floorLevel ? std::pow(10.0f, level * 0.05f) : 0;
}

float UILightWeightSlider::Whole(float v) const
{
    const float range = maximum - minimum;
    if (range > 20 || (minimum == -4 && maximum == 4)) return std::floor(v);
    return v;
}

bool UILightWeightSlider::IsShownEmpty() const
{
    return emptyWhenOutside && !(value >= minimum && value <= maximum);
}

PString UILightWeightSlider::ValueText() const
{
    char text[256];
    if (fValueFormat.IsEmpty())
        FormatSliderValue(text, sizeof text, fLabel.String(), value);
    else if (decibelMode)
    {
        const locale_free::NumericScope numbers; // a dot as the decimal mark
        if (value > 0)
            std::snprintf(text, sizeof text, "%+.1f dB", std::max(decibelFloor, 20 * std::log10(value)));
        else
            std::snprintf(text, sizeof text, "-\xE2\x88\x9E dB");
    }
    else if (IsShownEmpty())
        std::snprintf(text, sizeof text, "(empty)");
    else
        FormatSliderValue(text, sizeof text, fValueFormat.String(), value);
    PString result;
    result.SetTo(text);
    return result;
}

void UILightWeightSlider::SetAndReport(float newValue, int action)
{
    value = newValue;
    if (fWrite) fWrite(value);
    if (changeCallback) changeCallback(this, action, value);
}

void UILightWeightSlider::Repaint(UIElementWindow* window, bool now) const
{
    if (window == nullptr) return;
    PRect rect = fLastRect;
    window->Invalidate(rect, now);
}

bool UILightWeightSlider::Draw(PRect rect, PDrawSurface* renderer)
{
    fLastRect = rect;
    if (renderer == nullptr) return true;
    ReadBound();
    const bool empty = IsShownEmpty();
    uint32_t bar = ResolveColorToken(barColor);
    uint32_t fill = ResolveColorToken(fillColor);
    uint32_t textColour = ResolveColorToken(textColor);
    if (empty)
    {
        bar = WithSliderAlpha(bar, 0x80);
        fill = WithSliderAlpha(fill, 0x80);
        textColour = WithSliderAlpha(textColour, 0x80);
    }
    const int radius = SliderCornerRadius();
    const uint32_t edge = ResolveColorToken(slider_token::kEdge);

    float position = empty ? 0 : PositionOf(value);
    if (!(position >= 0)) position = 0;
    position = std::min(position, 1.0f);
    const float knobX = rect.left + std::floor(position * rect.Width() + 0.5f);
    FillSliderBody(renderer, rect, radius, bar);
    FillSliderPart(renderer, rect, rect.left, knobX, radius, fill);
    DrawSliderEdge(renderer, rect, radius, edge);

    if (!fText)
    {
        // The text fits the rectangle's height less 2 units.
        const float size = std::max(6.0f, std::floor((rect.Height() - 2) / 1.25f));
        PFont* font = PFontManager::Get()->GetFont("system", font_flags::Medium, size, 0);
        fText = std::make_unique<PFormattedText>("slider", font, 0xFF000000);
        if (font != nullptr) font->Release();
    }
    fText->SetColour(textColour);
    const PString valueText = ValueText();
    fText->SetText(valueText);
    if (fValueFormat.IsEmpty())
    {
        const PPoint at{rect.left + 3, rect.top};
        fText->Draw(renderer, &at);
        return true;
    }
    const int32_t valueWidth = fText->GetWidth();
    const PPoint valueAt{rect.right - 3 - float(valueWidth), rect.top};
    fText->Draw(renderer, &valueAt);

    fText->SetText(fLabel);
    const PRect saved = renderer->Clip();
    PRect clip = saved;
    clip.right = std::min(clip.right, rect.right - 6 - float(valueWidth));
    if (clip.right > clip.left)
    {
        renderer->SetClip(clip);
        const PPoint labelAt{rect.left + 3, rect.top};
        fText->Draw(renderer, &labelAt);
        renderer->SetClip(saved);
    }
    return true;
}

bool UILightWeightSlider::MouseDown(PRect rect, UIElementWindow* window, PPoint point, int buttons,
                                    int clicks)
{
    fLastRect = rect;
    ReadBound();
    if (IsShownEmpty()) return true;
    const uint32_t modifiers = GetModifiers();
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;

    if (decibelMode && clicks > 1)
    {
        SetAndReport(1, 0);
        Repaint(window, false);
        return true;
    }
    if ((buttons & 1) == 0)
    {
        if (otherButtonCallback)
        {
            otherButtonCallback(this, 1, 0);
            return true;
        }
        SetAndReport(ValueAt(ctrl ? 1.0f : 0.5f), 0);
        Repaint(window, false);
        return true;
    }
    if (ctrl)
    {
        SetAndReport(ValueAt(0), 0);
        Repaint(window, false);
        return true;
    }

    const float width = rect.Width();
    const auto positionAt = [&](float x)
    { return width > 0 ? std::clamp((x - rect.left) / width, 0.0f, 1.0f) : 0; };
    float anchor = std::numeric_limits<float>::quiet_NaN();
    if ((modifiers & key_modifier::kShift) != 0)
    {
        // A fine drag starts where the knob is, without moving it.
        anchor = std::floor(rect.left + PositionOf(value) * width + 0.5f);
        SetAndReport(value, 1);
    }
    else
        SetAndReport(Whole(ValueAt(positionAt(point.x))), 1);
    Repaint(window, true);
    const float pressValue = value;

    if (window != nullptr)
        window->TrackMouse(
            [&](PPoint now)
            {
                float x = now.x;
                if ((GetModifiers() & key_modifier::kShift) != 0)
                {
                    if (std::isnan(anchor)) anchor = x;
                    x = anchor + (x - anchor) * 0.02f;
                }
                else
                    anchor = std::numeric_limits<float>::quiet_NaN();
                SetAndReport(Whole(ValueAt(positionAt(x))), 0);
                Repaint(window, true);
            },
            false);
    if (value != pressValue && changeCallback) changeCallback(this, 2, value);
    return true;
}

bool UILightWeightSlider::MouseWheel(PRect rect, UIElementWindow* window, PPoint, float delta)
{
    fLastRect = rect;
    ReadBound();
    if (IsShownEmpty()) return true;
    const float range = maximum - minimum;
    const float step = decibelMode ? 0.05f : (range >= 2 ? 1.0f : 0.01f);
    float v = value + (delta >= 0 ? step : -step);
    if (range > 20) v = std::floor(v);
    v = std::clamp(v, std::min(minimum, maximum), std::max(minimum, maximum));
    value = v;
    if (fWrite) fWrite(value);
    Repaint(window, true);
    if (changeCallback) changeCallback(this, 2, value);
    return true;
}
