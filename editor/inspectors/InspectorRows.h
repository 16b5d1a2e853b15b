#pragma once

#include "framework/PFontManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"

// The pieces the inspectors' property views are built from: a captioned row that leaves the layout while
// hidden, a one-pixel separator line, and the width of a text in the default font.
inline UILabelGroup* InspectorRow(const char* caption, float width, UIElement* content)
{
    auto* row = new UILabelGroup(caption, width, content);
    row->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    return row;
}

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
