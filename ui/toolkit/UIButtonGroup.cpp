/*
 * Styles a group's child buttons as toggles or radio buttons and flows them into rows. The limits
 * pass prepares the children, then simulates the row breaks to find the group's preferred size,
 * and the layout pass repeats the same break test while placing the buttons. The two passes share
 * the content height, which layout compares with the height it really used, and the last laid-out
 * width, which feeds the next limits pass in the kWrapWhenNarrow mode.
 */
#include "ui/toolkit/UIButtonGroup.h"

#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIButton.h"

#include <algorithm>
#include <cmath>

UIButtonGroup::UIButtonGroup(int options, bool radio, bool radioInParent, int, int rowSpacing, float width,
                             bool resetTextColour, bool keepPadding)
    : UIElement(ui_group_kind::kButtonGroup, "buttongrp", 0, 0), fOptions(options), fRadio(radio),
      fRadioInParent(radioInParent), fRowSpacing(rowSpacing), fInitialWidth(width),
      fResetTextColour(resetTextColour), fKeepPadding(keepPadding)
{
    // This width is what the first limits pass wraps in if nothing has resized the frame by then.
    fFrame = PRect(0, 0, width, 40);
}

UIButtonGroup::~UIButtonGroup() = default;

void UIButtonGroup::PrepareChildren()
{
    const bool flat = (fOptions & kFlatLook) != 0;
    const float halfBase = std::floor(PFontManager::ScaleSize(1.0f) * 0.5f);
    const int count = CountChildren();
    for (int i = 0; i < count; ++i)
    {
        auto* button = dynamic_cast<UIButton*>(ChildAt(i));
        if (button == nullptr) continue;

        uint64_t behaviour;
        if (fRadio)
        {
            button->AddFlags(
                UI_RADIO_BUTTON |
                (fRadioInParent ? UI_RADIO_BUTTON_IN_PARENT | UI_RADIO_BUTTON_CHECK_FIRST_CHILD : 0));
            behaviour = UIB_STAYS_ON | (fResetTextColour ? UIB_RADIO_RESETS_TEXT_COLOUR : 0);
        }
        else
        {
            // The behaviour is rebuilt on each pass, so UIB_NO_STATE_CHANGE has to be carried over
            // here or a toggle would lose it.
            behaviour = UIB_TOGGLE | (button->Behaviour() & UIB_NO_STATE_CHANGE);
        }

        if (flat)
        {
            button->SetStyle(button_style::kFlatText);
            button->SetLabelStyle(0xF30000, 0xF10000);
            // This bypasses the general padding step below; a flat button gets its fixed padding
            // only in the branch without the chord font. The flag stays set, so KeepsPadding()
            // reports true from then on.
            fKeepPadding = true;
        }
        else
        {
            button->SetOnFillToken(0xC00000);
            button->SetLabelStyle(2, 0xF40000);
        }

        // Corners go by child index, and children that are not buttons count too. Three buttons
        // get right, middle and left in turn.
        if (i == 0) behaviour |= UIB_SQUARE_RIGHT;
        if (i == count - 1) behaviour |= UIB_SQUARE_LEFT;
        if (i > 0 && i < count - 1) behaviour |= UIB_SQUARE_MIDDLE;
        button->SetBehaviour(behaviour);

        if (!fKeepPadding && halfBase >= 0) button->SetFixedHorizontalPadding(halfBase);
        // Preparation runs again before each sizing, so the old rules are dropped before the chord
        // row rule is added anew.
        button->ClearLayoutRules();

        if (fOptions & kChordFontRows)
        {
            PFont* chord = PFontManager::Get()->GetChordFont();
            button->SetTextFont(chord);
            if (chord != nullptr) chord->Release();
            button->CalculateLimits();
            button->AddLayoutRule(UI_SET_PREFH | UI_SET_MINH | UI_SET_MAXH,
                                  PFontManager::Get()->GetLineHeight());
            button->SetLabelYAdjust(-1);
        }
        else if (flat && halfBase >= 0)
        {
            button->SetFixedHorizontalPadding(halfBase);
        }
        button->FixSizeToPreferred();
        button->CalculateLimits();
    }
}

void UIButtonGroup::CalculateGroupLimits()
{
    // Read before the new preferred width overwrites it; a negative value means none is set yet,
    // and the initial width then counts as available too.
    const float remembered = fPreferredWidth;
    PrepareChildren();
    const child_limits sums = GatherChildLimits(remembered < 0);

    const bool whenNarrow = (fOptions & kWrapMask) == kWrapWhenNarrow;
    float available = fFrame.Width();
    if (remembered < 0) available = std::max(available, fInitialWidth);
    // Before the first layout, 64000 stands for unlimited room, which yields one row.
    if (whenNarrow) available = fLaidOutWidth > 0 ? fLaidOutWidth : 64000;
    const bool wraps = (fOptions & kWrapMask) != kNoWrap;
    const int count = CountChildren();
    float running = 0, total = 0, widest = 0;
    for (int i = 0; i < count; ++i)
    {
        const UIElement* child = ChildAt(i);
        running += static_cast<float>(fHorizontalSpacing) + child->PreferredWidth();
        // With 100 available, spacing 4 and three buttons 40 wide, the first leaves 44, and 44 +
        // 40 fits; the second leaves 88, and 88 + 40 does not, so the third starts a new row.
        // LayoutChildren must keep the same test, or the heights disagree.
        if (wraps && i < count - 1 && running > available - ChildAt(i + 1)->PreferredWidth())
        {
            // A row's height is that of its last button, so buttons sharing a row are expected to
            // be equally high.
            total += static_cast<float>(fRowSpacing) + child->PreferredHeight();
            widest = std::max(widest, running);
            running = 0;
        }
    }
    fContentHeight = total + (count > 0 ? ChildAt(count - 1)->PreferredHeight() : 0);
    fPreferredWidth = std::max(widest, running);
    if (whenNarrow)
    {
        // The height follows the wrapped rows, but the width asked for stays that of one full row
        // (132 in the example above), so the group can return to one row when room allows.
        float row = 0;
        for (int i = 0; i < count; ++i)
            row += static_cast<float>(fHorizontalSpacing) + ChildAt(i)->PreferredWidth();
        fPreferredWidth = row;
    }
    fPreferredHeight = fMinHeight = fMaxHeight = fContentHeight;
    switch (fOptions & kWrapMask)
    {
    case kNoWrap:
        fMinWidth = sums.sumMinW;
        break;
    case kWrapHalf:
        fMinWidth = std::floor(sums.sumMinW / 2);
        break;
    default:
        fMinWidth = sums.largestMinW;
        break;
    }
    ApplyLimitsAndRules();
}

bool UIButtonGroup::LayoutChildren(float width, float)
{
    // Stored before placing anything, so the next limits pass can wrap at this width.
    fLaidOutWidth = width;
    const bool wraps = (fOptions & kWrapMask) != kNoWrap;
    float x = fFrame.left;
    float y = fFrame.top;
    const int count = CountChildren();
    for (int i = 0; i < count; ++i)
    {
        UIElement* child = ChildAt(i);
        child->Invalidate(false);
        MoveTo(child, PPoint(x, y), false);
        ResizeTo(child, child->PreferredWidth(), child->PreferredHeight(), false);
        child->LayoutChildren(child->GetFrame().Width(), child->GetFrame().Height());
        x += child->GetFrame().Width() + static_cast<float>(fHorizontalSpacing);
        // A group that does not wrap keeps one row even when it is given less than its minimum width.
        if (wraps && i < count - 1 && x > fFrame.left + width - ChildAt(i + 1)->PreferredWidth())
        {
            y += static_cast<float>(fRowSpacing) + child->GetFrame().Height();
            x = fFrame.left;
        }
    }
    const float used = count > 0 ? ChildAt(count - 1)->GetFrame().bottom - fFrame.top : 0;
    // True means the limits assumed another height: one row of 20 was expected, but two rows with
    // spacing 4 took 44. An empty group compares 0 with 0.
    return fContentHeight != used;
}

void UIButtonGroup::SetEnabled(bool enabled)
{
    // Children are set even when the group's own state already matches, which brings a separately
    // changed button back in line.
    for (int i = 0; i < CountChildren(); ++i)
        ChildAt(i)->SetEnabled(enabled);
    if (enabled != fEnabled)
    {
        fEnabled = enabled;
        Invalidate(false);
    }
}
