/*
 * Runs the settings through one PMessage: loading from an empty state, saving changed values
 * twice, then loading them into a second object.
 */
#include "editor/timeline/TimelineSettings.h"

#include "framework/PMessage.h"

#include <gtest/gtest.h>

namespace
{

// A fresh state gets the defaults written in; a stored state wins; saving replaces each key once.
TEST(TimelineSettings, StateKeysRoundTrip)
{
    PMessage state;
    TimelineSettings settings;
    settings.Load(state);
    EXPECT_EQ(settings.primaryFormat, time_format::kBarsBeatsHundredths);
    EXPECT_EQ(settings.secondaryFormat, time_format::kHoursThousandths);
    EXPECT_EQ(state.GetInt32("primarytime"), 2);
    EXPECT_EQ(state.GetInt32("displaybars"), 1);

    settings.primaryFormat = time_format::kBarsBeatsSixteenths;
    settings.timecodeDisplay = TimelineSettings::kBarPositionAndTimecode;
    settings.displayStructure = 0;
    settings.Save(state);
    settings.Save(state);
    int32_t value = 0;
    EXPECT_NE(state.FindInt32("primarytime", &value, 1), 0) << "one entry per key";

    TimelineSettings reread;
    reread.Load(state);
    // Raw numbers pin what is stored: 21 for kBarsBeatsSixteenths, 1 for kBarPositionAndTimecode,
    // and 8 for kHoursThousandths, the default that was written back unchanged.
    EXPECT_EQ(reread.primaryFormat, 21);
    EXPECT_EQ(reread.timecodeDisplay, 1);
    EXPECT_EQ(reread.displayStructure, 0);
    EXPECT_EQ(reread.secondaryFormat, 8);
}
} // namespace
