#include "editor/inspectors/InspectorRows.h"

#include "ui/toolkit/UITabGroup.h"

#include <vector>

namespace
{
constexpr uint32_t kNarrowCaption = UILabelGroup::kShrinkCaption | UILabelGroup::kCaptionAbove;

// The captions that may go above and the indents of the tree, the pages of its tab groups among them.
void CollectBreakingParts(UIElement* element, std::vector<UILabelGroup*>* captions,
                          std::vector<InspectorIndent*>* indents)
{
    if (element == nullptr) return;
    if (auto* group = dynamic_cast<UILabelGroup*>(element);
        group != nullptr && group->LabelFlags() == kNarrowCaption)
        captions->push_back(group);
    if (auto* indent = dynamic_cast<InspectorIndent*>(element)) indents->push_back(indent);
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectBreakingParts(element->ChildAt(i), captions, indents);
    // A tab group holds only the shown page as its child.
    if (auto* tabs = dynamic_cast<UITabGroup*>(element))
        for (int k = 0; k < tabs->CountTabs(); ++k)
            if (UIElement* page = tabs->TabAt(k)->page; page != nullptr && page->Parent() != tabs)
                CollectBreakingParts(page, captions, indents);
}
} // namespace

float UnbrokenMinWidth(UIElement* tree)
{
    std::vector<UILabelGroup*> captions;
    std::vector<InspectorIndent*> indents;
    CollectBreakingParts(tree, &captions, &indents);
    if (captions.empty() && indents.empty()) return tree->MinWidth();
    // The indents first, then the captions from the innermost out, each measured as it changes.
    const auto measure = [&](bool unbroken)
    {
        for (InspectorIndent* indent : indents)
            indent->SetRigid(unbroken);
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
