// The troubleshooter on the headless platform: the dialog holds the start until "Continue".
#include "standalone/Troubleshooter.h"

#include "framework/PApplication.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace
{
// The threads of this process, from the kernel's status of it.
int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// The dialog as the start-up opens it: on the application looper's thread, which it holds until "Continue"
// asks the window to quit; the main thread meanwhile runs the platform's jobs.
TEST(TroubleshooterWindow, HoldsTheStartUntilContinue)
{
    using namespace std::chrono_literals;
    HeadlessPlatform platform;
    PApplication application{"application/x-vnd-troubleshooter-test", true};
    UIColorManager::Acquire(nullptr);
    // Counted after a first thread has come and gone: the thread checker starts a helper thread of its own
    // with the process's first one, and keeps it.
    std::thread([] {}).join();
    const int threadsBefore = ThreadCount();
    std::atomic<bool> returned{false};
    std::thread looper(
        [&]
        {
            troubleshooter::OpenTroubleShooterWindow(&platform, application);
            returned = true;
        });

    auto pumpUntil = [&](const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            platform.RunMainThreadJobs();
            platform.PumpPendingEvents();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    };
    UIKitWindow* window = nullptr;
    auto found = [&]
    {
        for (UIKitWindow* live : UIKitWindow::LiveWindows())
        {
            // The root is set on the window's own thread: read it under the window's lock.
            if (std::string(live->Name()) != troubleshooter::kWindowName || !live->LockWindow()) continue;
            if (live->GetRootElement() != nullptr) window = live;
            live->UnlockWindow();
        }
        return window != nullptr;
    };
    ASSERT_TRUE(pumpUntil(found));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(returned) << "the start waits while the dialog is open";

    ASSERT_TRUE(window->LockWindow());
    auto* proceed = dynamic_cast<UIButton*>(window->GetRootElement()->FindIf(
        [](UIElement* element)
        { return element->GetName() != nullptr && std::string(element->GetName()) == "Continue"; }));
    ASSERT_NE(proceed, nullptr);
    // Shown whole: the window has its content's size and "Continue" lies inside it, centred on the screen.
    const PRect bounds = window->GetBounds();
    const PRect content = window->GetRootElement()->GetFrame();
    EXPECT_EQ(bounds.Width(), content.Width());
    EXPECT_EQ(bounds.Height(), content.Height());
    EXPECT_LE(proceed->GetFrame().bottom, bounds.bottom);
    const PRect screen = window->GetScreenFrame();
    const PPoint most = platform.MaximumWindowSize();
    EXPECT_NEAR(screen.left + screen.Width() / 2, most.x / 2, 1);
    EXPECT_NEAR(screen.top + screen.Height() / 2, most.y / 2, 1);
    proceed->Invoke(1);
    window->UnlockWindow();

    EXPECT_TRUE(pumpUntil([&] { return returned.load(); }));
    looper.join();
    EXPECT_TRUE(pumpUntil([&] { return !UIKitWindow::IsWindowAlive(window); }));
    // The window leaves the list of live windows before its thread has finished taking it down: the platform
    // and the colours it still uses go only once that thread (and its timers) have ended.
    EXPECT_TRUE(pumpUntil([&] { return ThreadCount() <= threadsBefore; }));
    UIColorManager::Release(nullptr);
}

} // namespace
