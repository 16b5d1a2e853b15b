/*
 * Checks how a window turns mouse, wheel, drop and modifier-key events into calls on the elements
 * under the pointer. Most tests place probes that write what they hear into a shared log, feed
 * events through the suite, and compare the lines from TakeLog, which also empties the log for the
 * next step. Scroll inversion and trackpad mode are static settings of UIKitWindow, so a test that
 * changes them leaves them at 0 and 255 for the next. The last two tests build their own
 * HeadlessPlatform, to follow a drop into the window's message loop and to watch the keyboard
 * capture callback.
 */
#include "platform/kit/KeyCodes.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UIElementFlags.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ui_window_mouse_test
{

namespace
{

// Uses the shared mouse fixture unchanged, under a suite name of its own.
template <typename Kind> using MouseDispatch = MouseSuite<Kind>;
TYPED_TEST_SUITE(MouseDispatch, MouseKinds, KitKindNames);

// Flags for probes that should hear presses or moves. Wheel turns and drops need neither: probes
// made with 0 below still receive them.
constexpr uint32_t kClickable = UI_REQUIRES_MOUSE_DOWN_EVENTS;
constexpr uint32_t kHoverable = UI_REQUIRES_MOUSE_MOVED_EVENTS;

// In the logged lines b is the button as elements hear it and c the click count. The count from
// the kit is not taken as it stands, since a second press too far from the first is turned back
// into a single click.
TYPED_TEST(MouseDispatch, ButtonsClicksAndTheDoubleClickRadius)
{
    this->AddProbe(PRect(10, 10, 110, 60), kClickable, "box");
    // The kit numbers left 1, middle 2, right 4; elements hear 1 for the left button and 2 for the others.
    struct row
    {
        uint32_t kitButton;
        float x;
        int32_t kitClicks;
        const char* heard;
    };
    // The rows depend on their order, because distance is measured from the press before: x 24 is
    // 4 pixels from 20, and x 30 is 6 pixels from 24.
    const row rows[] = {
        {1, 20, 1, "box down 20,20 b1 c1 m0"},
        {2, 20, 1, "box down 20,20 b2 c1 m0"},
        {4, 20, 1, "box down 20,20 b2 c1 m0"},
        // A second click 4 pixels away is still a double click; 6 pixels away it is a single one.
        {1, 24, 2, "box down 24,20 b1 c2 m0"},
        {1, 30, 2, "box down 30,20 b1 c1 m0"},
    };
    for (const row& r : rows)
    {
        this->Click(r.x, 20, r.kitButton, r.kitClicks);
        const std::vector<std::string> heard = this->TakeLog();
        ASSERT_EQ(heard.size(), 2u) << r.heard;
        EXPECT_EQ(heard[0], r.heard);
        // The cast drops the decimals that to_string would print for a float, giving \"20\" as in
        // the log.
        EXPECT_EQ(heard[1], "box up " + std::to_string(static_cast<int>(r.x)) + ",20");
    }
    EXPECT_EQ(this->window->fPressedElement, nullptr);
    // A press outside every element reaches nothing; its release reaches nothing either.
    this->Click(150, 80);
    EXPECT_TRUE(this->TakeLog().empty());
}

// In the log t2 marks entering an element, t1 moving within it and t3 leaving it.
TYPED_TEST(MouseDispatch, MovesEnterStayAndLeaveAndReleaseOutsideTheWindow)
{
    this->AddProbe(PRect(10, 10, 60, 60), kHoverable | kClickable, "a");
    this->AddProbe(PRect(100, 10, 150, 60), kHoverable, "b");
    this->Move(20, 20);
    this->Move(20, 20); // the same position again: ignored
    this->Move(25, 20);
    this->Move(120, 20);
    this->Move(180, 90);
    // Five moves give five lines. The repeated 20,20 adds none, while the jump to 120,20 adds two:
    // the element left behind hears first, with the new position, and then the one entered.
    EXPECT_EQ(this->TakeLog(),
              (std::vector<std::string>{"a move 20,20 t2", "a move 25,20 t1", "a move 120,20 t3",
                                        "b move 120,20 t2", "b move 180,90 t3"}));
    EXPECT_EQ(this->window->fHoverElement, nullptr);

    // A button held while the pointer leaves the window: the press ends there at once.
    this->Move(30, 30);
    this->Feed(this->Button(true, 30, 30));
    // Discards the lines for the move and the press, so that the next line logged is the first one
    // caused by leaving the window.
    this->TakeLog();
    // The window is 200 wide, so x 260 lies outside it.
    this->Move(260, 30);
    const std::vector<std::string> heard = this->TakeLog();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0], "a up 260,30");
    EXPECT_EQ(this->window->fPressedElement, nullptr);
    // The real release arrives after the press has already been ended, and must not be reported a
    // second time.
    this->Feed(this->Button(false, 260, 30));
    for (const std::string& line : this->TakeLog())
        EXPECT_EQ(line.find(" up "), std::string::npos) << "the release came once: " << line;
}

// Clicks outside a layer under different flags. kModal alone refuses the click and stays open.
// Adding kCloseOnOutsideClick closes the layer, and kClickThrough also lets the click reach the
// ground, but not when another layer lies beneath.
TYPED_TEST(MouseDispatch, ModalLayersRefuseOrCloseOnOutsideClicks)
{
    this->AddProbe(PRect(0, 0, 200, 100), kClickable, "ground");
    struct row
    {
        const char* name;
        LayerFlag flags;
        bool plainLayerBelow;
        bool layerStays;
        bool groundClicked;
    };
    const row rows[] = {
        {"modal", layer_flag::kModal, false, true, false},
        {"pop-up alone", layer_flag::kModal | layer_flag::kCloseOnOutsideClick | layer_flag::kClickThrough,
         false, false, true},
        {"pop-up over a layer",
         layer_flag::kModal | layer_flag::kCloseOnOutsideClick | layer_flag::kClickThrough, true, false,
         false},
        {"closing modal", layer_flag::kModal | layer_flag::kCloseOnOutsideClick, false, false, false},
    };
    for (const row& r : rows)
    {
        // Stays 0 when the row opens no lower layer, which the cleanup at the end of the loop
        // tests for.
        layer_id below = 0;
        if (r.plainLayerBelow)
        {
            auto* plain = new Probe(PRect(0, 0, 20, 20), 0, &this->log, "plain");
            // Puts the plain layer at 170 to 190 across and 70 to 90 down, away from the click at
            // 20, 80, so it matters by being there and not by being hit.
            PPoint at(170, 70);
            below = this->window->AddLayer(plain, at, 1, 0, 0, false);
        }
        auto* popup = new Probe(PRect(0, 0, 40, 30), kClickable, &this->log, "popup");
        PPoint at(100, 10);
        const layer_id id = this->window->AddLayer(popup, at, 1, r.flags, 0, false);
        this->Click(20, 80);
        const std::vector<std::string> heard = this->TakeLog();
        EXPECT_EQ(this->window->HasLayer(id), r.layerStays) << r.name;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the first line begins with \"ground down\". An empty log counts as not clicked.
        EXPECT_EQ(!heard.empty() && heard[0].rfind("ground down", 0) == 0, r.groundClicked) << r.name;
        if (r.layerStays)
        {
            // Inside, the layer's element is reached.
            this->Click(110, 20);
            const std::vector<std::string> inside = this->TakeLog();
            ASSERT_FALSE(inside.empty()) << r.name;
            EXPECT_EQ(inside[0], "popup down 110,20 b1 c1 m0") << r.name;
            // The rows whose layer closed on the click have nothing left to close here.
            this->window->CloseLayer(id, true, true);
        }
        if (below != 0) this->window->CloseLayer(below, true, true);
    }
}

// The click is used up by closing the layer: neither the pop-up that was hit nor the ground below
// hears it.
TYPED_TEST(MouseDispatch, ALayerCanBeClosedByAClickInsideIt)
{
    this->AddProbe(PRect(0, 0, 200, 100), kClickable, "ground");
    auto* popup = new Probe(PRect(0, 0, 40, 30), kClickable, &this->log, "popup");
    PPoint at(100, 10);
    const layer_id id = this->window->AddLayer(popup, at, 1, layer_flag::kCloseOnInsideClick, 0, false);
    this->Click(110, 20);
    EXPECT_FALSE(this->window->HasLayer(id));
    EXPECT_TRUE(this->TakeLog().empty());
}

TYPED_TEST(MouseDispatch, ALayerIsMovedOrResizedByItsBackground)
{
    this->AddProbe(PRect(0, 0, 200, 100), kClickable, "ground");
    // The four numbers after the flags are limits: 20 to 100 for the width and 20 to 80 for the
    // height.
    auto* panel = new UIElement(PRect(0, 0, 60, 40), "panel", 0, 20, 100, 20, 80, 0, 0);
    PPoint at(20, 20);
    const layer_id id =
        this->window->AddLayer(panel, at, 1, layer_flag::kMovable | layer_flag::kResizable, 0, false);
    layer_id resized = 0;
    // Records the id passed in, so a value of 0 means the handler has not been called.
    this->window->FindLayer(id)->resizeHandler = [&](layer_id which) { resized = which; };

    // A press on the ground of the panel, dragged 15 right and 5 down, then released.
    this->StartScript({{20000, this->Event(KitEventType::MouseMoved, 40, 30)},
                       {40000, this->Event(KitEventType::MouseMoved, 45, 35)},
                       {60000, this->Button(false, 45, 35)}});
    this->Feed(this->Button(true, 30, 30));
    // The panel went from 20,20 to 35,25 and kept its size of 60 by 40.
    EXPECT_EQ(panel->GetFrame(), PRect(35, 25, 95, 65));
    // Moving the layer must not call the resize handler.
    EXPECT_EQ(resized, 0u);
    // The loop that followed the drag has ended.
    EXPECT_EQ(this->window->LocalLoopDepth(), 0);

    // The lower-right corner resizes, within the panel's limits.
    this->StartScript(
        {{20000, this->Event(KitEventType::MouseMoved, 150, 95)}, {40000, this->Button(false, 150, 95)}});
    // Starts 5 pixels in from the corner at 95,65 and ends 60 right and 35 down. The width would
    // be 120 but stops at the limit of 100; the height becomes 75, which is under its limit of 80.
    this->Feed(this->Button(true, 90, 60));
    EXPECT_EQ(panel->GetFrame().Width(), 100);
    EXPECT_EQ(panel->GetFrame().Height(), 75);
    EXPECT_EQ(resized, id);
    for (const std::string& line : this->TakeLog())
        EXPECT_EQ(line.rfind("ground", 0), std::string::npos) << "the element below was reached: " << line;
}

// A row shown since the window's last frame still has the frame it had while hidden (here over the bar
// above it) until the next frame lays it out. A press, a wheel turn or a drop of files on the bar, as the
// window shows it, reaches the bar, with the row already placed below it; one on the row, placed now, reaches
// its field.
TYPED_TEST(MouseDispatch, PointerInputLandsOnWhatTheWindowShowsWhileARowItShowedWaitsForItsLayout)
{
    // Inversion off and mode 0 make a wheel turn of 1 arrive as a plain \"wheel 1\" line, whatever
    // was set before.
    UIKitWindow::SetScrollInversion(0);
    UIKitWindow::SetTrackpadMode(0);
    enum class Input
    {
        kPress,
        kWheel,
        kDrop
    };
    // What the element named logs for the input at (x, y).
    const auto give = [this](Input input, int32_t x, int32_t y, const std::string& name)
    {
        const std::string at = std::to_string(x) + "," + std::to_string(y);
        switch (input)
        {
        case Input::kPress:
            this->Click(x, y);
            return std::vector<std::string>{name + " down " + at + " b1 c1 m0", name + " up " + at};
        case Input::kWheel:
        {
            kit_event event = this->Event(KitEventType::MouseWheel, x, y);
            event.dy = 1;
            this->Feed(event);
            return std::vector<std::string>{name + " wheel 1 m0"};
        }
        case Input::kDrop:
        {
            // The drop event is made without a position, so the pointer is moved there first. The
            // probes used here do not ask for moves, so this adds no line.
            this->Move(x, y);
            kit_event drop = this->Event(KitEventType::FilesDropped);
            drop.files = {PString("/tmp/a.mid")};
            this->Feed(drop);
            return std::vector<std::string>{name + " drop " + at + " files1"};
        }
        }
        return std::vector<std::string>{};
    };
    for (const Input input : {Input::kPress, Input::kWheel, Input::kDrop})
    {
        SCOPED_TRACE(input == Input::kPress ? "a press" : input == Input::kWheel ? "a wheel turn" : "a drop");
        auto* page = new UIElement(VERTICAL, "page", 0, 0);
        this->window->SetRootElement(page, nullptr, true, false);
        auto* bar = new Probe(PRect(0, 0, 200, 40), kClickable, &this->log, "bar");
        bar->SetDropType(0, kit_message::kDrop);
        page->AddChild(bar, -1);
        auto* row = new UIElement(HORIZONTAL, "row", 0, 0);
        // Lets the layout pass over the row while it is hidden, so the bar is placed as if the row
        // were not there.
        row->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        auto* field = new Probe(PRect(0, 0, 120, 20), kClickable, &this->log, "field");
        field->SetDropType(0, kit_message::kDrop);
        row->AddChild(field, -1);
        page->AddChild(row, -1);
        row->Hide();
        this->window->ResizeTo(200, 100, true);
        // Lays the page out while the row is hidden; the checks below make sure that nothing is
        // pending and that the bar is in place before the stale frame is set.
        this->window->RunFrame();
        ASSERT_FALSE(this->window->IsRelayoutPending());
        ASSERT_EQ(bar->GetFrame(), PRect(0, 0, 200, 40));
        // Where the hidden row was left: over the bar.
        row->SetFrame(PRect(0, 0, 200, 20));
        field->SetFrame(PRect(0, 0, 120, 20));

        // Showing the row marks the layout as pending and does not run it, which is the state
        // under test.
        row->Show();
        ASSERT_TRUE(this->window->IsRelayoutPending());
        // The point 10,10 is inside the bar and also inside the field's stale frame, so input sent
        // by the old frames could reach the field instead.
        std::vector<std::string> expected = give(input, 10, 10, "bar");
        EXPECT_EQ(this->TakeLog(), expected);
        // No frame was run in between: the input itself had to bring the layout up to date. The
        // bar is 40 high, so the field must now start at 40 or lower down.
        const PRect placed = field->GetFrame();
        EXPECT_GE(placed.top, 40) << "the row was not laid out below the bar";
        // Aims 10 right and 5 down from the field's new corner, well within its 120 by 20.
        expected = give(input, static_cast<int32_t>(placed.left) + 10, static_cast<int32_t>(placed.top) + 5,
                        "field");
        EXPECT_EQ(this->TakeLog(), expected);
    }
    UIKitWindow::SetTrackpadMode(255);
}

// Mode 255 means not yet decided, 0 a plain wheel and 1 a trackpad. A trackpad's movement is added
// up and passed on in whole steps, with the fraction kept for the next event.
TYPED_TEST(MouseDispatch, WheelModesRemaindersAndInversion)
{
    this->AddProbe(PRect(0, 0, 200, 100), 0, "area");
    auto wheel = [&](float dx, float dy)
    {
        kit_event event = this->Event(KitEventType::MouseWheel, 50, 50);
        event.dx = dx;
        event.dy = dy;
        this->Feed(event);
    };
    UIKitWindow::SetScrollInversion(0);
    UIKitWindow::SetTrackpadMode(255);
    wheel(0, 1);
    wheel(0, -2);
    EXPECT_EQ(UIKitWindow::TrackpadMode(), 255) << "a plain wheel never turns sideways";
    EXPECT_EQ(this->TakeLog(), (std::vector<std::string>{"area wheel 1 m0", "area wheel -2 m0"}));

    // One sideways swipe and the wheel is a trackpad for good: steps are whole, the rest is kept.
    wheel(0.5f, 0.4f);
    EXPECT_EQ(UIKitWindow::TrackpadMode(), 1);
    wheel(0, 0.4f);
    wheel(0, 0.4f);
    // Three turns of 0.4 add up to 1.2, so the third gives one step and keeps 0.2. The sideways
    // 0.5 never reaches a whole step and stays in the remainder.
    EXPECT_EQ(this->TakeLog(), (std::vector<std::string>{"area pad 0 0", "area pad 0 0", "area pad 0 1"}));
    EXPECT_NEAR(this->window->WheelRemainderY(), 0.2f, 1e-5f);
    EXPECT_NEAR(this->window->WheelRemainderX(), 0.5f, 1e-5f);

    // Inverts both directions. Sideways, 0.5 kept and -0.5 new make 0; downwards, 0.2 kept and 1.2
    // new make 1.4, which gives one step.
    UIKitWindow::SetScrollInversion(3);
    wheel(0.5f, -1.2f);
    EXPECT_EQ(this->TakeLog(), (std::vector<std::string>{"area pad 0 1"})) << "inverted: -0.5 and +1.2";
    UIKitWindow::SetTrackpadMode(0);
    // With 1 the vertical direction is inverted, so a turn of 2 is heard as -2.
    UIKitWindow::SetScrollInversion(1);
    wheel(0, 2);
    EXPECT_EQ(this->TakeLog(), (std::vector<std::string>{"area wheel -2 m0"}));
    UIKitWindow::SetScrollInversion(0);
    UIKitWindow::SetTrackpadMode(255);
}

// Pressing and releasing Shift each repeat the last move to the element under the pointer, at the
// same position, although an ordinary move to an unchanged position is ignored.
TYPED_TEST(MouseDispatch, ModifierKeysRefreshThePointerWithoutTyping)
{
    this->AddProbe(PRect(0, 0, 100, 100), kHoverable, "under");
    this->Move(40, 40);
    // Removes the line for entering the element, leaving room for the two caused by the keys.
    this->TakeLog();
    TypeParam::Key(*this->platform, this->native, true, SDLK_LSHIFT, KMOD_LSHIFT);
    TypeParam::Key(*this->platform, this->native, false, SDLK_LSHIFT, KMOD_NONE);
    EXPECT_EQ(this->TakeLog(), (std::vector<std::string>{"under move 40,40 t1", "under move 40,40 t1"}));
}

TYPED_TEST(MouseDispatch, DroppedFilesReachTheTargetOrTheLooper)
{
    auto* target = this->AddProbe(PRect(0, 0, 100, 100), 0, "target");
    // Makes the probe accept drops; it has no mouse flags.
    target->SetDropType(0, kit_message::kDrop);
    // Sets the drop's position, which the drop event itself is not given.
    this->Move(30, 40);
    kit_event drop = this->Event(KitEventType::FilesDropped);
    drop.files = {PString("/tmp/a.mid"), PString("/tmp/b c.mid")};
    this->Feed(drop);
    EXPECT_EQ(this->TakeLog(), (std::vector<std::string>{"target drop 30,40 files2"}));

    // A layer over the point blocks the drop: nobody gets it.
    auto* cover = new UIElement(PRect(0, 0, 50, 50), "cover", 0, 50, 50, 50, 50, 0, 0);
    PPoint at(0, 0);
    const layer_id id = this->window->AddLayer(cover, at, 1, 0, 0, false);
    bool blocked = false;
    EXPECT_EQ(this->window->FindDropTarget(PPoint(30, 40), kit_message::kDrop, &blocked), nullptr);
    EXPECT_TRUE(blocked);
    this->Feed(drop);
    EXPECT_TRUE(this->TakeLog().empty());
    this->window->CloseLayer(id, true, true);
    // Both searches find nothing, but for different reasons, and the flag tells them apart. It was
    // true from the search before, so this one must also set it back to false.
    EXPECT_EQ(this->window->FindDropTarget(PPoint(150, 40), kit_message::kDrop, &blocked), nullptr);
    EXPECT_FALSE(blocked);
}

// Keeps the drops its looper dispatches.
class DropWindow : public UIKitWindow
{
public:
    using UIKitWindow::UIKitWindow;
    // Runs on the window's own thread while the test waits on another, which is why the list is
    // guarded by the mutex. The message is stored as a copy, and the lock is released before the
    // base class dispatches it.
    bool DispatchMessage(PMessage* message) override
    {
        if (message != nullptr && message->what == kit_message::kDrop)
        {
            std::lock_guard lock(fMutex);
            fDrops.push_back(*message);
            fArrived.notify_all();
        }
        return UIKitWindow::DispatchMessage(message);
    }
    // Waits until at least count drops have come. The condition is tested before sleeping too, so
    // a drop that came early is not missed. After ten seconds it returns whatever is there, so the
    // caller has to check the size.
    std::vector<PMessage> WaitForDrops(size_t count)
    {
        std::unique_lock lock(fMutex);
        fArrived.wait_for(lock, std::chrono::seconds(10), [&] { return fDrops.size() >= count; });
        return fDrops;
    }

private:
    std::mutex fMutex;
    std::condition_variable fArrived;
    std::vector<PMessage> fDrops;
};

TEST(MouseDispatchLooper, ADropWithoutTargetGoesToTheLooper)
{
    HeadlessPlatform platform;
    auto* window = new DropWindow(&platform, PRect(0, 0, 200, 100), "drops", "Drops");
    // The root takes no drop type, so the window finds no target for the files.
    window->SetRootElement(new UIElement(0, "root", 0, 0), nullptr, true, false);
    // Starts the message loop, without which the drop would not be dispatched.
    window->Run();
    kit_event drop;
    drop.type = KitEventType::FilesDropped;
    drop.window = window->GetNativeWindow();
    drop.files = {PString("/tmp/one"), PString("/tmp/two")};
    // Set before the event is injected, as this is where the drop's position comes from.
    platform.SetMouseState(drop.window, PPoint(12, 34), 0);
    platform.Inject(drop);
    const std::vector<PMessage> drops = window->WaitForDrops(1);
    // Ends the test here if the wait ran out, since the lines below read the first drop.
    ASSERT_EQ(drops.size(), 1u);
    const char* path = nullptr;
    // The paths are stored under one name and told apart by index, so 1 is the second file. A
    // result of 0 means it was found.
    EXPECT_EQ(drops[0].FindString("file", &path, 1), 0);
    EXPECT_STREQ(path, "/tmp/two");
    PPoint where;
    EXPECT_EQ(drops[0].FindPoint("drop_point", &where), 0);
    EXPECT_EQ(where, PPoint(12, 34));
    window->Quit();
}

} // namespace

namespace
{
// Asks for capture four times: off, on, on, off. The first and third change nothing and must be
// silent, so the handler hears on and then off.
TEST(KeyboardCapture, TellsTheActivationHandlerOnlyOfChanges)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 100, 60), "capture", "Capture");
    std::vector<bool> told;
    window->SetActivationHandler(
        [&](UIWindowBase* which, bool on)
        {
            EXPECT_EQ(which, window);
            told.push_back(on);
        });
    // A static flag shared by all windows, so it is switched off again before the test ends.
    UIKitWindow::SetKeyboardHookFlag(true);
    window->SetKeyboardCapture(false);
    window->SetKeyboardCapture(true);
    window->SetKeyboardCapture(true);
    EXPECT_TRUE(window->IsKeyboardCaptured());
    window->SetKeyboardCapture(false);
    UIKitWindow::SetKeyboardHookFlag(false);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    window->Quit();
}
} // namespace
} // namespace ui_window_mouse_test
