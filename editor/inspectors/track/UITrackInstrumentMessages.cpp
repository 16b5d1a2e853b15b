/*
 * Turns four-character messages about a track's instrument, kind, program, MIDI output and
 * articulations into changes on that track. InstrumentMessage picks the handler by code, and the
 * handlers write straight into the Track. Where they record an undo step or broadcast, the fields
 * concerned are set first, so listeners read the new state. Instrument and program choices are
 * also sent to the audio renderer when there is one. The drum kit table serves the instrument
 * path, which looks up a map for a chosen kit and may switch the track to percussion.
 */
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/ArticulationDB.h"
#include "library/DrumMap.h"
#include "library/DrumMapDB.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>

namespace
{
constexpr const char* kBundledGMFont = "GeneralUser GS-VQ.sf2";
constexpr const char* kDrumKitGroup = "Drum Kits";
constexpr int32_t kWholeTrackRange = 0x7FFFFF;

struct kit_drum_map
{
    // The preset names that share one map. Unused slots are null, and DrumMapForKit skips them
    // before comparing.
    const char* presets[4];
    const char* map;
};
constexpr kit_drum_map kKitDrumMaps[] = {
    {{"Standard Drums", "Standard 2 Drums", "Standard", "Standard 2"}, "GS-Standard"},
    {{"Room Drums", "Room", nullptr, nullptr}, "GS-Room"},
    {{"Power Drums", "Power", nullptr, nullptr}, "GS-Power"},
    {{"Electronic Drums", "Electronic", nullptr, nullptr}, "GS-Electronic"},
    {{"808/909 Drums", "808/909", nullptr, nullptr}, "GS-TR808"},
    {{"Dance Drums", "Dance", nullptr, nullptr}, "GS-Dance"},
    {{"Jazz Drums", "Jazz", nullptr, nullptr}, "GS-Jazz"},
    {{"Brush Drums", "Brush", nullptr, nullptr}, "GS-Brush"},
    {{"Orchestral Drums", "Orchestral", nullptr, nullptr}, "GS-Orchestra"},
    {{"SFX Drums", "SFX", nullptr, nullptr}, "GS-SFX"},
};

// Called when the articulation set or group changes, so that phrases don't keep articulations
// picked under the previous one. Null phrase slots are skipped.
void ClearTrackArticulations(Track* track)
{
    for (PhraseInstance* phrase : track->phrases)
        if (phrase != nullptr) phrase->ClearArticulations();
}
} // namespace

// The whole name must match, including case: "Room" and "Room Drums" both give "GS-Room", while
// "room" gives the General MIDI map. A null or unknown name also gets that map, so the result is
// never null unless the constant is.
const char* UITrackInspector::DrumMapForKit(const char* presetName)
{
    if (presetName != nullptr)
        for (const kit_drum_map& kit : kKitDrumMaps)
            for (const char* preset : kit.presets)
                if (preset != nullptr && std::strcmp(preset, presetName) == 0) return kit.map;
    return kGeneralMIDIDrumMap;
}

// Returns true for each code it knows, even when the track is null and nothing was done; false
// only tells the caller that the code belongs elsewhere.
bool UITrackInspector::InstrumentMessage(uint32_t code, PMessage* message, Track* track)
{
    switch (code)
    {
    case FourCC("TRIn"):
        if (track != nullptr) InstrumentChosen(track, message);
        return true;
    case FourCC("TRhi"):
        if (track != nullptr) KindChosen(track, message->GetInt32("hint", 0));
        return true;
    case FourCC("GM!!"):
        if (track != nullptr) ProgramChosen(track, message->GetInt32("preset", 0));
        return true;
    case FourCC("GMNo"):
        // Zero stands for no program here, which is why ProgramChosen stores the preset plus one.
        if (track != nullptr) track->program = 0;
        return true;
    case FourCC("TCSe"):
    case FourCC("TASe"):
    case FourCC("TArt"):
        if (track != nullptr) ArticulationsChosen(track, code, message);
        return true;
    case FourCC("MidO"):
    {
        const char* name = nullptr;
        if (track != nullptr && message->FindString("Name", &name) == 0 && name != nullptr)
        {
            track->SetMidiOutputDeviceName(name);
            // An empty name stores -1 as the device, and any other name stores 0. A message
            // without a name leaves both fields as they were.
            track->midiOutputDevice = name[0] != '\0' ? 0 : -1;
        }
        return true;
    }
    default:
        return false;
    }
}

void UITrackInspector::InstrumentChosen(Track* track, PMessage* message)
{
    void* pointer = nullptr;
    if (message->FindPointer("instrument", &pointer) != 0 || pointer == nullptr) return;
    const auto* chosen = static_cast<const Instrument*>(pointer);
    // Read before AssignInstrument, so that a MIDI instrument can be given back the channel the
    // track had.
    const int32_t channelBefore = track->channel;
    // The message's old_kind matters when the selector has already copied its choice into the
    // track: the track then holds the new kind, and comparing it with the chosen one would show no
    // change.
    int32_t oldKind = track->instrument.kind;
    message->FindInt32("old_kind", &oldKind);
    // The instrument selector has already copied its choice into the track; a drop brings a library
    // instrument that is copied here.
    if (oldKind != chosen->kind) track->autoChannel = 1;
    track->AssignInstrument(chosen, -1);
    track->SetPitchBendRange(2);
    // The audio input's notes on the track bend within its new range.
    if (fEditor != nullptr) fEditor->InputHub().FollowBendRange(&track->instrument, track->pitchBendRange);
    // The order decides which channel wins: a MIDI instrument first gets the track's earlier
    // channel back, then an instrument with a state file overrides that with its stateChannel.
    // Both run before the renderer is given the channel below.
    if (track->instrument.kind == InstrumentKind::kMIDI) track->SetChannel(channelBefore);
    if (!track->instrument.stateFile.IsEmpty()) track->SetChannel(track->instrument.stateChannel);

    if (fEditor != nullptr && fEditor->GetAudioRenderer() != nullptr &&
        (track->instrument.kind == InstrumentKind::kMIDI ||
         track->instrument.kind == InstrumentKind::kSoundFont))
        fEditor->GetAudioRenderer()->SelectInstrumentProgram(&track->instrument,
                                                             static_cast<uint8_t>(track->channel & 0xFF));

    // A kit of the bundled General MIDI font plays its own drum map on a percussion track; a percussion
    // instrument makes a percussion track; anything else a normal one.
    const Instrument& now = track->instrument;
    // Both tests must hold: a kit from another font goes on to the percussion flag test instead,
    // and so does a melodic preset of this font.
    const bool kit =
        now.fileName == kBundledGMFont && UIInstrumentController::GroupName(&now) == kDrumKitGroup;
    bool structureChanged = false;
    if (kit)
    {
        DrumMapDB* maps = GetDrumMapDB();
        // Without a map database or a matching map, the track keeps both its type and its drum
        // map, because the branches below are not tried for a kit.
        if (drummap* map = maps != nullptr ? maps->FindDrumMap(DrumMapForKit(now.name.String())) : nullptr)
        {
            track->SetDrumMap(*map);
            if (track->type != Track::kTypePercussion)
            {
                track->type = Track::kTypePercussion;
                structureChanged = true;
            }
        }
    }
    else if ((now.function & instrument_function::kPercussion) != 0)
    {
        if (track->type != Track::kTypePercussion)
        {
            track->type = Track::kTypePercussion;
            structureChanged = true;
        }
    }
    else
    {
        track->type = Track::kTypeMIDI;
        structureChanged = true;
    }
    // The undo step is taken once the track is all it becomes: its snapshot is read on the window's looper
    // while this runs on the thread that chose the instrument (a menu's, on the main thread).
    Record("Instrument '%s' selected", track->instrument.name.String());
    if (structureChanged)
    {
        track->MarkDirty(0, kWholeTrackRange, true);
        BroadcastTrack("SongStructureChanged", nullptr, track, false);
    }
    BroadcastTrack("TrackPropertiesChanged", "instrument", track, true);
}

// Switches the track's kind, then brings drum map, inspector controls and tablature into line by
// comparing the old kind with the new. The old kind must be read before the assignment, since each
// later branch depends on the transition and not just on the result.
void UITrackInspector::KindChosen(Track* track, int32_t kind)
{
    const int32_t old = track->type;
    track->type = kind;
    const char* kindName = kind == Track::kTypeGuitarTab    ? "Guitar Tab"
                           : kind == Track::kTypePercussion ? "Percussion"
                                                            : "None";
    Record("Instrument kind set to '%s' in '%s'", kindName, track->GetDisplayName().String());

    const auto drumKind = [](int32_t type)
    { return type == Track::kTypePercussion || type == Track::kTypeGuitarChords; };
    if (drumKind(old) || drumKind(kind))
    {
        // A drum map the track already has is kept; the General MIDI map only fills an empty one.
        if (track->drumMap.entries.empty())
            if (DrumMapDB* maps = GetDrumMapDB())
                if (drummap* map = maps->FindDrumMap(kGeneralMIDIDrumMap)) track->SetDrumMap(*map);
        MarkTrackDirty(track);
        if (old == Track::kTypePercussion || kind == Track::kTypePercussion)
            BroadcastTrack("SongStructureChanged", nullptr, track, false);
    }

    UIWindowBase* window = displayer.window;
    // The update counter is touched only under a successful lock, and the same flag guards its
    // restoration at the end. Without a valid window the track is still changed and the broadcasts
    // still go out.
    const bool locked = window != nullptr && window->IsValid() && window->LockWindow();
    if (locked) window->AdjustUpdateCounter(-1);
    const auto show = [](UIElement* element, bool shown)
    {
        // Hidden differing from the wanted visibility means the element is already right: asked to
        // show (true) while not hidden (false), it returns. So Show and Hide run only on a real
        // change.
        if (element == nullptr || element->IsHidden() != shown) return;
        shown ? element->Show() : element->Hide();
    };
    // Kept apart from the chain below because a move from percussion to guitar tab needs both: the
    // tab branch shows its buttons, then the block after the chain hides the drum map field.
    bool fromPercussion = old == Track::kTypePercussion && kind != Track::kTypePercussion;
    if (old == Track::kTypeGuitarTab && kind != Track::kTypeGuitarTab)
    {
        show(guitarSettingsButton, false);
        show(tabExportButton, false);
        BroadcastTrack("SongStructureChanged", nullptr, track, false);
        if (kind == Track::kTypePercussion) show(drumMapField, true);
        fromPercussion = false;
    }
    else if (kind == Track::kTypeGuitarTab && old != Track::kTypeGuitarTab)
    {
        show(guitarSettingsButton, true);
        show(tabExportButton, true);
        if (track->tabConverted == 0)
        {
            // A track never converted asks for its guitar first.
            if (openGuitarSettings) openGuitarSettings(track);
        }
        else
        {
            // A track converted before is converted again without asking. A non-empty result is an
            // error text, shown only if there is a window.
            const PString result = track->ConvertPhrasesToGuitar(false);
            if (!result.IsEmpty() && window != nullptr)
                UIWindowBase::ShowErrorFeedback(window, result.String());
            BroadcastTrack("SongStructureChanged", nullptr, track, false);
        }
    }
    else if (old != Track::kTypePercussion && kind == Track::kTypePercussion)
        show(drumMapField, true);
    if (fromPercussion)
    {
        // Leaving percussion, the track plays the master track's voicing again.
        track->useMasterVoicing = 1;
        show(drumMapField, false);
    }
    if (locked)
    {
        // Pairs with the -1 above. A counter still below zero means updates are still held back,
        // so no redraw is made here.
        const int32_t counter = window->AdjustUpdateCounter(1);
        window->UnlockWindow();
        if (counter >= 0) window->RedrawAll();
    }
    BroadcastTrack("TrackPropertiesChanged", nullptr, track, true);
}

void UITrackInspector::ProgramChosen(Track* track, int32_t preset)
{
    // Presets run from 0 to 127 and are stored as 1 to 128, leaving 0 for no program. Anything
    // outside the range is dropped before the track is touched.
    if (preset < 0 || preset > 127) return;
    track->program = preset + 1;
    // Heard at once: the program goes to the track's instrument now, not only at the next playback.
    if (fEditor != nullptr && fEditor->GetAudioRenderer() != nullptr)
    {
        // The program is set on a copy, so the track's own instrument stays unchanged. The copy
        // takes the zero-based preset: choosing 5 stores 6 in the track but sends 5 to the
        // renderer.
        Instrument now(track->instrument);
        now.program = preset;
        fEditor->GetAudioRenderer()->SelectInstrumentProgram(&now,
                                                             static_cast<uint8_t>(track->channel & 0xFF));
    }
}

void UITrackInspector::ArticulationsChosen(Track* track, uint32_t code, PMessage* message)
{
    const int32_t set = message->GetInt32("controllerset", 0);
    if (code == FourCC("TCSe"))
    {
        // A new set makes the old group and default meaningless, so the group returns to 0 and the
        // default to -1 before the fields are refilled.
        track->articulationSet = set;
        track->articulationGroup = 0;
        track->defaultArticulation = -1;
        track->defaultArticulationValue = -1;
        ClearTrackArticulations(track);
        FillArticulationFields(track);
        BroadcastTrack("TrackPropertiesChanged", "articulation", track, false);
        return;
    }
    track->articulationSet = set;
    track->articulationGroup = message->GetInt32("articulationset", 0);
    if (code == FourCC("TASe"))
    {
        // A new group within the set drops the default articulation too, as it was picked from the
        // former group.
        track->defaultArticulation = -1;
        track->defaultArticulationValue = -1;
        ClearTrackArticulations(track);
        FillArticulationFields(track);
        BroadcastTrack("TrackPropertiesChanged", "articulation", track, false);
        Record("Track articulations assigned");
        return;
    }
    // Choosing only the default leaves the articulations in the phrases alone. Missing values
    // become -1, the same state the two resets above use for no default.
    track->defaultArticulation = message->GetInt32("articulation", -1);
    track->defaultArticulationValue = message->GetInt32("artihash", -1);
    FillArticulationFields(track);
    BroadcastTrack("TrackPropertiesChanged", "articulation", track, false);
    Record("Track default articulation set");
}
