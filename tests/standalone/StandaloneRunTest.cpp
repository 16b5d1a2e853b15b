// The standalone's whole life on the headless platform: the application object's looper runs the start-up
// while the test thread, as the program's main thread, runs the window's event loop; closing the main window
// shuts the program down.
#include "ai/midigen/MIDIGenModels.h"
#include "editor/EditorPreferenceCommands.h"
#include "editor/TESKEditor.h"
#include "editor/VersionText.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "library/InstrumentManager.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/midi/FakeMidiBackend.h"
#include "platform/os/PlatformAlert.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/transcription/PolyphonicTranscriber.h"
#include "playback/transcription/TranscriptionLifetime.h"
#include "standalone/StandaloneApp.h"
#include "standalone/StandaloneAudioBackends.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/PluginScanner.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "standalone/settings/PluginSettingsPage.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include "tests/standalone/StandaloneRunFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace standalone_run;

namespace
{

// The lines the start-up log shows on a first start whose audio device does not open (this machine has no
// sound card, and the test's back-ends none either).
const std::vector<std::string> kFirstStartLog = {
    "Loading preferences...|",
    "Loading preferences...|Done",
    "Loading libraries...|",
    "-|Done",
    "Loading soundfont presets...|",
    // The bundled click sound font gets its preset file on the first start.
    "Generating SF2 Presets|VQClick.sf2",
    "Generating SF2 Presets|Done.",
    "-|VQClick.sf2",
    "-|Done",
    "Initializing preview instruments...|",
    "-|Done",
    "Setting MIDI output to \"\"...|",
    "-|Done",
    "Setting audio device to \"default\"...|",
    "Loading track templates...|",
    "-|Done",
    "Setting up AI LLM handler...|",
    "Setting up AI LLM handler...|Done",
    // No connection to the update server comes about here: the check's outcome is for the log alone.
    "Checking for updates...|",
    "Setting up user interface...|",
    // The device opens once the window is built, after the splash: its outcome reaches the observer alone.
    "Error when setting audio device: default|",
};

const std::vector<std::string> kCleanupLog = {
    "Cleaning up...",
    "Cleanup #2",
    "",
    "Waiting for custom phrase loader...",
    "Done.",
    "Closing editor...",
    "Done.",
    "Writing preferences...",
    "Done.",
    "Writing databases...",
    "Done.",
    "Unloading history...",
    "Done.",
    "Deleting VST helper...",
    "Done.",
    "Deleting SF2 helper...",
    "Done.",
    "Posting Quit message...",
    "Done.",
    "Clean up finished...",
};

// ALSA blocking writes that open only the default device (the empty name).
struct DefaultOnlyOutput final : BlockingOutputBackend
{
    std::string open;
    int32_t GetDeviceCount() override { return 1; }
    const char* GetDeviceName(int32_t) override { return "default"; }
    int32_t OpenDevice(const char* name, int32_t, int32_t, StreamFillCallbackFunction, int32_t) override
    {
        if (name == nullptr || *name != '\0') return -1;
        open = "Fake Card";
        return 0;
    }
    const char* GetOpenDeviceName() override { return open.c_str(); }
    int32_t GetOpenedRate() override { return 44100; }
    int32_t GetFramesPerBuffer() override { return 512; }
    void Reset() override {}
    void Close() override { open.clear(); }
};

// ALSA blocking writes on a machine without a sound card: no device opens.
struct NoCardOutput final : BlockingOutputBackend
{
    int32_t GetDeviceCount() override { return 0; }
    const char* GetDeviceName(int32_t) override { return nullptr; }
    int32_t OpenDevice(const char*, int32_t, int32_t, StreamFillCallbackFunction, int32_t) override
    {
        return -1;
    }
    const char* GetOpenDeviceName() override { return ""; }
    int32_t GetOpenedRate() override { return 0; }
    int32_t GetFramesPerBuffer() override { return 0; }
    void Reset() override {}
    void Close() override {}
};

TEST_F(StandaloneRun, StartsInOrderAndClosingTheWindowShutsDownCleanly)
{
    const int32_t result = RunWith([this] { CloseMainWindow(); });
    ASSERT_TRUE(startedUp);
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(app->StartupExitCode(), 0);
    EXPECT_EQ(Lines(startupLog), kFirstStartLog);
    EXPECT_EQ(Lines(cleanupLog), kCleanupLog);
    // The Support page and the mails name the build that runs.
    PString version;
    EXPECT_STREQ(GetVersionText(version, false, nullptr).String(), "Version 6.2 (build 2) (Standalone x64)");
    // The failed device waited once before the default was tried, which failed too.
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), StandaloneApp::kDeviceFailurePauseMillis), 1);

    EXPECT_TRUE(application.IsQuitting());
    EXPECT_EQ(app->Editor(), nullptr);
    EXPECT_EQ(app->MainWindow(), nullptr);
    EXPECT_TRUE(application.SettingsSaved());
    const std::string settings = scratch / "root/VelquorV6/Settings/settings";
    EXPECT_TRUE(fs::is_regular_file(settings));
    // A clean end leaves no session to recover.
    EXPECT_FALSE(fs::exists(scratch / "root/VelquorV6/Settings/LastSession.txt"));
}

// A settings file made read-only while the program ran is kept as it is at the end, and the shutdown's box
// says the file could not be opened for saving (once: the framework's own box is not shown besides it).
TEST_F(StandaloneRun, AReadOnlySettingsFileIsKeptAtTheEndAndTheShutdownSaysSo)
{
    const std::string settings = scratch / "root/VelquorV6/Settings/settings";
    {
        PApplication writer("", false);
        writer.LoadSettings(settings.c_str());
        writer.Settings().SetInt8("vst3_plugin_scanning_offered", 1);
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }
    const std::string before = ReadTextFile(settings);
    ASSERT_EQ(::chmod(settings.c_str(), 0444), 0);
    vq::os::ScopedAlertCapture alerts;
    const int32_t result = RunWith([this] { CloseMainWindow(); });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadTextFile(settings), before);
    struct stat st;
    ASSERT_EQ(::stat(settings.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(Lines(cleanupLog), kCleanupLog) << "the shutdown went on";

    std::vector<vq::os::ScopedAlertCapture::Alert> settingsAlerts;
    for (const auto& alert : alerts.Alerts())
        if (alert.text.find(settings) != std::string::npos) settingsAlerts.push_back(alert);
    ASSERT_EQ(settingsAlerts.size(), 1u);
    EXPECT_EQ(settingsAlerts[0].kind, vq::os::AlertKind::Warning);
    EXPECT_EQ(settingsAlerts[0].caption, "Settings file error");
    EXPECT_EQ(settingsAlerts[0].text,
              "Cannot save settings file:\n\n" + settings +
                  "\n\nMake sure Velquor has write permission in Documents/VelquorV6!");
}

// The two shutdown boxes, from what the quiet save reports: a file that would not open and a full disk.
TEST(ShutdownSettingsSave, AFileThatWouldNotOpenAndAFullDiskHaveTheirOwnBoxes)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string path = scratch / "settings";
    PApplication application("", false);
    application.LoadSettings(path.c_str());
    application.Settings().AddInt32("font_size_delta", 2);
    ASSERT_EQ(application.WriteSettingsFile(false), 0);
    const std::string before = ReadTextFile(path);
    application.Settings().AddString("ui_font", "Sans");

    vq::os::ScopedAlertCapture alerts;
    ReportShutdownSettingsSave(0, application.SettingsSavePath());
    EXPECT_TRUE(alerts.Alerts().empty());
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ReportShutdownSettingsSave(application.WriteSettingsFile(false), application.SettingsSavePath());
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
        FileSizeLimit limit(8);
        ASSERT_TRUE(limit.Ok());
        ReportShutdownSettingsSave(application.WriteSettingsFile(true), application.SettingsSavePath());
    }
    EXPECT_EQ(ReadTextFile(path), before);

    const auto shown = alerts.Alerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Settings file error");
    EXPECT_EQ(shown[0].text, "Cannot save settings file:\n\n" + path +
                                 "\n\nMake sure Velquor has write permission in Documents/VelquorV6!");
    EXPECT_EQ(shown[1].caption, "Settings file write error");
    EXPECT_EQ(shown[1].text, "Cannot write into settings file:\n\n" + path +
                                 "\n\nMake sure Velquor has write permission in Documents/VelquorV6!");
}

// The composition open at the end has its plug-in instances released with the program, not left loaded.
TEST_F(StandaloneRun, TheLastCompositionsPlugInInstancesAreReleasedAtTheEnd)
{
    HostedInstruments* hosted = HostedInstruments::Get();
    const int32_t before = hosted->CountLoaded();
    instrument_id instance = 0;
    const int32_t result = RunWith(
        [this, hosted, &instance]
        {
            TESKEditor* editor = app->Editor();
            int64_t context = 0;
            OnWindowThread(editor,
                           [editor, &context]
                           {
                               if (Song* song = editor->GetSong()) context = song->ContextKey();
                           });
            if (context != 0) instance = hosted->LoadInstance(VQ_TEST_SYNTH_BUNDLE, context, 0);
            if (instance != 0) hosted->AddReference(instance); // two tracks play on it
            CloseMainWindow();
        });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ended);
    ASSERT_NE(instance, 0u);
    EXPECT_EQ(hosted->GetReferenceCount(instance), 0);
    EXPECT_EQ(hosted->GetPluginObject(instance), nullptr);
    EXPECT_EQ(hosted->CountLoaded(), before);
}

// Models a generation loaded are released by the shutdown, not by a static destructor at exit; a load after
// it is refused with the reason, and an application started again may load them again.
TEST_F(StandaloneRun, TheLocalModelsAreReleasedAtTheEnd)
{
    const std::string base = std::string(VQ_MIDIGEN_MODELS_DIR) + "/base.ort";
    const std::string token = std::string(VQ_MIDIGEN_MODELS_DIR) + "/token.ort";
    bool loaded = false;
    const int32_t result = RunWith(
        [this, &base, &token, &loaded]
        {
            loaded = LoadMIDIGenModels(base.c_str(), token.c_str(), nullptr) != nullptr;
            CloseMainWindow();
        });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ended);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(LoadedMIDIGenModels(), nullptr);
    EXPECT_EQ(LiveMIDIGenModels(), 0);
    EXPECT_EQ(Lines(cleanupLog), kCleanupLog);
    EXPECT_THROW(LoadMIDIGenModels(base.c_str(), token.c_str(), nullptr), std::runtime_error);
    ReopenMIDIGenModels();
}

// A transcription held between two pieces on a thread of its own until the shutdown ends the transcriptions:
// the shutdown waits for it, and it stops there with nothing of its output.
TEST_F(StandaloneRun, TheShutdownWaitsForARunningTranscriptionAndStopsIt)
{
    // Loaded before the program starts (which allows them again): an earlier test's shutdown ended them.
    ReopenTranscriptions();
    auto transcriber = std::make_unique<PolyphonicTranscriber>();
    std::string error;
    ASSERT_TRUE(transcriber->LoadBuiltIn(&error)) << error;
    // Silence of three of the transcriber's pieces.
    const std::vector<float> take(22050 * 60, 0.0f);
    std::atomic<int> checks{0};
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    transcriber->SetStopCheck(
        [&]
        {
            if (checks.fetch_add(1) != 1) return false;
            held = true;
            // Without the shutdown's end the test lets it go once the program has ended.
            while (!TranscriptionsEnded() && !release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        });
    std::atomic<bool> transcribed{true};
    std::string runError;
    std::thread running(
        [&] {
            transcribed = transcriber->Transcribe(take.data(), static_cast<int64_t>(take.size()), &runError);
        });
    const int32_t result = RunWith(
        [this, &held]
        {
            while (!held)
                std::this_thread::yield();
            CloseMainWindow();
        });
    const int32_t left = TranscriptionsInUse();
    release = true;
    running.join();
    // The transcriber is the caller's: it lets its sessions go when the caller deletes it.
    transcriber.reset();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(left, 0) << "the transcription ran on after the shutdown";
    EXPECT_FALSE(transcribed);
    EXPECT_EQ(runError, kTranscriptionStopped);
    EXPECT_EQ(checks, 2) << "the transcription went on past its next piece";
    ReopenTranscriptions();
}

// Nothing hosts this program to play the MIDI of a track: the new composition's track and a track added to
// it play the General MIDI sound font's piano, not the silent "Plug-in Host".
TEST_F(StandaloneRun, ANewCompositionAndANewTrackPlayTheGeneralMIDISoundFont)
{
    std::vector<std::string> presets;
    std::vector<int32_t> kinds;
    const int32_t result = RunWith(
        [this, &presets, &kinds]
        {
            TESKEditor* editor = app->Editor();
            OnWindowThread(editor,
                           [editor, &presets, &kinds]
                           {
                               editor->AddNewTrack(nullptr, 0, false, 0);
                               Song* song = editor->GetSong();
                               for (int i = 0; song != nullptr && i < song->GetTrackCount(); ++i)
                               {
                                   presets.emplace_back(song->GetTrack(i)->instrument.name.View());
                                   kinds.push_back(song->GetTrack(i)->instrument.kind);
                               }
                           });
            // The added track changed the composition: No at the save prompt.
            CloseMainWindow();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(question_answers::PostAnswer(platform, *window, 1));
        });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(presets, (std::vector<std::string>{"Acoustic Piano", "Acoustic Piano"}));
    EXPECT_EQ(kinds, (std::vector<int32_t>{InstrumentKind::kSoundFont, InstrumentKind::kSoundFont}));
}

TEST_F(StandaloneRun, CancelAtTheSavePromptKeepsTheProgramOpenAndNoQuitsWithoutSaving)
{
    std::atomic<bool> stillOpen{false};
    int32_t modeAfterCancel = -1;
    std::vector<question_answers::asked_question> asked(2);
    std::atomic<int> answered{0};
    const int32_t result = RunWith(
        [this, &stillOpen, &modeAfterCancel, &asked, &answered]
        {
            TESKEditor* editor = app->Editor();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            OnWindowThread(editor, [editor] { editor->GetSongViewPort().SetEditingMode(7); });
            editor->MarkCompositionModified();
            // The prompt is a question in the main window: Cancel first.
            application.PostMessage(app_message::kQuit);
            if (question_answers::PostAnswer(platform, *window, 2, &asked[0])) ++answered;
            // The cancelled shutdown has returned: the editor and its window are still there.
            WaitFor([this] { return Lines(cleanupLog).size() >= 3; });
            stillOpen = app->Editor() != nullptr && app->MainWindow() != nullptr &&
                        !application.IsQuitting() && !app->ShutdownStarted();
            // The song view went back to its default mode before the question was asked.
            OnWindowThread(editor, [editor, &modeAfterCancel]
                           { modeAfterCancel = editor->GetSongViewPort().EditingMode(); });
            // Then No.
            CloseMainWindow();
            if (question_answers::PostAnswer(platform, *window, 1, &asked[1])) ++answered;
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(modeAfterCancel, 0);
    ASSERT_EQ(answered.load(), 2);
    EXPECT_EQ(asked[0].title, "Composition Changed");
    EXPECT_EQ(asked[1].title, "Composition Changed");
    EXPECT_TRUE(platform.ShownMessageBoxes().empty()) << "asked in the window";
    const auto log = Lines(cleanupLog);
    EXPECT_EQ(std::count(log.begin(), log.end(), "User pressed Cancel, abort Cleanup\n"), 1);
    EXPECT_EQ(log.back(), "Clean up finished...");
    EXPECT_TRUE(application.IsQuitting());
}

// An application quit directly, without the quit request (as an embedding program or a test may end it),
// still ends the editor with its threads, the settings and the rosters, without a question: a left editor's
// meter and cursor threads would go on reading the window and the sound font roster after they went.
TEST_F(StandaloneRun, AnApplicationQuitWithoutTheRequestStillEndsTheEditor)
{
    const int32_t result = RunWith(
        [this]
        {
            app->Editor()->MarkCompositionModified();
            application.Quit();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());
    EXPECT_EQ(app->Editor(), nullptr);
    EXPECT_EQ(app->MainWindow(), nullptr);
    EXPECT_TRUE(app->ShutdownStarted());
    EXPECT_TRUE(application.SettingsSaved());
    const auto log = Lines(cleanupLog);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::count(log.begin(), log.end(), "Closing editor..."), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Cleaning up..."), 0) << "nothing is asked";
    EXPECT_EQ(log.back(), "Clean up finished...");
    // A first start points the plug-in folder at the system's usual one, which the shutdown writes back
    // whole (it was once a borrowed text of the start-up's thread).
    const PString folder = application.Settings().GetString("vstidir", "");
    EXPECT_EQ(std::string(folder.String()), PluginScanner::FindDefaultPluginFolder());
}

TEST_F(StandaloneRun, ADeviceThatWillNotOpenFallsBackToTheDefaultOfItsAPI)
{
    SetAudioBackendFactory(
        []
        {
            AudioBackends backends;
            backends.blocking = std::make_unique<DefaultOnlyOutput>();
            return backends;
        });
    PString api;
    PString device;
    int32_t rate = 0;
    const int32_t result = RunWith(
        [&]
        {
            api = app->Editor()->Options().hostAPI;
            device = app->Editor()->Options().audioDevice;
            rate = app->Editor()->GetAudioRenderer()->SampleRate();
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    const auto log = Lines(startupLog);
    const auto failed = std::find(log.begin(), log.end(), "Error when setting audio device: default|");
    ASSERT_NE(failed, log.end());
    ASSERT_NE(failed + 1, log.end());
    EXPECT_EQ((failed + 1)->rfind("Default audio device set:", 0), 0u) << *(failed + 1);
    // The editor shows what actually opened, and the output runs at its rate.
    EXPECT_STREQ(api.String(), "ALSA");
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), StandaloneApp::kDeviceFailurePauseMillis), 2);
}

TEST_F(StandaloneRun, WithoutASoundCardTheFirstStartSaysSoOnceUnderTheLinuxAPIsName)
{
    SetAudioBackendFactory(
        []
        {
            AudioBackends backends;
            backends.blocking = std::make_unique<NoCardOutput>();
            return backends;
        });
    vq::os::ScopedAlertCapture alerts;
    const int32_t result = RunWith([&] { CloseMainWindow(); });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    // The fallback to the API's default device was tried, and failed quietly.
    const auto log = Lines(startupLog);
    EXPECT_NE(std::find(log.begin(), log.end(), "Error when setting audio device: default|"), log.end());
    const auto shown = alerts.Alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "ALSA Error");
    EXPECT_EQ(shown[0].text, "Failed to initialize audio device 'default'");
}

TEST_F(StandaloneRun, ACompositionNamedOnTheCommandLineOpensOnceTheWindowIsBuilt)
{
    const std::string composition = scratch / "Named Song.vqCOMP";
    fs::copy_file(std::string(VQ_BUNDLED_DATA_DIR) + "/Templates/Pop.vqCOMP", composition);
    PMessage arguments(app_message::kArguments);
    arguments.AddString("argv", "/opt/velquor/Velquor_x64");
    arguments.AddString("argv", composition.c_str());
    arguments.AddInt32("argc", 2);
    application.PostMessage(&arguments);

    std::string opened;
    const int32_t result = RunWith(
        [&]
        {
            WaitFor(
                [&]
                {
                    opened = CurrentCompositionPath(app->Editor());
                    return opened == composition;
                });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(opened, composition);
    EXPECT_STREQ(app->PendingFile().String(), "");
}

TEST_F(StandaloneRun, PlayingWithAudioDisabledWarnsAndStillStarts)
{
    {
        // The settings file the program will find: audio turned off by the user.
        PApplication writer("", false);
        writer.SetDataFolder((scratch / "root/VelquorV6").c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        writer.Settings().SetString("hostapi", "Audio Disabled");
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }
    int32_t device = 0;
    int32_t warnings = -1;
    bool playing = false;
    bool needsAudio = false;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            device = editor->GetAudioRenderer()->DeviceId();
            OnWindowThread(editor,
                           [&]
                           {
                               // The default composition's track plays on the synthesiser from now on; the
                               // window draws the instrument under its lock (window, then song).
                               UIWindowBase* window = editor->GetWindow();
                               const bool locked = window != nullptr && window->LockWindow();
                               if (Song* song = editor->LockSong())
                               {
                                   if (song->GetTrackCount() > 0)
                                       song->tracks.ItemAt(0)->instrument.kind = InstrumentKind::kSoundFont;
                                   needsAudio = !song->IsMIDIOnly();
                                   TESKEditor::UnlockSong(song);
                               }
                               editor->PlaySong(nullptr);
                               if (locked) window->UnlockWindow();
                               playing = editor->IsSongPlaying();
                           });
            warnings = app->AudioWarnings();
            StopAsTheTransportDoes(editor);
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(device, device_code::kDisabled);
    ASSERT_TRUE(needsAudio);
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(playing);
    const auto log = Lines(startupLog);
    EXPECT_NE(std::find(log.begin(), log.end(), "Setting audio device to \"\"...|"), log.end());
}

TEST_F(StandaloneRun, TheStoredMIDIDevicesOpenAtStartAndTheInputsCloseAtShutdown)
{
    {
        PApplication writer("", false);
        writer.SetDataFolder((scratch / "root/VelquorV6").c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        writer.Settings().SetString("midiout", "Fake Synth");
        writer.Settings().SetString("midiin", "Fake Keys");
        writer.Settings().SetString("mcu_input_midi_port", "Fake Surface");
        writer.Settings().SetString("mcu_output_midi_port", "Unplugged Surface");
        writer.Settings().SetInt8("receive_midi_mcu", 1);
        writer.Settings().SetInt8("send_midi_mcu", 1);
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }
    bool outputOpen = false;
    bool inputsRunning = false;
    bool mutedBefore = false;
    bool mutedAfter = false;
    bool mutedAtPress = false;
    const int32_t result = RunWith(
        [&]
        {
            outputOpen = midiDevices->IsDefaultOutputOpen() && fakeMidi->OpenOutputCount(0) == 1;
            inputsRunning = fakeMidi->InputRunning(0) && fakeMidi->InputRunning(1);
            TESKEditor* editor = app->Editor();
            auto firstMixerTrackMuted = [editor]
            {
                bool muted = false;
                OnWindowThread(editor,
                               [&]
                               {
                                   Song* song = editor->GetSong();
                                   Track* track = song != nullptr ? song->GetMixerTrack(0) : nullptr;
                                   muted = track != nullptr && track->GetMute() != 0;
                               });
                return muted;
            };
            // The surface's mute button of strip 1 reaches the editor's song at the press, while the window's
            // thread is busy with an earlier message that holds the window's lock: read under the song's
            // lock.
            mutedBefore = firstMixerTrackMuted();
            std::promise<void> windowBusy;
            std::atomic<bool> windowFree{false};
            UIWindowBase* busyWindow = editor->GetWindow();
            busyWindow->PostLambda(
                [&](PMessage*, void*)
                {
                    const bool locked = busyWindow->LockWindow();
                    windowBusy.set_value();
                    while (!windowFree.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    if (locked) busyWindow->UnlockWindow();
                    return true;
                });
            windowBusy.get_future().wait();
            fakeMidi->InjectShort(1, 0x7F1090);
            // The input's thread takes the press a moment later (longer under a thread checker): the song is
            // looked at until it changes or two seconds have passed, all while the window stays busy.
            mutedAtPress = mutedBefore;
            for (int i = 0; i < 200 && mutedAtPress == mutedBefore; ++i)
            {
                Song* song = editor->GetSong();
                if (song != nullptr && song->trackLock.Lock())
                {
                    Track* track = song->GetMixerTrack(0);
                    mutedAtPress = track != nullptr && track->GetMute() != 0;
                    song->trackLock.Unlock();
                }
                if (mutedAtPress == mutedBefore) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            windowFree.store(true);
            mutedAfter = firstMixerTrackMuted();
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(outputOpen);
    EXPECT_TRUE(inputsRunning);
    EXPECT_NE(mutedBefore, mutedAfter);
    EXPECT_EQ(mutedAtPress, mutedAfter) << "the press waited for the busy window";

    const auto log = Lines(startupLog);
    const std::vector<std::string> midiLines = {
        "Setting MIDI output to \"Fake Synth\"...|",
        "-|Done",
        "Setting MIDI input to \"Fake Keys\"...|",
        "-|Done",
        "Setting MCU MIDI input to \"Fake Surface\"...|",
        "-|Done",
        "Setting MCU MIDI output to \"Unplugged Surface\"...|",
        "Error: could not set MCU MIDI output device: Unplugged Surface|",
        "Setting audio device to \"default\"...|",
    };
    const auto first = std::find(log.begin(), log.end(), midiLines.front());
    ASSERT_NE(first, log.end());
    EXPECT_EQ(std::vector<std::string>(first, std::min(first + std::ptrdiff_t(midiLines.size()), log.end())),
              midiLines);
    // The MCU port's pause, then the audio device's.
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), StandaloneApp::kDeviceFailurePauseMillis), 2);

    // The inputs stopped and closed with the program; the output is left to the system.
    EXPECT_FALSE(fakeMidi->InputRunning(0));
    EXPECT_FALSE(fakeMidi->InputRunning(1));
    EXPECT_FALSE(midiDevices->IsMIDIInputOpen());
    EXPECT_FALSE(midiDevices->IsMCUInputOpen());
    EXPECT_TRUE(midiDevices->IsDefaultOutputOpen());
    // Input arriving after the end reaches nothing.
    EXPECT_FALSE(fakeMidi->InjectShort(1, 0x7F1090));

    // The settings keep what the start settled on: the unplugged port is no longer asked for.
    PApplication reader("", false);
    reader.SetDataFolder((scratch / "root/VelquorV6").c_str());
    reader.LoadSettings(reader.DefaultSettingsPath().String());
    const PString mcuOutput = reader.Settings().GetString("mcu_output_midi_port", 0);
    EXPECT_STREQ(mcuOutput.String(), "<None>");
    const PString midiIn = reader.Settings().GetString("midiin", 0);
    EXPECT_STREQ(midiIn.String(), "Fake Keys");
}

TEST_F(StandaloneRun, AMIDIOnlySongPlaysOnTheMIDIDevicesClockAndItsStopSendsMIDIStopAsTheOptionSays)
{
    {
        PApplication writer("", false);
        writer.SetDataFolder((scratch / "root/VelquorV6").c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        writer.Settings().SetString("midiout", "Fake Synth");
        writer.Settings().SetInt32("send_midistart", 1);
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }
    bool attached = false;
    bool midiOnly = false;
    bool onDeviceClock = false;
    bool stopSent = false;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            RTSongRendererHandler* hub = editor->GetHub();
            attached = hub->MIDIDevices() == midiDevices.get() && hub->DeviceSequencer() != nullptr;
            OnWindowThread(editor,
                           [&]
                           {
                               // The window draws the tracks' instruments under its lock (window, then song).
                               UIWindowBase* window = editor->GetWindow();
                               const bool locked = window != nullptr && window->LockWindow();
                               if (Song* song = editor->LockSong())
                               {
                                   for (Track* track : song->tracks)
                                   {
                                       track->instrument.kind = InstrumentKind::kMIDI;
                                       track->midiOutputDevice = -1;
                                   }
                                   midiOnly = song->GetTrackCount() > 0 && song->IsMIDIOnly();
                                   TESKEditor::UnlockSong(song);
                               }
                               // Started under the window's lock, as the transport's button starts it: the
                               // window draws (and fits the song view) under that lock on another thread.
                               editor->PlaySong(nullptr);
                               if (locked) window->UnlockWindow();
                               RTSongRenderer* main = hub->GetRenderer(0);
                               onDeviceClock = main != nullptr && main->IsOnWallClock() && main->IsPlaying();
                           });
            StopAsTheTransportDoes(editor);
            stopSent = WaitFor(
                [this]
                {
                    const std::vector<uint8_t> bytes = fakeMidi->SentBytes(0);
                    return std::find(bytes.begin(), bytes.end(), 0xFC) != bytes.end();
                });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(attached) << "the start-up attaches the MIDI devices to the editor's hub";
    ASSERT_TRUE(midiOnly);
    EXPECT_TRUE(onDeviceClock);
    EXPECT_TRUE(stopSent) << "\"send_midistart\" is on: the stop sends MIDI Stop to the default output";
}

// The settings page's "send_midistart" and "send_mmc" turned on while a song plays: its stop sends both.
TEST_F(StandaloneRun, StopMessageOptionsChangedWhileASongPlaysApplyToItsStop)
{
    {
        PApplication writer("", false);
        writer.SetDataFolder((scratch / "root/VelquorV6").c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        writer.Settings().SetString("midiout", "Fake Synth");
        writer.Settings().SetInt32("send_midistart", 0);
        writer.Settings().SetInt32("send_mmc", 0);
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }
    bool playing = false;
    bool appliedAtOnce = false;
    bool stopSent = false;
    bool mmcStopSent = false;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            RTSongRendererHandler* hub = editor->GetHub();
            OnWindowThread(editor,
                           [&]
                           {
                               UIWindowBase* window = editor->GetWindow();
                               const bool locked = window != nullptr && window->LockWindow();
                               if (Song* song = editor->LockSong())
                               {
                                   for (Track* track : song->tracks)
                                   {
                                       track->instrument.kind = InstrumentKind::kMIDI;
                                       track->midiOutputDevice = -1;
                                   }
                                   TESKEditor::UnlockSong(song);
                               }
                               editor->PlaySong(nullptr);
                               if (locked) window->UnlockWindow();
                               RTSongRenderer* main = hub->GetRenderer(0);
                               playing = main != nullptr && main->IsPlaying();
                           });
            for (const char* key : {"send_midistart", "send_mmc"})
            {
                PMessage set(FourCC("!i32"));
                set.AddInt32(kVariableIdField, editor->Variables().Find(key));
                set.AddInt32("value", 1);
                app->MainWindow()->PostMessage(&set);
            }
            OnWindowThread(editor,
                           [&] { appliedAtOnce = midiDevices->SendsMIDIStart() && midiDevices->SendsMMC(); });
            StopAsTheTransportDoes(editor);
            const std::vector<uint8_t> mmcStop{0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7};
            WaitFor(
                [&]
                {
                    const std::vector<uint8_t> bytes = fakeMidi->SentBytes(0);
                    stopSent = std::find(bytes.begin(), bytes.end(), 0xFC) != bytes.end();
                    mmcStopSent = std::search(bytes.begin(), bytes.end(), mmcStop.begin(), mmcStop.end()) !=
                                  bytes.end();
                    return stopSent && mmcStopSent;
                });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(playing);
    EXPECT_TRUE(appliedAtOnce) << "the devices take the options as the page sets them";
    EXPECT_TRUE(stopSent);
    EXPECT_TRUE(mmcStopSent);
}

TEST_F(StandaloneRun, NoDataFolderIsAStartupErrorAndNoWindow)
{
    WriteTextFile(scratch / "blocked", "a file where the data root's folder would be");
    ScopedEnv blocked{"VELQUOR_DATA_ROOT", scratch / "blocked/root"};
    PApplication blockedApplication{StandaloneApp::kInitialSignature, true};
    vq::os::ScopedAlertCapture alerts;
    StandaloneApp blockedApp(blockedApplication, platform, {});
    EXPECT_EQ(blockedApp.Run(), 0);
    EXPECT_EQ(blockedApp.StartupExitCode(), -1);
    EXPECT_EQ(blockedApp.MainWindow(), nullptr);
    const auto shown = alerts.Alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Startup Error");
    EXPECT_NE(shown[0].text.find("Cannot locate Velquor data files in " + scratch / "blocked/root/VelquorV6"),
              std::string::npos)
        << shown[0].text;
}

} // namespace

namespace
{
TEST_F(StandaloneRun, APluginThatCrashedTheLastScanIsBlacklistedAtStart)
{
    const std::string settingsFolder = scratch / "root/VelquorV6/Settings";
    fs::create_directories(settingsFolder);
    const std::string crashed = "/opt/plugins/Crashing Synth.vst3";
    std::ofstream(settingsFolder + "/ScannedPlugin.txt", std::ios::binary) << crashed << '\0';

    // The start-up's own notice, in the main window's message box once the window is built: every line of its
    // text, and that it has a title, read from the layer under the window's lock.
    std::vector<std::string> noticeTexts;
    bool titled = false;
    size_t noticeLayers = 0;
    const int32_t result = RunWith(
        [&]
        {
            auto* window = dynamic_cast<UIKitWindow*>(app->MainWindow());
            ASSERT_NE(window, nullptr);
            WaitFor([&] { return !window->OpenAlertLayers().empty(); });
            // A second one would come soon after the first.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::vector<layer_id> open = window->OpenAlertLayers();
            noticeLayers = open.size();
            if (!open.empty() && window->LockWindow())
            {
                if (UIElement* layer = window->GetLayerElement(open.back(), nullptr, nullptr))
                    layer->FindIf(
                        [&](UIElement* element)
                        {
                            if (auto* line = dynamic_cast<UIString*>(element))
                                noticeTexts.emplace_back(line->GetText().String());
                            titled = titled ||
                                     std::string(element->GetName() ? element->GetName() : "") == "title";
                            return false;
                        });
                window->UnlockWindow();
            }
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(settingsFolder + "/ScannedPlugin.txt"));
    EXPECT_EQ(noticeLayers, 1u);
    const auto has = [&](const std::string& text)
    { return std::find(noticeTexts.begin(), noticeTexts.end(), text) != noticeTexts.end(); };
    EXPECT_TRUE(titled);
    EXPECT_TRUE(has("Plug-in '" + crashed + "' "));
    EXPECT_TRUE(has("crashed during scanning so it was blacklisted. No worries, this happens sometimes. "));
    EXPECT_TRUE(has("but the plug-in will be skipped if you scan the plug-ins again."));
    // Not the desktop's box besides.
    for (const auto& box : platform.ShownMessageBoxes())
        EXPECT_NE(std::string(box.caption.String()), "Plug-in crashed during scanning");
    PApplication reader("", false);
    reader.SetDataFolder((scratch / "root/VelquorV6").c_str());
    reader.LoadSettings(reader.DefaultSettingsPath().String());
    PMessage blacklist;
    ASSERT_EQ(reader.Settings().FindMessage("blacklist", &blacklist), 0);
    const char* path = nullptr;
    ASSERT_EQ(blacklist.FindString("plugin", &path), 0);
    EXPECT_STREQ(path, crashed.c_str());
}
} // namespace

#include "editor/StartupFlags.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

namespace
{

// Caps Lock held as the program starts: the troubleshooter comes before the editor, its choice reaches the
// editor's start, and the start goes on with "Continue".
TEST_F(StandaloneRun, CapsLockAtStartOpensTheTroubleshooterFirst)
{
    startup_flag::Set(0);
    platform.SetModifiers(key_modifier::kCapsLock);
    // Neither a first start nor a new version, whose notices come before the start notes.
    application.Settings().SetInt32("firsttimeV2", 0);
    application.Settings().SetString("lastver", "6.2.0");
    bool dialogBeforeEditor = false;
    bool toldAudioIsOff = false;
    std::string hostAPI;
    std::thread beside(
        [&]
        {
            UIKitWindow* dialog = nullptr;
            const bool opened = WaitFor(
                [&]
                {
                    for (UIKitWindow* window : UIKitWindow::LiveWindows())
                    {
                        // The root is set on the window's own thread: read it under the window's lock.
                        if (std::string(window->Name()) != "Troubleshooter" || !window->LockWindow())
                            continue;
                        if (window->GetRootElement() != nullptr) dialog = window;
                        window->UnlockWindow();
                    }
                    return dialog != nullptr || app->Editor() != nullptr;
                });
            if (opened && dialog != nullptr && dialog->LockWindow())
            {
                dialogBeforeEditor = app->Editor() == nullptr;
                auto press = [&](const char* label)
                {
                    auto* button = dynamic_cast<UIButton*>(dialog->GetRootElement()->FindIf(
                        [label](UIElement* element)
                        {
                            auto* candidate = dynamic_cast<UIButton*>(element);
                            return candidate != nullptr && std::string(candidate->Label().String()) == label;
                        }));
                    if (button != nullptr) button->Invoke(1);
                };
                press("Skip audio initialization");
                press("Continue");
                dialog->UnlockWindow();
            }
            platform.SetModifiers(0);
            // The audio device opens after the window build, at the start's very end.
            if (WaitFor(
                    [this] {
                        return app->Editor() != nullptr && app->Editor()->IsReady() && app->StartupFinished();
                    }))
            {
                hostAPI = app->Editor()->Options().hostAPI.String();
                // The start notes in the main window say what the dialog skipped.
                UIWindowBase* window = app->Editor()->GetWindow();
                // On a busy machine the notes' layer may come a little after the start's end.
                toldAudioIsOff = WaitFor(
                    [&]
                    {
                        bool told = false;
                        OnWindowThread(app->Editor(),
                                       [&]
                                       {
                                           for (int i = 0; i < window->CountLayers(); ++i)
                                               window->LayerAt(i)->element->FindIf(
                                                   [&](UIElement* element)
                                                   {
                                                       auto* text = dynamic_cast<UIString*>(element);
                                                       told = told ||
                                                              (text != nullptr &&
                                                               std::string(text->GetText().String())
                                                                       .find("Audio is disabled. Please set "
                                                                             "audio under the "
                                                                             "'Settings'/'Audio' tab") !=
                                                                   std::string::npos);
                                                       return false;
                                                   });
                                       });
                        return told;
                    });
                CloseMainWindow();
            }
            ended = WaitFor([this] { return application.IsQuitting(); });
            if (!ended) application.Quit();
        });
    app->Run();
    beside.join();
    EXPECT_TRUE(dialogBeforeEditor);
    EXPECT_EQ(startup_flag::Get() & startup_flag::kAudioDisabled, startup_flag::kAudioDisabled);
    // Read as "None", then stored as what the start opened: no audio.
    EXPECT_EQ(hostAPI, "Audio Disabled");
    EXPECT_TRUE(toldAudioIsOff);
    EXPECT_TRUE(ended);
    startup_flag::Set(0);
}

} // namespace

#include "standalone/AudioDeviceCommands.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "standalone/settings/StandaloneSettingsPages.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

namespace
{

// A command posted to the application, as the page's menus post them through the main window: the open
// "Audio" page shows what it left.
TEST_F(StandaloneRun, TheOpenAudioPageFollowsDeviceCommandsAndDriverNotifications)
{
    SetAudioBackendFactory(
        []
        {
            AudioBackends backends;
            backends.blocking = std::make_unique<DefaultOnlyOutput>();
            return backends;
        });
    bool shown = false;
    bool followed = false;
    int32_t bufferAfterReset = -1;
    RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            AudioSettingsPage* page = nullptr;
            OnWindowThread(
                editor, [&]
                { page = new AudioSettingsPage(*editor->GetAudioRenderer(), editor->Options(), editor); });
            PMessage buffer(audio_command::kBufferSize);
            buffer.AddInt32("fpb", 50);
            application.PostMessage(&buffer);
            // Sent once: a command refreshes what the page shows also while the window is busy (the docked
            // browsers fill their lists on it at the start).
            shown = WaitFor(
                [&]
                {
                    std::string marked;
                    // Read where the page is changed: on the application's thread (the page is in no
                    // window, so no window lock guards it).
                    std::promise<void> read;
                    application.PostLambda(
                        [&](PMessage*, void*)
                        {
                            UIMenuItem* item = page->BufferMenu()->GetPopUp()->FindMarkedItem();
                            marked = item != nullptr ? item->Label().String() : "";
                            read.set_value();
                            return true;
                        });
                    read.get_future().wait();
                    return marked == "50 msec";
                });
            // The driver's reset request reaches the main window, which hands it to the application: the
            // driver's own buffer size is back, and the page says so, busy window or not.
            app->MainWindow()->PostMessage(audio_command::kResetRequest);
            followed = WaitFor(
                [&]
                {
                    std::string marked;
                    // Read where the page is changed: on the application's thread (the page is in no
                    // window, so no window lock guards it).
                    std::promise<void> read;
                    application.PostLambda(
                        [&](PMessage*, void*)
                        {
                            UIMenuItem* item = page->BufferMenu()->GetPopUp()->FindMarkedItem();
                            marked = item != nullptr ? item->Label().String() : "";
                            read.set_value();
                            return true;
                        });
                    read.get_future().wait();
                    return marked.rfind("Default (", 0) == 0;
                });
            bufferAfterReset = editor->Options().bufferMilliseconds;
            OnWindowThread(editor, [&] { delete page; });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(followed);
    EXPECT_EQ(bufferAfterReset, 0);
}

// While another thread holds the main window, a device command still runs at once on the application's
// thread: it does not wait for the window, and the next message is handled.
TEST_F(StandaloneRun, DeviceCommandsDoNotWaitForABusyWindow)
{
    SetAudioBackendFactory(
        []
        {
            AudioBackends backends;
            backends.blocking = std::make_unique<DefaultOnlyOutput>();
            return backends;
        });
    bool handledWhileHeld = false;
    RunWith(
        [&]
        {
            UIWindowBase* window = app->MainWindow();
            ASSERT_NE(window, nullptr);
            std::promise<void> held;
            std::promise<void> release;
            std::thread holder(
                [&]
                {
                    const bool locked = window->LockWindow();
                    held.set_value();
                    release.get_future().wait();
                    if (locked) window->UnlockWindow();
                });
            held.get_future().wait();
            PMessage buffer(audio_command::kBufferSize);
            buffer.AddInt32("fpb", 50);
            application.PostMessage(&buffer);
            std::atomic<bool> next{false};
            application.PostLambda(
                [&](PMessage*, void*)
                {
                    next = true;
                    return true;
                });
            // Long enough for a loaded machine to hand two messages over, short of waiting for ever.
            for (int i = 0; i < 1000 && !next.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            handledWhileHeld = next.load();
            release.set_value();
            holder.join();
            WaitFor([&] { return next.load(); });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_TRUE(handledWhileHeld) << "the application's thread waited for the window";
}

// A buffer size or a host API chosen while another thread holds the main window (it draws, or the menu the
// choice came from is closing): the open Audio page shows the choice once the window is free, not what it
// showed before.
TEST_F(StandaloneRun, AChoiceMadeWhileTheWindowIsBusyIsShownOnceTheWindowIsFree)
{
    SetAudioBackendFactory(
        []
        {
            AudioBackends backends;
            backends.blocking = std::make_unique<DefaultOnlyOutput>();
            return backends;
        });
    PMessage buffer(audio_command::kBufferSize);
    buffer.AddInt32("fpb", 50);
    PMessage off(audio_command::kHostAPI);
    off.AddString("Name", "Audio Disabled");
    off.AddInt32("ID", -2);
    const struct
    {
        const char* what;
        const PMessage* choice;
        UIMenuField* (AudioSettingsPage::*menu)() const;
        const char* shown;
    } choices[] = {
        {"buffer size", &buffer, &AudioSettingsPage::BufferMenu, "50 msec"},
        {"host API", &off, &AudioSettingsPage::DeviceMenu, "<none>"},
    };
    struct seen
    {
        std::string before;
        std::string after;
    };
    std::vector<seen> seenOf(std::size(choices));
    bool pageInWindow = false;
    RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            UIWindowBase* window = app->MainWindow();
            ASSERT_NE(window, nullptr);
            const auto marked = [&](UIMenuField* (AudioSettingsPage::*menu)() const)
            {
                std::string label;
                OnWindowThread(editor,
                               [&]
                               {
                                   if (!window->LockWindow()) return;
                                   AudioSettingsPage* page = AudioSettingsPage::Current();
                                   pageInWindow = page != nullptr && page->Window() == window;
                                   UIMenuItem* item = page != nullptr
                                                          ? (page->*menu)()->GetPopUp()->FindMarkedItem()
                                                          : nullptr;
                                   label = item != nullptr ? item->Label().String() : "";
                                   window->UnlockWindow();
                               });
                return label;
            };
            for (size_t i = 0; i < std::size(choices); ++i)
            {
                seenOf[i].before = marked(choices[i].menu);
                std::promise<void> held;
                std::promise<void> release;
                std::thread holder(
                    [&]
                    {
                        const bool locked = window->LockWindow();
                        held.set_value();
                        release.get_future().wait();
                        if (locked) window->UnlockWindow();
                    });
                held.get_future().wait();
                application.PostMessage(choices[i].choice);
                std::promise<void> handled;
                application.PostLambda(
                    [&](PMessage*, void*)
                    {
                        handled.set_value();
                        return true;
                    });
                handled.get_future().wait();
                release.set_value();
                holder.join();
                WaitFor(
                    [&]
                    {
                        seenOf[i].after = marked(choices[i].menu);
                        return seenOf[i].after == choices[i].shown;
                    });
            }
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_TRUE(pageInWindow) << "no Audio page in the main window";
    EXPECT_NE(seenOf[0].before, "50 msec");
    EXPECT_EQ(seenOf[1].before, "default");
    for (size_t i = 0; i < std::size(choices); ++i)
        EXPECT_EQ(seenOf[i].after, choices[i].shown)
            << choices[i].what << ": the page kept what it showed before the choice";
}

// The editor window holds the settings window with the standalone's three device pages; the pages' commands
// reach their handlers on the main window: the test tone sounds, and a VST3 scan of the user's folder fills
// the open Plug-ins page's list.
TEST_F(StandaloneRun, TheSettingsWindowHoldsTheDevicePagesAndTheirCommandsWork)
{
    const std::string user = scratch / "home/.vst3";
    fs::create_directories(user);
    fs::copy(VQ_TEST_SYNTH_BUNDLE, user + "/VQ Test Synth.vst3", fs::copy_options::recursive);
    ScopedEnv home{"HOME", scratch / "home"};
    std::vector<std::string> tabs;
    bool toneStarted = false;
    bool toneStopped = false;
    bool listed = false;
    bool hinted = false;
    RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            // The window's tree and layers change on the main thread under the window's lock: read them
            // under it.
            const auto underLock = [editor](const std::function<void()>& read)
            {
                OnWindowThread(editor,
                               [&]
                               {
                                   UIWindowBase* window = editor->GetWindow();
                                   if (!window->LockWindow()) return;
                                   read();
                                   window->UnlockWindow();
                               });
            };
            underLock(
                [&]
                {
                    UIElement* root = editor->GetWindow()->GetRootElement();
                    auto* settings =
                        root != nullptr ? dynamic_cast<UITabGroup*>(root->FindChild("Settings")) : nullptr;
                    if (settings == nullptr) return;
                    for (int i = 0; i < settings->CountTabs(); ++i)
                        tabs.emplace_back(settings->TabAt(i)->name.String());
                });
            // The tone is the editor's preview song on the hub. No audio device runs here, so the stop the
            // second press asks for never reaches a block: that press must leave the one tone in place
            // rather than start another (the stop itself is heard in the tone's own test).
            RTSongRendererHandler* hub = editor->PlaybackHub();
            RTSongRenderer* tone = nullptr;
            app->MainWindow()->PostMessage(AudioSettingsPage::kTestTone);
            toneStarted = WaitFor(
                [&]
                {
                    tone = hub->FindRenderer(editor);
                    return tone != nullptr && tone->IsPlaying();
                });
            const int32_t renderers = hub->CountRenderers();
            app->MainWindow()->PostMessage(AudioSettingsPage::kTestTone);
            // Handled in order: once the window has run this, it has handled the second press.
            OnWindowThread(editor,
                           [&] {
                               toneStopped = toneStarted && hub->FindRenderer(editor) == tone &&
                                             hub->CountRenderers() == renderers;
                           });

            // A "Hints..." button of a page in the window gets its bubble; an address that is no element of
            // the window is not followed.
            UIElement* hints = nullptr;
            int32_t layers = 0;
            underLock(
                [&]
                {
                    UIElement* audio = editor->GetWindow()->GetRootElement()->FindChild("Audio");
                    hints = audio != nullptr ? audio->FindIf(
                                                   [](UIElement* e)
                                                   {
                                                       auto* b = dynamic_cast<UIButton*>(e);
                                                       return b != nullptr && b->Label().View() == "Hints...";
                                                   })
                                             : nullptr;
                    layers = editor->GetWindow()->CountLayers();
                });
            int stranger = 0;
            PMessage foreign(FourCC("morH"));
            foreign.AddPointer("button", &stranger);
            foreign.AddString("text", "not shown");
            app->MainWindow()->PostMessage(&foreign);
            if (hints != nullptr)
            {
                PMessage hint(FourCC("morH"));
                hint.AddPointer("button", hints);
                hint.AddString("text", "A hint");
                app->MainWindow()->PostMessage(&hint);
            }
            hinted = WaitFor(
                [&]
                {
                    int32_t now = 0;
                    underLock([&] { now = editor->GetWindow()->CountLayers(); });
                    return now == layers + 1;
                });

            app->MainWindow()->PostMessage(plugin_command::kScanVST3);
            listed = WaitFor(
                [&]
                {
                    int rows = 0;
                    underLock(
                        [&]
                        {
                            if (PluginSettingsPage* page = PluginSettingsPage::Current())
                                rows = page->List()->CountItems();
                        });
                    return rows == 1;
                });
            CloseMainWindow();
        });
    InstrumentManager::Get()->RemoveAvailable((user + "/VQ Test Synth.vst3").c_str());
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(tabs,
              (std::vector<std::string>{"MIDI", "Audio", "Plug-ins", "Soundfonts/SFZ", "Preview", "Locations",
                                        "Miscellaneous", "User Interface", "Keyboard Shortcuts"}));
    EXPECT_TRUE(toneStarted);
    EXPECT_TRUE(toneStopped);
    EXPECT_TRUE(hinted);
    EXPECT_TRUE(listed);
}

} // namespace
