#include "editor/CustomFolders.h"
#include "editor/EditorCoreCommands.h"
#include "editor/EditorLibraryShare.h"
#include "editor/EditorTransport.h"
#include "editor/LiveTargetRouting.h"
#include "editor/PreviewFontGuess.h"
#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "fileio/AudioSamplePool.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "framework/PThread.h"
#include "framework/RealTimeScope.h"
#include "generate/generators/PhraseDB.h"
#include "loader/DataFolderSeeding.h"
#include "loader/LibraryLoader.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/CompositionHistory.h"
#include "model/song/LiveInputRouting.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "platform/kit/KeyCodes.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpHelperProcess.h"
#include "platform/os/Paths.h"
#include "platform/os/PlatformAlert.h"
#include "platform/os/SystemTime.h"
#include "playback/AudioRenderer.h"
#include "playback/InstrumentPresetFile.h"
#include "playback/MIDIInputDelivery.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/SF2Roster.h"
#include "playback/SoundFontPrefetch.h"
#include "theory/ChordDB.h"
#include "ui/window/UIWindowBase.h"

#include <ctime>
#include <malloc.h>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

SettingsStore* ApplicationSettings()
{
    PApplication* application = PApplication::Current();
    return application != nullptr ? &application->Settings() : nullptr;
}

int32_t SettingInt32(const char* key, int32_t fallback)
{
    const SettingsStore* settings = ApplicationSettings();
    int32_t value = fallback;
    if (settings != nullptr && settings->FindInt32(key, &value) != 0) value = fallback;
    return value;
}

std::string StartupDataFolder()
{
    PApplication* application = PApplication::Current();
    if (application != nullptr)
    {
        const PString folder = application->GetDataFolder();
        if (!folder.IsEmpty()) return std::string(folder.View());
    }
    return vq::os::DataFolder();
}

// The folder the track templates were loaded from.
PString LibraryFolder(TrackTemplateDB& templates)
{
    return templates.TemplateFolder().IsEmpty() ? templates.Root() : templates.TemplateFolder();
}

// Whether the window build's update check will ask the server (Ctrl held skips it).
bool UpdateCheckDue(const EditorOptionValues& options, bool ctrlHeld)
{
    const auto interval = static_cast<uint32_t>(options.updateCheckInterval);
    const auto last = static_cast<uint32_t>(options.lastUpdateCheck);
    return !ctrlHeld && interval != 0 && static_cast<uint32_t>(std::time(nullptr)) >= last + interval;
}

// The application's alert box, from any thread: both shells handle 'Alrt'.
void PostAlert(const char* title, const char* text)
{
    PApplication* application = PApplication::Current();
    if (application == nullptr || text == nullptr) return;
    PMessage alert(FourCC("Alrt"));
    if (title != nullptr) alert.AddString("title", title);
    alert.AddString("msg", text);
    application->PostMessage(&alert);
}

// The song model reports what it refused (phrases a track's validation removed, a progression that did not
// fit its part) through hooks of its own; without these the user would never hear of it.
void InstallModelAlerts()
{
    Track::SetAlertHook([](const char* text) { PostAlert(nullptr, text); });
    SetProgressionErrorHandler([](const char* title, const char* text) { PostAlert(title, text); });
}

} // namespace

// The song model cannot reach the playback layer, so a track selected or deselected there hands the live
// input over through this hook, to the hub of the editor the selection happens in.
void InstallLiveTargetRouting()
{
    Song::SetLiveTargetHook(
        [](Track* track)
        {
            // A delivery holds the input's turn, which the new target would wait for: nothing a delivery
            // does (the live mode copying a track as it plays a note) is a selection the user made.
            if (InsideMIDIInputDelivery()) return;
            TESKEditor* editor = TESKEditor::Current();
            if (editor == nullptr) return;
            // Only the editor's own song selects: a scratch song read for a load, an undo step or a render
            // copy must not leave the input on a track that is about to go.
            Song* song = editor->GetSong();
            if (track != nullptr && (song == nullptr || track->song != song || !song->tracks.HasItem(track)))
                return;
            // The editor's own input takes it, whichever thread selects (a control surface's button arrives
            // on its input's thread): a device's notes reach every bus's input, each with its own target.
            const Context* bus = editor->GetBusContext();
            const Context::BusScope onEditorsBus(bus != nullptr ? bus->Bus() : 0);
            editor->InputHub().SetLiveTarget(track, nullptr);
        });
    SetTrackEndHook(
        [](Track* track)
        {
            // Forgetting waits for the deliveries in progress: a delivery or a render that ends a track (only
            // copies end there; the editor's own tracks end on its window) goes on.
            if (InsideMIDIInputDelivery() || RealTimeScope::IsRealTimeThread()) return;
            RTMidiEventHandler::Get().ForgetInstrument(&track->instrument);
            if (TESKEditor* editor = TESKEditor::Current(); editor != nullptr)
                if (RTMidiEventHandler* own = &editor->InputHub(); own != &RTMidiEventHandler::Get())
                    own->ForgetInstrument(&track->instrument);
        });
}

void RouteSelectedTrack(TESKEditor& editor, Song* song)
{
    if (song != nullptr && TESKEditor::Current() == &editor)
        if (Track* selected = song->GetSelectedTrack(0)) Song::RouteLiveInput(selected);
}

void TESKEditor::RunStartupJob(const LogCallback& log)
{
    const LibraryLogCallback libraryLog = [&log](const char* text, int32_t kind)
    {
        if (log) log(text, kind);
    };

    KeepFontSizesBeforeFirstEditor(this);
    InstallModelAlerts();
    InstallLiveTargetRouting();
    LoadEditorPreferences();
    ApplyStartupPreferences();

    // The synthesiser and the fonts the preview slots play take the longest of the sound's start-up and need
    // neither the libraries nor the data folder's seeding: they load meanwhile on a thread of their own.
    const std::string dataFolder = StartupDataFolder();
    PMessage soundFonts;
    if (const SettingsStore* settings = ApplicationSettings())
        settings->FindMessage("soundfonts", &soundFonts);
    const int32_t sampleRate = fAudioRenderer->SampleRate();
    const auto makeRoster = [&soundFonts, sampleRate, gain = fOptions.sf2Gain,
                             reverb = fOptions.sf2Reverb != 0, chorus = fOptions.sf2Chorus != 0,
                             parts = fSynthesiserParts, atOnce = fSynthesiserPartsAtOnce]
    { return SF2Roster::Get(gain, reverb, chorus, &soundFonts, sampleRate, parts, atOnce); };
    std::vector<std::string> slotFonts;
    for (const PreviewInstrumentSetting& slot : fOptions.previews)
        slotFonts.emplace_back(slot.group.View());
    SoundFontPrefetch previewFonts;
    previewFonts.Start(
        makeRoster, [slotFonts, soundFontFolder = dataFolder + "/" + preset_file::kSoundFontFolderName](
                        SF2Roster& roster) { return GuessPreviewFonts(roster, slotFonts, soundFontFolder); });

    // A start whose update check is due gets the network library ready meanwhile: it brings two dozen
    // libraries of its own. Through the network helper, the helper starts now and loads it in its own
    // process; without one, a thread loads it here. The check stays where it was, once the window build
    // reaches it.
    std::jthread networkLibrary; // joined on every way out
    if (UpdateCheckDue(fOptions, CtrlHeldAtStart() || (GetModifiers() & key_modifier::kControl) != 0) &&
        !vq::net::StartHttpHelperAhead())
    {
        try
        {
            networkLibrary = std::jthread(
                []
                {
                    pthread_setname_np(pthread_self(), "network load");
                    vq::net::Curl();
                });
        }
        catch (const std::system_error&)
        {
            // The check loads it itself.
        }
    }

    WriteStartupLog("Loading libraries...", "");
    // The history's "LastSession.txt" lives beside the settings file.
    CompositionHistory& history = CompositionHistory::Get();
    history.SetSettingsFolder((dataFolder + "/" + kSettingsFolderName).c_str());
    const std::string bundled = BundledDataFolder();
    if (!bundled.empty()) SeedDataFolder(bundled, dataFolder);
    // Every editor of the process shares the libraries: only the first one's start loads them.
    HoldEditorLibraries(this,
                        [&]
                        {
                            if (GetPhraseDB() != nullptr) return;
                            LoadAllLibraries(dataFolder.c_str(), libraryLog, {},
                                             [](const char* key, int32_t fallback)
                                             { return SettingInt32(key, fallback); });
                        });
    WriteStartupLog("-", "Done");

    WriteStartupLog("Loading soundfont presets...", "");
    // The loader names the user's folders beside the factory ones; the "DB" rule and the settings apply
    // on top of them.
    PhraseDB* phrases = GetPhraseDB();
    RhythmDB* rhythms = GetRhythmDB();
    fCustomLoaders.SetStartFolders(CustomFolderFor(phrases != nullptr ? phrases->CustomFolder() : PString(),
                                                   "CustomPhrases", fOptions.customPhraseFolder.String()),
                                   CustomFolderFor(rhythms != nullptr ? rhythms->CustomFolder() : PString(),
                                                   "CustomRhythms", fOptions.customRhythmFolder.String()));
    TrackTemplateDB* templates = GetTrackTemplateDB();
    PString& templateFolder = fPreferences.custom_tracktemplates_directory;
    if (templateFolder.IsEmpty() && templates != nullptr)
        templateFolder.SetTo(LibraryFolder(*templates).String());
    if (ChordDB* chords = GetChordDB()) chords->SetNamingMode(fOptions.chordNamingConvention);

    // Made by the prefetch's thread unless it could not start.
    previewFonts.Join();
    SF2Roster* roster = makeRoster();
    AudioSamplePool::Get()->SetSampleRate(sampleRate);
    InstallAudioSamplePool();
    roster->SetStatusLine([](const char* title, const char* detail) { WriteStartupLog(title, detail); });
    roster->SetStartupText([](const char* text) { WriteStartupLog("-", text); });
    roster->LoadSoundfontFolder();
    // Before any song is read: a track keeps its sound-font preset only when the library holds it.
    roster->LoadPresetFiles();
    roster->SetStatusLine({});
    roster->SetStartupText({});
    WriteStartupLog("-", "Done");

    if (fStartupHostingStep) fStartupHostingStep();

    WriteStartupLog("Initializing preview instruments...", "");
    fPreviewSlots.InitPreviewInstruments(log);
    // The slots hold their own uses now: a guessed font none of them plays goes.
    previewFonts.Release();
    WriteStartupLog("-", "Done");

    if (fStartupDeviceStep) fStartupDeviceStep();

    WriteStartupLog("Loading track templates...", "");
    if (templates != nullptr) templates->LoadFolder(templateFolder.String());
    WriteStartupLog("-", "Done");

    if (networkLibrary.joinable()) networkLibrary.join();
    // What loading the libraries, fonts and templates freed stays resident where it lies inside a heap
    // (glibc hands back only an arena's top), and the window build does not fill it: handed back here, it
    // is no part of the start's peak (about 2.7 MB on a first start).
    malloc_trim(0);
    if (BuildEditorWindow() != 0)
    {
        ShowStartupError();
        fReady.store(true, std::memory_order_release);
        return;
    }
    fWindowBuilt.store(true, std::memory_order_release);
    AwaitFirstFrame();
    fStartTime = vq::os::SystemTimeMicros();
    // Read here: the settings message belongs to this thread and the window's, not to the loaders.
    fCustomLoaders.SetOptimiseLoadedPhrases(fPreferences.optimize_loaded_phrases_memory != 0);
    fCustomLoaders.StartCustomLoaders();
    // Ready only once the loaders' records are in place: whoever waits for it may delete the editor next.
    fReady.store(true, std::memory_order_release);
}

struct TESKEditor::first_frame_guard
{
    std::mutex mutex;
    TESKEditor* editor = nullptr; // guarded by mutex
};

void TESKEditor::AwaitFirstFrame()
{
    if (fWindow == nullptr) return;
    fFirstFrameGuard = std::make_shared<first_frame_guard>();
    fFirstFrameGuard->editor = this;
    fWindow->CallAfterNextFrame(
        [guard = fFirstFrameGuard]
        {
            std::lock_guard lock(guard->mutex);
            if (guard->editor != nullptr) guard->editor->FirstFrameShown();
        });
    // A frame is due even when the build's own drawing was shown already.
    fWindow->RedrawAll();
}

void TESKEditor::FirstFrameShown()
{
    if (fFirstFrameStep) fFirstFrameStep();
}

void TESKEditor::ForgetFirstFrame()
{
    // A frame shown from here on reaches no editor, and one being shown has finished with it.
    if (fFirstFrameGuard == nullptr) return;
    std::lock_guard lock(fFirstFrameGuard->mutex);
    fFirstFrameGuard->editor = nullptr;
}

void TESKEditor::ApplyStartupPreferences()
{
    uint32_t reception = 0;
    if (fPreferences.receive_midi_mcu != 0) reception |= transport_reception::kMackieControl;
    if (fOptions.receiveMMC != 0) reception |= transport_reception::kMachineControl;
    if (fOptions.receiveMIDIStart != 0) reception |= transport_reception::kStartStop;
    if (fOptions.receiveMIDISPP != 0) reception |= transport_reception::kSongPosition;
    transport_reception::Set(reception);
    fAudioRenderer->SetMasterGain(PlaybackMasterGain());
    // The live input records controllers, pitch bend and pressure only while "MRECrecCC" is 1.
    InputHub().SetRecordingMode(fOptions.recordControllers == 1 ? 1 : 0);
}

void TESKEditor::ShowStartupError()
{
    vq::os::PlatformAlert(vq::os::AlertKind::Warning, "Velquor", "Startup Error. Abort.");
}
