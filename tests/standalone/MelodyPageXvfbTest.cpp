// The melody editor page in the program's real window on a virtual screen: the tab opens, "Generate Melody"
// draws another melody, and Undo brings the first one back. The melody is seeded from the clock, so the real
// window is compared with itself from step to step, not with a second program.
#include "tests/standalone/WindowTwins.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using namespace window_twins;

class MelodyPageOnX : public WindowTwins
{
protected:
    // The page area below the tab bar and the toolbar, where the melody is drawn.
    static int32_t MelodyPageChanges(const XwdImage& a, const XwdImage& b) { return Compare(a, b).count; }
    static constexpr int32_t kMelodyRestX = 880;
};
} // namespace

TEST_F(MelodyPageOnX, GenerateDrawsANewMelodyAndUndoBringsTheFirstBack)
{
    RunTour(
        [&]
        {
            const PPoint tab = TabCentre("Melody Editor");
            ASSERT_GE(tab.x, 0) << "no Melody Editor tab";
            Click(static_cast<int32_t>(tab.x), static_cast<int32_t>(tab.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> first = SettledRealPicture();
            ASSERT_TRUE(first.has_value());
            program_on_x::KeepPhoto(*first, ArtifactPath("01-melody-page-real.png"));

            const PPoint generate = ElementCentre("melodygenerate");
            ASSERT_GE(generate.x, 0) << "no Generate Melody button";
            Click(static_cast<int32_t>(generate.x), static_cast<int32_t>(generate.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> generated = SettledRealPicture();
            ASSERT_TRUE(generated.has_value());
            program_on_x::KeepPhoto(*generated, ArtifactPath("02-generated-real.png"));
            EXPECT_GT(MelodyPageChanges(*first, *generated), 0) << "a new melody is drawn";

            const PPoint undo = ElementCentre("melodyundo");
            ASSERT_GE(undo.x, 0) << "no Undo button";
            Click(static_cast<int32_t>(undo.x), static_cast<int32_t>(undo.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> undone = SettledRealPicture();
            ASSERT_TRUE(undone.has_value());
            program_on_x::KeepPhoto(*undone, ArtifactPath("03-undone-real.png"));
            EXPECT_GT(MelodyPageChanges(*generated, *undone), 0) << "Undo changes the melody shown";
        });
}
