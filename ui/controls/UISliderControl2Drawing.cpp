/*
 * Paints a horizontal or vertical slider from back to front: the body, the colours of its style,
 * knob marks, captions, then the main and right-hand texts. Draw turns the two positions into
 * pixel offsets once, and the later steps share them. MainText chooses the wording of the main
 * text and Draw places it. Painting also changes the object: range formats are built on first need
 * and kept, and the traffic style overwrites its first colour.
 */
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "ui/controls/SliderBarPainting.h"
#include "ui/controls/SliderValueText.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIColorManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t kHueShiftedRangeToken = 0xE50BDE;
constexpr const char* kDisplayConversion = ".01238BFRdflus";
constexpr const char* kRightNumberConversion = ".0123dflu";
// A caption equal to this text is drawn once as it stands, then kOneDot is drawn beside it,
// shifted by a share of the bar length.
constexpr const char* kTwoDots = "['2DOT']";
constexpr const char* kOneDot = "['1dot']";

float ReserveFor(int32_t width)
{
    // Keeps at least 24 units free beside a caption: a width of 10 reserves 24, a width of 40
    // reserves 48.
    return std::max(24.0f, float(width) + 8);
}

} // namespace

// Tries the wordings in order: the format's prefix when disabled, both values of a range, the
// callback, then the first value alone. The size must be at least 1, because the prefix branch
// computes size - 1.
void UISliderControl2::MainText(char* text, size_t size, bool enabled)
{
    const bool range = IsRange();
    if (!enabled)
    {
        const char* format = fDisplayFormat.String();
        if (const char* colon = std::strchr(format, ':'))
        {
            // A disabled slider shows what stands before the colon, without a number. The length
            // is capped at size - 1 to leave room for the terminator, which memcpy does not add.
            const size_t n = std::min(size - 1, size_t(colon - format));
            std::memcpy(text, format, n);
            text[n] = 0;
            return;
        }
    }
    if (enabled && range && fValue1 != secondValue)
    {
        // The range format is derived while the cached one is empty and reused afterwards, so code
        // that changes fDisplayFormat must also empty this cache.
        if (fRangeDisplayFormat.IsEmpty())
            fRangeDisplayFormat = MakeSliderRangeFormat(fDisplayFormat, kDisplayConversion);
        FormatSliderRange(text, size, fRangeDisplayFormat.String(), fValue1, secondValue);
        return;
    }
    // The callback serves single-value sliders. A true result means that it has filled the buffer;
    // a false one leads to the normal format.
    if (!range && textCallback && textCallback(text, size, fValue1)) return;
    FormatSliderValue(text, size, fDisplayFormat.String(), fValue1);
}

void UISliderControl2::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const bool vertical = (fSliderFlags & slider_flag::kVertical) != 0;
    const bool range = IsRange();
    const bool enabled = IsEnabled();
    const float length = BarLength();
    const float left = fFrame.left, top = fFrame.top;
    const PRect bar = vertical ? PRect{left, top, left + fThickness, top + length}
                               : PRect{left, top, left + length, top + fThickness};
    const float right = bar.right, bottom = bar.bottom;
    const int p1 = SliderKnobOffset(length, fPosition1);
    // Without a range the second offset equals the first, so the code below can start the last
    // part at p2 in both cases.
    const int p2 = range ? SliderKnobOffset(length, fPosition2) : p1;

    uint32_t a = ResolveColorToken(barColor);
    uint32_t c = ResolveColorToken(rangeColor);
    uint32_t edge = ResolveColorToken(slider_token::kEdge);
    const int radius = SliderCornerRadius();
    if (!enabled)
    {
        a = HalveSliderAlpha(a);
        c = HalveSliderAlpha(c);
        edge = HalveSliderAlpha(edge);
    }
    FillSliderBody(renderer, bar, radius, a);

    const int innerWidth = SliderPaintLength(length);
    switch (style)
    {
    case slider_style::kPlain:
        if (vertical)
        {
            const PRect saved = renderer->Clip();
            PRect clip = saved;
            // The fill grows upwards from the bottom and is cut flat by the clip. With bottom 100,
            // p1 30 and radius 4, the clip starts at 70 while the rounded body starts at 66, which
            // hides its upper corners.
            clip.top = std::max(clip.top, bottom - float(p1));
            // When nothing would stay visible, the clip is left untouched, so there is nothing to
            // restore.
            if (clip.bottom > clip.top)
            {
                renderer->SetClip(clip);
                FillSliderBody(renderer,
                               PRect{left, std::max(top, bottom - float(p1) - float(radius)), right, bottom},
                               radius, c);
                // The caller's clip must come back here, or the edge, captions and texts drawn
                // later would be cut to the filled part.
                renderer->SetClip(saved);
            }
        }
        else if (range)
        {
            // Knobs that meet or cross still show a strip two pixels wide: p1 = 40 and p2 = 40
            // fill from 40 to 42.
            const float e = float(p2 > p1 ? p2 : p1 + 2);
            FillSliderPart(renderer, bar, left + float(p1), left + e, radius, c);
        }
        else
            FillSliderPart(renderer, bar, left, left + float(p1), radius, c);
        DrawSliderEdge(renderer, bar, radius, edge);
        break;
    case slider_style::kHueStrip:
        PaintSliderHueStrip(renderer, std::clamp(left, 0.0f, 64000.0f), top, bottom, innerWidth,
                            uint8_t(styleParameter1), uint8_t(styleParameter2));
        break;
    case slider_style::kBlackToWhite:
        renderer->FillGradientRect({left + 1, top + 1, right - 1, bottom - 1}, {left + 1, top + 1},
                                   {right - 1, top + 1}, 0xFF000000, 0xFFFFFFFF);
        break;
    case slider_style::kRangeBevel:
    case slider_style::kThreeParts:
    {
        // Both styles share this geometry and differ in colour order: the bevel style paints a, c,
        // a, while three parts paints c, a and the shifted colour.
        const bool three = style == slider_style::kThreeParts;
        PaintSliderBevelPart(renderer, left + 1, left + 1 + float(p1), top, bottom, three ? c : a);
        if (range)
            PaintSliderBevelPart(renderer, left + 1 + float(p1), left + 1 + float(p2), top, bottom,
                                 three ? a : c);
        PaintSliderBevelPart(renderer, left + 1 + float(p2), right - 1, top, bottom,
                             three ? ResolveColorToken(kHueShiftedRangeToken) : a);
        break;
    }
    case slider_style::kTraffic:
        // The colour is recomputed from the position on each draw, so a first colour set by the
        // owner does not last in this style. The fall-through then paints it like the two-colour
        // style.
        styleParameter1 = SliderTrafficColor(fPosition1);
        [[fallthrough]];
    case slider_style::kTwoColours:
        renderer->FillRect({left + 1, top + 1, left + 1 + float(p1), bottom - 1}, pixel_mode::Blend,
                           styleParameter1);
        renderer->FillRect({left + 1 + float(p1), top + 1, right - 1, bottom - 1}, pixel_mode::Blend,
                           styleParameter2);
        break;
    case slider_style::kHueCircle:
        PaintSliderHueCircle(renderer, left, top, bottom, innerWidth, 0, 360);
        break;
    case slider_style::kColdToWarm:
        PaintSliderHueCircle(renderer, left, top, bottom, innerWidth, 220, 140);
        break;
    default:
        break;
    }
    const bool marked = style == slider_style::kHueStrip || style == slider_style::kHueCircle ||
                        style == slider_style::kColdToWarm;
    if (marked && (fSliderFlags & slider_flag::kNoKnobMarks) == 0 && !vertical)
        DrawSliderKnobMarks(renderer, left, top, bottom, p1, p2, range);

    // On the hue styles the texts are plain black instead of the theme's text colours.
    const uint32_t textColour = marked ? 0xFF000000 : ResolveColorToken(slider_token::kText);
    uint32_t captionColour = marked ? 0xFF000000 : ResolveColorToken(slider_token::kCaption);
    if (!enabled) captionColour = WithSliderAlpha(captionColour, 0x60);
    fMainText->SetColour(textColour);
    fRightText->SetColour(textColour);
    fCaptionText->SetColour(captionColour);

    // The shift is rounded down to whole units: a bar of length 200 gives 21.
    const float dotShift = std::floor(length * 0.106f);
    float leftReserve = 0, rightReserve = 0;
    if (!fLeftCaption.IsEmpty())
    {
        fCaptionText->SetText(fLeftCaption);
        const PPoint at{left + 4, top + fCaptionOffset};
        fCaptionText->Draw(renderer, &at);
        if (fLeftCaption == kTwoDots)
        {
            fCaptionText->SetText(kOneDot);
            const PPoint second{left + 4 + dotShift, top + fCaptionOffset};
            fCaptionText->Draw(renderer, &second);
        }
        // Both captions share one text object, so the width has to be read before the right
        // caption replaces the text.
        leftReserve = ReserveFor(fCaptionText->GetWidth());
    }
    if (!fRightCaption.IsEmpty())
    {
        fCaptionText->SetText(fRightCaption);
        const PPoint at{left + length - 4 - float(fCaptionText->GetWidth()), top + fCaptionOffset};
        fCaptionText->Draw(renderer, &at);
        if (fRightCaption == kTwoDots)
        {
            fCaptionText->SetText(kOneDot);
            const PPoint second{left + length - 4 - float(fCaptionText->GetWidth()) - dotShift,
                                top + fCaptionOffset};
            fCaptionText->Draw(renderer, &second);
        }
        rightReserve = ReserveFor(fCaptionText->GetWidth());
    }

    char text[512];
    MainText(text, sizeof text, enabled);
    fMainText->SetText(text);
    if (!enabled)
    {
        // The faded colour applies to this one drawing and is then put back. The return means that
        // a disabled slider shows no right-hand text.
        fMainText->SetColour(WithSliderAlpha(textColour, 0x60));
        const PPoint at{left + 4 + leftReserve, top + fTextOffset};
        fMainText->Draw(renderer, &at);
        fMainText->SetColour(textColour);
        return;
    }
    if (vertical)
    {
        // The font is fitted to the fixed sample "100" rather than to the current text, so its
        // size does not jump as the value changes. If no font is found, the previous one stays.
        PFont* fitted = PFontManager::Get()->FitFontToBox("100", int32_t(fFrame.Width()),
                                                          int32_t(fFrame.Height()), "systemmedium", 0);
        if (fitted != nullptr)
        {
            fMainText->SetFont(fitted);
            fitted->Release();
        }
        // Measured after the font change, since the centring depends on the new width and height.
        const PPoint at{fFrame.left + std::floor((fFrame.Width() - float(fMainText->GetWidth())) / 2),
                        fFrame.top + std::floor((fFrame.Height() - float(fMainText->GetHeight())) / 2)};
        fMainText->Draw(renderer, &at);
    }
    else if ((fSliderFlags & slider_flag::kNoLabel) == 0)
    {
        // Without a right-hand text the main text is centred, at least 4 units in: length 200 and
        // text width 40 give a margin of 80. Otherwise it starts behind the left caption.
        const float m =
            rightFormat.IsEmpty() ? std::max(4.0f, (length - float(fMainText->GetWidth())) / 2) : leftReserve;
        const PPoint at{left + 1 + m,
                        (fSliderFlags & slider_flag::kCompact) != 0 ? top - 1 : top + fTextOffset};
        fMainText->Draw(renderer, &at);
    }

    if (rightFormat.IsEmpty()) return;
    if (range && fValue1 != secondValue)
    {
        if (fRangeRightFormat.IsEmpty())
            fRangeRightFormat = MakeSliderRangeFormat(rightFormat, kRightNumberConversion);
        // Distances from the maximum reverse the order, so the second value goes first: with
        // maximum 100, the values 20 and 70 become 30 and 80.
        FormatSliderRange(text, sizeof text, fRangeRightFormat.String(), fMaximum - secondValue,
                          fMaximum - fValue1);
    }
    else
    {
        // A single value is mirrored through its position: from 20 to 120 at position 0.25 this
        // gives 95. A range whose values are equal shows the second value itself.
        float v = range ? secondValue : fMinimum + (fMaximum - fMinimum) * (1 - fPosition1);
        // With no decimals a value such as -0.1 would print as "-0", so small negatives become 0
        // first.
        if (rightFormat.Contains("%.0f") && v > -0.2f && v < 0) v = 0;
        FormatSliderValue(text, sizeof text, rightFormat.String(), v);
    }
    fRightText->SetText(text);
    // The text is aligned to the right, in front of the caption's reserve: length 200, text width
    // 30 and reserve 24 put it 142 units from the left.
    const PPoint at{left + length - 4 - float(fRightText->GetWidth()) - rightReserve, top + fTextOffset};
    fRightText->Draw(renderer, &at);
}
