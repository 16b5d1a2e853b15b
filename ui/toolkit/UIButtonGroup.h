#pragma once

#include "ui/toolkit/UIElement.h"

// A row of buttons that wraps into further rows: the buttons become toggles, or radio buttons of a
// segmented control, with square inner corners between neighbours.
class UIButtonGroup : public UIElement
{
public:
    // Options: bits 0-1 the wrap mode, kFlatLook, kChordFontRows.
    static constexpr int32_t kWrapMask = 0x3;
    static constexpr int32_t kNoWrap = 0;     // one row; minimum width the sum of the buttons'
    static constexpr int32_t kWrapHalf = 1;   // rows wrap; minimum width half that sum
    static constexpr int32_t kWrapWidest = 2; // rows wrap; minimum width the widest button's
    // One row wherever it is given that row's width (its preferred width, however narrow it was laid out
    // before); narrower, rows wrap, down to the widest button's width.
    static constexpr int32_t kWrapWhenNarrow = 3;
    static constexpr int32_t kFlatLook = 0x4;      // labels on no styled background
    static constexpr int32_t kChordFontRows = 0x8; // the chord-symbol font, one line high

    UIButtonGroup(int options, bool radio, bool radioInParent, int unused, int rowSpacing, float width,
                  bool resetTextColour, bool keepPadding);
    ~UIButtonGroup() override;

    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;
    // Every button first, then the group.
    void SetEnabled(bool enabled) override;

    void SetHorizontalSpacing(int32_t spacing) { fHorizontalSpacing = spacing; }
    int32_t HorizontalSpacing() const { return fHorizontalSpacing; }
    int32_t RowSpacing() const { return fRowSpacing; }
    float ContentHeight() const { return fContentHeight; }
    bool KeepsPadding() const { return fKeepPadding; }

private:
    // Turns the children into the group's kind of button; runs before every sizing pass.
    void PrepareChildren();

    int32_t fOptions;
    bool fRadio;
    bool fRadioInParent;
    int32_t fHorizontalSpacing = 0;
    int32_t fRowSpacing;
    float fInitialWidth;
    float fContentHeight = 0;
    // kWrapWhenNarrow: the width of the last layout (0 before the first), which the rows of the next limits
    // follow.
    float fLaidOutWidth = 0;
    bool fResetTextColour;
    bool fKeepPadding;
};
