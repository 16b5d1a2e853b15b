/*
 * Builds a chord palette page laid out by scale degree: a row of controls, a column with a degree
 * and a bass button for each chord from DegreeChords, and six rows of further chords that can be
 * shown or hidden. Degrees_Regenerate builds the page and ends in Degrees_UpdateChordList, which
 * replaces the six rows alone and also runs after a naming change. That method reads
 * fDegreeChords, so the list must be filled first. Clicks on chords change currentChord and then
 * call ApplyChordToTarget. fGroupA holds the degree buttons followed by the row buttons, fGroupB
 * the bass buttons.
 */
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteDegrees.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordOptionsMenu.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UIKeyboard.h"
#include "editor/chords/UIScaleController2.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/window/UIKitWindow.h"

#include <string>
#include <string_view>

namespace
{
// The numbers are sums of the bits in ChordButtonFlag.h: 0x1007 is CB_HELP_TEXT, CB_PREVIEW,
// CB_EXCLUSIVE and CB_SELECTABLE. The small forms add CB_SMALL, 0x80000.
constexpr ChordButtonFlag kDegreeButton = 0x1007;
constexpr ChordButtonFlag kSmallDegreeButton = 0x81007;
// 0x210007 has CB_SHOW_BASS and CB_TOGGLE_OFF in place of CB_HELP_TEXT. The bass handler counts on
// a button that can end up unselected: that is how the bass is removed.
constexpr ChordButtonFlag kDegreeBassButton = 0x210007;
constexpr ChordButtonFlag kSmallDegreeBassButton = 0x290007;

// Puts the button in the group's list but not in the element tree; the caller must still add it to
// a column. The order of calls is the order of the list, which Degrees_UpdateChordList depends on.
UIChordButton* DegreeButton(const BasicChord& chord, UIChordGroup& group, ChordButtonFlag flags)
{
    auto* button = new UIChordButton(&chord, &group, flags);
    button->group = &group;
    button->UpdateColor();
    group.buttons.AddItem(button);
    return button;
}

// The chord in the page's naming scheme: degrees when universal, letters otherwise.
BasicChord InScheme(const BasicChord& chord, int32_t universal, const Scale* scale)
{
    // Works on a copy, so the caller's chord keeps its scheme. A chord already in the wanted
    // scheme comes back as it was.
    BasicChord copy(chord);
    if (universal != 0 && copy.degreeMode == 0)
        copy.ConvertToScaleDegree(scale);
    else if (universal == 0 && copy.degreeMode != 0)
        copy.ResolveScaleDegree(scale);
    return copy;
}

// The key by which the page marks the current chord: a button is selected when its chord's name
// equals that of currentChord, both formed with the same scale and options.
PString ReferenceName(const BasicChord& chord, const Scale* scale)
{
    BasicChord copy(chord);
    return copy.GetDisplayNamePlain(0, scale, true, false);
}

// Passing each size as both minimum and maximum keeps the element from stretching.
UIElement* Spacer(float width, float height, float weight)
{
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, height, height, weight, 0.5f);
}
} // namespace

void ChordPaletteContext::Degrees_Regenerate()
{
    if (fPageRoot == nullptr) return;
    fPageRoot->SetMargins(20, 10, 20, 10);
    auto* top = new UIElement(HORIZONTAL, "degreestop", 0, 0);
    auto* scale = new UIScaleController2(0, 0);
    scale->SetScale(currentScale, false);
    scale->SetHelpText("Current scale");
    scale->SetChangeHandler(
        [this](UIScaleController2* selector)
        {
            // The new scale changes the degree chords themselves, so the whole page is rebuilt and
            // not just the rows.
            currentScale = selector->GetScale();
            DeferRebuildPage();
        });
    top->AddChild(scale);
    top->AddChild(Spacer(40, 1, -2));
    auto* lock = new UIButton("Lock",
                              [this](UIButton* button)
                              {
                                  degreesConstrainNotes = button->GetState() != 0 ? 1 : 0;
                                  DeferRebuildPage();
                              });
    lock->SetupAsIconButton(
        FourCC("lock"), FourCC("lock"), false,
        "[b]Notes Filter[/b]\nCheck to show only chords that\ninclude the highlighted notes, "
        "e.g. a pedal tone.",
        0, 0.8f, 0, 0);
    lock->SetRounded(0xA30000, -1, false);
    lock->SetState(degreesConstrainNotes != 0 ? 1 : 0);
    top->AddChild(lock);
    UIKeyboard* notes = NotesFilterKeyboard(
        degreesConstrainNoteMask,
        "[b]Notes Filter[/b]\nSelect notes that must be included in the chord,\ne.g. a pedal tone.",
        [this]
        {
            // With the lock off the filter is not applied to the rows, so a new note selection
            // needs no rebuild.
            if (degreesConstrainNotes != 0) DeferRebuildPage();
        });
    top->AddChild(notes);
    // May grow from 1 to 64000 wide, so it takes up the free width between the note filter and the
    // naming buttons.
    top->AddChild((new UIElement(0u, 1))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    for (int32_t scheme : {0, 1})
    {
        const char* label = scheme == 0 ? "C, D, E" : "I, II, III";
        auto* button = new UIButton(label, [this, scheme](UIButton*) { Degrees_SetNaming(scheme); });
        button->SetupAsRadioSegment(
            degreesUniversalNotation == scheme ? 1 : 0,
            "Set chord naming scheme (letters or universal notation).\nChord names are "
            "converted using the active scale.",
            scheme == 0, scheme != 0);
        top->AddChild(button);
    }
    top->AddChild(CreateLayoutButton());
    auto* options = new UIChordOptionsMenu(27);
    options->SetSettings(fSettings, nullptr);
    top->AddChild(options);
    fPageRoot->AddChild(top);

    auto* columns = new UIElement(HORIZONTAL, "Notes", 0, 0);
    ResetPageGroup(fGroupA);
    ResetPageGroup(fGroupB);
    fSettings->RegisterButtonList(chord_list_code::kDegrees, &fGroupA.buttons);
    fSettings->RegisterButtonList(chord_list_code::kDegreesSlash, &fGroupB.buttons);
    // Kept as a member because Degrees_UpdateChordList builds its columns from it and takes its
    // size as the number of degree buttons in fGroupA.
    fDegreeChords = DegreeChords(currentScale);
    const PString reference = ReferenceName(currentChord, &currentScale);
    const bool small = useSmallChordButtons > 0;
    for (const palette_degree_chord& entry : fDegreeChords)
    {
        BasicChord shown = InScheme(entry.chord, degreesUniversalNotation, &currentScale);
        // Set before withBass is copied from shown, so the bass button carries the current voicing
        // too.
        shown.SetVoicingPattern(currentChord.VoicingNameText());
        UIChordButton* degree = DegreeButton(shown, fGroupA, small ? kSmallDegreeButton : kDegreeButton);
        degree->SetSelected(ReferenceName(entry.chord, &currentScale) == reference ? 1 : 0);
        degree->onClick = [this](UIChordButton* pressed) { Degrees_Pick(pressed->chord, true); };

        // The lower button is the same chord with its own root as the bass. The root's alteration
        // is carried over only for degrees; in letters it is 0.
        BasicChord withBass(shown);
        withBass.bass = shown.root;
        withBass.bassAlteration = shown.degreeMode != 0 ? shown.rootAlteration : int8_t(0);
        UIChordButton* bass =
            DegreeButton(withBass, fGroupB, small ? kSmallDegreeBassButton : kDegreeBassButton);
        // Bass and root can only be compared in one scheme, so the current chord is first brought
        // into that of the button. A negative bass means none and must not select anything.
        const BasicChord own = InScheme(currentChord, shown.degreeMode != 0 ? 1 : 0, &currentScale);
        bass->SetSelected(own.bass == shown.root && own.bass >= 0 ? 1 : 0);
        bass->onClick = [this](UIChordButton* pressed)
        {
            // The button may show degrees while currentChord is in letters, or the reverse; the
            // bass is converted to the scheme of currentChord before it is stored there.
            const BasicChord form =
                InScheme(pressed->chord, currentChord.degreeMode != 0 ? 1 : 0, &currentScale);
            currentChord.bass = pressed->IsSelected() ? form.bass : static_cast<int16_t>(-1);
            currentChord.bassAlteration = pressed->IsSelected() ? form.bassAlteration : int8_t(0);
            ApplyChordToTarget();
        };
        auto* column = new UIElement(VERTICAL, "column", 0, 0);
        column->AddChild(degree);
        column->AddChild(bass);
        columns->AddChild(column);
    }
    fPageRoot->AddChild(columns);
    // Must be the last child when Degrees_UpdateChordList runs, since the rows are inserted just
    // before the last child.
    fPageRoot->AddChild(Spacer(1, 10, -2)->SetName("bottomspacer"));
    Degrees_UpdateChordList();
}

// Replaces the scrolled rows and leaves the rest of the page alone. When the window can't be
// locked it returns with the old rows in place. The update counter is lowered and raised once
// each, both under the lock.
void ChordPaletteContext::Degrees_UpdateChordList()
{
    if (fPageRoot == nullptr || fWindow == nullptr || !fWindow->TryLockWindow()) return;
    fWindow->AdjustUpdateCounter(-1);
    // Runs backwards so that removing a child doesn't shift the ones still to be visited. The null
    // test comes first because a string_view can't be made from a null name.
    for (int i = fPageRoot->CountChildren() - 1; i >= 0; --i)
    {
        UIElement* child = fPageRoot->ChildAt(i);
        if (child->GetName() != nullptr && std::string_view(child->GetName()) == "palette")
            fPageRoot->RemoveChild(child, true); // deletes it
    }
    auto* rows = new UIElement(VERTICAL, "chordgrp", 0, 0);
    auto* scroll = new UIScrollGroup(8, "palette", 2, 2, rows);
    scroll->SetSizeLimits(100, 64000, 100, 64000, 0, 0);
    // The index puts the rows before the bottom spacer: with controls, columns and spacer left,
    // the count is 3 and the rows go in at 2.
    fPageRoot->AddChild(scroll, fPageRoot->CountChildren() - 1);

    // The row buttons of the last update go; the degree buttons stay first in the list.
    while (fGroupA.buttons.CountItems() > static_cast<int>(fDegreeChords.size()))
        fGroupA.buttons.RemoveAt(fGroupA.buttons.CountItems() - 1);
    // The old pointers led to rows deleted with the palette above.
    fDegreeRows.clear();
    const PString reference = ReferenceName(currentChord, &currentScale);
    const bool small = useSmallChordButtons > 0;
    const bool twoNotes = fEditor != nullptr && fEditor->Live().TwoNoteChordsAllowed();
    for (int k = 0; k < 6; ++k)
    {
        const int extension = kDegreeRowExtensions[k];
        const std::string label = extension == 0 ? "5th's" : std::to_string(extension) + "th's:";
        auto* check = new UICheckBox(label.c_str(), uint32_t(0), nullptr, false);
        // Row k uses bit k + 1 of degreesShown, so bit 0 belongs to no row: a value of 6 shows the
        // first two rows.
        check->SetState((degreesShown & (1 << (k + 1))) != 0 ? 1 : 0);
        rows->AddChild(check);
        auto* row = new UIElement(HORIZONTAL, "degreerow", 0, 0);
        row->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        // Hidden once in the tree: adding a child sets its hiding from the parent's.
        rows->AddChild(row);
        if ((degreesShown & (1 << (k + 1))) == 0) row->Hide();
        // Rows are filled even when hidden, so a click only shows or hides one and needs no new
        // chords. The captured row lives in the same tree as its check box.
        check->SetClickHandler(
            [this, k, row](UIButton* box)
            {
                if (box->GetState() != 0)
                    degreesShown |= 1 << (k + 1);
                else
                    degreesShown &= ~(1 << (k + 1));
                if (box->GetState() != 0 && row->IsHidden())
                    row->Show();
                else if (box->GetState() == 0 && !row->IsHidden())
                    row->Hide();
                row->RequestRelayout();
            });
        fDegreeRows.push_back(row);
        for (int d = 0; d < static_cast<int>(fDegreeChords.size()); ++d)
        {
            auto* column = new UIElement(VERTICAL, "degreecolumn", 0, 0);
            const std::vector<BasicChord> chords =
                DegreeRowChords(fDegreeChords, d, currentScale, extension, degreesConstrainNotes != 0,
                                static_cast<uint16_t>(degreesConstrainNoteMask), twoNotes);
            for (const BasicChord& chord : chords)
            {
                const BasicChord shown = InScheme(chord, degreesUniversalNotation, &currentScale);
                UIChordButton* button =
                    DegreeButton(shown, fGroupA, small ? kSmallDegreeButton : kDegreeButton);
                button->SetSelected(ReferenceName(chord, &currentScale) == reference ? 1 : 0);
                button->onClick = [this](UIChordButton* pressed) { Degrees_Pick(pressed->chord, false); };
                column->AddChild(button);
            }
            // An empty column keeps the width of a button, so that the chords of later degrees
            // stay under their own degree. For small buttons a base size of 64 gives 52.
            if (chords.empty())
            {
                const float width = UIChordButton::MeasureBaseSize() * (small ? 13.0f / 16.0f : 1.0f);
                column->SetSizeLimits(width, width, 1, 1, 0, 0.5f);
            }
            row->AddChild(column);
        }
    }
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
}

// Makes the picked chord current, resolved to letters even if the button showed degrees, and
// applies it. The bass buttons then take over the new chord, each keeping its own bass, and all
// are deselected.
void ChordPaletteContext::Degrees_Pick(const BasicChord& picked, bool degreeButton)
{
    BasicChord chosen(picked);
    currentChord.Assign(chosen, true);
    if (currentChord.degreeMode != 0) currentChord.ResolveScaleDegree(&currentScale);
    ApplyChordToTarget();
    for (UIChordButton* bass : fGroupB.buttons)
    {
        BasicChord withBass(currentChord);
        // After a degree button, a bass button that holds degrees gets the chord converted back,
        // so that root and bass are counted in one scheme.
        if (degreeButton && bass->chord.degreeMode != 0 && withBass.degreeMode == 0)
            withBass.ConvertToScaleDegree(&currentScale);
        withBass.bass = bass->chord.bass;
        withBass.bassAlteration = bass->chord.bassAlteration;
        bass->SetSelected(0);
        bass->SetChord(&withBass);
    }
}

void ChordPaletteContext::Degrees_SetNaming(int32_t universal)
{
    // Existing buttons are converted in place and keep their positions and handlers; the rows are
    // then built anew in the chosen scheme. If the window can't be locked for that, the old rows
    // have at least been converted here.
    degreesUniversalNotation = universal != 0 ? 1 : 0;
    for (UIChordGroup* group : {&fGroupA, &fGroupB})
        for (UIChordButton* button : group->buttons)
        {
            const bool degree = button->chord.degreeMode != 0;
            if (degree == (degreesUniversalNotation != 0)) continue;
            const BasicChord converted = InScheme(button->chord, degreesUniversalNotation, &currentScale);
            button->SetChord(&converted);
        }
    Degrees_UpdateChordList();
}
