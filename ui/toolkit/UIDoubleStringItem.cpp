/*
 * Lays out and draws a list row with two texts. CalculateLimits measures the first text and works
 * out the row height and the text offsets. Draw uses those offsets, so the limits must be
 * calculated again after a change to secondTextX or to the first text. Colours are kept as tokens
 * and resolved at each draw.
 */
#include "ui/toolkit/UIDoubleStringItem.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIList.h"

#include <cmath>

UIDoubleStringItem::UIDoubleStringItem(const char* first, const char* second)
    : UIListItem(nullptr, nullptr), firstText(std::make_unique<PFormattedText>(first, nullptr, 0xFF000000)),
      secondText(std::make_unique<PFormattedText>(second, nullptr, 0xFF000000))
{
    // The flags come first because CalculateLimits checks them before it copies the preferred size
    // into the minimum and maximum.
    AddFlags(UI_WILL_DRAW | UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_WIDTH |
             UI_ADJUST_MAXIMUM_HEIGHT);
    CalculateLimits();
}

UIDoubleStringItem::~UIDoubleStringItem() = default;

void UIDoubleStringItem::CalculateLimits()
{
    int32_t w = 0, h = 0;
    firstText->GetSize(&w, &h);
    if (list != nullptr)
    {
        const ui_data_position* record = list->DataPosition();
        fPreferredWidth = record != nullptr ? record->dataRect.Width() : -1;
    }
    else
    {
        fPreferredWidth = float(w);
    }
    // With a + d + g of 18 and a first text 16 high, e is 7, the first text starts at 4 and a
    // one-line row is 7 + 16 + 1 = 24 high. In the two-line form the second text starts at 22 and
    // the row is 40 high. The second text is not measured; the height assumes that it is as tall
    // as the first.
    int32_t a = 0, d = 0, g = 0;
    if (firstText->Font() != nullptr) PFontManager::Get()->GetFontMetrics(firstText->Font(), &a, &d, &g);
    if (g < 2) g = 2;
    const float s = float(a + d + g);
    const float e = std::floor(0.4f * s);
    firstTextY = std::floor(0.2f * s) + 1;
    fPreferredHeight = e + float(h) + 1;
    if (secondTextX < 1)
    {
        secondLineY = e + float(h) - 1;
        fPreferredHeight = float(h) + (e + float(h)) + 1;
    }
    if (fFlags & UI_ADJUST_MINIMUM_WIDTH) fMinWidth = fPreferredWidth;
    if (fFlags & UI_ADJUST_MINIMUM_HEIGHT) fMinHeight = fPreferredHeight;
    if (fFlags & UI_ADJUST_MAXIMUM_WIDTH) fMaxWidth = fPreferredWidth;
    if (fFlags & UI_ADJUST_MAXIMUM_HEIGHT) fMaxHeight = fPreferredHeight;
    ApplyLimitsAndRules();
}

void UIDoubleStringItem::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const PRect listFrame = list != nullptr ? list->GetFrame() : fFrame;
    const PRect visible = fFrame & listFrame;
    if (!visible.IsValid() || visible.Width() <= 0 || visible.Height() <= 0) return;
    const PRect saved = renderer->Clip();
    // Limits drawing to the part of the row inside both the list and the caller's clip, so a row
    // scrolled halfway out can't paint beside the list.
    renderer->SetClip(visible & saved);
    PRect background{listFrame.left, fFrame.top, listFrame.right, fFrame.bottom};
    if (selected)
    {
        if (selectedBackgroundColor != 0)
            renderer->FillRect(background, pixel_mode::Blend, ResolveColorToken(selectedBackgroundColor));
        const uint32_t text = ResolveColorToken(selectedTextColor);
        firstText->SetColour(text);
        secondText->SetColour(text);
    }
    else
    {
        if (backgroundColor != 0)
        {
            uint32_t c = ResolveColorToken(backgroundColor);
            if (striped)
            {
                uint32_t darker = c & 0xFF000000u;
                // Each channel moves an eighth of the way towards 128, so dark colours get lighter
                // despite the variable's name: 0x1F becomes (31 * 224 + 4096) / 256 = 43, while
                // 0xFF becomes 239. Alpha stays as it was.
                for (int shift = 0; shift <= 16; shift += 8)
                    darker |= (((c >> shift & 0xFF) * 224 + 4096) / 256 & 0xFF) << shift;
                c = darker;
            }
            renderer->FillRect(background, pixel_mode::Blend, c);
        }
        firstText->SetColour(ResolveColorToken(firstColor));
        secondText->SetColour(ResolveColorToken(secondColor));
    }
    const float t = list != nullptr ? float(level) * list->indent + list->expanderWidth : 0;
    const PPoint first{fFrame.left + t, fFrame.top + firstTextY};
    firstText->Draw(renderer, &first);
    // This test must match the one in CalculateLimits, which sets secondLineY only for offsets
    // below 1.
    const PPoint second = secondTextX >= 1 ? PPoint(fFrame.left + t + secondTextX, fFrame.top + firstTextY)
                                           : PPoint(fFrame.left + t, fFrame.top + secondLineY);
    secondText->Draw(renderer, &second);
    DrawRowDecorations(renderer, &background);
    renderer->SetClip(saved);
}
