// The application quits while windows run on their own loopers and workers make, use and delete windows and
// wait for the main thread: every thread must end. A watchdog bounds the test, so a hang fails it instead of
// stalling the run.
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "tests/support/KitPlatformKinds.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/ApplicationLoop.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace window_shutdown_test
{

namespace
{

// Ends the process with a message when it is not disarmed in time.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : fThread(
              [this, limit]
              {
                  std::unique_lock lock(fMutex);
                  if (!fDisarmed.wait_for(lock, limit, [this] { return fDone; }))
                  {
                      std::fprintf(stderr, "watchdog: the shutdown hung\n");
                      std::abort();
                  }
              })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(fMutex);
            fDone = true;
        }
        fDisarmed.notify_all();
        fThread.join();
    }

private:
    std::mutex fMutex;
    std::condition_variable fDisarmed;
    bool fDone = false;
    std::thread fThread;
};

UIKitWindow* MakeWindow(Platform* platform, PApplication* app, int index)
{
    auto* window = new UIKitWindow(platform, PRect(10.0f * static_cast<float>(index), 0, 160, 90), "shutdown",
                                   "Shutdown", 0, 0, 1.0f, app);
    window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
    window->Run();
    return window;
}

template <typename Platform> void RunShutdown(Platform& platform)
{
    ScratchFolder scratch;
    ScopedEnv root("VELQUOR_DATA_ROOT", scratch / "root");
    Watchdog watchdog(std::chrono::seconds(60));
    PApplication app("", true);

    // Windows made on the main thread, each on its own looper.
    std::vector<UIKitWindow*> resident;
    for (int i = 0; i < 3; ++i)
        resident.push_back(MakeWindow(&platform, &app, i));

    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::atomic<int> ranOnMain{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
    {
        workers.emplace_back(
            [&, w]
            {
                int round = 0;
                while (!stop.load())
                {
                    UIKitWindow* window = MakeWindow(&platform, &app, w);
                    ++made;
                    window->RedrawAll();
                    PMessage ping(FourCC("ping"));
                    window->PostMessage(&ping);
                    const MainThreadCall call = app.Jobs().CallAndWait([&] { ++ranOnMain; });
                    if (call == MainThreadCall::Refused) ++refused;
                    if (round++ % 2 == 0) window->DeleteWindow();
                    window->Quit();
                }
            });
    }
    // Quits from another thread once the workers are busy.
    std::thread quitter(
        [&]
        {
            while (made.load() < 12)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app.Quit();
        });

    EXPECT_EQ(RunApplicationLoop(&app, &platform), 0);
    quitter.join();
    // The loop has ended: the workers go on against a main thread that no longer runs its queue, which must
    // refuse them rather than keep them waiting. Waiting for the first refusal rather than a fixed time keeps
    // a loaded machine (sanitizers, two cores) from stopping the workers before any of them asked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (refused.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
    for (UIKitWindow* window : resident)
        window->Quit();

    EXPECT_GE(made.load(), 12);
    EXPECT_GT(ranOnMain.load(), 0);
    EXPECT_GT(refused.load(), 0) << "calls after the loop ended are refused";
    EXPECT_EQ(UIKitWindow::CountLiveWindows(), 0);
    app.Quit();
}

TEST(WindowShutdown, EveryThreadEndsWhenTheApplicationQuitsOnTheHeadlessPlatform)
{
    HeadlessPlatform platform;
    RunShutdown(platform);
}

TEST(WindowShutdown, EveryThreadEndsWhenTheApplicationQuitsOnSdl)
{
    auto platform = SdlKind::Make();
    if (!platform->IsAvailable()) GTEST_SKIP() << "SDL's dummy video driver did not start";
    RunShutdown(*platform);
}

} // namespace
} // namespace window_shutdown_test
