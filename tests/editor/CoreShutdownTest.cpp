// The editor's end: the composition saved automatically (to its own file, or an untitled one under its safe
// name in the data folder), a failed save that keeps "LastSession.txt" for the recovery, and the window
// frame stored only at a position on the screen.
#include "ai/AIHelper.h"
#include "editor/EditorShutdown.h"
#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/window/UIKitWindow.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{

class EditorShutdown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        Platform::SetCurrent(&platform);
        ASSERT_EQ(application.ChooseDataFolder(), 0);
        dataFolder = application.GetDataFolder().String();
        fs::create_directories(settingsFolder());
        CompositionHistory::Get().settingsFolder.SetTo(settingsFolder().c_str());
        WriteTextFile(marker(), "/somewhere/Song.vqCOMP");
    }
    void TearDown() override
    {
        RemoveStartupLogCallback();
        Platform::SetCurrent(nullptr);
    }

    std::string settingsFolder() const { return dataFolder + "/Settings"; }
    std::string marker() const { return settingsFolder() + "/LastSession.txt"; }

    // An editor whose composition has this name (and this file, when given), ended at once.
    void EndEditorWithSong(const char* name, const char* path = nullptr)
    {
        auto* editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
        auto* song = new Song;
        song->SetName(name);
        if (path != nullptr) song->SetFilePath(path);
        editor->SetSong(song);
        delete editor;
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    HeadlessPlatform platform;
    PApplication application{"", false};
    std::string dataFolder;
};

TEST_F(EditorShutdown, SavesAnUntitledCompositionUnderItsSafeNameInTheDataFolder)
{
    // The second name, from outside, must never leave the data folder.
    for (const char* name : {"My Song", "../../Escape"})
    {
        SCOPED_TRACE(name);
        WriteTextFile(marker(), "/somewhere/Song.vqCOMP");
        EndEditorWithSong(name);
        fs::path saved;
        for (const auto& entry : fs::directory_iterator(dataFolder))
            if (entry.path().extension() == ".vqCOMP" &&
                entry.path().filename().string().find(fs::path(name).filename().string()) !=
                    std::string::npos)
                saved = entry.path();
        ASSERT_FALSE(saved.empty());
        Song reread;
        EXPECT_EQ(reread.Load(saved.c_str()), 0) << reread.fileError.String();
        EXPECT_STREQ(reread.GetName().String(), name);
        EXPECT_FALSE(fs::exists(marker()));
    }
    EXPECT_TRUE(fs::exists(fs::path(dataFolder) / "My Song.vqCOMP"));
    EXPECT_FALSE(fs::exists(fs::path(scratch.Path()) / "Escape.vqCOMP"));
    EXPECT_FALSE(fs::exists(fs::path(scratch.Path()) / "root" / "Escape.vqCOMP"));
}

TEST_F(EditorShutdown, SavesACompositionWithAFileToThatFile)
{
    const std::string own = scratch / "Own.vqCOMP";
    EndEditorWithSong("Named", own.c_str());
    Song reread;
    EXPECT_EQ(reread.Load(own.c_str()), 0);
    EXPECT_FALSE(fs::exists(fs::path(dataFolder) / "Named.vqCOMP"));
}

TEST_F(EditorShutdown, AFailedSaveKeepsTheSessionMarkerForTheRecovery)
{
    // A folder where the file would go: the save cannot replace it.
    fs::create_directories(fs::path(dataFolder) / "Blocked.vqCOMP");
    EndEditorWithSong("Blocked");
    EXPECT_TRUE(fs::is_directory(fs::path(dataFolder) / "Blocked.vqCOMP"));
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(EditorShutdown, WithAutoSaveOffNothingIsSavedButTheFrameIs)
{
    auto* window = new UIKitWindow(&platform, PRect(40, 50, 640, 450), "given", "Given");
    window->Run();
    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, window);
    editor->Options().autoSave = 0;
    auto* song = new Song;
    song->SetName("Unsaved");
    editor->SetSong(song);
    delete editor;

    EXPECT_FALSE(fs::exists(fs::path(dataFolder) / "Unsaved.vqCOMP"));
    EXPECT_TRUE(fs::exists(marker()));
    PRect stored;
    ASSERT_EQ(application.Settings().FindRect("win", &stored), 0);
    EXPECT_FLOAT_EQ(stored.left, 40);
    EXPECT_FLOAT_EQ(stored.top, 50);

    // Off the screen's top-left: not stored.
    application.Settings().RemoveName("win");
    window->MoveTo(PPoint(-20, 10));
    editor = new TESKEditor(nullptr, nullptr, nullptr, window);
    delete editor;
    EXPECT_NE(application.Settings().FindRect("win", &stored), 0);
    window->Quit();
}

TEST_F(EditorShutdown, AnEditorThatNeverBuiltItsWindowLeavesTheAssistantAlone)
{
    application.Settings().RemoveName("AIChatMessages");
    AIHelper& assistant = AIHelper::Get();
    assistant.Reset();
    assistant.fConversation.Add(PString("user|hello"));
    assistant.fTemperature = 0.5f;
    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
    editor->Options().autoSave = 0;
    editor->Preferences().ai_temperature = 0.75f;
    delete editor;

    EXPECT_EQ(assistant.fConversation.CountItems(), 1);
    EXPECT_EQ(application.Settings().IndexOf("AIChatMessages", FourCC("PBUF")), -1);
    EXPECT_FLOAT_EQ(application.Settings().GetFloat("ai_temperature", 0.0f), 0.75f);
    assistant.Reset();
}

} // namespace
