/*
 * Builds the guitar setup panel as one column of controls that write straight into the caller's
 * guitar_setup. The tuning menu is filled from the shared tuning list, and each item carries its
 * list index, which the menu's handler reads back to copy the chosen tuning into the setup. The
 * controls, apart from the update-all checkbox, report through a single callback wrapper: true
 * after a tuning or capo change, false after a change of a limit. With forChords the panel also
 * gets the search limits and the checkbox, and the help texts are worded for chords instead of tab
 * notes.
 */
#include "editor/chords/UIGuitarChordView.h"

#include "framework/PFontManager.h"
#include "framework/PValue.h"
#include "framework/TArray.h"
#include "theory/GuitarSetup.h"
#include "theory/GuitarTuning.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/NoteTransformDescriptors.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kInfoTextToken = 0xFF0000;
constexpr uint32_t kFeedbackToken = 0xAF0000;
// A tuning with more strings than this sets the minimum interval to 0 when it is chosen.
constexpr int kWideTuningStrings = 6;

// Compares the string count and the notes of the strings in use, not the name or the capo. Two
// list entries with equal strings therefore both count as the current tuning.
bool SameStrings(const guitar_tuning& a, const guitar_tuning& b)
{
    if (a.stringCount != b.stringCount) return false;
    for (int s = 0; s < a.Strings(); ++s)
        if (a.notes[s] != b.notes[s]) return false;
    return true;
}

// The tunings menu: separators, disabled headings, and each tuning carrying its index in the list.
void FillTuningMenu(UIPopUp* menu, const guitar_setup& setup)
{
    const TArray<guitar_tuning>& tunings = GetGuitarTunings();
    for (int i = 0; i < tunings.CountItems(); ++i)
    {
        const guitar_tuning& tuning = *tunings.ItemAt(i);
        // A name of exactly "-" is a separator. Skipping it does not shift the others, because
        // items store the list index i and not their place in the menu.
        if (tuning.name == "-")
        {
            menu->AddSeparator();
            continue;
        }
        // A longer name with a leading dash is a heading: "-Bass" would show as "Bass", disabled.
        const bool heading = tuning.name.StartsWith("-");
        // The index is stored as an int32_t because the handler reads it with GetInt32.
        auto* item = new UIMenuItem(heading ? tuning.name.String() + 1 : tuning.name.String(),
                                    PValue(static_cast<int32_t>(i)));
        if (heading || tuning.stringCount == 0)
            item->SetEnabled(false);
        else if (SameStrings(tuning, setup.tuning))
            item->SetMarked(true);
        menu->AddItem(item);
    }
}
} // namespace

UIElement* UIGuitarChordView::PrepareGuitarSetupEditor(guitar_setup* setup, bool forChords,
                                                       std::function<void(bool)> onChange)
{
    const float unit = PFontManager::ScaleSize(1.0f);
    auto* root = new UIElement(VERTICAL, "guitarsetup", 0, 0);
    root->SetMargins(unit, unit, unit, unit);
    root->SetSpacing(2);
    // Holds its own copy of onChange, since the controls call it long after this function has
    // returned. An empty onChange is allowed.
    auto changed = [onChange](bool tuning)
    {
        if (onChange) onChange(tuning);
    };

    // The minimum interval's control, which a tuning of many strings resets; only the chord setup shows it.
    UIElement* minInterval =
        forChords ? CreateUIElementFor(setup->minInterval, minIntervalSpec(), [changed] { changed(false); })
                  : nullptr;

    // The handler captures the minInterval pointer, so that control has to be created before the
    // menu, although it is added to the panel much later.
    auto* field = new UIMenuField(
        [setup, minInterval, changed](UIMenuField* menuField, UIMenuItem* item)
        {
            const TArray<guitar_tuning>& tunings = GetGuitarTunings();
            // With an empty list the clamp below would get an upper bound of -1, under its lower
            // bound, which std::clamp does not allow.
            if (tunings.IsEmpty()) return;
            const int index = std::clamp<int>(item->GetData()->GetInt32(), 0, tunings.CountItems() - 1);
            const guitar_tuning& chosen = *tunings.ItemAt(index);
            // The tuning is copied into the setup's own storage, so the setup does not depend on
            // the list entry. The whole notes array is copied, including places beyond the string
            // count.
            setup->tuning.name = chosen.name;
            setup->tuning.stringCount = chosen.stringCount;
            std::memcpy(setup->tuning.notes, chosen.notes, sizeof setup->tuning.notes);
            setup->tuning.capo = chosen.capo;
            if (chosen.stringCount > kWideTuningStrings)
            {
                // The setup is written directly and not only through the control, because without
                // forChords there is no control.
                setup->minInterval = 0;
                UIElement* control = minInterval;
                // The selector may be wrapped in a label group as its first child. A null control
                // stays null through both casts, so nothing is reset on screen then.
                if (auto* group = dynamic_cast<UILabelGroup*>(control)) control = group->ChildAt(0);
                if (auto* selector = dynamic_cast<UIValueSelector<signed char>*>(control))
                    selector->SetValue(0);
                if (auto* window = dynamic_cast<UIWindowBase*>(menuField->Window()))
                    window->ShowFeedbackMessage(kFeedbackToken, 0, 0,
                                                "Minimum interval was set to 0 for bigger than 6 strings\nto "
                                                "allow the same chord note to appear more than once",
                                                0, 0, nullptr, 0, 0, true);
            }
            // Called last, so that onChange sees the new tuning and the reset interval together.
            changed(true);
        });
    FillTuningMenu(field->GetPopUp(), *setup);
    field->SetName("tuning");
    field->UpdateLabel();
    field->SetHelpText(PString("Select string tuning\n\n") +
                       (forChords
                            ? "[b]Note[/b]: when the tuning changes, all chords are updated\nregardless of "
                              "the state of 'Update fingerings in all chords'! "
                            : "[b]Note[/b]: when the tuning changes, all notes are updated in the guitar "
                              "tab! "));
    root->AddChild(new UILabelGroup("Tuning:", UILabelGroup::kAlignWidth, field));

    // The capo reports true like the tuning, as both change the pitch of the open strings.
    UIElement* capo = CreateUIElementFor(setup->tuning.capo, capoSpec(), [changed] { changed(true); });
    UIElement* capoFirst = capo;
    // The help text belongs on the control itself, which is the first child when a label group
    // wraps it.
    if (auto* group = dynamic_cast<UILabelGroup*>(capo)) capoFirst = group->ChildAt(0);
    capoFirst->SetHelpText(PString("Capo position (optional). Select 0 if unused.\n\n") +
                           (forChords
                                ? "[b]Note[/b]: when the capo position changes, all chords are updated\n"
                                  "regardless of the state of 'Update fingerings in all chords'! "
                                : "[b]Note[/b]: when the capo position changes, all notes are updated in "
                                  "the guitar tab! "));
    root->AddChild(capo);
    // The fret range appears in both variants of the panel, but it reports false because the
    // strings keep their pitches.
    root->AddChild((CreateUIElementFor(setup->fromFret, fromFretSpec(), [changed] { changed(false); })));
    root->AddChild((CreateUIElementFor(setup->toFret, toFretSpec(), [changed] { changed(false); })));
    if (forChords)
    {
        root->AddChild(CreateUIElementFor(setup->maxSpread, maxSpreadSpec(), [changed] { changed(false); }));
        root->AddChild(
            CreateUIElementFor(setup->maxFingers, maxFingersSpec(), [changed] { changed(false); }));
        root->AddChild(CreateUIElementFor(setup->minNotes, minNotesSpec(), [changed] { changed(false); }));
        // Created at the top for the tuning handler, but added here so that it stands with the
        // other limits.
        root->AddChild(minInterval);
        // The flag is a bool; its checkbox edits a byte of its own and copies it over. The flag is read when
        // a change is handled, so it calls nothing.
        auto flag = std::make_shared<unsigned char>(setup->updateAllChords ? 1 : 0);
        // The callback's copy of the shared pointer keeps the edited byte alive after this
        // function returns.
        root->AddChild(CreateUIElementFor(*flag, updateAllFingeringsSpec(),
                                          [setup, flag] { setup->updateAllChords = *flag != 0; }));
    }
    root->AddChild(new UIString(forChords
                                    ? "['info'] [d1]Chord fingerings are calculated\n[t1]based on these "
                                      "constraints."
                                    : "['info'] [d1]The guitar tab notes will be recalculated\n[t1]if you "
                                      "change any of these settings.",
                                nullptr, kInfoTextToken, true));
    // The panel has no parent yet; the caller places it.
    return root;
}
