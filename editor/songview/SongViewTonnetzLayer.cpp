/*
 * Opens the Tonnetz bubble for one slot of the song and turns clicks in it into that slot's chord.
 * Opening builds the widget and ties its callbacks to the methods here. A click on a chord or a
 * note writes the slot's chord, shows it in the widget, plays a preview with a scheduled stop and
 * ends in ChordChanged. The release callback then stops a held preview or lets a short one ring
 * on. The bubble's size goes through pointers to the song editor context or to the two fallback
 * variables.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "platform/os/SystemTime.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/UITonnetz.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr uint32_t kTonnetzLayerFlags = 0x250;
constexpr int32_t kTonnetzWholeSong = 0x7FFFFF;
// How long a clicked chord may sound: three seconds.
constexpr int64_t kPreviewSoundsMicros = 3000000;
// The limit between a click and a held press, 0.3 seconds.
constexpr int64_t kShortPressMicros = 300000;
// The layer's size when the view has no song editor context to keep it.
float gOwnTonnetzWidth = 400.0f;
float gOwnTonnetzHeight = 200.0f;

// Returns a copy, and a default Scale when the slot or its scale is missing, so callers can pass
// its address without a null check.
Scale TonnetzScaleAt(SongFragment* slot)
{
    const Scale* scale = slot != nullptr ? slot->GetScale() : nullptr;
    return scale != nullptr ? *scale : Scale();
}
} // namespace

// Measures from the last preview start: a release after 500 ms stops the sound at once, while one
// after 100 ms schedules the stop three seconds ahead, provided the options include a chord.
void MasterTrackChordTools::ChordToolReleased()
{
    chord_preview_timing& timing = ChordPreviewTiming();
    const auto options = static_cast<uint32_t>(ChordPaletteSettings()->PreviewOptions());
    if (vq::os::SystemTimeMicros() - timing.lastStart.load() > kShortPressMicros)
    {
        if (options > 0) StopChordPreview(options);
    }
    else if ((options & (chord_preview_option::kChord | chord_preview_option::kChordAndBass)) != 0)
        ScheduleChordPreviewStop(options, kPreviewSoundsMicros);
}

// Returns the bubble's id, or 0 for a null slot, though the request is noted even then. The
// callbacks keep the raw slot pointer, so the slot must outlive the bubble.
uint32_t MasterTrackChordTools::OpenTonnetzLayer(SongFragment* slot, PRect cell)
{
    fView.NoteChordToolRequest("Tonnetz", slot, cell, 1);
    if (slot == nullptr) return 0;
    // Pointers and not copies, because the close handler writes the final size through them.
    float* width =
        fView.chord_context != nullptr ? &fView.chord_context->last_tonnetz_width : &gOwnTonnetzWidth;
    float* height =
        fView.chord_context != nullptr ? &fView.chord_context->last_tonnetz_height : &gOwnTonnetzHeight;

    auto* group = new UIElement(VERTICAL, "tonnetzlayer", 0, 0.5f);
    group->SetSpacing(4);
    auto* title = new UIElement(HORIZONTAL, "title", 0, 0.5f);
    PFont* heading = PFontManager::Get()->GetSystemBoldFont();
    title->AddChild(new UIString("Tonnetz", heading, 0xFF0000, false));
    if (heading != nullptr) heading->Release();
    title->AddChild(new UIElement(PRect(0, 0, 1, 1), "spacer", 0, 1, 64000, 1, 1, 1, 0.5f));
    group->AddChild(title);

    auto* row = new UIElement(HORIZONTAL, "tonnetzrow", 1, 1);
    row->AddChild(new UIElement(VERTICAL, "side", 0, 0.5f));
    UIChordSettings* settings = ChordPaletteSettings();
    auto* tonnetz = new UITonnetz(settings);
    tonnetz->SetName("tonnetz");
    tonnetz->SetScale(TonnetzScaleAt(slot));
    tonnetz->SetChord(slot->chord);
    // The stored zoom is clamped because it may lie outside the widget's limits. The widget also
    // gets the setting's address, so the settings must outlive it.
    tonnetz->fZoom = std::clamp(settings->tonnetzMode, tonnetz->fZoomMinimum, tonnetz->fZoomMaximum);
    tonnetz->fZoomTarget = &settings->tonnetzMode;
    // Degrees unless the slot's chords are named by their notes.
    tonnetz->fShowDegrees = slot->GetInheritedValue() != 0;
    tonnetz->fWantedWidth = *width;
    tonnetz->fWantedHeight = *height;
    tonnetz->fOnChord = [this, slot](UITonnetz* t, BasicChord chord, bool clear)
    { TonnetzChordClicked(t, slot, std::move(chord), clear); };
    tonnetz->fOnNote = [this, slot](UITonnetz* t, int pitchClass, bool add, bool clear)
    { TonnetzNoteClicked(t, slot, pitchClass, add, clear); };
    tonnetz->fOnRelease = [](UITonnetz*) { ChordToolReleased(); };
    row->AddChild(tonnetz);
    group->AddChild(row);

    const uint32_t id =
        OpenChordToolBubble(group, fView.ToWindowPoint(PPoint(cell.left, cell.bottom)), kTonnetzLayerFlags);
    Layers().toolLayer = id;
    active_chord_tool = chord_tool::kTonnetz;
    if (UIWindowBase* window = fView.ChordToolWindow(); window != nullptr && id != 0)
        window->SetHandlerById(id,
                               [this, alive = fView.fAlive, tonnetz, width, height](uint32_t)
                               {
                                   // The handler may run after the view is gone; the shared flag
                                   // is tested before fView is touched.
                                   if (*alive) StopDueChordPreview(fView.editor);
                                   // The next Tonnetz opens at the size this one was left at.
                                   const PRect frame = tonnetz->GetFrame();
                                   // An empty frame is not stored, or the next bubble would open
                                   // without a size.
                                   if (frame.Width() > 0 && frame.Height() > 0)
                                   {
                                       *width = frame.Width();
                                       *height = frame.Height();
                                   }
                               });
    return id;
}

// Stores the clicked chord, or no chord when clear is set. A chord without a name or intervals is
// not played, but the change is still reported.
void MasterTrackChordTools::TonnetzChordClicked(UITonnetz* tonnetz, SongFragment* slot, BasicChord chord,
                                                bool clear)
{
    if (slot == nullptr) return;
    if (clear) chord.SetNoChord();
    slot->chord.Assign(chord, true);
    if (tonnetz != nullptr) tonnetz->SetChord(slot->chord);
    const Scale scale = TonnetzScaleAt(slot);
    if (!chord.name.IsEmpty() && chord.intervals.Count() > 0)
    {
        const auto options = static_cast<uint32_t>(ChordPaletteSettings()->PreviewOptions());
        PreviewChordsOrPhrase(fView.editor, options, chord, &scale, nullptr);
        ScheduleChordPreviewStop(options, kPreviewSoundsMicros);
    }
    ChordChanged(slot);
}

// Works out a new set of pitch classes from the slot's chord and the clicked note, then looks up
// the chord for it. Clear wins over Ctrl, which leaves the clicked note alone, and Ctrl wins over
// add; with none of them the note is removed.
void MasterTrackChordTools::TonnetzNoteClicked(UITonnetz* tonnetz, SongFragment* slot, int pitchClass,
                                               bool add, bool clear)
{
    if (slot == nullptr) return;
    const Scale scale = TonnetzScaleAt(slot);
    BasicChord current(slot->chord);
    // Done on a copy, so the slot's chord stays as it is until the new one is found.
    current.CalculateNotes(&scale);
    std::vector<int> classes;
    // The remainder of a negative number is negative in C++, hence the second step: -3 gives 9. A
    // doubled note yields its class twice, and removal drops both.
    for (int16_t pitch : current.notes)
        classes.push_back(((pitch % 12) + 12) % 12);
    std::sort(classes.begin(), classes.end());

    const bool ctrl = (GetModifiers() & key_modifier::kControl) != 0;
    std::vector<int> set;
    if (clear)
        set.clear();
    else if (ctrl)
        set = {pitchClass};
    else if (add)
    {
        // Classes 0, 4, 7 with 11 added become 0, 4, 7, 11; removing 7 instead leaves 0, 4.
        set = classes;
        set.push_back(pitchClass);
        std::sort(set.begin(), set.end());
    }
    else
        for (int pc : classes)
            if (pc != pitchClass) set.push_back(pc);

    BasicChord found;
    // Removing the last note ends here, so the lookup gets at least one pitch.
    if (set.empty())
        found.SetNoChord();
    else
    {
        // Places the classes in one octave from 60: 0, 4, 7 become 60, 64, 67. The chord's
        // original octaves are not carried over.
        std::vector<unsigned char> pitches;
        for (int pc : set)
            pitches.push_back(static_cast<unsigned char>(60 + pc));
        if (ChordDB* library = GetChordDB())
            library->FindOrCreateChord(pitches.data(), static_cast<int>(pitches.size()), &found, false, true);
        else
        {
            std::vector<short> wide(pitches.begin(), pitches.end());
            FindChordForPitches(wide.data(), static_cast<int>(wide.size()), &found, true);
        }
    }
    // A slot whose chord is a degree of its scale keeps it so.
    if (slot->chord.degreeMode != 0 && found.intervals.Count() > 0) found.ConvertToScaleDegree(&scale);
    // Follows the degree conversion, which depends on the slot's old degreeMode that this
    // assignment may replace.
    slot->chord.Assign(found, true);
    slot->chord.CalculateNotes(&scale);
    if (tonnetz != nullptr) tonnetz->SetChord(slot->chord);
    if (!found.name.IsEmpty() && found.intervals.Count() > 0)
    {
        const auto options = static_cast<uint32_t>(ChordPaletteSettings()->PreviewOptions());
        PreviewChordsOrPhrase(fView.editor, options, found, &scale, nullptr);
        ScheduleChordPreviewStop(options, kPreviewSoundsMicros);
    }
    ChordChanged(slot);
}
