// The ruler and its view on a headless window: coordinates and the cursor, scripted clicks, scrubs, range
// drags, zooms and the wheel, the view's layout rules, and the tracking thread against a position provider.
#include "editor/timeline/UITimeline.h"
#include "editor/TESKEditor.h"
#include "editor/TimelineTheme.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PTime.h"
#include "platform/kit/KeyCodes.h"
#include "tests/editor/phraseeditor/PhraseEditorFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/window/MouseSuite.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UICursor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
// The view fills the 200 x 100 window: a 25-pixel ruler band over a piano roll of 4096 ticks at 32 pixels a
// quarter, behind a 20-pixel margin, so tick t sits at x 21 + t / 8 while unscrolled. Clicks snap to the
// editor's default "pesnap" grid of 64 ticks; range edits to a 64-tick grid.
struct RulerMouse : MouseSuite<HeadlessKind>
{
    TESKEditor main{nullptr, nullptr, nullptr, nullptr};
    UITimelineView* view = nullptr;
    PhraseEditorElement2* roll = nullptr;
    UITimeline* ruler = nullptr;
    PDrawSurface surface;
    bool on = false;
    int32_t start = 0;
    int32_t end = 0;
    int32_t grid = 64;
    int changed = 0;
    int cursorMoves = 0;

    void SetUp() override
    {
        MouseSuite<HeadlessKind>::SetUp();
        PFontManager::Get()->LoadEmbeddedFonts();
        view = new UITimelineView(UITimelineView::kSelectedRange, 0);
        root->AddChild(view, -1);
        view->SetFrame(PRect(0, 0, 200, 100));
        roll = new PhraseEditorElement2(nullptr, 0, EM_DISPLAY);
        view->AddChild(roll, -1);
        roll->SetFrame(PRect(0, 25, 200, 100));
        roll->SetTickRange(0, 4096);
        roll->SetHorizontalZoom(32);
        roll->callbacks.ownPositionSet = [this](PhraseEditorElement2*) { ++cursorMoves; };
        view->SetPhraseEditor(roll);
        view->SetLeftMargin(20);
        ruler = view->ruler.get();
        ruler->rangeOn = &on;
        ruler->rangeStart = &start;
        ruler->rangeEnd = &end;
        ruler->snapGrid = &grid;
        ruler->rangeChanged = [this] { ++changed; };
        surface.Reset(PRect(0, 0, 200, 100));
        Layout();
    }
    void TearDown() override
    {
        platform->SetModifiers(0);
        MouseSuite<HeadlessKind>::TearDown();
    }
    // The view places the editor and the ruler when it draws; under the window's lock, as the window's thread
    // draws, since a zoom animation's last step may still be drawing on the window's timer thread.
    void Layout()
    {
        window->LockWindow();
        view->Draw(&surface);
        window->UnlockWindow();
    }
    kit_event Press(float x, float y, uint32_t modifiers = 0, int32_t clicks = 1)
    {
        platform->SetModifiers(modifiers);
        kit_event event = Button(true, x, y, 1, clicks);
        event.modifiers = modifiers;
        return event;
    }
    // A Ctrl-drag in the upper half from x0 to x1, released there.
    void RangeDrag(float x0, float x1, uint32_t modifiers = key_modifier::kControl)
    {
        StartScript({{20000, Event(KitEventType::MouseMoved, x1, 5)}, {40000, Button(false, x1, 5)}});
        Feed(Press(x0, 5, modifiers));
        Layout();
    }
};

TEST_F(RulerMouse, CoordinatesCursorAndClamping)
{
    EXPECT_EQ(ruler->GetFrame(), PRect(0, 0, 538, 25)); // the editor's full width: 512 + 20 + 6
    EXPECT_FLOAT_EQ(ruler->TickToX(256), 53);
    EXPECT_EQ(ruler->XToTick(53), 256);
    EXPECT_EQ(ruler->XToTick(0), 0);
    const float w = static_cast<float>(ruler->markerHalfWidth);
    ruler->SetPosition(256, false, false);
    EXPECT_EQ(ruler->GetCursorRect(), PRect(53 - w, 25 - 2 * w, 54 + w, 25));
    EXPECT_EQ(roll->positionMarkerTick, 256);
    EXPECT_EQ(cursorMoves, 2); // attaching the editor told it once

    ruler->SetPosition(99999, false, false);
    EXPECT_EQ(ruler->GetPosition(), 4096);
    ruler->SetPosition(-5, false, true);
    EXPECT_EQ(ruler->GetPosition(), 0);
    EXPECT_EQ(roll->positionMarkerTick, 4096); // skipped
    EXPECT_EQ(view->GetPosition(), 0);
}

TEST_F(RulerMouse, MarkerIsDrawnOnlyInsideTheRange)
{
    // Between beat lines: the tip's middle pixel on the last row, black pixels either side.
    ruler->SetPosition(544, false, true);
    Layout();
    const int x = static_cast<int>(ruler->TickToX(544));
    // Blended in: an opaque colour lands within a step of itself.
    EXPECT_NEAR(static_cast<int>(surface.PixelAt(x, 24) & 0xFF),
                static_cast<int>(timeline_theme::Colour(timeline_theme::kPlayhead) & 0xFF), 1);
    EXPECT_NE(surface.PixelAt(x, 24), timeline_theme::Colour(timeline_theme::kBackground));
    EXPECT_EQ(surface.PixelAt(x - 1, 24), 0xFF000000u);
    EXPECT_EQ(surface.PixelAt(x + 1, 24), 0xFF000000u);
    // The editor's range moves past the position: no marker.
    roll->SetTickRange(1024, 4096);
    surface.Reset(PRect(0, 0, 200, 100));
    Layout();
    EXPECT_EQ(surface.PixelAt(x, 24), timeline_theme::Colour(timeline_theme::kBackground));
    // The margin stays clear of the strip.
    EXPECT_EQ(surface.PixelAt(10, 10), 0u);
}

TEST_F(RulerMouse, AClickAwayFromTheCursorJumpsToTheSnappedTick)
{
    StartScript({{30000, Button(false, 117, 20)}});
    Feed(Press(117, 20)); // tick 768, lower half
    EXPECT_EQ(ruler->GetPosition(), 768);
    EXPECT_EQ(roll->positionMarkerTick, 768);
    StartScript({{30000, Button(false, 102, 20)}});
    Feed(Press(102, 20)); // tick 648, 15 pixels from the cursor: snapped to 640
    EXPECT_EQ(ruler->GetPosition(), 640);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 32);

    // Moving before 1.5 s ends the click without zooming.
    StartScript({{500000, Event(KitEventType::MouseMoved, 125, 20)}, {520000, Button(false, 125, 20)}});
    Feed(Press(141, 20));
    EXPECT_EQ(ruler->GetPosition(), 960);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 32);
}

TEST_F(RulerMouse, HoldingAClickStillForOneAndAHalfSecondsZoomsHorizontally)
{
    // Held 1.6 s at x 121, then 50 pixels to the right: 150 % of the scale.
    StartScript({{1600000, Event(KitEventType::MouseMoved, 171, 20)}, {1700000, Button(false, 171, 20)}});
    Feed(Press(121, 20));
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 48);
    // Released at 1.4 s: no zoom.
    roll->SetHorizontalZoom(32);
    StartScript({{1400000, Button(false, 121, 20)}});
    Feed(Press(121, 20));
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 32);
}

TEST_F(RulerMouse, GrabbingTheCursorScrubs)
{
    ruler->SetPosition(256, false, false);
    // Within 12 pixels of the cursor (x 53): the cursor follows the mouse without snapping.
    StartScript({{20000, Event(KitEventType::MouseMoved, 80, 20)},
                 {40000, Event(KitEventType::MouseMoved, 101, 20)},
                 {60000, Button(false, 101, 20)}});
    Feed(Press(60, 20));
    EXPECT_EQ(ruler->GetPosition(), 640);
    EXPECT_EQ(roll->positionMarkerTick, 640);
    EXPECT_EQ(ruler->follow, 1);
}

// The scrub starts silent and sounds each note whose start the cursor passes, once.
TEST_F(RulerMouse, AScrubSoundsTheNotesTheCursorPasses)
{
    auto phrase = MakeInstance(0, 1024, {{200, 64, 60}, {400, 64, 62}, {500, 64, 64}, {700, 64, 65}});
    roll->AddPhraseInstance(phrase.get());
    BasicChord chord("tmp");
    roll->SetChord(&chord);
    Scale scale("tmp", 0, nullptr);
    scale.SetMajor();
    roll->SetScale(scale);
    std::string heard;
    roll->previewOutput =
        [&](const std::vector<PhraseEditorAuditionNote>& notes, const PhraseEditorPreviewSource&)
    {
        if (notes.empty()) heard += " stop";
        for (const PhraseEditorAuditionNote& note : notes)
            heard += " " + std::to_string(note.pitch);
    };
    ruler->SetPosition(256, false, false);
    // From tick 312 over 472 to 640.
    StartScript({{20000, Event(KitEventType::MouseMoved, 80, 20)},
                 {40000, Event(KitEventType::MouseMoved, 101, 20)},
                 {60000, Button(false, 101, 20)}});
    Feed(Press(60, 20));
    EXPECT_EQ(heard, " stop 62 64");
    roll->ClearPhraseInstances();
}

TEST_F(RulerMouse, CtrlDragDrawsAndEditsTheSelectedRange)
{
    RangeDrag(61, 141); // ticks 320 to 960
    EXPECT_TRUE(on);
    EXPECT_EQ(start, 320);
    EXPECT_EQ(end, 960);
    EXPECT_GT(changed, 0);

    // Dragging the end edge left past the start turns it into a start-edge drag; the end stays.
    RangeDrag(141, 41); // tick 160 snaps up to 192
    EXPECT_EQ(start, 192);
    EXPECT_EQ(end, 960);

    // From inside: the range moves without clamping, keeping its length; on release a start below 0
    // becomes 0.
    RangeDrag(101, 21); // grabbed at tick 640, released at tick 0
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 320);
    EXPECT_TRUE(on);

    // A click that leaves start and end equal switches the range off.
    StartScript({{20000, Button(false, 181, 5)}});
    Feed(Press(181, 5, key_modifier::kControl));
    EXPECT_FALSE(on);
    EXPECT_EQ(start, end);
}

TEST_F(RulerMouse, ShiftCtrlClickOutsideTheRangeMovesTheNearEdgeAtOnce)
{
    on = true;
    start = 512;
    end = 1024;
    int changedAtPress = -1;
    ruler->rangeChanged = [&]
    {
        if (changedAtPress < 0) changedAtPress = static_cast<int>(clock.now - scriptStart);
        ++changed;
    };
    StartScript({{30000, Button(false, 165, 5)}});
    Feed(Press(165, 5, key_modifier::kControl | key_modifier::kShift)); // tick 1152, right of the range
    EXPECT_EQ(changedAtPress, 0);
    EXPECT_EQ(start, 512);
    EXPECT_EQ(end, 1152);
    StartScript({{30000, Button(false, 29, 5)}});
    Feed(Press(29, 5, key_modifier::kControl | key_modifier::kShift)); // tick 64, left of it
    EXPECT_EQ(start, 64);
    EXPECT_EQ(end, 1152);
}

TEST_F(RulerMouse, CursorShapesOverTheRuler)
{
    on = true;
    start = 512;
    end = 1024;
    struct row
    {
        const char* what;
        float x, y;
        uint32_t modifiers;
        CursorShape shape;
    };
    const row rows[] = {{"lower half", 100, 20, 0, CURSOR_ARROW},
                        {"upper half", 100, 5, 0, CURSOR_SIZE_ALL},
                        {"Ctrl at the range's start", 90, 5, key_modifier::kControl, CURSOR_SIZE_WE},
                        {"Ctrl inside the range", 120, 5, key_modifier::kControl, CURSOR_GRAB},
                        {"Ctrl outside the range", 180, 5, key_modifier::kControl, CURSOR_PENCIL}};
    for (const row& r : rows)
    {
        platform->SetModifiers(r.modifiers);
        ruler->MouseMoved(PPoint(r.x, r.y), UI_TRANSIT_INSIDE, nullptr);
        EXPECT_EQ(UICursor::CurrentShape(), r.shape) << r.what;
    }
}

TEST_F(RulerMouse, DraggingInTheUpperHalfZoomsAroundTheAnchor)
{
    // 100 pixels down: 150 % of the scale, the tick under the press (256 at x 53) kept there.
    StartScript({{40000, Event(KitEventType::MouseMoved, 53, 105)}, {80000, Button(false, 53, 105)}});
    Feed(Press(53, 5));
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 48);
    Layout();
    EXPECT_NEAR(ruler->TickToX(256), 53, 1);
    // Never below 16 pixels a quarter.
    StartScript({{40000, Event(KitEventType::MouseMoved, 53, -195)}, {80000, Button(false, 53, -195)}});
    Feed(Press(53, 5));
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 16);
}

TEST_F(RulerMouse, WheelScrollsByNotchesWithinTheContent)
{
    // The content is 538 pixels wide in a 200-pixel view.
    view->MouseWheel(PPoint(100, 10), -1, 0);
    EXPECT_FLOAT_EQ(view->GetDataPosition().x, 0);
    view->MouseWheel(PPoint(100, 10), 1, 0);
    EXPECT_FLOAT_EQ(view->GetDataPosition().x, 128);
    view->MouseWheel(PPoint(100, 10), 1, 0);
    view->MouseWheel(PPoint(100, 10), 1, 0);
    EXPECT_FLOAT_EQ(view->GetDataPosition().x, 338);
    // Below the band the view leaves the wheel alone.
    view->MouseWheel(PPoint(100, 60), -1, 0);
    EXPECT_FLOAT_EQ(view->GetDataPosition().x, 338);
    Layout();
    EXPECT_FLOAT_EQ(roll->GetFrame().left, -338);
    EXPECT_FLOAT_EQ(ruler->TickToX(0), -317);
}

TEST_F(RulerMouse, ZoomOutFitsTheRangeIntoTheVisibleWidth)
{
    view->MouseWheel(PPoint(100, 10), 1, 0);
    ruler->ZoomOutAllImmediately();
    // (200 - 21 - 16) × 256 / 4096 pixels a quarter, scrolled back to the start.
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 163.0f / 16.0f);
    EXPECT_FLOAT_EQ(view->GetDataPosition().x, 0);

    // An empty range has no fitting scale: nothing changes.
    roll->SetTickRange(512, 512);
    roll->SetHorizontalZoom(40);
    ruler->ZoomOutAllImmediately();
    ruler->ZoomOutAll();
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 40);
}

TEST_F(RulerMouse, ZoomOutAllAnimatesToTheFittingScaleAndScrollsBack)
{
    view->MouseWheel(PPoint(100, 10), 1, 0);
    ASSERT_TRUE(window->LockWindow());
    ruler->ZoomOutAll();
    EXPECT_TRUE(ruler->ZoomAnimating());
    window->UnlockWindow();
    WaitUntil([&] { return !ruler->ZoomAnimating(); });
    EXPECT_FALSE(ruler->ZoomAnimating());
    ASSERT_TRUE(window->LockWindow());
    // floor((200 - 21 - 16) × 256 / 4096) pixels a quarter, from the start.
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 10);
    EXPECT_FLOAT_EQ(view->GetDataPosition().x, 0);
    // Once it has ended, another zoom-out animates again.
    roll->SetHorizontalZoom(40);
    ruler->ZoomOutAll();
    window->UnlockWindow();
    WaitUntil([&] { return !ruler->ZoomAnimating(); });
    ASSERT_TRUE(window->LockWindow());
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 10);
    window->UnlockWindow();
}

TEST(UITimelineView, WithoutAnEditorItDrawsNothingAndIgnoresTheMouse)
{
    UITimelineView view(UITimelineView::kSelectedRange, 0);
    view.SetFrame(PRect(0, 0, 100, 50));
    PDrawSurface surface;
    surface.Reset(PRect(0, 0, 100, 50));
    view.Draw(&surface);
    for (int x = 0; x < 100; x += 7)
        EXPECT_EQ(surface.PixelAt(x, 5), 0u);
    EXPECT_FALSE(view.IsInRulerBand(PPoint(50, 5)));
    view.MouseDown(PPoint(50, 5), 1, 1, 0);
    EXPECT_EQ(view.GetPosition(), 0);
}

TEST(UITimelineView, FlagsMarginAndFitMode)
{
    TESKEditor main{nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(UITimelineView(UITimelineView::kSelectedRange, 0).ruler->modeFlags, 0x5u);
    EXPECT_EQ(UITimelineView(UITimelineView::kFitMode, 0).ruler->modeFlags, 0x3u);
    EXPECT_FALSE(UITimelineView(UITimelineView::kFitMode, 0).ruler->HasFlags(UI_SHOW_HELP_TEXT));
    EXPECT_TRUE(UITimelineView(UITimelineView::kSelectedRange, 0).ruler->HasFlags(UI_SHOW_HELP_TEXT));

    UITimelineView view(UITimelineView::kFitMode, 128);
    view.SetFrame(PRect(0, 0, 300, 80));
    auto* roll = new PhraseEditorElement2(nullptr, 0, EM_DISPLAY);
    view.AddChild(roll, -1);
    roll->SetFrame(PRect(0, 25, 300, 80));
    view.SetPhraseEditor(roll);
    EXPECT_EQ(roll->positionMarkerTick, 128);
    view.SetLeftMargin(40);
    EXPECT_FLOAT_EQ(view.GetLeftMarginWidth(), 40);
    EXPECT_FLOAT_EQ(view.ruler->leftOffset, 41);

    // A phrase shorter than a quarter note is scaled as one quarter note long.
    roll->SetTickRange(0, 100);
    PDrawSurface surface;
    surface.Reset(PRect(0, 0, 300, 80));
    view.Draw(&surface);
    const float side = roll->margin;
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, std::min(300 - 40 - 2 * side - 6, 1024.0f));
    EXPECT_EQ(view.ruler->GetFrame(), PRect(0, 0, roll->GetFrame().right, 25));

    // An editor with its own header column has the wide margin whatever was stored.
    roll->flags |= UITimelineView::kOwnHeaderColumn;
    EXPECT_FLOAT_EQ(view.GetLeftMarginWidth(), PFontManager::ScaleSize(7.14f));
    view.SetLeftMargin(40);
    EXPECT_FLOAT_EQ(view.ruler->leftOffset, PFontManager::ScaleSize(7.14f) + 1);
}

// A view that keeps its fit: a fitted roll is fitted again when the view is resized to 300 pixels; once the
// user zoomed or scrolled it, or a page set its own zoom, it keeps that; a double click in the upper half
// fits it again, and the next resize follows.
TEST_F(RulerMouse, AFittedRollFitsAgainOnAResizeUntilItIsZoomedOrScrolled)
{
    view->refitsOnResize = true;
    const auto resize = [&](float width)
    {
        view->SetFrame(PRect(0, 0, width, 100));
        view->LayoutChildren(width, 100);
        // The band a page reserves above the roll is left out here: the roll goes back below the ruler.
        roll->MoveTo(PPoint(roll->GetFrame().left, 25), false);
        roll->ResizeTo(roll->GetFrame().Width(), 75, false);
        Layout();
    };
    const auto waitForZoomOut = [&]
    {
        WaitUntil([&] { return !ruler->ZoomAnimating(); });
        ASSERT_FALSE(ruler->ZoomAnimating());
        // The last step clears the mark and draws under the window's lock: once the lock is ours, it is done.
        ASSERT_TRUE(window->LockWindow());
        window->UnlockWindow();
    };
    struct Case
    {
        const char* name;
        std::function<void()> act;
        bool keepsFit;
    };
    const Case cases[] = {
        {"nothing", [] {}, true},
        {"a drag in the upper half",
         [&]
         {
             StartScript(
                 {{40000, Event(KitEventType::MouseMoved, 53, 205)}, {80000, Button(false, 53, 205)}});
             Feed(Press(53, 5));
         },
         false},
        // The fitted content is narrower than the view: the notch moves it 11 pixels to the right.
        {"a wheel notch", [&] { view->MouseWheel(PPoint(100, 10), 1, 0); }, false},
        // Grown past the view by an edit, then scrolled by the bar.
        {"a scroll by the bar",
         [&]
         {
             roll->SetTickRange(0, 8192);
             Layout();
             view->UpdateMousePosition(PPoint(40, 0), false);
         },
         false},
        {"a zoom set by the page", [&] { roll->SetHorizontalZoom(50); }, false},
        {"a drag, then a double click",
         [&]
         {
             StartScript(
                 {{40000, Event(KitEventType::MouseMoved, 53, 105)}, {80000, Button(false, 53, 105)}});
             Feed(Press(53, 5));
             Feed(Press(53, 5, 0, 2));
             Feed(Button(false, 53, 5));
             waitForZoomOut();
             // floor((200 - 21 - 16) × 256 / 4096): the animation's rounded target.
             EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 10);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        roll->SetTickRange(0, 4096);
        resize(200);
        ruler->ZoomOutAllImmediately();
        ASSERT_TRUE(ruler->Fitted());
        c.act();
        Layout();
        const float scale = roll->pixelsPerQuarter;
        const float scroll = view->GetDataPosition().x;
        resize(300);
        EXPECT_EQ(ruler->Fitted(), c.keepsFit);
        if (c.keepsFit)
        {
            // (300 - 21 - 16) × 256 / 4096, from the start.
            EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 263.0f / 16.0f);
            EXPECT_FLOAT_EQ(view->GetDataPosition().x, 0);
            EXPECT_FLOAT_EQ(roll->GetFrame().Width(), 263 + 26) << "the editor is sized to the new scale";
            resize(200);
            EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 163.0f / 16.0f) << "and shrinks with the view";
        }
        else
        {
            EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, scale);
            EXPECT_FLOAT_EQ(view->GetDataPosition().x, scroll);
        }
    }
}

TEST_F(RulerMouse, TrackingFollowsTheProviderAndPausesWhenOff)
{
    std::atomic<int32_t> played{0};
    view->SetPositionProvider([&played] { return played.load(); });
    const int64_t before = SystemTimeMicros();
    view->SetTracking(true, 64, -1);
    EXPECT_EQ(view->trackingStartPosition, 64);
    EXPECT_GE(view->trackingStartTime, before);
    auto waitFor = [this](int32_t tick)
    {
        for (int i = 0; i < 400 && ruler->GetPosition() != tick; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ruler->GetPosition();
    };
    played = 1024;
    EXPECT_EQ(waitFor(1024), 1024);

    const int64_t recorded = view->trackingStartTime;
    view->SetTracking(false, 0, 123);
    EXPECT_EQ(view->trackingStartTime, recorded); // off records nothing
    played = 2048;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ruler->GetPosition(), 1024);

    // Resumed, with a provider replaced while the thread runs.
    view->SetPositionProvider([] { return 3072; });
    view->SetTracking(true, 0, 5);
    EXPECT_EQ(view->trackingStartTime, 5);
    EXPECT_EQ(waitFor(3072), 3072);
}
} // namespace
