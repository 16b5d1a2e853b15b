// The window's own operations on both platforms: always-on-top kept for a native window made later, the
// title and size limits, window and screen points at several positions and scales, the keyboard focus
// record, the mouse buttons, a simulated click that leaves the tree as a real one does, the drawing
// flushed at once, and a window shown later that starts at the frame it was last given.
#include "tests/ui/window/DualPlatformWindow.h"

#include "platform/kit/KitEvent.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ui_kit_window_operations_test
{

namespace
{
using namespace dual_platform;
// The kit platform kinds of the other window tests share these names.
using dual_platform::HeadlessKind;
using dual_platform::SdlKind;

// Counts what reaches it, as a button would see a click.
class ClickCounter : public Fill
{
public:
    ClickCounter() : Fill(0xFF204060, 100, 40) { SetFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW); }
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override
    {
        events.push_back("down " + std::to_string(static_cast<int>(point.x)) + "," +
                         std::to_string(static_cast<int>(point.y)) + " b" + std::to_string(buttons) + " c" +
                         std::to_string(clicks) + " m" + std::to_string(modifiers));
    }
    void MouseUp(PPoint point) override
    {
        events.push_back("up " + std::to_string(static_cast<int>(point.x)) + "," +
                         std::to_string(static_cast<int>(point.y)));
    }
    std::vector<std::string> events;
};

template <typename K> struct WindowOperations : ::testing::Test
{
    std::unique_ptr<typename K::platform_type> platform = K::Make();
    std::vector<UIKitWindow*> windows;

    void SetUp() override
    {
        if (!K::Available(*platform)) GTEST_SKIP() << "SDL has no video driver here";
    }
    void TearDown() override
    {
        for (UIKitWindow* window : windows)
            window->Quit();
    }
    UIKitWindow* Make(PRect frame, float scale = 1)
    {
        auto* window = new UIKitWindow(platform.get(), frame, "operations", "Operations", 0, 0, scale);
        window->SetRootElement(new Fill(0xFF000000, frame.Width(), frame.Height()), nullptr, true, false);
        windows.push_back(window);
        K::Pump(*platform);
        return window;
    }
};
TYPED_TEST_SUITE(WindowOperations, Kinds, KindNames);

TYPED_TEST(WindowOperations, AlwaysOnTopIsKeptAndReachesTheNativeWindowWhenItExists)
{
    UIKitWindow* window = this->Make(PRect(10, 10, 210, 110));
    EXPECT_FALSE(window->IsAlwaysOnTop());
    window->SetAlwaysOnTop(true);
    TypeParam::Pump(*this->platform);
    EXPECT_TRUE(window->IsAlwaysOnTop());
    EXPECT_TRUE(this->platform->IsWindowAlwaysOnTop(window->GetNativeWindow()));
    window->SetAlwaysOnTop(false);
    TypeParam::Pump(*this->platform);
    EXPECT_FALSE(this->platform->IsWindowAlwaysOnTop(window->GetNativeWindow()));

    // Set before the native window is made: a window asked for from another thread has only its record
    // until the main thread makes it.
    std::atomic<kit_window> made{0};
    std::thread(
        [&]
        {
            kit_window_spec spec;
            spec.title.SetTo("later");
            spec.width = 50;
            spec.height = 40;
            made = this->platform->CreateWindow(spec);
            this->platform->SetWindowAlwaysOnTop(made, true);
        })
        .join();
    ASSERT_NE(made.load(), 0u);
    TypeParam::Pump(*this->platform);
    EXPECT_TRUE(this->platform->IsWindowAlwaysOnTop(made));
    if constexpr (std::is_same_v<TypeParam, SdlKind>)
    {
        EXPECT_TRUE(this->platform->NativeAlwaysOnTop(made));
        EXPECT_FALSE(this->platform->NativeAlwaysOnTop(window->GetNativeWindow()));
    }
    this->platform->DestroyWindow(made);
    TypeParam::Pump(*this->platform);
}

TYPED_TEST(WindowOperations, TitleAndSizeLimitsAreTheOnesSet)
{
    UIKitWindow* window = this->Make(PRect(0, 0, 200, 100));
    EXPECT_EQ(window->GetTitle(), PString("Operations"));
    float limits[4] = {0, 0, 0, 0};
    window->GetSizeLimits(&limits[0], &limits[1], &limits[2], &limits[3]);
    EXPECT_EQ(std::vector<float>(limits, limits + 4), (std::vector<float>{-1, -1, -1, -1}));
    window->SetSizeLimits(120, 900, 80, 700);
    window->GetSizeLimits(&limits[0], nullptr, &limits[2], &limits[3]);
    EXPECT_EQ(limits[0], 120);
    EXPECT_EQ(limits[2], 80);
    EXPECT_EQ(limits[3], 700);
}

TYPED_TEST(WindowOperations, WindowAndScreenPointsRoundTripAtEachPositionAndScale)
{
    const struct
    {
        PRect frame;
        float scale;
    } rows[] = {
        {PRect(0, 0, 200, 100), 1},
        {PRect(37, 411, 237, 511), 1},
        {PRect(100, 50, 300, 150), 1.5f},
        {PRect(640, 360, 840, 460), 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.scale);
        UIKitWindow* window = this->Make(row.frame, row.scale);
        const PRect screen = window->GetScreenFrame();
        for (const PPoint point : {PPoint(0, 0), PPoint(12, 7), PPoint(199, 99), PPoint(-5, 300)})
        {
            PPoint onScreen;
            window->WindowToScreen(&onScreen, point);
            EXPECT_FLOAT_EQ(onScreen.x, screen.left + point.x * row.scale);
            EXPECT_FLOAT_EQ(onScreen.y, screen.top + point.y * row.scale);
            PPoint back;
            window->ScreenToWindow(&back, onScreen);
            EXPECT_FLOAT_EQ(back.x, point.x);
            EXPECT_FLOAT_EQ(back.y, point.y);
        }
    }
}

TYPED_TEST(WindowOperations, KeyboardFocusIsThePlatformsRecord)
{
    UIKitWindow* window = this->Make(PRect(0, 0, 200, 100));
    EXPECT_FALSE(window->HasKeyboardFocus());
    if constexpr (std::is_same_v<TypeParam, HeadlessKind>)
    {
        kit_event focus;
        focus.type = KitEventType::FocusChanged;
        focus.window = window->GetNativeWindow();
        focus.focused = true;
        this->platform->Inject(focus);
        EXPECT_TRUE(window->HasKeyboardFocus());
        EXPECT_TRUE(window->HasFocus());
        focus.focused = false;
        this->platform->Inject(focus);
        EXPECT_FALSE(window->HasKeyboardFocus());
        EXPECT_FALSE(window->HasFocus());
    }
}

TYPED_TEST(WindowOperations, ASimulatedClickLeavesTheTreeAsAScriptedClick)
{
    // The same tree in two windows: one clicked by the platform's press and release, one by SimulateClick.
    std::vector<ClickCounter*> counters;
    for (int i = 0; i < 2; ++i)
    {
        UIKitWindow* window = this->Make(PRect(0, 0, 200, 100));
        auto* root = new UIElement(0, "root", 0, 0);
        auto* counter = new ClickCounter();
        root->AddChild(counter, -1);
        window->SetRootElement(root, nullptr, true, false);
        window->RunFrame();
        counters.push_back(counter);
    }
    const PPoint at(30.7f, 20.2f);
    this->windows[0]->OnMouseDown(at, 1, 1, 0);
    this->windows[0]->OnMouseUp(at, 1);
    this->windows[1]->SimulateClick(at);
    EXPECT_EQ(counters[1]->events, counters[0]->events);
    EXPECT_EQ(counters[1]->events, (std::vector<std::string>{"down 30,20 b1 c1 m0", "up 30,20"}));
    EXPECT_EQ(this->windows[1]->fPressedElement == nullptr, this->windows[0]->fPressedElement == nullptr);
    EXPECT_EQ(this->windows[1]->fLastDownPosition, this->windows[0]->fLastDownPosition);
}

TYPED_TEST(WindowOperations, FlushDrawingShowsThePendingAreaAtOnce)
{
    UIKitWindow* window = this->Make(PRect(0, 0, 200, 100));
    window->RunFrame();
    PRect all(0, 0, 200, 100);
    window->Invalidate(all, false);
    ASSERT_TRUE(window->IsDirty());
    window->FlushDrawing();
    EXPECT_FALSE(window->IsDirty());
    EXPECT_EQ(window->GetMouseButtons(), 0u);
}

// A call for after the next frame waits for a frame that draws something, runs once that frame is shown,
// outside the window's lock (another thread can take it), and only once; a press's flush shows a frame too.
TYPED_TEST(WindowOperations, ACallAfterTheNextFrameRunsOnceThatFrameIsShown)
{
    UIKitWindow* window = this->Make(PRect(0, 0, 200, 100));
    window->RunFrame();
    int32_t calls = 0;
    bool lockFree = false;
    const auto call = [&]
    {
        ++calls;
        std::thread other(
            [&]
            {
                lockFree = window->TryLockWindow();
                if (lockFree) window->UnlockWindow();
            });
        other.join();
    };
    window->CallAfterNextFrame(call);
    window->RunFrame();
    EXPECT_EQ(calls, 0) << "ran after a frame that drew nothing";
    window->RedrawAll();
    window->RunFrame();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(lockFree) << "ran with the window locked";
    window->RedrawAll();
    window->RunFrame();
    EXPECT_EQ(calls, 1) << "ran again";

    window->CallAfterNextFrame(call);
    PRect all(0, 0, 200, 100);
    window->Invalidate(all, false);
    window->FlushDrawing();
    EXPECT_EQ(calls, 2);
}

// Fills whatever frame it is given.
class Stretch : public UIElement
{
public:
    Stretch() : UIElement(PRect(0, 0, 16, 16), nullptr, UI_WILL_DRAW, 16, 64000, 16, 64000, 1, 1) {}
    void Draw(PDrawSurface* surface) override { surface->FillRect(fFrame, pixel_mode::Copy, 0xFF30A050); }
};

// A window shown later is made at a first frame; moved and resized before it runs (as a window sized to its
// content and centred is), it starts at the latest frame, painted whole, not back at the first one.
TYPED_TEST(WindowOperations, AWindowShownLaterStartsAtTheFrameItWasLastGiven)
{
    const struct
    {
        const char* name;
        bool move;
        bool resize;
        PRect expected;
    } cases[] = {
        {"moved and resized", true, true, PRect(60, 40, 580, 460)},
        {"resized only", false, true, PRect(10, 20, 530, 440)},
        {"moved only", true, false, PRect(60, 40, 460, 340)},
        {"neither", false, false, PRect(10, 20, 410, 320)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* window = new UIKitWindow(this->platform.get(), PRect(10, 20, 410, 320), "later", "Later", 0,
                                       window_behaviour::kDeferShow);
        this->windows.push_back(window);
        if (c.resize) window->ResizeTo(520, 420, false);
        if (c.move) window->MoveTo(PPoint(60, 40));
        window->SetRootElement(new Stretch, nullptr, true, false);
        window->Run();
        window->OpenWindow();
        TypeParam::Pump(*this->platform);
        EXPECT_EQ(window->GetScreenFrame(), c.expected);
        ASSERT_TRUE(window->LockWindow());
        EXPECT_EQ(window->GetRootElement()->GetFrame(), PRect(0, 0, c.expected.Width(), c.expected.Height()));
        window->RedrawAll();
        window->FlushDrawing();
        const PDrawSurface* surface = this->platform->GetWindowSurface(window->GetNativeWindow());
        ASSERT_NE(surface, nullptr);
        EXPECT_GE(surface->Width(), c.expected.Width());
        EXPECT_GE(surface->Height(), c.expected.Height());
        // The last row and column of the latest frame are painted, past the first frame's 400 x 300.
        const auto right = static_cast<int32_t>(c.expected.Width()) - 1;
        const auto bottom = static_cast<int32_t>(c.expected.Height()) - 1;
        EXPECT_EQ(surface->PixelAt(right, bottom) & 0xFFFFFF, 0x30A050u);
        EXPECT_EQ(surface->PixelAt(5, bottom) & 0xFFFFFF, 0x30A050u);
        window->UnlockWindow();
    }
}

} // namespace
} // namespace ui_kit_window_operations_test
