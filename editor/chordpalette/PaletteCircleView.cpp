// The "Circle Of Fifths" page: the circle beside its key, mode, spelling and ring controls.
#include "editor/TESKEditor.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UICircleOfFifth.h"
#include "editor/chords/UIScaleController2.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PValue.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/os/SystemTime.h"
#include "theory/ScaleNameLists.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace
{
constexpr int kCircleCtrlBit = 0x2;
constexpr int kCircleAltBit = 0x4;
// A press of up to 0.3 seconds counts as a short click in CircleOfFifths_Released.
constexpr int64_t kCircleShortClickMicros = 300000;
// Counted from the start of the preview, not from the release of the button.
constexpr int64_t kCircleHoldMicros = 3000000;
// At least one of these preview option bits has to be set for a short click to get a stop
// deadline.
constexpr uint32_t kCirclePreviewChordBits = 0x4 | 0x8;

constexpr const char* kCircleHelp =
    "Circle of fifths\n\xE2\x80\xA2 Click: select chord\n\xE2\x80\xA2 Ctrl+click on note/chord/mode: select "
    "chord "
    "and set original scale\n\xE2\x80\xA2 Alt+click on note/chord/mode: select chord and set temporary scale "
    "for the duration of the chord\n";

// The menu: colour schemes in the order shown (not the value order), then the click behaviour.
struct circle_menu_entry
{
    const char* label;
    int32_t scheme;      // -1: not a colour item
    int32_t clickOption; // -1: not a click item
};
// A row's index is also the value of its menu item: CircleOfFifths_BuildMenu stores it and
// CircleOfFifths_MenuPick looks it up here. Rows can be moved freely as long as both go on using
// this one table.
constexpr std::array<circle_menu_entry, 7> kCircleMenu = {{
    {"Color Scheme: Grey", 0, -1},
    {"Color Scheme: Tonality", 1, -1},
    {"Color Scheme: Distance From Tonal Center", 3, -1},
    {"Color Scheme: Rainbow", 2, -1},
    {"-", -1, -1},
    {"When clicking on a mode or chord: do not change scale", -1, 0},
    {"When clicking on a mode or chord: set scale (Ctrl-click)", -1, 1},
}};

UIElement* CircleSpacer(float width, float height)
{
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, height, height, -2, 0.5f);
}

// Makes a toggle that belongs to a radio set. The click handlers clear the siblings and press the
// button again themselves, because a toggle clicked twice would otherwise end up released.
UIButton* CircleRadio(const char* label, bool pressed, std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetBehaviour(button->Behaviour() | UIB_TOGGLE);
    button->AddFlags(UI_RADIO_BUTTON);
    button->SetRounded(0xA30000, -1, false);
    button->SetState(pressed ? 1 : 0);
    return button;
}

// The field keeps the pointer to key, so the variable has to outlive it; the callers pass members
// of the context. Their change handlers read that variable, not the field, and so count on it
// being written before fOnChange runs.
UIUniversalController2T<int>* CircleYesNo(int32_t* key, const char* help,
                                          std::function<void(UIUniversalController2T<int>*)> changed)
{
    auto* field = new UIUniversalController2T<int>();
    field->AddValue("No", 0)->AddValue("Yes", 1);
    field->fBoundVariable = key;
    field->fOnChange = std::move(changed);
    field->SetHelpText(help);
    // Comes after the values and the bound variable are in place, so that the label can show the
    // present choice.
    field->UpdateLabel();
    return field;
}
} // namespace

// True when the menu option asks for it on every click, or when Ctrl or Alt is held for this one.
bool ChordPaletteContext::ShouldSetScale(int modifiers) const
{
    return co5thSetScaleOption == 1 || (modifiers & (kCircleCtrlBit | kCircleAltBit)) != 0;
}

// Refreshes the group's settings, chord and scale before playing, so a preview never uses what an
// earlier click left there. The chord played is a local copy, which keeps currentChord out of the
// call.
void ChordPaletteContext::PreviewThroughGroup(UIChordGroup& group)
{
    group.settings = fSettings;
    group.currentChord = currentChord;
    group.scale = currentScale;
    BasicChord chord(currentChord);
    UIChordButton::PreviewChordForGroup(&group, &chord, fWindow, true);
}

// Builds the controls and the circle side by side. The circle is created first because the control
// handlers capture it, and it gets its root, scale, chord and options further down, once the
// controls exist.
void ChordPaletteContext::CircleOfFifths_Regenerate()
{
    if (fPageRoot == nullptr) return;
    fPageRoot->SetMargins(20, 10, 20, 10);
    ResetPageGroup(fCircleGroup);

    auto* page = new UIElement(VERTICAL, "circlepage", 0, 0);
    auto* row = new UIElement(HORIZONTAL, "circlerow", 0, 0);
    auto* controls = new UIElement(VERTICAL, "circlecontrols", 0, 0);
    controls->SetSizeLimits(-1, -1, -1, -1, -2, 0.5f);

    auto* circle = new UICircleOfFifth();
    circle->SetName("circle");
    // Kept for the handlers that run outside this method, such as CircleOfFifths_PickMode and
    // CircleOfFifths_MenuPick.
    fCircle = circle;

    auto* rootSelector = new UIScaleController2(1, 0);
    rootSelector->SetScale(currentScale, false);
    rootSelector->SetChangeHandler(
        [this, circle](UIScaleController2* selector)
        {
            // The remainder of a negative number is negative in C++, so 12 is added before the
            // second one: -1 becomes 11, and 13 becomes 1.
            const int root = ((selector->GetScale().root % 12) + 12) % 12;
            circle->SetRoot(static_cast<int16_t>(root));
            currentScale.root = static_cast<int16_t>(root);
            // The degree table is looked up by pitch class and depends on the root, so it is
            // rebuilt whenever the root changes.
            currentScale.UpdateDegreeTable();
        });
    controls->AddChild(new UILabelGroup("Root:", -1, rootSelector));
    controls->AddChild(new UIString("Modes:", nullptr, 0xFF0000, false));

    PFont* chordFont = PFontManager::Get()->GetChordFont();
    // Measures one long label with padding and gives every mode button that width, so that the
    // column lines up.
    PFormattedText widest("    Minor/Aeolian    ", chordFont, 0xFF000000);
    const auto modeWidth = static_cast<float>(widest.GetWidth());
    int pressedMode = currentScale.GetModeIndex();
    // A scale that is not one of the seven modes shows button 1 as pressed. Only the display falls
    // back; currentScale stays as it is.
    if (pressedMode < 0 || pressedMode > 6) pressedMode = 1;
    auto* modes = new UIElement(VERTICAL, "modes", 0, 0);
    modes->SetSpacing(0);
    for (int i = 0; i < static_cast<int>(kModeNamesWithAliases.size()); ++i)
    {
        UIButton* mode = CircleRadio(kModeNamesWithAliases[static_cast<size_t>(i)], i == pressedMode,
                                     [this, i](UIButton* button)
                                     {
                                         // The clicked button is pressed again after its siblings
                                         // are cleared, so clicking the active mode leaves it on.
                                         UIButton::ClearRadioSiblings(button->Parent(), 0, button);
                                         button->SetState(1);
                                         CircleOfFifths_PickMode(i, button->LastModifiers());
                                     });
        mode->SetOnFillToken(0xF10000);
        if (chordFont != nullptr) mode->SetFont(chordFont);
        mode->SetSizeLimits(modeWidth, modeWidth, -1, -1, 0, 0.5f);
        modes->AddChild(mode);
    }
    if (chordFont != nullptr) chordFont->Release();
    controls->AddChild(modes);
    controls->AddChild(CircleSpacer(1, 10));

    auto* spelling = new UIElement(HORIZONTAL, "spelling", 0, 0);
    spelling->SetSpacing(0);
    // The flat button comes first. Comparing the stored setting with flats presses exactly one of
    // the two.
    for (const bool flats : {true, false})
    {
        UIButton* button =
            CircleRadio(flats ? "\xE2\x99\xAD" : "\xE2\x99\xAF", (co5thShowFlats != 0) == flats,
                        [this, flats, circle](UIButton* pressed)
                        {
                            UIButton::ClearRadioSiblings(pressed->Parent(), 0, pressed);
                            pressed->SetState(1);
                            co5thShowFlats = flats ? 1 : 0;
                            circle->SetUseFlats(flats);
                        });
        button->SetupAsIconButton(FourCC(flats ? "flat" : "shar"), FourCC(flats ? "flat" : "shar"), false,
                                  flats ? "Use flats in the diagram" : "Use sharps in the diagram", 0, 0.8f,
                                  0, 0);
        // CircleRadio has set the rounding and the state already. They are set again so that they
        // hold whatever SetupAsIconButton changes.
        button->SetRounded(0xA30000, -1, false);
        button->SetState((co5thShowFlats != 0) == flats ? 1 : 0);
        spelling->AddChild(button);
    }
    controls->AddChild(new UILabelGroup("Flats/Sharps:", -1, spelling));
    controls->AddChild(new UILabelGroup(
        "Show parallel minor", -1,
        CircleYesNo(&co5thShowParallelMinor,
                    "When enabled, the parallel minor scale is displayed in the 2 inner rings,\nwhile the 2 "
                    "outer rings shows the major scale notes and chords.",
                    [this, circle](UIUniversalController2T<int>*)
                    {
                        circle->showParallelMinor = co5thShowParallelMinor != 0;
                        circle->MarkDirty();
                    })));
    controls->AddChild(new UILabelGroup(
        "Show major/minor rings", -1,
        CircleYesNo(
            &co5thShowMajorMinorRings,
            "When enabled, the outer ring will have the major chords while the inner ring will display "
            "minor chords.",
            [this, circle](UIUniversalController2T<int>*)
            {
                circle->showMajorMinorRings = co5thShowMajorMinorRings != 0;
                circle->MarkDirty();
            })));

    circle->SetUseFlats(co5thShowFlats != 0);
    circle->SetRoot(static_cast<int16_t>(currentScale.root));
    circle->SetScale(currentScale);
    circle->SetChord(currentChord);
    const int32_t offset = PFontManager::Get()->UserSizeOffset();
    // The radius grows with the user's font size but never drops below 200: offset 0 gives 150,
    // raised to 200, offset 5 gives 212.5, floored to 212, and offset 6 gives 225.
    circle->radius = std::max(200.0f, std::floor(12.5f * static_cast<float>(12 + offset)));
    circle->autoRadius = true;
    circle->edgeBlendMode = 1;
    circle->colourScheme = co5thColorScheme;
    circle->showParallelMinor = co5thShowParallelMinor != 0;
    circle->showMajorMinorRings = co5thShowMajorMinorRings != 0;
    circle->MarkDirty();
    circle->SetHelpText(kCircleHelp);
    const float side = 2 * circle->radius;
    circle->SetSizeLimits(side, side, side, side, 0, 0.5f);
    // Passes a click on to CircleOfFifths_PickSector only when the circle supplies both a chord
    // and a scale, since both are dereferenced.
    circle->chordCallback =
        [this](UICircleOfFifth*, BasicChord* chord, Scale* scale, int modifiers, int buttons)
    {
        if (chord != nullptr && scale != nullptr)
            CircleOfFifths_PickSector(*chord, *scale, modifiers, buttons);
    };
    circle->mouseUpCallback = [this](UICircleOfFifth*) { CircleOfFifths_Released(); };

    row->AddChild(controls);
    row->AddChild(circle);
    row->AddChild(CreateCircleOfFifthMenu(circle));
    page->AddChild(row);
    fPageRoot->AddChild(page);
}

UIButton* ChordPaletteContext::CreateCircleOfFifthMenu(UICircleOfFifth* circle)
{
    auto* button = new UIButton("Options",
                                [this, circle](UIButton* pressed)
                                {
                                    // The menu lives until the end of this handler. The picked
                                    // item's number is read while the menu still exists, and a
                                    // null item means that nothing was chosen.
                                    std::unique_ptr<UIPopUp> menu(CircleOfFifths_BuildMenu());
                                    const PRect frame = pressed->GetFrame();
                                    UIMenuItem* item = menu->Go(PPoint(frame.left, frame.bottom),
                                                                pressed->Window(), pressed);
                                    if (item != nullptr) CircleOfFifths_MenuPick(item->GetData()->GetInt32());
                                    pressed->SetState(0);
                                    pressed->Invalidate();
                                    // The menu may have been open while the page was rebuilt. The
                                    // captured circle is touched only if it is still the current
                                    // one.
                                    if (fCircle == circle) circle->MarkDirty();
                                });
    button->SetupAsIconButton(FourCC("menu"), FourCC("menu"), true, "Configure circle of fifths options", 0,
                              0.9f, 0, 0);
    button->SetRounded(0xA30000, -1, false);
    button->SetStyle(button->Style() | 0x3000000);
    return button;
}

// The caller owns the returned menu. Each item carries its row in kCircleMenu, and a mark shows
// the colour scheme and the click behaviour now in force.
UIPopUp* ChordPaletteContext::CircleOfFifths_BuildMenu()
{
    auto* menu = new UIPopUp();
    for (size_t i = 0; i < kCircleMenu.size(); ++i)
    {
        const circle_menu_entry& entry = kCircleMenu[i];
        // A separator still uses up a row number: it is row 4, so the click items carry 5 and 6.
        if (entry.scheme < 0 && entry.clickOption < 0)
        {
            menu->AddSeparator();
            continue;
        }
        auto* item = new UIMenuItem(entry.label, PValue(static_cast<int32_t>(i)));
        item->SetMarked(entry.scheme >= 0 ? co5thColorScheme == entry.scheme
                                          : co5thSetScaleOption == entry.clickOption);
        menu->AddItem(item);
    }
    return menu;
}

void ChordPaletteContext::CircleOfFifths_MenuPick(int index)
{
    // Rows outside the table are ignored, and the separator row passes this test but matches
    // neither branch below. Row 2 sets colour scheme 3, and row 6 sets click option 1.
    if (index < 0 || index >= static_cast<int>(kCircleMenu.size())) return;
    const circle_menu_entry& entry = kCircleMenu[static_cast<size_t>(index)];
    if (entry.scheme >= 0)
    {
        co5thColorScheme = entry.scheme;
        if (fCircle != nullptr)
        {
            fCircle->colourScheme = entry.scheme;
            fCircle->MarkDirty();
        }
    }
    else if (entry.clickOption >= 0)
        co5thSetScaleOption = entry.clickOption;
}

// The circle always turns to the chosen mode, while currentScale follows only if ShouldSetScale
// agrees.
void ChordPaletteContext::CircleOfFifths_PickMode(int index, int modifiers)
{
    if (fCircle == nullptr) return;
    fCircle->SetMode(index);
    Scale mode(std::clamp(index, 0, 6));
    // The root comes from the circle, so the new scale starts on the note the diagram shows.
    mode.root = static_cast<int16_t>(((fCircle->root % 12) + 12) % 12);
    mode.UpdateDegreeTable();
    if (ShouldSetScale(modifiers)) currentScale = mode;
}

// Stores a scale in the song at the target slot, or at the fragment the slot takes its scale from.
// Once the song is locked, every path has to reach UnlockSong at the end.
void ChordPaletteContext::WriteScaleAtTarget(const Scale& scale, bool slotOnly)
{
    if (targetFragment == nullptr || fEditor == nullptr) return;
    Song* song = fEditor->LockSong();
    if (song == nullptr) return;
    SongFragment* slot = targetFragment;
    // The slot may have left the song since it was chosen. It is looked up in the tree before its
    // scale is touched, and a slot that is gone is forgotten.
    if (song->GetRootFragment() == nullptr || song->GetRootFragment()->FindInTree(slot) == nullptr)
        targetFragment = nullptr;
    else
    {
        // The slot's own scale holds for its chord alone; the supplier's for every chord below it.
        SongFragment* supplier = slot;
        // Called for its second argument, which receives the fragment that supplies the scale.
        // With slotOnly the supplier stays the slot itself.
        if (!slotOnly) slot->GetScale(0, &supplier);
        if (supplier != nullptr)
        {
            supplier->scale = scale;
            supplier->scale.UpdateDegreeTable();
            // The phrases below the changed fragment were worked out with the old scale, so they
            // are invalidated while the song is still locked.
            song->InvalidatePhrasesInFragment(supplier);
        }
    }
    TESKEditor::UnlockSong(song);
}

// Takes over the clicked chord, then the scale if wanted, and only then writes to the target, so
// the chord is applied to a song that already holds its new scale.
void ChordPaletteContext::CircleOfFifths_PickSector(const BasicChord& chord, const Scale& ringScale,
                                                    int modifiers, int buttons)
{
    currentChord.Assign(chord, true);
    if (ShouldSetScale(modifiers))
    {
        currentScale = ringScale;
        currentScale.UpdateDegreeTable();
        // The scale goes into the song with the chord: one undo step for both. Alt sets it for the duration
        // of the chord only; Ctrl (or the option) where the slot's scale comes from.
        const bool forTheChord = (modifiers & kCircleAltBit) != 0 && (modifiers & kCircleCtrlBit) == 0;
        // Alt alone (0x4) writes to the slot only; Ctrl (0x2), Ctrl with Alt (0x6) or the menu
        // option writes to the supplier. For other targets only currentScale changes here.
        if (fTarget == kTargetMasterTrack) WriteScaleAtTarget(currentScale, forTheChord);
    }
    ApplyChordToTarget();
    // Only a buttons value of 1 plays the chord; any other value stops a preview that is sounding.
    if (buttons == 1)
        PreviewThroughGroup(fCircleGroup);
    else
        StopChordPreview(fEditor, static_cast<uint32_t>(fSettings->PreviewOptions()));
}

// Decides how the preview ends. If it began at 1,000,000 and the button is released at 1,500,000,
// it stops at once; released at 1,200,000, it is a short click and gets the deadline 4,000,000.
void ChordPaletteContext::CircleOfFifths_Released()
{
    chord_preview_timing& timing = ChordPreviewTiming();
    const int64_t started = timing.lastStart.load();
    const auto flags = static_cast<uint32_t>(fSettings->PreviewOptions());
    if (vq::os::SystemTimeMicros() - started > kCircleShortClickMicros)
    {
        if (flags > 0) StopChordPreview(fEditor, flags);
    }
    else if ((flags & kCirclePreviewChordBits) != 0)
    {
        // Stored before the deadline, so that code which sees the new deadline finds the options
        // that belong to it.
        timing.stopOptions.store(flags);
        timing.stopDeadline.store(started + kCircleHoldMicros);
    }
}
