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
