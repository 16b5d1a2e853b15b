/*
 * Builds the list page of the chord palette and keeps it in step with the current chord and scale.
 * List_Regenerate lays out the filters and the root and bass buttons, then calls
 * List_UpdateChordList, which can also run alone to replace just the chord type buttons. A click
 * on a root or type goes through PickListChord, which changes the current chord, applies it and
 * refreshes the buttons that depend on it. Three button groups hold the roots, the basses and the
 * types. Changes to the scale or its lock rebuild the whole page, deferred until the click is
 * over.
 */
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteChordLists.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordOptionsMenu.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UIKeyboard.h"
#include "editor/chords/UIScaleController2.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIAutoGroup.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <string_view>

namespace
{
// The grey root value is the plain root value plus 0x8000, and the small type value is the type
// value plus 0x80000, so a change to a base value belongs in its variant too.
constexpr ChordButtonFlag kRootButton = 0x400F;
constexpr ChordButtonFlag kGreyRootButton = 0xC00F;
constexpr ChordButtonFlag kBassButton = 0x294007;
constexpr ChordButtonFlag kTypeButton = 0x1017;
constexpr ChordButtonFlag kSmallTypeButton = 0x81017;

// Expects a pitch class from 0 to 11, counted from C. Higher octaves must be reduced first: 13
// would give false although 1 gives true.
bool IsBlackKey(int pitch)
{
    return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

// The setting itself lives in the caller's field: it is copied into the button here, and the click
// handler has to write it back.
UIButton* LockButton(int32_t pressed, const char* help, std::function<void(UIButton*)> click)
{
    auto* button = new UIButton("Lock", std::move(click));
    button->SetupAsIconButton(FourCC("lock"), FourCC("lock"), false, help, 0, 0.8f, 0, 0);
    button->SetRounded(0xA30000, -1, false);
    button->SetState(pressed != 0 ? 1 : 0);
    return button;
}

// Enters the button in its group but not in the page; the caller still has to add it to an
// element, whose tree then looks after it.
UIChordButton* MakeButton(const BasicChord& chord, UIChordGroup& group, ChordButtonFlag flags)
{
    auto* button = new UIChordButton(&chord, &group, flags);
    button->group = &group;
    button->UpdateColor();
    group.buttons.AddItem(button);
    return button;
}

// Empties the group before it is filled again, so that it keeps no pointers to buttons of the
// earlier page. It also gives the group the present chord and scale.
void ResetGroup(UIChordGroup& group, UIChordSettings* settings, const BasicChord& chord, const Scale& scale)
{
    group.buttons.MakeEmpty();
    group.selected = nullptr;
    group.settings = settings;
    group.currentChord = chord;
    group.scale = scale;
}

// Minimum and maximum are equal, so the layout can neither stretch nor shrink it.
UIElement* FixedSpacer(float width, float height)
{
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, height, height, -2, 0.5f);
}
} // namespace

void ChordPaletteContext::ResetPageGroup(UIChordGroup& group)
{
    ResetGroup(group, fSettings, currentChord, currentScale);
}

// The callers are handlers of controls on the very page that gets rebuilt. Posting the work lets
// the handler return first. Without a running window there is no loop to carry it out, so it is
// done at once.
void ChordPaletteContext::DeferRebuildPage()
{
    if (fWindow != nullptr && fWindow->IsRunning())
    {
        fWindow->PostLambda(
            [this](PMessage*, void*)
            {
                RebuildWindow();
                return true;
            });
        return;
    }
    RebuildWindow();
}

// Adds to the page root without clearing it, so the root is expected to be empty.
void ChordPaletteContext::List_Regenerate()
{
    if (fPageRoot == nullptr) return;
    fPageRoot->SetMargins(20, 10, 20, 10);

    auto* top = new UIElement(HORIZONTAL, "listtop", 0, 0);
    // This lock also decides which root columns exist, so the whole page is rebuilt and not just
    // the types.
    top->AddChild(LockButton(listConstrain, "Check to show only chords that\nconform to the specified scale.",
                             [this](UIButton* button)
                             {
                                 listConstrain = button->GetState() != 0 ? 1 : 0;
                                 DeferRebuildPage();
                             }));
    auto* scale = new UIScaleController2(0, 0);
    // Set before the change handler is attached, so that filling in the scale does not trigger
    // another rebuild.
    scale->SetScale(currentScale, false);
    scale->SetHelpText("Current scale");
    scale->SetChangeHandler(
        [this](UIScaleController2* selector)
        {
            currentScale = selector->GetScale();
            DeferRebuildPage();
        });
    top->AddChild(scale);
    top->AddChild(FixedSpacer(40, 1));
    // The notes filter affects the chord types alone, so the roots can stay and a list update is
    // enough.
    top->AddChild(
        LockButton(listConstrainNotes,
                   "[b]Notes Filter[/b]\nCheck to show only chords that\ninclude the highlighted notes.",
                   [this](UIButton* button)
                   {
                       listConstrainNotes = button->GetState() != 0 ? 1 : 0;
                       List_UpdateChordList();
                   }));
    UIKeyboard* notes = NotesFilterKeyboard(
        listConstrainNoteMask, "[b]Notes Filter[/b]\nSelect notes that must be included in the chord.",
        [this]
        {
            // While the filter is off the mask has no influence on the list, so the update is left
            // out.
            if (listConstrainNotes != 0) List_UpdateChordList();
        });
    top->AddChild(notes);
    top->AddChild((new UIElement(0u, 1))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    top->AddChild(CreateLayoutButton());
    auto* options = new UIChordOptionsMenu(27);
    options->SetSettings(fSettings, nullptr);
    top->AddChild(options);
    fPageRoot->AddChild(top);

    // A copy is resolved to real pitches for display, while currentChord stays in degree mode.
    BasicChord shown(currentChord);
    if (shown.degreeMode != 0) shown.ResolveScaleDegree(&currentScale);
    ResetGroup(fGroupA, fSettings, currentChord, currentScale);
    ResetGroup(fGroupB, fSettings, currentChord, currentScale);
    fSettings->RegisterButtonList(chord_list_code::kList, &fGroupA.buttons);
    fSettings->RegisterButtonList(chord_list_code::kListSlash, &fGroupB.buttons);
    const int currentRoot = ListRootOf(currentChord, currentScale);
    auto* rootRow = new UIElement(HORIZONTAL, "Notes", 0, 0);
    for (int pitch : ListRootColumns(currentScale, listConstrain != 0))
    {
        // Each column shows the current chord moved to its pitch. Alteration and bass are cleared,
        // -1 meaning no bass, so column 7 shows the plain chord on pitch 7.
        BasicChord rootChord(shown);
        rootChord.root = static_cast<int16_t>(pitch);
        rootChord.rootAlteration = 0;
        rootChord.bass = -1;
        UIChordButton* rootButton =
            MakeButton(rootChord, fGroupA, IsBlackKey(pitch) ? kGreyRootButton : kRootButton);
        rootButton->SetSelected(pitch == currentRoot ? 1 : 0);
        rootButton->onClick = [this](UIChordButton* pressed) { PickListChord(pressed->chord, true); };

        BasicChord bassChord(shown);
        bassChord.bass = static_cast<int16_t>(pitch);
        bassChord.bassAlteration = 0;
        UIChordButton* bassButton = MakeButton(bassChord, fGroupB, kBassButton);
        bassButton->SetSelected(shown.bass == pitch ? 1 : 0);
        bassButton->onClick = [this](UIChordButton* pressed)
        {
            // The button's state after the click decides: switched on it sets its bass, switched
            // off it returns the chord to no separate bass.
            currentChord.bass = pressed->IsSelected() ? pressed->chord.bass : static_cast<int16_t>(-1);
            currentChord.bassAlteration = 0;
            ApplyChordToTarget();
        };
        auto* column = new UIElement(VERTICAL, "column", 0, 0);
        column->AddChild(rootButton);
        column->AddChild(bassButton);
        rootRow->AddChild(column);
    }
    fPageRoot->AddChild(rootRow);
    // Has to be in place before the list update, which inserts the chord types directly in front
    // of the last child.
    fPageRoot->AddChild(FixedSpacer(1, 20)->SetName("bottomspacer"));
    List_UpdateChordList();
}

void ChordPaletteContext::List_UpdateChordList()
{
    // If the window's lock is not free, the update is dropped and the old list stays.
    if (fPageRoot == nullptr || fWindow == nullptr || !fWindow->TryLockWindow()) return;
    // Holds back window updates while buttons are removed and added; the matching +1 below must be
    // reached on every path.
    fWindow->AdjustUpdateCounter(-1);
    // Runs backwards, because removing a child shifts those after it. The name is tested for null
    // before it is compared.
    for (int i = fPageRoot->CountChildren() - 1; i >= 0; --i)
    {
        UIElement* child = fPageRoot->ChildAt(i);
        if (child->GetName() != nullptr && std::string_view(child->GetName()) == "chordgrp")
        {
            fPageRoot->RemoveChild(child, true); // deletes it
        }
    }
    // Follows the removal above, since the group still lists the buttons just deleted until it is
    // emptied.
    ResetGroup(fGroupC, fSettings, currentChord, currentScale);
    fSettings->RegisterButtonList(chord_list_code::kList, &fGroupC.buttons);
    BasicChord resolved(currentChord);
    if (resolved.degreeMode != 0) resolved.ResolveScaleDegree(&currentScale);
    const std::vector<BasicChord> types =
        ListChordTypes(currentChord, currentScale, listConstrain != 0, listConstrainNotes != 0,
                       static_cast<uint16_t>(listConstrainNoteMask));
    // Created with the first chord type, so filters that let nothing through leave no empty group
    // on the page.
    UIAutoGroup* area = nullptr;
    for (const BasicChord& type : types)
    {
        if (area == nullptr)
        {
            area = new UIAutoGroup();
            // The removal loop above finds the area by this name. With the top row, the root row
            // and the spacer there are three children, so the area goes in at index 2.
            area->SetName("chordgrp");
            // Above the bottom spacer, which stays last.
            fPageRoot->AddChild(area, fPageRoot->CountChildren() - 1);
        }
        UIChordButton* button =
            MakeButton(type, fGroupC, useSmallChordButtons > 0 ? kSmallTypeButton : kTypeButton);
        // Compares the text of the names, not the pointers, with the resolved chord, so a chord in
        // degree mode is marked too.
        button->SetSelected(std::string_view(type.name.String()) == resolved.name.String() ? 1 : 0);
        button->onClick = [this](UIChordButton* pressed) { PickListChord(pressed->chord, false); };
        area->AddChild(button);
    }
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
}

void ChordPaletteContext::PickListChord(const BasicChord& picked, bool fromRoots)
{
    BasicChord chosen(picked);
    currentChord.Assign(chosen, true);
    ApplyChordToTarget();
    // The buttons follow the pick under the window's lock, waited for as every mouse move of this thread
    // waits for it: its other holders keep it for a moment only, and a pick made meanwhile would otherwise
    // leave the buttons showing the chord before it. It is refused only to a window that is going away.
    if (fWindow == nullptr || !fWindow->LockWindow()) return;
    fWindow->AdjustUpdateCounter(-1);
    // Each bass button keeps its own bass and takes over the rest of the new chord. A pick leaves
    // none of them selected.
    for (UIChordButton* bass : fGroupB.buttons)
    {
        BasicChord withBass(currentChord);
        withBass.bass = bass->chord.bass;
        withBass.bassAlteration = bass->chord.bassAlteration;
        bass->SetSelected(0);
        bass->SetChord(&withBass);
    }
    // A new type has to appear on every root button, each keeping its own root. After a pick from
    // the roots they already show this type.
    if (!fromRoots)
        for (UIChordButton* root : fGroupA.buttons)
        {
            BasicChord onRoot(currentChord);
            onRoot.root = root->chord.root;
            onRoot.rootAlteration = root->chord.rootAlteration;
            onRoot.bass = -1;
            root->SetChord(&onRoot);
        }
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
    // A new root changes the chords offered, so the types are rebuilt. After a pick from the types
    // this must not happen here: it would delete the pressed button while its click handler is
    // still running.
    if (fromRoots) List_UpdateChordList();
}
