#include "model/song/RenderedAudio.h"
#include "framework/DragFiles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
constexpr int64_t kStored = 1'000'000'000;

struct FreshnessCase
{
    const char* label;
    int32_t askedFormat;
    int64_t age;
    bool fresh;
    bool cleared;
};

// Stored with format 2; asked again with a format after some time.
constexpr FreshnessCase kCases[] = {
    {"at once", 2, 0, true, false},
    {"at exactly one minute", 2, RenderedAudio::kFreshMicros, true, false},
    {"just past the minute", 2, RenderedAudio::kFreshMicros + 1, false, true},
    {"another format", 18, 1'000'000, false, false},
    {"another format and stale", 18, RenderedAudio::kFreshMicros + 1, false, true},
    {"a clock set back", 2, -1, false, true},
};
} // namespace

TEST(RenderedAudio, FreshForTheSameFormatWithinAMinuteAndClearedOnceStale)
{
    for (const FreshnessCase& c : kCases)
    {
        SCOPED_TRACE(c.label);
        RenderedAudio record;
        EXPECT_TRUE(record.StoreAt("/drag/a/Bass.wav", 2, kStored).IsEmpty());
        PString released;
        EXPECT_EQ(record.IsFreshAt(c.askedFormat, kStored + c.age, &released), c.fresh);
        EXPECT_EQ(released == "/drag/a/Bass.wav", c.cleared);
        EXPECT_EQ(record.Path().IsEmpty(), c.cleared) << "a stale record is cleared, another format is not";
        // Once cleared it stays stale, and names no file to remove again.
        PString again;
        EXPECT_EQ(record.IsFreshAt(2, kStored, &again), !c.cleared);
        EXPECT_TRUE(again.IsEmpty());
    }
}

TEST(RenderedAudio, AnEmptyRecordIsNeverFreshAndANewFileHandsBackTheOldOne)
{
    RenderedAudio record;
    EXPECT_FALSE(record.IsFreshAt(0, 0));
    EXPECT_TRUE(record.StoreAt("/drag/a/Bass.wav", 0, kStored).IsEmpty());
    EXPECT_TRUE(record.StoreAt("/drag/a/Bass.wav", 0, kStored + 5).IsEmpty())
        << "the same file is not given back";
    EXPECT_EQ(record.StoreAt("/drag/b/Bass.aiff", 16, kStored + 10), "/drag/a/Bass.wav");
    EXPECT_TRUE(record.IsFreshAt(16, kStored + 10));
    EXPECT_EQ(record.StoredAt(), kStored + 10);
    EXPECT_EQ(record.Clear(), "/drag/b/Bass.aiff");
    EXPECT_FALSE(record.IsFreshAt(16, kStored + 10));
}

TEST(RenderedAudio, AFileStillRecordedGoesWithTheRecordUnlessAnotherProgramWasGivenIt)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv runtime("XDG_RUNTIME_DIR", scratch.Path());
    const std::string unasked = drag_files::NewFilePath("Unasked", ".wav");
    const std::string taken = drag_files::NewFilePath("Taken", ".wav");
    const std::string mine = scratch.Path() + "/mine.wav";
    for (const std::string& path : {unasked, taken, mine})
        std::ofstream(path) << "RIFF";
    drag_files::MarkGivenOut(taken);
    drag_files::MarkGivenOut(mine);
    EXPECT_TRUE(drag_files::WasGivenOut(taken));
    EXPECT_FALSE(drag_files::WasGivenOut(mine)) << "only a drag file is ever handed out";
    {
        RenderedAudio neverDragged;
        neverDragged.Store(unasked.c_str(), 0);
        RenderedAudio draggedOut;
        draggedOut.Store(taken.c_str(), 0);
        RenderedAudio notOurs;
        notOurs.Store(mine.c_str(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(unasked));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(unasked).parent_path())) << "with its folder";
    EXPECT_TRUE(std::filesystem::exists(taken)) << "another program may still read it";
    EXPECT_TRUE(std::filesystem::exists(mine)) << "a file the program did not write for a drag";
    EXPECT_FALSE(drag_files::Release(taken));
    EXPECT_TRUE(drag_files::Remove(taken));
}
