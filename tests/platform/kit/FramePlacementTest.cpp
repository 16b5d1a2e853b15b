// Where a window goes so that its frame (title bar and borders) lies inside the work area.
#include "platform/kit/Platform.h"

#include <gtest/gtest.h>

namespace
{

struct placement_case
{
    const char* name;
    PRect client;
    window_frame_extents extents;
    PRect area;
    PPoint expected;
};

// openbox's frame: a 1-pixel border with a 22-pixel title bar above and a 4-pixel handle below.
constexpr window_frame_extents kFrame{1, 1, 22, 4};
constexpr window_frame_extents kNoFrame{};

TEST(FramePlacement, TheFrameIsKeptInsideTheWorkAreaMovingTheWindowNoFurtherThanItMust)
{
    const PRect area(0, 0, 1920, 1040);
    const placement_case cases[] = {
        {"inside with its frame stays", PRect(100, 100, 400, 300), kFrame, area, PPoint(100, 100)},
        {"past the bottom right meets the corner with its frame", PRect(1800, 950, 2100, 1150), kFrame, area,
         PPoint(1919 - 300, 1036 - 200)},
        {"a client at the top-left corner brings its title bar on", PRect(0, 0, 300, 200), kFrame, area,
         PPoint(1, 22)},
        {"a client that fits but whose frame does not moves up", PRect(100, 840, 400, 1040), kFrame, area,
         PPoint(100, 836)},
        {"without a frame the client meets the edge", PRect(1800, 950, 2100, 1150), kNoFrame, area,
         PPoint(1620, 840)},
        {"a panel above moves the top down", PRect(100, 10, 400, 210), kFrame, PRect(0, 30, 1920, 1080),
         PPoint(100, 52)},
        {"a panel at the left moves it right", PRect(20, 100, 320, 300), kFrame, PRect(64, 0, 1920, 1080),
         PPoint(65, 100)},
        {"larger than the area keeps its title bar at the top-left", PRect(500, 500, 2500, 1700), kFrame,
         area, PPoint(1, 22)},
        {"an invalid area leaves it", PRect(1800, 950, 2100, 1150), kFrame, PRect(0, 0, -1, -1),
         PPoint(1800, 950)},
        {"an empty area leaves it", PRect(1800, 950, 2100, 1150), kFrame, PRect(10, 10, 10, 10),
         PPoint(1800, 950)},
    };
    for (const placement_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PPoint at = KeepFrameInsideArea(c.client, c.extents, c.area);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

} // namespace
