// Where a window goes so that its frame (title bar and borders) lies inside the work area, and which
// monitor's work area that is on a desktop of several.
#include "platform/kit/Platform.h"

#include <gtest/gtest.h>

#include <vector>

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

// Two monitors side by side, the right one smaller and lower, and the one work area an X desktop names for
// both: a panel along the bottom of the left one and a bar across the top of both.
TEST(FramePlacement, EachMonitorGetsItsPartOfTheDesktopsWorkArea)
{
    const std::vector<PRect> bounds{PRect(0, 0, 1920, 1080), PRect(1920, 200, 3200, 920)};
    const std::vector<monitor_area> monitors = MonitorAreas(bounds, PRect(0, 24, 3200, 1040));
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].bounds, bounds[0]);
    EXPECT_EQ(monitors[0].workArea, PRect(0, 24, 1920, 1040));
    EXPECT_EQ(monitors[1].workArea, PRect(1920, 200, 3200, 920));
    // A work area that misses a monitor (a desktop that knows only the first) leaves that monitor whole, and
    // no work area leaves every one whole; an empty monitor is no monitor.
    const std::vector<monitor_area> missed = MonitorAreas(bounds, PRect(0, 0, 1920, 1080));
    EXPECT_EQ(missed[1].workArea, bounds[1]);
    const std::vector<monitor_area> none = MonitorAreas({bounds[0], PRect(5, 5, 5, 5)}, PRect());
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].workArea, bounds[0]);
}

TEST(FramePlacement, AWindowsWorkAreaIsThatOfTheMonitorItIsOnNow)
{
    const std::vector<monitor_area> monitors =
        MonitorAreas({PRect(0, 0, 1920, 1080), PRect(1920, 200, 3200, 920)}, PRect(0, 24, 3200, 1040));
    const PRect left = monitors[0].workArea;
    const PRect right = monitors[1].workArea;
    struct monitor_case
    {
        const char* name;
        PRect frame;
        PRect expected;
    };
    const monitor_case cases[] = {
        {"inside the left one", PRect(100, 100, 500, 400), left},
        {"inside the right one", PRect(2000, 300, 2400, 600), right},
        {"across the edge, its centre on the right one", PRect(1800, 300, 2200, 600), right},
        {"across the edge, its centre on the left one", PRect(1600, 300, 2000, 600), left},
        // The centre below the right monitor's bottom, where no monitor is: the one it overlaps most.
        {"its centre in the gap below the right one", PRect(1900, 800, 2900, 1100), right},
        {"off every monitor: the nearest", PRect(3300, 400, 3600, 600), right},
        {"far above the left one", PRect(300, -900, 600, -500), left},
    };
    for (const monitor_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MonitorWorkArea(c.frame, monitors), c.expected);
    }
    EXPECT_FALSE(MonitorWorkArea(PRect(0, 0, 100, 100), {}).IsValid());
}

} // namespace
