// A window's platform may end before the window does (a plug-in's platform goes with its host's view, a
// test's with its scope). The help timer, which posts to the platform from its own thread, is waited for when
// it is inside a post as the platform ends and never posts again; the window that outlives its platform quits
// without calling it.
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KitEvent.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace window_platform_end_test
{

namespace
{

// What reached a watched platform, kept outside it so that its end can be looked at afterwards.
struct end_watch
{
    std::atomic<int32_t> offThreadPosts{0};
    std::promise<void> firstPost; // set once a thread other than the main one posts
    std::promise<void> ending;    // set as the platform's end begins: the first post waits for it
    std::atomic<bool> firstPostReturned{false};
    bool firstPostDoneBeforeTold = false;
    std::atomic<bool> told{false}; // the platform's users were told of its end
    std::atomic<int32_t> callsAfterTold{0};
    // Run at the platform's end after its users were told, while the platform could still be called.
    std::function<void()> afterEnd;
};

// How long the end waits for a post that should not come: four of the help timer's fastest periods.
constexpr auto kEndQuietTime = std::chrono::milliseconds(4 * 128);

class EndWatchingPlatform : public HeadlessPlatform
{
public:
    explicit EndWatchingPlatform(end_watch& watch) : fWatch(watch), fEnding(watch.ending.get_future().share())
    {
    }
    ~EndWatchingPlatform() override
    {
        fWatch.ending.set_value();
        EndUsers();
        fWatch.firstPostDoneBeforeTold = fWatch.firstPostReturned.load();
        fWatch.told = true;
        // All of this platform still works here: a window that was not told would go on posting to it.
        const auto until = std::chrono::steady_clock::now() + kEndQuietTime;
        while (fWatch.callsAfterTold.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fWatch.afterEnd) fWatch.afterEnd();
    }

    void RunOnMainThread(std::function<void()> function) override
    {
        Note();
        const bool first = !IsMainThread() && fWatch.offThreadPosts.fetch_add(1) == 0;
        if (first)
        {
            fWatch.firstPost.set_value();
            // Inside its post while the platform's end begins; bounded, so that a fault fails instead of
            // hanging.
            fEnding.wait_for(std::chrono::seconds(10));
        }
        HeadlessPlatform::RunOnMainThread(std::move(function));
        if (first) fWatch.firstPostReturned = true;
    }
    bool IsMainThread() override
    {
        Note();
        return HeadlessPlatform::IsMainThread();
    }
    void DestroyWindow(kit_window window) override
    {
        Note();
        HeadlessPlatform::DestroyWindow(window);
    }
    void SetWindowEvents(kit_window window, PlatformWindowEvents* events) override
    {
        Note();
        HeadlessPlatform::SetWindowEvents(window, events);
    }
    bool GetWindowFrame(kit_window window, PRect* frame) override
    {
        Note();
        return HeadlessPlatform::GetWindowFrame(window, frame);
    }
    bool HasWindow(kit_window window) override
    {
        Note();
        return HeadlessPlatform::HasWindow(window);
    }

private:
    void Note()
    {
        if (fWatch.told.load()) fWatch.callsAfterTold.fetch_add(1);
    }

    end_watch& fWatch;
    std::shared_future<void> fEnding;
};

// The fastest help delay (128 ms, the help timer's period) for the test's windows; the one before afterwards.
class FastHelpTimer
{
public:
    FastHelpTimer() : fBefore(UIWindowBase::HelpDelayMilliseconds()) { UIWindowBase::SetHelpDelay(0); }
    ~FastHelpTimer() { UIWindowBase::SetHelpDelay(fBefore >= 1024 ? 2 : fBefore >= 512 ? 1 : 0); }

private:
    int32_t fBefore;
};

UIKitWindow* FocusedWindow(HeadlessPlatform& platform)
{
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "ending", "Ending");
    window->SetRootElement(new UIElement(0, "root", 0, 0), nullptr, true, false);
    // The help timer asks the window thread to look under the pointer only while the window has the focus.
    kit_event focus;
    focus.type = KitEventType::FocusChanged;
    focus.window = window->GetNativeWindow();
    focus.focused = true;
    platform.Inject(focus);
    return window;
}

TEST(WindowPlatformEnd, AHelpTimerPostingAsItsPlatformEndsIsWaitedForAndPostsNoMore)
{
    FastHelpTimer fast;
    end_watch watch;
    auto platform = std::make_unique<EndWatchingPlatform>(watch);
    UIKitWindow* window = FocusedWindow(*platform);
    ASSERT_EQ(watch.firstPost.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the help timer never posted";
    // The timer thread is inside its first post: the platform ends now, on its main thread.
    platform.reset();
    EXPECT_TRUE(watch.firstPostDoneBeforeTold) << "the end did not wait for the post in progress";
    EXPECT_EQ(watch.callsAfterTold.load(), 0) << "the help timer reached the platform after its end";
    EXPECT_FALSE(UIKitWindow::IsWindowAlive(window)) << "the window kept its native window";
    window->Quit();
}

TEST(WindowPlatformEnd, AWindowThatOutlivesItsPlatformQuitsWithoutCallingIt)
{
    FastHelpTimer fast;
    end_watch watch;
    auto platform = std::make_unique<EndWatchingPlatform>(watch);
    UIKitWindow* window = FocusedWindow(*platform);
    ASSERT_EQ(watch.firstPost.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The window goes at the platform's very end, while a call to it would still be seen.
    watch.afterEnd = [window] { window->Quit(); };
    platform.reset();
    EXPECT_EQ(watch.callsAfterTold.load(), 0) << "the window's end reached its ended platform";
}

} // namespace

} // namespace window_platform_end_test
