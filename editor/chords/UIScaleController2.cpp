#include "editor/chords/UIScaleController2.h"

#include "theory/PitchClass.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuSelector.h"

#include <iterator>

namespace
{
// The kind of a scale as its name gives it, without the root ("D Dorian" gives "Dorian").
PString ScaleKindName(const Scale& scale)
{
    const PString name = scale.name;
    return name.IsEmpty() ? PString("Major") : name;
}
} // namespace

UIScaleController2::UIScaleController2(int32_t, int32_t) : UIElement(HORIZONTAL, "scalecontroller", 0, 0.5f)
{
    SetSpacing(2);
    fRoot = new UIMenuSelector([this](UIMenuSelector* selector) { ChooseRoot(selector->GetIntValue()); });
    for (int root = 0; root < 12; ++root)
        fRoot->AddEntry(kSharpNoteNames[static_cast<size_t>(root)], root);
    fRoot->SetHelpText("Root of the scale");
    AddChild(fRoot);
    fKind = new UIMenuSelector([this](UIMenuSelector* selector) { ChooseKind(selector->GetIntValue()); });
    fKind->SetHelpText("Scale");
    AddChild(fKind);
    SetScale(fScale);
}

UIScaleController2::~UIScaleController2() = default;

void UIScaleController2::SetScale(const Scale& scale)
{
    fScale = scale;
    fOwnKind = ScaleKindName(scale);
    fRoot->SetIntValue(((fScale.root % 12) + 12) % 12);
    FillKinds();
}

void UIScaleController2::FillKinds()
{
    fKind->RemoveAllEntries();
    fKind->AddEntry(fOwnKind.String(), -1);
    for (int i = 0; i < static_cast<int>(std::size(kKinds)); ++i)
        if (fOwnKind != kKinds[i]) fKind->AddEntry(kKinds[i], i);
    int chosen = -1;
    for (int i = 0; i < static_cast<int>(std::size(kKinds)); ++i)
        if (ScaleKindName(fScale) == kKinds[i]) chosen = i;
    fKind->SetIntValue(ScaleKindName(fScale) == fOwnKind ? -1 : chosen);
}

void UIScaleController2::ChooseRoot(int root)
{
    if (root < 0 || root > 11 || root == fScale.root) return;
    fScale.root = static_cast<int16_t>(root);
    fScale.UpdateDegreeTable();
    if (fChanged) fChanged(this);
}

void UIScaleController2::ChooseKind(int kind)
{
    const char* name =
        kind >= 0 && kind < static_cast<int>(std::size(kKinds)) ? kKinds[kind] : fOwnKind.String();
    const int root = fScale.root;
    Scale chosen;
    chosen.SetFromText(
        PString::Format("%s %s", kSharpNoteNames[static_cast<size_t>(((root % 12) + 12) % 12)], name)
            .String());
    // A kind the scale library does not know keeps the scale as it was.
    if (!chosen.IsValid() || chosen.name != name) return;
    fScale = chosen;
    if (fChanged) fChanged(this);
}
