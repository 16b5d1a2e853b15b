/*
 * Paints the horizontal slider in one pass: the track, the colours of its style, knob marks,
 * captions, the label and the text at the right end. Knob offsets are computed first and shared by
 * the style branches, and caption widths decide how far the label and the right-hand text move
 * inwards. A disabled slider ends early with a faded label. Drawing also changes state: it uses up
 * a pending font, stores the range formats it derives and updates the traffic colour.
 */
#include "framework/PDrawSurface.h"
#include "framework/PFormattedText.h"
#include "ui/controls/SliderBarPainting.h"
#include "ui/controls/SliderValueText.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIColorManager.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t kShiftedRangeToken = 0xE50BE6; // the selected range with a hue shift
constexpr const char* kLabelConversion = ".0123dflus";
constexpr const char* kRightConversion = ".0123dflu";

// The reserve a caption takes from the label's room.
float CaptionReserve(int32_t width)
{
    // The two branches meet without a jump: a width of 16 gives 24 and a width of 17 gives 25.
    return width < 17 ? 24.0f : float(width) + 8;
}

} // namespace

void UISliderControl::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const float left = fFrame.left, top = fFrame.top, right = fFrame.right;
    const float width = right - left;
    const float bottom = top + fBarHeight;
    const PRect bar{left, top, right, bottom};
    // Either mode gives the second knob its own offset, but the fill between the knobs further
    // down depends on rangeMode alone.
    const bool twoKnobs = rangeMode || twoSided;
    const int t = SliderKnobOffset(width, fPosition1);
    // With a single knob e equals t, so parts that begin at e follow directly on the part that
    // ends at t.
    const int e = twoKnobs ? SliderKnobOffset(width, fPosition2) : t;

    uint32_t fill = ResolveColorToken(fillColor);
    uint32_t track = ResolveColorToken(trackColor);
    uint32_t edge = ResolveColorToken(slider_token::kEdge);
    const int radius = SliderCornerRadius();
    const bool enabled = IsEnabled();
    if (!enabled)
    {
        fill = HalveSliderAlpha(fill);
        track = HalveSliderAlpha(track);
        edge = HalveSliderAlpha(edge);
    }

    // Painted before the style branches, so the track colour remains wherever a style leaves a
    // gap, and for styles that have no branch here.
    FillSliderBody(renderer, bar, radius, track);
    switch (fStyle)
    {
    case slider_style::kPlain:
        FillSliderPart(renderer, bar, left, left + float(t), radius, fill);
        if (rangeMode)
        {
            // The selected range keeps a visible width when the knobs meet or cross: t = 50 and e
            // = 50 fill from 50 to 52.
            const float v = left + float(t >= e ? t + 2 : e);
            FillSliderPart(renderer, bar, left + float(t), v, radius, fill);
        }
        DrawSliderEdge(renderer, bar, radius, edge);
        break;
    case slider_style::kHueStrip:
        PaintSliderHueStrip(renderer, left, top, bottom, SliderPaintLength(width), uint8_t(fStyleParameter1),
                            uint8_t(fStyleParameter2));
        break;
    case slider_style::kBlackToWhite:
        renderer->FillGradientRect({left + 1, top + 1, right - 1, bottom - 1}, {left + 1, top + 1},
                                   {right - 1, top + 1}, 0xFF000000, 0xFFFFFFFF);
        break;
    case slider_style::kRangeBevel:
        PaintSliderBevelPart(renderer, left + 1, left + 1 + float(t), top, bottom, track);
        // In two-sided mode without a range this part is skipped, and the track painted earlier
        // shows between the knobs.
        if (rangeMode)
            PaintSliderBevelPart(renderer, left + 1 + float(t), left + 1 + float(e), top, bottom, fill);
        PaintSliderBevelPart(renderer, left + 1 + float(e), right - 1, top, bottom, track);
        break;
    case slider_style::kTraffic:
        // Derived anew from the position on each draw and stored in the member, because the
        // two-colour branch that follows reads it from there.
        fStyleParameter1 = SliderTrafficColor(fPosition1);
        [[fallthrough]];
    case slider_style::kTwoColours:
        renderer->FillRect({left + 1, top + 1, left + 1 + float(t), bottom - 1}, pixel_mode::Blend,
                           fStyleParameter1);
        renderer->FillRect({left + 1 + float(t), top + 1, right - 1, bottom - 1}, pixel_mode::Blend,
                           fStyleParameter2);
        break;
    case slider_style::kThreeParts:
        FillSliderPart(renderer, bar, left, left + float(t), radius, fill);
        // The stretch from t to e is not painted here and keeps the track colour, which makes it
        // the middle one of the three parts.
        FillSliderPart(renderer, bar, left + float(e), right, radius, ResolveColorToken(kShiftedRangeToken));
        DrawSliderEdge(renderer, bar, radius, edge);
        break;
    case slider_style::kHueCircle:
        PaintSliderHueCircle(renderer, left, top, bottom, SliderPaintLength(width), 0, 360);
        break;
    default:
        break;
    }
    // The plain style already shows the knob by the end of its fill; the other styles get marks
    // unless the flag turns them off.
    if (fStyle != slider_style::kPlain && (fSliderFlags & slider_flag::kNoKnobMarks) == 0)
        DrawSliderKnobMarks(renderer, left, top, bottom, t, e, rangeMode);

    const bool blackText = fStyle == slider_style::kHueStrip || fStyle == slider_style::kHueCircle;
    const uint32_t textColour = blackText ? 0xFF000000 : ResolveColorToken(slider_token::kText);
    uint32_t captionColour = blackText ? 0xFF000000 : ResolveColorToken(captionColor);
    if (!enabled) captionColour = WithSliderAlpha(captionColour, 0x60);
    fLabelText->SetColour(textColour);
    fRightText->SetColour(textColour);
    fCaptionText->SetColour(captionColour);

    // A new font waits here until the next draw. It has to reach all three texts before any width
    // is measured, or the reserves and right-aligned positions would belong to the old font.
    // Clearing the pointer makes the change happen once.
    if (pendingFont != nullptr)
    {
        fLabelText->SetFont(pendingFont);
        fRightText->SetFont(pendingFont);
        fCaptionText->SetFont(pendingFont);
        pendingFont = nullptr;
    }

    float leftReserve = 0, rightReserve = 0;
    if (!fLeftCaption.IsEmpty())
    {
        fCaptionText->SetText(fLeftCaption);
        const PPoint at{left + 4, top + fCaptionOffset};
        fCaptionText->Draw(renderer, &at);
        leftReserve = CaptionReserve(fCaptionText->GetWidth());
    }
    if (!fRightCaption.IsEmpty())
    {
        fCaptionText->SetText(fRightCaption);
        // The width is taken after SetText, because the same object held the left caption until
        // then.
        const int32_t captionWidth = fCaptionText->GetWidth();
        const PPoint at{right - 4 - float(captionWidth), top + fCaptionOffset};
        fCaptionText->Draw(renderer, &at);
        rightReserve = CaptionReserve(captionWidth);
    }

    char text[512];
    if (!enabled)
    {
        const char* format = fLabelFormat.String();
        const char* colon = std::strchr(format, ':');
        // A disabled slider shows the part of the format before the colon, so "Gain: %.1f" reads
        // "Gain". A format without a colon is filled in with the first value.
        if (colon != nullptr)
            fLabelText->SetText(PString(format, int(colon - format)));
        else
        {
            FormatSliderValue(text, sizeof text, format, fValue1);
            fLabelText->SetText(text);
        }
        fLabelText->SetColour(WithSliderAlpha(textColour, 0x60));
        const PPoint at{left + 4 + leftReserve, top + fLabelOffset};
        fLabelText->Draw(renderer, &at);
        // The normal colour returns once the faded label is drawn. Leaving here also skips the
        // right-hand text.
        fLabelText->SetColour(textColour);
        return;
    }

    if (rangeMode && fValue1 != fValue2)
    {
        // Built while empty and kept for later draws, so a changed fLabelFormat takes effect for
        // ranges only after this cache is emptied.
        if (fRangeLabelFormat.IsEmpty())
            fRangeLabelFormat = MakeSliderRangeFormat(fLabelFormat, kLabelConversion);
        FormatSliderRange(text, sizeof text, fRangeLabelFormat.String(), fValue1, fValue2);
    }
    else
        FormatSliderValue(text, sizeof text, fLabelFormat.String(), fValue1);
    // Set even when the label is hidden by its flag, so the text object still holds the current
    // wording.
    fLabelText->SetText(text);
    if ((fSliderFlags & slider_flag::kNoLabel) == 0)
    {
        const PPoint at{left + 4 + leftReserve,
                        (fSliderFlags & slider_flag::kCompact) != 0 ? top - 1 : top + fLabelOffset};
        fLabelText->Draw(renderer, &at);
    }

    if (fRightFormat.IsEmpty()) return;
    if (rangeMode && fValue2 != fValue1)
    {
        if (fRangeRightFormat.IsEmpty())
            fRangeRightFormat = MakeSliderRangeFormat(fRightFormat, kRightConversion);
        // Measured from the maximum, the larger value gives the smaller distance, hence the
        // swapped order: maximum 10 with values 2 and 7 shows 3 and 8.
        FormatSliderRange(text, sizeof text, fRangeRightFormat.String(), fMaximum - fValue2,
                          fMaximum - fValue1);
    }
    else
    {
        // Two-sided sliders show their second value. Otherwise the first position is mirrored
        // within the limits: 0 to 50 at position 0.2 gives 40.
        float g = twoSided ? fValue2 : fMinimum + (fMaximum - fMinimum) * (1 - fPosition1);
        // Stops a value such as -0.1 from being printed as "-0" by a format without decimals.
        if (fRightFormat.Contains("%.0f") && g > -0.2f && g < 0) g = 0;
        FormatSliderValue(text, sizeof text, fRightFormat.String(), g);
    }
    fRightText->SetText(text);
    const PPoint at{right - 4 - float(fRightText->GetWidth()) - rightReserve, top + fLabelOffset};
    fRightText->Draw(renderer, &at);
}
