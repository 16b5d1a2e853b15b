// The header controls' menus: how a track's or the composite lane's notes and phrases are shown, the voicing
// row's display and chord preview options, the master track's colours and the copies between master tracks A
// and B. Each is built, shown and applied in three steps, so that a choice is applied the same way whoever
// made it.
#include "editor/TESKEditor.h"
#include "editor/chords/UIChordButton.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PValue.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCDensity.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <cstdint>

namespace
{
// Each menu is a table of labels, codes and stored values: a builder adds the entries and marks
// the current one, the pop-up yields the picked entry's code, and an apply method looks that code
// up again and writes the value. Code 0 means that nothing was picked. Display settings go to the
// track, or to the song when no track is given, while voicing and master colour settings go to the
// editor's preferences. Copies between master tracks are sent as messages to another context. Menu
// positions are computed in window coordinates, so the view's frame and scroll have to be applied
// exactly once.
struct display_choice
{
    const char* label;
    // Identifies the entry in a menu, so it must differ from every other code in the same menu.
    // Case counts: 'Col1' belongs to the track colouring group and 'col1' to the master track.
    uint32_t code;
    // The number written to the setting; it is compared with the stored number to decide which
    // entry is marked.
    int32_t value;
};

// Groups of the track display menu, in menu order; a separator goes between groups.
constexpr display_choice kColouringChoices[] = {
    {"Color notes by track color", 0x436F6C30 /* 'Col0' */, 11},
    {"Color notes by track color + velocity", 0x436F6C32 /* 'Col2' */, 139},
    {"Color notes by note kind (chord/scale/bass/absolute)", 0x436F6C33 /* 'Col3' */, 12},
    {"Color notes by note kind + accent", 0x436F6C35 /* 'Col5' */, 140},
    {"Color notes by rendered note kind (chord/scale/non-scale)", 0x436F6C31 /* 'Col1' */, 13},
    {"Color notes by rendered note kind + velocity", 0x436F6C36 /* 'Col6' */, 141},
};
// The values need not be consecutive: a stored 2 matches no entry here and leaves the group
// without a mark.
constexpr display_choice kNoteLabelChoices[] = {
    {"Hide note labels", 0x4E6F5030 /* 'NoP0' */, 0},
    {"Show original note labels (before variations and transposition)", 0x4E6F5061 /* 'NoPa' */, 1},
    {"Show rendered note labels (variations applied, transposed)", 0x4E6F5032 /* 'NoP2' */, 3},
};
constexpr display_choice kPhraseNameChoices[] = {
    {"Hide phrase names", 0x4E616D30 /* 'Nam0' */, 0},
    {"Show phrase names", 0x4E616D31 /* 'Nam1' */, 1},
    {"Show articulations", 0x4E616D32 /* 'Nam2' */, 2},
};
constexpr display_choice kBackgroundChoices[] = {
    {"Hide background under phrases", 0x50685330 /* 'PhS0' */, 0},
    {"Show background under selected phrases", 0x50685331 /* 'PhS1' */, 1},
    {"Show background under all phrases", 0x50685332 /* 'PhS2' */, 2},
};
constexpr display_choice kChordNoteChoices[] = {
    {"Hide chord notes", 0x43686F30 /* 'Cho0' */, 0},
    {"Show chord notes", 0x43686F31 /* 'Cho1' */, 1},
};
constexpr display_choice kShadingChoices[] = {
    {"Hide note shading", 0x53686130 /* 'Sha0' */, 0},
    {"Shade black piano keys", 0x53686131 /* 'Sha1' */, 1},
    {"Shade scale notes", 0x53686132 /* 'Sha2' */, 2},
    {"Shade non-scale notes", 0x53686133 /* 'Sha3' */, 3},
};
// These three entries are switches without a value of their own. Choosing one flips the stored
// flag, so they stay outside the tables and are tested by code.
constexpr uint32_t kShowKeyboard = 0x53684B42;   // 'ShKB'
constexpr uint32_t kKeyboardNames = 0x4E6F4E61;  // 'NoNa'
constexpr uint32_t kPhraseEnvelope = 0x43504521; // 'CPE!'

constexpr display_choice kMasterColourChoices[] = {
    {"Color: none", 0x636F6C30 /* 'col0' */, 0},
    {"Color: by consonance", 0x636F6C31 /* 'col1' */, 1},
    {"Color: by tonality", 0x636F6C32 /* 'col2' */, 2},
    {"Color: by distance from tonal center", 0x636F6C35 /* 'col5' */, 5},
};
// A copy entry has no stored state, so it carries a message code in place of a value and is never
// marked.
struct copy_choice
{
    const char* label;
    uint32_t code;
    // Sent to the "MasterTrack" context when the entry is chosen; the menu code itself does not
    // leave this menu.
    uint32_t command;
};
constexpr copy_choice kCopyChoices[] = {
    {"Copy master track A to B", 0x63707941 /* 'cpyA' */, 0x43704D41 /* 'CpMA' */},
    {"Copy master track B to A", 0x63707942 /* 'cpyB' */, 0x43704D42 /* 'CpMB' */},
    {"Copy to other master track", 0x6370794F /* 'cpyO' */, 0x43704D4F /* 'CpMO' */},
    {"Copy selection to other master track", 0x63707953 /* 'cpyS' */, 0x43704D53 /* 'CpMS' */},
};

// Colourings stored by older versions, as the values they stand for now.
int32_t CurrentColouring(int32_t stored)
{
    // The result is used for marking only and is not written back, so a stored 2 marks the entry
    // for 139 and stays 2 until the user picks a colouring. Current values fall through to the
    // default and come back unchanged.
    switch (stored)
    {
    case 0:
        return 11;
    case 2:
        return 139;
    case 3:
        return 12;
    case 5:
        return 140;
    case 1:
        return 13;
    default:
        return stored;
    }
}

// Wraps the code as the item's signed 32-bit data; ChosenCode casts it back to unsigned, so the
// two casts must stay a pair.
UIMenuItem* AddChoice(UIPopUp& menu, const char* label, uint32_t code, bool marked)
{
    UIMenuItem* item = menu.AddItem(new UIMenuItem(label, PValue(static_cast<int32_t>(code))));
    item->SetMarked(marked);
    return item;
}

// Adds one table in its own order and marks the entry whose value equals the current one. A value
// that is not in the table leaves the whole group unmarked.
template <size_t N> void AddGroup(UIPopUp& menu, const display_choice (&group)[N], int32_t current)
{
    for (const display_choice& choice : group)
        AddChoice(menu, choice.label, choice.code, choice.value == current);
}

// Reverse of AddGroup: turns a picked code into the value to store. On failure the output is left
// untouched, so the result must be tested before the value is used.
template <size_t N> bool FindValue(const display_choice (&group)[N], uint32_t code, int32_t* value)
{
    for (const display_choice& choice : group)
        if (choice.code == code)
        {
            *value = choice.value;
            return true;
        }
    return false;
}

// A dismissed menu and an item without data both give 0, which callers treat as no choice. No
// entry may therefore use 0 as its code.
uint32_t ChosenCode(UIMenuItem* item)
{
    return item != nullptr && item->GetData() != nullptr ? static_cast<uint32_t>(item->GetData()->GetInt32())
                                                         : 0;
}
} // namespace

// Turns a point in the scrolled content into window coordinates. With a frame at left 10, top 40
// and a scroll of 120, the point 50, 300 becomes 60, 220. Only the vertical scroll is taken off.
PPoint HeaderMenus::MenuPoint(int x, int y) const
{
    const PRect frame = fView.GetFrame();
    return PPoint{static_cast<float>(x) + frame.left,
                  static_cast<float>(y) + frame.top - fView.RoundedScroll().y};
}

uint32_t HeaderMenus::RunHeaderMenu(UIPopUp& menu, PPoint at)
{
    // The window is tested before the chooser, so a view without a window gives 0 even when a
    // chooser is set.
    UIElementWindow* window = fView.Window();
    if (window == nullptr) return 0;
    // When set, this callable decides on the code and the pop-up is not run. It gets the fully
    // built menu and its answer is applied like a user's pick.
    if (menu_chooser) return menu_chooser(menu);
    return ChosenCode(menu.Go(at, window, &fView));
}

// ---- the track and composite lane display menu

void HeaderMenus::BuildTrackDisplayMenu(UIPopUp& menu, const Track* track) const
{
    // A null track stands for the composite lane throughout this menu, and the song's fields are
    // then read. The song must exist in that case; ShowTrackDisplayMenu checks it before calling.
    const int32_t colouring =
        CurrentColouring(track != nullptr ? track->noteColouring : fView.song->noteColouring);
    AddGroup(menu, kColouringChoices, colouring);
    menu.AddSeparator();
    AddGroup(menu, kNoteLabelChoices, track != nullptr ? track->noteLabels : fView.song->noteLabels);
    menu.AddSeparator();
    AddGroup(menu, kPhraseNameChoices, track != nullptr ? track->phraseLabels : fView.song->phraseLabels);
    menu.AddSeparator();
    AddGroup(menu, kBackgroundChoices,
             track != nullptr ? track->phraseBackground : fView.song->phraseBackground);
    menu.AddSeparator();
    // A track shows its chord notes with the overlay on and the second switch off.
    const int32_t chordNotes = track != nullptr
                                   ? (track->showChordNotes != 0 && track->showAllNotes == 0 ? 1 : 0)
                                   : fView.song->chordNotesDisplay;
    // With showChordNotes and showAllNotes both 1, chordNotes is 0 and "Hide chord notes" gets the
    // mark; only 1 and 0 mark "Show chord notes".
    AddGroup(menu, kChordNoteChoices, chordNotes);
    menu.AddSeparator();
    AddGroup(menu, kShadingChoices, track != nullptr ? track->noteShading : fView.song->noteShading);
    menu.AddSeparator();
    // The keyboard and phrase envelope switches exist per track only, so the composite lane's menu
    // leaves them out.
    if (track != nullptr) AddChoice(menu, "Show keyboard", kShowKeyboard, track->showKeyboard != 0);
    AddChoice(menu, "Show notes names on keyboard", kKeyboardNames,
              (track != nullptr ? track->keyboardNoteNames : fView.song->keyboardNoteNames) != 0);
    if (track != nullptr)
        AddChoice(menu, "Show phrase envelope", kPhraseEnvelope, track->showPhraseEnvelope != 0);
}

// Tries the tables one after another and then the switches; since no code occurs twice, the order
// of the tests does not affect the result. True means that the code was recognised, even if the
// setting already had that value. Redrawing and undo are not handled here, unlike in
// ShowControllerDisplayMenu.
bool HeaderMenus::ApplyTrackDisplayChoice(Track* track, uint32_t code)
{
    if (fView.song == nullptr) return false;
    int32_t value = 0;
    if (FindValue(kColouringChoices, code, &value))
        (track != nullptr ? track->noteColouring : fView.song->noteColouring) = value;
    else if (FindValue(kNoteLabelChoices, code, &value))
    {
        // The track keeps this setting in a byte and the song in a wider integer, so one
        // conditional expression cannot name both as the target, as it does for the colouring.
        if (track != nullptr)
            track->noteLabels = static_cast<uint8_t>(value);
        else
            fView.song->noteLabels = value;
    }
    else if (FindValue(kPhraseNameChoices, code, &value))
        (track != nullptr ? track->phraseLabels : fView.song->phraseLabels) = value;
    else if (FindValue(kBackgroundChoices, code, &value))
        (track != nullptr ? track->phraseBackground : fView.song->phraseBackground) = value;
    else if (FindValue(kChordNoteChoices, code, &value))
    {
        if (track != nullptr)
        {
            track->showChordNotes = static_cast<uint8_t>(value);
            // Showing chord notes needs the second switch off, or the menu would go on marking
            // "Hide chord notes". Hiding them leaves that switch as it is.
            if (value != 0) track->showAllNotes = 0;
        }
        else
            fView.song->chordNotesDisplay = value;
    }
    else if (FindValue(kShadingChoices, code, &value))
        (track != nullptr ? track->noteShading : fView.song->noteShading) = value;
    else if (code == kShowKeyboard && track != nullptr)
        track->showKeyboard = track->showKeyboard != 0 ? 0 : 1;
    else if (code == kKeyboardNames)
    {
        // Any non-zero flag counts as on, so flipping always leaves exactly 0 or 1.
        if (track != nullptr)
            track->keyboardNoteNames = track->keyboardNoteNames != 0 ? 0 : 1;
        else
            fView.song->keyboardNoteNames = fView.song->keyboardNoteNames != 0 ? 0 : 1;
    }
    else if (code == kPhraseEnvelope && track != nullptr)
        track->showPhraseEnvelope = track->showPhraseEnvelope != 0 ? 0 : 1;
    else
        return false;
    // Codes for track-only switches end in the false branch above when no track is given, so the
    // composite lane never reaches a null track.
    return true;
}

bool HeaderMenus::ShowTrackDisplayMenu(int x, int y, Track* track)
{
    // Recorded before the song is checked, so it names the handler even when no menu opens.
    fView.last_press_handler = track != nullptr ? "track display menu" : "composite display menu";
    if (fView.song == nullptr) return false;
    UIPopUp menu;
    BuildTrackDisplayMenu(menu, track);
    const uint32_t code = RunHeaderMenu(menu, MenuPoint(x, y));
    return code != 0 && ApplyTrackDisplayChoice(track, code);
}

// ---- a controller lane's rendering options: how the curve's events are placed

void HeaderMenus::BuildControllerDisplayMenu(UIPopUp& menu, const MIDICCCurve& curve) const
{
    // Pitch bend's and aftertouch's own lanes keep their fixed placement; the point-by-point switch stays.
    const bool fixed = curve.Controller() == 129 || curve.Controller() == 130;
    // Placement values in menu order, where -1 stands for a separator and 128 for the switch at
    // the end.
    const int densities[] = {16, 17, 18, -1, 0, 1, 2, 3, 4, 5, -1, 128};
    for (int d : densities)
    {
        if (d < 0)
        {
            menu.AddSeparator();
            continue;
        }
        const auto density = static_cast<uint8_t>(d);
        // The last entry shows the top bit of the density byte, while the others need the whole
        // byte to match. A density of 3 marks entry 3; 131, which is 128 + 3, marks only the
        // switch.
        const bool marked = d == 128 ? (curve.Density() & 0x80) != 0 : curve.Density() == density;
        UIMenuItem* item =
            AddChoice(menu, GetCCDensityName(density).String(), kControllerPlacementCode + density, marked);
        // The items of a fixed lane stay visible and can still be marked, but only the switch can
        // be chosen.
        if (fixed && d != 128) item->SetEnabled(false);
    }
}

bool HeaderMenus::ShowControllerDisplayMenu(int x, int y, segmentinfo& row)
{
    fView.last_press_handler = "controller display menu";
    MIDICCCurve* curve = row.curve;
    if (curve == nullptr) return false;
    UIPopUp menu;
    BuildControllerDisplayMenu(menu, *curve);
    const uint32_t code = RunHeaderMenu(menu, MenuPoint(x, y));
    // Accepts the base code plus 0 to 128 and refuses the rest: base + 17 gives density 17, base +
    // 129 is turned away. The check comes before the cast, which would otherwise wrap a larger
    // difference into a byte.
    if (code < kControllerPlacementCode || code > kControllerPlacementCode + 128) return false;
    const auto density = static_cast<uint8_t>(code - kControllerPlacementCode);
    // The choice made for a curve becomes the default of new curves, as in the lane's own menu.
    SwitchCurveEventPlacement(curve, density);
    // 128 is a switch and not a placement, so it must not become the density that new curves start
    // with.
    if (density != 128) MIDICCCurve::SetDefaultDensity(density);
    // The undo step is recorded after the curve has been changed, and only for an accepted choice.
    fView.RecordUndo("Switch event/curve mode");
    if (fView.Window() != nullptr) fView.Invalidate();
    return true;
}

// ---- the voicing row

void HeaderMenus::BuildVoicingDisplayMenu(UIPopUp& menu) const
{
    // Reads the preferences without a test, so callers must make sure that there is an editor, as
    // ShowVoicingTrackDisplayMenu does.
    const EditorPreferences& preferences = fView.editor->Preferences();
    AddGroup(menu, kShadingChoices, preferences.voicing_track_note_shading);
    menu.AddSeparator();
    AddChoice(menu, "Show notes names on keyboard", kKeyboardNames,
              preferences.voicing_track_show_all_note_names != 0);
}

// Uses the same shading table and codes as the track menu but writes to the editor's preferences,
// so the choice belongs to the editor and not to a song or track.
bool HeaderMenus::ApplyVoicingDisplayChoice(uint32_t code)
{
    if (fView.editor == nullptr) return false;
    EditorPreferences& preferences = fView.editor->Preferences();
    int32_t value = 0;
    if (FindValue(kShadingChoices, code, &value))
        preferences.voicing_track_note_shading = value;
    else if (code == kKeyboardNames)
        preferences.voicing_track_show_all_note_names =
            preferences.voicing_track_show_all_note_names != 0 ? 0 : 1;
    else
        return false;
    return true;
}

bool HeaderMenus::ShowVoicingTrackDisplayMenu(int x, int y)
{
    fView.last_press_handler = "voicing display menu";
    if (fView.editor == nullptr) return false;
    UIPopUp menu;
    BuildVoicingDisplayMenu(menu);
    const uint32_t code = RunHeaderMenu(menu, MenuPoint(x, y));
    return code != 0 && ApplyVoicingDisplayChoice(code);
}

// Opens a modal layer with check boxes instead of a menu, so both options can be changed in one
// visit. Each click is stored at once. Returns what the window gives for the layer, or 0 when
// there is no suitable window or no editor.
uint32_t HeaderMenus::ShowPreviewOptionsMenuAndHandleSelectionForVoicingTrack(PRect control)
{
    fView.last_press_handler = "voicing preview options";
    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    if (window == nullptr || fView.editor == nullptr) return 0;
    auto* group = new UIElement(VERTICAL, "chord preview", 0, 0);
    const struct
    {
        const char* label;
        // Each box owns one bit of voicing_track_chord_preview, so the values must be separate
        // powers of two. Both boxes ticked make 3.
        int32_t bit;
    } boxes[] = {{"For Adding/Removing Notes", 1}, {"For Background Click", 2}};
    // The click handlers can run after this method has returned, so they hold a weak reference
    // that tells them whether the view still exists.
    std::weak_ptr<bool> alive = fView.fAlive;
    for (const auto& entry : boxes)
    {
        auto* box = new UICheckBox(entry.label, 0u, nullptr, false);
        box->SetName(entry.label);
        box->SetState((fView.editor->Preferences().voicing_track_chord_preview & entry.bit) != 0 ? 1 : 0);
        // Copied because the handler outlives the local table that the loop variable refers to.
        const int32_t bit = entry.bit;
        box->SetClickHandler(
            [this, alive, bit, control](UIButton* clicked)
            {
                // The expiry test has to come first: fView may only be touched while the view is
                // alive.
                if (alive.expired() || fView.editor == nullptr) return;
                int32_t& options = fView.editor->Preferences().voicing_track_chord_preview;
                // Changes this box's bit and keeps the other: clearing bit 1 in 3 leaves 2, and
                // setting it again gives 3.
                options = clicked->GetState() != 0 ? (options | bit) : (options & ~bit);
                if (fView.Window() != nullptr) fView.InvalidateRect(control);
            });
        group->AddChild(box);
    }
    return window->OpenStandardModalLayer(control, 1, group, "Chord Preview", 0, 0, nullptr);
}

// ---- the master track

void HeaderMenus::BuildMasterTrackColorMenu(UIPopUp& menu, bool withColours) const
{
    if (withColours)
    {
        AddGroup(menu, kMasterColourChoices,
                 fView.editor != nullptr ? fView.editor->Preferences().master_track_color_option : 5);
        menu.AddSeparator();
    }
    for (const copy_choice& choice : kCopyChoices)
        AddChoice(menu, choice.label, choice.code, false);
}

bool HeaderMenus::ApplyMasterTrackMenuChoice(uint32_t code, PPoint at)
{
    // Copies are looked up first because they need no editor, whereas a colour choice is refused
    // without one.
    for (const copy_choice& choice : kCopyChoices)
        if (choice.code == code)
        {
            // The master track inspector carries out the copy.
            if (ContextRef master = Context::FindByName("MasterTrack"))
                master->SendMessage(choice.command, false, 0);
            // The choice counts as handled even when no "MasterTrack" context is found; in that
            // case nothing is sent.
            return true;
        }
    int32_t value = 0;
    if (!FindValue(kMasterColourChoices, code, &value) || fView.editor == nullptr) return false;
    // Stored before the window is looked at, so the colouring changes even where no legend can be
    // opened.
    fView.editor->Preferences().master_track_color_option = value;
    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    // The legend opens 8 to the right of the menu's point, at the same height: a menu at x 100
    // puts it at 108.
    const PPoint legend{at.x + 8, at.y};
    fView.fMarkerPopups.last_popup = "";
    if (window != nullptr)
    {
        // Values 1, 2 and 5 each open their own legend and keep its layer; value 0, no colouring,
        // opens none.
        if (value == 1)
            fView.fMarkerPopups.last_popup_layer = UIChordButton::OpenColorByHarmonyHelp(window, legend);
        if (value == 2)
            fView.fMarkerPopups.last_popup_layer = UIChordButton::OpenColorByTonalityHelp(window, legend);
        if (value == 5)
            fView.fMarkerPopups.last_popup_layer =
                UIChordButton::OpenColorByDistanceFromTonalCenterHelp(window, legend);
    }
    // The legend's name is recorded apart from its layer, and so also without a window.
    if (value == 1) fView.fMarkerPopups.last_popup = "consonance legend";
    if (value == 2) fView.fMarkerPopups.last_popup = "tonality legend";
    if (value == 5) fView.fMarkerPopups.last_popup = "tonal center legend";
    return true;
}

bool HeaderMenus::ShowMasterTrackColorMenu(PPoint at)
{
    fView.last_press_handler = "master colour menu";
    UIPopUp menu;
    BuildMasterTrackColorMenu(menu, true);
    // The fraction of the point is dropped, as MenuPoint takes whole numbers. The same window
    // point then serves the menu and the legend.
    const PPoint where = MenuPoint(static_cast<int>(at.x), static_cast<int>(at.y));
    const uint32_t code = RunHeaderMenu(menu, where);
    return code != 0 && ApplyMasterTrackMenuChoice(code, where);
}

bool HeaderMenus::ShowCopyMasterTrackMenu(PPoint at)
{
    fView.last_press_handler = "copy master track menu";
    UIPopUp menu;
    BuildMasterTrackColorMenu(menu, false);
    // Only the frame's left edge is added: the right-click handler passes a height that already
    // has the scroll taken off and the frame's top added. MenuPoint would apply both a second
    // time.
    const PPoint where{fView.GetFrame().left + at.x, at.y};
    const uint32_t code = RunHeaderMenu(menu, where);
    return code != 0 && ApplyMasterTrackMenuChoice(code, where);
}
