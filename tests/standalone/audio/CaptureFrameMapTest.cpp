// The capture's map from its recording's frames to the server's, fed the calls a capture meets: periods in a
// row, periods the server went on without it, and a late call that read the next cycle's frame time for the
// last cycle's data.
#include "tests/standalone/audio/CaptureFrameMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

constexpr uint32_t kPeriod = 256;

struct Call
{
    int64_t index;
    uint32_t frameTime;
};

// The map after the calls (not movable: its marks are atomics).
void Feed(CaptureFrameMap& map, const std::vector<Call>& calls)
{
    for (const Call& call : calls)
        map.Recorded(call.index, call.frameTime, kPeriod);
}

TEST(CaptureFrameMap, RecordedFramesAreReadAsTheServersPastMissedAndMisreadPeriods)
{
    // Periods in a row: the recording's frames are the server's from the first on, no mark.
    {
        CaptureFrameMap map;
        Feed(map, {{0, 1000}, {256, 1256}, {512, 1512}});
        EXPECT_TRUE(map.Marks().empty());
        EXPECT_EQ(map.FrameTimeAt(300), 1300u);
        EXPECT_EQ(map.IndexOfFrameTime(1300, 768), 300);
        EXPECT_EQ(map.IndexOfFrameTime(999, 768), -1);
        EXPECT_EQ(map.IndexOfFrameTime(1768, 768), 768);
    }
    // Two periods the server went on without the capture: the frames after them lie that much further on,
    // and a frame of the missed periods is found at the first frame recorded after them.
    {
        CaptureFrameMap map;
        Feed(map, {{0, 1000}, {256, 1256}, {512, 2024}, {768, 2280}});
        EXPECT_EQ(map.Marks(), (std::vector<int64_t>{512}));
        EXPECT_EQ(map.FrameTimeAt(511), 1511u);
        EXPECT_EQ(map.FrameTimeAt(600), 2112u);
        EXPECT_EQ(map.IndexOfFrameTime(1600, 1024), 512);
        EXPECT_EQ(map.IndexOfFrameTime(2112, 1024), 600);
        EXPECT_TRUE(map.NearAMark(600, kPeriod));
        EXPECT_FALSE(map.NearAMark(900, kPeriod));
    }
    // A late call that read the next cycle's frame time for the last cycle's data, and the next call the same
    // time again: one period is placed a period on, every frame after it where it belongs.
    {
        CaptureFrameMap map;
        Feed(map, {{0, 1000}, {256, 1512}, {512, 1512}, {768, 1768}});
        EXPECT_EQ(map.Marks(), (std::vector<int64_t>{256, 512}));
        EXPECT_EQ(map.FrameTimeAt(100), 1100u);
        EXPECT_EQ(map.FrameTimeAt(600), 1600u);
        EXPECT_EQ(map.FrameTimeAt(900), 1900u);
        EXPECT_EQ(map.IndexOfFrameTime(1600, 1024), 600);
        EXPECT_EQ(map.IndexOfFrameTime(1900, 1024), 900);
        EXPECT_TRUE(map.NearAMark(300, kPeriod));
    }
    // The server's frame counter comes round after 2^32 frames (a day at 48 kHz).
    {
        CaptureFrameMap map;
        Feed(map, {{0, 0xFFFFFF00u}, {256, 0u}, {512, 512u}});
        EXPECT_EQ(map.Marks(), (std::vector<int64_t>{512}));
        EXPECT_EQ(map.FrameTimeAt(300), 44u);
        EXPECT_EQ(map.IndexOfFrameTime(44, 768), 300);
        EXPECT_EQ(map.IndexOfFrameTime(300, 768), 512);
    }
}

TEST(CaptureFrameMap, MarksPastTheKeptOnesAreCounted)
{
    CaptureFrameMap map;
    map.Recorded(0, 0, kPeriod);
    for (int k = 1; k <= CaptureFrameMap::kMaxMarks + 1; ++k)
        map.Recorded(k * int64_t{kPeriod}, static_cast<uint32_t>(2 * k * kPeriod), kPeriod);
    EXPECT_FALSE(map.AllKept());
    EXPECT_EQ(map.Marks().size(), static_cast<size_t>(CaptureFrameMap::kMaxMarks));
}

} // namespace
