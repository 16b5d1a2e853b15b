#include "ui/toolkit/UIButton.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"

#include <algorithm>
#include <cmath>

namespace
{
// What the padded kinds' 10 units and the one unit of the content width leave for a centred icon-left
// label's shift.
constexpr float kIconLeftSlack = 11;

// Style kinds that get the button's paddings around their content.
bool IsPaddedKind(uint32_t style)
{
    const uint32_t kind = style & 0x7F;
    return kind == 33 || kind == 53 || kind == 54;
}

struct label_font_metrics
{
    float ascent = 0;
    float inner = 0;      // ascent + descent + line gap
    float lineHeight = 0; // the row height of the font
    float textOffset = 0; // where text sits in that row
};

label_font_metrics MeasureLabelFont(PFont* labelFont)
{
    label_font_metrics m;
    PFontManager* manager = PFontManager::Get();
    PFont* font = labelFont;
    if (font == nullptr)
        font = manager->GetSystemFont();
    else
        font->AddReference();
    if (font == nullptr) return m;
    int32_t ascent = 0, descent = 0, gap = 0;
    font->GetAscentDescentGap(&ascent, &descent, &gap);
    gap = std::max(gap, 2);
    m.ascent = static_cast<float>(ascent);
    m.inner = static_cast<float>(ascent + descent + gap);
    m.lineHeight = manager->GetLineHeight(&m.textOffset, font);
    font->Release();
    return m;
}
} // namespace

void UIButton::CalculateLimits()
{
    // The owner's largest height is for one line: the lines a narrow layout adds come on top of it.
    fHardMaxHeight -= fRaisedHardMaxHeight;
    fRaisedHardMaxHeight = 0;
    fLabelWrapped = false;
    fCaptionAbove = false;
    if (fWrapsWhenNarrow && fLabelText->WrapWidth() != 0) fLabelText->SetWrapWidth(0);
    MeasureOneLine();
    fNarrowestWidth = -1;
    if (fWrapsWhenNarrow) WrapToLaidOutWidth();
    ApplyLimitsAndRules();
    // The rules fix the least width at the one-line width; a row short of room may narrow the button down
    // to what its wrapped label needs.
    if (fNarrowestWidth >= 0 && !fOneLineKept)
        fMinWidth = std::min(std::max(fNarrowestWidth, fHardMinWidth), fMinWidth);
}

void UIButton::MeasureOneLine()
{
    const label_font_metrics metrics = MeasureLabelFont(fLabelText->Font());
    const float a = metrics.ascent;
    const float box = std::floor(metrics.inner + 2);
    const float lineHeight = metrics.lineHeight;

    float secondWidth = 0, secondHeight = 0;
    if (fSecondText)
    {
        int32_t w = 0, h = 0;
        fSecondText->GetSize(&w, &h);
        secondWidth = static_cast<float>(w);
        secondHeight = static_cast<float>(h);
    }
    // The check inset of the kinds that put a second text before their content.
    auto secondTextInset = [&]
    {
        if (!fSecondText) return std::max(fMinimumCheckInset, 0.0f);
        float inset = fSecondLabel.IsEmpty() ? 0 : secondWidth + 10;
        if (fMinimumCheckInset > 0) inset = std::max(inset, fMinimumCheckInset);
        return inset;
    };

    float* insets = fContentInsets;
    switch (fStyle)
    {
    case 39:
    case 40:
        insets[0] = secondTextInset();
        insets[1] = insets[2] = insets[3] = 0;
        break;
    case 51:
    case 57:
    case 58:
        insets[0] = fStyle == 58 ? secondTextInset() : std::max(fMinimumCheckInset, 0.0f) + 1;
        insets[1] = std::floor((lineHeight - box) * 0.5f);
        insets[2] = insets[3] = box;
        break;
    default:
        insets[0] = insets[1] = insets[2] = insets[3] = 0;
        break;
    }

    if (fLabelDirty)
    {
        fLabelText->SetText(FullLabel());
        fLabelDirty = false;
    }
    int32_t lw = 0, lh = 0;
    fLabelText->GetSize(&lw, &lh);
    fLabelWidth = static_cast<float>(lw);
    fLabelHeight = static_cast<float>(lh);

    // A one-line row: as high as the font's row unless the text needs more.
    auto rowHeight = [&]
    {
        const float before = fTextPosition[1];
        fTextPosition[1] = metrics.textOffset;
        return fLabelHeight + before + 3 < lineHeight ? lineHeight : fLabelHeight + metrics.textOffset + 3;
    };

    const float k = std::floor(1.5f * metrics.inner);
    float m = 0, n = 0;
    if (fStyle == 39 || fStyle == 40)
    {
        fTextPosition[0] = 8;
        fTextPosition[1] = -1;
        insets[3] = lineHeight;
        insets[2] = 2 * a + fLabelWidth + 8;
        m = insets[2] + insets[0];
        n = lineHeight;
    }
    else if (fStyle == 51 || fStyle == 57)
    {
        fTextPosition[1] = 1;
        fTextPosition[0] = k;
        m = fLabel.IsEmpty() ? insets[2] + insets[0] + 1 : fLabelWidth + k + 1;
        n = rowHeight();
    }
    else if (fStyle == 58)
    {
        fTextPosition[0] = fTextPosition[1] = 1;
        fLabelWidth = secondWidth;
        fLabelHeight = secondHeight;
        m = k + 1 + secondWidth + 1;
        if (fMinimumCheckInset > 0) m = std::max(m, k + fMinimumCheckInset);
        n = rowHeight();
    }
    else
    {
        switch (fStyle & 0x7F)
        {
        case 20:
            m = fIcon != nullptr ? static_cast<float>(fIcon->Width()) : 1;
            n = fIcon != nullptr ? static_cast<float>(fIcon->Height()) : 1;
            break;
        case 53:
        {
            const float iconWidth = fIcon != nullptr ? static_cast<float>(fIcon->Width()) : 0;
            fTextPosition[0] = iconWidth + 6;
            fTextPosition[1] = -1;
            m = fLabel.IsEmpty() ? insets[2] + insets[0] + 1 : fLabelWidth + iconWidth + 7;
            // A centred label is drawn half the icon's room further right than its text position. The
            // padding holds that for icons up to 16 units; icons made as high as the text grow with the UI
            // font, and the button grows by what a wider one needs beyond the padding.
            if (!fLabel.IsEmpty() && !(fStyle & (UIBS_ALIGN_LEFT | UIBS_ALIGN_RIGHT)))
                m += std::max(0.0f, std::floor((iconWidth + 6) / 2) - kIconLeftSlack);
            n = rowHeight();
            break;
        }
        default:
            fTextPosition[0] = fTextPosition[1] = -1;
            fVerticalPadding = lineHeight - fLabelHeight;
            m = fLabelWidth;
            n = fLabelHeight;
            if ((fBehaviour & UIB_SECOND_BELOW) && fSecondText)
            {
                n = secondHeight + lineHeight;
                m = std::max(m, secondWidth);
            }
            else if ((fBehaviour & UIB_SECOND_TEXT) && fSecondText)
            {
                m = std::max(m, secondWidth + fLabelWidth + 12);
            }
            break;
        }
    }

    if (fFixedVerticalPadding >= 0) fVerticalPadding = fFixedVerticalPadding;
    if (fFixedHorizontalPadding >= 0) fHorizontalPadding = fFixedHorizontalPadding;
    if (fBehaviour & UIB_NO_CONTENT_WIDTH) insets[2] = 0;

    if (m > 1 || n > 1)
    {
        const bool padded = IsPaddedKind(fStyle);
        // A largest width given in pixels gives way to the label as the font in force measures it: at a
        // large UI font a label that limit would shorten is shown whole.
        fLabelFitWidth = m;
        if ((fStyle & UIBS_TEXT) && !fLabel.IsEmpty() && fHardMaxWidth < m)
        {
            const PRect frame = fFrame;
            fFrame.right = fFrame.left + fHardMaxWidth;
            const button_placement place = Placement();
            if (place.shortened || place.label.x + place.labelWidth > fFrame.right + 1) fHardMaxWidth = m;
            fFrame = frame;
        }
        if (fFlags & UI_ADJUST_MINIMUM_WIDTH) fMinWidth = padded ? m + 10 : m;
        if (fFlags & UI_ADJUST_MINIMUM_HEIGHT) fMinHeight = padded ? n + 4 : n;
        if (fFlags & UI_ADJUST_MAXIMUM_WIDTH)
            fMaxWidth = padded ? m + fHorizontalPadding : m;
        else
            fMaxWidth = std::max(fMaxWidth, fMinWidth);
        if (fFlags & UI_ADJUST_MAXIMUM_HEIGHT)
            fMaxHeight = padded ? n + fVerticalPadding : n;
        else
            fMaxHeight = std::max(fMaxHeight, fMinHeight);
        if ((fStyle & 0x7F) == 33)
        {
            fPreferredWidth = m + fHorizontalPadding;
            fPreferredHeight = n + fVerticalPadding;
        }
        else
        {
            fPreferredWidth = std::max(m, fMinWidth);
            fPreferredHeight = n;
        }
    }
    else
    {
        fPreferredWidth = fFrame.Width();
        fPreferredHeight = fFrame.Height();
    }

    if (fFlags & UI_SET_PREFERRED_WIDTH_TO_MINIMUM) fPreferredWidth = fMinWidth;
}

void UIButton::WrapToLaidOutWidth()
{
    if (fStyle == button_style::kDropDown)
    {
        PutCaptionAboveWhenNarrow();
        return;
    }
    const bool checkKind = fStyle == button_style::kCheckBox || fStyle == button_style::kRadio;
    if (!(fStyle & UIBS_TEXT) || fLabel.IsEmpty() || !((fStyle & 0x7F) == 33 || checkKind)) return;
    // The least width of the one-line button, and what of it is not the label's (paddings, marks, a
    // shortcut beside the label): the label gets the rest of the width it is laid out at.
    const float oneLine = IsPaddedKind(fStyle) ? fLabelFitWidth + 10 : fLabelFitWidth;
    const float beside = oneLine - fLabelWidth;
    // Wrapped at one pixel every word has a line of its own: the widest line is the longest word.
    fLabelText->SetWrapWidth(1);
    const float longest = static_cast<float>(fLabelText->GetWidth());
    fLabelText->SetWrapWidth(0);
    fNarrowestWidth = std::min(oneLine, longest + beside);
    if (fOneLineKept || fLaidOutWidth <= 0 || fLaidOutWidth >= oneLine) return;
    fLabelText->SetWrapWidth(
        static_cast<int16_t>(std::clamp(std::max(fLaidOutWidth - beside, longest), 1.0f, 32767.0f)));
    int32_t width = 0, height = 0;
    fLabelText->GetSize(&width, &height);
    const float added = std::max(0.0f, static_cast<float>(height) - fLabelHeight);
    fLabelWidth = static_cast<float>(width);
    fLabelHeight = static_cast<float>(height);
    fLabelWrapped = added > 0;
    fMinHeight += added;
    fMaxHeight += added;
    fPreferredHeight += added;
    if (fHardMaxHeight < 64000)
    {
        fRaisedHardMaxHeight = added;
        fHardMaxHeight += added;
    }
}

void UIButton::PutCaptionAboveWhenNarrow()
{
    if (!fSecondText || fSecondLabel.IsEmpty()) return;
    // On one line: the caption's inset, then the chosen text and the arrow; above, the caption needs its
    // own width and the field its text's.
    const float oneLine = fLabelFitWidth;
    const float field = fContentInsets[2];
    const float caption = static_cast<float>(fSecondText->GetWidth()) + 1;
    fNarrowestWidth = std::min(oneLine, std::max(field, caption));
    if (fOneLineKept || fLaidOutWidth <= 0 || fLaidOutWidth >= oneLine) return;
    const float line = fContentInsets[3];
    fContentInsets[0] = 0;
    fContentInsets[1] = line;
    fCaptionAbove = true;
    fMinHeight += line;
    fMaxHeight += line;
    fPreferredHeight += line;
    if (fHardMaxHeight < 64000)
    {
        fRaisedHardMaxHeight = line;
        fHardMaxHeight += line;
    }
}

UIButton* UIButton::WrapLabelWhenNarrow()
{
    fWrapsWhenNarrow = true;
    fGroupKind = ui_group_kind::kWrappingButton;
    // A row short of room may narrow it, down to its longest word; it still asks for no more than one line.
    if (fWeight == NO_RESIZE) fWeight = PROPORTIONAL_RESIZE;
    CalculateLimits();
    return this;
}

void UIButton::KeepLabelOnOneLine(bool keep)
{
    fOneLineKept = keep;
    CalculateLimits();
}

void UIButton::CalculateGroupLimits()
{
    if (fGroupKind == ui_group_kind::kWrappingButton)
        CalculateLimits();
    else
        UIElement::CalculateGroupLimits();
}

bool UIButton::LayoutChildren(float width, float height)
{
    if (fGroupKind != ui_group_kind::kWrappingButton) return UIElement::LayoutChildren(width, height);
    if (width == fLaidOutWidth) return false;
    const float before = fPreferredHeight;
    fLaidOutWidth = width;
    CalculateLimits();
    return fPreferredHeight != before;
}

void UIButton::UpdateLayout()
{
    if (fGroupKind == ui_group_kind::kWrappingButton) CalculateLimits();
    UIElement::UpdateLayout();
}
