// The melody editor page in the program's real window on a virtual screen: the tab opens, "Generate Melody"
// draws another melody, Undo brings the first one back, and Preview plays until it is pressed again. The
// melody is seeded from the clock, so the real window is compared with itself from step to step, not with a
// second program.
#include "tests/standalone/WindowTwins.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    // The pixels that differ in a small square around a point (a button's face).
    static int32_t MelodyButtonChanges(const XwdImage& a, const XwdImage& b, PPoint centre)
    {
        int32_t count = 0;
        const auto cx = static_cast<int32_t>(centre.x);
        const auto cy = static_cast<int32_t>(centre.y);
        for (int32_t y = std::max(0, cy - 6); y <= cy + 6 && y < std::min(a.height, b.height); ++y)
            for (int32_t x = std::max(0, cx - 6); x <= cx + 6 && x < std::min(a.width, b.width); ++x)
                if ((a.At(x, y) | 0xFF000000u) != (b.At(x, y) | 0xFF000000u)) ++count;
        return count;
    }
    static constexpr int32_t kMelodyRestX = 880;

    // The melody page's scroll bar and its thumb, as the headless twin lays them out (the real window's
    // layout is the same).
    struct melody_bar_frames
    {
        PRect bar;
        PRect thumb;
    };
    static UIElement* MelodyShownNamed(UIElement* element, const char* name)
    {
        if (element == nullptr || element->HideCount() > 0) return nullptr;
        if (element->GetName() != nullptr && std::string(element->GetName()) == name) return element;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIElement* found = MelodyShownNamed(element->ChildAt(i), name)) return found;
        return nullptr;
    }
    melody_bar_frames MelodyBarFrames()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                melody_bar_frames frames;
                if (!window->LockWindow()) return frames;
                auto* group =
                    dynamic_cast<UIScrollGroup*>(MelodyShownNamed(window->GetRootElement(), "scrollg"));
                if (UIScrollbar* bar = group != nullptr ? group->GetScrollbar(false) : nullptr)
                {
                    frames.bar = bar->GetFrame();
                    frames.thumb = bar->GetThumbRect();
                }
                window->UnlockWindow();
                return frames;
            });
    }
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
            // Undo was greyed out with nothing to undo; the real window shows it enabled now.
            EXPECT_GT(MelodyButtonChanges(*first, *generated, undo), 0) << "the Undo button is drawn anew";
            Click(static_cast<int32_t>(undo.x), static_cast<int32_t>(undo.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> undone = SettledRealPicture();
            ASSERT_TRUE(undone.has_value());
            program_on_x::KeepPhoto(*undone, ArtifactPath("03-undone-real.png"));
            EXPECT_GT(MelodyPageChanges(*generated, *undone), 0) << "Undo changes the melody shown";
            EXPECT_EQ(MelodyButtonChanges(*first, *undone, undo), 0) << "Undo is greyed out again";

            // Preview holds its button down while the melody plays; a second press stops it.
            const PPoint preview = ElementCentre("Preview");
            ASSERT_GE(preview.x, 0) << "no Preview button";
            Click(static_cast<int32_t>(preview.x), static_cast<int32_t>(preview.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> playing = SettledRealPicture();
            ASSERT_TRUE(playing.has_value());
            program_on_x::KeepPhoto(*playing, ArtifactPath("04-preview-real.png"));
            EXPECT_GT(MelodyButtonChanges(*undone, *playing, preview), 0)
                << "the Preview button is held down";
            Click(static_cast<int32_t>(preview.x), static_cast<int32_t>(preview.y));
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> stopped = SettledRealPicture();
            ASSERT_TRUE(stopped.has_value());
            program_on_x::KeepPhoto(*stopped, ArtifactPath("05-stopped-real.png"));
            EXPECT_EQ(MelodyButtonChanges(*undone, *stopped, preview), 0)
                << "Stop releases the Preview button";

            // The scroll bar's thumb end dragged halfway in zooms the melody in.
            const melody_bar_frames whole = MelodyBarFrames();
            ASSERT_GT(whole.thumb.Width(), 100.0f) << "no scroll bar under the melody";
            const auto barY = static_cast<int32_t>(std::floor((whole.bar.top + whole.bar.bottom) / 2));
            const auto end = static_cast<int32_t>(whole.thumb.right) - 6;
            Drag(end, barY, end - static_cast<int32_t>(whole.thumb.Width() / 2), barY);
            MoveTo(kMelodyRestX, static_cast<int32_t>(tab.y));
            const std::optional<XwdImage> zoomed = SettledRealPicture();
            ASSERT_TRUE(zoomed.has_value());
            program_on_x::KeepPhoto(*zoomed, ArtifactPath("06-zoomed-real.png"));
            EXPECT_GT(MelodyPageChanges(*stopped, *zoomed), 0) << "the zoomed melody is drawn";
        });
}
