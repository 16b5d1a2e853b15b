#pragma once

#include "framework/PFontManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"

// The pieces the inspectors' property views are built from: a captioned row that leaves the layout while
// hidden, an indent, a one-pixel separator line, and the width of a text in the default font.

// Where the panel is narrower than the caption column and the content together (a large UI font in a small
// window), the caption first gives up the column's spare width and then goes above the content, so that the
// row breaks into two lines rather than making the page scroll sideways.
inline UILabelGroup* CaptionAboveWhenNarrow(UILabelGroup* row)
{
    row->SetLabelFlags(UILabelGroup::kShrinkCaption | UILabelGroup::kCaptionAbove);
    return row;
}

inline UILabelGroup* InspectorRow(const char* caption, float width, UIElement* content)
{
    auto* row = new UILabelGroup(caption, width, content);
    row->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    return CaptionAboveWhenNarrow(row);
}

// A gap of the width before a row's control that gives its width up first where the row is short of room:
// the control moves left rather than past the panel's edge.
class InspectorIndent : public UIElement
{
public:
    InspectorIndent(float width, float height) : UIElement(0, nullptr, 0, 0), fWidth(width)
    {
        SetSizeLimits(0, width, height, height, 0, 0);
    }
    void CalculateLimits() override
    {
        SetLimits(fRigid ? fWidth : 0, fWidth, fMinHeight, fMaxHeight);
        SetPreferredSize(fWidth, fMinHeight);
        ApplyLimitsAndRules();
    }
    void CalculateGroupLimits() override { CalculateLimits(); }
    // While measuring the width the rows ask for unbroken, the gap keeps its width.
    void SetRigid(bool rigid)
    {
        fRigid = rigid;
        CalculateLimits();
    }

private:
    float fWidth;
    bool fRigid = false;
};

// The smallest width of the tree with no caption above its control, every indent and slider whole and every
// button's label on one line: the width below which its rows start to break. The tree's limits are measured
// again afterwards, as they stand.
float UnbrokenMinWidth(UIElement* tree);

inline UIElement* InspectorSeparator()
{
    auto* line = new UIElement(HORIZONTAL, "separator", 0, 0);
    line->SetSizeLimits(1, 64000, 1, 1, 1, 0);
    return line;
}

inline float InspectorTextWidth(const char* text)
{
    return static_cast<float>(PFontManager::Get()->StringWidth(text, nullptr, nullptr, nullptr));
}
