#include "editor/CustomFolders.h"
#include "editor/EditorCoreCommands.h"
#include "editor/EditorLibraryShare.h"
#include "editor/EditorTransport.h"
#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "fileio/AudioSamplePool.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "framework/PThread.h"
#include "generate/generators/PhraseDB.h"
#include "loader/DataFolderSeeding.h"
#include "loader/LibraryLoader.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/CompositionHistory.h"
#include "model/song/TrackTemplateDB.h"
#include "platform/os/Paths.h"
#include "platform/os/PlatformAlert.h"
#include "platform/os/SystemTime.h"
#include "playback/AudioRenderer.h"
#include "playback/SF2Roster.h"
#include "theory/ChordDB.h"
#include "ui/window/UIWindowBase.h"

#include <string>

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

} // namespace

void TESKEditor::RunStartupJob(const LogCallback& log)
{
    const LibraryLogCallback libraryLog = [&log](const char* text, int32_t kind)
    {
        if (log) log(text, kind);
    };

    KeepFontSizesBeforeFirstEditor();
    LoadEditorPreferences();
    ApplyStartupPreferences();

    WriteStartupLog("Loading libraries...", "");
    const std::string dataFolder = StartupDataFolder();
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

    PMessage soundFonts;
    if (const SettingsStore* settings = ApplicationSettings())
        settings->FindMessage("soundfonts", &soundFonts);
    const int32_t sampleRate = fAudioRenderer->SampleRate();
    SF2Roster* roster = SF2Roster::Get(fOptions.sf2Gain, fOptions.sf2Reverb != 0, fOptions.sf2Chorus != 0,
                                       &soundFonts, sampleRate, fSynthesiserParts, fSynthesiserPartsAtOnce);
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
    WriteStartupLog("-", "Done");

    if (fStartupDeviceStep) fStartupDeviceStep();

    WriteStartupLog("Loading track templates...", "");
    if (templates != nullptr) templates->LoadFolder(templateFolder.String());
    WriteStartupLog("-", "Done");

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
