// A VST2 plug-in's editor window under a virtual X server: made while the plug-in loads, shown and hidden by
// the roster, idled from the roster's thread through the main thread, sized by the plug-in, and passing the
// chosen keys on to the program.
#include "standalone/hosting/HostRunLoop.h"
#include "standalone/hosting/HostedEditorOptions.h"
#include "standalone/hosting/PluginEditorWindow.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST2Roster.h"

#include "framework/PApplication.h"
#include "platform/kit/KeyCodes.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/plugins/TestVST2Log.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

// Xlib after the test framework: its macros (None, Bool) break the framework's templates.
#include "tests/standalone/hosting/EditorWindowObserver.h"

#include "tests/support/Xlib.h"

namespace
{
using namespace std::chrono_literals;

template <typename F> F TestPluginFunction(const char* name)
{
    void* handle = ::dlopen(VQ_TEST_VST2, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto function = reinterpret_cast<F>(::dlsym(handle, name));
    ::dlclose(handle);
    return function;
}

struct VST2EditorWindow : xvfb::XvfbFixture
{
    void SetUp() override
    {
        xvfb::XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        app.Run();
        observer = std::make_unique<hosting_test::Observer>();
        ASSERT_NE(observer->display, nullptr);
        HostedEditorOptions::alwaysOnTop = 0;
        HostedEditorOptions::keystrokesToProgram = 1;
        VST2Roster::Get()->SetKeystrokeTarget([this](int32_t key) { passed.push_back(key); });
    }
    void TearDown() override
    {
        plugin.reset();
        if (keep != nullptr) ::dlclose(keep);
        VST2Roster::Get()->SetKeystrokeTarget(nullptr);
        VST2Roster::Get()->SetOpenEditorOnLoad(false);
        observer.reset();
        // No run-loop call may be on its way to the application's queue when it goes.
        HostRunLoop::Shutdown();
        app.Quit();
        xvfb::XvfbFixture::TearDown();
    }

    void Load(const char* mode)
    {
        ScopedEnv modeEnv("VQ_TEST_VST2_MODE", mode);
        plugin = std::make_unique<VST2Plugin>(VQ_TEST_VST2, false);
        ASSERT_EQ(plugin->GetStatus(), 0);
        // The log outlives the plug-in, whose deletion unloads its library.
        if (keep == nullptr) keep = ::dlopen(VQ_TEST_VST2, RTLD_NOW);
        log = TestPluginFunction<TestVST2Log* (*)()>("VQTestVST2Log")();
    }
    Window EditorWindow() const
    {
        PluginEditorWindow* window = plugin->EditorWindow();
        return window != nullptr ? static_cast<Window>(window->Handle()) : 0;
    }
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

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    std::unique_ptr<hosting_test::Observer> observer;
    std::unique_ptr<VST2Plugin> plugin;
    TestVST2Log* log = nullptr;
    void* keep = nullptr;
    std::vector<int32_t> passed;
};

TEST_F(VST2EditorWindow, TheWindowIsMadeAtLoadShownByTheRosterAndHiddenByItsCloseButton)
{
    Load("editor");
    const Window window = EditorWindow();
    ASSERT_NE(window, 0u);
    // Opened in our window, sized to the editor's rectangle, and hidden until asked for.
    EXPECT_EQ(log->editorOpens, 1);
    EXPECT_EQ(log->editorParent, static_cast<uintptr_t>(window));
    EXPECT_EQ(observer->Size(window), std::make_pair(240, 160));
    EXPECT_FALSE(observer->Mapped(window));
    EXPECT_EQ(observer->Title(window), "VST Editor");

    HostedEditorOptions::alwaysOnTop = 1;
    VST2Roster::Get()->OpenEditorWindow(plugin.get()); // on the main thread: at once
    EXPECT_TRUE(VST2Roster::Get()->IsEditorOpen(plugin.get()));
    EXPECT_TRUE(PumpUntil([&] { return observer->Mapped(window) && observer->OnTop(window); }));
    EXPECT_EQ(observer->Title(window), "VST Editor (VQ Test VST2)");

    // Idle time arrives while the editor is open, and stops once its close button hid it.
    const int32_t idlesBefore = log->editorIdles;
    EXPECT_TRUE(PumpUntil([&] { return log->editorIdles >= idlesBefore + 3; }));
    observer->PressClose(window);
    ASSERT_TRUE(PumpUntil([&] { return !observer->Mapped(window); }));
    EXPECT_FALSE(VST2Roster::Get()->IsEditorOpen(plugin.get()));
    std::this_thread::sleep_for(250ms);
    PumpUntil([] { return false; }, 50ms);
    const int32_t idlesHidden = log->editorIdles;
    PumpUntil([] { return false; }, 400ms);
    EXPECT_EQ(log->editorIdles, idlesHidden);

    // Opened again from another thread: the same window with the same title.
    HostedEditorOptions::alwaysOnTop = 0;
    std::async(std::launch::async, [&] { VST2Roster::Get()->OpenEditorWindow(plugin.get()); }).wait();
    EXPECT_TRUE(PumpUntil([&] { return observer->Mapped(window) && !observer->OnTop(window); }));
    EXPECT_EQ(EditorWindow(), window);
    EXPECT_EQ(observer->Title(window), "VST Editor (VQ Test VST2)");

    // The setting changed while the window is open: the window follows without being opened again.
    std::thread([] { HostedEditorOptions::Apply(1, 1); }).join();
    EXPECT_TRUE(PumpUntil([&] { return observer->OnTop(window); }));
    std::thread([] { HostedEditorOptions::Apply(0, 1); }).join();
    EXPECT_TRUE(PumpUntil([&] { return !observer->OnTop(window); }));

    // Deleting the plug-in closes its editor and its window.
    plugin.reset();
    EXPECT_EQ(log->editorCloses, 1);
    EXPECT_FALSE(observer->Exists(window));
}

TEST_F(VST2EditorWindow, APluginsSizeRequestHoldsWhileHiddenAndFromAnyThread)
{
    Load("editor");
    const Window window = EditorWindow();
    auto askSize = TestPluginFunction<TestVST2AskSizeFunction>("VQTestVST2AskSize");
    ASSERT_NE(askSize, nullptr);
    EXPECT_EQ(askSize(320, 200), 1);
    EXPECT_EQ(observer->Size(window), std::make_pair(320, 200));
    // From the plug-in's own thread the resize is queued for the main thread.
    std::async(std::launch::async, [&] { askSize(300, 180); }).wait();
    EXPECT_TRUE(PumpUntil([&] { return observer->Size(window) == std::make_pair(300, 180); }));
    VST2Roster::Get()->OpenEditorWindow(plugin.get());
    EXPECT_TRUE(PumpUntil([&] { return observer->Mapped(window); }));
    EXPECT_EQ(observer->Size(window), std::make_pair(300, 180));
}

TEST_F(VST2EditorWindow, OnlyTheChosenKeysReachTheProgram)
{
    Load("editor");
    const Window window = EditorWindow();
    VST2Roster::Get()->OpenEditorWindow(plugin.get());
    ASSERT_TRUE(PumpUntil([&] { return observer->Mapped(window); }));

    struct Case
    {
        int32_t option;
        KeySym typed;
        std::vector<int32_t> reaches;
    };
    const Case cases[] = {
        {1, XK_space, {key_code::kSpace}},
        {1, XK_Return, {}},
        {2, XK_Return, {key_code::kReturn}},
        {4, XK_Left, {key_code::kLeft}},
        {8 | 32, XK_End, {key_code::kEnd}},
        {16, XK_Tab, {key_code::kTab}},
        {63, XK_a, {}}, // never a letter
        {0, XK_space, {}},
    };
    for (const Case& c : cases)
    {
        passed.clear();
        // As the settings change it, from another thread, with the window open.
        std::thread([&c] { HostedEditorOptions::Apply(0, c.option); }).join();
        observer->TypeKey(window, c.typed);
        PumpUntil([&] { return !passed.empty(); }, c.reaches.empty() ? 200ms : 5s);
        EXPECT_EQ(passed, c.reaches) << "option " << c.option << ", key " << c.typed;
    }
}

TEST_F(VST2EditorWindow, WithThePreferenceTheEditorOpensAsThePluginLoads)
{
    VST2Roster::Get()->SetOpenEditorOnLoad(true);
    Load("editor");
    EXPECT_TRUE(VST2Roster::Get()->IsEditorOpen(plugin.get()));
    EXPECT_TRUE(PumpUntil([&] { return observer->Mapped(EditorWindow()); }));
    // A plug-in without an editor gets no window.
    VST2Roster::Get()->SetOpenEditorOnLoad(false);
    Load("");
    EXPECT_EQ(EditorWindow(), 0u);
}
} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
