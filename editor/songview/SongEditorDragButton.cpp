// The "Drag" button of the song editor panel's transport row: the composition (or the tracks and span the
// drag settings choose) dragged out as a MIDI file, or with Ctrl as an audio file.
#include "editor/TESKEditor.h"
#include "editor/songview/AudioFileDrag.h"
#include "editor/songview/MIDIFileDrag.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/window/UIWindowBase.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace
{
constexpr const char* kDragButtonHelp = "[m]Drag tracks as MIDI[/m]\n\n[i]Right-click for options[/i]";
// No theme entry of its own: the plain icon colour.
constexpr uint32_t kDragIconToken = 0xA00000;
// A bit, tested with & against the modifiers, so Ctrl counts even when other modifiers are held
// too.
constexpr int kDragButtonCtrl = 0x2;
// Compared with the whole of LastButtons(), unlike the Ctrl bit: a press that reports any other
// value starts a drag.
constexpr int kDragButtonRight = 2;
constexpr const char* kChordsAsMarkersSetting = "xprtchordsasmarker";
// The numbers are values, not positions in the list: floating point comes last but is 1. Each AIFF
// value is the WAV one plus 16, as 24-bit shows with 2 and 18.
constexpr const char* kFormatDescriptor =
    "Audio export format:[{WAV 16-bit=0}{WAV 24-bit=2}{WAV 32-bit=3}{WAV floating point=1}{AIFF 16-bit=16}"
    "{AIFF 24-bit=18}{AIFF 32-bit=19}{AIFF floating point=17}]";
constexpr const char* kDecayDescriptor =
    "Audio decay length:[{None=0.0}{1 second=1.0}{2 seconds=2.0}{5 seconds=5.0}{10 "
    "seconds=10.0}](*,*,*,*,-2,0)"
    "('Adds a few seconds at the end so the last note can decay naturally.')";
constexpr const char* kResolutionDescriptor =
    "Add resolution and sampling rate (e.g. _24_96):[{No=0}][{Yes=1}]('Adds the resolution (16/24/32/flt) "
    "and "
    "project sampling rate to the filename.')";

UIElement* DragOptionsSeparator()
{
    auto* line = new UIBackground(0xF10000, UIBackground::kFlat);
    line->SetSizeLimits(1, 64000, 1, 1, 1, 0);
    return line;
}

// Radio boxes, one per value, that set the setting to theirs; the one of its current value is checked.
UIElement* DragOptionsRadios(int8_t& setting, std::initializer_list<std::pair<const char*, int8_t>> choices)
{
    // The click handlers keep a reference to the setting, so it must outlive the boxes; both
    // callers pass fields of the editor's preferences. The checks are set once, here, so a value
    // changed elsewhere shows only when the menu is built again.
    auto* group = new UIElement(VERTICAL, "drag option choices", 0, 0);
    for (const auto& [label, value] : choices)
    {
        auto* box = new UICheckBox(label, 0u, nullptr, true);
        // The name repeats the label so that PrepareDragOptionsMenu can find a single box by its
        // text.
        box->SetName(label);
        // A stored value that matches none of the choices leaves every box unchecked.
        box->SetState(setting == value ? 1 : 0);
        // The value is copied into the handler because the list of choices is gone by the time a
        // click comes.
        box->SetClickHandler(
            [&setting, value = value](UIButton* clicked)
            {
                // A click that leaves the box unchecked writes nothing, so the setting keeps its
                // last choice.
                if (clicked->GetState() != 0) setting = value;
            });
        group->AddChild(box);
    }
    return group;
}

// The three audio export rows, bound to the editor's settings.
void AddAudioDragOptions(TESKEditor& editor, UIElement* view)
{
    // Two places supply the settings: the format comes from the editor's exports, the decay and
    // the file name option from its preferences.
    EditorPreferences& preferences = editor.Preferences();
    view->AddChild(
        CreateUIElementFor(editor.Exports().AudioExportFormat(), UIspec(kFormatDescriptor, 0), nullptr));
    view->AddChild(
        CreateUIElementFor(preferences.audio_export_decay_seconds, UIspec(kDecayDescriptor, 1), nullptr));
    view->AddChild(CreateUIElementFor(preferences.audio_export_add_resolution_and_format,
                                      UIspec(kResolutionDescriptor, 0), nullptr));
}
} // namespace

UIButton* SongEditorContext::CreateDragButton()
{
    // Fired on the press, not the release: the drag it starts goes on with the same press.
    return CreateToolbarIconButton("Drag", FourCC("flmu"), kDragButtonHelp, kDragIconToken, 0.8f, false,
                                   [this](UIButton* pressed) { DragButtonPressed(pressed); });
}

// A right press opens options and never drags; any other press drags. Ctrl selects the audio
// variant in both cases.
void SongEditorContext::DragButtonPressed(UIButton* button)
{
    if (button == nullptr || fEditor == nullptr) return;
    if (button->LastButtons() == kDragButtonRight)
    {
        // The options, at the button; with Ctrl only those of the audio drag.
        auto* window = dynamic_cast<UIWindowBase*>(button->Window());
        // Checked before any menu is built, so no element is left without an owner when there is
        // no window to show it.
        if (window == nullptr) return;
        if ((button->LastModifiers() & kDragButtonCtrl) != 0)
        {
            auto* audio = new UIElement(VERTICAL, "audio drag options", 0, 0);
            AddAudioDragOptions(*fEditor, audio);
            window->OpenStandardModalLayer(button->GetFrame(), 1, audio, "Audio Drag Options", 0, 0, nullptr);
        }
        else
        {
            window->OpenStandardModalLayer(button->GetFrame(), 1, PrepareDragOptionsMenu(), "Drag Options", 0,
                                           0, nullptr);
        }
        return;
    }
    // The button goes back to its unpressed state before the drag begins, because the drag takes
    // over the rest of the press.
    button->SetState(0);
    button->Invalidate(false);
    UIElementWindow* window = button->Window();
    // Only the MIDI drag is given the active view; the audio drag works from the editor alone.
    if ((button->LastModifiers() & kDragButtonCtrl) != 0)
        DragCompositionAsAudio(*fEditor, window, button->GetFrame());
    else
        DragCompositionAsMIDI(*fEditor, window, button->GetFrame(), fActiveView);
}

UIElement* SongEditorContext::PrepareDragOptionsMenu()
{
    // Without an editor the result is an empty element rather than null, so it can still be put in
    // a layer. The choices are written at each click, so closing the menu has nothing to confirm
    // or undo.
    auto* view = new UIElement(VERTICAL, "drag options", 0, 0);
    if (fEditor == nullptr) return view;
    EditorPreferences& preferences = fEditor->Preferences();
    view->AddChild(DragOptionsRadios(
        preferences.drag_midi_what,
        {{"Drag all tracks", 0}, {"Drag unmuted tracks", 1}, {"Drag only the selected track", 2}}));
    view->AddChild(DragOptionsSeparator());
    UIElement* spans = DragOptionsRadios(preferences.drag_midi_time,
                                         {{"From start to end", 0}, {"Timeline selection (if any)", 1}});
    // Found by the label text given just above: if the two strings differ, the box stays but loses
    // its help text.
    if (UIElement* selection = spans->FindChild("Timeline selection (if any)"))
        selection->SetHelpText(
            "Only the timeline selection will be dragged,\nor the whole composition if there is no "
            "active selection.");
    view->AddChild(spans);
    view->AddChild(DragOptionsSeparator());

    auto* embed = new UICheckBox("[MIDI] Embed program changes", 0u, nullptr, false);
    embed->SetName("[MIDI] Embed program changes");
    // Any non-zero value shows as checked, while a click stores only 0 or 1.
    embed->SetState(preferences.embed_program_change_in_exported_midi != 0 ? 1 : 0);
    embed->SetClickHandler(
        [&preferences](UIButton* clicked)
        { preferences.embed_program_change_in_exported_midi = clicked->GetState() != 0 ? 1 : 0; });
    view->AddChild(embed);
    // The MIDI export reads this one from the program's settings.
    auto* markers = new UICheckBox("[MIDI] Export chords as MIDI markers", 0u, nullptr, false);
    markers->SetName("[MIDI] Export chords as MIDI markers");
    // Stays 0, and the box unchecked, when there is no application object to ask.
    int32_t asMarkers = 0;
    if (PApplication* app = PApplication::Current())
        app->Settings().FindInt32(kChordsAsMarkersSetting, &asMarkers);
    markers->SetState(asMarkers != 0 ? 1 : 0);
    // The application is looked up again at each click; without one, the box changes but nothing
    // is stored.
    markers->SetClickHandler(
        [](UIButton* clicked)
        {
            if (PApplication* app = PApplication::Current())
                app->Settings().SetInt32(kChordsAsMarkersSetting, clicked->GetState() != 0 ? 1 : 0);
        });
    view->AddChild(markers);
    view->AddChild(DragOptionsSeparator());
    // The same rows that a right press with Ctrl shows on their own, bound to the same settings.
    AddAudioDragOptions(*fEditor, view);
    return view;
}
