#pragma once

// Finds the labels of an element tree that are cut where they are drawn: a one-line label whose text is wider
// than the room its frame and the elements around it leave, a tab that lies past its tab group's room, a text
// field whose text as it draws it (or grey hint) is wider than its box or reaches under its arrow, a list row
// whose text, as the row draws it (after its check box, if it has one), runs past the row's end, a link whose
// text (as it draws it) runs past its room, or a button whose label, as the button places it, is shortened or
// passes the button's room, or whose icon (or check marks) beside the label does. A part that scrolls
// sideways (a scroll group showing its horizontal bar) gives its content all the room it needs. Apart from
// those, the icon buttons without a label that their containers or the window's edge cut, wholly or in part;
// for them a part that scrolls upright gives its content all the room it needs up and down as well.
#include "framework/PDrawSurface.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/toolkit/UIURLString.h"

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
// that scrolls sideways (a scroll group showing its horizontal bar), whose viewport is the last cut. Such a
// group's content scrolls with it: a list that scrolls its own rows sideways cuts nothing either.
inline std::pair<float, float> CutLabelRoom(const UIElement* label)
{
    float left = label->GetFrame().left, right = label->GetFrame().right;
    float leftBefore = left, rightBefore = right;
    const UIElement* below = label;
    for (const UIElement* up = label->Parent(); up != nullptr; below = up, up = up->Parent())
    {
        if (const auto* scroller = dynamic_cast<const UIScrollGroup*>(up))
        {
            const PRect view = scroller->GetContentRect();
            if (!scroller->GetScrollbar(false)->IsHidden())
            {
                if (below == scroller->Content()) return {leftBefore, rightBefore};
                return {left, right};
            }
            leftBefore = left, rightBefore = right;
            left = std::max(left, view.left);
            right = std::min(right, view.right);
            continue;
        }
        leftBefore = left, rightBefore = right;
        left = std::max(left, up->GetFrame().left);
        right = std::min(right, up->GetFrame().right);
    }
    return {left, right};
}

// The span of one axis (upright or sideways) in which an element shows: its frame, cut by every ancestor's
// frame (a scroll group's content by the group's view) and then by the window's bounds. A scroll group that
// scrolls along that axis brings its content into view: the cuts above it do not count.
inline std::pair<float, float> ShownSpan(const UIElement* element, bool upright)
{
    const auto low = [upright](const PRect& r) { return upright ? r.top : r.left; };
    const auto high = [upright](const PRect& r) { return upright ? r.bottom : r.right; };
    float first = low(element->GetFrame()), last = high(element->GetFrame());
    float firstBefore = first, lastBefore = last;
    const UIElement* below = element;
    for (const UIElement* up = element->Parent(); up != nullptr; below = up, up = up->Parent())
    {
        PRect cut = up->GetFrame();
        if (const auto* scroller = dynamic_cast<const UIScrollGroup*>(up))
        {
            // What the group shows beside its bars (a corner button) is cut by its frame, not its view.
            if (below == scroller->Content())
            {
                if (!scroller->GetScrollbar(upright)->IsHidden()) return {firstBefore, lastBefore};
                cut = scroller->GetContentRect();
            }
        }
        firstBefore = first, lastBefore = last;
        first = std::max(first, low(cut));
        last = std::min(last, high(cut));
    }
    if (UIElementWindow* window = element->Window())
    {
        const PRect bounds = window->GetBounds();
        first = std::max(first, low(bounds));
        last = std::min(last, high(bounds));
    }
    return {first, last};
}

// An icon button without a label: the whole button lies where it shows, so that it can be seen and pressed
// there. Its help text names it (its first line), or its name where it has none.
inline void FindCutIconButton(const UIButton* button, std::vector<cut_label>* cuts)
{
    const uint32_t style = button->Style();
    if (!(style & UIBS_ICON) || (style & UIBS_TEXT)) return;
    const PRect frame = button->GetFrame();
    if (frame.Width() <= 0 || frame.Height() <= 0) return;
    const auto [left, right] = ShownSpan(button, false);
    const auto [top, bottom] = ShownSpan(button, true);
    const bool sideways = frame.left < left - 1 || frame.right > right + 1;
    const bool upright = frame.top < top - 1 || frame.bottom > bottom + 1;
    if (!sideways && !upright) return;
    std::string name = button->HelpText().String();
    if (name.empty() && button->GetName() != nullptr) name = button->GetName();
    if (const size_t end = name.find('\n'); end != std::string::npos) name.resize(end);
    if (sideways)
        cuts->push_back({"icon button " + name, frame.Width(), std::max(0.0f, right - left)});
    else
        cuts->push_back({"icon button " + name + " (upright)", frame.Height(), std::max(0.0f, bottom - top)});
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
    // A link draws its text from its frame's left edge, shortened when it shortens to its room.
    if (auto* link = dynamic_cast<UIURLString*>(element); link != nullptr && !link->GetText().IsEmpty())
    {
        const int32_t width = link->ShownText()->GetWidth();
        const PRect frame = link->GetFrame();
        const auto [left, right] = CutLabelRoom(link);
        const bool seen = right > left && frame.right > left && frame.left < right;
        if (seen && width > 0 && (frame.left < left - 1 || frame.left + float(width) > right + 1))
            cuts->push_back({std::string("link ") + link->GetText().String(), float(width), right - left});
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
    // A field's text starts its inset into the box; editing aside, what passes the box's end is not shown,
    // nor what reaches under the arrow of recent entries drawn over that end.
    if (auto* field = dynamic_cast<UITextControl*>(element);
        field != nullptr && field->ValueBlock() != nullptr)
    {
        PFormattedText* value = field->ValueBlock();
        const bool hinted = value->Text().IsEmpty() && field->idleHint.Length() > 0;
        const PString shown = hinted ? field->idleHint : value->Text();
        int32_t width = 0, height = 0;
        if (hinted)
        {
            PFormattedText hint(shown, value->Font(), 0);
            hint.GetSize(&width, &height);
        }
        else
            field->ShownValue()->GetSize(&width, &height);
        const auto [left, right] = CutLabelRoom(field);
        const float start = field->box.left + field->textInsetX;
        const float end = std::min({field->box.right, right, field->RecentItemsArrow().left});
        const bool seen = right > left && field->box.right > left && field->box.left < right;
        if (seen && width > 0 && start + float(width) > end + 1)
            cuts->push_back({std::string("field ") + shown.String(), float(width), end - start});
    }
    // A one-line row: its shown text within the room its list leaves it.
    if (auto* row = dynamic_cast<UIStringItem*>(element);
        row != nullptr && row->secondTextBlock == nullptr && !row->TextBlock()->Text().IsEmpty())
    {
        const float room = row->TextRoom();
        const int32_t width = row->ShownText()->GetWidth();
        if (room > 0 && float(width) > room + 1)
            cuts->push_back({std::string("row ") + row->ShownText()->Text().String(), float(width), room});
    }
    // A row with a check box: its text right of the box (and of an element beside it) within its list.
    if (auto* row = dynamic_cast<UIStringCheckBoxItem*>(element);
        row != nullptr && !row->textBlock->Text().IsEmpty())
    {
        const float room = row->TextRoom();
        const int32_t width = row->textBlock->GetWidth();
        if (room > 0 && float(width) > room + 1)
            cuts->push_back({std::string("row ") + row->textBlock->Text().String(), float(width), room});
    }
    // A button's label where its drawing places it. Shortened with "..." it is cut, and so is a label that
    // passes the part of the button its container leaves seen, or the body it is drawn on; with it the icon
    // drawn beside it, or the check marks of a check box, must lie in that part too.
    if (auto* button = dynamic_cast<UIButton*>(element); button != nullptr && (button->Style() & UIBS_TEXT))
    {
        const uint32_t style = button->Style();
        const bool checkKind = style == button_style::kCheckBox || style == button_style::kRadio ||
                               style == button_style::kLabelledCheckBox;
        // A labelled check box shows its second text before its marks, and no label.
        const bool captioned = style == button_style::kLabelledCheckBox;
        const PString& text = captioned ? button->SecondLabel() : button->Label();
        const PRect frame = button->GetFrame();
        const auto [left, right] = CutLabelRoom(button);
        const bool seen = right > left && frame.right > left && frame.left < right;
        if (seen && !text.IsEmpty())
        {
            const button_placement place = button->Placement();
            const float textLeft = captioned ? place.second.x : place.label.x;
            const float textRight = textLeft + place.labelWidth;
            // Other kinds than the check boxes draw their label clipped to their body.
            const float textRoomLeft = checkKind ? left : std::max(left, place.content.left);
            const float textRoomRight = checkKind ? right : std::min(right, place.content.right);
            float spanLeft = textLeft, spanRight = textRight;
            bool cut = place.shortened || textLeft < textRoomLeft - 1 || textRight > textRoomRight + 1;
            const PRect beside = checkKind ? place.content : place.icon;
            if ((checkKind || (style & UIBS_ICON)) && beside.Width() > 0)
            {
                spanLeft = std::min(spanLeft, beside.left);
                spanRight = std::max(spanRight, beside.right);
                cut = cut || beside.left < left - 1 || beside.right > right + 1;
            }
            if (cut)
                cuts->push_back({std::string("button ") + text.String(), spanRight - spanLeft, right - left});
        }
    }
    for (int i = 0; i < element->CountChildren(); ++i)
        FindCutLabels(element->ChildAt(i), cuts);
}

// The icon buttons of the tree, shown and laid out, that their containers or the window's edge cut.
inline void FindCutIconButtons(UIElement* element, std::vector<cut_label>* cuts)
{
    if (element == nullptr || element->IsHidden()) return;
    if (auto* button = dynamic_cast<UIButton*>(element)) FindCutIconButton(button, cuts);
    for (int i = 0; i < element->CountChildren(); ++i)
        FindCutIconButtons(element->ChildAt(i), cuts);
}
