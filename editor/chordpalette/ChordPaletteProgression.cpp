#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "framework/SafeFileWriter.h"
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
constexpr int32_t kTicksPerQuarter = 256;
constexpr int32_t kDefaultChordLength = 512;
constexpr const char* kListOfChords = "{list of chords}";

void PutVarLen(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[5];
    int count = 0;
    bytes[count++] = static_cast<uint8_t>(value & 0x7F);
    while ((value >>= 7) != 0)
        bytes[count++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    while (count > 0)
        out.push_back(bytes[--count]);
}

void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}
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

bool ChordPaletteContext::WriteProgressionMIDI(const char* path)
{
    if (path == nullptr || fProgression.Count() == 0) return false;
    struct event
    {
        int32_t tick;
        uint8_t status;
        uint8_t key;
        uint8_t velocity;
    };
    std::vector<event> events;
    int32_t at = 0;
    for (int32_t i = 0; i < fProgression.Count(); ++i)
    {
        BasicChord chord(*fProgression.Chords().GetChord(i));
        const int32_t length = chord.length > 0 ? chord.length : kDefaultChordLength;
        chord.CalculateNotes(&currentScale);
        for (int n = 0; n < chord.intervals.Count() && n < chord.notes.Count(); ++n)
        {
            const int pitch = chord.notes[n];
            if (pitch < 0 || pitch > 127) continue;
            events.push_back({at, 0x90, static_cast<uint8_t>(pitch), 100});
            events.push_back({at + length, 0x80, static_cast<uint8_t>(pitch), 0});
        }
        at += length;
    }
    // Note-offs first at equal ticks: a repeated note is released before it sounds again.
    std::stable_sort(events.begin(), events.end(),
                     [](const event& a, const event& b)
                     { return a.tick != b.tick ? a.tick < b.tick : a.status < b.status; });
    std::vector<uint8_t> track;
    int32_t last = 0;
    for (const event& e : events)
    {
        PutVarLen(track, static_cast<uint32_t>(e.tick - last));
        last = e.tick;
        track.push_back(e.status);
        track.push_back(e.key);
        track.push_back(e.velocity);
    }
    PutVarLen(track, 0);
    for (uint8_t byte : {0xFF, 0x2F, 0x00})
        track.push_back(byte);

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    PutBig(file, 6, 4);
    PutBig(file, 0, 2);
    PutBig(file, 1, 2);
    PutBig(file, kTicksPerQuarter, 2);
    for (uint8_t byte : {'M', 'T', 'r', 'k'})
        file.push_back(byte);
    PutBig(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());

    SafeFileWriter writer(path);
    if (!writer.IsOpen() || !writer.Write(file.data(), file.size())) return false;
    return writer.Commit() == 0;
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
