#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KitEvent.h"
#include "platform/os/OsThread.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

namespace ui_window_release_race_test
{

namespace
{

using namespace std::chrono_literals;

// Each time the input thread lets go of the window's lock while holding it no more, hands the window to a
// thread waiting to change its tree and waits until that thread is done: whatever the input thread does
// after letting go happens after another thread's change, as it may on a loaded machine.
class HandingWindow final : public UIKitWindow
{
public:
    using UIKitWindow::UIKitWindow;

    bool LockWindow() override
    {
        if (!UIKitWindow::LockWindow()) return false;
        if (OnInputThread()) ++fDepth;
        return true;
    }
    bool TryLockWindow() override
    {
        if (!UIKitWindow::TryLockWindow()) return false;
        if (OnInputThread()) ++fDepth;
        return true;
    }
    void UnlockWindow() override
    {
        const bool outermost = OnInputThread() && --fDepth == 0;
        UIKitWindow::UnlockWindow();
        if (!outermost || !handing.load()) return;
        handedOver.release();
        // Bounded: a window that never lets the other thread in must fail the test, not hang it.
        changed.try_acquire_for(5s);
    }

    uint32_t inputThread = 0;
    std::atomic<bool> handing{false};
    std::binary_semaphore handedOver{0};
    std::binary_semaphore changed{0};

private:
    bool OnInputThread() const { return vq::os::OsThread::CurrentThreadId() == inputThread; }
    int32_t fDepth = 0; // input thread
};

// Notes whether its release came after another thread took it out of the tree (which, in the program,
// deletes it).
class ReleaseProbe final : public UIElement
{
public:
    explicit ReleaseProbe(const PRect& frame)
        : UIElement(frame, "pressed", UI_REQUIRES_MOUSE_DOWN_EVENTS, frame.Width(), frame.Width(),
                    frame.Height(), frame.Height(), 0, 0)
    {
    }
    void MouseDown(PPoint, int, int, int) override { ++presses; }
    void MouseUp(PPoint) override
    {
        ++releases;
        if (taken.load()) ++releasesAfterTaken;
    }

    std::atomic<bool> taken{false};
    int32_t presses = 0;
    int32_t releases = 0;
    int32_t releasesAfterTaken = 0;
};

kit_event Button(kit_window window, bool down)
{
    kit_event event;
    event.type = down ? KitEventType::MouseDown : KitEventType::MouseUp;
    event.window = window;
    event.where = PPoint(20, 20);
    event.button = 1;
    event.clicks = 1;
    return event;
}

// A press whose handler has the window's looper rebuild the panel: the looper takes the pressed element out
// under the window's lock while the release is on its way. The release either reaches the element while
// it is still in the tree, or not at all; never an element another thread has taken away.
TEST(WindowRelease, NeverReachesAnElementAnotherThreadTookAwayMeanwhile)
{
    HeadlessPlatform platform;
    auto* window = new HandingWindow(&platform, PRect(0, 0, 200, 100), "release", "Release");
    window->inputThread = vq::os::OsThread::CurrentThreadId();
    auto* root = new UIElement(0, "root", 0, 0);
    window->SetRootElement(root, nullptr, true, false);
    auto* probe = new ReleaseProbe(PRect(10, 10, 110, 60));
    root->AddChild(probe, -1);
    probe->SetFrame(PRect(10, 10, 110, 60));
    const kit_window native = window->GetNativeWindow();
    ASSERT_NE(native, 0u);

    platform.Inject(Button(native, true));
    ASSERT_EQ(probe->presses, 1);

    std::thread looper(
        [window, root, probe]
        {
            if (!window->handedOver.try_acquire_for(5s)) return;
            if (window->LockWindow())
            {
                root->DetachChild(probe);
                probe->taken.store(true);
                window->UnlockWindow();
            }
            window->changed.release();
        });
    window->handing.store(true);
    platform.Inject(Button(native, false));
    window->handing.store(false);
    looper.join();

    EXPECT_TRUE(probe->taken.load()) << "the other thread never had the window";
    EXPECT_EQ(probe->releasesAfterTaken, 0);
    EXPECT_EQ(probe->releases, 1);
    EXPECT_EQ(window->fPressedElement, nullptr);
    delete probe;
    window->Quit();
}

} // namespace

} // namespace ui_window_release_race_test
