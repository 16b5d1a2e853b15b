#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Keeps the '_KYD' and '_KYU' messages its looper dispatches.
class KeyWindow : public UIKitWindow
{
public:
    using UIKitWindow::UIKitWindow;

    bool DispatchMessage(PMessage* message) override
    {
        if (message != nullptr &&
            (message->what == kit_message::kKeyDown || message->what == kit_message::kKeyUp))
        {
            std::lock_guard lock(fMutex);
            fKeys.push_back(*message);
            fArrived.notify_all();
        }
        return UIKitWindow::DispatchMessage(message);
    }
    std::vector<PMessage> WaitForKeys(size_t count)
    {
        std::unique_lock lock(fMutex);
        fArrived.wait_for(lock, std::chrono::seconds(10), [&] { return fKeys.size() >= count; });
        return fKeys;
    }

private:
    std::mutex fMutex;
    std::condition_variable fArrived;
    std::vector<PMessage> fKeys;
};

kit_event KeyEvent(kit_window window, int32_t key, uint32_t modifiers, bool modifierKey)
{
    kit_event event;
    event.type = KitEventType::KeyDown;
    event.window = window;
    event.key = key;
    event.modifiers = modifiers;
    event.modifierKey = modifierKey;
    return event;
}

TEST(UIKitWindowEvents, KeysBecomeKeyMessagesAndCloseRequestsHideOnClose)
{
    HeadlessPlatform platform;
    auto* window =
        new KeyWindow(&platform, PRect(0, 0, 200, 100), "keys", "Keys", 0, window_behaviour::kHideOnClose);
    window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
    window->RunAndOpen();
    const kit_window native = window->GetNativeWindow();

    // Shift alone types nothing; the key after it carries it.
    platform.Inject(KeyEvent(native, 16, key_modifier::kShift | key_modifier::kLeftShift, true));
    platform.Inject(KeyEvent(native, 'A', key_modifier::kShift | key_modifier::kLeftShift, false));
    platform.Inject(
        KeyEvent(native, key_code::kF1 + 4, key_modifier::kControl | key_modifier::kRightControl, false));
    const std::vector<PMessage> keys = window->WaitForKeys(2);
    ASSERT_EQ(keys.size(), 2u);
    int32_t value = 0;
    const char* mapped = nullptr;
    EXPECT_EQ(keys[0].FindInt32("key", &value), 0);
    EXPECT_EQ(value, 'A');
    EXPECT_EQ(keys[0].FindInt32("char", &value), 0);
    EXPECT_EQ(value, 'A');
    EXPECT_EQ(keys[0].FindString("mappedchar", &mapped), 0);
    EXPECT_STREQ(mapped, "");
    EXPECT_EQ(keys[0].FindInt32("modifiers", &value), 0);
    EXPECT_EQ(value, 1) << "only the four message bits travel";
    EXPECT_EQ(keys[1].FindInt32("key", &value), 0);
    EXPECT_EQ(value, 4101);
    EXPECT_EQ(keys[1].FindInt32("modifiers", &value), 0);
    EXPECT_EQ(value, 2);

    kit_event close;
    close.type = KitEventType::CloseRequested;
    close.window = native;
    EXPECT_FALSE(window->IsHidden());
    platform.Inject(close);
    for (int i = 0; i < 1000 && !window->IsHidden(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(window->IsHidden());
    EXPECT_TRUE(platform.HasWindow(native)) << "hidden, not destroyed";
    window->Quit();
}

TEST(UIKitWindowEvents, ReleasedKeysBecomeKeyUpMessagesButModifierKeysAlone)
{
    HeadlessPlatform platform;
    auto* window =
        new KeyWindow(&platform, PRect(0, 0, 200, 100), "keys", "Keys", 0, window_behaviour::kHideOnClose);
    window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
    window->RunAndOpen();
    const kit_window native = window->GetNativeWindow();
    auto release = [&](int32_t key, uint32_t modifiers, bool modifierKey)
    {
        kit_event event = KeyEvent(native, key, modifiers, modifierKey);
        event.type = KitEventType::KeyUp;
        platform.Inject(event);
    };
    platform.Inject(KeyEvent(native, 'Z', 0, false));
    release(16, key_modifier::kShift | key_modifier::kLeftShift, true);
    release('Z', key_modifier::kControl | key_modifier::kLeftControl, false);
    const std::vector<PMessage> keys = window->WaitForKeys(2);
    ASSERT_EQ(keys.size(), 2u) << "the Shift key's release is no message";
    EXPECT_EQ(keys[0].what, kit_message::kKeyDown);
    EXPECT_EQ(keys[1].what, kit_message::kKeyUp);
    int32_t value = 0;
    EXPECT_EQ(keys[1].FindInt32("key", &value), 0);
    EXPECT_EQ(value, 'Z');
    EXPECT_EQ(keys[1].FindInt32("modifiers", &value), 0);
    EXPECT_EQ(value, 2) << "only the four message bits travel";
    window->Quit();
}

// Checks, when a box appears, that no thread holds the window: a box waits for the user.
class BoxWatchingPlatform : public HeadlessPlatform
{
public:
    UIKitWindow* watched = nullptr;
    bool windowFreeAtBox = false;

    int32_t ShowMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                           const char* text) override
    {
        std::thread(
            [&]
            {
                // From another thread: the lock is recursive, so the caller's own thread would always get it.
                windowFreeAtBox = watched->GetWindowLock().TryLock();
                if (windowFreeAtBox) watched->GetWindowLock().Unlock();
            })
            .join();
        return HeadlessPlatform::ShowMessageBox(icon, buttons, caption, text);
    }
};

TEST(UIKitWindowEvents, RefusedSurfaceIsToldAfterTheWindowIsUnlocked)
{
    BoxWatchingPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "surface", "Surface");
    platform.watched = window;
    auto* root = new UIElement(VERTICAL, "root", 0, 0);
    window->SetRootElement(root, nullptr, true, false);

    window->OnResize(70000, 70000);
    auto boxes = platform.ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0].caption.String(), "Fatal error");
    EXPECT_STREQ(boxes[0].text.String(),
                 "Window surface allocation failed for size 70000*70000 (18692.02 MB)");
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Warning);
    EXPECT_TRUE(platform.windowFreeAtBox);
    EXPECT_EQ(platform.GetWindowSurface(window->GetNativeWindow())->Width(), 0);
    // Painting a frame now must not touch the missing buffer.
    window->RunFrame();

    // A user's resize back to a sound size brings the surface back.
    kit_event resize;
    resize.type = KitEventType::Resized;
    resize.window = window->GetNativeWindow();
    resize.width = 300;
    resize.height = 150;
    platform.Inject(resize);
    EXPECT_EQ(root->GetFrame(), PRect(0, 0, 300, 150));
    EXPECT_GE(platform.GetWindowSurface(window->GetNativeWindow())->Width(), 300);
    EXPECT_EQ(platform.ShownMessageBoxes().size(), 1u);
    window->Quit();
}

TEST(UIKitWindowEvents, GetMouseWritesItsOutputsEvenWithoutANativeWindow)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 50, 50), "mouse", "Mouse");
    window->DeleteWindow();
    PPoint where(7, 7);
    uint32_t buttons = 5;
    EXPECT_FALSE(window->GetMouse(&where, &buttons));
    EXPECT_EQ(where, PPoint(0, 0));
    EXPECT_EQ(buttons, 0u);
    window->Quit();
}

// A pass that grows the window posts its resize. A second pass that runs before that resize has landed (the
// page grew meanwhile, as the Chord Selector's does while it opens on a progression) finds the window still
// at its old height, under the smallest height the first pass asked for: that is no height a user gave it,
// and the window grows to the page's new height. A height the user gives below the smallest one is kept, by
// later passes too, and by a resize of the window's own that only widens it.
TEST(UIKitWindowEvents, OnlyAHeightTheUserGaveHoldsTheWindowShorterThanItsPage)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "held", "Held");
    auto* root = new UIElement(VERTICAL, "root", 0, 0);
    root->SetSpacing(0);
    auto* page = new UIElement(PRect(0, 0, 10, 10), nullptr, 0, 50, 64000, 100, 64000, 0, 0);
    root->AddChild(page, -1);
    window->SetRootElement(root, nullptr, true, false);
    const auto frameNow = [&]
    {
        PRect frame;
        platform.GetWindowFrame(window->GetNativeWindow(), &frame);
        return frame;
    };
    // Work on the running window's thread, waited for: what was posted before it has been dispatched.
    const auto onWindow = [&](const std::function<void()>& work)
    {
        // Shared: a lambda that runs after the wait gave up finds it still there.
        auto done = std::make_shared<std::promise<void>>();
        window->PostLambda(
            [work, done](PMessage*, void*)
            {
                work();
                done->set_value();
                return true;
            });
        return done->get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    window->Run();
    // Both passes run before the window's looper takes the first one's resize.
    ASSERT_TRUE(onWindow(
        [&]
        {
            page->SetSizeLimits(50, 64000, 150, 64000, 0, 0);
            window->RequestLayout(nullptr, 0, 0);
            window->RecalculateLayout2(false);
            EXPECT_EQ(frameNow().Height(), 100) << "the first pass's resize was to be posted, not made";
            page->SetSizeLimits(50, 64000, 220, 64000, 0, 0);
            window->RequestLayout(nullptr, 0, 0);
            window->RecalculateLayout2(false);
        }));
    ASSERT_TRUE(onWindow([] {}));
    EXPECT_EQ(frameNow().Height(), 220) << "the window stayed at a height it was only on its way from";

    // The user makes it shorter than its page, and then the page wider: the window widens and keeps the
    // user's height.
    kit_event resized;
    resized.type = KitEventType::Resized;
    resized.window = window->GetNativeWindow();
    resized.width = 200;
    resized.height = 120;
    platform.Inject(resized);
    ASSERT_TRUE(onWindow(
        [&]
        {
            page->SetSizeLimits(260, 64000, 220, 64000, 0, 0);
            window->RequestLayout(nullptr, 0, 0);
            window->RecalculateLayout2(true);
        }));
    EXPECT_EQ(frameNow().Width(), 260);
    EXPECT_EQ(frameNow().Height(), 120) << "the window grew back from the user's height";
    window->Quit();
}

} // namespace
