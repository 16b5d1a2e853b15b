// The song editor toolbar's mode button and the menus it opens: the editing modes, and in LIVE mode how a
// MIDI keyboard triggers the composition (left hand) and what the keys right of the split point play.
#include "editor/EditorLiveTrigger.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/KeyboardShortcut.h"
#include "editor/TESKEditor.h"
#include "editor/ToolbarIcons.h"
#include "editor/chords/UIVirtualKeyboardPanel.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/controls/UIspec.h"
#include "ui/controls/ViewOptionDescriptors.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace
{
constexpr uint32_t kModeMenuHeadingToken = 0xf30000;
constexpr uint32_t kModeMenuLineToken = 0xF10000;
constexpr uint32_t kPlayModeButtonColour = 0xa30000;
constexpr int kModeMenuLeftButton = 1;
constexpr int32_t kModeMenuLiveMode = 7;
constexpr int32_t kModeMenuDAWMode = 6;
// The note colouring that draws a track's notes in the track's colour.
constexpr int32_t kTrackColourNotes = 139;
constexpr float kLowestTrackHeight = 20;
constexpr float kHighestTrackHeight = 300;

struct editing_mode_entry
{
    const char* label;
    const char* help;
    int32_t mode;
    uint32_t command; // the shortcut command whose key the entry shows
};

constexpr std::array<editing_mode_entry, 7> kEditingModeEntries = {{
    {"['phra'] Phrase editing", "Phrase editing", 0, FourCC("mod0")},
    {"['DAWM'] DAW view", "DAW view: work globally like in a DAW\nRight-click for more options", 6,
     FourCC("mod6")},
    {"['live'] LIVE playback mode",
     "LIVE playback mode: assign key ranges to track phrases for realtime playback from your MIDI keyboard",
     7, FourCC("mod7")},
    {"['song'] Song view", "Song view: display composition line by line", 5, FourCC("mod5")},
    {"['penc'] Note editing", "Note editing", 1, FourCC("mod1")},
    {"['bulb'] Idea tool", "Idea tool", 4, FourCC("mod4")},
    {"['curv'] Phrase envelope editing", "Phrase envelope editing", 3, FourCC("mod3")},
}};

constexpr const char* kBaseKeyDescriptor =
    "Base key:<AUTO>[{C-1=-1}][{C0=0}][{C1=1}][{C2=2}][{C3=3}][{C4=4}][{C5=5}][{C6=6}][{C7=7}](MODERN)"
    "('Trigger key base')";
constexpr const char* kKeyAssignmentDescriptor =
    "Key assignment:<AUTO>[{By bars=0}][{By chords=1}][{By lines=2}]"
    "[{By parts=3}](MODERN)('Select what to assign for MIDI keys')";
constexpr const char* kTriggerModeDescriptor =
    "Trigger mode:<AUTO>[{Play full bar=0}][{Play while held=1}][{Latch playback=2}](MODERN)(15.0)"
    "('Trigger mode')";
constexpr const char* kQuantizedTriggerDescriptor =
    "Quantized trigger:<AUTO>[{Off=0}][{1/16=64}][{1/8=128}][{1/4=256}][{2/4=512}][{1 Bar=1024}]"
    "[{2 Bars=2048}][{3 Bars=3072}][{4 Bars=4096}][{End of pattern=-1}](MODERN)('Quantized trigger option: "
    "this defines when playback should switch to the new measure after receiving a MIDI note.')";
constexpr const char* kQuantizedReleaseDescriptor =
    "Quantized release:<AUTO>[{Off=0}][{1/16=64}][{1/8=128}][{1/4=256}][{2/4=512}](MODERN)('Quantized "
    "release option: this defines when playback should stop after releasing a MIDI note.')";
constexpr const char* kRepeatDescriptor =
    "Repeat pattern while held:<AUTO>[{Off=0}][{On=1}](MODERN)('Repeat pattern option: if the MIDI note is "
    "held, the pattern playback starts from the beginning.')";
constexpr const char* kSplitDescriptor =
    "Split keyboard at:<AUTO>[{C-1=0}][{C0=12}][{C1=24}][{C2=36}][{C3=48}][{C4=60}][{C5=72}][{C6=84}]"
    "[{C7=96}](MODERN)('MIDI keyboard split point (optional, only if you want to be able to play on the "
    "right "
    "side of the keyboard).')";
// Each choice stores the octaves its text begins with.
constexpr const char* kRightTransposeDescriptor =
    "Right split transpose:<AUTO>[{-3 octaves=-3}][{-2 octaves=-2}][{-1 octave=-1}][{Off=0}][{+1 octave=1}]"
    "[{+2 octaves=2}][{+3 octaves=3}](MODERN)('Transpose keys to the right of the split point.')";
constexpr const char* kTrackHeightsDescriptor =
    "Reset all track heights to[MIN  %.0f  MAX]{20,300,1}('Set all track heights quickly')";
constexpr const char* kPlayModeDescriptor = "Play mode:<AUTO>[{Normal=0}][{Scale=1}][{Scale from "
                                            "chord=6}][{Phrase=7}](MODERN)('Right-hand play mode')";

// The key the user has given the command now: the first record of the shortcut table with its id; empty
// when the record has no key.
PString ModeShortcutText(TESKEditor* editor, uint32_t command)
{
    return KeyboardShortcut::CommandText(editor != nullptr ? editor->GetFocusHandler() : nullptr, command,
                                         true);
}

UIElement* ModeMenuHeading(const char* text)
{
    PFont* font = PFontManager::Get()->GetChordFont();
    auto* heading = new UIString(text, font, kModeMenuHeadingToken, false);
    if (font != nullptr) font->Release();
    heading->SetName(text);
    return heading;
}

UIElement* ModeMenuLine()
{
    auto* line = new UIBackground(kModeMenuLineToken, UIBackground::kFlat);
    line->SetName("separator");
    line->SetSizeLimits(1, 64000, 1, 1, 1, 0);
    return line;
}

// A descriptor's control, named after its descriptor's label so that it can be found.
UIElement* NamedModeControl(UIElement* control, const char* name)
{
    if (control != nullptr) control->SetName(name);
    return control;
}
constexpr uint32_t kModeIconToken = 0xf00c00;
constexpr uint32_t kModeIconPressedToken = 0xf10000;

struct mode_icon
{
    uint32_t icon;
    int tenths; // of the button's size
};

// The mode button's icon for each editing mode (0: none).
mode_icon ModeIconFor(int32_t mode)
{
    switch (mode)
    {
    case 0:
        return {FourCC("phra"), 10};
    case 1:
        return {FourCC("penc"), 9};
    case 2:
    case 3:
        return {FourCC("curv"), 10};
    case 4:
        return {FourCC("bulb"), 10};
    case 5:
        return {FourCC("song"), 8};
    case 6:
        return {FourCC("DAWM"), 8};
    case 7:
        return {FourCC("live"), 8};
    default:
        return {0, 0};
    }
}
} // namespace

void SongEditorContext::UpdateModeButtonIcon(int32_t mode)
{
    if (fModeButton == nullptr) return;
    const mode_icon chosen = ModeIconFor(mode);
    if (chosen.icon == 0) return;
    // The song editor's looper changes the button that the main thread lays out and draws: under the lock.
    const ElementWindowLock windowLock(fModeButton);
    if (windowLock.Refused()) return;
    // The icon button is square: its width is its size. Before its first layout the width is not limited yet:
    // the button is then the toolbar's size, as it was set up.
    const float width = fModeButton->MaxWidth();
    const bool laidOut = width >= 1 && width < 64000;
    const auto side = laidOut ? static_cast<int>(std::floor(width)) : ToolbarButtonSize();
    const int size = side * chosen.tenths / 10;
    PDrawSurface* normal = GetIconBitmap(chosen.icon, kModeIconToken, size, 0);
    if (normal == nullptr) return;
    fModeButton->SetIcons(normal, GetIconBitmap(chosen.icon, kModeIconPressedToken, size, 0), nullptr);
    fModeButton->Invalidate();
}

void SongEditorContext::ModeButtonClicked(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    const int32_t mode = fSongView != nullptr ? fSongView->editing_mode.load() : 0;
    UIElement* menu = nullptr;
    if (button->LastButtons() != kModeMenuLeftButton && mode == kModeMenuLiveMode)
        menu = CreateLiveModeMenu();
    else if (button->LastButtons() != kModeMenuLeftButton && mode == kModeMenuDAWMode)
        menu = CreateDAWModeMenu();
    else
        menu = CreateEditingModeMenu();
    const layer_id layer =
        window->OpenStandardModalLayer(button->GetFrame(), 1, menu, nullptr, 0, 0, nullptr);
    window->SetLayerOpener(layer, button);
}

void SongEditorContext::ChooseEditingMode(int32_t mode, UIButton* clicked)
{
    // The envelope flag, the broadcast and the closing happen even for the mode already shown: the choice is
    // how the user leaves the menu.
    SetEnvelopeEditing(mode == 3);
    if (fSongView != nullptr && fSongView->editing_mode.load() != mode) fSongView->SetEditingMode(mode);
    const int32_t shown = fSongView != nullptr ? fSongView->editing_mode.load() : mode;
    UpdateModeButtonIcon(shown);
    if (fEditor != nullptr)
    {
        fEditor->GetSongViewPort().SetEditingMode(shown);
        if (fEditor->GetBusContext() != nullptr)
            fEditor->GetBusContext()->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
    }
    if (clicked != nullptr)
        if (auto* window = dynamic_cast<UIWindowBase*>(clicked->Window())) window->CloseTransientLayer();
}

UIElement* SongEditorContext::CreateEditingModeMenu()
{
    auto* menu = new UIElement(VERTICAL, "editing mode menu", 0, 0);
    menu->SetContext(this);
    for (const editing_mode_entry& entry : kEditingModeEntries)
    {
        const int32_t mode = entry.mode;
        auto* button =
            new UIButton(entry.label, [this, mode](UIButton* clicked) { ChooseEditingMode(mode, clicked); });
        button->SetName(entry.label);
        button->SetHelpText(entry.help);
        if (const PString shortcut = ModeShortcutText(fEditor, entry.command); !shortcut.IsEmpty())
            button->SetSecondText(shortcut);
        // As wide as the widest entry, so that the keys line up at the right.
        button->AddLayoutRule(UI_SET_MAXW, 64000);
        menu->AddChild(button);
    }
    return menu;
}

UIElement* SongEditorContext::CreateLiveModeMenu()
{
    auto* menu = new UIElement(VERTICAL, live_trigger::kMenuName, 0, 0);
    menu->SetContext(this);
    if (fEditor == nullptr || fSong == nullptr) return menu;
    Song* song = fSong;
    TESKEditor* editor = fEditor;
    auto refresh = [this]
    {
        if (fSongView != nullptr) fSongView->UpdateLayout(true);
    };
    // The trigger keys follow the base key and what the keys are assigned to; the virtual keyboard tints the
    // left hand's keys.
    auto rebuildKeys = [song, editor, refresh](UIElement*)
    {
        {
            PAutoLock guard(song->trackLock);
            song->UpdateLiveTriggers();
        }
        editor->Keyboard().RefreshVirtualKeyboardColours();
        refresh();
    };

    menu->AddChild(ModeMenuHeading("Left hand"));
    // The base key and the transpose are signed bytes that the song keeps as bytes.
    menu->AddChild(
        NamedModeControl(CreateUIElementFor(reinterpret_cast<signed char&>(song->liveTriggerOctave),
                                            kBaseKeyDescriptor, rebuildKeys),
                         "Base key:"));
    menu->AddChild(
        NamedModeControl(CreateUIElementFor(song->keyAssignmentMode, kKeyAssignmentDescriptor, rebuildKeys),
                         "Key assignment:"));
    UIElement* quantizedTrigger = NamedModeControl(
        CreateUIElementFor(song->liveQuantisationA, kQuantizedTriggerDescriptor, {}), "Quantized trigger:");
    UIElement* quantizedRelease = NamedModeControl(
        CreateUIElementFor(song->liveQuantisationB, kQuantizedReleaseDescriptor, {}), "Quantized release:");
    UIElement* repeat = NamedModeControl(CreateUIElementFor(song->liveByteA, kRepeatDescriptor, {}),
                                         "Repeat pattern while held:");
    const std::array<UIElement*, 3> timed = {quantizedTrigger, quantizedRelease, repeat};
    // "Play full bar" plays the whole bar whatever the key does: the timing rows mean nothing then.
    auto enableTimed = [song, timed](UIElement*)
    {
        for (UIElement* row : timed)
            if (row != nullptr)
            {
                row->SetEnabled(song->liveTriggerMode != 0);
                row->Invalidate();
            }
    };
    menu->AddChild(NamedModeControl(
        CreateUIElementFor(song->liveTriggerMode, kTriggerModeDescriptor, enableTimed), "LiveTriggerMode"));
    for (UIElement* row : timed)
        if (row != nullptr)
        {
            row->SetEnabled(song->liveTriggerMode != 0);
            menu->AddChild(row);
        }

    menu->AddChild(ModeMenuLine());
    menu->AddChild(ModeMenuHeading("Right hand"));
    menu->AddChild(NamedModeControl(
        CreateUIElementFor(song->triggerKeyLimit, kSplitDescriptor,
                           [editor](UIElement*) { editor->Keyboard().RefreshVirtualKeyboardColours(); }),
        "Split keyboard at:"));
    menu->AddChild(NamedModeControl(CreateUIElementFor(reinterpret_cast<signed char&>(song->liveOctaveShift),
                                                       kRightTransposeDescriptor, {}),
                                    "Right split transpose:"));
    menu->AddChild(NamedModeControl(
        CreateUIElementFor(editor->Preferences().virtual_keyboard_play_mode, kPlayModeDescriptor,
                           [song, editor](UIElement*)
                           {
                               editor->Live().PublishRealTimePreferences();
                               {
                                   PAutoLock guard(song->trackLock);
                                   song->UpdateLivePhraseRuns();
                               }
                               editor->Keyboard().RefreshVirtualKeyboardColours();
                               // The chord named for the keys held before names nothing in the new mode.
                               if (auto* panel = dynamic_cast<UIVirtualKeyboardPanel*>(
                                       editor->Keyboard().GetVirtualKeyboard(false)))
                                   if (UIString* label = panel->ChordLabel())
                                   {
                                       label->SetText("-");
                                       label->Invalidate();
                                   }
                           }),
        "Play mode:"));

    auto* settings = new UIButton("['gear'] Settings", nullptr);
    settings->SetName("Play mode settings");
    settings->SetHelpText("Play mode settings");
    settings->SetRounded(kPlayModeButtonColour, -1, false);
    settings->SetClickHandler(
        [editor](UIButton* button)
        {
            auto* window = dynamic_cast<UIWindowBase*>(button->Window());
            if (window == nullptr) return;
            const layer_id layer = window->OpenStandardModalLayer(
                button->GetFrame(), 1, PreparePlayModeSettings(*editor), nullptr, 0, 0, nullptr);
            // The button looks pressed while its panel is up.
            window->SetHandlerById(layer,
                                   [window, button](layer_id)
                                   {
                                       // The menu holding the button may have gone first.
                                       if (!window->ContainsElement(button)) return;
                                       button->SetState(0);
                                       button->Invalidate();
                                   });
        });
    menu->AddChild(new UILabelGroup("Play mode settings:", -1, settings));
    return menu;
}

void SongEditorContext::ApplyDAWOptions()
{
    if (fSongView == nullptr || fEditor == nullptr) return;
    const EditorPreferences& preferences = fEditor->Preferences();
    fSongView->daw_options.resetTrackSizes = preferences.daw_reset_track_sizes;
    fSongView->daw_options.initialTrackSize = preferences.daw_reset_tracks_to_size;
    fSongView->daw_options.useTrackColours = preferences.daw_set_track_colors;
    fSongView->daw_options.hideTrackControllers = preferences.daw_hide_track_controllers;
}

UIElement* SongEditorContext::CreateDAWModeMenu()
{
    auto* menu = new UIElement(VERTICAL, "DAW mode menu", 0, 0);
    menu->SetContext(this);
    if (fEditor == nullptr) return menu;
    EditorPreferences& preferences = fEditor->Preferences();
    // The song view reads the options when DAW view is switched on.
    auto applied = [this] { ApplyDAWOptions(); };
    // Shown at once only while DAW view is on; otherwise the next activation takes the option.
    auto refreshInDAWView = [this]
    {
        ApplyDAWOptions();
        if (fSong != nullptr && fSong->dawView != 0 && fSongView != nullptr) fSongView->UpdateLayout(true);
    };
    auto trackColours = [this]
    {
        ApplyDAWOptions();
        if (fSong == nullptr || fSong->dawView == 0) return;
        for (Track* track : fSong->tracks)
        {
            if (track == nullptr) continue;
            if (fEditor->Preferences().daw_set_track_colors != 0)
            {
                // Chosen again while on: the colouring kept for leaving DAW view stays the track's own.
                if (track->noteColouring == kTrackColourNotes) continue;
                track->savedNoteColouring = track->noteColouring;
                track->noteColouring = kTrackColourNotes;
            }
            else
                track->noteColouring = track->savedNoteColouring;
        }
        if (fSongView != nullptr) fSongView->UpdateLayout(true);
    };
    const struct
    {
        const UIspec& spec;
        signed char* variable;
        std::function<void()> changed;
    } rows[] = {
        {dawResetTrackSizesSpec(), &preferences.daw_reset_track_sizes, applied},
        {dawTrackColorsSpec(), &preferences.daw_set_track_colors, trackColours},
        {dawHideControllersSpec(), &preferences.daw_hide_track_controllers, applied},
        {dawMuteButtonSpec(), &preferences.phrase_editor_daw_display_mute, refreshInDAWView},
        {dawPhraseNamesSpec(), &preferences.phrase_editor_daw_display_name, refreshInDAWView},
    };
    auto addRow = [menu](UIElement* row, const UIspec& spec)
    {
        if (row == nullptr) return;
        row->SetName(spec.label.String());
        menu->AddChild(row);
    };
    addRow(CreateUIElementFor(*rows[0].variable, rows[0].spec, rows[0].changed), rows[0].spec);
    addRow(CreateUIElementFor(preferences.daw_reset_tracks_to_size, dawInitialTrackSizeSpec(), applied),
           dawInitialTrackSizeSpec());
    for (size_t i = 1; i < std::size(rows); ++i)
        addRow(CreateUIElementFor(*rows[i].variable, rows[i].spec, rows[i].changed), rows[i].spec);

    // Not kept between runs; a value from before is shown within the slider's ends.
    fTrackHeights = std::clamp(fTrackHeights, kLowestTrackHeight, kHighestTrackHeight);
    UIElement* heights = CreateUIElementFor(fTrackHeights, kTrackHeightsDescriptor,
                                            [this](UIElement*)
                                            {
                                                const auto height = static_cast<int32_t>(fTrackHeights);
                                                // The song is fetched afresh at each step: a composition
                                                // replaced meanwhile ends the loop.
                                                for (int32_t index = 0;; ++index)
                                                {
                                                    Song* song = fEditor->GetSong();
                                                    if (song == nullptr || index >= song->tracks.CountItems())
                                                        break;
                                                    Track* track = song->tracks.ItemAt(index);
                                                    if (track != nullptr) track->laneHeight = height;
                                                }
                                                if (fSongView != nullptr) fSongView->UpdateLayout(true);
                                            });
    if (heights != nullptr)
    {
        heights->SetName("Reset all track heights to");
        menu->AddChild(heights);
    }
    return menu;
}
