/*
 * Builds the general page of the track inspector and applies what the user changes there.
 * UpdateTrackProperties empties the page and adds its rows again from the current track, so the
 * field pointers it resets last only until the next rebuild. The click and menu handlers ask for
 * CurrentTrack when they run instead of keeping the track they were built for. A change writes to
 * the track, marks it dirty where its notes must be made again, and broadcasts a named message so
 * that other views follow. Rename, mute and solo arrive as four-character codes in
 * PropertiesMessage.
 */
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/chords/ChordVoicingEditor.h"
#include "editor/inspectors/InspectorRows.h"
#include "editor/inspectors/InstrumentMenus.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "library/ArticulationDB.h"
#include "library/DrumMap.h"
#include "library/DrumMapDB.h"
#include "library/Instrument.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "theory/ChordVoicingDB.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t kTrackTextFieldStyle = 227;
constexpr uint32_t kTrackWarningToken = 0xFF0000;
// An end beyond any expected song, standing for the whole track. At 256 units to a beat it comes
// to about 32,768 beats.
constexpr int32_t kWholeTrack = 0x7FFFFF;

// The custom voicing's name: its text before the first '@'.
PString CustomVoicingName(const PString& text)
{
    // "Open@xyz" gives "Open", as the '@' stands 4 characters in. Text without an '@' comes back
    // whole, and text that starts with one gives an empty name, for which the callers have their
    // own fallback.
    const char* at = std::strchr(text.String(), '@');
    return at == nullptr ? text : PString(text.String(), static_cast<int>(at - text.String()));
}

// Sends a menu item's message to the inspector at once: the program and articulation menus carry the codes
// and fields their handlers read.
void SendItemTo(UITrackInspector* inspector, UIMenuItem* item)
{
    // An item that carries no message has nothing to tell the inspector and is ignored.
    if (item == nullptr || item->Message() == nullptr) return;
    // The handler gets a copy on the stack, so the menu item keeps its own message unaltered for
    // the next choice.
    PMessage copy(*item->Message());
    inspector->MessageReceived(&copy);
}

} // namespace

// Asks for a forced rebuild of the track from start to end. It is used after changes such as a
// drum map or a voicing, which can affect notes anywhere in the track.
void UITrackInspector::MarkTrackDirty(Track* track)
{
    if (track == nullptr) return;
    // A track already due for a whole rebuild is left as it is.
    if (track->dirty != 0 && track->dirtyForce != 0 && track->dirtyStart <= 0 &&
        track->dirtyEnd >= kWholeTrack)
        return;
    // Also reached when the existing mark is narrower or not forced. A mark from 0 to 1024, for
    // example, ends below kWholeTrack and is widened here.
    track->MarkDirty(0, kWholeTrack, true);
}

// Rebuilds the page from nothing instead of updating single rows, because the set of rows depends
// on the track's type and on whether it is a ghost. The order of the Add calls is the order of the
// rows on the page.
void UITrackInspector::UpdateTrackProperties()
{
    if (generalPage == nullptr) return;
    generalPage->RemoveAllChildren(false, true);
    // The elements went with the page's children, so their pointers are cleared at once. Code such
    // as VoicingChosen and Rename tests them for null to learn whether a field is on the page, and
    // a row that is not added below leaves its pointers null.
    nameField = nullptr;
    hueSlider = nullptr;
    muteButton = nullptr;
    soloButton = nullptr;
    for (UIButton*& button : kindButtons)
        button = nullptr;
    drumMapField = nullptr;
    guitarSettingsButton = nullptr;
    tabExportButton = nullptr;
    voicingField = nullptr;
    instrumentController = nullptr;
    channelField = nullptr;
    programField = nullptr;
    articulationSetField = nullptr;
    articulationGroupField = nullptr;
    defaultArticulationField = nullptr;
    // Called before the test for a track, so the variations, controllers and routing are also
    // brought up to date when no track is selected.
    UpdateTrackVariationsView();
    UpdateTrackControllersView();
    UpdateTrackRoutingView();

    Track* track = CurrentTrack();
    if (track == nullptr)
    {
        auto* text = new UIString("No track selected", nullptr, kTrackWarningToken, false);
        text->SetName("no track");
        generalPage->AddChild(text);
        auto* empty = new UIElement(VERTICAL, "empty", 0, 0);
        empty->SetSizeLimits(100, 100, 100, 100, 0, 0);
        generalPage->AddChild(empty);
        return;
    }
    // AddKindRows and AddStateRow measure the same text, which keeps the captions of the upper
    // rows in one column.
    const float captionWidth = InspectorTextWidth("Name: 0");
    AddNameRows(track, captionWidth);
    if (track->ghostOf != nullptr) AddGhostRows(track);
    AddKindRows(track);
    // A percussion track gets no voicing rows.
    if (track->type == Track::kTypeMIDI || track->type == Track::kTypeGuitarTab) AddVoicingRows(track);
    if (track->type != Track::kTypeRhythm) AddStateRow(track);
    // Audio, folder and rhythm tracks get no instrument, channel or articulation rows, so those
    // fields stay null for them.
    if (track->type != Track::kTypeAudio && track->type != Track::kTypeFolder &&
        track->type != Track::kTypeRhythm)
    {
        AddInstrumentRows(track);
        AddArticulationRows(track);
    }
    // Every track but a rhythm track plays through a loudness variation first.
    if (track->processors.IsEmpty() && track->type != Track::kTypeRhythm)
    {
        const bool audio = track->type == Track::kTypeAudio;
        if (auto processor =
                controller_templates::Create(TemplateKind::Variation, audio ? "Audio Gain" : "Expression"))
        {
            // release() gives up the unique_ptr's ownership, so from here on the track's list
            // holds the only pointer to the processor.
            track->processors.AddItem(processor.release());
            track->processorsChanged = 1;
        }
    }
}

// Adds the name field with its help button, then the colour row with the hue slider and the menu
// of header schemes.
void UITrackInspector::AddNameRows(Track* track, float captionWidth)
{
    auto* nameRow = new UIElement(HORIZONTAL, "name row", 0, 0);
    // The field reports to this inspector under this code, which PropertiesMessage hands on to
    // Rename.
    PMessage rename(FourCC("TRna"));
    rename.target = this;
    nameField = new UITextControl(160, "Name:", captionWidth, kTrackTextFieldStyle, &rename);
    nameField->SetText(track->name.String(), "Name");
    nameField->SetName("TRna");
    nameField->SetHelpText(
        "Track name. If you type '{preset}' the track name\nwill always be the same as the "
        "instrument preset\nexcept when an instrument plug-in has one preset.\nIn this "
        "case the name will be the plug-in\nname followed by the plug-in instance.");
    nameRow->AddChild(nameField);
    auto* info = new UIButton("", std::function<void(UIButton*)>{});
    info->SetupAsIconButton(FourCC("info"), FourCC("info"), true, "Tokens usable when naming tracks", 0, 0.8f,
                            0, 0);
    info->SetName("name tokens");
    // The handler captures nothing and finds the window through the button itself when it is
    // clicked.
    info->SetClickHandler(
        [](UIButton* button)
        {
            auto* window = dynamic_cast<UIWindowBase*>(button->Window());
            if (window == nullptr) return;
            // The bubble points at the middle of the button: a frame from 100 to 120 gives 110.
            const PRect frame = button->GetFrame();
            window->OpenBubbleLayer(
                PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2), 1,
                PString("Use these tokens in the name:\n\n[b]{preset}[/b]: instrument preset "
                        "name\n[b]{plugin}[/b]: instrument name (may be a soundfont)\n[b]{ch}[/b]: "
                        "channel assigned to the track"),
                nullptr, 0);
        });
    nameRow->AddChild(info);
    generalPage->AddChild(nameRow);

    hueSlider = new UISliderControl(InspectorTextWidth("00 Hue: 155 255 355 XXX XXX XXX"), "Hue", "%.0f", 0,
                                    360, "0", "360", nullptr, 0);
    hueSlider->SetName("hue");
    hueSlider->SetValue(track->colour.hue, 3);
    hueSlider->SetHelpText("Set track color. The same color will be used\nfor the track notes unless a "
                           "different\ncolor scheme is used (chord/scale/non-scale).");
    // The slider also calls this for actions other than changed and finished. Those recolour the
    // track at once but are not final, so a drag does not call Record at each step.
    hueSlider->changeCallback = [this](UISliderControl* slider, ui_action action)
    {
        if (Track* current = CurrentTrack())
            HueChanged(current, slider->GetValue(),
                       action == UI_ACTION_CHANGED || action == UI_ACTION_FINISHED);
    };
    // In a panel too narrow for both (a large UI font), the schemes menu goes below the slider.
    auto* colourRow = new UIFlowRow("colour row", -1, PFontManager::ScaleSize(0.2f));
    colourRow->LayOutOneLineAsRow();
    colourRow->AddChild(hueSlider);
    auto* schemes = new UIPopUp();
    const char* const schemeNames[] = {"Color stripe", "Color stripe + header", "Color header",
                                       "Color gradient"};
    // The items carry 1 to 4, not 0 to 3, which is the range SetHeaderColourScheme accepts. "Color
    // gradient", the last one, carries 4.
    for (int i = 0; i < 4; ++i)
        schemes->AddItem(new UIMenuItem(schemeNames[i], PValue(static_cast<int32_t>(i + 1))));
    auto* schemeField = new UIMenuField("", "...", 0, schemes, 0,
                                        [this](UIMenuField*, UIMenuItem* item)
                                        {
                                            if (item != nullptr)
                                                SetHeaderColourScheme(item->GetData()->GetInt32());
                                        });
    schemeField->SetName("colour schemes");
    schemeField->SetHelpText("Open track color schemes menu.");
    colourRow->AddChild(schemeField);
    generalPage->AddChild(InspectorRow("Color:", captionWidth, colourRow));
}

// Applies the choice in three places: the song view, the editor's stored options and the colour
// manager. Without a song view, or with a scheme outside 1 to 4, nothing is changed.
void UITrackInspector::SetHeaderColourScheme(int32_t scheme)
{
    SongView* view = SongEditorContext::SongViewOf(fEditor);
    if (view == nullptr || scheme < 1 || scheme > 4) return;
    view->track_header_scheme = scheme;
    // The headers read the stored choice on every paint.
    if (fEditor != nullptr) fEditor->Options().trackHeaderTheme = scheme;
    // The stripe alone wants the selection colours of the header plain; every other scheme their defaults.
    constexpr uint32_t kSelectedActive = 0x110000;
    constexpr uint32_t kSelectedInactive = 0x120000;
    if (UIColorManager* colours = UIColorManager::Current())
    {
        if (scheme == 1)
        {
            colours->SetValue(kSelectedActive, 0x100134);
            colours->SetValue(kSelectedInactive, 0x110000);
        }
        else
        {
            // A temporary manager is filled with the defaults and searched for the two header
            // colours. Only these two are copied back, so other colours set in the current manager
            // are kept.
            UIColorManager defaults;
            defaults.RegisterDefaultColors();
            color_entry entry;
            // EntryAt returns false past the last entry, which ends the loop.
            for (int i = 0; defaults.EntryAt(i, &entry); ++i)
                if (entry.id == kSelectedActive || entry.id == kSelectedInactive)
                    colours->SetValue(entry.id, entry.value);
        }
    }
    // The scheme applies to the headers of all tracks, so the whole window is redrawn.
    if (UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr) window->RedrawAll();
}

// Runs for each slider movement, so the track is recoloured while the user drags. Only a final
// value is passed to Record.
void UITrackInspector::HueChanged(Track* track, float value, bool final)
{
    // Rounded as the slider shows it, so 359.6 is 360 and wraps to 0.
    track->colour.hue = static_cast<float>(static_cast<int>(std::lround(value)) % 360);
    // Chroma, lightness and alpha are fixed, so tracks coloured here differ only in hue.
    track->colour.chroma = 0.2f;
    track->colour.lightness = 0.8f;
    track->colour.alpha = 1.0f;
    BroadcastTrack("TrackContentsChanged", nullptr, track, false);
    if (final) Record("Track color changed");
}

// Adds the rows that only a ghost track has: one to go to the original or detach from it, and one
// to choose whether the original's variations are applied.
void UITrackInspector::AddGhostRows(Track* track)
{
    auto* row = new UIElement(HORIZONTAL, "ghost row", 0, 0);
    row->AddChild(new UIString("[m]Track is a ghost![/m]", nullptr, kTrackWarningToken, false));
    auto* select = new UIButton("Select original",
                                [this](UIButton*)
                                {
                                    Track* ghost = CurrentTrack();
                                    Song* song = CurrentSong();
                                    // The original is touched only after IsValidTrack accepts it,
                                    // since the ghost holds nothing but a pointer to it.
                                    if (ghost == nullptr || song == nullptr || !IsValidTrack(ghost->ghostOf))
                                        return;
                                    Track* original = ghost->ghostOf;
                                    // All tracks are deselected first and the original is selected
                                    // after that. The other way round, the original would lose its
                                    // selection again.
                                    song->DeselectAllTracks();
                                    original->SetSelected(true);
                                    BroadcastTrack("TrackSelectionChanged", nullptr, original, true);
                                    if (SongView* view = SongEditorContext::SongViewOf(fEditor))
                                        view->UpdateLayout(true);
                                });
    select->SetupAsSmallTextButton("Select original track.");
    select->SetName("Select original");
    row->AddChild(select);
    auto* unghost = new UIButton("Unghost",
                                 [this](UIButton*)
                                 {
                                     Track* ghost = CurrentTrack();
                                     Song* song = CurrentSong();
                                     // The ghost state is tested again at the click, because the
                                     // track may have stopped being a ghost since the row was
                                     // built.
                                     if (ghost == nullptr || song == nullptr || ghost->ghostOf == nullptr)
                                         return;
                                     // The ghost itself becomes the independent track, so the
                                     // broadcast below names the same track, and its listeners can
                                     // then show it without the ghost rows.
                                     song->MaterialiseGhostTrack(ghost);
                                     BroadcastTrack("TrackSelectionChanged", nullptr, ghost, true);
                                     if (SongView* view = SongEditorContext::SongViewOf(fEditor))
                                         view->UpdateLayout(true);
                                     Record("Track unghosted");
                                 });
    unghost->SetupAsSmallTextButton(
        "Unghost track. This detaches the track from the original track,\nmaking it "
        "an independent track. All phrases are copied here from the original track.");
    unghost->SetName("Unghost");
    row->AddChild(unghost);
    generalPage->AddChild(row);

    auto* applyRow = new UIElement(HORIZONTAL, "ghost variations row", 0, 0);
    auto* spacer = new UIElement(HORIZONTAL, "spacer", 0, 0);
    // All the width limits are the page margin, which indents the check box under the row above.
    spacer->SetSizeLimits(pageMargin, pageMargin, pageMargin, pageMargin, 0, 0);
    applyRow->AddChild(spacer);
    auto* apply = new UICheckBox("Apply original track variations", static_cast<uint32_t>(0), nullptr, false);
    apply->SetName("Apply original track variations");
    apply->SetState(track->ghostApplyVariations != 0 ? 1 : 0);
    apply->SetHelpText("If checked, the phrases will be copied with the variations from the original track "
                       "applied.");
    apply->SetClickHandler(
        [this](UIButton* box)
        {
            Track* ghost = CurrentTrack();
            Song* song = CurrentSong();
            if (ghost == nullptr || song == nullptr) return;
            ghost->ghostApplyVariations = box->GetState() != 0 ? 1 : 0;
            // The ghost's phrases come out differently with and without the original's variations,
            // so the span from 0 to kWholeTrack is invalidated before the layout is updated.
            song->InvalidateTracks(0, kWholeTrack, true);
            if (SongView* view = SongEditorContext::SongViewOf(fEditor)) view->UpdateLayout(true);
            Record("Track original variations applied");
        });
    applyRow->AddChild(apply);
    generalPage->AddChild(applyRow);
}

// Folder, rhythm and audio tracks show their type as a disabled button, because it cannot be
// switched here. The other types get three buttons to switch between, plus the row for the drum
// map and guitar tools.
void UITrackInspector::AddKindRows(Track* track)
{
    const int32_t type = track->type;
    if (type == Track::kTypeFolder || type == Track::kTypeRhythm || type == Track::kTypeAudio)
    {
        const char* label = type == Track::kTypeFolder   ? "Folder"
                            : type == Track::kTypeRhythm ? "Rhythm"
                                                         : "Audio";
        const char* help = type == Track::kTypeFolder   ? "Track is folder track"
                           : type == Track::kTypeRhythm ? "Track is rhythm track"
                                                        : "Audio track";
        auto* button = new UIButton(label, static_cast<const PMessage*>(nullptr), nullptr);
        button->SetupAsRadioSegment(1, help, false, false);
        button->SetEnabled(false);
        button->SetName("kind");
        generalPage->AddChild(InspectorRow("Type:", InspectorTextWidth("Name: 0"), button));
        return;
    }
    // A ghost gets no type row and no tools row. As with the fixed types above, kindButtons,
    // drumMapField, guitarSettingsButton and tabExportButton then stay null.
    if (track->ghostOf != nullptr) return;

    // One segment of the type switch. The hint is the track type that the button sends with the
    // TRhi message.
    struct kind_choice
    {
        const char* label;
        int32_t hint;
        const char* help;
    };
    const kind_choice kinds[3] = {
        {"['piaw'] Normal", Track::kTypeMIDI, "[m]Normal MIDI track[/m]"},
        {"['prc2'] Percussion", Track::kTypePercussion,
         "[m]Percussion track[/m]\n\n   Editing happens the same way as in the piano roll.\n   Use Note "
         "Editing "
         "mode (press F2) or the Phrase Editor to edit notes.\n   You can drop rhythm patterns or percussion "
         "phrases on the track.\n\n• Percussion phrases contain absolute notes. Using chord or scale "
         "relative\n    notes and phrases may not be the most effective choice.\n• When saving a percussion "
         "phrase, the note names are saved with\n   the phrase, which will work with any drum map in the "
         "future (notes\n   are automatically re-mapped, when possible).\n• Tip: add rhythm generators by "
         "Ctrl+drag or Alt+drag. \n   These insert 'Subdivision' and 'Probabilistic Rhythm', both are \n   "
         "very "
         "suitable for percussion phrases. As usual, right click on \n   the phrase to select another rhythm "
         "generator.\n• Glue small phrases to build a more complex phrase.\n"},
        {"['Gaco'] Guitar", Track::kTypeGuitarTab,
         "[m]Guitar tab view[/m]\n\n   The phrases in the track are converted to guitar tab\n   using the "
         "track "
         "guitar settings.\n   At the moment the guitar tab is not editable."},
    };
    auto* row = new UIElement(HORIZONTAL, "kind buttons", 0, 0);
    for (int i = 0; i < 3; ++i)
    {
        PMessage message(FourCC("TRhi"));
        message.AddInt32("hint", kinds[i].hint);
        message.target = this;
        auto* button = new UIButton(kinds[i].label, &message, nullptr);
        // The last two arguments tell whether a segment has a neighbour after it and before it:
        // true and false for the first, true and true for the middle one, false and true for the
        // last.
        button->SetupAsRadioSegment(type == kinds[i].hint ? 1 : 0, kinds[i].help, i<2, i> 0);
        button->SetName(kinds[i].label);
        // The hint is captured by value, because the kinds array is gone by the time the button is
        // clicked.
        button->SetClickHandler(
            [this, hint = kinds[i].hint](UIButton*)
            {
                PMessage chosen(FourCC("TRhi"));
                chosen.AddInt32("hint", hint);
                MessageReceived(&chosen);
            });
        // The index follows the kinds array: 0 is normal, 1 percussion, 2 guitar.
        kindButtons[i] = button;
        row->AddChild(button);
    }
    generalPage->AddChild(InspectorRow("Type:", InspectorTextWidth("Name: 0"), row));

    auto* drumRow = new UIElement(HORIZONTAL, "drum map row", 0, 0);
    // The tools in this row are created for all three types and hidden where they do not apply.
    // The flag keeps a hidden element from taking up space, and one can be shown later without a
    // rebuild of the row.
    drumRow->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    // A track whose drum map has no name shows "Select" instead of an empty field.
    drumMapField =
        new UIMenuField("  Drum Map:", track->drumMap.name[0] != '\0' ? track->drumMap.name : "Select", 0,
                        new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                        [this](UIMenuField*, UIMenuItem* item)
                        {
                            if (item == nullptr) return;
                            // The item holds a pointer to the map, but only its name is passed on.
                            // DrumMapChosen looks the map up again in the database.
                            auto* map = static_cast<drummap*>(item->GetData()->GetPointer());
                            if (map != nullptr) DrumMapChosen(CurrentTrack(), map->name);
                        });
    drumMapField->SetName("drum map");
    drumMapField->SetSizeLimits(10, 600, drumMapField->MinHeight(), drumMapField->MaxHeight(), 0, 0);
    drumMapField->SetHelpText("Specify drum map.\n");
    drumMapField->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    // The menu starts empty and is filled each time it opens, so it lists the maps present at that
    // moment and gets the name of the current track's map.
    drumMapField->SetBeforeOpen(
        [this](UIPopUp* menu)
        {
            Track* current = CurrentTrack();
            if (DrumMapDB* maps = GetDrumMapDB(); maps != nullptr && current != nullptr)
                BuildDrumMapMenu(*maps, menu, current->drumMap.name);
        });
    drumRow->AddChild(drumMapField);
    if (type != Track::kTypePercussion) drumMapField->Hide();
    // The button exists only if a handler for guitar settings was set when the page was built. The
    // click tests the handler again, since it may have been cleared in between.
    if (openGuitarSettings)
    {
        guitarSettingsButton =
            new UIButton("Guitar settings",
                         [this](UIButton*)
                         {
                             if (Track* current = CurrentTrack(); current && openGuitarSettings)
                                 openGuitarSettings(current);
                         });
        guitarSettingsButton->SetupAsSmallTextButton("");
        guitarSettingsButton->SetName("Guitar settings");
        guitarSettingsButton->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        drumRow->AddChild(guitarSettingsButton);
        if (type != Track::kTypeGuitarTab) guitarSettingsButton->Hide();
    }
    tabExportButton = new UIButton("Save", static_cast<const PMessage*>(nullptr), nullptr);
    tabExportButton->SetName("Save");
    // The icon is as large as one line of text, so it follows the size of the UI font.
    const int exportSize = static_cast<int>(PFontManager::Get()->GetLineHeight());
    tabExportButton->SetupAsIconButton(FourCC("fexp"), FourCC("fexp"), true, "Export tab as MusicXML",
                                       exportSize, 1.0f, 0xa30000, 0xa30000);
    tabExportButton->SetClickHandler(
        [this](UIButton*)
        {
            if (Track* current = CurrentTrack()) ExportGuitarTab(current);
        });
    tabExportButton->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    drumRow->AddChild(tabExportButton);
    if (type != Track::kTypeGuitarTab) tabExportButton->Hide();
    generalPage->AddChild(drumRow);
}

// With no database, an unknown name or no track, nothing is changed. The map is set before the
// track is marked dirty and announced, so that whoever reacts already reads the new map.
void UITrackInspector::DrumMapChosen(Track* track, const char* name)
{
    DrumMapDB* maps = GetDrumMapDB();
    drummap* map = maps != nullptr && name != nullptr ? maps->FindDrumMap(name) : nullptr;
    if (track == nullptr || map == nullptr) return;
    track->SetDrumMap(*map);
    MarkTrackDirty(track);
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
}

// The master setting hides the track's own voicing, whatever that is. Below it, kind 0 is closed,
// kind 1 is guitar, and any other kind shows the preset's name, or "Closed voicing" if the name is
// empty.
PString UITrackInspector::VoicingLabel(const Track* track)
{
    if (track->useMasterVoicing != 0) return PString("Use master track voicing");
    if (track->voicingKind == 0) return PString("Closed voicing");
    if (track->voicingKind == 1) return PString("Acoustic guitar");
    const PString name = CustomVoicingName(track->voicingPreset);
    return name.IsEmpty() ? PString("Closed voicing") : name;
}

// Runs each time the menu opens, so the marks show the track as it is then. The CV texts on the
// items are the ones VoicingChosen compares with.
void UITrackInspector::FillVoicingMenu(UIPopUp* menu, Track* track)
{
    menu->RemoveAllItems();
    const bool master = track->useMasterVoicing != 0;
    const auto add = [menu](const char* label, const char* data, bool marked)
    { menu->AddItem(new UIMenuItem(label, PValue::String(data)))->SetMarked(marked); };
    add("Use master track voicing", "CVUseMaster", master);
    add("Override master track voicing", "CVOverride", !master);
    menu->AddSeparator();
    // A switch of its own: it is marked independently of the master setting and of the chosen
    // voicing.
    add("Apply voicing on chord", "CVApplyOnChord", track->applyVoicingOnChord != 0);
    menu->AddSeparator();
    // With the master voicing in use, none of the track's own voicings is marked, although
    // voicingKind still remembers one.
    add("Closed voicing", "CVNone", !master && track->voicingKind == 0);
    add("Acoustic guitar", "CVGuitar", !master && track->voicingKind == 1);
    add("Edit voicing...", "CVEdit", false);
    menu->AddSeparator();
    // A heading only, disabled so that it cannot be chosen.
    menu->AddItem(new UIMenuItem("Presets:", PValue::String("")))->SetEnabled(false);
    if (ChordVoicingDB* voicings = GetChordVoicingDB())
    {
        // A preset name is passed for marking only when the track uses a custom voicing of its
        // own. In the other cases an empty name goes in.
        const PString current =
            !master && track->voicingKind == 2 ? CustomVoicingName(track->voicingPreset) : PString();
        PrepareVoicingMenu(*voicings, menu, 0, current.String());
    }
}

void UITrackInspector::AddVoicingRows(Track* track)
{
    const float width = InspectorTextWidth("Use master track:");
    static const char* const kMasterChoice =
        "[{Current=0}][{[*1.4]['Aout']=1}][{[*1.4]['Bout']=2}](\"Select which master track to use in this "
        "track:\n\n[b]Current[/b]: always the actively selected one\n[b]['Aout'][/b]: always master track "
        "'A'\n[b]['Bout'][/b]: always master track 'B'\")";
    // The control works directly on the track's own byte, so the callback has no value to store
    // and only passes the change on. It also means that the control must not outlive the track,
    // which is one more reason to rebuild the page when the track changes.
    UIElement* master =
        CreateUIElementFor(reinterpret_cast<unsigned char&>(track->masterTrack), UIspec(kMasterChoice, 0),
                           [this]
                           {
                               Track* current = CurrentTrack();
                               if (current == nullptr) return;
                               // The notes follow the chords of the chosen master track, so the
                               // whole track is marked before the layout is rebuilt and the change
                               // is announced.
                               MarkTrackDirty(current);
                               if (SongView* view = SongEditorContext::SongViewOf(fEditor))
                                   view->RebuildLayout();
                               BroadcastTrack("TrackContentsChanged", nullptr, current, false);
                           });
    master->SetName("master track");
    generalPage->AddChild(InspectorRow("Use master track:", width, master));

    voicingField =
        new UIMenuField("", VoicingLabel(track).String(), 0, new UIPopUp(), 0,
                        [this](UIMenuField*, UIMenuItem* item)
                        {
                            // CurrentTrack may be null here; VoicingChosen tests for it.
                            if (item != nullptr)
                                VoicingChosen(CurrentTrack(), item->GetData()->GetString().String());
                        });
    voicingField->SetName("voicing");
    voicingField->SetHelpText(
        "Set default chord voicing for phrases.\nPhrases can override this setting and use their own "
        "voicing!\n'[b]Closed[/b]' means the root position chord (Root-3rd-5th-7th-etc)\n'[b]Acoustic "
        "Guitar[/b]' will look up the chord in the guitar chord library.\n\nCreate new chord voicing in the "
        "editor!\n[b]Please note[/b]: you must define the voicing for 3-4-5-...-note chords.\nE.g. the first "
        "inversion is different for a major, 7th, 9th chord.\nThe program will choose the right voicing "
        "based on the chord note count.\n\n'[b]Apply Voicing On Chord[/b]' means the voicing will be applied "
        "on the chord,\nso duplicated notes in the voicing will not duplicate notes in the phrase,\nlike for "
        "acoustic guitar chords. This setting is ignored (always on)\nwhen using guitar chords. In other "
        "words, it means direct 1-to-1 mapping\nbetween master track chord notes and phrase chord notes.");
    voicingField->SetBeforeOpen(
        [this](UIPopUp* menu)
        {
            if (Track* current = CurrentTrack()) FillVoicingMenu(menu, current);
        });
    generalPage->AddChild(InspectorRow("Chord voicing:", width, voicingField));
}

// Takes the text of a menu item, which is either one of the CV codes or a whole preset. A text
// that matches no code is stored as a preset, so a new code needs its own branch here before it
// goes into the menu.
void UITrackInspector::VoicingChosen(Track* track, const char* data)
{
    if (track == nullptr || data == nullptr || data[0] == '\0') return;
    const std::string chosen(data);
    // Returns before the shared steps at the end, because EditVoicing sets the label itself and
    // announces the change only when the editor reports one.
    if (chosen == "CVEdit")
    {
        EditVoicing(track);
        return;
    }
    // The master codes leave voicingKind alone. A track on "Acoustic guitar" that is set to the
    // master voicing and then to override shows "Acoustic guitar" again.
    if (chosen == "CVUseMaster")
        track->useMasterVoicing = 1;
    else if (chosen == "CVOverride")
        track->useMasterVoicing = 0;
    else if (chosen == "CVApplyOnChord")
        track->applyVoicingOnChord = track->applyVoicingOnChord != 0 ? 0 : 1;
    else if (chosen == "CVNone" || chosen == "CVGuitar")
    {
        track->voicingKind = chosen == "CVNone" ? 0 : 1;
        // Picking a voicing also ends the use of the master voicing. Otherwise the choice would be
        // stored but have no visible effect, since VoicingLabel tests the master flag first.
        track->useMasterVoicing = 0;
    }
    else
    {
        // A preset: its whole text ("name@definition") becomes the track's custom voicing.
        track->voicingKind = 2;
        track->voicingPreset.SetTo(data);
        track->useMasterVoicing = 0;
    }
    // The page is not rebuilt after a choice, so the field's text is updated by hand.
    if (voicingField != nullptr) voicingField->SetLabel(VoicingLabel(track).String());
    MarkTrackDirty(track);
    BroadcastTrack("TrackContentsChanged", nullptr, track, false);
}

void UITrackInspector::EditVoicing(Track* track)
{
    // The kind and the master flag switch to custom as soon as the editor is opened; the preset
    // text waits for the editor's report.
    track->voicingKind = 2;
    track->useMasterVoicing = 0;
    const PString name = CustomVoicingName(track->voicingPreset);
    if (voicingField != nullptr) voicingField->SetLabel(name.IsEmpty() ? "Custom Voicing" : name.String());
    // The track changes only when the editor reports a change, and only while it is still in the song: the
    // editor works on a copy of the text that the inspector keeps.
    voicingEditText = track->voicingPreset;
    // The callback captures the id instead of the pointer. If the track is deleted while the
    // editor is open, the lookup gives null and the edit is dropped.
    const int32_t id = track->id;
    auto* editor = new ChordVoicingEditor(false, nullptr, nullptr, &voicingEditText,
                                          [this, id](const PString& text)
                                          {
                                              Song* song = CurrentSong();
                                              Track* edited =
                                                  song != nullptr ? song->GetTrackByID(id) : nullptr;
                                              if (edited == nullptr) return;
                                              edited->voicingPreset = text;
                                              edited->voicingKind = 2;
                                              edited->useMasterVoicing = 0;
                                              // The user may have gone to another track in the
                                              // meantime, so the label changes only if the edited
                                              // track is still the one shown.
                                              if (voicingField != nullptr && CurrentTrack() == edited)
                                                  voicingField->SetLabel(VoicingLabel(edited).String());
                                              MarkTrackDirty(edited);
                                              BroadcastTrack("TrackContentsChanged", nullptr, edited, false);
                                          });
    // Prefers the window that contains the voicing field and falls back to the editor's window if
    // the field is missing or is not in one.
    UIWindowBase* window =
        voicingField != nullptr ? dynamic_cast<UIWindowBase*>(voicingField->Window()) : nullptr;
    if (window == nullptr && fEditor != nullptr) window = fEditor->GetWindow();
    if (window == nullptr || !window->LockWindow())
    {
        // No layer has taken the editor yet, so it has to be deleted here.
        delete editor;
        return;
    }
    // The layer opens at the voicing field if that is on screen, else over the bounds of the
    // window.
    const PRect target = voicingField != nullptr && voicingField->Window() != nullptr
                             ? voicingField->GetFrame()
                             : window->GetBounds();
    // From here on the layer holds the editor, so it is not deleted in this method. The layer is
    // opened while the window is locked.
    window->OpenStandardModalLayer(target, 1 | 0x10, editor, nullptr, {}, 0, nullptr);
    window->UnlockWindow();
}

// Adds the mute and solo buttons. A click only sends a code through MessageReceived;
// PropertiesMessage flips the track's own flag and does not read the button's state.
void UITrackInspector::AddStateRow(Track* track)
{
    auto* row = new UIElement(HORIZONTAL, "state buttons", 0, 0);
    const auto toggle = [this, row](const char* label, uint32_t code, bool on, const char* help)
    {
        auto* button = new UIButton(label,
                                    [this, code](UIButton*)
                                    {
                                        PMessage message(code);
                                        MessageReceived(&message);
                                    });
        button->SetupAsRadioSegment(on ? 1 : 0, help, false, false);
        // The toggle flag is added to the flags already set by the radio segment setup, so this
        // has to come after that call.
        button->SetBehaviour(button->Behaviour() | UIB_TOGGLE);
        button->SetName(label);
        row->AddChild(button);
        return button;
    };
    muteButton = toggle("Muted", FourCC("TRmu"), track->muted != 0, "Select to mute the track");
    soloButton = toggle("Solo", FourCC("TRso"), track->solo != 0, "Select to mute all other tracks");
    generalPage->AddChild(InspectorRow("State:", InspectorTextWidth("Name: 0"), row));
}

// Builds one submenu for each of the 16 MIDI outputs, with 16 channels in each. A channel already
// played by tracks with a comparable instrument shows their names, so the user can see what would
// share it.
void UITrackInspector::FillChannelMenu(UIPopUp* menu, Track* track)
{
    menu->RemoveAllItems();
    // Which tracks play each channel with an instrument like this one's, read under the track list's lock.
    std::string users[256];
    if (Song* song = CurrentSong(); song != nullptr && fEditor != nullptr)
        if (Song* locked = fEditor->LockSong(); locked != nullptr)
        {
            for (int i = 0; i < locked->GetTrackCount(); ++i)
            {
                Track* other = locked->GetTrack(i);
                // The channel is used as an index into users, so a value outside 0 to 255 must be
                // skipped.
                if (other == nullptr || other->channel < 0 || other->channel > 255) continue;
                if (other->instrument.kind != track->instrument.kind) continue;
                const int32_t kind = track->instrument.kind;
                // For MIDI and soundfont instruments the same kind is enough. For the others the
                // file must match too, so two tracks with different plug-ins on one channel are
                // not listed together.
                if (kind != InstrumentKind::kMIDI && kind != InstrumentKind::kSoundFont &&
                    other->instrument.file != track->instrument.file)
                    continue;
                std::string& names = users[other->channel];
                // Names are joined with commas, giving "Bass, Keys" for two tracks.
                if (!names.empty()) names += ", ";
                names += other->GetDisplayName().String();
            }
            // The names have been copied into users, so the lock is given back before the menu is
            // built.
            TESKEditor::UnlockSong(locked);
        }
    for (int bus = 0; bus < 16; ++bus)
    {
        auto* sub = new UIPopUp();
        // Channel 37 lies on bus 2, as 37 / 16 is 2. Its submenu is titled "MIDI Out 3 (33-48)
        // ...", with the dots marking the bus in use.
        const bool current = track->channel / 16 == bus;
        char title[64];
        std::snprintf(title, sizeof title, current ? "MIDI Out %d (%d-%d) ..." : "MIDI Out %d (%d-%d)",
                      bus + 1, bus * 16 + 1, bus * 16 + 16);
        for (int channel = 0; channel < 16; ++channel)
        {
            // Stored channels count from 0 and shown ones from 1: bus 2 with channel 5 is index 37
            // and reads "38 [MIDI Out 3 Ch 6]".
            const int index = bus * 16 + channel;
            char label[96];
            std::snprintf(label, sizeof label, "%d [MIDI Out %d Ch %d]", index + 1, bus + 1, channel + 1);
            // The track names are added to a string and not to the fixed buffer, so a long list is
            // not cut off.
            std::string text = label;
            if (!users[index].empty()) text += " (" + users[index] + ")";
            sub->AddItem(new UIMenuItem(text.c_str(), PValue(static_cast<int32_t>(index))))
                ->SetMarked(index == track->channel);
        }
        menu->AddSubMenu(title, sub);
    }
}

// Accepts a channel from 0 to 255 and ignores anything else, which also makes the cast to uint8_t
// below lossless.
void UITrackInspector::ChannelChosen(Track* track, int32_t channel)
{
    if (track == nullptr || channel < 0 || channel > 255) return;
    track->SetChannel(channel);
    // A name with the {ch} token contains the channel, so the stored display name is emptied once
    // the channel has changed.
    track->displayName.SetTo("");
    char label[16];
    std::snprintf(label, sizeof label, "%d", channel + 1);
    if (channelField != nullptr) channelField->SetLabel(label);
    // The live input plays on the selected track's channel; a track shown without being selected (a property
    // changed on it elsewhere) does not take the input.
    if (track->selected != 0) Song::RouteLiveInput(track);
    // A soundfont is played by the audio renderer, which must be told to select the instrument's
    // program on the new channel. It is skipped when there is no renderer.
    if (track->instrument.kind == InstrumentKind::kSoundFont && fEditor != nullptr &&
        fEditor->GetAudioRenderer() != nullptr)
        fEditor->GetAudioRenderer()->SelectInstrumentProgram(&track->instrument,
                                                             static_cast<uint8_t>(channel));
    BroadcastTrack("TrackPropertiesChanged", "channel", track, false);
    Record("Track channel changed to %d", channel + 1);
}

// Adds the instrument chooser and the channel row, and then, depending on the kind of instrument,
// the program and pitch bend rows.
void UITrackInspector::AddInstrumentRows(Track* track)
{
    generalPage->AddChild(InspectorSeparator());
    PMessage chosen(FourCC("TRIn"));
    instrumentController = new UIInstrumentController(
        "TRinst", "Instrument:", 3, track->song != nullptr ? track->song->ContextKey() : 0, &chosen);
    instrumentController->SetName("TRinst");
    instrumentController->SetHelpText("Select instrument and preset for this track");
    // The controller works on the track's own instrument and not on a copy, and borrowed marks it
    // as such. Both are set before Refresh, which then shows this instrument.
    instrumentController->instrument = &track->instrument;
    instrumentController->borrowed = true;
    instrumentController->Refresh();
    // Taken now because the handler runs after the controller has overwritten the kind in the
    // track.
    const int32_t kindBefore = track->instrument.kind;
    // The controller has already copied the choice into the track; the message says what it was before.
    instrumentController->onChange = [this, kindBefore](UIInstrumentController* controller)
    {
        PMessage message(FourCC("TRIn"));
        message.AddPointer("instrument", controller->instrument);
        message.AddInt32("old_kind", kindBefore);
        MessageReceived(&message);
    };
    generalPage->AddChild(instrumentController);
    // The rows below line up with the controller's own caption. If it reports no width, the
    // caption text is measured instead.
    const float width = instrumentController->labelWidth > 0 ? instrumentController->labelWidth
                                                             : InspectorTextWidth("Instrument:");

    char label[16];
    std::snprintf(label, sizeof label, "%d", track->channel + 1);
    channelField = new UIMenuField("", label, 0, new UIPopUp(), 0,
                                   [this](UIMenuField*, UIMenuItem* item)
                                   {
                                       if (item != nullptr)
                                           ChannelChosen(CurrentTrack(), item->GetData()->GetInt32());
                                   });
    channelField->SetName("channel");
    channelField->SetHelpText("Select track channel.");
    channelField->SetBeforeOpen(
        [this](UIPopUp* menu)
        {
            if (Track* current = CurrentTrack()) FillChannelMenu(menu, current);
        });
    generalPage->AddChild(InspectorRow("Channel:", width, channelField));

    // Only a MIDI instrument gets the program row, so programField stays null for the others.
    if (track->instrument.kind == InstrumentKind::kMIDI)
    {
        auto* programs = new UIPopUp();
        BuildGMProgramMenu(programs, track->program);
        programField = new UIMenuField("", "None", 0, programs, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                       [this](UIMenuField*, UIMenuItem* item) { SendItemTo(this, item); });
        // The field is created with the text "None"; this call brings it in line with the menu
        // just built for the track's program.
        programField->UpdateLabel();
        programField->SetName("program");
        programField->SetHelpText("Select optional program change to send to the virtual instrument.\nBy "
                                  "default no program change event is sent.");
        generalPage->AddChild(InspectorRow("Program:", width, programField));
    }
    // Plug-ins get no bend row, because their range has to be set inside the plug-in.
    if (track->instrument.kind == InstrumentKind::kMIDI ||
        track->instrument.kind == InstrumentKind::kSoundFont)
    {
        // The control is bound to the track's own field, as with the master track choice, so the
        // callback finds the new value already stored there.
        UIElement* bend = CreateUIElementFor(
            track->pitchBendRange,
            UIspec("Pitch bend sensitivity:<AUTO>[%d  semitone]{0,24,1,1}(MODERN,ADDS)('Pitch bend "
                   "sensitivity in "
                   "semitones.\nThis can be set for MIDI or soundfont instruments.\nWhen using plug-ins, you "
                   "need to set this inside the plug-in.')",
                   0),
            [this]
            {
                Track* current = CurrentTrack();
                if (current == nullptr) return;
                // The value is passed through the setter even though the field already holds it,
                // so that a change made here goes the same way as any other call of
                // SetPitchBendRange.
                current->SetPitchBendRange(current->pitchBendRange);
                // The audio input's notes bend within the range of the track they play on.
                if (fEditor != nullptr)
                    fEditor->InputHub().FollowBendRange(&current->instrument, current->pitchBendRange);
            });
        bend->SetName("pitch bend");
        generalPage->AddChild(bend);
    }
}

// Creates three empty menus, puts them into rows and then fills them. The articulation set decides
// which groups are offered, and set and group together decide which default articulations are.
void UITrackInspector::AddArticulationRows(Track* track)
{
    generalPage->AddChild(InspectorSeparator());
    const float width = InspectorTextWidth("Default articulation:") + 10;
    // The menus share one handler, which sends the chosen item's own message to the inspector.
    // What a choice does is therefore decided by the message that the menu builder put on the
    // item.
    const auto field = [this](const char* name, const char* help)
    {
        auto* menu = new UIMenuField("", "None", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                     [this](UIMenuField*, UIMenuItem* item) { SendItemTo(this, item); });
        menu->SetName(name);
        menu->SetHelpText(help);
        return menu;
    };
    articulationSetField = field(
        "articulations", "Select articulation definitions to use for this track.\nChanging the "
                         "articulation definitions will remove\nall existing phrase and note articulations!");
    articulationGroupField =
        field("articulation group", "Select articulation group to choose articulations from.\nYou can assign "
                                    "articulations to phrases or\neven "
                                    "individual notes from this set.\nChanging the articulation group will "
                                    "remove\nall existing phrase and "
                                    "note articulations!");
    defaultArticulationField =
        field("default articulation", "Select default articulation for this track (optional).\nDefault "
                                      "articulation is applied at the beginning of track,\nphrase or note "
                                      "articulations will override this setting.");
    generalPage->AddChild(InspectorRow("Articulations:", width, articulationSetField));
    generalPage->AddChild(InspectorRow("Articulation group:", width, articulationGroupField));
    generalPage->AddChild(InspectorRow("Default articulation:", width, defaultArticulationField));
    // Has to come after the rows are added, because it hides and shows the rows through the
    // parents of the menus.
    FillArticulationFields(track);
}

// Fills the menus from the database and shows only the rows that apply. Each field is tested for
// null, so it can also be called when some of them are not on the page.
void UITrackInspector::FillArticulationFields(Track* track)
{
    ArticulationDB* articulations = GetArticulationDB();
    const int32_t set = track->articulationSet;
    if (articulations != nullptr)
    {
        if (articulationSetField != nullptr)
            PrepareControllerSetMenu(*articulations, articulationSetField->GetPopUp(), FourCC("TCSe"), set);
        if (articulationGroupField != nullptr)
            PrepareArticulationSetMenu(*articulations, articulationGroupField->GetPopUp(), set,
                                       track->articulationGroup);
        if (defaultArticulationField != nullptr)
            PrepareArticulationMenu(*articulations, defaultArticulationField->GetPopUp(), set,
                                    track->articulationGroup, FourCC("TArt"), track->defaultArticulation);
    }
    // Done after the menus are filled, so each label follows the item that is now marked. It also
    // runs without a database.
    for (UIMenuField* menu : {articulationSetField, articulationGroupField, defaultArticulationField})
        if (menu != nullptr) menu->UpdateLabel();
    // The group and the default only mean something within a set.
    const bool hasSet = set != 0 && set != -1;
    for (UIMenuField* menu : {articulationGroupField, defaultArticulationField})
        if (UIElement* row = menu != nullptr ? menu->Parent() : nullptr; row != nullptr)
        {
            // Show and Hide are called only when the state really changes.
            if (hasSet && row->IsHidden()) row->Show();
            if (!hasSet && !row->IsHidden()) row->Hide();
        }
}

// Returns true when the code belongs to this page, even if there is no track to apply it to, and
// false for a code that it does not know.
bool UITrackInspector::PropertiesMessage(uint32_t code, PMessage* message, Track* track)
{
    switch (code)
    {
    case FourCC("TRna"):
        Rename(track, message);
        return true;
    case FourCC("TRmu"):
    case FourCC("TRso"):
    {
        if (track == nullptr) return true;
        Song* song = CurrentSong();
        AudioRenderer* renderer = fEditor != nullptr ? fEditor->GetAudioRenderer() : nullptr;
        if (code == FourCC("TRmu"))
        {
            // Flips the stored flag, so the same code both mutes and unmutes.
            track->SetMute(track->muted == 0);
            // Notes already sounding would otherwise ring on after the mute. Unmuting needs no
            // such step, so the state is asked for after SetMute.
            if (track->IsMuted() && renderer != nullptr) renderer->TrackAllNotesOff(track);
        }
        else
        {
            // SetSolo reports the tracks that fall silent because of the change, and their
            // sounding notes are then ended one track at a time. Without a renderer the solo state
            // still changes.
            TList<Track*> silenced;
            track->SetSolo(track->solo == 0, &silenced);
            if (renderer != nullptr)
                for (Track* quiet : silenced)
                    renderer->TrackAllNotesOff(quiet);
        }
        (void)song;
        // Mute and solo share this broadcast, sent once the flags have their new values.
        BroadcastTrack("TrackPropertiesChanged", nullptr, track, false);
        return true;
    }
    default:
        return false;
    }
}

// The field also sends its message on other occasions, so the name is taken over only when Enter
// was pressed. The text comes from the field and not from the message, which is why the field must
// still be on the page.
void UITrackInspector::Rename(Track* track, PMessage* message)
{
    if (!message->GetBool("enterpressed") || track == nullptr || nameField == nullptr) return;
    track->SetName(nameField->GetText());
    BroadcastTrack("TrackPropertiesChanged", nullptr, track, false);
    Record("Track name changed");
}
