#include "framework/PBuffer.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WrittenBytes.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace composition_history_song_test
{

namespace
{
namespace fs = std::filesystem;

// Songs that differ by name and track count, stored as states of an on-disk history, saved between edits.
class CompositionHistorySongTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        fs::create_directory(folder / "Settings");
        store.settingsFolder.SetTo((folder / "Settings").c_str());
        auto* part = new SongFragment;
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
        song.rootFragment->AddChild(part);
        song.SetStructureChanged(false);
        song.UpdateStructure();
    }

    void Edit(const char* name)
    {
        song.SetName(name);
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        track->SetName(name);
        song.AddTrack(track);
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
    ScratchFolder folder;
    CompositionHistory store;
    Song song;
};
} // namespace

TEST_F(CompositionHistorySongTest, UndoAndRedoAcrossSavesLoadTheStoredSongs)
{
    const std::string path = folder / "Song.vqCOMP";
    store.Open(path.c_str(), false);
    store.AddSong("Composition opened", song);
    Edit("First");
    store.AddSong("Add track", song);
    ASSERT_EQ(song.Save(path.c_str()), 0);
    store.Flush(true);
    Edit("Second");
    store.AddSong("Add track", song);
    ASSERT_EQ(song.Save(path.c_str()), 0);
    store.Flush(true);

    // The states are masked song bodies: the first byte has its high bit set.
    const std::string state = ReadTextFile(path + ".history/2");
    ASSERT_FALSE(state.empty());
    EXPECT_NE(static_cast<uint8_t>(state[0]) & 0x80, 0);

    Song undone;
    ASSERT_EQ(store.Undo(undone), 0) << undone.fileError.String();
    EXPECT_EQ(store.GetCurrentId(), 2);
    EXPECT_EQ(undone.name, "First");
    EXPECT_EQ(undone.GetTrackCount(), 1);
    EXPECT_TRUE(undone.viewState.IsEmpty()); // states carry no view settings

    Song first;
    ASSERT_EQ(store.Undo(first), 0);
    EXPECT_EQ(first.GetTrackCount(), 0);
    Song none;
    EXPECT_EQ(store.Undo(none), -1); // the first state cannot be undone
    EXPECT_EQ(store.GetCurrentId(), 1);

    Song redone;
    ASSERT_EQ(store.Redo(redone), 0);
    ASSERT_EQ(store.Redo(redone), 0);
    EXPECT_EQ(redone.name, "Second");
    EXPECT_EQ(redone.GetTrackCount(), 2);
    EXPECT_EQ(store.GetNextId(), -1);

    // A new store on the saved composition continues where the history stopped.
    CompositionHistory reopened;
    reopened.settingsFolder = store.settingsFolder;
    reopened.Open(path.c_str(), false);
    EXPECT_EQ(reopened.GetCurrentId(), 3);
    Song fromDisk;
    ASSERT_EQ(reopened.Undo(fromDisk), 0);
    EXPECT_EQ(fromDisk.name, "First");

    // With the previous state's file gone, undo fails and the current state stays.
    fs::remove(path + ".history/1");
    Song missing;
    EXPECT_EQ(reopened.Undo(missing), -1);
    EXPECT_EQ(reopened.GetCurrentId(), 2);
}

TEST_F(CompositionHistorySongTest, DamagedStateFileFailsAndKeepsTheCurrentState)
{
    const std::string path = folder / "Song.vqCOMP";
    store.Open(path.c_str(), false);
    store.AddSong("Composition opened", song);
    Edit("First");
    store.AddSong("Add track", song);
    Edit("Second");
    store.AddSong("Add track", song);
    store.Flush(true);
    store.CloseSession();

    const std::string statePath = path + ".history/2";
    const std::string whole = ReadTextFile(statePath);
    ASSERT_GT(whole.size(), 64u);

    // Cut inside the last field (the reader would take a zero for it), cut in the middle, cut after the
    // header, and whole with bytes after it: none of them is the state that was stored.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one byte short", whole.substr(0, whole.size() - 1)},
        {"cut in the middle", whole.substr(0, whole.size() / 2)},
        {"header only", whole.substr(0, 8)},
        {"bytes after the song", whole + std::string(4, '\xA7')},
    };
    for (const auto& damaged : cases)
    {
        SCOPED_TRACE(damaged.what);
        WriteTextFile(statePath, damaged.bytes);
        CompositionHistory reopened;
        reopened.settingsFolder = store.settingsFolder;
        reopened.Open(path.c_str(), false);
        ASSERT_EQ(reopened.GetCurrentId(), 3);
        Song undone;
        EXPECT_EQ(reopened.Undo(undone), -1);
        EXPECT_FALSE(undone.fileError.IsEmpty());
        EXPECT_EQ(reopened.GetCurrentId(), 3);
        EXPECT_EQ(reopened.GetPreviousId(-1), 2);
        reopened.CloseSession();
    }

    // The whole file still loads, so the cases above failed for their damage alone.
    WriteTextFile(statePath, whole);
    CompositionHistory reopened;
    reopened.settingsFolder = store.settingsFolder;
    reopened.Open(path.c_str(), false);
    Song undone;
    ASSERT_EQ(reopened.Undo(undone), 0) << undone.fileError.String();
    EXPECT_EQ(undone.name, "First");
    EXPECT_EQ(reopened.GetCurrentId(), 2);
}
} // namespace composition_history_song_test
