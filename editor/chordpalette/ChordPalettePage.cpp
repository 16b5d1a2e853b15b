/*
 * Builds the chord palette page from the context's state and handles the clicks made on it.
 * Palette_Regenerate lays down a row of scale controls, a row of rule controls and a scrolled
 * grid; the grid comes from a tree of boxes that is filled, measured and then turned into widgets,
 * one row per root and one strip per band. Handlers that alter scales, naming or the chord range
 * store the new value and ask for a deferred rebuild, so the page follows the state. Picking a
 * chord goes through Palette_PickChord to the target. Root buttons live in fGroupA and chord
 * buttons in fGroupC.
 */
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteBoxLayout.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordOptionsMenu.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UIScaleController2.h"
#include "framework/FourCC.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
constexpr ChordButtonFlag kPaletteRootButton = 0x44009;
constexpr ChordButtonFlag kPaletteChordButton = 0x1007;
constexpr ChordButtonFlag kSmallButtonBit = 0x80000;
constexpr uint32_t kOddStripColour = 0xF00110;
constexpr uint32_t kEvenStripColour = 0xF00210;

// Expects a pitch class from 0 to 11 with C as 0. Nothing is reduced here: 1 (C sharp) gives true,
// but 13, the same note an octave up, gives false.
bool IsPaletteBlackKey(int pitch)
{
    return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

// Passing the same value as minimum and maximum pins the size, so the weight is the caller's only
// say in the layout.
UIElement* PageSpacer(float width, float height, float weight)
{
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, height, height, weight, 0.5f);
}

// Adding the button to the group's list is what lets Palette_SetNamingScheme find it later. The
// caller still has to place the button in the element tree.
UIChordButton* PaletteButton(const BasicChord& chord, UIChordGroup& group, ChordButtonFlag flags)
{
    auto* button = new UIChordButton(&chord, &group, flags);
    button->group = &group;
    button->UpdateColor();
    group.buttons.AddItem(button);
    return button;
}
} // namespace

void ChordPaletteContext::Palette_Regenerate()
{
    // Without a root there is nothing to build into, and the call leaves before touching the
    // groups or the items. The method adds its rows to the root and removes none itself, so the
    // root has to arrive empty.
    if (fPageRoot == nullptr) return;
    fPageRoot->SetMargins(20, 10, 20, 10);
    // One active reference scale is enough: the naming buttons are then left out and no chord is
    // converted to degrees below, even if degreesUniversalNotation is still 1.
    const bool referenceOn = useReferenceScale2 != 0 || useReferenceScale3 != 0;

    auto* top = new UIElement(HORIZONTAL, "palettetop", 0, 0);
    // Drops the pointers to the previous page's buttons before new ones are stored. The click
    // handler tests each slot for null, so it can cope with a partly filled array.
    fScaleButtons.fill(nullptr);
    const auto scaleButton = [this](int which)
    {
        static constexpr const char* kHelp[3] = {"Highlight scale notes and chords",
                                                 "Highlight reference scale #2 notes and chords",
                                                 "Highlight reference scale #3 notes and chords"};
        static constexpr const char* kIcons[3] = {"fil1", "fil2", "fil3"};
        static constexpr uint32_t kIconCodes[3] = {FourCC("fil1"), FourCC("fil2"), FourCC("fil3")};
        auto* button = new UIButton(PString::Format("Scale #%d", which + 1).String(),
                                    [this](UIButton*)
                                    {
                                        // A click on one button reports the state of all three, so
                                        // the receiver sees the whole combination. With #1 and #3
                                        // down, it gets true, false, true.
                                        std::array<bool, 3> pressed{};
                                        for (int i = 0; i < 3; ++i)
                                            pressed[static_cast<size_t>(i)] =
                                                fScaleButtons[static_cast<size_t>(i)] != nullptr &&
                                                fScaleButtons[static_cast<size_t>(i)]->GetState() != 0;
                                        Palette_PickScaleButtons(pressed);
                                    });
        const uint32_t icon = kIconCodes[which];
        button->SetupAsIconButton(icon, icon, false, kHelp[which], 0, 1.0f, 0, 0);
        button->SetRounded(0xA30000, -1, false);
        button->SetName(kIcons[which]);
        fScaleButtons[static_cast<size_t>(which)] = button;
        return button;
    };
    top->AddChild(scaleButton(0));
    auto* scale = new UIScaleController2(0, 0);
    scale->SetScale(currentScale, false);
    scale->SetHelpText("Current scale");
    scale->SetChangeHandler(
        [this](UIScaleController2* selector)
        {
            // The selector running this handler is itself part of the page, so the rebuild is
            // deferred instead of calling Palette_Regenerate from here.
            currentScale = selector->GetScale();
            DeferRebuildPage();
        });
    top->AddChild(scale);
    // These are the scale numbers the user sees, while scaleButton takes an index from zero: 2
    // becomes index 1 and is labelled "Scale #2".
    for (int which : {2, 3})
    {
        // Both names are bound to members of the context. The handlers below capture them by
        // reference and run long after this loop has ended, so they must not be turned into local
        // copies.
        int32_t& enabled = which == 2 ? useReferenceScale2 : useReferenceScale3;
        Scale& reference = which == 2 ? referenceScale2 : referenceScale3;
        top->AddChild(PageSpacer(10, 1, -2));
        auto* check = new UICheckBox("", uint32_t(0), nullptr, false);
        check->SetHelpText(which == 2 ? "Add reference scale #2" : "Add reference scale #3");
        check->SetState(enabled != 0 ? 1 : 0);
        check->SetClickHandler(
            [this, &enabled](UIButton* box)
            {
                enabled = box->GetState() != 0 ? 1 : 0;
                DeferRebuildPage();
            });
        top->AddChild(check);
        UIButton* highlight = scaleButton(which - 1);
        top->AddChild(highlight);
        // An unused reference scale keeps its highlight button, greyed out, while its selector is
        // hidden and flagged to take no room in the row.
        if (enabled == 0) highlight->SetEnabled(false);
        auto* selector = new UIScaleController2(0, 0);
        selector->SetScale(reference, false);
        selector->SetHelpText("Reference scale");
        selector->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        selector->SetChangeHandler(
            [this, &reference](UIScaleController2* changed)
            {
                reference = changed->GetScale();
                DeferRebuildPage();
            });
        top->AddChild(selector);
        // Hidden once in the tree: adding a child sets its hiding from the parent's.
        if (enabled == 0) selector->Hide();
    }
    // Can stretch from 1 to 64000 wide, so it soaks up the spare width and pushes the controls
    // added after it to the far end.
    top->AddChild((new UIElement(0u, 1))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    if (!referenceOn)
        for (int32_t scheme : {0, 1})
        {
            auto* button = new UIButton(scheme == 0 ? "C, D, E" : "I, II, III",
                                        [this, scheme](UIButton*) { Palette_SetNamingScheme(scheme); });
            button->SetupAsRadioSegment(
                degreesUniversalNotation == scheme ? 1 : 0,
                "Set chord naming scheme (letters or universal notation).\nChord names are "
                "converted using the active scale.",
                scheme == 0, scheme != 0);
            top->AddChild(button);
        }
    top->AddChild(CreateLayoutButton());
    auto* options = new UIChordOptionsMenu(0x1F);
    options->SetSettings(fSettings, nullptr);
    top->AddChild(options);
    fPageRoot->AddChild(top);

    auto* rulesRow = new UIElement(HORIZONTAL, "paletterules", 0, 0);
    auto* lock = new UIButton("Lock Highlighting", [this](UIButton* button)
                              { paletteLockHighlight = button->GetState() != 0 ? 1 : 0; });
    // The toggle bit is added to the existing behaviour bits, so the others stay set. The handler
    // relies on the state lasting after the click.
    lock->SetBehaviour(lock->Behaviour() | UIB_TOGGLE);
    lock->SetupAsSmallTextButton(
        "Lock highlighting for the selected scales.\nWhen you enable this, clicking on "
        "a chord button\nwill keep the button colors.");
    lock->SetState(paletteLockHighlight != 0 ? 1 : 0);
    lock->SetName("lockhighlight");
    rulesRow->AddChild(lock);
    rulesRow->AddChild(PageSpacer(30, 1, -2));
    rulesRow->AddChild(CreateSuggestionRulesMenu());
    fPageRoot->AddChild(rulesRow);

    // The order matters: the settings let go of the list before the group is reset, and get it
    // back once it is ready for the new page. The list is registered by address, so the buttons
    // added further down are in it too.
    fSettings->UnregisterButtonList(chord_list_code::kPalette, nullptr);
    ResetPageGroup(fGroupA);
    ResetPageGroup(fGroupC);
    fGroupC.suggestionRules = &currentRuleSet;
    fSettings->RegisterButtonList(chord_list_code::kPalette, &fGroupC.buttons);

    const bool twoNotes = fEditor != nullptr && fEditor->Live().TwoNoteChordsAllowed();
    // A null pointer stands for a reference scale that is switched off. showAll, kept between 0
    // and 5 by the Less and More buttons, is passed on to set how many chords are offered.
    BuildPaletteItems(fPaletteItems, currentScale, useReferenceScale2 != 0 ? &referenceScale2 : nullptr,
                      useReferenceScale3 != 0 ? &referenceScale3 : nullptr, showAll, twoNotes);
    palette_layout_limits limits;
    limits.maxColumns = layoutMaxColumns;
    limits.maxRowsPerBox = layoutMaxRowsPerBox;
    limits.smallButtons = useSmallChordButtons > 0;
    // The cast cuts off any fraction, so a measured 47.6 would enter the layout as 47.
    limits.buttonWidth = static_cast<int32_t>(UIChordButton::MeasureBaseSize());
    limits.buttonHeight = static_cast<int32_t>(UIChordButton::BaseHeight());
    PaletteBoxItem* page = fPaletteItems.Page();
    // The loops below read width, height, y, placed and shownCount from the boxes, so this has to
    // run after the items are built and before any grid widget is made.
    LayoutPaletteBoxes(*page, limits);

    auto* content = new UIElement(VERTICAL, "palettecontent", 0, 0);
    content->SetSpacing(0);
    const bool degrees = degreesUniversalNotation != 0 && !referenceOn;
    // Converts a copy, so the items keep the chords they were built with. A chord already in
    // degree form is passed through, not converted twice. The lambda holds references to locals
    // and may only be used during this call.
    const auto named = [&](const BasicChord& chord)
    {
        BasicChord copy(chord);
        if (degrees && copy.degreeMode == 0) copy.ConvertToScaleDegree(&currentScale);
        return copy;
    };
    if (!page->children.empty())
    {
        // The first row's widths serve as the header's, so the rows need matching strip widths.
        // Child 0 is the root cell and strips start at 1, hence title j - 1: strip 1 gets title 0
        // and the odd colour.
        PaletteBoxItem* first = page->children.front();
        auto* bands = new UIElement(HORIZONTAL, "bands", 0, 0);
        bands->AddChild(PageSpacer(first->children.front()->width, 14, 0));
        for (size_t j = 1; j < first->children.size(); ++j)
        {
            auto* band = new UIBackground(j % 2 == 1 ? kOddStripColour : kEvenStripColour, 0);
            band->SetGroupKind(HORIZONTAL);
            band->AddChild(new UIString(kPaletteStripTitles[j - 1], nullptr, 0xFF0000, false));
            band->SetSizeLimits(first->children[j]->width, first->children[j]->width, -1, -1, 0, 0.5f);
            bands->AddChild(band);
        }
        if (showAll > 0)
            bands->AddChild((new UIButton("\xE2\xAF\x87 Less",
                                          [this](UIButton*)
                                          {
                                              // Clamped although the button is absent at 0,
                                              // because a second click can come before the
                                              // deferred rebuild: from 1, two quick clicks end at
                                              // 0 and not at -1. More does the same at 5.
                                              showAll = std::max(0, showAll - 1);
                                              DeferRebuildPage();
                                          }))
                                ->SetHelpText("Show less complex chords"));
        if (showAll < 5)
            bands->AddChild((new UIButton("More \xE2\xAF\x88",
                                          [this](UIButton*)
                                          {
                                              showAll = std::min(5, showAll + 1);
                                              DeferRebuildPage();
                                          }))
                                ->SetHelpText("Show more complex chords"));
        content->AddChild(bands);
    }
    for (PaletteBoxItem* box : page->children)
    {
        auto* row = new UIElement(HORIZONTAL, "paletterow", 0, 0);
        BasicChord rootChord("tmp");
        rootChord.SetRoot(box->pitchClass);
        UIChordButton* rootButton =
            PaletteButton(named(rootChord), fGroupA,
                          kPaletteRootButton | (IsPaletteBlackKey(box->pitchClass) ? CB_GREY : 0));
        box->children.front()->button = rootButton;
        // The pitch class is copied into the handler, so a later click does not depend on the box
        // still existing.
        rootButton->onClick = [this, pc = box->pitchClass](UIChordButton* pressed)
        { Palette_PickRootNote(pc, pressed->IsSelected()); };
        row->AddChild(rootButton);
        for (size_t j = 1; j < box->children.size(); ++j)
        {
            PaletteBoxItem* strip = box->children[j];
            auto* ground = new UIBackground(j % 2 == 1 ? kOddStripColour : kEvenStripColour, 0);
            ground->SetGroupKind(HORIZONTAL);
            ground->SetSpacing(2);
            ground->SetSizeLimits(strip->width, strip->width, box->height + 1, box->height + 1, 0, 0.5f);
            UIElement* column = nullptr;
            int32_t made = 0;
            for (PaletteBoxItem* item : strip->children)
            {
                // Stops at the first item without a place, so items after it get no button even if
                // they had one.
                if (!item->placed) break;
                // An item level with the strip's top starts a new column. With the strip at y 0
                // and items at 0, 20, 40, 0, 20, this makes columns of three and two. The null
                // test makes the first item open a column whatever its y.
                if (column == nullptr || item->y == strip->y)
                {
                    column = new UIElement(VERTICAL, "palettecolumn", 0, 0);
                    column->SetSpacing(1);
                    ground->AddChild(column);
                }
                // A shownCount of 0 means no overflow slot. With 12 items and a shownCount of 5,
                // items 0 to 4 become buttons and the field takes the place of item 5, listing the
                // remaining 7. Item 5 must itself be placed, or the loop ends before reaching this
                // test.
                if (strip->shownCount > 0 && made == strip->shownCount)
                {
                    // The last slot offers the chords that did not fit.
                    column->AddChild(PaletteOverflowField(*strip, static_cast<size_t>(made), named));
                    break;
                }
                UIChordButton* button =
                    PaletteButton(named(item->chord), fGroupC,
                                  kPaletteChordButton | (limits.smallButtons ? kSmallButtonBit : 0));
                // Reads the chord from the button at click time, since Palette_SetNamingScheme may
                // have converted it after the page was built.
                button->onClick = [this](UIChordButton* pressed) { Palette_PickChord(pressed->chord); };
                item->button = button;
                column->AddChild(button);
                ++made;
            }
            if (strip->children.empty()) ground->AddChild(PageSpacer(10, 10, 0));
            row->AddChild(ground);
        }
        content->AddChild(row);
    }
    auto* scroll = new UIScrollGroup(8, "palette", 2, 2, content);
    scroll->SetSizeLimits(100, 64000, 100, 64000, 0, 0);
    fPageRoot->AddChild(scroll);
    // A new page shows the highlight in force, even under the lock.
    const int32_t locked = paletteLockHighlight;
    // The lock is lifted just for this one update, which needs the buttons made above, and then
    // put back so that it still agrees with the toggle.
    paletteLockHighlight = 0;
    Palette_UpdateHighlight();
    paletteLockHighlight = locked;
}

// Buttons may hold chords as scale degrees, so a copy is resolved against the scale now in force
// and the button keeps its own form. currentChord has to be set before the call that applies it to
// the target.
void ChordPaletteContext::Palette_PickChord(const BasicChord& chord)
{
    BasicChord picked(chord);
    if (picked.degreeMode != 0) picked.ResolveScaleDegree(&currentScale);
    currentChord.Assign(picked, true);
    ApplyChordToTarget();
}

// Makes a menu of the strip's chords from index first onward, labelled in the page's naming. The
// function passed in is used only while the menu is built and is not kept by the entries.
UIMenuField*
ChordPaletteContext::PaletteOverflowField(const PaletteBoxItem& strip, size_t first,
                                          const std::function<BasicChord(const BasicChord&)>& named)
{
    // The minimum keeps the unsigned subtraction from wrapping: a first of 8 with 5 children gives
    // 0, not a huge number.
    const auto rest = static_cast<int32_t>(strip.children.size() - std::min(first, strip.children.size()));
    const PString text = PString::Format("+ %d        ", rest);
    auto* popUp = new UIPopUp();
    for (size_t i = first; i < strip.children.size(); ++i)
    {
        BasicChord chord = named(strip.children[i]->chord);
        const PString label =
            chord.GetDisplayName(kChordNameStyle, &currentScale, true, false, nullptr, false, false, nullptr);
        // Each entry owns a copy of its chord, because the loop variable is gone by the time the
        // entry is chosen.
        popUp->AddItem(new UIMenuItem(
            label.String(),
            [this, chord](UIMenuItem*)
            {
                // The pick comes first because the refresh works from currentChord, which the pick
                // sets.
                Palette_PickChord(chord);
                RefreshForCurrentChord();
            },
            false));
    }
    auto* field = new UIMenuField("", text.String(), 0, popUp, 0, nullptr);
    field->SetName("paletteoverflow");
    field->SetHelpText("Chords did not fit into the box");
    const float width = UIChordButton::MeasureBaseSize();
    const float height = UIChordButton::BaseHeight();
    field->SetSizeLimits(width, width, height, height, NO_RESIZE, 0);
    return field;
}

// Renames the existing buttons of both groups in place, then asks for a rebuild. Any value other
// than 0 is stored as 1.
void ChordPaletteContext::Palette_SetNamingScheme(int32_t scheme)
{
    degreesUniversalNotation = scheme != 0 ? 1 : 0;
    for (UIChordGroup* group : {&fGroupA, &fGroupC})
        for (UIChordButton* button : group->buttons)
        {
            // Only a chord whose form differs from the chosen scheme is converted; one that
            // already matches is set again unchanged. Both directions use currentScale, so a
            // degree turns back into letters relative to the scale in force now.
            BasicChord converted(button->chord);
            if (degreesUniversalNotation != 0 && converted.degreeMode == 0)
                converted.ConvertToScaleDegree(&currentScale);
            else if (degreesUniversalNotation == 0 && converted.degreeMode != 0)
                converted.ResolveScaleDegree(&currentScale);
            button->SetChord(&converted);
        }
    // Overflow menu entries are in neither group, so their labels change only when the page is
    // rebuilt.
    DeferRebuildPage();
}
