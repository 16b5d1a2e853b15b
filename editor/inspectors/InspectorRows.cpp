#include "editor/inspectors/InspectorRows.h"

#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITabGroup.h"

#include <vector>

namespace
{
constexpr uint32_t kNarrowCaption = UILabelGroup::kShrinkCaption | UILabelGroup::kCaptionAbove;

// What gives way where a panel is narrow.
struct breaking_parts
{
    std::vector<UILabelGroup*> captions;
    std::vector<InspectorIndent*> indents;
    std::vector<UIButton*> buttons;
    std::vector<UISliderControl*> sliders;
    bool Empty() const { return captions.empty() && indents.empty() && buttons.empty() && sliders.empty(); }
};

// The captions that may go above, the indents, the buttons that wrap their labels and the sliders that
// give up width of the tree, the pages of its tab groups among them.
void CollectBreakingParts(UIElement* element, breaking_parts* parts)
{
    if (element == nullptr) return;
    if (auto* group = dynamic_cast<UILabelGroup*>(element);
        group != nullptr && group->LabelFlags() == kNarrowCaption)
        parts->captions.push_back(group);
    if (auto* indent = dynamic_cast<InspectorIndent*>(element)) parts->indents.push_back(indent);
    if (auto* button = dynamic_cast<UIButton*>(element); button != nullptr && button->WrapsLabelWhenNarrow())
        parts->buttons.push_back(button);
    if (auto* slider = dynamic_cast<UISliderControl*>(element); slider != nullptr && slider->LeastWidth() > 0)
        parts->sliders.push_back(slider);
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectBreakingParts(element->ChildAt(i), parts);
    // A tab group holds only the shown page as its child.
    if (auto* tabs = dynamic_cast<UITabGroup*>(element))
        for (int k = 0; k < tabs->CountTabs(); ++k)
            if (UIElement* page = tabs->TabAt(k)->page; page != nullptr && page->Parent() != tabs)
                CollectBreakingParts(page, parts);
}
} // namespace

float UnbrokenMinWidth(UIElement* tree)
{
    breaking_parts parts;
    CollectBreakingParts(tree, &parts);
    if (parts.Empty()) return tree->MinWidth();
    std::vector<UILabelGroup*>& captions = parts.captions;
    // The indents, buttons and sliders first, then the captions from the innermost out, each measured as it
    // changes.
    const auto measure = [&](bool unbroken)
    {
        for (InspectorIndent* indent : parts.indents)
            indent->SetRigid(unbroken);
        for (UIButton* button : parts.buttons)
            button->KeepLabelOnOneLine(unbroken);
        for (UISliderControl* slider : parts.sliders)
            slider->KeepWidth(unbroken);
        for (auto group = captions.rbegin(); group != captions.rend(); ++group)
        {
            (*group)->SetLabelFlags(unbroken ? 0 : kNarrowCaption);
            (*group)->CalculateGroupLimits();
        }
        tree->CalculateGroupLimits();
    };
    measure(true);
    const float width = tree->MinWidth();
    measure(false);
    return width;
}
