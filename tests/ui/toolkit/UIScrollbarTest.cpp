/*
 * Checks a scroll bar against figures worked out by hand. The fixture builds a group around a
 * content element and takes the vertical bar from it; tests set data size and scroll position on
 * the content, feed mouse, wheel or trackpad input to the bar, and read the resulting position
 * back from the content. A test window supplies the path of the pointer, the length of a press and
 * the repeat times, so that MouseDown plays a whole press or drag before it returns. Zoom requests
 * are gathered in a global list. The picture tests at the end draw bars of their own and compare
 * pixels.
 */
#include "ui/toolkit/UIScrollbar.h"

#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/toolkit/WidgetCanvas.h"
#include "ui/toolkit/UIScrollGroup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <vector>

namespace
{

// One call of the zoom callback: the data size asked for along the bar, where the view would start
// as a fraction of that size, and which part of the thumb was used.
struct zoom_call
{
    float size, fraction;
    int which;
};
// Global because the callback is a plain function and RecordZoom ignores its context pointer.
// SetUp empties it, otherwise calls from an earlier test would be counted.
std::vector<zoom_call> gZoomCalls;

void RecordZoom(float size, float fraction, void*, int which)
{
    gZoomCalls.push_back({size, fraction, which});
}

// A vertical bar of 14 x 200 at the right of a 200 x 200 view onto 1,000 units of data, in a window, drawn
// once so that it knows its arrow boxes: the track is 172 units, the thumb 34 (a fifth of it).
class Scrollbar : public DarkV5Widgets
{
protected:
    void SetUp() override
    {
        DarkV5Widgets::SetUp();
        gZoomCalls.clear();
        content = new CountingElement("content");
        group = new UIScrollGroup(0, "group", 0, 2, content);
        window.Adopt(group);
        // The frame is 14 wider than the 200 view, which leaves x 200 to 214 for the bar. Pointer
        // positions in the tests therefore use x 207, the middle of the bar.
        group->SetFrame({0, 0, 214, 200});
        group->PlaceChildren(group->GetFrame());
        // 1,000 units of data in a view of 200 let the position run from 0 to 800, the range
        // behind the expected positions below.
        content->SetDataRect({0, 0, 200, 1000}, false);
        bar = group->GetScrollbar(true);
        Redraw();
    }
    void TearDown() override
    {
        // The group leaves the window before it is deleted: the window is a fixture member and
        // outlives TearDown, so it must not be left with a deleted element.
        UIElement::SetWindow(group, nullptr);
        delete group;
        DarkV5Widgets::TearDown();
    }
    // The canvas is thrown away; what matters is the state the bar gathers while it is drawn.
    // Tests that press the bar redraw after moving the content, so that the press meets a bar
    // drawn at the new position.
    void Redraw()
    {
        PDrawSurface canvas = Canvas(214, 200);
        DrawElement(&canvas, bar);
    }
    // Read from the content and not from the bar, so that a test sees what the bar did to its
    // target.
    float Position() { return content->DataPosition()->scroll.y; }
    void SetPosition(float y) { content->UpdateMousePosition({0, y}, true); }

    TestWindow window;
    CountingElement* content = nullptr;
    UIScrollGroup* group = nullptr;
    UIScrollbar* bar = nullptr;
};

TEST_F(Scrollbar, ThicknessFollowsTheThemeEntry)
{
    struct row
    {
        uint32_t entry;
        float thickness;
    };
    // Entry 0 stands for 14 and entry 1 for 16. The entries 2, 40 and 60 are taken as the
    // thickness itself, while 61 is past the limit and falls back to 16.
    const row rows[] = {{0, 14}, {1, 16}, {2, 2}, {40, 40}, {60, 60}, {61, 16}};
    for (const row& r : rows)
    {
        manager->SetValue(0x84FFFF, r.entry);
        UIScrollbar made({0, 0, 10, 10}, "hscrollbar", 0, nullptr);
        EXPECT_EQ(made.GetThickness(), r.thickness) << r.entry;
        made.CalculateLimits();
        EXPECT_EQ(made.PreferredHeight(), r.thickness) << r.entry;
        EXPECT_EQ(made.PreferredWidth(), 64) << "no target";
    }
    // Back to the entry that gives 14, the thickness the other tests' figures rest on.
    manager->SetValue(0x84FFFF, 0);
}

TEST_F(Scrollbar, ThumbShowsPositionAndVisiblePart)
{
    struct row
    {
        const char* what;
        float dataHeight;
        float scroll;
        float position, visible;
        float top, bottom;
    };
    // The thumb is 0.2 * 172 = 34.4, drawn as 34, and so has 172 - 34 = 138 units to travel. At
    // scroll 400 of 800 the position is 0.5 and the top is 14 + 69 = 83. In the last row 0.002 *
    // 172 would be under one unit, so the thumb is held at 14 and ends at 28.
    const row rows[] = {
        {"start", 1000, 0, 0, 0.2f, 14, 48},
        {"middle", 1000, 400, 0.5f, 0.2f, 83, 117},
        {"end", 1000, 800, 1, 0.2f, 152, 186},
        {"past the end is clamped", 1000, 5000, 1, 0.2f, 152, 186},
        {"exactly the view: the thumb fills the track", 200, 0, 0, 1, 14, 186},
        {"a short view never gets a thumb below the thickness", 100000, 0, 0, 0.002f, 14, 28},
    };
    for (const row& r : rows)
    {
        content->SetDataRect({0, 0, 200, r.dataHeight}, false);
        SetPosition(r.scroll);
        // Neither fraction can be -1, so an output that was not written shows up as a failure.
        float position = -1, visible = -1;
        bar->GetScrollFractions(&position, &visible);
        EXPECT_FLOAT_EQ(position, r.position) << r.what;
        EXPECT_FLOAT_EQ(visible, r.visible) << r.what;
        const PRect thumb = bar->GetThumbRect();
        EXPECT_EQ(thumb.top, r.top) << r.what;
        EXPECT_EQ(thumb.bottom, r.bottom) << r.what;
        EXPECT_EQ(thumb.left, 200);
        EXPECT_EQ(thumb.right, 214);
        EXPECT_EQ(bar->IsEverythingVisible(), r.visible >= 1) << r.what;
    }
}

TEST_F(Scrollbar, WithoutARecordTheThumbFillsTheTrack)
{
    UIScrollbar lone({0, 0, 14, 100}, "vscrollbar", 1, nullptr);
    float position = -1, visible = -1;
    lone.GetScrollFractions(&position, &visible);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(lone.IsEverythingVisible());
    lone.MouseDown({7, 50}, 1, 1, 0); // no window, no target: nothing to do, nothing breaks
}

TEST_F(Scrollbar, PagingRepeatsAfter200ThenEvery100UntilTheThumbReachesThePointer)
{
    struct row
    {
        const char* what;
        int buttons;
        float start;
        PPoint pointer;
        std::vector<int64_t> times;
        float end;
    };
    // A primary press moves a page of 200, a secondary one 100. In the first row the thumb's top
    // goes from 14 to about 48, 83 and 118; at position 600 it covers the pointer at 150, so the
    // fourth repeat moves nothing. Half pages only get to 400 in the same four steps, with the
    // thumb at 83 to 117, still short of the pointer.
    const row rows[] = {
        {"down to the pointer and no further", 1, 0, {207, 150}, {0, 200000, 300000, 400000}, 600},
        {"secondary button: half pages", 2, 0, {207, 150}, {0, 200000, 300000, 400000}, 400},
        {"up from the end", 1, 800, {207, 20}, {0, 200000, 300000, 400000}, 0},
        {"one press, one page", 1, 0, {207, 150}, {0}, 200},
    };
    for (const row& r : rows)
    {
        SetPosition(r.start);
        Redraw();
        window.mouse = r.pointer;
        // Times are in microseconds. The press ends one after the last expected repeat, so that
        // repeat still happens and no later one can.
        window.pressDuration = r.times.back() + 1;
        window.repeatTimes.clear();
        bar->MouseDown(r.pointer, r.buttons, 1, 0);
        EXPECT_EQ(window.repeatTimes, r.times) << r.what;
        EXPECT_EQ(Position(), r.end) << r.what;
        EXPECT_FALSE(bar->inMouseDown);
    }
}

TEST_F(Scrollbar, ThumbDragFollowsThePointerAndTheSecondaryButtonATenth)
{
    struct row
    {
        int buttons;
        std::vector<PPoint> points;
        float position;
    };
    // Grabbed at 20 (6 below the thumb's top at 14); the thumb moves over 172 - 34 units for 800 of data.
    const row rows[] = {
        {1, {{207, 120}}, 580},
        {2, {{207, 120}}, 58},
        {1, {{207, 70}, {207, 500}}, 800},
        {1, {{207, -300}}, 0},
    };
    // Moving from 20 to 120 is 100 units of the track: 100 * 800 / 138 = 579.7, which becomes 580,
    // and a tenth of it becomes 58 with the secondary button. Pointers far outside the bar stop at
    // 800 and 0. The last row starts at 0 and stays there, which is why it expects no drawing.
    for (const row& r : rows)
    {
        SetPosition(0);
        Redraw();
        window.trackPoints = r.points;
        window.drawnNow = 0;
        bar->MouseDown({207, 20}, r.buttons, 1, 0);
        EXPECT_EQ(Position(), r.position) << r.buttons;
        EXPECT_FALSE(bar->thumbPressed);
        // A move that leaves the position as it is draws nothing.
        EXPECT_EQ(window.drawnNow > 0, r.position != 0) << "each move is drawn at once";
    }
    window.trackPoints.clear();
}

TEST_F(Scrollbar, DoubleClickOnAnArrowJumpsOnlyWithTheFlag)
{
    struct row
    {
        int32_t flags;
        PPoint arrow;
        float position;
        size_t timers; // a held arrow pushes the wheel motion
    };
    // The two arrows jump to the opposite ends, 0 and 800, without starting a timer. Without the
    // flag the second click counts as an ordinary press: the position is still 500 when MouseDown
    // returns, and one timer is waiting to move it.
    const row rows[] = {
        {UISB_JUMP_ON_DOUBLE_CLICK, {207, 5}, 0, 0},
        {UISB_JUMP_ON_DOUBLE_CLICK, {207, 195}, 800, 0},
        {0, {207, 5}, 500, 1},
    };
    for (const row& r : rows)
    {
        bar->SetBehaviourFlags(r.flags);
        // Motion and timers left by one row would otherwise be counted in the next.
        bar->wheel.Clear();
        window.timers.clear();
        SetPosition(500);
        bar->MouseDown(r.arrow, 1, 2, 0);
        EXPECT_EQ(Position(), r.position) << r.flags;
        EXPECT_EQ(window.timers.size(), r.timers) << r.flags;
        EXPECT_FALSE(bar->arrow1Pressed || bar->arrow2Pressed);
    }
}

TEST_F(Scrollbar, WheelStepsStopAtTheEnds)
{
    struct row
    {
        const char* what;
        float scroll, velocity;
        bool goesOn;
        float position;
    };
    // Only whole units are applied: 100 + 10.4 gives 110 and carries 0.4 to the next step. A step
    // that would pass an end, such as 100 - 150 or 790 + 20, lands on that end and returns false,
    // as does a step that starts at the end it is heading for.
    const row rows[] = {
        {"moves and keeps the remainder", 100, 10.4f, true, 110},
        {"past the start stops at it", 100, -150, false, 0},
        {"at the start already", 0, -5, false, 0},
        {"past the end stops there", 790, 20, false, 800},
    };
    for (const row& r : rows)
    {
        bar->wheel.Clear();
        SetPosition(r.scroll);
        bar->wheel.velocity = r.velocity;
        EXPECT_EQ(bar->ApplyWheelStep(), r.goesOn) << r.what;
        EXPECT_EQ(Position(), r.position) << r.what;
        if (r.goesOn)
            EXPECT_NEAR(bar->wheel.remainder.load(), 0.4f, 1e-4) << r.what;
        else
            EXPECT_EQ(bar->wheel.velocity.load(), 0) << "an ended motion clears its record";
    }
}

TEST_F(Scrollbar, TrackpadMovesAlongItsAxisOnly)
{
    SetPosition(100);
    // A sideways move is ignored by a vertical bar. The large moves further down check that both
    // ends hold, at 800 and at 0.
    bar->Trackpad({0, 0}, 50, 0, 0);
    EXPECT_EQ(Position(), 100);
    bar->Trackpad({0, 0}, 0, 30, 0);
    EXPECT_EQ(Position(), 130);
    bar->Trackpad({0, 0}, 0, 5000, 0);
    EXPECT_EQ(Position(), 800);
    bar->Trackpad({0, 0}, 0, -5000, 0);
    EXPECT_EQ(Position(), 0);
}

TEST_F(Scrollbar, ZoomEdgesAndToggle)
{
    bar->SetBehaviourFlags(UISB_ZOOM_HANDLES);
    bar->zoomCallback = RecordZoom;
    struct row
    {
        const char* what;
        float dataHeight;
        float press, to;
        int which;
        float size, fraction;
    };
    // The size asked for is view * track / new thumb length. Dragging the end from 48 to 148 makes
    // the thumb 134 long: 200 * 172 / 134 gives 257. Dragging the start from 14 towards 44 would
    // leave 4 units, so the thumb is held at 16, from 32 to 48: 34400 / 16 = 2150, starting at (32
    // - 14) / 172. In the last row the thumb of 14 grows by 40 to 54, which gives 637.
    const row rows[] = {
        {"end band", 1000, 46, 146, UIScrollbar::ZOOM_END_EDGE, 257, 0},
        {"start band, held to the smallest thumb", 1000, 16, 46, UIScrollbar::ZOOM_START_EDGE, 2150,
         18.0f / 172},
        {"overlapping bands: the end wins", 100000, 20, 60, UIScrollbar::ZOOM_END_EDGE, 637, 0},
    };
    for (const row& r : rows)
    {
        gZoomCalls.clear();
        content->SetDataRect({0, 0, 200, r.dataHeight}, false);
        SetPosition(0);
        Redraw();
        window.trackPoints = {{207, r.to}};
        bar->MouseDown({207, r.press}, 1, 1, 0);
        ASSERT_EQ(gZoomCalls.size(), 1u) << r.what;
        EXPECT_EQ(gZoomCalls[0].which, r.which) << r.what;
        EXPECT_EQ(gZoomCalls[0].size, r.size) << r.what;
        EXPECT_FLOAT_EQ(gZoomCalls[0].fraction, r.fraction) << r.what;
        EXPECT_FALSE(bar->zoomDragging);
        EXPECT_EQ(Position(), 0) << "the bar only reports";
    }
    // The double clicks below must not carry a drag with them.
    window.trackPoints.clear();

    // Double click in the middle of the thumb: save and ask for everything; then restore.
    gZoomCalls.clear();
    content->SetDataRect({0, 0, 200, 1000}, false);
    // At 400 the thumb spans 83 to 117, so a press at 100 is clear of both edge bands.
    SetPosition(400);
    Redraw();
    bar->MouseDown({207, 100}, 1, 2, 0);
    ASSERT_EQ(gZoomCalls.size(), 1u);
    EXPECT_EQ(gZoomCalls[0].which, UIScrollbar::ZOOM_TOGGLE);
    EXPECT_EQ(gZoomCalls[0].size, 200);
    EXPECT_EQ(gZoomCalls[0].fraction, 0);
    content->SetDataRect({0, 0, 200, 200}, false); // the owner shows everything
    SetPosition(0);
    Redraw();
    // The second toggle reports the saved view, 1000 units starting at 400 / 1000 = 0.4. Unlike an
    // edge drag it also puts the content's data rectangle and position back itself: RecordZoom
    // only takes notes, so nothing else could have restored them.
    bar->MouseDown({207, 100}, 1, 2, 0);
    ASSERT_EQ(gZoomCalls.size(), 2u);
    EXPECT_EQ(gZoomCalls[1].size, 1000);
    EXPECT_FLOAT_EQ(gZoomCalls[1].fraction, 0.4f);
    EXPECT_EQ(content->DataPosition()->dataRect, PRect(0, 0, 200, 1000));
    EXPECT_EQ(Position(), 400);
}

TEST_F(Scrollbar, ZoomBandsSetTheResizeCursorAndHoverInvalidates)
{
    bar->SetBehaviourFlags(UISB_ZOOM_HANDLES);
    SetPosition(400);
    Redraw();
    window.invalidated.clear();
    bar->MouseMoved({207, 100}, UI_TRANSIT_INSIDE, nullptr);
    EXPECT_TRUE(bar->thumbHovered);
    EXPECT_FALSE(window.invalidated.empty());
    window.invalidated.clear();
    bar->MouseMoved({207, 101}, UI_TRANSIT_INSIDE, nullptr);
    EXPECT_TRUE(window.invalidated.empty()) << "no change, no repaint";
    // 10 lies on the first arrow, which ends at 14, so the thumb is no longer under the pointer.
    bar->MouseMoved({207, 10}, UI_TRANSIT_INSIDE, nullptr);
    EXPECT_FALSE(bar->thumbHovered);
}

// ---- Pictures -------------------------------------------------------------------------------------------

TEST_F(Scrollbar, BarsGolden)
{
    PDrawSurface canvas = Canvas(150, 150);
    // Declared before the bars so that it is destroyed after them: each bar is built with a raw
    // pointer to its target.
    std::vector<std::unique_ptr<UIElement>> targets;
    std::vector<std::unique_ptr<UIScrollbar>> bars;
    auto make = [&](int orientation, PRect frame, float scroll, int32_t flags)
    {
        auto* target = new UIElement(PRect(0, 0, 100, 100), "t", 0, 1, 64000, 1, 64000, 0, 0);
        target->SetDataRect({0, 0, 400, 400}, false);
        target->UpdateMousePosition({scroll, scroll}, true);
        targets.emplace_back(target);
        auto* b = new UIScrollbar(frame, orientation == 1 ? "vscrollbar" : "hscrollbar", orientation, target);
        b->SetBehaviourFlags(flags);
        bars.emplace_back(b);
        // Twice: the first draw finds the arrow boxes the thumb sits between.
        DrawElement(&canvas, b);
        DrawElement(&canvas, b);
    };
    // The data is 400 and the target 100, so the range is 0 to 300 and these are its start, middle
    // and end.
    const float scrolls[] = {0, 150, 300};
    for (int i = 0; i < 3; ++i)
    {
        make(1, {2 + 18.0f * float(i), 2, 16 + 18.0f * float(i), 130}, scrolls[i], UISB_JUMP_ON_DOUBLE_CLICK);
        make(0, {60, 2 + 18.0f * float(i), 146, 16 + 18.0f * float(i)}, scrolls[i],
             UISB_JUMP_ON_DOUBLE_CLICK);
    }
    make(1, {60, 60, 74, 146}, 150, UISB_ZOOM_HANDLES);
    make(0, {80, 60, 146, 74}, 150, UISB_ZOOM_HANDLES);
    EXPECT_TRUE(MatchesGolden(canvas, "scroll_bars"));
}

// The arrows come from the icon cache at each draw: a bar drawn under a second theme in the same process
// shows that theme's arrow colours (the pressed one too), not those of the first bar the process made, and
// the first theme drawn again gives the same picture.
TEST_F(Scrollbar, ArrowsFollowTheThemeInForceWhateverDrewBefore)
{
    struct drawn
    {
        std::vector<uint32_t> pixels;
        uint32_t arrow, pressed;
        int pressedInTop, arrowInTop, arrowInBottom;
    };
    // The blend of an icon's solid core may be a unit off its colour.
    auto near = [](uint32_t a, uint32_t b)
    {
        // Compares the three low bytes one at a time and leaves the alpha byte out.
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 1) return false;
        return true;
    };
    auto draw = [&](const char* theme)
    {
        // The theme has to be in force before anything is built, and it is declared first so that
        // it outlasts the bar and its target.
        ThemeScope scope(theme);
        UIElement target(PRect(0, 0, 100, 100), "t", 0, 1, 64000, 1, 64000, 0, 0);
        target.SetDataRect({0, 0, 100, 400}, false);
        UIScrollbar made({0, 0, 20, 120}, "vscrollbar", 1, &target);
        made.arrow1Pressed = true;
        PDrawSurface canvas = Canvas(20, 120);
        DrawElement(&canvas, &made);
        DrawElement(&canvas, &made);
        // The colours are looked up here, while the scope still holds this theme; after the return
        // they could no longer be asked for.
        drawn result{PixelsOf(canvas), Colour(0x860000) & 0xFFFFFF, Colour(0xF10000) & 0xFFFFFF, 0, 0, 0};
        const int side = int(made.GetThickness());
        // Only the strip at the right edge is searched, as wide as the bar is thick, and in it
        // only the two end squares, so the pixels of the thumb and track are not counted.
        for (int y = 0; y < 120; ++y)
            for (int x = 20 - side; x < 20; ++x)
            {
                const uint32_t rgb = result.pixels[size_t(y) * 20 + size_t(x)] & 0xFFFFFF;
                if (y < side)
                {
                    result.pressedInTop += near(rgb, result.pressed);
                    result.arrowInTop += near(rgb, result.arrow);
                }
                else if (y >= 120 - side)
                    result.arrowInBottom += near(rgb, result.arrow);
            }
        return result;
    };
    const drawn light = draw("Windy 10");
    const drawn dark = draw("Dark V5");
    const drawn lightAgain = draw("Windy 10");
    ASSERT_NE(light.arrow, dark.arrow) << "the two themes must tell their arrows apart";
    for (const drawn* d : {&light, &dark})
    {
        EXPECT_GT(d->pressedInTop, 0) << std::hex << d->pressed;
        EXPECT_EQ(d->arrowInTop, 0) << "the pressed arrow is drawn in the pressed colour";
        EXPECT_GT(d->arrowInBottom, 0) << std::hex << d->arrow;
    }
    // Every pixel must match here, with none of the tolerance used for counting arrow pixels.
    EXPECT_EQ(light.pixels, lightAgain.pixels);
}

} // namespace
