/*
 * Checks that the timecode options change the views, sizes and settings they are pointed at. The
 * fixture owns two timecode views and the values behind them, and Target bundles pointers to these
 * into the struct that both ApplyTimecodeDisplay and PrepareTimecodeOptions take. The panel test
 * finds the controls by type in the element tree, sets them as a user would and reads the results
 * back from the fixture.
 */
#include "editor/timeline/TimecodeOptions.h"

#include "editor/timeline/TimelineSettings.h"
#include "editor/timeline/UITimecodeView2.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Walks the tree depth first, each element before its children, so matches come out in tree order;
// the tests pick rows by that index.
template <typename T> void Collect(UIElement* element, std::vector<T*>& out)
{
    if (auto* match = dynamic_cast<T*>(element)) out.push_back(match);
    for (int i = 0; i < element->CountChildren(); ++i)
        Collect(element->ChildAt(i), out);
}

class TimecodeOptionsTest : public ::testing::Test
{
protected:
    // The target points into the fixture, so whatever is built from it must not be used after the
    // fixture is gone.
    TimecodeOptionsTarget Target()
    {
        TimecodeOptionsTarget target;
        target.primary = &primary;
        target.secondary = &secondary;
        target.settings = &settings;
        target.primarySize = &primarySize;
        target.secondarySize = &secondarySize;
        target.primaryColour = &primaryColour;
        target.secondaryColour = &secondaryColour;
        target.lineHeight = 16;
        target.formatApplied = [this] { ++formatsApplied; };
        return target;
    }

    // The starting sizes agree with the factors below times the line height of 16: 2.0 gives 32
    // and 1.0 gives 16.
    UITimecodeView2 primary{32, true, false};
    UITimecodeView2 secondary{16, true, false};
    TimelineSettings settings;
    float primarySize = 2.0f;
    float secondarySize = 1.0f;
    int32_t primaryColour = 0xF30000;
    int32_t secondaryColour = 0xF30000;
    int formatsApplied = 0;
};

// Showing both views gives the primary one the secondary size; the bar position alone restores its own.
TEST_F(TimecodeOptionsTest, DisplayModeShowsAndSizesTheViews)
{
    // Hidden first, so that the check below proves the mode really shows it.
    secondary.Hide();
    ApplyTimecodeDisplay(Target(), TimelineSettings::kBarPositionAndTimecode);
    EXPECT_FALSE(secondary.IsHidden());
    EXPECT_EQ(primary.DisplaySize(), 16);
    EXPECT_EQ(settings.timecodeDisplay, 1);
    ApplyTimecodeDisplay(Target(), TimelineSettings::kBarPositionOnly);
    EXPECT_TRUE(secondary.IsHidden());
    EXPECT_EQ(primary.DisplaySize(), 32);
    ApplyTimecodeDisplay(Target(), TimelineSettings::kBarPositionOnly);
    EXPECT_TRUE(secondary.IsHidden()) << "hidden once, not twice";
    secondary.Show();
    EXPECT_FALSE(secondary.IsHidden());
}

// The rows act on the editor's views and settings: a format chosen in the secondary row re-renders that
// view and is stored, a size chosen is stored and applied.
TEST_F(TimecodeOptionsTest, RowsActOnTheEditorsViews)
{
    primary.SetTime(1440, time_format::kBarsBeatsTicks, true, false);
    std::unique_ptr<UIElement> panel(PrepareTimecodeOptions(Target()));
    std::vector<UIUniversalControllerT<int>*> choices;
    Collect(panel.get(), choices);
    ASSERT_EQ(choices.size(), 3u); // display, primary format, secondary format
    EXPECT_EQ(choices[0]->CountChoices(), 2);
    EXPECT_EQ(choices[1]->CountChoices(), 16);
    EXPECT_EQ(choices[1]->GetValue(), settings.primaryFormat);

    choices[1]->SetValueFromUser(time_format::kBarsBeatsSixteenthsTicks);
    EXPECT_EQ(primary.GetFormat(), time_format::kBarsBeatsSixteenthsTicks);
    EXPECT_STREQ(primary.Text(), "2.02.03.32");
    EXPECT_EQ(settings.primaryFormat, time_format::kBarsBeatsSixteenthsTicks);
    choices[2]->SetValueFromUser(time_format::kSamples);
    EXPECT_EQ(secondary.GetFormat(), time_format::kSamples);
    EXPECT_EQ(settings.secondaryFormat, time_format::kSamples);
    // One call for each of the two choices, and none from building the panel.
    EXPECT_EQ(formatsApplied, 2);

    std::vector<UIUniversalControllerT<float>*> sizes;
    Collect(panel.get(), sizes);
    ASSERT_EQ(sizes.size(), 2u);
    sizes[1]->SetValueFromUser(1.75f);
    EXPECT_FLOAT_EQ(secondarySize, 1.75f);
    // 1.75 times the line height of 16.
    EXPECT_EQ(secondary.DisplaySize(), 28);
}
} // namespace
