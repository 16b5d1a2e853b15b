#include "ui/toolkit/UIDropTarget.h"

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct DropTargetTest : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
};

// A pixel of the hatching: on a stripe one unit in from the top-left corner.
uint32_t HatchPixel(UIDropTarget& target)
{
    PDrawSurface s = WindowCanvas(40, 20);
    target.SetFrame(PRect(0, 0, 40, 20));
    target.Draw(&s);
    return s.PixelAt(1, 1);
}

TEST_F(DropTargetTest, TheHatchingFollowsTheDraggedMessageAndEveryDropReachesTheHook)
{
    UIDropTarget target(nullptr, FourCC("aaaa"));
    EXPECT_EQ(target.Flags(), 0x4Au | UI_SHOW_HELP_TEXT);
    EXPECT_EQ(target.HelpText(), "Drop Target");
    target.SetDropType(1, FourCC("bbbb"));
    target.SetDropType(2, FourCC("cccc"));
    target.SetDropType(3, FourCC("dddd"));
    const uint32_t idle = HatchPixel(target);

    PMessage second(FourCC("bbbb")), other(FourCC("zzzz"));
    struct step
    {
        UITransitMode mode;
        PMessage* message;
        int32_t state;
    };
    const step steps[] = {
        {UI_TRANSIT_ENTERED, &second, 1}, {UI_TRANSIT_INSIDE, &second, 1},  {UI_TRANSIT_EXITED, &second, 0},
        {UI_TRANSIT_ENTERED, &other, 2},  {UI_TRANSIT_ENTERED, nullptr, 2}, {UI_TRANSIT_EXITED, nullptr, 2},
        {UI_TRANSIT_EXITED, &other, 0},
    };
    for (const step& s : steps)
    {
        target.MouseMoved(PPoint(3, 3), s.mode, s.message);
        EXPECT_EQ(target.GetDragState(), s.state) << &s - steps;
        const uint32_t hatch = HatchPixel(target);
        const uint32_t red = (hatch >> 16) & 0xFF, green = (hatch >> 8) & 0xFF;
        switch (s.state)
        {
        case 0:
            EXPECT_EQ(hatch, idle) << &s - steps;
            break;
        case 1:
            EXPECT_GT(green, red) << "green " << &s - steps;
            break;
        default:
            EXPECT_GT(red, green) << "red " << &s - steps;
            break;
        }
    }

    // A message the target refuses is still handed over, and the drop ends the drag.
    std::vector<uint32_t> dropped;
    target.SetMessageDroppedHook([&](UIElement* e, PMessage* m)
                                 { dropped.push_back(e == &target ? m->what : 0); });
    target.MouseMoved(PPoint(3, 3), UI_TRANSIT_ENTERED, &other);
    target.MessageDropped(PPoint(3, 3), &other);
    EXPECT_EQ(target.GetDragState(), 0);
    EXPECT_EQ(dropped, std::vector<uint32_t>{FourCC("zzzz")});
}

TEST_F(DropTargetTest, TheToggleFlipsOnAPressCallsItsFunctionsAndShowsTheHelp)
{
    TestWindow window;
    std::string calls;
    {
        UIDropTarget toggle;
        window.Adopt(&toggle);
        EXPECT_EQ(toggle.DropType(0), FourCC("DRph"));
        toggle.activated = [&](UIDropTarget*) { calls += "on "; };
        toggle.deactivated = [&](UIDropTarget*, bool byUser) { calls += byUser ? "off " : "gone "; };
        toggle.MouseDown(PPoint(2, 3), 1, 1, 0);
        EXPECT_EQ(toggle.Active(), 1);
        toggle.MouseDown(PPoint(2, 3), 1, 1, 0);
        toggle.SetActive(0);
        toggle.SetActive(1);
        ASSERT_EQ(window.helpShown.size(), 2u);
        EXPECT_EQ(window.helpShown[0].text, "Drop Target");
        EXPECT_EQ(window.helpShown[0].point, PPoint(2, 3));

        const float line = PFontManager::Get()->GetLineHeight();
        toggle.CalculateLimits();
        EXPECT_EQ(toggle.PreferredWidth(), line);
        EXPECT_EQ(toggle.MaxHeight(), line);
        EXPECT_EQ(toggle.MinWidth(), line);
        window.root = nullptr;
    }
    // Going away while on turns it off, saying so.
    EXPECT_EQ(calls, "on off on gone ");
}

TEST_F(DropTargetTest, TheTextFormMeasuresItsTextAndDraws)
{
    UIDropTarget target("Drop a phrase here", FourCC("PHRs"));
    target.CalculateLimits();
    int32_t width = 0;
    target.TextBlock()->GetSize(&width, nullptr);
    EXPECT_EQ(target.PreferredWidth(), PFontManager::ScaleSize(2.5f) + width);
    EXPECT_EQ(target.PreferredHeight(), PFontManager::Get()->GetLineHeight());
    EXPECT_EQ(target.MinWidth(), target.PreferredWidth());

    PDrawSurface canvas = WindowCanvas(140, 100);
    PMessage accepted(FourCC("PHRs")), refused(FourCC("none"));
    float top = 2;
    for (PMessage* dragged : {static_cast<PMessage*>(nullptr), &accepted, &refused})
    {
        UIDropTarget shown("Drop a phrase here", FourCC("PHRs"));
        shown.CalculateLimits();
        shown.SetFrame(PRect(2, top, 138, top + 24));
        if (dragged != nullptr) shown.MouseMoved(PPoint(3, top + 3), UI_TRANSIT_ENTERED, dragged);
        canvas.SetClip(shown.GetFrame());
        shown.Draw(&canvas);
        top += 26;
    }
    UIDropTarget toggle;
    toggle.SetActive(1);
    toggle.CalculateLimits();
    toggle.SetFrame(PRect(2, top, 2 + toggle.PreferredWidth(), top + toggle.PreferredHeight()));
    canvas.SetClip(toggle.GetFrame());
    toggle.Draw(&canvas);
    canvas.SetClip(canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "drop_target"));
}

} // namespace
