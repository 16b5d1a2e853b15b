#include "ui/toolkit/UIWrappingLabel.h"

#include "framework/PFormattedText.h"

#include <algorithm>
#include <cstdint>

UIWrappingLabel::UIWrappingLabel(const char* text, uint32_t colorToken)
    : UIString(text, nullptr, colorToken, true)
{
    fGroupKind = ui_group_kind::kWrappingLabel;
    // Not fixed at its text's width: a row short of room may narrow it, down to its least width.
    fWeight = PROPORTIONAL_RESIZE;
    fFlags &= ~(UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MAXIMUM_WIDTH);
}

void UIWrappingLabel::CalculateLimits()
{
    CalculateGroupLimits();
}

void UIWrappingLabel::CalculateGroupLimits()
{
    PFormattedText* block = TextBlock();
    if (block == nullptr) return;
    // Wrapped at one pixel every word has a line of its own: the widest line is the longest word.
    block->SetWrapWidth(1);
    const float longest = static_cast<float>(block->GetWidth());
    block->SetWrapWidth(0);
    int32_t width = 0, height = 0;
    block->GetSize(&width, &height);
    const float whole = static_cast<float>(width);
    // Narrower than its text it wraps at its frame's width, as a paragraph does; at its text's width it is
    // measured and drawn as one line, as a plain label is.
    wrapMode = 0;
    if (fLaidOutWidth > 0 && fLaidOutWidth < whole)
    {
        wrapMode = 1;
        block->SetWrapWidth(
            static_cast<int16_t>(std::clamp(std::max(fLaidOutWidth, longest), 1.0f, 32767.0f)));
        block->GetSize(nullptr, &height);
    }
    const float h =
        lineSpacing ? SpacedHeight(static_cast<float>(height), Font()) : static_cast<float>(height);
    SetLimits(std::min(longest, whole), whole, h, h);
    SetPreferredSize(whole, h);
    ApplyLimitsAndRules();
}

bool UIWrappingLabel::LayoutChildren(float width, float)
{
    if (width == fLaidOutWidth) return false;
    const float before = fPreferredHeight;
    fLaidOutWidth = width;
    CalculateGroupLimits();
    return fPreferredHeight != before;
}
