// The editor window's dispatch: '_KYD' goes to the keyboard shortcuts and never to the table, every other
// code runs its command, unknown codes do nothing and every message counts as handled; the core's own codes
// move the keyboard focus, pass the audio-device codes to the application and store the loaders' counts.
#include "editor/EditorCommandTable.h"
#include "editor/EditorCommands.h"
#include "editor/EditorCoreCommands.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/window/UIKitWindow.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

class EditorCommands : public ::testing::Test
{
protected:
    bool Dispatch(uint32_t code)
    {
        PMessage message(code);
        return mainwindow_message_handler(&editor, &message);
    }
    uint32_t Area() { return editor.GetFocusHandler()->CurrentArea(); }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
};

TEST_F(EditorCommands, FocusCodesMoveTheKeyboardFocus)
{
    struct row
    {
        uint32_t code;
        uint32_t area;
    };
    const row rows[] = {
        {FourCC("focL"), FourCC("time")},
        {FourCC("focM"), FourCC("mast")},
        {FourCC("focT"), FourCC("trak")},
        {FourCC("focW"), FourCC("work")},
        {FourCC("focu"), FourCC("time")},
        {FourCC("focM"), FourCC("mast")},
        // From the master track the next area would be the phrase editor's: the first comes instead.
        {FourCC("focu"), FourCC("trak")},
    };
    for (const row& r : rows)
    {
        EXPECT_TRUE(Dispatch(r.code));
        EXPECT_EQ(Area(), r.area) << std::hex << r.code;
    }
}

TEST_F(EditorCommands, KeyDownGoesToTheShortcutsOnlyWithASongAndUnknownCodesAreHandled)
{
    std::vector<int32_t> keys;
    editor.SetShortcutDispatcher(
        [&](int32_t key, int32_t modifiers, int32_t character)
        {
            keys.insert(keys.end(), {key, modifiers, character});
            return true;
        });
    PMessage key(FourCC("_KYD"));
    key.AddInt32("key", 65);
    key.AddInt32("modifiers", 2);
    key.AddInt32("char", 97);

    EXPECT_TRUE(mainwindow_message_handler(&editor, &key));
    EXPECT_TRUE(keys.empty()); // no song yet

    auto* song = new Song;
    editor.SetSong(song);
    EXPECT_TRUE(mainwindow_message_handler(&editor, &key));
    EXPECT_EQ(keys, (std::vector<int32_t>{65, 2, 97}));

    const uint32_t before = Area();
    EXPECT_TRUE(Dispatch(FourCC("zzzz")));
    EXPECT_TRUE(Dispatch(FourCC("_KYU")));
    EXPECT_EQ(Area(), before);
    EXPECT_EQ(keys.size(), 3u);
}

TEST_F(EditorCommands, AHandlerLeftOnAWindowAfterItsEditorWentDoesNothing)
{
    auto* gone = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
    delete gone;
    // The address may be reused; the handler asks who the editor is now instead of trusting it.
    PMessage message(FourCC("focL"));
    EXPECT_TRUE(mainwindow_message_handler(gone, &message));
    EXPECT_EQ(Area(), FourCC("work"));
}

// A drop is run on the window's looper while the main thread may be drawing: it waits for the window's lock,
// so that it never changes the elements or the song in the middle of a frame.
TEST(EditorDropCommands, ADropWaitsForTheWindowsLock)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 400, 300), "editorwindow", "Test");
    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, window);
    std::atomic<bool> reached{false};
    editor->PageHooks().SetSongViewDropFallback(
        [&reached](PMessage*, PPoint)
        {
            reached = true;
            return true;
        });
    ASSERT_TRUE(window->LockWindow()); // the main thread drawing a frame
    std::thread looper(
        [editor]
        {
            PMessage drop(FourCC("DRcv"));
            drop.AddPoint("drop_point", PPoint(10, 10));
            editor->DispatchWindowMessage(&drop);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(reached.load()) << "the drop ran while the window was locked by another thread";
    window->UnlockWindow();
    looper.join();
    EXPECT_TRUE(reached.load());
    editor->PageHooks().SetSongViewDropFallback(nullptr);
    delete editor;
    window->Quit();
}

TEST_F(EditorCommands, LoaderCountsGoIntoTheSettingsAndNoOtherKeyCan)
{
    ScratchFolder scratch;
    ScopedEnv root("VELQUOR_DATA_ROOT", scratch / "root");
    PApplication application("", false);
    editor.GetBusContext()->SetExternalState(&application.Settings());

    const auto post = [&](const char* name, int32_t count)
    {
        PMessage message(core_command::kLoaderRecordCount);
        message.AddString("name", name);
        message.AddInt32("count", count);
        return mainwindow_message_handler(&editor, &message);
    };
    EXPECT_TRUE(post("lastphreccnt", 120));
    EXPECT_TRUE(post("lastrhreccnt", 30));
    EXPECT_TRUE(post("lastphreccnt", 121));
    EXPECT_TRUE(post("auto_save", 0));

    const PMessage settings = application.Settings().Snapshot();
    EXPECT_EQ(settings.GetInt32("lastphreccnt"), 121);
    EXPECT_EQ(settings.GetInt32("lastrhreccnt"), 30);
    EXPECT_EQ(settings.FindEntry("auto_save", FourCC("LONG")), nullptr);
    editor.GetBusContext()->SetExternalState(nullptr, false);
}

TEST_F(EditorCommands, AudioDeviceCodesArePassedToTheApplication)
{
    ScratchFolder scratch;
    ScopedEnv root("VELQUOR_DATA_ROOT", scratch / "root");
    PApplication application("", false); // not running: posted messages wait in its queue
    const int queued = application.CountQueued();
    for (uint32_t code : {uint32_t(2011), uint32_t(2013), FourCC("Srat"), FourCC("HDEV")})
        EXPECT_TRUE(Dispatch(code));
    EXPECT_EQ(application.CountQueued(), queued + 4);
}

TEST(EditorCommandTableBuild, HoldsEveryDutysCodes)
{
    const EditorCommandTable table = BuildEditorCommandTable();
    for (uint32_t code : {FourCC("focL"), FourCC("focM"), FourCC("focT"), FourCC("focW"), FourCC("focu"),
                          FourCC("ASCH"), uint32_t(2012), core_command::kLoaderRecordCount, FourCC("!i32"),
                          FourCC("Pdly"), FourCC("PLAY"), FourCC("XPRt")})
        EXPECT_TRUE(table.Has(code)) << std::hex << code;
    EXPECT_FALSE(table.Has(FourCC("_KYD")));
}

TEST_F(EditorCommands, AHostTempoSignatureOrRateChangeRebuildsTheSongsTime)
{
    Song* song = hub_test::MakeSong(4).release();
    editor.SetSong(song);
    song->UpdateTempoMap();
    ASSERT_FLOAT_EQ(song->GetTempoAt(0), 120.0f);
    // What a host tempo changes underneath: the song's own time still says 120 until it hears of it.
    song->GetRootFragment()->tempo = 90.0f;
    ASSERT_FLOAT_EQ(song->GetTempoAt(0), 120.0f);

    // The views hear of each change: bar lines and rulers of fragments without a signature of their own.
    auto* views = new RecordingContext(editor.GetBusContext(), "views");
    views->Subscribe("FragmentDataChanged");

    PMessage signature(FourCC("host"));
    signature.AddInt32("sig", 3);
    EXPECT_TRUE(mainwindow_message_handler(&editor, &signature));
    EXPECT_FLOAT_EQ(song->GetTempoAt(0), 90.0f) << "the refit rebuilds the map from the fragments";
    EXPECT_TRUE(views->WaitForCount(1));

    song->GetRootFragment()->tempo = 100.0f;
    PMessage tempo(FourCC("host"));
    tempo.AddFloat("tempo", 100.0f);
    EXPECT_TRUE(mainwindow_message_handler(&editor, &tempo));
    EXPECT_FLOAT_EQ(song->GetTempoAt(0), 100.0f);
    EXPECT_TRUE(views->WaitForCount(2));
}

} // namespace
