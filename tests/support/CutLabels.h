#pragma once

// Finds the labels of an element tree that are cut where they are drawn: a one-line label whose text is wider
// than the room its frame and the elements around it leave, or a tab that lies past its tab group's room.
// A part that scrolls sideways (a scroll group showing its horizontal bar) gives its content all the room it
// needs.
#include "framework/PDrawSurface.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

struct cut_label
{
    std::string text;
    float width;
    float room;
};

// The horizontal span a label may draw in: its frame, cut by every ancestor's frame up to the first one
// that scrolls sideways (a scroll group showing its horizontal bar), whose viewport is the last cut.
inline std::pair<float, float> CutLabelRoom(const UIElement* label)
{
    float left = label->GetFrame().left, right = label->GetFrame().right;
    for (const UIElement* up = label->Parent(); up != nullptr; up = up->Parent())
    {
        if (const auto* scroller = dynamic_cast<const UIScrollGroup*>(up))
        {
            const PRect view = scroller->GetContentRect();
            if (!scroller->GetScrollbar(false)->IsHidden()) return {left, right};
            left = std::max(left, view.left);
            right = std::min(right, view.right);
            continue;
        }
        left = std::max(left, up->GetFrame().left);
        right = std::min(right, up->GetFrame().right);
    }
    return {left, right};
}

// The labels in the tree whose one-line text is wider than their room by more than a pixel. Labels that
// wrap, lie hidden or lie wholly outside their room (scrolled away) are not counted.
inline void FindCutLabels(UIElement* element, std::vector<cut_label>* cuts)
{
    if (element == nullptr || element->IsHidden()) return;
    if (auto* label = dynamic_cast<UIString*>(element);
        label != nullptr && label->wrapMode == 0 && label->GroupKind() != ui_group_kind::kParagraph &&
        label->TextBlock() != nullptr && !label->GetText().IsEmpty())
    {
        int32_t width = 0, height = 0;
        label->TextBlock()->GetSize(&width, &height);
        const PRect frame = label->GetFrame();
        float start = frame.left + label->offsetX;
        if (label->alignment == 1) start = frame.left + (frame.Width() - float(width)) / 2;
        if (label->alignment == 2) start = frame.right - float(width);
        const auto [left, right] = CutLabelRoom(label);
        const bool seen = right > left && frame.right > left && frame.left < right;
        if (seen && width > 0 && (start < left - 1 || start + float(width) > right + 1))
            cuts->push_back({label->GetText().String(), float(width), right - left});
    }
    // A tab's label is as wide as its tab: the tab itself must lie in the group's room.
    if (auto* tabs = dynamic_cast<UITabGroup*>(element);
        tabs != nullptr && !(tabs->Style() & (tab_style::kNoBar | tab_style::kNoBar2)))
    {
        const auto [left, right] = CutLabelRoom(tabs);
        for (int i = 0; i < tabs->CountTabs(); ++i)
        {
            const ui_tab_record* tab = tabs->TabAt(i);
            if (tab->tabHidden || tab->bitmap == nullptr) continue;
            const PRect b = tab->bitmap->Bounds();
            const float start = tabs->GetFrame().left + b.left, end = tabs->GetFrame().left + b.right;
            if (start < left - 1 || end > right + 1)
                cuts->push_back({std::string("tab ") + tab->name.String(), b.Width(), right - left});
        }
    }
    for (int i = 0; i < element->CountChildren(); ++i)
        FindCutLabels(element->ChildAt(i), cuts);
}
