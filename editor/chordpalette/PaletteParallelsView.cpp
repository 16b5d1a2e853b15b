// The "Parallels" page: the diatonic chords of the seven church modes on the palette's root, one row each.
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteParallels.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordOptionsMenu.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UIScaleController2.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "theory/ScaleNameLists.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

namespace
{
// The two values differ only in the bit 0x80000; Parallels_UpdateChords picks one by
// useSmallChordButtons.
constexpr ChordButtonFlag kParallelButton = 0x1007;
constexpr ChordButtonFlag kSmallParallelButton = 0x81007;

// Minimum and maximum are the same in both directions, which gives the spacer a fixed size.
UIElement* ParallelSpacer(float width, float height, float weight)
{
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, height, height, weight, 0.5f);
}
} // namespace

// Builds the control row, then has Parallels_UpdateChords add the chord rows. The control row must
// be the page's first child, because that method keeps child 0 and removes all the others.
void ChordPaletteContext::Parallels_Regenerate()
{
    if (fPageRoot == nullptr) return;
    fPageRoot->SetMargins(20, 10, 20, 10);
    auto* top = new UIElement(HORIZONTAL, "parallelstop", 0, 0);
    auto* rootSelector = new UIScaleController2(1, 0);
    rootSelector->SetScale(currentScale, false);
    rootSelector->SetChangeHandler(
        [this](UIScaleController2* selector)
        {
            // Only the root is taken from the selector, brought into 0 to 11. The degree table
            // depends on the root, so it is refreshed before anything reads it.
            currentScale.root = static_cast<int16_t>(((selector->GetScale().root % 12) + 12) % 12);
            currentScale.UpdateDegreeTable();
            // The selector is part of the page: the rebuild runs after its click.
            DeferRebuildPage();
        });
    top->AddChild(new UILabelGroup("Root:", -1, rootSelector));
    top->AddChild(ParallelSpacer(48, 1, -2));
    auto* display = new UIUniversalController2T<int>();
    display->AddValue("Display Triads", 0)->AddValue("Display 7ths", 1);
    display->fBoundVariable = &parallelsDisplayOption;
    display->SetHelpText("Display basic triads or added 7th chords");
    // Only the chord rows are replaced here, not the page, so this control survives its own
    // callback.
    display->fOnChange = [this](UIUniversalController2T<int>*) { Parallels_UpdateChords(); };
    display->UpdateLabel();
    top->AddChild(display);
    top->AddChild((new UIElement(0u, 1))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    // Scheme 0 shows letters, 1 scale degrees. The page is rebuilt after a click, which sets both
    // segments and the chord names from the new value.
    for (int32_t scheme : {0, 1})
    {
        const char* label = scheme == 0 ? "C, D, E" : "I, II, III";
        auto* button = new UIButton(label,
                                    [this, scheme](UIButton*)
                                    {
                                        degreesUniversalNotation = scheme;
                                        DeferRebuildPage();
                                    });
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
    Parallels_UpdateChords();
}

// Replaces the rows below the controls, one for each mode. The early return comes before any
// change, so a page whose window can't be locked keeps its old rows.
void ChordPaletteContext::Parallels_UpdateChords()
{
    if (fPageRoot == nullptr || fWindow == nullptr || !fWindow->TryLockWindow()) return;
    fWindow->AdjustUpdateCounter(-1);
    // Removes from the end so that the control row at index 0 stays.
    while (fPageRoot->CountChildren() > 1)
        fPageRoot->RemoveChild(fPageRoot->ChildAt(fPageRoot->CountChildren() - 1), true);
    fPageRoot->SetMargins(20, 10, 20, 10);
    // The list points to the rows just removed, so it is emptied before new ones are added.
    fParallelRows.clear();
    // The settings hold a pointer to the group's button list, so the list is unregistered before
    // the group is reset and registered again afterwards, ready for the new buttons.
    fSettings->UnregisterButtonList(chord_list_code::kDegrees, nullptr);
    ResetPageGroup(fGroupA);
    fSettings->RegisterButtonList(chord_list_code::kDegrees, &fGroupA.buttons);
    fDegreeChords.clear();

    const bool small = useSmallChordButtons > 0;
    PFontManager* fonts = PFontManager::Get();
    // Small buttons go with a null font for the labels; the chord font is fetched only for the
    // large ones and released after the last row.
    PFont* font = small ? nullptr : fonts->GetChordFont();
    // One sample with a long mode name sets the width of all labels, so the chords of the seven
    // rows start at the same x.
    PFormattedText measure("Mixolydian  :", font, 0xFF000000);
    const auto labelWidth = static_cast<float>(measure.GetWidth());
    for (int index = 0; index < static_cast<int>(kModeNames.size()); ++index)
    {
        const Scale mode = ParallelModeScale(index, currentScale);
        auto* row = new UIElement(HORIZONTAL, "Notes", 0, 0);
        row->SetSizeLimits(1, 64000, 1, 64000, -2, 0.5f);
        const PString label = PString::Format("%s:", kModeNames[static_cast<size_t>(index)]);
        row->AddChild((new UIString(label.String(), font, 0xFF0000, false))
                          ->SetSizeLimits(labelWidth, labelWidth, -1, -1, 0, 0.5f));
        BasicChord own(currentChord);
        // The current chord is named under this row's mode and compared by name below, so a chord
        // that occurs in several modes is selected in each of those rows.
        const PString reference = own.GetDisplayNamePlain(0, &mode, true, false);
        for (const BasicChord& chord : ParallelModeChords(mode, parallelsDisplayOption != 0))
        {
            palette_degree_chord entry;
            entry.chord = chord;
            // The stored entry keeps the scale-degree form; only the copy made for the button is
            // resolved to a letter name.
            fDegreeChords.push_back(entry);
            BasicChord shown(chord);
            shown.SetVoicingPattern(currentChord.VoicingNameText());
            if (degreesUniversalNotation == 0) shown.ResolveScaleDegree(&mode);
            auto* button =
                new UIChordButton(&shown, &fGroupA, small ? kSmallParallelButton : kParallelButton);
            button->group = &fGroupA;
            // The button carries its row's mode, set before the colour is worked out and passed on
            // to Parallels_Pick on a click.
            button->useOwnScale = 1;
            button->ownScale = mode;
            button->UpdateColor();
            BasicChord named(chord);
            button->SetSelected(named.GetDisplayNamePlain(0, &mode, true, false) == reference ? 1 : 0);
            button->onClick = [this](UIChordButton* pressed)
            { Parallels_Pick(pressed->chord, pressed->ownScale); };
            fGroupA.buttons.AddItem(button);
            row->AddChild(button);
        }
        fParallelRows.push_back(row);
        fPageRoot->AddChild(row);
    }
    if (font != nullptr) font->Release();
    fPageRoot->AddChild(ParallelSpacer(1, 10, -2));
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
}

// With universal notation the button's chord is still in scale-degree form. It is resolved against
// the row's mode and not currentScale, because its degree and alteration were taken from that
// mode's table: on C, the second degree's triad is D minor in Ionian but D flat major in Phrygian.
void ChordPaletteContext::Parallels_Pick(const BasicChord& picked, const Scale& mode)
{
    BasicChord chosen(picked);
    if (chosen.degreeMode != 0) chosen.ResolveScaleDegree(&mode);
    currentChord.Assign(chosen, true);
    ApplyChordToTarget();
    if (fWindow != nullptr) fWindow->RedrawAll();
}
