// The wrapping label beside a badge in a flow row: with room for its text it is the plain label, one line
// as wide and high as a UIString of the same text; in a row narrower than badge and text it breaks between
// its words, never narrower than its longest word, and the row grows by its lines; widened again it is one
// line once more. A captioned menu whose caption wraps keeps the menu's choice whole.
#include "ui/toolkit/UIWrappingLabel.h"

#include "framework/PFormattedText.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIUniversalController.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

constexpr const char* kTitle = "Select tracks to import and analyse for chords:";

struct WrappingLabelTest : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
};

TEST_F(WrappingLabelTest, BreaksBetweenItsWordsOnlyWhereTheRowIsNarrowerThanItsText)
{
    UIString plain(kTitle, nullptr, UIString::kTextColor, true);
    plain.CalculateLimits();
    UIString word("analyse", nullptr, UIString::kTextColor, true);
    word.CalculateLimits();

    UIFlowRow row("row", 8, 6);
    row.LayOutOneLineAsRow();
    auto* badge = new UIString("2", nullptr, UIString::kTextColor, true);
    auto* title = new UIWrappingLabel(kTitle);
    row.AddChildren(badge, title);
    row.KeepWithNext(badge);
    row.CalculateGroupLimits();
    EXPECT_EQ(title->PreferredWidth(), plain.PreferredWidth());
    EXPECT_LT(title->MinWidth(), plain.PreferredWidth() / 2) << "it gives way down to a word";
    EXPECT_GE(title->MinWidth(), word.PreferredWidth()) << "narrower than its longest word";

    const float badgeWidth = badge->PreferredWidth() + 8;
    struct width_case
    {
        float width;
        bool wraps;
    };
    for (const width_case& c : {width_case{badgeWidth + plain.PreferredWidth() + 40, false},
                                width_case{badgeWidth + plain.PreferredWidth() / 2, true},
                                width_case{badgeWidth + plain.PreferredWidth(), false}})
    {
        SCOPED_TRACE(std::to_string(int(c.width)) + " wide");
        row.RecalculateLayout(c.width, 0);
        const PRect frame = title->GetFrame();
        int32_t width = 0, height = 0;
        title->TextBlock()->GetSize(&width, &height);
        EXPECT_EQ(row.Lines().size(), 1u) << "the title stays beside its badge";
        EXPECT_LE(frame.right, c.width);
        EXPECT_LE(float(height), frame.Height()) << "a line of the title is cut off";
        if (c.wraps)
        {
            EXPECT_LT(frame.Width(), plain.PreferredWidth());
            EXPECT_GE(frame.Height(), 2 * plain.PreferredHeight() - 2);
            EXPECT_GT(row.GetFrame().Height(), plain.PreferredHeight())
                << "the row did not grow by its lines";
            EXPECT_EQ(title->wrapMode, 1);
        }
        else
        {
            EXPECT_EQ(frame.Width(), plain.PreferredWidth());
            EXPECT_EQ(frame.Height(), plain.PreferredHeight());
            EXPECT_EQ(row.GetFrame().Height(), plain.PreferredHeight());
            EXPECT_EQ(title->wrapMode, 0);
        }
    }
}

TEST_F(WrappingLabelTest, AWrappingCaptionGivesWayBeforeTheMenusChoice)
{
    const auto controller = [](uint32_t flags)
    {
        auto* made = new UIUniversalController(1, flags);
        made->fLabel = "Channel 10 handling:";
        made->AddValue("Leave tracks intact", 0);
        made->AddValue("Split to separate tracks", 1);
        return made;
    };
    UIFlowRow plainRow("plain", 8, 6);
    UIUniversalController* plain = controller(UIUniversalController::kMenu);
    plainRow.AddChild(plain);
    UIFlowRow row("row", 8, 6);
    UIUniversalController* wrapping =
        controller(UIUniversalController::kMenu | UIUniversalController::kWrappingCaption);
    row.AddChild(wrapping);
    plainRow.RecalculateLayout(1000, 0);
    row.RecalculateLayout(1000, 0);
    ASSERT_NE(wrapping->MenuField(), nullptr);
    // With room the two lay out alike.
    EXPECT_EQ(wrapping->Caption()->GetFrame(), plain->Caption()->GetFrame());
    EXPECT_EQ(wrapping->MenuField()->GetFrame(), plain->MenuField()->GetFrame());
    EXPECT_LT(wrapping->MinWidth(), plain->MinWidth());

    // Narrower than caption and choice together, the caption wraps and the menu keeps its choice whole.
    const float narrow = wrapping->MinWidth() + 4;
    ASSERT_LT(narrow, plain->MinWidth());
    row.RecalculateLayout(narrow, 0);
    EXPECT_LE(wrapping->GetFrame().right, narrow);
    EXPECT_GE(wrapping->MenuField()->GetFrame().Width(), wrapping->MenuField()->LabelFitWidth());
    EXPECT_GT(wrapping->Caption()->GetFrame().Height(), plain->Caption()->GetFrame().Height());
    EXPECT_FALSE(wrapping->Caption()->IsHidden());
}

} // namespace
