// The rubber band on a scripted pointer (its start, its minimum size, its coordinates, a click that never
// becomes a band) and the paint stroke.
#include "editor/timeline/UIRubberBox.h"

#include "framework/PDrawSurface.h"
#include "tests/support/PixelTable.h"
#include "tests/ui/window/MouseSuite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct RubberBand : MouseSuite<HeadlessKind>
{
    UIRubberBox band;
    std::vector<std::string> calls;

    UIRubberBox::Callback Recorder()
    {
        return [this](UIRubberBox*, UIRubberBox::RBCommand command, float x1, float y1, float x2, float y2)
        {
            calls.push_back(
                std::to_string(static_cast<int>(command)) + " " + std::to_string(static_cast<int>(x1)) + "," +
                std::to_string(static_cast<int>(y1)) + " " + std::to_string(static_cast<int>(x2)) + "," +
                std::to_string(static_cast<int>(y2)));
        };
    }
};
} // namespace

TEST_F(RubberBand, AReleaseWithoutSidewaysMovementIsNoBand)
{
    Probe* probe = AddProbe(PRect(20, 10, 180, 90), UI_REQUIRES_MOUSE_DOWN_EVENTS, "lane");
    bool shown = true;
    probe->onDown = [&](PPoint where)
    {
        const PRect bounds = probe->GetFrame();
        shown = band.Track(&where, &bounds, window, probe, Recorder());
    };
    // Straight down, then released: no horizontal movement.
    StartScript({{20000, Event(KitEventType::MouseMoved, 50, 60)}, {40000, Button(false, 50, 60)}});
    Feed(Button(true, 50, 30));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(band.IsIdle());
}

TEST_F(RubberBand, CornersAreRelativeToTheBoundsAndNeverCloserThanEightPixels)
{
    Probe* probe = AddProbe(PRect(20, 10, 180, 90), UI_REQUIRES_MOUSE_DOWN_EVENTS, "lane");
    bool shown = false;
    probe->onDown = [&](PPoint where)
    {
        const PRect bounds = probe->GetFrame();
        shown = band.Track(&where, &bounds, window, probe, Recorder());
    };
    StartScript({{20000, Event(KitEventType::MouseMoved, 52, 31)},
                 {40000, Event(KitEventType::MouseMoved, 90, 70)},
                 {60000, Event(KitEventType::MouseMoved, 30, 20)},
                 {80000, Button(false, 30, 20)}});
    Feed(Button(true, 50, 30));
    EXPECT_TRUE(shown);
    // Begin at the press (x 50 is 30 from the bounds' left edge) with the band 8 x 8; a move within 8
    // pixels of the start keeps it at 8; later moves follow the mouse; End with the last corners.
    EXPECT_EQ(calls, (std::vector<std::string>{"0 30,30 38,38", "1 30,30 38,38", "1 30,30 70,70",
                                               "1 30,30 10,20", "2 30,30 10,20"}));
    EXPECT_TRUE(band.IsIdle());
}

TEST(StrokePath, DrawsOnlyWhenVisibleWithTwoPoints)
{
    StrokePath stroke;
    stroke.colour = 0xFFFF9600;
    PDrawSurface surface = MakeSurface(20, 20, 0xFF000000);
    stroke.AddPoint(2, 2);
    stroke.visible = true;
    stroke.Draw(&surface);
    EXPECT_EQ(surface.PixelAt(2, 2), 0xFF000000u);
    EXPECT_EQ(stroke.AddPoint(12, 2), 2);
    stroke.visible = false;
    stroke.Draw(&surface);
    EXPECT_EQ(surface.PixelAt(6, 2), 0xFF000000u);
    stroke.visible = true;
    stroke.Draw(&surface);
    EXPECT_EQ(surface.PixelAt(6, 2), 0xFFFF9600u);
}
