// The editor's whole start on the headless platform: construction, the start-up job with every default
// library from a fresh data folder, the window build through the panel registry, the loaders of the user's
// phrases and rhythms, and the shutdown that writes the settings and ends the session cleanly.
#include "ai/AIHelper.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/EditorShutdown.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "editor/UpdateCheck.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "library/InstrumentDB.h"
#include "loader/LibraryLoader.h"
#include "model/song/CompositionHistory.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/os/PlatformAlert.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/SF2Roster.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/FeedbackHandlers.h"
#include "ui/window/UIWindowBase.h"

#include "tests/support/ScratchFolder.h"

#include "ui/toolkit/UIElement.h"

#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const std::vector<std::string> kStartupLog = {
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
    "Loading track templates...|",
    "-|Done",
    "Setting up AI LLM handler...|",
    "Setting up AI LLM handler...|Done",
    "Checking for updates...|",
    "Checking for updates...|Error connecting to server.",
    "Setting up user interface...|",
};

struct StartNotices
{
    std::mutex mutex;
    std::vector<int32_t> notices;

    static bool Record(void* data, PMessage* message)
    {
        auto* self = static_cast<StartNotices*>(data);
        std::lock_guard guard(self->mutex);
        self->notices.push_back(message->GetInt32("msg"));
        return true;
    }
    std::vector<int32_t> Taken()
    {
        std::lock_guard guard(mutex);
        return notices;
    }
};

// Waits until the looper has handled everything posted before this call.
void DrainLooper(PLooper* looper)
{
    if (looper == nullptr) return;
    std::promise<void> drained;
    looper->PostLambda(
        [&drained](PMessage*, void*)
        {
            drained.set_value();
            return true;
        });
    drained.get_future().wait();
}

void DrainWindow(UIWindowBase* window)
{
    DrainLooper(window);
}

// Waits until the window's feedback looper has placed the bubbles of every change made before this call.
void DrainFeedback(UIWindowBase* window)
{
    DrainLooper(window->GetFeedbackLooper());
}

class EditorStartup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        Platform::SetCurrent(&platform);
        ASSERT_EQ(application.ChooseDataFolder(), 0);
        application.LoadSettings(application.DefaultSettingsPath().String());
        // No start-up here asks the update server; the tests of the check set their own interval.
        application.Settings().SetInt32("updchkint", 0);
        dataFolder = application.GetDataFolder().String();
    }
    void TearDown() override
    {
        ShutDownEditor(editor);
        RemoveStartupLogCallback();
        Platform::SetCurrent(nullptr);
    }

    void MakeEditor()
    {
        editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(editor->GetWindow(), nullptr);
        editor->GetWindow()->AddHandler(FourCC("WMSG"), StartNotices::Record, &notices);
        // Recorded in place of the splash, which shows the same lines.
        SetStartupLogCallback(
            [this](const char* text, const char* status, const char*, int32_t)
            {
                std::lock_guard guard(logMutex);
                log.push_back(std::string(text) + "|" + status);
            });
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    PApplication application{"", false};
    std::string dataFolder;
    TESKEditor* editor = nullptr;
    StartNotices notices;
    std::mutex logMutex;
    std::vector<std::string> log;
    std::vector<std::string> libraryLog;
};

TEST_F(EditorStartup, RunsEveryStepHeadlessAndLogsThemInOrder)
{
    // The check runs, against a loopback host that has no update server: it fails at once.
    application.Settings().SetInt32("updchkint", 604800);
    application.Settings().SetString("updhost", "127.0.0.1");
    MakeEditor();
    editor->RunStartupJob([this](const char* text, int) { libraryLog.push_back(text); });
    // The settings belong to the window's thread once the loaders report to it.
    editor->CustomLoaders().JoinCustomLoaders();
    DrainWindow(editor->GetWindow());

    EXPECT_TRUE(editor->IsReady());
    EXPECT_EQ(log, kStartupLog);
    ASSERT_FALSE(libraryLog.empty());
    EXPECT_EQ(libraryLog.front().rfind("Loading chords from", 0), 0u) << libraryLog.front();
    ASSERT_GE(libraryLog.size(), 2u);
    EXPECT_EQ(libraryLog[libraryLog.size() - 2], "Initializing preview instruments");
    EXPECT_EQ(libraryLog.back(), "") << "the preview step ends with an empty line";
    EXPECT_EQ(editor->Updates().UpdateResult(), -1);
    // The check stored its time before asking, so a failed check waits a whole interval too.
    EXPECT_GT(editor->Options().lastUpdateCheck, 0);
    EXPECT_EQ(std::string(editor->CustomLoaders().GetCustomPhraseFolder().String()),
              dataFolder + "/CustomPhrases");
    EXPECT_EQ(std::string(editor->CustomLoaders().GetCustomRhythmFolder().String()),
              dataFolder + "/CustomRhythms");
    EXPECT_EQ(std::string(editor->GetCustomTrackTemplateFolder().String()), dataFolder + "/TrackTemplates");
    // The start-up log ends with the splash: later lines reach nobody.
    EXPECT_FALSE(HasStartupLogCallback());

    // The user's template folder is the library's own here: loading it again lists nothing twice.
    const auto templatesLine = std::find_if(
        libraryLog.begin(), libraryLog.end(),
        [](const std::string& line) { return line.find("track templates loaded") != std::string::npos; });
    ASSERT_NE(templatesLine, libraryLog.end());
    ASSERT_NE(GetTrackTemplateDB(), nullptr);
    EXPECT_EQ(GetTrackTemplateDB()->CountRecords(), std::stoi(*templatesLine));
    ASSERT_NE(GetPhraseDB(), nullptr);
    EXPECT_EQ(application.Settings().GetInt32("lastphreccnt"), GetPhraseDB()->CountRecords());
    EXPECT_GT(application.Settings().GetInt32("lastrhreccnt"), 0);
    // A first start greets the user, whatever the update check said.
    EXPECT_EQ(notices.Taken(), std::vector<int32_t>{1});

    // The window build made the default composition: C F G C over the first line, in C major, one track.
    Song* song = editor->GetSong();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->GetTrackCount(), 1);
    SongFragment* line = song->rootFragment->ChildAt(0)->ChildAt(0);
    ASSERT_EQ(line->CountChildren(), 4);
    std::vector<int> roots;
    for (int i = 0; i < line->CountChildren(); ++i)
        roots.push_back(line->ChildAt(i)->chord.root % 12);
    EXPECT_EQ(roots, (std::vector<int>{0, 5, 7, 0}));
    const Scale* scale = line->ChildAt(0)->GetScale();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(std::string(scale->GetName().String()), "C Major");
}

TEST_F(EditorStartup, AnUpdateIntervalOfZeroSkipsTheCheckAndKeepsItsTime)
{
    application.Settings().SetInt32("updchkint", 0);
    application.Settings().SetInt32("updlastchk", 1234);
    application.Settings().SetInt32("firsttimeV2", 0);
    application.Settings().SetString("lastver", "6.2.0");
    MakeEditor();
    editor->RunStartupJob(nullptr);
    editor->CustomLoaders().JoinCustomLoaders();
    DrainWindow(editor->GetWindow());

    for (const std::string& line : log)
        EXPECT_EQ(line.find("Checking for updates"), std::string::npos) << line;
    EXPECT_EQ(editor->Options().lastUpdateCheck, 1234);
    // Same version, no Ctrl, no newer version: nothing to tell at start.
    EXPECT_TRUE(notices.Taken().empty());
}

TEST_F(EditorStartup, UpdateAnswersAndTheLastVersionDecideTheStartNotice)
{
    struct row
    {
        int32_t result;
        int32_t firstTime;
        const char* lastVersion;
        const char* status;
        std::vector<int32_t> notices;
    };
    const row rows[] = {
        {0, 0, "6.2.0", "Velquor is up to date.", {}},
        {1, 0, "6.2.0", "Newer version available: 6.3.0", {6}},
        {1, 0, "6.1.0", "Newer version available: 6.3.0", {2}},
        {1, 1, "6.2.0", "Newer version available: 6.3.0", {1}},
        {-1, 0, "6.2.0", "Error connecting to server.", {}},
        // No network: the same text, for the log alone.
        {kUpdateServerUnreachable, 0, "6.2.0", "Error connecting to server. (quiet)", {}},
    };
    MakeEditor();
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.status);
        application.Settings().SetInt32("firsttimeV2", r.firstTime);
        editor->Options().lastUpdateCheck = 0;
        editor->Options().lastVersion.SetTo(r.lastVersion);
        int32_t storedBeforeAsking = 0;
        editor->Updates().SetUpdateChecker(
            [&](PString* version)
            {
                storedBeforeAsking = editor->Options().lastUpdateCheck;
                version->SetTo("6.3.0");
                return r.result;
            });
        log.clear();
        SetStartupLogCallback(
            [this](const char* text, const char* status, const char* detail, int32_t) {
                log.push_back(std::string(text) + "|" + status +
                              (IsQuietStartupLine(detail) ? " (quiet)" : ""));
            });
        const size_t before = notices.Taken().size();
        editor->BuildEditorWindow();
        DrainWindow(editor->GetWindow());

        EXPECT_EQ(editor->Updates().UpdateResult(), r.result < 0 ? -1 : r.result);
        EXPECT_GT(storedBeforeAsking, 0);
        EXPECT_NE(std::find(log.begin(), log.end(), std::string("Checking for updates...|") + r.status),
                  log.end());
        const std::vector<int32_t> all = notices.Taken();
        EXPECT_EQ(std::vector<int32_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  r.notices);
    }
}

TEST_F(EditorStartup, TheSupportPageShowsTheStartsCheckAndAReleasedMajorVersionAsksOnce)
{
    MakeEditor();
    application.Settings().SetInt32("updchkint", 604800);
    application.Settings().SetInt32("firsttimeV2", 0);
    std::mutex pageMutex;
    std::vector<std::string> shown;
    UpdateChecks::support_page_port port;
    port.setStatus = [&](const char* text)
    {
        std::lock_guard guard(pageMutex);
        shown.push_back(text);
    };
    port.setAction = [&](const char* label, const char*, uint32_t code)
    {
        std::lock_guard guard(pageMutex);
        shown.push_back(std::string(label) + "|" + (code == FourCC("Upg!") ? "Upg!" : "Chk!"));
    };
    editor->Updates().SetSupportPagePort(port);
    std::atomic<int> upgradeQuestions{0};
    editor->GetWindow()->AddHandler(
        FourCC("upgr"),
        [](void* data, PMessage*)
        {
            ++*static_cast<std::atomic<int>*>(data);
            return true;
        },
        &upgradeQuestions);

    // Up to date, and the next major version is out: the page says so and the question follows the build.
    int probes = 0;
    editor->Options().lastUpdateCheck = 0;
    editor->Updates().SetUpdateChecker([](PString*) { return 0; },
                                       [&]
                                       {
                                           ++probes;
                                           return 1;
                                       });
    editor->BuildEditorWindow();
    DrainWindow(editor->GetWindow());
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(upgradeQuestions.load(), 1);
    EXPECT_STREQ(editor->Updates().UpdateText().String(), "v7.0 released!!!");
    {
        std::lock_guard guard(pageMutex);
        EXPECT_EQ(shown, (std::vector<std::string>{"Velquor is up to date.", "Velquor v7.0 was released!",
                                                   "['info'] Upgrade information|Upg!"}));
        shown.clear();
    }

    // A newer version: the page offers the download, and the probe is not asked.
    editor->Options().lastUpdateCheck = 0;
    editor->Updates().SetUpdateChecker(
        [](PString* version)
        {
            version->SetTo("6.3.0");
            return 1;
        },
        [&]
        {
            ++probes;
            return 1;
        });
    editor->BuildEditorWindow();
    DrainWindow(editor->GetWindow());
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(upgradeQuestions.load(), 1);
    std::lock_guard guard(pageMutex);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Newer version available: 6.3.0", "['DL!!'] Download Update|Chk!"}));
}

TEST_F(EditorStartup, ANewCompositionResetsOnlyThePagesThatWereBuiltAndOnlyWhenAsked)
{
    MakeEditor();
    editor->GetPanelRegistry().Fill(
        "Phrase Editor",
        [](TESKEditor&, PanelBuildOutput& output)
        {
            output.page = new UIElement(VERTICAL, "phrasepage", 0, 0);
            return true;
        },
        false);
    std::vector<std::string> resets;
    for (const char* page : {"Phrase Editor", "MIDI Recaster"})
        editor->PageHooks().SetPanelReset(page, [&resets, page] { resets.emplace_back(page); });
    editor->BuildEditorWindow();
    DrainWindow(editor->GetWindow());

    editor->Preferences().reset_phrase_editor_for_new = 0;
    editor->ResetPanelsForNewComposition();
    EXPECT_TRUE(resets.empty());
    editor->Preferences().reset_phrase_editor_for_new = 1;
    editor->ResetPanelsForNewComposition();
    // The recaster's page was not built: its reset does not run.
    EXPECT_EQ(resets, std::vector<std::string>{"Phrase Editor"});
}

TEST_F(EditorStartup, SoundFontPresetsReachTheInstrumentLibrarySoASavedSongKeepsThem)
{
    // A font of the user's own in the sound-font folder, beside the system's General MIDI font whose preset
    // file the program ships.
    const fs::path userFont = fs::path(dataFolder) / "Soundfonts" / "Mine.sf2";
    fs::create_directories(userFont.parent_path());
    fs::copy_file(SF2Roster::kSystemGMFont, userFont);
    MakeEditor();
    editor->RunStartupJob(nullptr);
    editor->CustomLoaders().JoinCustomLoaders();
    DrainWindow(editor->GetWindow());

    InstrumentDB* instruments = GetInstrumentDB();
    ASSERT_NE(instruments, nullptr);
    const Instrument* bright = instruments->FindInstrument("TimGM6mb.sf2", "Bright Piano");
    ASSERT_NE(bright, nullptr);
    EXPECT_EQ(bright->kind, InstrumentKind::kSoundFont);
    EXPECT_EQ(std::string(bright->file.String()), SF2Roster::kSystemGMFont);
    const Instrument* mine = instruments->FindInstrument("Mine.sf2", nullptr);
    ASSERT_NE(mine, nullptr) << "the preset file the roster wrote for the user's font";
    EXPECT_EQ(std::string(mine->file.String()), userFont.string());
    const Instrument* organ = GetGMInstrument(19);
    ASSERT_NE(organ, nullptr);
    EXPECT_EQ(organ->program, 19);
    EXPECT_EQ(organ->kind, InstrumentKind::kMIDI);
    ASSERT_NE(GetPercussionInstrument(kGeneralMIDIPercussionFile), nullptr);
    EXPECT_EQ(GetPercussionInstrument(kGeneralMIDIPercussionFile)->program, 0);

    // Reading the files once more (a second start that found the libraries loaded) adds no copies.
    const int32_t records = instruments->CountRecords();
    EXPECT_EQ(SF2Roster::Instance()->LoadPresetFiles(), 0);
    EXPECT_EQ(instruments->CountRecords(), records);

    // Not the font's first preset, which a lost preset would fall back to.
    Song* song = editor->GetSong();
    ASSERT_NE(song, nullptr);
    std::promise<void> set;
    editor->GetWindow()->PostLambda(
        [&](PMessage*, void*)
        {
            song->GetTrack(0)->SetInstrument(bright);
            set.set_value();
            return true;
        });
    set.get_future().wait();
    const std::string file = scratch / "Bright.vqCOMP";
    ASSERT_EQ(song->Save(file.c_str()), 0) << song->fileError.String();
    Song back;
    ASSERT_EQ(back.Load(file.c_str()), 0) << back.fileError.String();
    ASSERT_EQ(back.GetTrackCount(), 1);
    const Instrument& read = back.GetTrack(0)->instrument;
    EXPECT_EQ(std::string(read.name.String()), "Bright Piano");
    EXPECT_EQ(read.kind, InstrumentKind::kSoundFont);
    EXPECT_EQ(read.program, 1);
    EXPECT_EQ(std::string(read.file.String()), SF2Roster::kSystemGMFont);
}

TEST_F(EditorStartup, AFailedWindowBuildShowsTheErrorSetsReadyAndStartsNoLoader)
{
    MakeEditor();
    editor->GetPanelRegistry().Fill(
        "UITrackInspector", [](TESKEditor&, PanelBuildOutput&) { return false; }, true);
    vq::os::ScopedAlertCapture alerts;
    editor->RunStartupJob(nullptr);

    EXPECT_TRUE(editor->IsReady());
    const auto shown = alerts.Alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Velquor");
    EXPECT_EQ(shown[0].text, "Startup Error. Abort.");
    editor->CustomLoaders().JoinCustomLoaders();
    DrainWindow(editor->GetWindow());
    EXPECT_EQ(application.Settings().IndexOf("lastphreccnt", FourCC("LONG")), -1);
}

// What the song model refuses reaches the user as the application's alert box once the editor has started.
TEST_F(EditorStartup, TheSongModelsRefusalsBecomeAlerts)
{
    struct Alerts
    {
        std::mutex mutex;
        std::vector<std::string> shown;
        static bool Record(void* data, PMessage* message)
        {
            auto* self = static_cast<Alerts*>(data);
            const char* title = message->GetString("title", 0);
            std::lock_guard guard(self->mutex);
            self->shown.push_back(std::string(title != nullptr ? title : "") + "|" +
                                  message->GetString("msg", 0));
            return true;
        }
        std::vector<std::string> Wait(size_t count)
        {
            for (int i = 0; i < 500; ++i)
            {
                {
                    std::lock_guard guard(mutex);
                    if (shown.size() >= count) return shown;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::lock_guard guard(mutex);
            return shown;
        }
    } alerts;
    MakeEditor();
    editor->RunStartupJob(nullptr);
    editor->CustomLoaders().JoinCustomLoaders();
    application.AddHandler(FourCC("Alrt"), &Alerts::Record, &alerts);
    application.Run();

    // A track's validation report, as ValidatePhrases posts it.
    Track::PostAlert("1 phrase was removed for the following reason(s):\n");

    // Four chords that cannot share eleven bars of 4/4.
    Song song;
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    auto* slot = new SongFragment;
    slot->length = 11 * 1024;
    line->AddChild(slot);
    song.SetStructureChanged(false);
    song.mergePending = 1;
    song.UpdateStructure();
    ChordProgression progression;
    progression.SetName("Stuck");
    int i = 0;
    for (const char* name : {"C", "F", "G", "Am"})
        progression.InsertChord(BasicChord(name), -1);
    for (float consonance : {20.0f, 40.0f, 10.0f, 30.0f})
        progression.GetChord(i++)->consonance = consonance;
    AssignToPart(progression, line, 0, true);

    const std::vector<std::string> shown = alerts.Wait(2);
    application.Quit();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "|1 phrase was removed for the following reason(s):\n");
    EXPECT_EQ(shown[1].rfind("Progression Error|Progression 'Stuck' could not be assigned!\n", 0), 0u)
        << shown[1];
}

TEST_F(EditorStartup, ShutdownSavesTheSettingsAndEndsTheSessionCleanly)
{
    MakeEditor();
    editor->RunStartupJob(nullptr);
    editor->CustomLoaders().JoinCustomLoaders();
    DrainWindow(editor->GetWindow());
    const fs::path marker = fs::path(dataFolder) / "Settings" / "LastSession.txt";
    fs::create_directories(marker.parent_path());
    WriteTextFile(marker.string(), "/somewhere/Song.vqCOMP");
    const fs::path settingsFile = application.DefaultSettingsPath().String();
    ASSERT_FALSE(fs::exists(settingsFile));

    ShutDownEditor(editor);
    editor = nullptr;

    EXPECT_FALSE(fs::exists(marker));
    ASSERT_TRUE(fs::exists(settingsFile));
    EXPECT_EQ(GetPhraseDB(), nullptr);
    // What the loaders counted went into the file.
    PApplication reader("", false);
    reader.SetDataFolder(dataFolder.c_str());
    ASSERT_EQ(reader.LoadSettings(settingsFile.c_str()), 0);
    EXPECT_GT(reader.Settings().GetInt32("lastphreccnt"), 0);
}

TEST_F(EditorStartup, TheAssistantsChatComesBackFromTheSettingsAndGoesBackAtShutdown)
{
    AIHelper earlier;
    earlier.fConversation.Add(PString("system|be brief"));
    earlier.fConversation.Add(PString("user|four chords in D"));
    const PBuffer saved = earlier.SaveChat();
    application.Settings().AddData("AIChatMessages", FourCC("PBUF"), uint32_t(saved.Length()), saved.Data());
    AIHelper::Get().Reset();

    MakeEditor();
    editor->RunStartupJob(nullptr);
    editor->CustomLoaders().JoinCustomLoaders();
    DrainWindow(editor->GetWindow());
    AIHelper& assistant = AIHelper::Get();
    ASSERT_EQ(assistant.fConversation.CountItems(), 2);
    EXPECT_EQ(*assistant.fConversation.ItemAt(1), "user|four chords in D");
    EXPECT_EQ(assistant.fMachineId, 0u) << "a disabled service makes no installation id";

    assistant.fConversation.Add(PString("assistant|D G A D"));
    assistant.fTokensTotal = 42;
    const int32_t totalBefore = editor->Preferences().all_tokens_used;
    ShutDownEditor(editor);
    editor = nullptr;

    EXPECT_TRUE(assistant.fConversation.IsEmpty()) << "the client is reset at shutdown";
    PApplication reader("", false);
    reader.SetDataFolder(dataFolder.c_str());
    ASSERT_EQ(reader.LoadSettings(application.DefaultSettingsPath().String()), 0);
    AIHelper later;
    later.RestoreChat(reader.Settings().Snapshot());
    ASSERT_EQ(later.fConversation.CountItems(), 3);
    EXPECT_EQ(*later.fConversation.ItemAt(2), "assistant|D G A D");
    EXPECT_EQ(reader.Settings().GetInt32("all_tokens_used"), totalBefore + 42);
}

TEST_F(EditorStartup, TheChatStaysOutOfTheSettingsUnlessKeptThere)
{
    // 0 keeps no chat; 2 keeps it in the composition, not in the program's settings.
    for (const int8_t keep : {int8_t(0), int8_t(2)})
    {
        SCOPED_TRACE(keep);
        application.Settings().RemoveName("AIChatMessages");
        application.Settings().RemoveName("ai_restore_last_chat_messages");
        application.Settings().AddInt8("ai_restore_last_chat_messages", keep);
        MakeEditor();
        editor->RunStartupJob(nullptr);
        editor->CustomLoaders().JoinCustomLoaders();
        DrainWindow(editor->GetWindow());
        ASSERT_EQ(editor->Preferences().ai_restore_last_chat_messages, keep);
        AIHelper::Get().fConversation.Add(PString("user|hello"));
        ShutDownEditor(editor);
        editor = nullptr;
        EXPECT_EQ(application.Settings().IndexOf("AIChatMessages", FourCC("PBUF")), -1);
    }
}

} // namespace

TEST_F(EditorStartup, EachPreviewSlotGetsItsInstrumentAndASlotOnAMIDIDeviceItsPort)
{
    const std::string folder = scratch / "Instruments";
    std::filesystem::create_directories(folder);
    InstrumentDB database(folder.c_str());
    const auto load = [&](const std::string& name, const std::string& lines)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << "#Instrument Presets\r\n" << lines;
        database.LoadListFile(folder.c_str(), path.c_str(), 0);
    };
    load("VQPiano.sf2.vqINST", "name=\"Piano\"; kind=\"SF2\"; file=\"VQPiano.sf2\"; _program=0; \r\n");
    load("Devices.vqINST", "name=\"Strings\"; kind=\"MIDI\"; _program=48; \r\n"
                           "name=\"Pad\"; kind=\"SF2\"; file=\"Pads.sf2\"; _program=88; \r\n");

    MakeEditor();
    EditorOptionValues& options = editor->Options();
    const auto choose =
        [&](PreviewRole role, const char* group, const char* instrument, int channel, const char* port)
    {
        PreviewInstrumentSetting& setting = options.previews[static_cast<size_t>(role)];
        setting.group = group;
        setting.instrument = instrument;
        setting.channel = static_cast<uint8_t>(channel);
        setting.port = port;
    };
    choose(PreviewRole::Chord, "Devices", "Strings", 3, "Synth B");
    choose(PreviewRole::Scale, "Devices", "Pad", 1, "Synth B");      // not a MIDI device: no port
    choose(PreviewRole::Rhythm, "VQClick.sf2", "Click", 10, "");     // not installed: the piano
    choose(PreviewRole::Bass, "Elsewhere", "Strings", 2, "Synth C"); // found by its name
    choose(PreviewRole::Guitar, "VQGuitar.sf2", "Steel String Guitar", 1, "");
    std::vector<std::string> opened;
    editor->Previews().SetPreviewPortOpener(
        [&](const char* name)
        {
            opened.push_back(name);
            return static_cast<int32_t>(opened.size()) + 4;
        });

    editor->Previews().InitPreviewInstruments([this](const char* text, int) { libraryLog.push_back(text); });

    struct Expected
    {
        PreviewRole role;
        int32_t id;
        const char* instrument;
        int32_t channel;
        int32_t port;
    };
    const Expected expected[] = {
        // A sound font plays on its slot's own synthesiser channel, a MIDI device on the channel chosen.
        {PreviewRole::Chord, -61439, "Strings", 3, 5},  {PreviewRole::Scale, -61438, "Pad", 62, -1},
        {PreviewRole::Rhythm, -61437, "Piano", 61, -1}, {PreviewRole::Bass, -61436, "Strings", 2, 6},
        {PreviewRole::Guitar, -61433, "Piano", 57, -1},
    };
    for (const Expected& e : expected)
    {
        const Track* track = editor->Previews().GetPreviewTrack(e.role);
        ASSERT_NE(track, nullptr) << e.id;
        EXPECT_EQ(track->id, e.id);
        EXPECT_EQ(std::string(track->instrument.name.String()), e.instrument) << e.id;
        EXPECT_EQ(track->channel, e.channel) << e.id;
        EXPECT_EQ(track->midiOutputDevice, e.port) << e.id;
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"Synth B", "Synth C"}));
    EXPECT_EQ(libraryLog, (std::vector<std::string>{"Initializing preview instruments", ""}));
}

// The first-frame step tells when the user sees the built window: it waits for the first frame drawn and
// shown after the build, and runs once.
TEST_F(EditorStartup, TheFirstFrameStepRunsOnceTheBuiltWindowsFrameIsShown)
{
    MakeEditor();
    int32_t shown = 0;
    editor->SetFirstFrameStep([&shown] { ++shown; });
    editor->RunStartupJob(nullptr);
    ASSERT_TRUE(editor->IsReady());
    EXPECT_EQ(shown, 0) << "told before any frame was shown";
    platform.RunFrames();
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(editor->GetWindow()->LockWindow());
    editor->GetWindow()->RedrawAll();
    editor->GetWindow()->UnlockWindow();
    platform.RunFrames();
    EXPECT_EQ(shown, 1) << "told again";
}

// A slot whose preset plays on a hosted plug-in gets its own instance from the host, in the slot's context,
// with the state and gain the settings kept; the store then keeps the instance's current state. A slot whose
// plug-in did not load has no instance and keeps nothing.
TEST_F(EditorStartup, APreviewSlotOnAHostedPluginGetsItsInstanceWithItsKeptState)
{
    InstrumentDB::SetReadsHostedPresets(true);
    struct Reset
    {
        ~Reset() { InstrumentDB::SetReadsHostedPresets(false); }
    } reset;
    const std::string folder = scratch / "Instruments";
    std::filesystem::create_directories(folder);
    InstrumentDB database(folder.c_str());
    const auto load = [&](const std::string& name, const std::string& lines)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << "#Instrument Presets\r\n" << lines;
        database.LoadListFile(folder.c_str(), path.c_str(), 0);
    };
    load("VQPiano.sf2.vqINST", "name=\"Piano\"; kind=\"SF2\"; file=\"VQPiano.sf2\"; _program=0; \r\n");
    load("Synth.vst3.vqINST", "vstiplugin=\"/vst3/Synth.vst3\"; \r\nname=\"Default\"; kind=VST3; \r\n");
    load("Kars.so.vqINST", "name=\"Bass\"; _file=\"/vst/Kars.so\"; kind=VSTI; _program=0; \r\n");

    MakeEditor();
    EditorOptionValues& options = editor->Options();
    const auto choose = [&](PreviewRole role, const char* group, const char* instrument)
    {
        options.previews[static_cast<size_t>(role)].group = group;
        options.previews[static_cast<size_t>(role)].instrument = instrument;
    };
    choose(PreviewRole::Chord, "Synth.vst3", "Default");
    choose(PreviewRole::Bass, "Kars.so", "Bass");
    choose(PreviewRole::Scale, "VQPiano.sf2", "Piano");
    options.previews[static_cast<size_t>(PreviewRole::Chord)].state = {1, 2, 3};
    options.previews[static_cast<size_t>(PreviewRole::Chord)].gain = 0.5f;
    options.previews[static_cast<size_t>(PreviewRole::Bass)].state = {4};
    struct Loaded
    {
        std::string file;
        int64_t slot;
        std::vector<uint8_t> state;
        float gain;
        bool operator==(const Loaded&) const = default;
    };
    std::vector<Loaded> loads;
    constexpr uint32_t kChordInstance = 0x38000100;
    editor->Previews().SetPreviewInstanceLoader(
        [&](const Instrument& preset, int64_t slot, const std::vector<uint8_t>& state, float gain)
        {
            loads.push_back({preset.file.String(), slot, state, gain});
            // The bass slot's plug-in does not load.
            return preset.kind == InstrumentKind::kVST3Instrument ? kChordInstance : 0u;
        });
    editor->Previews().InitPreviewInstruments(nullptr);

    EXPECT_EQ(loads, (std::vector<Loaded>{{"/vst3/Synth.vst3", -61439, {1, 2, 3}, 0.5f},
                                          {"/vst/Kars.so", -61436, {4}, 1.0f}}));
    const Track* chord = editor->Previews().GetPreviewTrack(PreviewRole::Chord);
    const Track* bass = editor->Previews().GetPreviewTrack(PreviewRole::Bass);
    ASSERT_NE(chord, nullptr);
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(chord->instrument.kind, InstrumentKind::kVST3Instrument);
    EXPECT_EQ(chord->instrument.pluginInstance, kChordInstance);
    EXPECT_EQ(bass->instrument.pluginInstance, 0u);
    EXPECT_EQ(editor->Previews().GetPreviewTrack(PreviewRole::Scale)->instrument.pluginInstance, 0u);

    std::vector<uint32_t> read;
    editor->Previews().SetPreviewStateReader(
        [&](uint32_t instance, std::vector<uint8_t>* state)
        {
            read.push_back(instance);
            *state = {7, 7};
            return true;
        });
    editor->StoreEditorPreferences();
    EXPECT_EQ(read, std::vector<uint32_t>{kChordInstance});
    const PreviewInstrumentSetting& chordKept = options.previews[static_cast<size_t>(PreviewRole::Chord)];
    const PreviewInstrumentSetting& bassKept = options.previews[static_cast<size_t>(PreviewRole::Bass)];
    EXPECT_TRUE(chordKept.hosted);
    EXPECT_EQ(chordKept.state, (std::vector<uint8_t>{7, 7}));
    EXPECT_FALSE(bassKept.hosted) << "no instance: the settings keep no gain and no state for it";
    EXPECT_FALSE(options.previews[static_cast<size_t>(PreviewRole::Scale)].hosted);
    // The editor stores again when it goes, after this test's hooks are gone.
    editor->Previews().SetPreviewInstanceLoader(nullptr);
    editor->Previews().SetPreviewStateReader(nullptr);
}

// The store turns each slot's chosen record back into its texts: a record found by its name alone gives its
// own file, a record chosen since gives its file and name, and a stand-in for a preset that is not installed
// leaves the texts the user chose.
TEST_F(EditorStartup, TheStoreTakesThePreviewTextsFromTheChosenRecords)
{
    const std::string folder = scratch / "Instruments";
    std::filesystem::create_directories(folder);
    InstrumentDB database(folder.c_str());
    const auto load = [&](const std::string& name, const std::string& lines)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << "#Instrument Presets\r\n" << lines;
        database.LoadListFile(folder.c_str(), path.c_str(), 0);
    };
    load("VQPiano.sf2.vqINST", "name=\"Piano\"; kind=\"SF2\"; file=\"VQPiano.sf2\"; _program=0; \r\n");
    load("Devices.vqINST", "name=\"Strings\"; kind=\"MIDI\"; _program=48; \r\n"
                           "name=\"Pad\"; kind=\"SF2\"; file=\"Pads.sf2\"; _program=88; \r\n");

    MakeEditor();
    EditorOptionValues& options = editor->Options();
    const auto choose = [&](PreviewRole role, const char* group, const char* instrument)
    {
        options.previews[static_cast<size_t>(role)].group = group;
        options.previews[static_cast<size_t>(role)].instrument = instrument;
    };
    choose(PreviewRole::Chord, "Devices", "Strings");
    choose(PreviewRole::Scale, "Devices", "Pad");
    choose(PreviewRole::Rhythm, "VQClick.sf2", "Click"); // not installed: the piano stands in
    choose(PreviewRole::Bass, "Elsewhere", "Strings");   // found by its name in another file
    choose(PreviewRole::Guitar, "VQPiano.sf2", "Piano");
    editor->Previews().InitPreviewInstruments(nullptr);
    // The settings page's instrument menu changes a slot's preset.
    editor->Previews()
        .GetPreviewTrack(PreviewRole::Chord)
        ->AssignInstrument(database.FindInstrument("Devices", "Pad"), -1);

    editor->StoreEditorPreferences();
    const PMessage settings = application.Settings().Snapshot();
    const auto text = [&](const char* key)
    {
        const char* value = settings.GetString(key, 0);
        return std::string(value != nullptr ? value : "<none>");
    };
    struct Stored
    {
        const char* role;
        const char* group;
        const char* instrument;
    };
    const Stored expected[] = {
        {"chord", "Devices", "Pad"},        {"scale", "Devices", "Pad"},
        {"rhythm", "VQClick.sf2", "Click"}, {"bass", "Devices", "Strings"},
        {"guitar", "VQPiano.sf2", "Piano"},
    };
    for (const Stored& e : expected)
    {
        SCOPED_TRACE(e.role);
        EXPECT_EQ(text(("vst_" + std::string(e.role) + "previewgroup").c_str()), e.group);
        EXPECT_EQ(text(("vst_" + std::string(e.role) + "previewinstrument").c_str()), e.instrument);
    }
}

// "MRECrecCC" reaches the live input with the start, and the sound-font page's list goes back to the
// settings from the roster.
TEST_F(EditorStartup, TheStartHandsOnTheControllerRecordingAndTheStoreKeepsTheRostersFonts)
{
    application.Settings().SetInt32("MRECrecCC", 0);
    MakeEditor();
    RTMidiEventHandler input;
    editor->SetInputHub(&input);
    input.SetRecordingMode(1);
    editor->RunStartupJob(nullptr);
    editor->CustomLoaders().JoinCustomLoaders();
    DrainWindow(editor->GetWindow());
    EXPECT_EQ(input.RecordingMode(), 0);

    SF2Roster* roster = SF2Roster::Instance();
    ASSERT_NE(roster, nullptr);
    roster->AddSoundfont("/fonts/Strings.sf2", "Strings", "2 presets");
    editor->StoreEditorPreferences();
    PMessage list;
    ASSERT_EQ(application.Settings().FindMessage("soundfonts", &list), 0);
    const std::vector<std::string> paths = roster->Paths();
    ASSERT_FALSE(paths.empty());
    for (int i = 0; i < static_cast<int>(paths.size()); ++i)
    {
        const char* path = list.GetString("path", i);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(path), paths[size_t(i)]);
    }
    EXPECT_EQ(std::string(list.GetString("name", int(paths.size()) - 1)), "Strings");
    EXPECT_EQ(std::string(list.GetString("info", int(paths.size()) - 1)), "2 presets");
    roster->RemoveSoundfont("/fonts/Strings.sf2");
    editor->SetInputHub(nullptr);
}

// The pages go into the main tab group in the window's order, the first one shown; the tab commands show a
// page by its name and the shortcut area follows the page.
TEST_F(EditorStartup, PagesGoIntoTheMainTabsAndTheTabCommandsShowThem)
{
    MakeEditor();
    for (const char* name : {"MIDI Import", "Composition", "Phrase Editor"})
        editor->GetPanelRegistry().Fill(
            name,
            [name](TESKEditor&, PanelBuildOutput& output)
            {
                output.page = new UIElement(PRect(0, 0, 100, 100), name, 0, 10, 64000, 10, 64000, 1, 1);
                return true;
            },
            false);
    editor->RunStartupJob(nullptr);
    editor->CustomLoaders().JoinCustomLoaders();
    DrainWindow(editor->GetWindow());

    UITabGroup* tabs = editor->MainTabs();
    ASSERT_NE(tabs, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < tabs->CountTabs(); ++i)
        names.emplace_back(tabs->TabAt(i)->name.String());
    EXPECT_EQ(names, (std::vector<std::string>{"Composition", "Phrase Editor", "MIDI Import"}));
    EXPECT_EQ(tabs->GetSelectedTab(), 0);
    EXPECT_EQ(editor->ActivePageBits(), 1u);
    EXPECT_EQ(editor->GetFocusHandler()->CurrentArea(), FourCC("work"));

    struct Step
    {
        uint32_t command;
        int selected;
        uint32_t bits;
        uint32_t area;
    };
    const Step steps[] = {
        {FourCC("tabI"), 2, 1u << 5, FourCC("work")}, // the import page keeps the area it found
        {FourCC("tabP"), 1, 1u << 1, FourCC("edit")},
        {FourCC("tabM"), 1, 1u << 1, FourCC("edit")}, // no Melody Editor page: nothing changes
        {FourCC("tabC"), 0, 1u << 0, FourCC("work")},
    };
    for (const Step& step : steps)
    {
        editor->GetWindow()->PostMessage(step.command);
        DrainWindow(editor->GetWindow());
        EXPECT_EQ(tabs->GetSelectedTab(), step.selected);
        EXPECT_EQ(editor->ActivePageBits(), step.bits);
        EXPECT_EQ(editor->GetFocusHandler()->CurrentArea(), step.area);
    }
}

TEST_F(EditorStartup, OpeningACompositionShowsItsLoadingEntriesBesideTheUndoButton)
{
    MakeEditor();
    editor->BuildEditorWindow();
    UIWindowBase* window = editor->GetWindow();
    DrainWindow(window);
    // The song view's toolbar gives the editor its Undo button; this program builds no song view.
    UIButton undoButton;
    undoButton.SetFrame(PRect(300, 12, 324, 36));
    if (editor->UndoButton() == nullptr) editor->SetUndoRedoButtons(&undoButton, nullptr);
    const std::string file = scratch / "Shown.vqCOMP";
    ASSERT_EQ(editor->GetSong()->Save(file.c_str()), 0);
    // The AI composer leaves its centred bubble's handler behind; an open puts the editor's own back.
    window->SetFeedbackHandler(GetBigInfoFeedbackHandler());
    ASSERT_EQ(editor->OpenComposition(file.c_str()), TESKEditor::OpenResult::kOpened);
    // The open's own loading bubble closes once the feedback looper hears that its entry went. An entry
    // added while that bubble was still up would take its place in the same layer, where its narrower text
    // no longer reaches the Undo button.
    DrainFeedback(window);
    ASSERT_EQ(window->FeedbackLayer(), 0u);

    auto* entry = window->AddFeedbackEntry("Loading [m]Next.vqCOMP", false, false, true);
    UIElement* bubble = nullptr;
    for (int i = 0; i < 400 && bubble == nullptr; ++i)
    {
        bubble = window->GetLayerElement(window->FeedbackLayer(), nullptr, nullptr);
        if (bubble == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(bubble, nullptr);
    ASSERT_NE(editor->UndoButton(), nullptr);
    const PRect undo = editor->UndoButton()->GetFrame();
    EXPECT_EQ(bubble->GetFrame().top, undo.top);
    EXPECT_EQ(bubble->GetFrame().right, undo.left - PFontManager::ScaleSize(1));
    window->RemoveFeedbackEntry(entry);
    DrainWindow(window);
    editor->SetUndoRedoButtons(nullptr, nullptr);
}
