#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace ui_window_loops_test
{

namespace
{

template <typename Kind> using MouseLoops = MouseSuite<Kind>;
TYPED_TEST_SUITE(MouseLoops, MouseKinds, KitKindNames);

constexpr uint32_t kClickable = UI_REQUIRES_MOUSE_DOWN_EVENTS;

TYPED_TEST(MouseLoops, TrackMouseFollowsEachNewPositionUntilRelease)
{
    Probe* knob = this->AddProbe(PRect(0, 0, 100, 100), kClickable, "knob");
    std::vector<std::pair<int64_t, PPoint>> seen;
    int64_t began = 0;
    knob->onDown = [&](PPoint)
    {
        began = this->clock.now;
        this->window->TrackMouse([&](PPoint at) { seen.emplace_back(this->clock.now - began, at); }, false);
    };
    this->StartScript({{20000, this->Event(KitEventType::MouseMoved, 15, 10)},
                       {40000, this->Event(KitEventType::MouseMoved, 15, 10)},
                       {60000, this->Event(KitEventType::MouseMoved, 30, 12)},
                       {100000, this->Button(false, 30, 12)}});
    this->Feed(this->Button(true, 10, 10));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(int64_t{20000}, PPoint(15, 10)));
    EXPECT_EQ(seen[1], std::make_pair(int64_t{60000}, PPoint(30, 12)));
    EXPECT_EQ(this->clock.now - began, 100000) << "read every 20 ms, ended by the release";
    EXPECT_EQ(this->window->LocalLoopDepth(), 0);
    EXPECT_FALSE(this->window->InLocalMouseLoop());
}

// A quick drag whose last move comes in with the release (both within one reading) still ends where the
// button let go: a resize grip or slider flicked and released at once must not stop short.
TYPED_TEST(MouseLoops, AMoveReadTogetherWithTheReleaseIsStillReported)
{
    Probe* knob = this->AddProbe(PRect(0, 0, 100, 100), kClickable, "knob");
    std::vector<PPoint> tracked;
    std::vector<std::pair<PPoint, bool>> continuous;
    int downs = 0;
    knob->onDown = [&](PPoint)
    {
        if (++downs == 1)
            this->window->TrackMouse([&](PPoint at) { tracked.push_back(at); }, false);
        else
            this->window->TrackMouseContinuous([&](PPoint at, bool moved)
                                               { continuous.emplace_back(at, moved); });
    };
    this->StartScript({{20000, this->Event(KitEventType::MouseMoved, 15, 10)},
                       {30000, this->Event(KitEventType::MouseMoved, 35, 18)},
                       {35000, this->Button(false, 40, 20)}});
    this->Feed(this->Button(true, 10, 10));
    EXPECT_EQ(tracked, (std::vector<PPoint>{PPoint(15, 10), PPoint(40, 20)}));

    this->StartScript(
        {{1000, this->Event(KitEventType::MouseMoved, 12, 11)}, {2000, this->Button(false, 50, 30)}});
    this->Feed(this->Button(true, 10, 10));
    ASSERT_FALSE(continuous.empty());
    EXPECT_EQ(continuous.back(), std::make_pair(PPoint(50, 30), true)) << "the release's move comes last";
    EXPECT_EQ(this->window->LocalLoopDepth(), 0);
}

// A move made after the release but read in the same reading is not where the button let go: a drag that
// ends and then moves on must end at its release, however its events are grouped.
TYPED_TEST(MouseLoops, AMoveAfterTheReleaseIsLeftToTheLoopOutside)
{
    Probe* knob = this->AddProbe(PRect(0, 0, 100, 100), kClickable, "knob");
    std::vector<PPoint> tracked;
    std::vector<std::pair<PPoint, bool>> continuous;
    int downs = 0;
    knob->onDown = [&](PPoint)
    {
        if (++downs == 1)
            this->window->TrackMouse([&](PPoint at) { tracked.push_back(at); }, false);
        else
            this->window->TrackMouseContinuous([&](PPoint at, bool moved)
                                               { continuous.emplace_back(at, moved); });
    };
    this->StartScript({{20000, this->Event(KitEventType::MouseMoved, 15, 10)},
                       {30000, this->Button(false, 40, 20)},
                       {35000, this->Event(KitEventType::MouseMoved, 90, 90)}});
    this->Feed(this->Button(true, 10, 10));
    EXPECT_EQ(tracked, (std::vector<PPoint>{PPoint(15, 10), PPoint(40, 20)}));
    TypeParam::DeliverPosted(*this->platform);
    PPoint pointer;
    ASSERT_TRUE(this->window->GetMouse(&pointer, nullptr));
    EXPECT_EQ(pointer, PPoint(90, 90)) << "the later move still arrives, after the loop";

    this->StartScript({{1000, this->Event(KitEventType::MouseMoved, 12, 11)},
                       {2000, this->Button(false, 50, 30)},
                       {3000, this->Event(KitEventType::MouseMoved, 90, 90)}});
    this->Feed(this->Button(true, 10, 10));
    ASSERT_FALSE(continuous.empty());
    EXPECT_EQ(continuous.back(), std::make_pair(PPoint(50, 30), true));
    TypeParam::DeliverPosted(*this->platform);
    EXPECT_EQ(this->window->LocalLoopDepth(), 0);
}

TYPED_TEST(MouseLoops, TrackMouseEndsWhenAskedAfterACall)
{
    Probe* knob = this->AddProbe(PRect(0, 0, 100, 100), kClickable, "knob");
    int calls = 0;
    knob->onDown = [&](PPoint)
    {
        this->window->TrackMouse(
            [&](PPoint)
            {
                ++calls;
                this->window->StopLocalLoop();
            },
            false);
    };
    this->StartScript({{20000, this->Event(KitEventType::MouseMoved, 15, 10)},
                       {40000, this->Event(KitEventType::MouseMoved, 25, 10)}});
    this->Feed(this->Button(true, 10, 10));
    EXPECT_EQ(calls, 1);
    TypeParam::DeliverPosted(*this->platform);
}

TYPED_TEST(MouseLoops, RepeatWhilePressedWaitsTheReturnedDelayInSteps)
{
    Probe* arrow = this->AddProbe(PRect(0, 0, 100, 100), kClickable, "arrow");
    std::vector<int64_t> calls;
    int64_t began = 0;
    arrow->onDown = [&](PPoint)
    {
        began = this->clock.now;
        this->window->RepeatWhilePressed(
            [&](PPoint)
            {
                calls.push_back(this->clock.now - began);
                return int64_t{50000};
            });
    };
    this->StartScript({{125000, this->Button(false, 10, 10)}});
    this->Feed(this->Button(true, 10, 10));
    EXPECT_EQ(calls, (std::vector<int64_t>{0, 50000, 100000}));
    EXPECT_EQ(this->clock.now - began, 130000) << "the release is seen within one 10 ms step";
}

TYPED_TEST(MouseLoops, WaitForDragOrReleaseTellsDragsFromClicks)
{
    Probe* item = this->AddProbe(PRect(0, 0, 200, 100), kClickable, "item");
    struct row
    {
        const char* name;
        std::vector<std::pair<int64_t, kit_event>> steps;
        bool drag;
        int64_t decidedAfter;
    };
    const std::vector<row> rows = {
        {"moved 6 pixels", {{8000, this->Event(KitEventType::MouseMoved, 56, 50)}}, true, 8000},
        {"moved 5 pixels, then released",
         {{8000, this->Event(KitEventType::MouseMoved, 50, 55)}, {12000, this->Button(false, 50, 55)}},
         false,
         12000},
        {"held still", {}, true, 1200000},
    };
    for (const row& r : rows)
    {
        bool drag = false;
        int64_t began = 0;
        item->onDown = [&](PPoint)
        {
            began = this->clock.now;
            drag = this->window->WaitForDragOrRelease();
        };
        this->StartScript(r.steps);
        this->Feed(this->Button(true, 50, 50));
        EXPECT_EQ(drag, r.drag) << r.name;
        EXPECT_EQ(this->clock.now - began, r.decidedAfter) << r.name;
        this->Feed(this->Button(false, 50, 50));
        TypeParam::DeliverPosted(*this->platform);
    }
}

TYPED_TEST(MouseLoops, ThePumpLeavesTheNextPressQueued)
{
    Probe* knob = this->AddProbe(PRect(0, 0, 100, 100), kClickable, "knob");
    int downs = 0;
    int downsInsideTheLoop = 0;
    knob->onDown = [&](PPoint)
    {
        if (this->window->LocalLoopDepth() > 0) ++downsInsideTheLoop;
        if (++downs == 1) this->window->TrackMouse([](PPoint) {}, false);
    };
    // The release and a second press arrive while the loop runs; only the release is taken there, and the
    // press comes after the loop has ended.
    this->StartScript({{20000, this->Button(false, 10, 10)}, {20000, this->Button(true, 12, 12)}});
    this->Feed(this->Button(true, 10, 10));
    TypeParam::DeliverPosted(*this->platform);
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(downsInsideTheLoop, 0);
    this->Feed(this->Button(false, 12, 12));
}

// A drag keeps the window alive: a resize (and the repaint it brings) and a job handed to the window's
// thread from another thread, a timer's say, are handled while the button is still held, not after it.
TYPED_TEST(MouseLoops, AResizeAndAJobArrivingDuringADragAreHandledDuringIt)
{
    Probe* knob = this->AddProbe(PRect(0, 0, 100, 100), kClickable, "knob");
    std::atomic<bool> ran{false};
    std::vector<std::pair<float, bool>> seen; // the root's width and the job's mark at each reading
    knob->onDown = [&](PPoint)
    {
        // Handed over while the press is being handled: only the drag's own pumping can run it.
        std::thread([&] { this->platform->RunOnMainThread([&] { ran.store(true); }); }).join();
        this->window->TrackMouse(
            [&](PPoint) { seen.emplace_back(this->root->GetFrame().Width(), ran.load()); }, false);
    };
    kit_event resized = this->Event(KitEventType::Resized);
    resized.width = 300;
    resized.height = 150;
    this->StartScript({{20000, resized},
                       {40000, this->Event(KitEventType::MouseMoved, 15, 10)},
                       {60000, this->Button(false, 15, 10)}});
    this->Feed(this->Button(true, 10, 10));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_pair(300.0f, true)) << "both handled before the drag's first move";
    EXPECT_EQ(this->window->LocalLoopDepth(), 0);
}

TYPED_TEST(MouseLoops, TheWindowFollowsItsMoveAndResizeGrips)
{
    auto& platform = *this->platform;
    const PRect frame = this->window->GetScreenFrame();
    std::vector<std::pair<int32_t, int32_t>> requests;
    this->window->SetResizeRequestHandler([&](int32_t w, int32_t h) { requests.emplace_back(w, h); });

    // Moving: the pointer keeps its place on the window, so once the window has gone 30 right and 20 down
    // the release, where the pointer stopped, lies at the press's window coordinates again.
    Probe* ground = this->AddProbe(PRect(0, 0, 200, 100), kClickable, "ground");
    ground->onDown = [&](PPoint) { this->window->PlatformSmoothMove(); };
    this->StartScript(
        {{20000, this->Event(KitEventType::MouseMoved, 40, 30)}, {40000, this->Button(false, 10, 10)}});
    this->Feed(this->Button(true, 10, 10));
    PRect moved;
    ASSERT_TRUE(platform.GetWindowFrame(this->native, &moved));
    EXPECT_EQ(moved.LeftTop(), PPoint(frame.left + 30, frame.top + 20));

    // Resizing: the wanted size is kept within the limits.
    ground->onDown = [&](PPoint)
    {
        // Set here: a frame's layout pass gives the window the root's limits.
        this->window->SetSizeLimits(150, 260, 80, 400);
        this->window->PlatformSmoothResize();
    };
    this->StartScript(
        {{20000, this->Event(KitEventType::MouseMoved, 190, 95)}, {40000, this->Button(false, 190, 95)}});
    this->Feed(this->Button(true, 90, 40));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], std::make_pair(260, 155));
    EXPECT_EQ(this->window->GetRootElement()->GetFrame().Width(), 300);
    EXPECT_EQ(this->window->GetRootElement()->GetFrame().Height(), 155);
    EXPECT_EQ(this->window->LocalLoopDepth(), 0);
}

TYPED_TEST(MouseLoops, HelpTextsShowAfterRestAndHideOnMovesAndPresses)
{
    Probe* helped = this->AddProbe(PRect(10, 10, 90, 90),
                                   kClickable | UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_SHOW_HELP_TEXT, "helped");
    helped->SetHelpText("Sets the tempo.");
    this->AddProbe(PRect(100, 10, 190, 90), UI_REQUIRES_MOUSE_MOVED_EVENTS, "plain");
    this->window->SetHelpTextMode(2);
    // The tool tip's fades run on this clock, ticked by the test: no tick thread outlives the test's clock.
    int64_t now = 1000000;
    this->window->SetTickClock([&] { return now; }, true);
    this->Feed(
        [&]
        {
            kit_event focus = this->Event(KitEventType::FocusChanged);
            focus.focused = true;
            return focus;
        }());
    this->Move(20, 20);
    auto fire = [&]
    {
        this->window->HelpTimerFired();
        TypeParam::Pump(*this->platform);
        if constexpr (std::is_same_v<TypeParam, HeadlessKind>) this->platform->RunMainThreadJobs();
    };
    ASSERT_TRUE(this->window->HasFocus());
    ASSERT_EQ(this->window->FindHelpElement(PPoint(20, 20)), helped);
    fire();
    ASSERT_TRUE(this->window->IsHelpTextShown());
    const layer_id tip = this->window->HelpToolTipLayer();
    ASSERT_NE(tip, 0u);
    auto* tipElement =
        dynamic_cast<UIRoundedBackground*>(this->window->GetLayerElement(tip, nullptr, nullptr));
    ASSERT_NE(tipElement, nullptr);
    auto* tipText = dynamic_cast<UIString*>(tipElement->ChildAt(0));
    ASSERT_NE(tipText, nullptr);
    EXPECT_STREQ(tipText->GetText().String(), "Sets the tempo.");
    EXPECT_EQ(tipElement->GetFrame().LeftTop(), PPoint(36, 36));
    fire();
    EXPECT_EQ(this->window->HelpToolTipLayer(), tip) << "one tool tip at a time";

    // Within 32 pixels of where it opened it stays; farther it goes.
    this->Move(40, 40);
    EXPECT_TRUE(this->window->IsHelpTextShown());
    this->Move(60, 60);
    EXPECT_FALSE(this->window->IsHelpTextShown());
    // The tool tip fades out over 300 ms, then goes.
    this->window->RunTick();
    EXPECT_TRUE(this->window->HasLayer(tip));
    now += 300000;
    this->window->RunTick();
    EXPECT_FALSE(this->window->HasLayer(tip));

    fire();
    ASSERT_TRUE(this->window->IsHelpTextShown());
    this->Click(30, 30);
    EXPECT_FALSE(this->window->IsHelpTextShown()) << "a press hides it";
    fire();
    EXPECT_FALSE(this->window->IsHelpTextShown()) << "nor does it come back while the pointer rests";

    // An element that goes out of sight under the resting pointer (its page changed by a key) takes its help
    // with it at the timer's next round, and the help comes back with the element.
    this->Move(20, 20);
    fire();
    ASSERT_TRUE(this->window->IsHelpTextShown());
    helped->Hide();
    fire();
    EXPECT_FALSE(this->window->IsHelpTextShown()) << "the help of an element out of sight";
    helped->Show();
    fire();
    EXPECT_TRUE(this->window->IsHelpTextShown());
    this->Move(60, 60);
    EXPECT_FALSE(this->window->IsHelpTextShown());

    // Switched off, nothing shows.
    this->window->SetHelpSwitch(-1);
    this->window->ShowHelpText("x", PPoint(5, 5), nullptr);
    EXPECT_FALSE(this->window->IsHelpTextShown());
    this->window->SetHelpSwitch(0);
}

struct HelpFixture : MouseSuite<HeadlessKind>
{
};

TEST_F(HelpFixture, AModalLayerHidesTheHelpBelowIt)
{
    Probe* helped = AddProbe(PRect(0, 0, 200, 100), UI_SHOW_HELP_TEXT, "helped");
    EXPECT_EQ(window->FindHelpElement(PPoint(150, 50)), helped);
    auto* popup = new Probe(PRect(0, 0, 40, 30), UI_SHOW_HELP_TEXT, &log, "popup");
    PPoint at(10, 10);
    const layer_id modal = window->AddLayer(popup, at, 1, layer_flag::kModal, 0, false);
    EXPECT_EQ(window->FindHelpElement(PPoint(20, 20)), popup);
    EXPECT_EQ(window->FindHelpElement(PPoint(150, 50)), nullptr) << "outside the modal layer";
    window->CloseLayer(modal, true, true);

    // A chained pop-up lets only other chained ones below it answer.
    auto* chained = new Probe(PRect(0, 0, 40, 30), UI_SHOW_HELP_TEXT, &log, "chained");
    const layer_id id =
        window->AddLayer(chained, at, 1, layer_flag::kModal | layer_flag::kChainedPopUp, 0, false);
    EXPECT_EQ(window->FindHelpElement(PPoint(150, 50)), nullptr);
    window->CloseLayer(id, true, true);
    EXPECT_EQ(window->FindHelpElement(PPoint(150, 50)), helped);
}

TEST_F(HelpFixture, ModeOneWritesToTheOwnersLabel)
{
    std::vector<std::string> shown;
    window->SetHelpTextMode(1);
    window->SetHelpTarget([&](const PString& text) { shown.emplace_back(text.String()); });
    window->ShowHelpText("Mutes the track.", PPoint(5, 5), nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"Mutes the track."}));
    EXPECT_TRUE(window->IsHelpTextShown());
    EXPECT_EQ(window->HelpToolTipLayer(), 0u);
    // Changing the mode forgets the label.
    window->SetHelpTextMode(1);
    window->ShowHelpText("again", PPoint(5, 5), nullptr);
    EXPECT_EQ(shown.size(), 1u);
}

TEST(HelpDelay, SettingsAndTimerPeriods)
{
    UIWindowBase::SetHelpDelay(0);
    EXPECT_EQ(UIWindowBase::HelpDelayMilliseconds(), 128);
    UIWindowBase::SetHelpDelay(5);
    EXPECT_EQ(UIWindowBase::HelpDelayMilliseconds(), 128) << "an unknown setting keeps the delay";
    UIWindowBase::SetHelpDelay(1);
    EXPECT_EQ(UIWindowBase::HelpDelayMilliseconds(), 512);
    UIWindowBase::SetHelpDelay(2);
    EXPECT_EQ(UIWindowBase::HelpDelayMilliseconds(), 1024);

    const std::pair<int32_t, int64_t> periods[] = {{1024, 1024000}, {128, 128000}, {512, 512000}, {1, 1000},
                                                   {3, 4000},       {700, 512000}, {768, 1024000}};
    for (const auto& [delay, period] : periods)
        EXPECT_EQ(UIWindowBase::HelpTimerPeriod(delay), period) << delay;
}

} // namespace
} // namespace ui_window_loops_test
