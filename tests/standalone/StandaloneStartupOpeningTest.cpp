// What a start of the standalone opens (a file named on the command line, the session that did not end, the
// last edited composition, or a new one), and the VST3 scan it offers once.
#include "editor/EditorFileCommands.h"
#include "editor/StartupFlags.h"
#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "standalone/PluginScanCommands.h"
#include "standalone/StandaloneApp.h"
#include "standalone/StartupComposition.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include "tests/standalone/StandaloneRunFixture.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace standalone_startup_opening_test
{

namespace fs = std::filesystem;
using namespace standalone_run;

namespace
{

TEST(StartupComposition, TheCommandLineWinsThenTheUnendedSessionThenTheLastEditedWhileItIsThere)
{
    struct row
    {
        const char* what;
        const char* pending;
        const char* lastSession;
        bool openLast;
        const char* lastEdited;
        uint32_t code; // 0: a new composition
        const char* file;
    };
    const row rows[] = {
        {"command line over everything", "/a.vqCOMP", "/b.vqCOMP", true, "/c.vqCOMP",
         file_command::kOpenArgument, "/a.vqCOMP"},
        {"unended session over the last edited", "", "/b.vqCOMP", true, "/c.vqCOMP", file_command::kRecover,
         "/b.vqCOMP"},
        {"unended session whatever open_last says", "", "/b.vqCOMP", false, "", file_command::kRecover,
         "/b.vqCOMP"},
        {"last edited", "", "", true, "/c.vqCOMP", file_command::kOpenLast, "/c.vqCOMP"},
        {"open_last off", "", "", false, "/c.vqCOMP", 0, nullptr},
        {"nothing recorded", "", "", true, "", 0, nullptr},
        // Gone since it was recorded: the next choice.
        {"unended session gone", "", "/gone.vqCOMP", true, "/c.vqCOMP", file_command::kOpenLast, "/c.vqCOMP"},
        {"last edited gone", "", "", true, "/gone.vqCOMP", 0, nullptr},
        {"command line tried even when gone", "/gone.vqCOMP", "/b.vqCOMP", true, "",
         file_command::kOpenArgument, "/gone.vqCOMP"},
    };
    for (const row& r : rows)
    {
        startup_composition start;
        start.pendingFile.SetTo(r.pending);
        start.lastSession.SetTo(r.lastSession);
        start.openLast = r.openLast;
        start.lastEdited.SetTo(r.lastEdited);
        start.exists = [](const char* path) { return std::string(path) != "/gone.vqCOMP"; };
        PMessage opening(FourCC("none"));
        const bool opens = ChooseStartupComposition(start, &opening);
        EXPECT_EQ(opens, r.code != 0) << r.what;
        if (r.code == 0)
        {
            EXPECT_EQ(opening.what, FourCC("none")) << r.what;
            continue;
        }
        EXPECT_EQ(opening.what, r.code) << r.what;
        EXPECT_STREQ(opening.GetString("filename", 0), r.file) << r.what;
    }
}

TEST(StartupComposition, KeptChangesAreOfferedWhileTheirFileIsThere)
{
    struct row
    {
        const char* what;
        const char* pending;
        const char* lastSession;
        const char* recovery;
        const char* origin;
        bool openLast;
        uint32_t code;
        const char* file;
        const char* then; // null: none
    };
    const row rows[] = {
        {"newer than the user's file", "", "", "/new.vqCOMP", "/c.vqCOMP", true, file_command::kOfferRecovery,
         "/new.vqCOMP", "/c.vqCOMP"},
        // Still offered, so that the user decides on them rather than find them in the folder one day.
        {"older: the user saved since", "", "", "/old.vqCOMP", "/c.vqCOMP", true,
         file_command::kOfferRecovery, "/old.vqCOMP", "/c.vqCOMP"},
        {"the user's file gone", "", "", "/old.vqCOMP", "/gone.vqCOMP", true, file_command::kOfferRecovery,
         "/old.vqCOMP", "/c.vqCOMP"},
        {"untitled", "", "", "/old.vqCOMP", "", true, file_command::kOfferRecovery, "/old.vqCOMP",
         "/c.vqCOMP"},
        {"open_last off still offers, with nothing after", "", "", "/new.vqCOMP", "/c.vqCOMP", false,
         file_command::kOfferRecovery, "/new.vqCOMP", nullptr},
        {"kept file gone", "", "", "/gone.vqCOMP", "/c.vqCOMP", true, file_command::kOpenLast, "/c.vqCOMP",
         nullptr},
        {"unended session first", "", "/b.vqCOMP", "/new.vqCOMP", "/c.vqCOMP", true, file_command::kRecover,
         "/b.vqCOMP", nullptr},
        {"command line first", "/a.vqCOMP", "", "/new.vqCOMP", "/c.vqCOMP", true, file_command::kOpenArgument,
         "/a.vqCOMP", nullptr},
    };
    for (const row& r : rows)
    {
        startup_composition start;
        start.pendingFile.SetTo(r.pending);
        start.lastSession.SetTo(r.lastSession);
        start.openLast = r.openLast;
        start.lastEdited.SetTo("/c.vqCOMP");
        start.kept.push_back({PString(r.recovery), PString(r.origin)});
        start.exists = [](const char* path) { return std::string(path) != "/gone.vqCOMP"; };
        start.newer = [](const char* first, const char*) { return std::string(first) == "/new.vqCOMP"; };
        PMessage opening(FourCC("none"));
        ASSERT_TRUE(ChooseStartupComposition(start, &opening)) << r.what;
        EXPECT_EQ(opening.what, r.code) << r.what;
        EXPECT_STREQ(opening.GetString("filename", 0), r.file) << r.what;
        if (r.code != file_command::kOfferRecovery) continue;
        EXPECT_STREQ(opening.GetString("original", 0), r.origin) << r.what;
        const char* then = opening.GetString("then", 0);
        EXPECT_STREQ(then != nullptr ? then : "<none>", r.then != nullptr ? r.then : "<none>") << r.what;
    }
}

TEST(StartupComposition, EveryLotIsOfferedTheOnesNewerThanTheirFileFirst)
{
    startup_composition start;
    start.lastEdited.SetTo("/c.vqCOMP");
    // Newest first, as the recovery folder lists them.
    start.kept = {
        {PString("/new-a.vqCOMP"), PString("/a.vqCOMP")},
        {PString("/old-c.vqCOMP"), PString("/c.vqCOMP")},
        {PString("/gone.vqCOMP"), PString("/d.vqCOMP")},
        {PString("/new-u.vqCOMP"), PString("")},
        {PString("/old-gone.vqCOMP"), PString("/gone.vqCOMP")},
        {PString("/new-b.vqCOMP"), PString("/b.vqCOMP")},
    };
    start.exists = [](const char* path) { return std::string(path) != "/gone.vqCOMP"; };
    start.newer = [](const char* first, const char*) { return std::string(first).rfind("/new", 0) == 0; };
    PMessage opening(FourCC("none"));
    ASSERT_TRUE(ChooseStartupComposition(start, &opening));
    EXPECT_EQ(opening.what, file_command::kOfferRecovery);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/new-a.vqCOMP", "/a.vqCOMP"}, {"/new-u.vqCOMP", ""},          {"/old-gone.vqCOMP", "/gone.vqCOMP"},
        {"/new-b.vqCOMP", "/b.vqCOMP"}, {"/old-c.vqCOMP", "/c.vqCOMP"},
    };
    std::vector<std::pair<std::string, std::string>> offered;
    for (int i = 0; opening.GetString("filename", i) != nullptr; ++i)
    {
        const char* origin = opening.GetString("original", i);
        offered.emplace_back(opening.GetString("filename", i), origin != nullptr ? origin : "<none>");
    }
    EXPECT_EQ(offered, expected);
    EXPECT_STREQ(opening.GetString("then", 0), "/c.vqCOMP");
}

// A composition file of its own in the scratch folder.
std::string CompositionCopy(ScratchFolder& scratch, const char* name)
{
    const std::string path = scratch / name;
    fs::copy_file(std::string(VQ_BUNDLED_DATA_DIR) + "/Templates/Pop.vqCOMP", path);
    return path;
}

class StandaloneStartupOpening : public StandaloneRun
{
protected:
    std::string DataFolder() { return scratch / "root/VelquorV6"; }

    // The session marker a start that did not end leaves beside the settings.
    void LeaveUnendedSession(const std::string& path)
    {
        fs::create_directories(DataFolder() + "/Settings");
        std::ofstream marker(DataFolder() + "/Settings/LastSession.txt", std::ios::binary);
        marker << path << '\0';
    }

    void NameOnCommandLine(const std::string& path)
    {
        PMessage arguments(app_message::kArguments);
        arguments.AddString("argv", "/opt/velquor/Velquor_x64");
        arguments.AddString("argv", path.c_str());
        arguments.AddInt32("argc", 2);
        application.PostMessage(&arguments);
    }

    // Starts the program and answers the composition it shows once the start is over (empty: untitled);
    // until shows that the opening has arrived.
    std::string RunAndReadComposition(const std::string& until = "")
    {
        std::string shown;
        const int32_t result = RunWith(
            [&]
            {
                TESKEditor* editor = app->Editor();
                // The window build posted the opening before the editor was ready: it has been handled once
                // the window has handled this.
                OnWindowThread(editor, [] {});
                shown = CurrentCompositionPath(editor);
                if (!until.empty())
                    WaitFor(
                        [&]
                        {
                            shown = CurrentCompositionPath(editor);
                            return shown == until;
                        });
                CloseMainWindow();
            });
        EXPECT_TRUE(startedUp);
        EXPECT_EQ(result, 0);
        return shown;
    }
};

TEST_F(StandaloneStartupOpening, TheLastEditedCompositionOpensAndIsRecordedAgainAtTheEnd)
{
    const std::string last = CompositionCopy(scratch, "Last.vqCOMP");
    application.Settings().SetString(kLastEditedCompositionKey, last.c_str());
    EXPECT_EQ(RunAndReadComposition(last), last);
    EXPECT_STREQ(application.Settings().GetString(kLastEditedCompositionKey, 0).String(), last.c_str());
}

TEST_F(StandaloneStartupOpening, AFileOnTheCommandLineOpensEvenWithOpenLastSet)
{
    const std::string last = CompositionCopy(scratch, "Last.vqCOMP");
    const std::string named = CompositionCopy(scratch, "Named.vqCOMP");
    application.Settings().SetString(kLastEditedCompositionKey, last.c_str());
    application.Settings().SetInt32("open_last", 1);
    NameOnCommandLine(named);
    EXPECT_EQ(RunAndReadComposition(named), named);
    EXPECT_STREQ(app->PendingFile().String(), "");
}

TEST_F(StandaloneStartupOpening, TheSessionThatDidNotEndIsRecoveredBeforeTheLastEdited)
{
    const std::string last = CompositionCopy(scratch, "Last.vqCOMP");
    const std::string unended = CompositionCopy(scratch, "Unended.vqCOMP");
    application.Settings().SetString(kLastEditedCompositionKey, last.c_str());
    LeaveUnendedSession(unended);
    EXPECT_EQ(RunAndReadComposition(unended), unended);
    // This start ended cleanly.
    EXPECT_FALSE(fs::exists(DataFolder() + "/Settings/LastSession.txt"));
}

TEST_F(StandaloneStartupOpening, OpenLastOffMakesANewComposition)
{
    const std::string last = CompositionCopy(scratch, "Last.vqCOMP");
    application.Settings().SetString(kLastEditedCompositionKey, last.c_str());
    application.Settings().SetInt32("open_last", 0);
    EXPECT_EQ(RunAndReadComposition(), "");
    // Untitled at the end: nothing to open next time.
    EXPECT_EQ(application.Settings().IndexOf(kLastEditedCompositionKey, message_type::String), -1);
}

// The font manager is the process's: the program leaves it with the names it found, so that what is drawn
// after it in the same process (another program, a settings page) takes the faces it took before. Before,
// the names the program bound stayed, and a settings page's bold headings drawn after a program had run
// came out in bold where they had been regular, the page 23 pixels wider.
TEST_F(StandaloneStartupOpening, TheProgramLeavesTheFontNamesAsItFoundThem)
{
    PFontManager* fonts = PFontManager::Get();
    fonts->LoadEmbeddedFonts();
    const auto describe = [fonts]
    {
        std::string text;
        for (const font_alias_item& alias : fonts->Bindings().aliases)
            text += std::string(alias.name.String()) + "=" + alias.family.String() + "|" +
                    alias.path.String() + ";";
        for (const int32_t flags : {0, static_cast<int32_t>(font_flags::Bold)})
            if (const font_face_item* face = fonts->FindFace("system", flags))
                text += std::string(face->family.String()) + "/" + std::to_string(face->flags) + ";";
        PFont* bold = fonts->GetSystemBoldFont();
        int32_t width = 0;
        int32_t height = 0;
        const char* sample = "Receive MIDI Song Position Pointer";
        fonts->MeasureText(sample, static_cast<int32_t>(std::strlen(sample)), bold, &width, &height);
        if (bold != nullptr) bold->Release();
        return text + std::to_string(width) + ";" + fonts->FallbackFontPath().String();
    };
    const std::string before = describe();
    RunAndReadComposition();
    EXPECT_NE(describe(), before) << "the program binds its own names while it runs";
    app.reset();
    EXPECT_EQ(describe(), before);
}

// The troubleshooter's choices are one start's: a program made after it in the process (the tests make
// several) starts without them.
TEST_F(StandaloneStartupOpening, TheProgramLeavesTheStartupFlagsAsItFoundThem)
{
    ASSERT_EQ(startup_flag::Get(), 0);
    RunAndReadComposition();
    // As the troubleshooter's boxes set them while the program starts.
    startup_flag::Add(startup_flag::kSkipLastComposition | startup_flag::kAudioDisabled);
    app.reset();
    EXPECT_EQ(startup_flag::Get(), 0);
    startup_flag::Set(0);
}

TEST_F(StandaloneStartupOpening, TheTroubleshootersSkipOpensNothingAtAll)
{
    const std::string last = CompositionCopy(scratch, "Last.vqCOMP");
    const std::string unended = CompositionCopy(scratch, "Unended.vqCOMP");
    const std::string named = CompositionCopy(scratch, "Named.vqCOMP");
    application.Settings().SetString(kLastEditedCompositionKey, last.c_str());
    LeaveUnendedSession(unended);
    NameOnCommandLine(named);
    startup_flag::Set(startup_flag::kSkipLastComposition);
    EXPECT_EQ(RunAndReadComposition(), "");
    startup_flag::Set(0);
}

// The troubleshooter's skips are told in the window's start notes, each once, with nothing about what was not
// skipped; a start that skipped nothing shows no notes.
struct startup_skip_row
{
    uint8_t flags;
    bool last;
    bool audio;
};

class StandaloneStartupSkipNotes : public StandaloneStartupOpening,
                                   public ::testing::WithParamInterface<startup_skip_row>
{
};

TEST_P(StandaloneStartupSkipNotes, TheTroubleshootersSkipsAreToldInTheStartNotes)
{
    const startup_skip_row r = GetParam();
    // Neither a first start nor a new version, whose notices come first.
    application.Settings().SetInt32("firsttimeV2", 0);
    application.Settings().SetString("lastver", "6.2.0");
    startup_flag::Set(r.flags);
    std::vector<std::string> shown;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            UIWindowBase* window = editor->GetWindow();
            // The notice was posted before the editor was ready; on a busy machine the window may show it a
            // little later, so a start that skipped something is watched for a while.
            const bool expectNotes = r.last || r.audio;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            do
            {
                shown.clear();
                OnWindowThread(editor, [] {});
                OnWindowThread(editor,
                               [&]
                               {
                                   for (int i = 0; i < window->CountLayers(); ++i)
                                       window->LayerAt(i)->element->FindIf(
                                           [&](UIElement* element)
                                           {
                                               if (auto* text = dynamic_cast<UIString*>(element))
                                                   shown.emplace_back(text->GetText().String());
                                               return false;
                                           });
                               });
                if (!expectNotes || !shown.empty()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } while (std::chrono::steady_clock::now() < deadline);
            CloseMainWindow();
        });
    startup_flag::Set(0);
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    const auto count = [&](const char* part)
    {
        return std::count_if(shown.begin(), shown.end(),
                             [part](const std::string& text)
                             { return text.find(part) != std::string::npos; });
    };
    EXPECT_EQ(count("Skipped loading last composition.\n"), r.last ? 1 : 0);
    EXPECT_EQ(count("Audio is disabled. Please set audio under the 'Settings'/'Audio' tab\n"),
              r.audio ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Flags, StandaloneStartupSkipNotes,
                         ::testing::Values(startup_skip_row{startup_flag::kSkipLastComposition, true, false},
                                           startup_skip_row{startup_flag::kAudioDisabled, false, true},
                                           startup_skip_row{startup_flag::kSkipLastComposition |
                                                                startup_flag::kAudioDisabled,
                                                            true, true},
                                           startup_skip_row{0, false, false}));

// Ctrl held as the window is built counts as held for the rest of the process, so this start runs in a
// process of its own.
TEST_F(StandaloneStartupOpening, CtrlHeldAtStartMakesANewCompositionAndSetsTheSkipFlag)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string last = CompositionCopy(scratch, "Last.vqCOMP");
            application.Settings().SetString(kLastEditedCompositionKey, last.c_str());
            startup_flag::Set(0);
            platform.SetModifiers(key_modifier::kControl);
            const std::string shown = RunAndReadComposition();
            const bool skipped = (startup_flag::Get() & startup_flag::kSkipLastComposition) != 0;
            std::fprintf(stderr, "shown '%s' skipped %d\n", shown.c_str(), skipped ? 1 : 0);
            std::fflush(stderr);
            std::_Exit(shown.empty() && skipped && !HasFailure() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "shown '' skipped 1");
}

// The first start offers the VST3 scan in the main window; Cancel scans nothing and the offer is not made
// again.
TEST_F(StandaloneStartupOpening, TheFirstStartOffersTheVST3ScanOnceAndCancelKeepsItOffered)
{
    application.Settings().RemoveName("vst3_plugin_scanning_offered");
    question_answers::asked_question asked;
    bool answered = false;
    const int32_t result = RunWith(
        [&]
        {
            auto* window = dynamic_cast<UIKitWindow*>(app->MainWindow());
            ASSERT_NE(window, nullptr);
            answered = question_answers::PostAnswer(platform, *window, 1, &asked, 30);
            WaitFor([&] { return window->OpenQuestionLayers().empty(); });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(answered);
    EXPECT_EQ(asked.title, "Scan VST3 plug-ins?");
    EXPECT_EQ(asked.text, "Would you like to scan VST3 plug-ins now? It takes less than a minute.\n\n"
                          "Alternatively you can add or scan plug-ins under the Settings / Plug-ins tab.");
    EXPECT_FALSE(fs::exists(DataFolder() + "/VST3ScanLog.txt")) << "Cancel scanned";
    // Stored as offered, and written with the settings at the end.
    EXPECT_EQ(application.Settings().GetInt8("vst3_plugin_scanning_offered"), 1);
    PApplication reader("", false);
    reader.SetDataFolder(DataFolder().c_str());
    reader.LoadSettings(reader.DefaultSettingsPath().String());
    EXPECT_EQ(reader.Settings().GetInt8("vst3_plugin_scanning_offered"), 1);
}

// A program asked to quit while its scan offer is still open ends, the offer unanswered (a Cancel).
TEST_F(StandaloneStartupOpening, QuittingWithTheScanOfferOpenEnds)
{
    application.Settings().RemoveName("vst3_plugin_scanning_offered");
    bool asked = false;
    const int32_t result = RunWith(
        [&]
        {
            auto* window = dynamic_cast<UIKitWindow*>(app->MainWindow());
            ASSERT_NE(window, nullptr);
            asked = WaitFor([&] { return !window->OpenQuestionLayers().empty(); });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(fs::exists(DataFolder() + "/VST3ScanLog.txt"));
}

// The control surface's lights: the start's composition shows its mute, solo and select lights, and a mute
// changed later lights its button at the next meter tick.
TEST_F(StandaloneStartupOpening, TheControlSurfaceShowsTheOpenedSongAndFollowsItsChanges)
{
    fakeMidi->SetOutputs({"Fake Synth", "Fake Surface"});
    application.Settings().SetString("mcu_output_midi_port", "Fake Surface");
    application.Settings().SetInt8("send_midi_mcu", 1);
    const auto lit = [this](uint8_t note, uint8_t velocity)
    {
        const std::vector<uint8_t> sent = fakeMidi->SentBytes(1);
        const std::vector<uint8_t> light{0x90, note, velocity, 0x80, note, 0};
        return std::search(sent.begin(), sent.end(), light.begin(), light.end()) != sent.end();
    };
    bool shownAtStart = false;
    bool mutedLit = false;
    int mixerTracks = 0;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            OnWindowThread(editor,
                           [&]
                           {
                               Song* song = editor->GetSong();
                               while (song != nullptr && mixerTracks < 8 &&
                                      song->GetMixerTrack(mixerTracks) != nullptr)
                                   ++mixerTracks;
                           });
            shownAtStart =
                mixerTracks > 0 && WaitFor(
                                       [&] {
                                           return lit(16, 0) && lit(8, 0) && lit(24, 0) &&
                                                  lit(static_cast<uint8_t>(16 + mixerTracks - 1), 0);
                                       });
            OnWindowThread(editor,
                           [&]
                           {
                               if (Song* song = editor->LockSong())
                               {
                                   song->GetMixerTrack(0)->SetMute(true);
                                   TESKEditor::UnlockSong(song);
                               }
                           });
            mutedLit = WaitFor([&] { return lit(16, 127); });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    ASSERT_GT(mixerTracks, 0);
    EXPECT_TRUE(shownAtStart) << "the opened composition's lights were not sent";
    EXPECT_TRUE(mutedLit);
}

// The troubleshooter's "Reset window position and size": the saved frame is forgotten at this start, and the
// default one is what the shutdown stores.
TEST_F(StandaloneStartupOpening, ResettingTheWindowFrameForgetsTheSavedOne)
{
    const PRect saved(120, 80, 900, 700);
    const auto storedFrame = [&](uint8_t flags)
    {
        application.Settings().RemoveName("win");
        application.Settings().AddRect("win", saved);
        startup_flag::Set(flags);
        const int32_t result = RunWith([&] { CloseMainWindow(); });
        startup_flag::Set(0);
        EXPECT_TRUE(startedUp);
        EXPECT_EQ(result, 0);
        PRect stored;
        EXPECT_EQ(application.Settings().FindRect("win", &stored), 0);
        return stored;
    };
    const PRect reset = storedFrame(startup_flag::kIgnoreSavedFrame);
    EXPECT_EQ(reset.left, StandaloneApp::kDefaultFrame.left);
    EXPECT_EQ(reset.top, StandaloneApp::kDefaultFrame.top);
    EXPECT_EQ(reset.Width(), StandaloneApp::kDefaultFrame.Width());
    EXPECT_EQ(reset.Height(), StandaloneApp::kDefaultFrame.Height());
}

TEST_F(StandaloneStartupOpening, WithoutTheResetTheSavedFrameIsKept)
{
    const PRect saved(120, 80, 900, 700);
    application.Settings().AddRect("win", saved);
    startup_flag::Set(0);
    const int32_t result = RunWith([&] { CloseMainWindow(); });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    PRect stored;
    ASSERT_EQ(application.Settings().FindRect("win", &stored), 0);
    EXPECT_EQ(stored.left, saved.left);
    EXPECT_EQ(stored.top, saved.top);
    EXPECT_EQ(stored.Width(), saved.Width());
    EXPECT_EQ(stored.Height(), saved.Height());
}

// The troubleshooter's "Reset UI color scheme": a stored theme gives way to "Dark V5" at this start.
class StoredDesertTheme : public StandaloneStartupOpening
{
protected:
    void SetUp() override
    {
        StandaloneStartupOpening::SetUp();
        UIColorManager desert;
        desert.RegisterDefaultColors();
        desert.ApplyBuiltinTheme("Desert", false);
        UIColorManager darkV5;
        darkV5.RegisterDefaultColors();
        darkV5.ApplyBuiltinTheme("Dark V5", false);
        // The colours that tell the two themes apart; the GENERATE button's is left out, as it starts from
        // its default at every start whatever the theme.
        for (int i = 0; i < darkV5.CountEntries(); ++i)
        {
            color_entry entry;
            if (darkV5.EntryAt(i, &entry) && entry.id != 0x570000 &&
                darkV5.GetColor(entry.id) != desert.GetColor(entry.id))
                telling.emplace_back(entry.id, darkV5.GetColor(entry.id));
        }
        application.Settings().RemoveName("theme");
        application.Settings().Edit([&desert](PMessage& settings) { desert.SaveToSettings(&settings); });
        // Past the one-time reset of the track header colours that older settings get.
        application.Settings().SetInt32("trkhdr_theme_reset_62", 1);
    }

    // How many of the telling colours the running program shows in Dark V5's.
    int StartAndCountDarkV5Colours(uint8_t flags)
    {
        startup_flag::Set(flags);
        int matching = -1;
        const int32_t result = RunWith(
            [&]
            {
                matching = 0;
                if (UIColorManager* colours = UIColorManager::Current())
                    for (const auto& [token, colour] : telling)
                        if (colours->GetColor(token) == colour) ++matching;
                CloseMainWindow();
            });
        startup_flag::Set(0);
        EXPECT_TRUE(startedUp);
        EXPECT_EQ(result, 0);
        return matching;
    }

    std::vector<std::pair<uint32_t, uint32_t>> telling; // token, Dark V5's colour
};

TEST_F(StoredDesertTheme, ResettingTheColourSchemeStartsInDarkV5)
{
    ASSERT_FALSE(telling.empty());
    EXPECT_EQ(StartAndCountDarkV5Colours(startup_flag::kResetTheme), static_cast<int>(telling.size()));
}

TEST_F(StoredDesertTheme, WithoutTheResetTheStoredThemeShows)
{
    ASSERT_FALSE(telling.empty());
    EXPECT_LT(StartAndCountDarkV5Colours(0), static_cast<int>(telling.size()) / 2);
}

} // namespace
} // namespace standalone_startup_opening_test
