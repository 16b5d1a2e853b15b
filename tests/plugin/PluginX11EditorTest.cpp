// The bundle's editor inside a host's X11 window, under a virtual X server: the test is the host, with a
// parent window, a run loop and a plug frame of its own.
#include "tests/plugin/VST3TestHost.h"

#include "framework/PDrawSurface.h"
#include "plugin/PluginNoticeWindow.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/X11TestHost.h"

namespace
{
constexpr const char* kSecondInstanceLabel = "Only one plug-in instance can be used.";
constexpr const char* kSecondInstanceText =
    "Only one plug-in instance can be used.\nYou can use 128 channels in most VST3 hosts supporting multiple "
    "MIDI Output Buses.";
using namespace vst3_test_host;
using namespace std::chrono_literals;

// Whether the editor painted the whole picture: our child window's own background is black, and the host's
// window around it is another colour. The theme paints black too (the header buttons of the Composition
// page), but never a whole row or column: an unpainted part of the window is a strip of one of the two
// backgrounds from edge to edge.
bool Painted(const std::vector<uint32_t>& pixels, int width, int height)
{
    if (pixels.empty() || width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height)
        return false;
    auto blank = [](uint32_t pixel)
    { return pixel == 0x000000 || pixel == x11_test_host::HostWindow::kBackground; };
    std::vector<bool> columnBlank(static_cast<size_t>(width), true);
    for (int y = 0; y < height; ++y)
    {
        bool rowBlank = true;
        for (int x = 0; x < width; ++x)
        {
            const bool b = blank(pixels[static_cast<size_t>(y) * width + x]);
            rowBlank = rowBlank && b;
            if (!b) columnBlank[static_cast<size_t>(x)] = false;
        }
        if (rowBlank) return false;
    }
    return std::none_of(columnBlank.begin(), columnBlank.end(), [](bool b) { return b; });
}

double SameShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == b[i]) ++same;
    return static_cast<double>(same) / static_cast<double>(a.size());
}

struct PluginX11Editor : xvfb::XvfbFixture
{
    void SetUp() override
    {
        xvfb::XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(scratch.Ok());
        std::string error;
        module = VST3::Hosting::Module::create(BundlePath(), error);
        ASSERT_TRUE(module) << error;
        plugin = Create(*module, &host);
        ASSERT_TRUE(plugin.Ok());
    }
    void TearDown() override
    {
        if (view)
        {
            view->removed();
            view = nullptr;
        }
        // The host's windows and run loops outlive the view that reaches them.
        first.reset();
        other.reset();
        if (plugin.component) Terminate(plugin);
        module.reset();
        xvfb::XvfbFixture::TearDown();
    }

    // Attaches a new view to the window and waits until the editor has painted into its child.
    Window Attach(x11_test_host::HostWindow& window)
    {
        view = owned(plugin.controller->createView(ViewType::kEditor));
        EXPECT_TRUE(view);
        if (!view) return 0;
        EXPECT_EQ(view->setFrame(&window), kResultTrue);
        EXPECT_EQ(view->attached(window.Handle(), "X11EmbedWindowID"), kResultTrue);
        const std::vector<Window> children = window.Children();
        EXPECT_EQ(children.size(), 1u);
        return children.empty() ? 0 : children.front();
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    NamedHost host{"Test Host"};
    VST3::Hosting::Module::Ptr module;
    Instance plugin;
    IPtr<IPlugView> view;
    std::unique_ptr<x11_test_host::HostWindow> first;
    std::unique_ptr<x11_test_host::HostWindow> other;
};

TEST_F(PluginX11Editor, TheEditorPaintsInsideTheHostsWindowResizesWithItAndLeavesItOnRemoval)
{
    // The virtual screen is 800 x 600 and only what lies on it can be read back: the host first makes its
    // window, and so the view, fit.
    constexpr int32 kWidth = 760;
    constexpr int32 kHeight = 560;
    first = std::make_unique<x11_test_host::HostWindow>(kWidth, kHeight);
    x11_test_host::HostWindow& window = *first;
    ASSERT_TRUE(window.Ok());
    const Window child = Attach(window);
    ASSERT_NE(child, 0u);
    ViewRect fitting(0, 0, kWidth, kHeight);
    ASSERT_EQ(window.resizeView(view, &fitting), kResultTrue);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), kWidth);
    EXPECT_EQ(size.getHeight(), kHeight);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window.runLoop.PumpUntil(
        [&] { return window.Size(child, &width, &height) && width == kWidth && height == kHeight; }));

    // The editor starts up and paints, woken only through the host's run loop.
    std::vector<uint32_t> shot;
    const bool painted = window.runLoop.PumpUntil(
        [&]
        {
            shot = window.Screenshot(child, width, height);
            return Painted(shot, width, height);
        },
        60s);
    ASSERT_TRUE(painted) << "the editor's window stayed blank";
    // Let it settle, then take the picture the X window shows.
    window.runLoop.PumpUntil([] { return false; }, 1500ms);
    const std::vector<uint32_t> live = window.Screenshot(child, width, height);
    ASSERT_FALSE(live.empty());

    // Removing the view takes our child out of the host's window and our handlers out of its run loop.
    view->removed();
    view = nullptr;
    EXPECT_TRUE(window.Children().empty());
    EXPECT_TRUE(window.runLoop.watches.empty());
    EXPECT_TRUE(window.runLoop.timers.empty());

    // A second view shows the same editor again at the size it had. Before the host's run loop has run once,
    // the picture it shows is the one the editor holds in memory (its headless render): it equals what the X
    // window showed.
    other = std::make_unique<x11_test_host::HostWindow>(kWidth, kHeight);
    x11_test_host::HostWindow& second = *other;
    ASSERT_TRUE(second.Ok());
    const Window again = Attach(second);
    ASSERT_NE(again, 0u);
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), kWidth);
    const std::vector<uint32_t> inMemory = second.Screenshot(again, width, height);
    EXPECT_GT(SameShare(live, inMemory), 0.99);

    // The host shrinks its window: our child follows and the editor lays itself out anew.
    ViewRect smaller(0, 0, kWidth - 100, kHeight - 60);
    ASSERT_EQ(second.resizeView(view, &smaller), kResultTrue);
    int newWidth = 0;
    int newHeight = 0;
    EXPECT_TRUE(second.runLoop.PumpUntil(
        [&]
        {
            return second.Size(again, &newWidth, &newHeight) && newWidth == kWidth - 100 &&
                   newHeight == kHeight - 60;
        }));
    EXPECT_EQ(newWidth, kWidth - 100);
    EXPECT_EQ(newHeight, kHeight - 60);
    EXPECT_TRUE(second.runLoop.PumpUntil(
        [&] { return Painted(second.Screenshot(again, newWidth, newHeight), newWidth, newHeight); }, 10s));
    view->removed();
    view = nullptr;
    EXPECT_TRUE(second.Children().empty());
    EXPECT_TRUE(second.runLoop.watches.empty());
}

// A second instance shows its notice in the host's window, as the headless picture has it, and its message
// box through the platform's alert (zenity inside a host; here a stand-in that notes what it was asked).
TEST_F(PluginX11Editor, ASecondInstanceShowsItsNoticeInTheHostsWindowAndItsMessageBox)
{
    const std::string bin = scratch / "bin";
    const std::string asked = scratch / "zenity-arguments.txt";
    std::filesystem::create_directories(bin);
    WriteTextFile(bin + "/zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + asked + "'\n");
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    ScopedEnv withStandIn{"PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")};

    Instance second = Create(*module, &host);
    ASSERT_TRUE(second.Ok());
    first = std::make_unique<x11_test_host::HostWindow>(760, 560);
    x11_test_host::HostWindow& window = *first;
    ASSERT_TRUE(window.Ok());
    IPtr<IPlugView> notice = owned(second.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(notice);
    ASSERT_EQ(notice->setFrame(&window), kResultTrue);
    ASSERT_EQ(notice->attached(window.Handle(), "X11EmbedWindowID"), kResultTrue);
    const std::vector<Window> children = window.Children();
    ASSERT_EQ(children.size(), 1u);

    ViewRect size;
    ASSERT_EQ(notice->getSize(&size), kResultTrue);
    PDrawSurface expected;
    ASSERT_TRUE(expected.Reset(
        PRect(0, 0, static_cast<float>(size.getWidth()), static_cast<float>(size.getHeight()))));
    PluginNoticeWindow::Draw(expected, kSecondInstanceLabel);
    // The part of it the virtual screen shows.
    constexpr int kShownWidth = 400;
    constexpr int kShownHeight = 40;
    std::vector<uint32_t> headless;
    for (int y = 0; y < kShownHeight; ++y)
        for (int x = 0; x < kShownWidth; ++x)
            headless.push_back(expected.PixelAt(x, y) & 0xFFFFFF);
    std::vector<uint32_t> shown;
    window.runLoop.PumpUntil(
        [&]
        {
            shown = window.Screenshot(children.front(), kShownWidth, kShownHeight);
            return shown == headless;
        });
    EXPECT_TRUE(shown == headless) << "the notice in the host's window differs from its headless picture";

    std::ifstream file(asked);
    std::stringstream arguments;
    arguments << file.rdbuf();
    EXPECT_EQ(arguments.str(),
              std::string("--warning\n--no-markup\n--title=Warning\n--text=") + kSecondInstanceText + "\n");

    // Removing its view takes the notice out of the host's window; the first instance is untouched.
    notice->removed();
    notice = nullptr;
    EXPECT_TRUE(window.Children().empty());
    EXPECT_TRUE(window.runLoop.watches.empty());
    Terminate(second);
}

} // namespace
