#include "editor/PreviewSlotChannel.h"
#include "editor/TESKEditor.h"

#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "loader/LibraryLoader.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <cstdio>
#include <string>

namespace
{

// The track ids of the preview slots, in the order of the preview roles.
constexpr int32_t kPreviewTrackIds[kPreviewRoleCount] = {-61439, -61438, -61437, -61436, -61433};

// What a slot plays when its own instrument is not among the presets.
constexpr const char* kDefaultPreviewFile = "VQPiano.sf2";
constexpr const char* kDefaultPreviewInstrument = "Piano";

// standIn tells whether the preset is one the setting did not name.
const Instrument* FindPreviewInstrument(const PreviewInstrumentSetting& setting, bool* standIn)
{
    *standIn = false;
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return InstrumentDB::GetInstrumentOfRecord(nullptr);
    const char* file = setting.group.IsEmpty() ? nullptr : setting.group.String();
    const char* name = setting.instrument.IsEmpty() ? nullptr : setting.instrument.String();
    if (Instrument* preset = database->FindInstrument(file, name)) return preset;
    // A preset moved to another file is still found by its name.
    if (name != nullptr)
        if (Instrument* preset = database->FindInstrument(nullptr, name)) return preset;
    *standIn = true;
    if (Instrument* preset = database->FindInstrument(kDefaultPreviewFile, kDefaultPreviewInstrument))
        return preset;
    // Without the program's piano, what a new track plays, when the program chose that.
    if (const Instrument* chosen = database->ChosenTrackPreset()) return chosen;
    return InstrumentDB::GetInstrumentOfRecord(nullptr);
}

} // namespace

void TESKEditor::InitPreviewInstruments(const LogCallback& log)
{
    if (log) log("Initializing preview instruments", library_log_kind::kStart);
    for (int role = 0; role < kPreviewRoleCount; ++role)
    {
        const PreviewInstrumentSetting& setting = fOptions.previews[static_cast<size_t>(role)];
        auto track =
            std::make_unique<Track>(Track::kTypeMIDI, kPreviewTrackIds[role], nullptr, nullptr, false);
        bool standIn = false;
        const Instrument* preset = FindPreviewInstrument(setting, &standIn);
        fPreviewStandIns[static_cast<size_t>(role)] = standIn ? preset->record : nullptr;
        track->AssignInstrument(preset, PreviewSlotChannel(*track, preset->kind, setting.channel));
        track->midiOutputDevice = -1;
        track->midiOutputDeviceName = setting.port;
        if (track->instrument.kind == InstrumentKind::kMIDI && fPreviewPortOpener)
            track->midiOutputDevice = fPreviewPortOpener(setting.port.String());
        PreviewInstrumentSetting& kept = fOptions.previews[static_cast<size_t>(role)];
        kept.hosted = false;
        const int32_t kind = track->instrument.kind;
        if ((kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument) &&
            fPreviewInstanceLoader)
        {
            // The slot's own instance, in the slot's context, with the state and gain it had when the
            // settings were last written.
            const uint32_t instance =
                fPreviewInstanceLoader(track->instrument, kPreviewTrackIds[role], kept.state, kept.gain);
            track->instrument.pluginInstance = instance;
            kept.hosted = instance != 0;
        }
        // Live input lets go of the slot's previous preset before it goes.
        if (const auto& previous = fPreviewTracks[static_cast<size_t>(role)])
            InputHub().ForgetInstrument(&previous->instrument);
        fPreviewTracks[static_cast<size_t>(role)] = std::move(track);
    }
    if (log) log("", library_log_kind::kDone);
}

void TESKEditor::ReopenPreviewPort(PreviewRole role)
{
    Track* track = GetPreviewTrack(role);
    if (track == nullptr) return;
    track->midiOutputDeviceName = fOptions.previews[static_cast<size_t>(role)].port;
    track->midiOutputDevice =
        fPreviewPortOpener ? fPreviewPortOpener(track->midiOutputDeviceName.String()) : -1;
}

bool TESKEditor::LoadPreviewChoice(PreviewRole role, Instrument& target, PString* error)
{
    const int32_t kind = target.kind;
    if ((kind != InstrumentKind::kVSTInstrument && kind != InstrumentKind::kVST3Instrument) ||
        target.pluginInstance != 0 || !fPreviewInstanceLoader)
        return true;
    // A new choice starts from its preset's own state, not from the one kept for the slot's previous plug-in.
    const PreviewInstrumentSetting& setting = fOptions.previews[static_cast<size_t>(role)];
    target.pluginInstance =
        fPreviewInstanceLoader(target, kPreviewTrackIds[static_cast<size_t>(role)], {}, setting.gain);
    if (target.pluginInstance != 0) return true;
    if (error != nullptr)
        *error = PString::Format("The plug-in \"%s\" could not be loaded.", target.file.String());
    return false;
}

namespace
{
// The preview targets in menu order: their choice values, roles and texts.
struct preview_target
{
    int32_t choice;
    PreviewRole role;
    const char* leading;
    const char* unset;
};
constexpr preview_target kPreviewTargets[] = {
    {-1, PreviewRole::Chord, "Chord Preview: ", "<No chord preview instrument selected>"},
    {-4, PreviewRole::Bass, "Bass Preview: ", "<No bass preview instrument selected>"},
    {-2, PreviewRole::Scale, "Scale Preview: ", "<No scale preview instrument selected>"},
    {-3, PreviewRole::Rhythm, "Rhythm Preview: ", "<No rhythm preview instrument selected>"},
    {-5, PreviewRole::Guitar, "Guitar Preview: ", "<No guitar preview instrument selected>"},
};

// "[MIDI] Piano", "[VSTi] Synth: Pad", "[SF2] GM.sf2: Strings" after the leading text.
std::string TargetLabel(const char* leading, const Instrument& instrument)
{
    std::string label = leading;
    const std::string preset = instrument.name.String() != nullptr ? instrument.name.String() : "";
    const std::string file = instrument.fileName.String() != nullptr ? instrument.fileName.String() : "";
    switch (instrument.kind)
    {
    case InstrumentKind::kMIDI:
        return label + "[MIDI] " + preset;
    case InstrumentKind::kVSTInstrument:
    case InstrumentKind::kVST3Instrument:
        return label + "[VSTi] " + file + ": " + preset;
    case InstrumentKind::kSoundFont:
        return label + "[SF2] " + file + ": " + preset;
    default:
        return label + preset;
    }
}

UIMenuItem* TargetItem(const std::string& label, const Instrument& instrument, int32_t choice)
{
    PMessage message(TESKEditor::kInstrumentTargetCode);
    message.AddPointer("instr", const_cast<Instrument*>(&instrument));
    message.AddInt32("instr_index", choice);
    return new UIMenuItem(label.c_str(), &message, 0, 0);
}
} // namespace

const Instrument* TESKEditor::GetInstrumentTarget(int choice)
{
    if (choice >= 0)
    {
        auto held = HoldSongPointer();
        Song* song = GetSong();
        if (song != nullptr && choice < song->GetTrackCount())
            if (Track* track = song->GetTrack(choice)) return &track->GetInstrument();
    }
    PreviewRole role = PreviewRole::Chord;
    for (const preview_target& target : kPreviewTargets)
        if (target.choice == choice) role = target.role;
    if (Track* preview = GetPreviewTrack(role)) return &preview->GetInstrument();
    if (Track* chord = GetPreviewTrack(PreviewRole::Chord)) return &chord->GetInstrument();
    // Before the preview step (and in tests without one) a plain instrument keeps callers off null.
    static const Instrument kFallback;
    return &kFallback;
}

void TESKEditor::FillInstrumentTargetMenu(UIPopUp* menu, int current)
{
    if (menu == nullptr) return;
    bool trackMarked = false;
    {
        auto held = HoldSongPointer();
        Song* song = GetSong();
        for (int i = 0; song != nullptr && i < song->GetTrackCount(); ++i)
        {
            Track* track = song->GetTrack(i);
            if (track == nullptr || track->type == Track::kTypeAudio || track->type == Track::kTypeFolder ||
                track->type == Track::kTypeRhythm || track->id == Track::kPreviewTrackId)
                continue;
            const PString& shown = track->GetDisplayName();
            char leading[160];
            std::snprintf(leading, sizeof(leading),
                          "Track '%s': ", shown.String() != nullptr ? shown.String() : "");
            const Instrument& instrument = track->GetInstrument();
            if (instrument.name.IsEmpty())
            {
                menu->AddItem(new UIMenuItem((std::string(leading) + "<instrument not set>").c_str(), nullptr,
                                             0, 0))
                    ->SetEnabled(false);
                continue;
            }
            UIMenuItem* item = menu->AddItem(TargetItem(TargetLabel(leading, instrument), instrument, i));
            if (item != nullptr && current == i)
            {
                item->SetMarked(true);
                trackMarked = true;
            }
        }
    }
    // A track choice that matched no item shows the chord preview as the one that plays.
    const int marked = current >= 0 && !trackMarked ? -1 : current;
    for (const preview_target& target : kPreviewTargets)
    {
        Track* preview = GetPreviewTrack(target.role);
        if (preview == nullptr || preview->GetInstrument().name.IsEmpty())
        {
            menu->AddItem(new UIMenuItem(target.unset, nullptr, 0, 0))->SetEnabled(false);
            continue;
        }
        const Instrument& instrument = preview->GetInstrument();
        UIMenuItem* item =
            menu->AddItem(TargetItem(TargetLabel(target.leading, instrument), instrument, target.choice));
        if (item != nullptr && marked == target.choice) item->SetMarked(true);
    }
}
