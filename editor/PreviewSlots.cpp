#include "editor/PreviewSlots.h"

#include "editor/PreviewSlotChannel.h"
#include "framework/PString.h"
#include "library/InstrumentDB.h"
#include "loader/LibraryLoader.h"
#include "model/song/Track.h"
#include "playback/RTMidiEventHandler.h"

#include <utility>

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

PreviewSlots::PreviewSlots(EditorOptionValues& options, std::function<RTMidiEventHandler&()> input)
    : fOptions(options), fInput(std::move(input))
{
}

PreviewSlots::~PreviewSlots() = default;

void PreviewSlots::InitPreviewInstruments(const std::function<void(const char* text, int kind)>& log)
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
        // Live input lets go of the slot's previous preset before it goes, and its port is released.
        if (const auto& previous = fPreviewTracks[static_cast<size_t>(role)])
        {
            fInput().ForgetInstrument(&previous->instrument);
            ReleasePreviewPort(static_cast<PreviewRole>(role));
        }
        fPreviewTracks[static_cast<size_t>(role)] = std::move(track);
    }
    if (log) log("", library_log_kind::kDone);
}

void PreviewSlots::ReopenPreviewPort(PreviewRole role)
{
    Track* track = GetPreviewTrack(role);
    if (track == nullptr) return;
    ReleasePreviewPort(role);
    track->midiOutputDeviceName = fOptions.previews[static_cast<size_t>(role)].port;
    track->midiOutputDevice =
        fPreviewPortOpener ? fPreviewPortOpener(track->midiOutputDeviceName.String()) : -1;
}

void PreviewSlots::ReleasePreviewPort(PreviewRole role)
{
    Track* track = GetPreviewTrack(role);
    // Only ports the opener gave are released: without one the id came from the settings as it was.
    if (track == nullptr || !fPreviewPortOpener || track->midiOutputDevice < 0) return;
    if (fPreviewPortCloser) fPreviewPortCloser(track->midiOutputDevice);
    track->midiOutputDevice = -1;
}

bool PreviewSlots::LoadPreviewChoice(PreviewRole role, Instrument& target, PString* error)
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

void PreviewSlots::TakeBackPreviewChoices()
{
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return;
    for (int role = 0; role < kPreviewRoleCount; ++role)
    {
        const Track* track = fPreviewTracks[size_t(role)].get();
        if (track == nullptr) continue;
        const Instrument& chosen = track->instrument;
        // Only a record of the library names a choice: the shared stand-in of a missing preset (or a record
        // gone since) would overwrite the texts the user chose with ones nobody picked.
        if (chosen.record == nullptr || !database->HoldsRecord(chosen.record)) continue;
        if (chosen.record == fPreviewStandIns[size_t(role)]) continue;
        PString group;
        GetRecordFileName(*database, &group, chosen.record);
        if (group.IsEmpty() || chosen.name.IsEmpty()) continue;
        PreviewInstrumentSetting& setting = fOptions.previews[size_t(role)];
        setting.group = group;
        setting.instrument = chosen.name;
    }
}

void PreviewSlots::TakeBackPreviewStates()
{
    for (int role = 0; role < kPreviewRoleCount; ++role)
    {
        const Track* track = fPreviewTracks[size_t(role)].get();
        PreviewInstrumentSetting& setting = fOptions.previews[size_t(role)];
        const int32_t kind = track != nullptr ? track->instrument.kind : InstrumentKind::kMIDI;
        const bool hosted =
            (kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument) &&
            track->instrument.pluginInstance != 0;
        setting.hosted = hosted;
        if (!hosted) continue;
        // A state that cannot be read now keeps the one the slot started with.
        std::vector<uint8_t> state;
        if (fPreviewStateReader && fPreviewStateReader(track->instrument.pluginInstance, &state))
            setting.state = std::move(state);
    }
}

void PreviewSlots::ForgetPreviewInstruments()
{
    for (const std::unique_ptr<Track>& slot : fPreviewTracks)
        if (slot != nullptr) fInput().ForgetInstrument(&slot->instrument);
}
