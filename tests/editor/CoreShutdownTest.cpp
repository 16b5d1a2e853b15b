// The editor's end: unsaved changes kept in a recovery file of the program's own (under the composition's
// safe name, never in the user's file, never over a file kept earlier), nothing written for an unchanged
// composition, a failed save that keeps "LastSession.txt", and the window frame stored only at a position on
// the screen.
#include "ai/AIHelper.h"
#include "editor/CompositionRecovery.h"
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

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Every test ends an editor by deleting it and then looks at what the destructor left on disk:
// kept compositions in "Recovery", the session marker in "Settings" and the stored window frame.
// The data root lies in a scratch folder, so each test starts without kept files. The marker is
// written beforehand, because its absence afterwards is the sign that the session was ended
// properly.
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
        // The history is a process-wide object, so it is pointed at this test's settings folder
        // each time; otherwise the editor would look for the marker elsewhere.
        CompositionHistory::Get().settingsFolder.SetTo(settingsFolder().c_str());
        WriteTextFile(marker(), "/somewhere/Song.vqCOMP");
    }
    void TearDown() override
    {
        RemoveStartupLogCallback();
        // The platform is a member of the fixture, so the global pointer has to be cleared before
        // that member is destroyed.
        Platform::SetCurrent(nullptr);
    }

    std::string settingsFolder() const { return dataFolder + "/Settings"; }
    std::string marker() const { return settingsFolder() + "/LastSession.txt"; }

    std::string recoveryFolder() const { return dataFolder + "/Recovery"; }

    // An editor whose composition has this name (and this file, when given), changed or not, ended at once.
    void EndEditorWithSong(const char* name, const char* path = nullptr, bool changed = true)
    {
        auto* editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
        auto* song = new Song;
        song->SetName(name);
        if (path != nullptr) song->SetFilePath(path);
        // From here the editor owns the song and deletes it with itself, so the helper must not.
        editor->SetSong(song);
        if (changed) editor->MarkCompositionModified();
        delete editor;
    }

    // The error code keeps a missing folder, or a file in its place, from throwing: the result is
    // then empty. The ".origin" marks are left out by their extension, and the order of the files
    // is not defined.
    std::vector<fs::path> KeptFiles() const
    {
        std::vector<fs::path> kept;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(recoveryFolder(), error))
            if (entry.path().extension() == ".vqCOMP") kept.push_back(entry.path());
        return kept;
    }

    ScratchFolder scratch;
    // The variable has to be set before the application chooses its data folder, and its value
    // needs the scratch folder, which is therefore declared first.
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    HeadlessPlatform platform;
    PApplication application{"", false};
    std::string dataFolder;
};

TEST_F(EditorShutdown, KeepsAChangedUntitledCompositionUnderItsSafeNameInTheRecoveryFolder)
{
    // The second name, from outside, must never leave the folder.
    for (const char* name : {"My Song", "../../Escape"})
    {
        SCOPED_TRACE(name);
        // The previous round's end removed the marker, so it is written anew for each name.
        WriteTextFile(marker(), "/somewhere/Song.vqCOMP");
        EndEditorWithSong(name);
        fs::path saved;
        // The second round finds the first round's file here too, so the file is picked by the
        // last part of the name: "Escape" for "../../Escape".
        for (const fs::path& kept : KeptFiles())
            if (kept.filename().string().find(fs::path(name).filename().string()) != std::string::npos)
                saved = kept;
        ASSERT_FALSE(saved.empty());
        Song reread;
        EXPECT_EQ(reread.Load(saved.c_str()), 0) << reread.fileError.String();
        // Only the file name is made safe; the name stored inside the composition comes back
        // exactly as it was.
        EXPECT_STREQ(reread.GetName().String(), name);
        EXPECT_FALSE(fs::exists(marker()));
    }
    EXPECT_EQ(KeptFiles().size(), 2u);
    EXPECT_FALSE(fs::exists(fs::path(dataFolder) / "My Song.vqCOMP")) << "the data folder itself holds none";
    EXPECT_FALSE(fs::exists(fs::path(scratch.Path()) / "Escape.vqCOMP"));
    EXPECT_FALSE(fs::exists(fs::path(scratch.Path()) / "root" / "Escape.vqCOMP"));
    // Untitled: the mark names no file of the user's.
    const composition_recovery::pending_recovery pending = composition_recovery::NewestPending();
    EXPECT_FALSE(pending.file.IsEmpty());
    EXPECT_TRUE(pending.origin.IsEmpty());
}

TEST_F(EditorShutdown, NeverWritesTheCompositionsOwnFileAndNothingAtAllWithoutChanges)
{
    const std::string own = scratch / "Own.vqCOMP";
    WriteTextFile(own, "the version the user chose");
    const auto time = fs::last_write_time(own) - std::chrono::hours(1);
    // Setting the time back an hour makes any rewrite visible, even one that leaves the same
    // bytes.
    fs::last_write_time(own, time);

    EndEditorWithSong("Named", own.c_str(), false);
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_TRUE(fs::exists(marker())) << "nothing saved, nothing for the editor to mark as ended";

    EndEditorWithSong("Named", own.c_str(), true);
    EXPECT_EQ(ReadTextFile(own), "the version the user chose");
    EXPECT_EQ(fs::last_write_time(own), time);
    const composition_recovery::pending_recovery pending = composition_recovery::NewestPending();
    ASSERT_EQ(KeptFiles().size(), 1u);
    EXPECT_EQ(std::string(pending.file.String()), KeptFiles()[0].string());
    // The mark remembers the user's own path, which ties the kept copy to the file it came from
    // without that file being touched.
    EXPECT_EQ(std::string(pending.origin.String()), own);
    Song reread;
    EXPECT_EQ(reread.Load(pending.file.String()), 0);
    EXPECT_FALSE(fs::exists(fs::path(dataFolder) / "Named.vqCOMP"));
}

TEST_F(EditorShutdown, EachSessionKeepsItsOwnFileAndAnOfferedOneIsNoLongerPending)
{
    // Two sessions within one second: the second takes a name of its own.
    EndEditorWithSong("Twice", (scratch / "Twice.vqCOMP").c_str());
    const composition_recovery::pending_recovery first = composition_recovery::NewestPending();
    // The bytes are read before the second session ends, so the later comparison shows whether
    // that session wrote over the first file.
    const std::string firstBytes = ReadTextFile(first.file.String());
    EndEditorWithSong("Twice", (scratch / "Twice.vqCOMP").c_str());
    ASSERT_EQ(KeptFiles().size(), 2u);
    EXPECT_EQ(ReadTextFile(first.file.String()), firstBytes);
    const composition_recovery::pending_recovery second = composition_recovery::NewestPending();
    EXPECT_NE(std::string(second.file.String()), std::string(first.file.String()));

    // Both must be marked: with only the newer one offered, the older would become the newest
    // pending file.
    composition_recovery::MarkOffered(second.file.String());
    composition_recovery::MarkOffered(first.file.String());
    EXPECT_TRUE(composition_recovery::NewestPending().file.IsEmpty());
    EXPECT_EQ(KeptFiles().size(), 2u) << "offered files stay for the user";
}

TEST_F(EditorShutdown, RemovingKeptChangesTakesOnlyAWaitingFileOfTheFolder)
{
    EndEditorWithSong("Older", (scratch / "Older.vqCOMP").c_str());
    EndEditorWithSong("Newer", (scratch / "Newer.vqCOMP").c_str());
    const std::vector<composition_recovery::pending_recovery> pending = composition_recovery::Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_NE(std::string(pending[0].file.View()).find("Newer"), std::string::npos) << "newest first";

    // A file of the user's with a mark beside it, the same name reached through "..", a kept file no longer
    // waiting: none is removed.
    for (const std::string& users : {std::string(scratch / "Mine.vqCOMP"), dataFolder + "/Mine.vqCOMP"})
    {
        WriteTextFile(users, "the user's");
        WriteTextFile(users + ".origin", "");
    }
    EXPECT_FALSE(composition_recovery::Remove((scratch / "Mine.vqCOMP").c_str()));
    // This path begins with the recovery folder's text yet leads to "Mine.vqCOMP" in the data
    // folder, so comparing the start of the path would not be enough to refuse it.
    EXPECT_FALSE(composition_recovery::Remove((recoveryFolder() + "/../Mine.vqCOMP").c_str()));
    EXPECT_TRUE(fs::exists(scratch / "Mine.vqCOMP"));
    EXPECT_TRUE(fs::exists(dataFolder + "/Mine.vqCOMP"));
    composition_recovery::MarkOffered(pending[1].file.String());
    EXPECT_FALSE(composition_recovery::Remove(pending[1].file.String()));
    EXPECT_TRUE(fs::exists(pending[1].file.String()));

    // A removal takes the kept file and its mark together.
    EXPECT_TRUE(composition_recovery::Remove(pending[0].file.String()));
    EXPECT_FALSE(fs::exists(pending[0].file.String()));
    EXPECT_FALSE(fs::exists(std::string(pending[0].file.View()) + ".origin"));
    // "Newer" is gone and "Older" was already offered, so nothing waits although the older file
    // still exists.
    EXPECT_TRUE(composition_recovery::Pending().empty());
    EXPECT_FALSE(composition_recovery::Remove(nullptr));
}

TEST_F(EditorShutdown, MarksThatAreNoSmallFilesOfOursOfferNothing)
{
    // No editor has ended in this test, so the folder is made by hand.
    fs::create_directories(recoveryFolder());
    const std::string base = recoveryFolder() + "/Hostile";
    struct row
    {
        const char* what;
        std::function<void(const std::string& mark)> make;
    };
    const row rows[] = {
        {"a folder", [](const std::string& mark) { fs::create_directory(mark); }},
        {"a link to /dev/zero", [](const std::string& mark) { fs::create_symlink("/dev/zero", mark); }},
        {"a looping link", [](const std::string& mark) { fs::create_symlink(mark, mark); }},
    };
    int index = 0;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        // Each row gets a file of its own, such as "Hostile0.vqCOMP", and the earlier ones stay,
        // so later lookups pass over all the bad marks made so far.
        const std::string file = base + std::to_string(index++) + ".vqCOMP";
        WriteTextFile(file, "kept");
        r.make(file + ".origin");
        // The lookup must also come back: reading "/dev/zero" to its end would never finish.
        EXPECT_TRUE(composition_recovery::NewestPending().file.IsEmpty());
    }
}

TEST_F(EditorShutdown, AFailedSaveKeepsTheSessionMarkerForTheRecovery)
{
    // A file where the recovery folder would go: nothing can be kept there.
    WriteTextFile(recoveryFolder(), "in the way");
    // Deleting the editor has to get through the failed save without throwing, and the marker then
    // stays so the next start can tell that the session did not end properly.
    EndEditorWithSong("Blocked");
    EXPECT_EQ(ReadTextFile(recoveryFolder()), "in the way");
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(EditorShutdown, WithAutoSaveOffNothingIsSavedButTheFrameIs)
{
    // The window is handed in, so it stays open after the first editor and serves the second one
    // at another position.
    auto* window = new UIKitWindow(&platform, PRect(40, 50, 640, 450), "given", "Given");
    window->Run();
    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, window);
    editor->Options().autoSave = 0;
    auto* song = new Song;
    song->SetName("Unsaved");
    editor->SetSong(song);
    editor->MarkCompositionModified();
    delete editor;

    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_TRUE(fs::exists(marker()));
    PRect stored;
    ASSERT_EQ(application.Settings().FindRect("win", &stored), 0);
    EXPECT_FLOAT_EQ(stored.left, 40);
    EXPECT_FLOAT_EQ(stored.top, 50);

    // Off the screen's top-left: not stored.
    application.Settings().RemoveName("win");
    // One negative coordinate is enough: the top of 10 is still on the screen, but the left of -20
    // is not.
    window->MoveTo(PPoint(-20, 10));
    editor = new TESKEditor(nullptr, nullptr, nullptr, window);
    delete editor;
    EXPECT_NE(application.Settings().FindRect("win", &stored), 0);
    window->Quit();
}

TEST_F(EditorShutdown, AnEndNobodyWasAskedAboutKeepsTheChangesWithAutoSaveOff)
{
    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
    editor->Options().autoSave = 0;
    auto* song = new Song;
    song->SetName("Signalled");
    editor->SetSong(song);
    editor->MarkCompositionModified();
    // This call outranks the switched-off option: the same end without it, in the test above,
    // keeps no file and leaves the marker.
    editor->KeepUnsavedChangesForRecovery();
    delete editor;
    EXPECT_EQ(KeptFiles().size(), 1u);
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(EditorShutdown, AnEditorThatNeverBuiltItsWindowLeavesTheAssistantAlone)
{
    // With the entry removed first, finding none at the end shows that the editor did not store
    // the assistant's chat.
    application.Settings().RemoveName("AIChatMessages");
    AIHelper& assistant = AIHelper::Get();
    assistant.Reset();
    assistant.fConversation.Add(PString("user|hello"));
    assistant.fTemperature = 0.5f;
    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
    editor->Options().autoSave = 0;
    // The two temperatures differ on purpose: the 0.75 found in the settings can only come from
    // the preferences, not from the assistant's 0.5.
    editor->Preferences().ai_temperature = 0.75f;
    delete editor;

    EXPECT_EQ(assistant.fConversation.CountItems(), 1);
    EXPECT_EQ(application.Settings().IndexOf("AIChatMessages", FourCC("PBUF")), -1);
    EXPECT_FLOAT_EQ(application.Settings().GetFloat("ai_temperature", 0.0f), 0.75f);
    // The assistant is shared by the whole process, so its conversation must not reach the next
    // test.
    assistant.Reset();
}

} // namespace
