#include "model/song/RenderedAudio.h"

#include <gtest/gtest.h>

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
