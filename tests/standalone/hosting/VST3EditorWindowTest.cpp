// A hosted VST3 plug-in's editor in a window of our own, under a virtual X server: the test instrument's
// view reports what the host did with it, and our own bundle's editor paints through the host's run loop.
#include "standalone/hosting/HostRunLoop.h"
#include "standalone/hosting/HostedEditorOptions.h"
#include "standalone/hosting/PluginEditorWindow.h"
#include "standalone/hosting/VST3Plugin.h"
#include "standalone/hosting/VST3PluginInternal.h"
#include "standalone/hosting/VST3Roster.h"

#include "framework/PApplication.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>

// Xlib after the test framework: its macros (None, Bool) break the framework's templates.
#include "tests/standalone/hosting/EditorWindowObserver.h"
#include "tests/support/Xlib.h"

namespace
{
using namespace hosting_test;
using namespace std::chrono_literals;

struct VST3EditorWindow : xvfb::XvfbFixture
{
    void SetUp() override
    {
        xvfb::XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        app.Run();
        observer = std::make_unique<hosting_test::Observer>();
        ASSERT_NE(observer->display, nullptr);
        HostedEditorOptions::alwaysOnTop = 0;
    }
    void TearDown() override
    {
        observer.reset();
        unsetenv("VQ_TEST_SYNTH_VIEW");
        HostedEditorOptions::alwaysOnTop = 0;
        // No run-loop call may be on its way to the application's queue when it goes.
        HostRunLoop::Shutdown();
        app.Quit();
        xvfb::XvfbFixture::TearDown();
    }

    // Runs the main thread's jobs (the run loop's calls among them) until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
        {
            RunPendingJobs(&app);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return done();
    }

    std::unique_ptr<VST3Plugin> LoadSynth(const char* viewMode)
    {
        setenv("VQ_TEST_SYNTH_VIEW", viewMode, 1);
        auto plugin = std::make_unique<VST3Plugin>(SynthBundle().c_str(), false);
        EXPECT_EQ(plugin->GetStatus(), 0);
        ClearSynthLog();
        return plugin;
    }

    static Window WindowOf(VST3Plugin& plugin)
    {
        PluginEditorWindow* window = plugin.Internal()->EditorWindow();
        return window != nullptr ? static_cast<Window>(window->Handle()) : 0;
    }

    static int32_t RequestSize(int32_t width, int32_t height)
    {
        void* handle = ::dlopen(SynthLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) return -2;
        auto function =
            reinterpret_cast<test_synth::ResizeFunction>(::dlsym(handle, "VQTestSynthRequestSize"));
        ::dlclose(handle);
        return function != nullptr ? function(width, height) : -2;
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    PApplication app{"", false};
    std::unique_ptr<hosting_test::Observer> observer;
};

TEST_F(VST3EditorWindow, OpensFromAWorkerOnTheMainThreadAndServesTheViewsRunLoopThere)
{
    auto plugin = LoadSynth("");
    // The roster hands the open to the main thread and answers at once.
    auto asked =
        std::async(std::launch::async, [&] { return VST3Roster::Get()->OpenEditorWindow(plugin.get()); });
    ASSERT_EQ(asked.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(asked.get(), 0);
    EXPECT_EQ(WindowOf(*plugin), 0u);
    ASSERT_TRUE(PumpUntil([&] { return WindowOf(*plugin) != 0; }));

    const Window window = WindowOf(*plugin);
    EXPECT_TRUE(PumpUntil([&] { return observer->Mapped(window); }));
    EXPECT_EQ(observer->Title(window), "VQ Test Synth");
    EXPECT_EQ(observer->Size(window), std::make_pair(300, 200));
    EXPECT_FALSE(observer->FixedSize(window));
    test_synth::Log* log = SynthLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->viewsCreated, 1);
    EXPECT_EQ(log->attached, 1);
    EXPECT_EQ(log->framesSet, 1);
    EXPECT_EQ(log->runLoopFound, 1);
    // The descriptor made readable once and the 20 ms timer are served, on the thread that attached.
    EXPECT_TRUE(PumpUntil([&] { return log->descriptorCalls >= 1 && log->timerCalls >= 5; }));
    EXPECT_EQ(log->descriptorCalls, 1);
    EXPECT_EQ(log->callsOffAttachThread, 0);

    // Closing with the editor open detaches the view and gives back what it registered.
    VST3Roster::Get()->ForceCloseEditorWindow(plugin.get());
    EXPECT_EQ(log->removed, 1);
    EXPECT_EQ(log->viewsDestroyed, 1);
    EXPECT_FALSE(observer->Exists(window));
    EXPECT_EQ(HostRunLoop::Get()->TimerCount(), 0u);
    EXPECT_EQ(HostRunLoop::Get()->WatchCount(), 0u);
}

TEST_F(VST3EditorWindow, TheCloseButtonHidesTheWindowAndTheNextOpenShowsTheSameOne)
{
    auto plugin = LoadSynth("");
    HostedEditorOptions::alwaysOnTop = 1;
    EXPECT_TRUE(plugin->OpenEditor());
    const Window window = WindowOf(*plugin);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(PumpUntil([&] { return observer->Mapped(window) && observer->OnTop(window); }));

    observer->PressClose(window);
    ASSERT_TRUE(PumpUntil([&] { return !observer->Mapped(window); }));
    EXPECT_TRUE(observer->Exists(window));

    HostedEditorOptions::alwaysOnTop = 0;
    EXPECT_FALSE(plugin->OpenEditor()); // shown again, nothing new made
    EXPECT_EQ(WindowOf(*plugin), window);
    // Another client's requests reach the server in their own time: wait for them.
    EXPECT_TRUE(PumpUntil([&] { return observer->Mapped(window) && !observer->OnTop(window); }));
    EXPECT_EQ(SynthLog()->viewsCreated, 1);
    EXPECT_EQ(SynthLog()->attached, 1);

    // Unloading with the editor open closes it first.
    plugin.reset();
    EXPECT_FALSE(observer->Exists(window));
}

// The setting changed while editors are open, from a thread other than the main one: the open window and
// the hidden one follow at once, as another client (xprop) sees them.
TEST_F(VST3EditorWindow, AnAlwaysOnTopChangeReachesTheOpenWindowsAtOnce)
{
    auto shown = LoadSynth("");
    auto hidden = LoadSynth("");
    ASSERT_TRUE(shown->OpenEditor());
    ASSERT_TRUE(hidden->OpenEditor());
    const Window open = WindowOf(*shown);
    const Window closed = WindowOf(*hidden);
    observer->PressClose(closed);
    ASSERT_TRUE(PumpUntil([&] { return observer->Mapped(open) && !observer->Mapped(closed); }));
    const auto state = [](Window window)
    {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window));
        return xvfb::Capture({"xprop", "-id", id, "_NET_WM_STATE"});
    };
    EXPECT_EQ(state(open).find("_NET_WM_STATE_ABOVE"), std::string::npos) << state(open);

    std::thread([] { HostedEditorOptions::Apply(1, 1); }).join();
    EXPECT_TRUE(PumpUntil([&] { return observer->OnTop(open) && observer->OnTop(closed); }));
    EXPECT_NE(state(open).find("_NET_WM_STATE_ABOVE"), std::string::npos) << state(open);
    EXPECT_TRUE(observer->Mapped(open));
    EXPECT_FALSE(observer->Mapped(closed));

    // The same value again queues nothing; a change back takes the state away.
    std::thread([] { HostedEditorOptions::Apply(1, 1); }).join();
    std::thread([] { HostedEditorOptions::Apply(0, 1); }).join();
    EXPECT_TRUE(PumpUntil([&] { return !observer->OnTop(open) && !observer->OnTop(closed); }));
    EXPECT_EQ(state(open).find("_NET_WM_STATE_ABOVE"), std::string::npos) << state(open);
}

TEST_F(VST3EditorWindow, SizesGoBothWaysWithinTheViewsConstraints)
{
    auto plugin = LoadSynth("");
    ASSERT_TRUE(plugin->OpenEditor());
    const Window window = WindowOf(*plugin);
    test_synth::Log* log = SynthLog();

    // The plug-in asks: the window follows before the answer, then the view hears its new size.
    EXPECT_EQ(RequestSize(500, 320), Steinberg::kResultOk);
    EXPECT_EQ(observer->Size(window), std::make_pair(500, 320));
    EXPECT_EQ(log->lastWidth, 500);
    EXPECT_EQ(log->lastHeight, 320);

    // The user drags it below what the view accepts: the window is put back to the smallest it takes.
    observer->Resize(window, 120, 60);
    ASSERT_TRUE(PumpUntil([&] { return log->lastWidth == 200 && log->lastHeight == 100; }));
    EXPECT_TRUE(PumpUntil([&] { return observer->Size(window) == std::make_pair(200, 100); }));

    // A size the view takes reaches it as it is.
    observer->Resize(window, 410, 230);
    EXPECT_TRUE(PumpUntil([&] { return log->lastWidth == 410 && log->lastHeight == 230; }));
}

// A window manager that resizes in steps asks for each step to be followed before it sends the next: every
// step reaches the view before the window says it is done, within the view's limits, which the window
// manager is told as well so that the drag itself stops there.
TEST_F(VST3EditorWindow, ADragInStepsReachesTheViewStepByStep)
{
    auto plugin = LoadSynth("");
    ASSERT_TRUE(plugin->OpenEditor());
    const Window window = WindowOf(*plugin);
    test_synth::Log* log = SynthLog();
    EXPECT_EQ(observer->MinSize(window), std::make_pair(200, 100));
    const XSyncCounter counter = observer->SyncCounter(window);
    ASSERT_NE(counter, 0u);
    EXPECT_EQ(observer->CounterValue(counter), 0);

    const struct
    {
        int width;
        int height;
        int viewWidth;
        int viewHeight;
    } steps[] = {{320, 210, 320, 210}, {360, 240, 360, 240}, {410, 270, 410, 270}, {150, 80, 200, 100}};
    unsigned long value = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.width);
        observer->SyncRequest(window, ++value);
        observer->Resize(window, step.width, step.height);
        ASSERT_TRUE(
            PumpUntil([&] { return observer->CounterValue(counter) == static_cast<long long>(value); }));
        EXPECT_EQ(log->lastWidth, step.viewWidth);
        EXPECT_EQ(log->lastHeight, step.viewHeight);
    }
    // A step the window already has is answered too, or the window manager would wait for it.
    observer->SyncRequest(window, ++value);
    observer->SyntheticConfigure(window, 200, 100);
    EXPECT_TRUE(PumpUntil([&] { return observer->CounterValue(counter) == static_cast<long long>(value); }));

    // A view of one size offers no steps.
    auto fixed = LoadSynth("fixed");
    ASSERT_TRUE(fixed->OpenEditor());
    EXPECT_EQ(observer->SyncCounter(WindowOf(*fixed)), 0u);
}

TEST_F(VST3EditorWindow, ViewsThatDifferOpenAsTheyAllow)
{
    {
        // getSize fails: the editor gets 640 x 400.
        auto plugin = LoadSynth("nosize");
        EXPECT_TRUE(plugin->OpenEditor());
        EXPECT_EQ(observer->Size(WindowOf(*plugin)), std::make_pair(640, 400));
    }
    {
        // Not resizable: the window manager is told the one size it may have.
        auto plugin = LoadSynth("fixed");
        EXPECT_TRUE(plugin->OpenEditor());
        EXPECT_TRUE(observer->FixedSize(WindowOf(*plugin)));
        EXPECT_EQ(RequestSize(350, 250), Steinberg::kResultOk);
        EXPECT_EQ(observer->Size(WindowOf(*plugin)), std::make_pair(350, 250));
        EXPECT_TRUE(observer->FixedSize(WindowOf(*plugin)));
    }
    {
        // A resize asked for while one is being applied is refused.
        auto plugin = LoadSynth("reenter");
        EXPECT_TRUE(plugin->OpenEditor());
        EXPECT_EQ(RequestSize(450, 300), Steinberg::kResultOk);
        EXPECT_EQ(SynthLog()->reenterResult, Steinberg::kResultFalse);
        EXPECT_EQ(observer->Size(WindowOf(*plugin)), std::make_pair(450, 300));
    }
    {
        // No X11 support: no window; the kept view is not made again until the editor is closed.
        auto plugin = LoadSynth("noembed");
        EXPECT_FALSE(plugin->OpenEditor());
        EXPECT_EQ(WindowOf(*plugin), 0u);
        EXPECT_FALSE(plugin->OpenEditor());
        EXPECT_EQ(SynthLog()->viewsCreated, 1);
        plugin->CloseEditor();
        EXPECT_EQ(SynthLog()->viewsDestroyed, 1);
        EXPECT_EQ(SynthLog()->removed, 1);
    }
    {
        auto plugin = LoadSynth("none");
        EXPECT_FALSE(plugin->OpenEditor());
        EXPECT_EQ(WindowOf(*plugin), 0u);
    }
}

TEST_F(VST3EditorWindow, OurOwnBundlesEditorPaintsInItsWindowThroughTheRunLoop)
{
    VST3Plugin plugin(VQ_VST3_BUNDLE, false);
    ASSERT_EQ(plugin.GetStatus(), 0) << plugin.GetErrorText().String();
    ASSERT_TRUE(plugin.OpenEditor());
    const Window window = WindowOf(plugin);
    EXPECT_EQ(observer->Title(window), "Velquor 6");
    // Named copies: a lambda cannot capture the names of a structured binding under clang 14.
    const std::pair<int, int> size = observer->Size(window);
    const int width = size.first;
    const int height = size.second;
    ASSERT_GT(width, 100);
    // Painted: the editor's child window is black until the editor draws into it, which it does only when
    // the run loop calls it.
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            const std::vector<uint32_t> pixels = observer->Pixels(window, width, height);
            return !pixels.empty() &&
                   std::none_of(pixels.begin(), pixels.end(), [](uint32_t pixel) { return pixel == 0; });
        },
        20s));
    plugin.CloseEditor();
    EXPECT_FALSE(observer->Exists(window));
}
} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
