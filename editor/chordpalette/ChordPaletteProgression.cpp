#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "theory/ChordProgressionDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr const char* kListOfChords = "{list of chords}";
} // namespace

void ChordPaletteContext::DeferRebuildTargetPanel()
{
    if (fWindow != nullptr && fWindow->IsRunning())
    {
        fWindow->PostLambda(
            [this](PMessage*, void*)
            {
                RebuildTargetPanel();
                return true;
            });
        return;
    }
    RebuildTargetPanel();
}

void ChordPaletteContext::ResetProgression()
{
    fProgression.Clear();
    if (fTarget == kTargetProgression) DeferRebuildTargetPanel();
}

void ChordPaletteContext::SetNamingScheme(int32_t scheme)
{
    namingScheme = scheme == PaletteProgressionEdit::kLetters ? PaletteProgressionEdit::kLetters
                                                              : PaletteProgressionEdit::kDegrees;
    fProgression.ConvertAll(namingScheme, &currentScale);
    if (fTarget == kTargetProgression) DeferRebuildTargetPanel();
}

int32_t ChordPaletteContext::SaveProgression(const char* group, const char* name,
                                             const std::function<bool()>& overwrite)
{
    if (name == nullptr || *name == 0) return 1;
    progressionGroup.SetTo(group != nullptr ? group : "");
    auto saved = std::make_unique<ChordProgression>();
    saved->CopyFrom(&fProgression.Chords(), false);
    return SaveProgressionCopy(std::move(saved), group, name, &currentScale, overwrite);
}

int32_t ChordPaletteContext::SaveProgressionCopy(std::unique_ptr<ChordProgression> saved, const char* group,
                                                 const char* name, const Scale* scale,
                                                 const std::function<bool()>& overwrite)
{
    if (!saved || name == nullptr || *name == 0) return 1;
    ChordProgressionDB* library = GetChordProgressionDB();
    if (library == nullptr) return -1;
    if (std::string_view(name) == kListOfChords)
        saved->SetName(saved->GetChordListText(scale).String());
    else
        saved->SetName(name);
    const char* inGroup = group == nullptr || *group == 0 ? nullptr : group;
    ChordProgression existing;
    if (library->FindProgression(saved->name.String(), &existing, inGroup) && (!overwrite || !overwrite()))
        return 1;
    return library->AddProgression(saved.release(), inGroup) != nullptr ? 0 : -1;
}

void ChordPaletteContext::SaveChordProgressionDialog(std::unique_ptr<ChordProgression> copy,
                                                     UIElementWindow* window, PPoint where, const char* group)
{
    auto* target = dynamic_cast<UIWindowBase*>(window);
    if (target == nullptr || !copy) return;
    auto* content = new UIElement(VERTICAL, "savedialog", 0, 0);
    auto* groupField = new UITextControl(200, "Group:", 60, 0);
    groupField->SetText(group != nullptr ? group : "", "Group");
    auto* nameField = new UITextControl(200, "Name:", 60, 0);
    nameField->SetName("labl");
    nameField->SetText(copy->name.IsEmpty() ? kListOfChords : copy->name.String(), "Name");
    content->AddChild(groupField);
    content->AddChild(nameField);
    // The layer's OK runs once at most: the copy moves to it, and goes with the layer otherwise.
    auto held = std::make_shared<std::unique_ptr<ChordProgression>>(std::move(copy));
    target->OpenStandardModalLayer(
        PRect(where.x, where.y, where.x, where.y), 0, content, "Save chord progression",
        modal_buttons::kOK | modal_buttons::kCancel, 0,
        [target, groupField, nameField, held]
        {
            const std::string group = groupField->GetText() != nullptr ? groupField->GetText() : "";
            const std::string name = nameField->GetText() != nullptr ? nameField->GetText() : "";
            SaveProgressionCopy(std::move(*held), group.c_str(), name.c_str(), nullptr,
                                [target]
                                {
                                    return !target->AskOKCancel("Progression exists",
                                                                "A chord progression already "
                                                                "exists with that name. Overwrite?");
                                });
        });
}

bool ChordPaletteContext::MakeProgressionDrag(PMessage* drag)
{
    if (drag == nullptr || fProgression.Count() == 0) return false;
    fDragProgression = std::make_unique<ChordProgression>();
    fDragProgression->CopyFrom(&fProgression.Chords(), false);
    MakeProgressionDragMessage(fDragProgression.get(), drag);
    // Another program gets the chords as a MIDI file, their degrees read in the selector's scale.
    fDragScale = std::make_unique<Scale>(currentScale);
    drag->AddPointer("scale", fDragScale.get());
    return true;
}

void ChordPaletteContext::StartProgressionDrag()
{
    if (fWindow == nullptr) return;
    PMessage drag;
    if (!MakeProgressionDrag(&drag))
    {
        fWindow->ShowFeedbackMessage(0, 0, 0, "Nothing to drag,\nEmpty progression.", 0, 0xAE0000, nullptr, 0,
                                     0, true);
        return;
    }
    PDrawSurface image;
    PPoint hot(0, 0);
    const bool pictured = CreateProgressionDragImage(*fDragProgression, &image, &hot);
    fWindow->StartMessageDrag(&drag, pictured ? &image : nullptr, &hot, false);
}

void ChordPaletteContext::OpenSaveDialog(UIButton* button)
{
    if (fWindow == nullptr || button == nullptr) return;
    auto* content = new UIElement(VERTICAL, "savedialog", 0, 0);
    auto* groupField = new UITextControl(200, "Group:", 60, 0);
    groupField->SetText(progressionGroup.String(), "Group");
    auto* nameField = new UITextControl(200, "Name:", 60, 0);
    nameField->SetName("labl");
    nameField->SetText(
        fProgression.Chords().name.IsEmpty() ? kListOfChords : fProgression.Chords().name.String(), "Name");
    content->AddChild(groupField);
    content->AddChild(nameField);
    const PRect frame = button->GetFrame();
    fWindow->OpenStandardModalLayer(
        PRect(frame.right, (frame.top + frame.bottom) / 2, frame.right, (frame.top + frame.bottom) / 2), 0,
        content, "Save chord progression", modal_buttons::kOK | modal_buttons::kCancel, 0,
        [this, groupField, nameField]
        {
            const std::string group = groupField->GetText() != nullptr ? groupField->GetText() : "";
            const std::string name = nameField->GetText() != nullptr ? nameField->GetText() : "";
            SaveProgression(group.c_str(), name.c_str(),
                            [this]
                            {
                                return fWindow != nullptr &&
                                       !fWindow->AskOKCancel("Progression exists",
                                                             "A chord progression already "
                                                             "exists with that name. Overwrite?");
                            });
        });
}

void ChordPaletteContext::AskResetProgression(UIButton* button)
{
    if (doNotAskReset != 0 || fWindow == nullptr || button == nullptr)
    {
        ResetProgression();
        return;
    }
    auto* content = new UIElement(VERTICAL, "resetquestion", 0, 0);
    content->AddChild(new UIString("The chords will be deleted!", nullptr, 0xFF0000, false));
    content->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 2, 2, -2, 0.5f));
    auto* dontAsk = new UICheckBox("Do not ask this in the future", uint32_t(0), nullptr, false);
    dontAsk->BindState(&doNotAskReset);
    content->AddChild(dontAsk);
    const PRect frame = button->GetFrame();
    const float middle = (frame.top + frame.bottom) / 2;
    fWindow->OpenStandardModalLayer(PRect(frame.right, middle, frame.right, middle), 0, content,
                                    "Are you sure?", modal_buttons::kOK | modal_buttons::kCancel, 0xFFFF0000,
                                    [this] { ResetProgression(); });
}

void ChordPaletteContext::AddProgressionToRules(UIButton* button)
{
    if (fEditor == nullptr || fWindow == nullptr) return;
    auto& add = AIChat::Of(*fEditor).services.addProgressionToRule;
    if (!add) return;
    ChordProgression degrees;
    degrees.CopyFrom(&fProgression.Chords(), false);
    for (int i = 0; i < degrees.CountChords(); ++i)
        if (degrees.GetChord(i)->degreeMode == 0) degrees.GetChord(i)->ConvertToScaleDegree(&currentScale);
    const PRect frame = button != nullptr ? button->GetFrame() : PRect();
    add(degrees, fWindow, PPoint(frame.right, (frame.top + frame.bottom) / 2));
}
