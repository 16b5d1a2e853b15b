#include "editor/TESKEditor.h"

#include "library/InstrumentDB.h"
#include "loader/LibraryLoader.h"
#include "model/song/Track.h"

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
        // The settings count channels from 1.
        bool standIn = false;
        const Instrument* preset = FindPreviewInstrument(setting, &standIn);
        fPreviewStandIns[static_cast<size_t>(role)] = standIn ? preset->record : nullptr;
        track->AssignInstrument(preset, setting.channel > 0 ? setting.channel - 1 : 0);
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
        fPreviewTracks[static_cast<size_t>(role)] = std::move(track);
    }
    if (log) log("", library_log_kind::kDone);
}

const Instrument* TESKEditor::GetInstrumentTarget(int)
{
    if (Track* chord = GetPreviewTrack(PreviewRole::Chord)) return &chord->GetInstrument();
    // Before the preview step (and in tests without one) a plain instrument keeps callers off null.
    static const Instrument kFallback;
    return &kFallback;
}
