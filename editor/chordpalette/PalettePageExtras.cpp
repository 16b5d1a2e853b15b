// The palette page's highlighting (scale buttons, root notes, the lock), its suggestion rules menu, and the
// layout menu the chord pages share.
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteBoxLayout.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "framework/PValue.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace
{
// In this colour mode Palette_UpdateHighlight highlights no chords, and a change of rule set makes
// the buttons recolour.
constexpr int32_t kSuggestionColourMode = 4;
// Layout menu values: 0 the small buttons toggle, 100 + n columns, 200 + n rows; -1 a separator.
constexpr int32_t kLayoutSmall = 0;
// The two bases must stay further apart than the largest column count, or LayoutMenuPick could not
// tell columns from rows: 101 to 120 are columns, 201 to 206 rows.
constexpr int32_t kLayoutColumns = 100;
constexpr int32_t kLayoutRows = 200;

// A reference scale that fails this test is treated by HighlightScale as switched off.
bool PaletteScaleUsable(const Scale& scale)
{
    return !scale.name.IsEmpty() && scale.intervals.Count() > 0 && scale.IsValid();
}

// The remainder keeps the sign of the pitch in C++, so 12 is added before the second one: -1 gives
// -1, then 11, and 13 gives 1.
int PalettePitchClass(int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

// The chord's root pitch class against the scale (0 without intervals) and its name.
std::pair<int, std::string> PaletteChordKey(const BasicChord& chord, const Scale& scale)
{
    BasicChord resolved(chord);
    // A chord in scale-degree form is resolved on the copy first, so it gets the same key as the
    // same chord written with a fixed root.
    if (resolved.degreeMode != 0) resolved.ResolveScaleDegree(&scale);
    // The alteration can push the root past either end of the octave: 11 raised by 1 becomes 0,
    // and 0 lowered by 1 becomes 11.
    const int root =
        resolved.intervals.Count() == 0 ? 0 : PalettePitchClass(resolved.root + resolved.rootAlteration);
    return {root, std::string(resolved.name.String())};
}
// Walks the rule sets by index until the database returns null, which marks the end. The first
// exact, case-sensitive match is copied, so the caller does not depend on the database's object.
// On false, out is left untouched.
bool PaletteCopyRuleSet(const char* name, ChordProgressionRule& out)
{
    ChordProgressionRuleDB* rules = GetChordProgressionRuleDB();
    if (rules == nullptr || name == nullptr || *name == 0) return false;
    for (int i = 0;; ++i)
    {
        ChordProgressionRule* set = rules->GetRuleSet(i);
        if (set == nullptr) return false;
        if (std::string_view(set->name.String()) == name)
        {
            out = *set;
            return true;
        }
    }
}
} // namespace

// Index 0 is the current scale and is returned without a test. The others are the reference
// scales, and null means that one is switched off or unusable, so callers have to check.
const Scale* ChordPaletteContext::HighlightScale(int which) const
{
    if (which == 0) return &currentScale;
    const bool on = which == 1 ? useReferenceScale2 != 0 : useReferenceScale3 != 0;
    const Scale& scale = which == 1 ? referenceScale2 : referenceScale3;
    return on && PaletteScaleUsable(scale) ? &scale : nullptr;
}

// Sets which scales a chord must fit. A pressed button whose scale is unavailable is dropped, and
// if none remains the mode goes to 0, no highlighting. Mode 1 highlights by scales, mode 2 by the
// notes picked in Palette_PickRootNote.
void ChordPaletteContext::Palette_PickScaleButtons(const std::array<bool, 3>& pressed)
{
    bool any = false;
    for (int i = 0; i < 3; ++i)
    {
        paletteHighlightScales[static_cast<size_t>(i)] =
            pressed[static_cast<size_t>(i)] && HighlightScale(i) != nullptr;
        any = any || paletteHighlightScales[static_cast<size_t>(i)];
    }
    paletteHighlightMode = any ? 1 : 0;
    Palette_UpdateHighlight();
}

// The first pick from another mode starts a new selection of just that note, whatever pressed
// says; later picks add or remove notes. From scale mode, C gives {C}, then E gives {C, E}, and
// releasing both returns to mode 0.
void ChordPaletteContext::Palette_PickRootNote(int pitchClass, bool pressed)
{
    const auto pc = static_cast<size_t>(PalettePitchClass(pitchClass));
    if (paletteHighlightMode != 2)
    {
        paletteSelectedNotes.fill(false);
        paletteSelectedNotes[pc] = true;
        paletteHighlightMode = 2;
    }
    else
    {
        paletteSelectedNotes[pc] = pressed;
        if (std::none_of(paletteSelectedNotes.begin(), paletteSelectedNotes.end(),
                         [](bool on) { return on; }))
            paletteHighlightMode = 0;
    }
    Palette_UpdateHighlight();
}

// Both modes are conjunctions: the chord must fit each chosen scale, or contain each chosen note.
// With C and E chosen, C major passes and F major fails, as it has no E.
bool ChordPaletteContext::Palette_IsHighlighted(const BasicChord& chord) const
{
    if (paletteHighlightMode == 1)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (!paletteHighlightScales[static_cast<size_t>(i)]) continue;
            const Scale* scale = HighlightScale(i);
            // A scale chosen earlier may have been switched off since; then no chord counts as
            // highlighted.
            if (scale == nullptr || !scale->ContainsChord(chord)) return false;
        }
        return true;
    }
    if (paletteHighlightMode == 2)
    {
        BasicChord resolved(chord);
        if (resolved.degreeMode != 0) resolved.ResolveScaleDegree(&currentScale);
        // The notes have to be calculated after the degree is resolved, since they follow from the
        // root. Only their pitch classes are compared, so octave and voicing play no part.
        resolved.CalculateNotes(&currentScale);
        for (int pc = 0; pc < 12; ++pc)
        {
            if (!paletteSelectedNotes[static_cast<size_t>(pc)]) continue;
            bool found = false;
            // Bounded by both counts, so entries of notes beyond the chord's own intervals are not
            // taken as chord tones.
            for (int n = 0; n < resolved.intervals.Count() && n < resolved.notes.Count(); ++n)
                found = found || PalettePitchClass(resolved.notes[n]) == pc;
            if (!found) return false;
        }
        return true;
    }
    return false;
}

// Brings the buttons in line with the highlight members: first the chord buttons (kind 5), then
// the scale buttons and the root notes (kind 0). The window lock and the update counter are taken
// here and given back at the end, so no return may be added in between.
void ChordPaletteContext::Palette_UpdateHighlight()
{
    if (fWindow == nullptr || !fWindow->TryLockWindow()) return;
    fWindow->AdjustUpdateCounter(-1);
    const std::pair<int, std::string> current = PaletteChordKey(currentChord, currentScale);
    const bool suggestion = fSettings->ColorMode() == kSuggestionColourMode;
    for (const std::unique_ptr<PaletteBoxItem>& item : fPaletteItems.owned)
    {
        if (item->kind != 5 || item->button == nullptr) continue;
        UIChordButton* button = item->button;
        button->highlighted = 0;
        button->SetSelected(0);
        // The current chord is shown as selected and skips the highlight test, so a button is
        // never both.
        if (PaletteChordKey(item->chord, currentScale) == current)
        {
            button->SetSelected(1);
            button->UpdateColor();
            continue;
        }
        if (paletteLockHighlight == 0 && !suggestion && Palette_IsHighlighted(item->chord))
            button->highlighted = 1;
        button->UpdateColor();
    }
    // With the lock on, scale buttons and root notes keep the state they had.
    if (paletteLockHighlight == 0)
    {
        for (int i = 0; i < 3; ++i)
        {
            UIButton* scaleButton = fScaleButtons[static_cast<size_t>(i)];
            if (scaleButton == nullptr) continue;
            const Scale* scale = HighlightScale(i);
            if (scale == nullptr && i > 0)
                scaleButton->SetState(0);
            else if (paletteHighlightMode == 1)
                scaleButton->SetState(paletteHighlightScales[static_cast<size_t>(i)] ? 1 : 0);
            else if (paletteHighlightMode == 2 && scale != nullptr)
            {
                // While notes are picked, a scale button shows whether its scale holds all of
                // them: C, E and G light C major, and adding F sharp turns it off.
                bool all = true;
                for (int pc = 0; pc < 12; ++pc)
                    if (paletteSelectedNotes[static_cast<size_t>(pc)] && !scale->ContainsNote(pc))
                        all = false;
                scaleButton->SetState(all ? 1 : 0);
            }
            scaleButton->Invalidate();
        }
        for (const std::unique_ptr<PaletteBoxItem>& item : fPaletteItems.owned)
        {
            if (item->kind != 0 || item->button == nullptr) continue;
            const int pc = PalettePitchClass(item->pitchClass);
            bool on = false;
            if (paletteHighlightMode == 1)
            {
                // A root note is lit only if every chosen scale contains it. For C major and G
                // major, F and F sharp drop out and the six shared notes remain.
                on = true;
                for (int i = 0; i < 3; ++i)
                    if (paletteHighlightScales[static_cast<size_t>(i)])
                    {
                        const Scale* scale = HighlightScale(i);
                        on = on && scale != nullptr && scale->ContainsNote(pc);
                    }
            }
            else if (paletteHighlightMode == 2)
                on = paletteSelectedNotes[static_cast<size_t>(pc)];
            item->button->SetSelected(on ? 1 : 0);
        }
    }
    // Undone in the reverse order of the start, and the redraw is asked for only once the window
    // is unlocked.
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
    fWindow->RedrawAll();
}

// An unknown or empty name changes nothing. Otherwise the set is copied into currentRuleSet, and
// its name goes to lastRuleSet, so the generate dialog next opens with the same rules.
void ChordPaletteContext::ChooseSuggestionRules(const char* name)
{
    ChordProgressionRule chosen;
    if (!PaletteCopyRuleSet(name, chosen)) return;
    currentRuleSet = chosen;
    lastRuleSet.SetTo(name);
    // The suggestion colouring reads the rule set: the buttons recolour.
    if (viewMode == palette_view::kPalette && fSettings->ColorMode() == kSuggestionColourMode)
        Palette_UpdateHighlight();
}

UIMenuField* ChordPaletteContext::CreateSuggestionRulesMenu()
{
    auto* menu = new UIMenuField("Chord rules for suggestions:", "Select", -1, new UIPopUp(),
                                 UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    menu->SetName("suggestionrules");
    menu->SetSizeLimits(10, 1400, 10, 50, -2, 0.5f);
    menu->SetHelpText(
        "Select rules for chord suggestions and chord progressions.\nMake sure the rules match the "
        "scale.");
    PMessage item(FourCC("crul"));
    PrepareRuleSetMenu(menu->GetPopUp(), GetChordProgressionRuleDB(), item, currentRuleSet.name.String(),
                       true);
    // Filled again at each opening, with the name read from currentRuleSet at that moment, so the
    // list and the mark follow changes made since the page was built.
    menu->SetBeforeOpen(
        [this](UIPopUp* popUp)
        {
            PMessage again(FourCC("crul"));
            PrepareRuleSetMenu(popUp, GetChordProgressionRuleDB(), again, currentRuleSet.name.String(), true);
        });
    menu->SetChoiceCallback(
        [this](UIMenuField*, UIMenuItem* chosen)
        {
            const char* name = chosen != nullptr && chosen->Message() != nullptr
                                   ? chosen->Message()->GetString("rulename")
                                   : nullptr;
            // An entry without a name is ignored and the present rules stay.
            if (name != nullptr) ChooseSuggestionRules(name);
        });
    menu->UpdateLabel();
    return menu;
}

// The caller owns the menu. The marks are set from the members while building, so a menu kept for
// later would show old ones.
UIPopUp* ChordPaletteContext::BuildLayoutMenu()
{
    auto* menu = new UIPopUp();
    menu->AddItem(new UIMenuItem("Use Smaller Chord Buttons", PValue(kLayoutSmall)))
        ->SetMarked(useSmallChordButtons != 0);
    menu->AddSeparator();
    for (int columns = 6; columns <= 20; columns += 2)
    {
        const PString label = PString::Format("Allow Maximum %d Columns", columns);
        menu->AddItem(new UIMenuItem(label.String(), PValue(kLayoutColumns + columns)))
            ->SetMarked(layoutMaxColumns == columns);
    }
    menu->AddSeparator();
    for (int rows = 2; rows <= 6; ++rows)
    {
        const PString label = PString::Format("Allow Maximum %d Rows Per Note", rows);
        menu->AddItem(new UIMenuItem(label.String(), PValue(kLayoutRows + rows)))
            ->SetMarked(layoutMaxRowsPerBox == rows);
    }
    return menu;
}

// Decodes the values BuildLayoutMenu assigned: 112 sets 12 columns, 204 sets 4 rows, 0 flips the
// small buttons. Anything else, such as -1, returns without a rebuild. The limits 20 and 6 repeat
// the ends of the menu's loops and must grow with them.
void ChordPaletteContext::LayoutMenuPick(int32_t value)
{
    if (value == kLayoutSmall)
        useSmallChordButtons = useSmallChordButtons != 0 ? 0 : 1;
    else if (value > kLayoutColumns && value <= kLayoutColumns + 20)
        layoutMaxColumns = value - kLayoutColumns;
    else if (value > kLayoutRows && value <= kLayoutRows + 6)
        layoutMaxRowsPerBox = value - kLayoutRows;
    else
        return;
    // Deferred because the layout button whose callback leads here sits on the page to be rebuilt.
    DeferRebuildPage();
}

UIButton* ChordPaletteContext::CreateLayoutButton()
{
    auto* button = new UIButton("Layout",
                                [this](UIButton* pressed)
                                {
                                    // The chosen item belongs to the menu, so the menu has to live
                                    // until its value has been read below.
                                    std::unique_ptr<UIPopUp> menu(BuildLayoutMenu());
                                    const PRect frame = pressed->GetFrame();
                                    UIMenuItem* item = menu->Go(PPoint(frame.left, frame.bottom),
                                                                pressed->Window(), pressed);
                                    pressed->SetState(0);
                                    pressed->Invalidate();
                                    // A menu closed without a choice gives null.
                                    if (item != nullptr) LayoutMenuPick(item->GetData()->GetInt32());
                                });
    button->SetupAsIconButton(FourCC("LAYO"), FourCC("LAYO"), true, "Select layout options", 0, 0.9f, 0, 0);
    button->SetRounded(0xA30000, -1, false);
    button->SetName("layout");
    return button;
}
