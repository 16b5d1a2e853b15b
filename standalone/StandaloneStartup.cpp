#include "ai/midigen/MIDIGenModels.h"
#include "editor/CompositionRecovery.h"
#include "editor/EditorFileCommands.h"
#include "editor/EditorSplash.h"
#include "editor/StartupFlags.h"
#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/inspectors/UIStructureInspector.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "editor/melody/MelodyEditorContext.h"
#include "editor/midiimport/MidiImportPage.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/settings/AboutPage.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/DebugLog.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "loader/DataFolderSeeding.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "platform/jack/JackClientOpen.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "platform/os/Paths.h"
#include "platform/os/PlatformAlert.h"
#include "platform/os/SystemTime.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "playback/transcription/TranscriptionLifetime.h"
#include "standalone/AppWindowFrame.h"
#include "standalone/AudioDeviceCommands.h"
#include "standalone/MCUFeedback.h"
#include "standalone/MIDIDevicePlayback.h"
#include "standalone/PluginScanCommands.h"
#include "standalone/StandaloneApp.h"
#include "standalone/StandaloneAudioBackends.h"
#include "standalone/StandaloneAudioDrag.h"
#include "standalone/StandaloneAudioExport.h"
#include "standalone/StandaloneInstrumentMenus.h"
#include "standalone/StandaloneMetronomeHooks.h"
#include "standalone/StandalonePlayback.h"
#include "standalone/StandaloneTrackInspector.h"
#include "standalone/StartupAudioDevice.h"
#include "standalone/StartupComposition.h"
#include "standalone/StartupMIDIDevices.h"
#include "standalone/Troubleshooter.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/hosting/AvailablePluginSettings.h"
#include "standalone/hosting/HostedEditorOptions.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/PluginScanner.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/hosting/VST3Roster.h"
#include "standalone/midi/MIDIDevice.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "standalone/settings/MIDISettingsPage.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

constexpr const char* kStartupErrorFormat =
    "Cannot locate Velquor data files in %s. Make sure the data files are installed in your "
    "Users\\Public\\Public Documents\\VelquorV6 folder.";
constexpr const char* kDefaultUIFont = "Roboto";

// A plug-in scan that took the program down left the plug-in's path in the marker: it goes on the blacklist
// kept in the settings. The notice that tells the user why it will be skipped from now on is returned, for
// the main window to show once it is built; empty when no scan crashed.
std::string CheckPluginScanMarker(PApplication& application)
{
    const std::string data(application.GetDataFolder().View());
    if (data.empty()) return {};
    PluginScanner scanner(data + "/Settings", data);
    scanner.LoadBlacklist(application.Settings().Snapshot());
    std::string notice = scanner.CheckCrashMarker();
    if (!notice.empty())
        application.Settings().Edit([&scanner](PMessage& settings) { scanner.StoreBlacklist(&settings); });
    return notice;
}

PString SettingText(const SettingsStore& settings, const char* key)
{
    return settings.GetString(key);
}

// How long a control surface's press waits for the window's lock before it goes into the song without the
// window, and then for the song's lock before it goes to the window's thread.
constexpr int32_t kMixerActionLockWaitMillis = 20;
// How long the user must leave the main window alone before a start-up question of the program's own comes
// up (the user's quiet time counts from the window's making).
constexpr int64_t kQuietBeforeStartupQuestion = 2'000'000;

// The window's lock, waited for at most that long (in steps of a millisecond): false when it stayed busy or
// the window refuses the caller.
bool TryLockWindowFor(UIWindowBase& window, int32_t milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        if (window.TryLockWindow()) return true;
        if (!window.IsValid() || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The song's track lock, waited for the same way.
bool TryLockTracksFor(Song& song, int32_t milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        if (song.trackLock.TryLock()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

int32_t StandaloneApp::LoadPreferences(const LogCallback& log)
{
    Log(log, "Loading preferences", 0);
    PFontManager::Get();
    if (fApplication.ChooseDataFolder() != 0)
    {
        PString expected = fApplication.PublicDocumentsFolder();
        expected += "/";
        expected += vq::os::kDataFolderName;
        const PString text = PString::Format(kStartupErrorFormat, expected.String());
        vq::os::PlatformAlert(vq::os::AlertKind::Error, "Startup Error", text.View());
        return -1;
    }
    const PString dataFolder = fApplication.GetDataFolder();
    std::error_code error;
    std::filesystem::current_path(std::string(dataFolder.View()), error);
    fApplication.LoadSettings(fApplication.DefaultSettingsPath().String());
    PString settingsFolder = dataFolder;
    settingsFolder += "/";
    settingsFolder += kSettingsFolderName;
    CompositionHistory::Get().settingsFolder = settingsFolder;
    return 0;
}

void StandaloneApp::StartDataFolderSeeding()
{
    const std::string dataFolder(fApplication.GetDataFolder().View());
    if (dataFolder.empty() || fSeeding.joinable()) return;
    // Looked up here: it reads the environment, which the thread leaves alone.
    const std::string bundled = BundledDataFolder();
    if (bundled.empty()) return;
    try
    {
        fSeeding = std::thread(
            [bundled, dataFolder]
            {
                pthread_setname_np(pthread_self(), "data seeding");
                SeedDataFolder(bundled, dataFolder);
            });
    }
    catch (const std::system_error&)
    {
        // The editor's start then copies the files itself.
    }
}

void StandaloneApp::JoinDataFolderSeeding()
{
    if (fSeeding.joinable()) fSeeding.join();
}

void StandaloneApp::InitializeApplication(UIWindowBase* window, const LogCallback& log)
{
    const SettingsStore& settings = fApplication.Settings();
    Log(log, PString::Format("Initializing %s", kEditorVersionText).String(), 0);
    // An application made again in the same process (the tests make several) may load models again.
    ReopenMIDIGenModels();
    ReopenTranscriptions();

    PFontManager* fonts = PFontManager::Get();
    // The embedded faces stay for the process; the names bound from here on go back at the program's end.
    fonts->LoadEmbeddedFonts();
    if (!fFontBindingsBefore) fFontBindingsBefore = fonts->Bindings();
    const PString fallback = SettingText(settings, "fallback_font");
    if (!fallback.IsEmpty()) fonts->SetFallbackFontPath(fallback);
    const PString uiFont = SettingText(settings, "ui_font");
    fonts->SetFontAlias("system", uiFont.IsEmpty() ? PString(kDefaultUIFont) : uiFont);
    const PString chordFont = SettingText(settings, "ui_chord_font");
    fonts->SetFontAlias("chord", chordFont.IsEmpty() ? PString(kDefaultUIFont) : chordFont);

    if ((fPlatform.GetModifiers() & key_modifier::kCapsLock) != 0)
    {
        // Before the editor exists, in the default scheme: the stored one may be what keeps the start from
        // working.
        UIColorManager::Acquire(nullptr);
        troubleshooter::OpenTroubleShooterWindow(&fPlatform, fApplication);
        UIColorManager::Release(nullptr);
    }
    // The main window was made at the saved frame before the troubleshooter could ask to forget it: it goes
    // back to the default frame now, which the shutdown then stores.
    if ((startup_flag::Get() & startup_flag::kIgnoreSavedFrame) != 0 && window != nullptr)
    {
        const PRect frame = ClampAppWindowFrame(kDefaultFrame, fPlatform.MaximumWindowSize());
        window->MoveTo(PPoint(frame.left, frame.top));
        window->ResizeTo(frame.Width(), frame.Height(), true);
    }

    // Taken after the troubleshooter, which may have changed them.
    const PMessage stored = settings.Snapshot();
    UIColorManager::Acquire(&stored);
    fColoursAcquired = true;

    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, window);
    editor->SetPreferenceKeysForStandalone(true);
    fEditorKeys.LoadBindings(&stored);
    // Read before the editor's history store is opened on anything: the marker names the session that did
    // not end, and opening a store takes it away.
    const PString lastSession = CompositionHistory::Get().ReadLastSession();
    editor->SetStartupOpenStep([this, lastSession](PMessage* opening)
                               { return ChooseStartupOpening(lastSession, opening); });
    RegisterSongEditorPanel(*editor, nullptr);
    RegisterPhraseInspector(*editor);
    RegisterMidiImportPage(*editor);
    RegisterRulesEditorPage(*editor);
    RegisterChordPalette(*editor);
    RegisterMasterTrackInspector(*editor);
    RegisterMelodyEditorPage(*editor);
    RegisterMIDIRecasterPage(*editor);
    RegisterPhraseEditorPage(*editor);
    RegisterStructureInspector(*editor);
    InstallStandaloneTrackInspector();
    InstallStandaloneMetronomeHooks();
    InstallStandaloneInstrumentMenus();
    RegisterTrackInspector(*editor);
    RegisterLibraryBrowsers(*editor);
    RegisterAboutPage(*editor);
    InstallAIChat(*editor);
    // An untitled composition saved as the program quits asks where to, like Save As; on a desktop without a
    // dialog program, in a prompt of the main window, which asked whether to save in the first place.
    editor->SetSavePanel(
        [this](const char* title, const char* filters, const char* folder, const char* proposedName)
        {
            file_panel_request request;
            request.asker = MainWindow();
            request.kind = FilePanelKind::SaveFile;
            request.title.SetTo(title);
            request.filters.SetTo(filters);
            request.folder.SetTo(folder);
            request.fileName.SetTo(proposedName);
            return RunFilePanel(request);
        });
    AudioRenderer* renderer = editor->GetAudioRenderer();
    AudioDeviceEngine::Options engineOptions;
    engineOptions.sleep = [this](int32_t milliseconds) { Sleep(milliseconds); };
    auto engine = std::make_unique<AudioDeviceEngine>(*renderer, MakeAudioBackends(), engineOptions);
    AudioDeviceEngine& offlineEngine = *engine;
    renderer->AttachDevices(std::move(engine));
    if (RTSongRendererHandler* hub = editor->GetHub())
    {
        InstallAudioFileExport(*editor, offlineEngine, *hub);
        InstallAudioDrag(*editor, offlineEngine, *hub);
    }
    fEditor.store(editor, std::memory_order_release);
    ConnectMIDIDevices();
    AttachMIDIDevicePlayback(*editor);
    // Hosted plug-in instruments play in the hub's blocks; a composition's stored instances come back through
    // them.
    if (RTSongRendererHandler* hub = editor->GetHub()) hub->AttachHostedInstruments(HostedInstruments::Get());
    HostedInstruments::Get()->InstallRestorer();
    HostedInstruments::Get()->InstallContextRecords();
    HostedInstruments::Get()->InstallInstanceLoader();
    // The track header meters of hosted instruments read their instance's levels.
    editor->Meters().SetHostedLevelsReader(
        [](uint32_t instance, float& left, float& right)
        { return HostedInstruments::Get()->GetLevels(instance, left, right); });
    ConnectPluginCommands(*editor);
    if (window != nullptr) AddCloseKey(*window);
    // Before the window build: from then on the window's thread may start playback.
    ConnectEditorPlayback(*editor);
    // Every meter tick: the hosted instruments' track meters fall back a little, and the control surface's
    // lights follow the song.
    editor->Meters().SetMeterTickHook(
        [this, editor]
        {
            HostedInstruments::Get()->DecayMeters();
            // The surface's output is open exactly while its send switch is on; the switch itself belongs
            // to the window's thread.
            if (!MIDIDevices().IsMCUOutputOpen()) return;
            if (Song* song = editor->LockSong())
            {
                SendMCUFeedback(*song, MIDIDevices());
                TESKEditor::UnlockSong(song);
            }
        });

    // The splash shows every line of the start-up log; whoever watches the start sees them too.
    if (fOptions.startupObserver)
    {
        StartupLogObserver observer = fOptions.startupObserver;
        SetStartupLogCallback(
            [observer](const char* text, const char* status, const char* detail, int32_t)
            {
                if (IsQuietStartupLine(detail)) return;
                SplashLogLine(PString(text), PString(status));
                observer(text, status);
            });
    }

    // The program has the machine to itself: the synthesiser renders on several cores where it has them.
    editor->SetSynthesiserParts(SF2Roster::MachineParts());
    editor->SetStartupHostingStep(
        [this, editor]
        {
            fApplication.Settings().Edit(ReadAvailablePlugins);
            ApplyHostingOptions(*editor);
        });
    if (fOptions.firstFrameObserver) editor->SetFirstFrameStep(fOptions.firstFrameObserver);
    editor->Previews().SetPreviewPortOpener([this](const char* name)
                                            { return MIDIDevices().OpenPort(name); });
    editor->Previews().SetPreviewPortCloser([this](int32_t port) { MIDIDevices().ClosePort(port); });
    editor->Previews().SetMIDIOutputLister(
        [this]
        {
            midi_output_choices choices;
            PString defaultName;
            MIDIDevices().DefaultMIDIOutputName(defaultName);
            choices.defaultName = defaultName.String();
            TObjectList<MIDIDevice*> outputs;
            MIDIDevices().EnumerateMIDIOutputs(outputs);
            for (int i = 0; i < outputs.CountItems(); ++i)
                choices.outputs.emplace_back(outputs.ItemAt(i)->id, outputs.ItemAt(i)->name.String());
            return choices;
        });
    // A preview slot on a hosted plug-in gets its own instance with the state the settings kept for it; a
    // slot without one starts from its preset's saved state, when the preset was made from one.
    editor->Previews().SetPreviewInstanceLoader(
        [](const Instrument& preset, int64_t slot, const std::vector<uint8_t>& kept, float gain) -> uint32_t
        {
            std::vector<uint8_t> state = kept;
            if (state.empty() && !preset.stateFile.IsEmpty())
                if (InstrumentDB* database = GetInstrumentDB()) database->ReadPresetState(preset, &state);
            return HostedInstruments::Get()->LoadPreviewInstance(preset.file.String(), slot, state.data(),
                                                                 static_cast<int32_t>(state.size()), gain);
        });
    editor->Previews().SetPreviewStateReader(
        [](uint32_t instance, std::vector<uint8_t>* state)
        {
            *state = HostedInstruments::Get()->GetInstanceState(instance);
            return !state->empty();
        });
    editor->SetLocateSource([this] { return MIDIDevices().LocatePosition(); });
    // "Rescan MIDI devices": the MIDI page's menus, when the page is open, from fresh enumerations (the page
    // is part of the editor window, whose thread runs the command).
    editor->SetMIDIDeviceRescan(
        []
        {
            if (MIDISettingsPage* page = MIDISettingsPage::Current()) page->RescanDevices();
        });
    editor->SetStartupDeviceStep(
        [this]
        {
            OpenMIDIDevices();
            BeginAudioDevice();
            const std::string notice = CheckPluginScanMarker(fApplication);
            std::lock_guard lock(fPendingMutex);
            fBlacklistNotice.SetTo(notice.c_str());
        });
    // The editor's start reads the libraries from the data folder.
    JoinDataFolderSeeding();
    editor->RunStartupJob(
        [&log](const char* text, int kind)
        {
            if (log) log(text, kind);
        });
    FinishStartupOrQuit();
}

MIDIDeviceManager& StandaloneApp::MIDIDevices() const
{
    return fOptions.midiDevices != nullptr ? *fOptions.midiDevices : *MIDIDeviceManager::Get();
}

void StandaloneApp::ConnectMIDIDevices()
{
    // Every hook looks the editor up again: MCU input may arrive until the shutdown stops the inputs, and the
    // editor is gone after that.
    MIDIDeviceManager::Environment environment;
    environment.song = [this]() -> Song*
    {
        TESKEditor* editor = Editor();
        return editor != nullptr ? editor->GetSong() : nullptr;
    };
    environment.trackNotesOff = [this](Track* track)
    {
        if (TESKEditor* editor = Editor()) editor->GetAudioRenderer()->TrackAllNotesOff(track);
    };
    environment.redraw = [this]
    {
        TESKEditor* editor = Editor();
        UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
        if (window == nullptr) return;
        // Drawn on the window's thread, once the window is free: the press may have come while it was busy.
        window->PostLambda(
            [window](PMessage*, void*)
            {
                if (!window->LockWindow()) return true;
                window->RedrawAll();
                window->UnlockWindow();
                return true;
            });
    };
    environment.mixerAction = [this](std::function<void()> action)
    {
        TESKEditor* editor = Editor();
        UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
        // The press changes the song at once, under the window's lock when the window lets go of it within
        // a short wait (the window draws the tracks' states under it). A window that stays busy (a slow
        // frame, a long task) does not hold the press back: it goes into the song here, under the song's
        // own lock, so that the sound follows the button at once; the window shows it when it draws next.
        // A frame drawn meanwhile shows the track's flags as they were or as they are: each is one byte.
        if (window != nullptr && TryLockWindowFor(*window, kMixerActionLockWaitMillis))
        {
            action();
            window->UnlockWindow();
            return;
        }
        Song* song = editor != nullptr ? editor->GetSong() : nullptr;
        if (window == nullptr || song == nullptr || TryLockTracksFor(*song, kMixerActionLockWaitMillis))
        {
            action();
            if (song != nullptr && window != nullptr) song->trackLock.Unlock();
            return;
        }
        // The song itself is held (an edit, or the window's thread waiting for this input as the surface's
        // input closes): the press waits for the window's thread.
        const auto run = [window, action](PMessage*, void*)
        {
            const bool locked = window->LockWindow();
            action();
            if (locked) window->UnlockWindow();
            return true;
        };
        if (window->PostLambda(run) != 0) action();
    };
    UseEditorTimecodeSettings(environment, [this] { return Editor(); });
    MIDIDevices().SetEnvironment(std::move(environment));
    fMIDIConnected = true;
}

void StandaloneApp::AttachMIDIDevicePlayback(TESKEditor& editor)
{
    RTSongRendererHandler* hub = editor.GetHub();
    if (hub == nullptr || fMIDIDevicePlayback != nullptr) return;
    ApplyMIDIStopMessages(editor);
    auto playback = std::make_unique<MIDIDevicePlayback>();
    if (!playback->Attach(*hub, MIDIDevices()))
    {
        // MIDI tracks then go where the plug-in sends them, and nothing reaches the devices from a song.
        DebugPrint(0, nullptr, 0,
                   "The MIDI device timer could not start: songs do not reach the MIDI devices");
        return;
    }
    fMIDIDevicePlayback = std::move(playback);
}

void StandaloneApp::ApplyHostingOptions(TESKEditor& editor)
{
    EditorPreferences& preferences = editor.Preferences();
    HostedEditorOptions::Apply(preferences.vst_editor_windows_always_on_top,
                               preferences.send_keystroke_to_velquor);
    // The preference row of the settings tells its changes at once: open editor windows follow them.
    EditorPreferenceRows& rows = editor.PreferenceRows();
    for (int index = 0; index < rows.CountRows(); ++index)
    {
        PreferenceCollectionItem* row = rows.RowAt(index);
        const auto* bound = std::get_if<int32_t*>(&row->value);
        if (bound == nullptr || *bound != &preferences.vst_editor_windows_always_on_top) continue;
        row->changed = [&preferences](int32_t value)
        { HostedEditorOptions::Apply(value, preferences.send_keystroke_to_velquor); };
    }
    VST3Roster::Get()->SetOpenEditorOnLoad(editor.Options().openPluginWindow);
    VST2Roster::Get()->SetOpenEditorOnLoad(editor.Options().openPluginWindow != 0);
    // A VST2 folder never chosen points at the usual place of the system's plug-ins.
    EditorOptionValues& options = editor.Options();
    if (options.vstiFolder == fApplication.GetDataFolder())
        // Copied: a string made from a bare text only borrows it, and this one is a temporary's.
        options.vstiFolder.SetTo(PluginScanner::FindDefaultPluginFolder().c_str());
    // Keys passed on from a plug-in's editor are typed into the main window, as if it had the focus.
    VST2Roster::Get()->SetKeystrokeTarget(
        [this](int32_t key)
        {
            if (auto* window = dynamic_cast<UIKitWindow*>(MainWindow())) window->OnKeyDown(key, 0, false);
        });
}

void StandaloneApp::ApplyMIDIStopMessages(TESKEditor& editor)
{
    const EditorOptionValues& options = editor.Options();
    MIDIDevices().SetStopMessages(options.sendMIDIStart != 0, options.sendMMC != 0);
}

void StandaloneApp::OpenMIDIDevices()
{
    TESKEditor* editor = Editor();
    EditorOptionValues& options = editor->Options();
    EditorPreferences& preferences = editor->Preferences();
    StartupMIDIDeviceNames names{options.midiOut,
                                 options.midiIn,
                                 preferences.mcu_input_midi_port,
                                 preferences.mcu_output_midi_port,
                                 preferences.receive_midi_mcu != 0,
                                 preferences.send_midi_mcu != 0};
    StartupMIDIDeviceHooks hooks;
    hooks.log = [](const char* text, const char* status) { WriteStartupLog(text, status); };
    hooks.sleep = [this](int32_t milliseconds) { PauseStartup(milliseconds); };
    hooks.failurePauseMillis = kDeviceFailurePauseMillis;
    OpenStartupMIDIDevices(MIDIDevices(), names, hooks);
    options.midiOut = names.output;
    options.midiIn = names.input;
    preferences.mcu_input_midi_port = names.mcuInput;
    preferences.mcu_output_midi_port = names.mcuOutput;
}

void StandaloneApp::BeginAudioDevice()
{
    TESKEditor* editor = Editor();
    AudioRenderer* renderer = editor->GetAudioRenderer();
    const EditorOptionValues& options = editor->Options();
    // The callback driver's notifications (buffer size, rate, a lost server) go to the main window's looper.
    // Attached first: whether a JACK server answers decides the device of settings that name none.
    const bool jackServerRunning = renderer->AttachASIO(static_cast<PLooper*>(MainWindow())) > 0;
    // A server whose clients libjack cannot open (its shared store left locked) holds the start no longer.
    if (vq::jack_client::OpenStuck())
        WriteStartupLog("The JACK server did not answer: starting without it", "");
    StartupAudioDevice wanted =
        ResolveStartupAudioDevice(options.hostAPI.String(), options.audioDevice.String(), options.sampleRate,
                                  options.bufferMilliseconds, jackServerRunning);
    const PString step = wanted.sampleRate < 1
                             ? PString::Format("Setting audio device to \"%s\"...", wanted.device.String())
                             : PString::Format("Setting audio device to \"%s\" @ %d Hz...",
                                               wanted.device.String(), static_cast<int>(wanted.sampleRate));
    WriteStartupLog(step.String(), "");

    if (auto* engine = dynamic_cast<AudioDeviceEngine*>(renderer->Devices()))
    {
        const int32_t previous = fApplication.Settings().GetInt32("previousASIObuffersize", -1);
        engine->SetASIOBufferFrames(previous < 0 ? 0 : previous);
    }
    fWantedAudioDevice = std::make_unique<StartupAudioDevice>(std::move(wanted));
    std::lock_guard lock(fDeviceStepMutex);
    fDeviceStepPending = true;
}

void StandaloneApp::WaitForStartupAudioDevice(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(fDeviceStepMutex);
    fDeviceStepChanged.wait_for(lock, timeout, [this] { return !fDeviceStepPending; });
}

void StandaloneApp::OpenWantedAudioDevice()
{
    if (fWantedAudioDevice == nullptr) return;
    const std::unique_ptr<StartupAudioDevice> wanted = std::move(fWantedAudioDevice);
    OpenAudioDevice(*wanted);
    {
        std::lock_guard lock(fDeviceStepMutex);
        fDeviceStepPending = false;
    }
    fDeviceStepChanged.notify_all();
    TESKEditor* editor = Editor();
    // The preferences belong to the window's thread once the window is built: they change under its lock,
    // which the frames that read them hold.
    UIWindowBase* window = editor->GetWindow();
    const bool locked = window != nullptr && window->LockWindow();
    editor->Options().hostAPI = fOpenedHostAPI;
    editor->Options().audioDevice = fOpenedAudioDevice;
    // A stored rate a JACK server did not take is not kept as the one chosen: the server's is in force.
    if (CallbackDriverKeepsItsOwnRate(*editor->GetAudioRenderer(), editor->Options().sampleRate))
        editor->Options().sampleRate = 0;
    if (locked) window->UnlockWindow();
}

void StandaloneApp::WriteAudioDeviceLine(const char* text, const char* status)
{
    // Held across the look and the line: the window build cannot end the log in between.
    PAutoLock lock(StartupLogLock());
    if (lock && HasStartupLogCallback())
    {
        WriteStartupLog(text, status);
        return;
    }
    if (fOptions.startupObserver) fOptions.startupObserver(text, status);
}

namespace
{
// How the audio back-ends' open failures begin ("Failed to initialize audio device '%s'").
constexpr std::string_view kDeviceFailureText = "Failed to initialize audio device";
} // namespace

void StandaloneApp::OpenAudioDevice(const StartupAudioDevice& wanted)
{
    TESKEditor* editor = Editor();
    AudioRenderer* renderer = editor->GetAudioRenderer();
    // Read once: the preferences are the window's by now.
    const int32_t channelPair = editor->Options().asioChannel;
    if (auto* engine = dynamic_cast<AudioDeviceEngine*>(renderer->Devices()))
    {
        engine->SetInputDevice(editor->Options().audioInput.String());
        engine->SetInputPlaysNotes(editor->Options().audioInputNotes);
    }
    PString resultName;
    std::vector<vq::os::ScopedAlertCapture::Alert> alerts;
    RTSongRendererHandler* hub = editor->GetHub();
    const int32_t result =
        renderer->SetDevice(wanted.hostAPI.String(), wanted.device.String(), wanted.sampleRate,
                            wanted.bufferMilliseconds, channelPair, false, &resultName);
    if (hub != nullptr) hub->SetSampleRate(renderer->SampleRate());
    if (result != 0)
    {
        const PString named = wanted.device.IsEmpty() ? resultName : wanted.device;
        WriteAudioDeviceLine(PString::Format("Error when setting audio device: %s", named.String()).String(),
                             "");
        PauseStartup(kDeviceFailurePauseMillis);
        // The API's own default is tried once more. The user has been told that the device failed; the
        // fallback's own failure would only say it again, so it goes to the start-up log alone. Any other
        // alert of that moment is passed on.
        int32_t fallback = -1;
        {
            vq::os::ScopedAlertCapture held;
            fallback = renderer->SetDevice(wanted.hostAPI.String(), "", 0, 0, 0, false, &resultName);
            alerts = held.Alerts();
        }
        for (const vq::os::ScopedAlertCapture::Alert& alert : alerts)
            if (alert.text.rfind(kDeviceFailureText, 0) != 0)
                vq::os::PlatformAlert(alert.kind, alert.caption, alert.text);
        if (fallback == 0)
        {
            if (hub != nullptr) hub->SetSampleRate(renderer->SampleRate());
            renderer->GetCurrentDevice(&fOpenedHostAPI, &fOpenedAudioDevice);
            WriteAudioDeviceLine(
                PString::Format("Default audio device set: %s", fOpenedAudioDevice.String()).String(), "");
            PauseStartup(kDeviceFailurePauseMillis);
        }
        else if (hub != nullptr)
            hub->SetSampleRate(renderer->SampleRate());
    }
    else
        WriteAudioDeviceLine("-", "Done");
    renderer->GetCurrentDevice(&fOpenedHostAPI, &fOpenedAudioDevice);
}

void StandaloneApp::FinishStartupOrQuit()
{
    TESKEditor* editor = Editor();
    if (!editor->WindowBuilt())
    {
        // The editor has told the user ("Startup Error. Abort."); nothing is left to run.
        OpenWantedAudioDevice();
        fStartupFinished.store(true, std::memory_order_release);
        fStartupExitCode.store(-1, std::memory_order_release);
        fApplication.Quit();
        return;
    }
    // Opened once the window is built and drawn: an open device renders from its first moment, and its
    // blocks and the window's build would compete; its wait after opening no longer holds the window back.
    OpenWantedAudioDevice();
    // From here on a quit request has no start-up alert left to answer.
    fStartupFinished.store(true, std::memory_order_release);
    // The device was opened without starting its stream: a callback driver (JACK) plays from here on, once
    // the window it reports to is built.
    if (AudioRenderer* renderer = editor->GetAudioRenderer()) renderer->Start();
    ShowStartupAudioDevice();
    UIWindowBase* window = editor->GetWindow();
    if (window != nullptr && window->GetPlatform() != nullptr)
        window->GetPlatform()->SetWindowTitle(window->GetNativeWindow(), kRunningTitle);

    PString blacklistNotice;
    {
        // Opened by the window build, or skipped with the last composition.
        std::lock_guard lock(fPendingMutex);
        fPendingFile.SetTo("");
        blacklistNotice = fBlacklistNotice;
        fBlacklistNotice.SetTo("");
    }
    // The crashed scan's notice and the first start's scan question come once the window is whole and
    // usable, when the audio device is open; by then the user may be about to click: each waits until the
    // user has left the window alone for a moment, so that it never takes a click meant for the window.
    const auto postWhenIdle = [window](const PMessage& message)
    {
        if (!window->PostWhenUserIsIdle(message, kQuietBeforeStartupQuestion))
        {
            PMessage posted(message);
            window->PostMessage(&posted);
        }
    };
    if (!blacklistNotice.IsEmpty() && window != nullptr)
    {
        PMessage notice(app_message::kBlacklistNotice);
        notice.AddString("msg", blacklistNotice.String());
        postWhenIdle(notice);
    }
    // The first start offers the VST3 scan once, whatever the answer; a program already asked to quit leaves
    // the offer to its next start.
    if (fEditorKeys.vst3_plugin_scanning_offered == 0 && window != nullptr && !QuitRequested())
    {
        fEditorKeys.vst3_plugin_scanning_offered = 1;
        fApplication.Settings().Edit([this](PMessage& settings) { fEditorKeys.SaveBindings(&settings); });
        postWhenIdle(PMessage(plugin_command::kAskScanVST3));
    }
}

bool StandaloneApp::ChooseStartupOpening(const PString& lastSession, PMessage* opening)
{
    TESKEditor* editor = Editor();
    startup_composition start;
    start.pendingFile = PendingFile();
    start.lastSession = lastSession;
    start.openLast = editor != nullptr && editor->Options().openLast != 0;
    start.lastEdited = SettingText(fApplication.Settings(), kLastEditedCompositionKey);
    start.kept = composition_recovery::Pending();
    return ChooseStartupComposition(start, opening);
}
