// The bundle's editor inside a host's X11 window, under a virtual X server: the test is the host, with a
// parent window, a run loop and a plug frame of its own.
#include "tests/plugin/VST3TestHost.h"

#include "editor/EditorPreferences.h"
#include "framework/PApplication.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PngFile.h"
#include "platform/kit/KitMenu.h"
#include "platform/vst/PlugByteChunk.h"
#include "plugin/PluginNoticeWindow.h"
#include "plugin/PluginStateChunk.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"

#include "tests/standalone/ProgramOnX.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbMonitors.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/X11TestHost.h"

#include "tests/support/Xlib.h"

namespace plugin_x11_editor_test
{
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

// The same share over the columns left of right only, of pictures width pixels wide.
double SameShareLeftOf(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, size_t width,
                       size_t right)
{
    if (a.size() != b.size() || a.empty() || width == 0) return 0;
    size_t same = 0;
    size_t counted = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (i % width >= right) continue;
        ++counted;
        if (a[i] == b[i]) ++same;
    }
    return counted == 0 ? 0 : static_cast<double>(same) / static_cast<double>(counted);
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

    // Removing the view takes our child out of the host's window and our handlers out of its run loop. The
    // window, should the host keep it, says "Closing..." in red at its top left on the notice's ground.
    view->removed();
    view = nullptr;
    EXPECT_TRUE(window.Children().empty());
    EXPECT_TRUE(window.runLoop.watches.empty());
    EXPECT_TRUE(window.runLoop.timers.empty());
    {
        const std::vector<uint32_t> closing = window.Screenshot(window.parent, kWidth, kHeight);
        ASSERT_EQ(closing.size(), static_cast<size_t>(kWidth) * kHeight);
        const uint32_t ground = PluginNoticeWindow::kBackground & 0xFFFFFF;
        size_t onGround = 0;
        size_t redInLabel = 0;
        size_t elsewhere = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const uint32_t pixel = closing[static_cast<size_t>(y) * kWidth + x];
                const bool red =
                    (pixel >> 16 & 0xFF) > 150 && (pixel >> 8 & 0xFF) < 100 && (pixel & 0xFF) < 100;
                if (pixel == ground)
                    ++onGround;
                else if (red && x < 200 && y < 40)
                    ++redInLabel;
                else if (!(x < 200 && y < 40))
                    ++elsewhere;
            }
        EXPECT_GT(redInLabel, 20u) << "no red label at the closed window's top left";
        EXPECT_EQ(elsewhere, 0u) << "the closed window shows more than its label";
        EXPECT_GT(onGround, closing.size() * 95 / 100);
    }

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
    // Also when the program's cases run in one process: the earlier cases' editors have gone, and the fonts
    // are back at their first sizes.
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

// The desktop's work area on the root window, as a window manager names it: one rectangle (x, y, width,
// height) per desktop, and the current desktop.
void SetWorkAreas(Display* display, const std::vector<long>& areas, long current)
{
    const Window root = DefaultRootWindow(display);
    XChangeProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(areas.data()),
                    static_cast<int>(areas.size()));
    XChangeProperty(display, root, XInternAtom(display, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&current), 1);
    XSync(display, False);
}

// The editor's size in the state the plug-in gives the host.
std::pair<int32_t, int32_t> SavedSize(Instance& plugin)
{
    const std::vector<uint8_t> state = GetState(plugin);
    const ParsedStateChunk parsed = ParseStateChunk(state, 0);
    if (parsed.result <= 0 || !parsed.hasGeometry) return {0, 0};
    return {parsed.geometry.width, parsed.geometry.height};
}

// A project saved on a larger screen: its editor of 1300 x 700 opens on this 800 x 600 screen, whose desktop
// keeps 40 pixels for its panels, cut to the work area of the current desktop (the second), so that its right
// and bottom edges and its corner grip show. The host is told that size before it attaches the view and the
// editor paints all of it; the project keeps the size it saved, through the view's closing too, until the
// user resizes the host's window.
TEST_F(PluginX11Editor, AnEditorSavedLargerThanTheScreenOpensCutToTheWorkAreaAndTheProjectKeepsItsSize)
{
    first = std::make_unique<x11_test_host::HostWindow>(100, 100);
    x11_test_host::HostWindow& window = *first;
    ASSERT_TRUE(window.Ok());
    SetWorkAreas(window.display, {0, 0, 800, 600, 0, 40, 800, 560}, 1);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1300, 700, 10, 20}, {});
    ASSERT_EQ(SetState(plugin, std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end())), kResultOk);
    EXPECT_EQ(SavedSize(plugin), std::make_pair(1300, 700));

    view = owned(plugin.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 800);
    EXPECT_EQ(size.getHeight(), 560);
    // The host makes its window the size it was told.
    XResizeWindow(window.display, window.parent, static_cast<unsigned>(size.getWidth()),
                  static_cast<unsigned>(size.getHeight()));
    const int resizesBefore = window.resizes;
    ASSERT_EQ(view->setFrame(&window), kResultTrue);
    ASSERT_EQ(view->attached(window.Handle(), "X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(window.resizes, resizesBefore) << "the host was asked for another size than it was told";
    const std::vector<Window> children = window.Children();
    ASSERT_EQ(children.size(), 1u);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window.Size(children.front(), &width, &height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 560);
    EXPECT_TRUE(window.runLoop.PumpUntil(
        [&] { return Painted(window.Screenshot(children.front(), width, height), width, height); }, 60s))
        << "the editor does not paint the whole of its " << width << " x " << height << " window";
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 800);
    EXPECT_EQ(size.getHeight(), 560);
    EXPECT_EQ(SavedSize(plugin), std::make_pair(1300, 700));

    // Closed and opened again: still cut to the screen, still saved at its own size.
    view->removed();
    view = nullptr;
    EXPECT_EQ(SavedSize(plugin), std::make_pair(1300, 700));
    Window again = Attach(window);
    ASSERT_NE(again, 0u);
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 800);
    EXPECT_EQ(size.getHeight(), 560);
    ASSERT_TRUE(window.Size(again, &width, &height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 560);

    // The user makes the host's window smaller: that size is the project's from now on.
    ViewRect smaller(0, 0, 700, 500);
    ASSERT_EQ(window.resizeView(view, &smaller), kResultTrue);
    EXPECT_EQ(SavedSize(plugin), std::make_pair(700, 500));
    view->removed();
    view = nullptr;
    EXPECT_EQ(SavedSize(plugin), std::make_pair(700, 500));
}

// A host whose window shows a bar of 40 pixels above the view: the editor saved at 1300 x 700 is cut to the
// room below the bar on the 800 x 600 screen, and the host, told the whole screen's size before it gave the
// view its place, is asked for that size when the view is attached.
TEST_F(PluginX11Editor, AHostsBarAboveTheViewTakesRoomFromTheEditorCutToTheScreen)
{
    first = std::make_unique<x11_test_host::HostWindow>(800, 600);
    x11_test_host::HostWindow& window = *first;
    ASSERT_TRUE(window.Ok());
    SetWorkAreas(window.display, {0, 0, 800, 600}, 0);
    // The view's parent lies below the host's bar, inside the host's window (the window's own destruction
    // takes it along).
    window.parent = XCreateSimpleWindow(window.display, window.parent, 0, 40, 800, 560, 0, 0,
                                        x11_test_host::HostWindow::kBackground);
    XMapWindow(window.display, window.parent);
    XSync(window.display, False);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1300, 700, 10, 20}, {});
    ASSERT_EQ(SetState(plugin, std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end())), kResultOk);
    view = owned(plugin.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 800);
    EXPECT_EQ(size.getHeight(), 600);
    ASSERT_EQ(view->setFrame(&window), kResultTrue);
    ASSERT_EQ(view->attached(window.Handle(), "X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(window.resizes, 1) << "the host was not asked for the size below its bar";
    const std::vector<Window> children = window.Children();
    ASSERT_EQ(children.size(), 1u);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window.Size(children.front(), &width, &height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 560);
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getHeight(), 560);
    EXPECT_EQ(SavedSize(plugin), std::make_pair(1300, 700));
}

// A screen of two monitors side by side, the right one shorter, whose desktop keeps 40 pixels at the bottom
// of the left one for its panel.
struct PluginX11EditorTwoMonitors : PluginX11Editor
{
    void SetUp() override
    {
        screen = "1800x700x24";
        PluginX11Editor::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::string why; !xvfb::SetMonitors({PRect(0, 0, 1000, 700), PRect(1000, 0, 1800, 600)}, &why))
            GTEST_SKIP() << "no monitors of its own on this X server: " << why;
    }
};

// The host's window on the right monitor: the editor saved at 1300 x 700 is cut to that monitor's 800 x 600
// once the view has its place there, not to the whole screen's work area, which the host was told before.
TEST_F(PluginX11EditorTwoMonitors, AnEditorSavedLargerThanItsMonitorIsCutToTheMonitorOfTheHostsWindow)
{
    first = std::make_unique<x11_test_host::HostWindow>(100, 100);
    x11_test_host::HostWindow& window = *first;
    ASSERT_TRUE(window.Ok());
    SetWorkAreas(window.display, {0, 0, 1800, 660}, 0);
    XMoveWindow(window.display, window.parent, 1100, 0);
    XSync(window.display, False);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1300, 700, 10, 20}, {});
    ASSERT_EQ(SetState(plugin, std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end())), kResultOk);
    view = owned(plugin.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 1300);
    EXPECT_EQ(size.getHeight(), 660);
    XResizeWindow(window.display, window.parent, static_cast<unsigned>(size.getWidth()),
                  static_cast<unsigned>(size.getHeight()));
    ASSERT_EQ(view->setFrame(&window), kResultTrue);
    ASSERT_EQ(view->attached(window.Handle(), "X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(window.resizes, 1) << "the host was not asked for the size its monitor has room for";
    const std::vector<Window> children = window.Children();
    ASSERT_EQ(children.size(), 1u);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window.Size(children.front(), &width, &height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 800);
    EXPECT_EQ(size.getHeight(), 600);
    EXPECT_EQ(SavedSize(plugin), std::make_pair(1300, 700));
}

} // namespace

namespace
{
// The menu windows our connection shows on the screen: viewable top-level windows that the window manager
// is told to leave alone.
struct shown_window
{
    Window id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

std::vector<shown_window> PopUpWindows(Display* display)
{
    std::vector<shown_window> found;
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XSync(display, False);
    // A pop-up may close between the list and the look at it: its BadWindow is a window gone, not the end of
    // the test program (X's default handler).
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count) != 0)
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && attributes.override_redirect != 0)
                found.push_back(
                    {children[i], attributes.x, attributes.y, attributes.width, attributes.height});
        }
    if (children != nullptr) XFree(children);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

std::vector<uint32_t> WindowPixels(Display* display, Window window, int width, int height)
{
    std::vector<uint32_t> pixels;
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (image == nullptr) return pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// Kept under the build folder for a look when the pictures differ.
void KeepPicture(const std::vector<uint32_t>& pixels, int width, int height, const std::string& name)
{
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return;
    std::vector<uint32_t> opaque(pixels);
    for (uint32_t& pixel : opaque)
        pixel |= 0xFF000000u;
    const std::vector<uint8_t> png = EncodePng(opaque.data(), width, height);
    std::filesystem::create_directories("plugin-menus");
    std::ofstream("plugin-menus/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// The quick suggestions' "Options" menu as the program draws it with the items given marked.
struct menu_picture
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

menu_picture QuickOptionsMenu(const std::set<int>& marked, int32_t sizeOffset)
{
    static const char* const kLabels[] = {"Show Borrowed Chords",
                                          "Show Chord Substitutions",
                                          "Show Pivot Chords",
                                          "Show Diatonic And Chromatic Mediant Chords",
                                          "Show Passing Chords",
                                          "Show Bass Pedal Tone Chords",
                                          "Show Melody Pedal Tone Chords",
                                          "Show Chords On Scale",
                                          "Show Chord Builder",
                                          "Show Chord Voicing Editor",
                                          "Do not show quick suggestions when chord selector is open"};
    constexpr int kCount = static_cast<int>(std::size(kLabels));
    // The fonts as the plug-in sets them up from settings that name none, at the size offset given.
    PFontManager::Get()->ApplySettings(PMessage());
    PFontManager::Get()->SetUserSizeOffset(sizeOffset);
    // The colours of the theme a new user starts with.
    UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    UIPopUp menu;
    for (int i = 0; i < kCount; ++i)
    {
        if (i + 1 == kCount) menu.AddSeparator();
        auto* item = new UIMenuItem(
            kLabels[i], [](UIMenuItem*) {}, false);
        item->SetMarked(marked.count(i) != 0);
        menu.AddItem(item);
    }
    menu.BuildNative();
    const std::vector<kit_menu_entry> entries = kit_menus::Entries(menu.NativeMenu());
    const menu_layout layout = UIMenuLayout::Measure(entries);
    menu_picture picture;
    picture.width = static_cast<int>(std::ceil(layout.width));
    picture.height = static_cast<int>(std::ceil(layout.height));
    PDrawSurface surface;
    if (!surface.Reset(PRect(0, 0, static_cast<float>(picture.width), static_cast<float>(picture.height))))
        return picture;
    UIMenuLayout::Draw(&surface, layout, entries, -1);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(surface.PixelAt(x, y) & 0xFFFFFF);
    return picture;
}

// The bars of the quick suggestions' "Options" icon in the default theme.
constexpr uint32_t kOptionsIconColour = 0x575757;

// Room for the editor at a size that shows the whole quick suggestions layer.
constexpr int32_t kScreenWidth = 1600;
struct PluginX11EditorLarge : PluginX11Editor
{
    PluginX11EditorLarge() { screen = std::to_string(kScreenWidth) + "x1000x24"; }
};

// A host that activates the plug-in before it gives the project's state (Ardour does) gets an editor that
// started at its default size; the state's window size then comes, and the host makes its view that size.
// The editor lays itself out at it: it paints the whole of its X window, no black strip at the right or the
// bottom, and tells the host the size it draws.
TEST_F(PluginX11EditorLarge, AnEditorStartedBeforeTheHostsStateFillsTheViewAtTheStatesSize)
{
    constexpr int32 kWidth = 1400;
    constexpr int32 kHeight = 760;
    ASSERT_TRUE(StartProcessing(plugin, 512));
    // The editor's start-up (its window laid out at the default size) ends meanwhile, as while a host loads
    // its project.
    std::this_thread::sleep_for(4s);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{kWidth, kHeight, 10, 20}, {});
    ASSERT_EQ(SetState(plugin, std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end())), kResultOk);
    view = owned(plugin.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    ASSERT_EQ(size.getWidth(), kWidth);
    ASSERT_EQ(size.getHeight(), kHeight);
    first = std::make_unique<x11_test_host::HostWindow>(kWidth, kHeight);
    x11_test_host::HostWindow& window = *first;
    ASSERT_TRUE(window.Ok());
    ASSERT_EQ(view->setFrame(&window), kResultTrue);
    ASSERT_EQ(view->attached(window.Handle(), "X11EmbedWindowID"), kResultTrue);
    const std::vector<Window> children = window.Children();
    ASSERT_EQ(children.size(), 1u);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window.Size(children.front(), &width, &height));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_TRUE(window.runLoop.PumpUntil(
        [&] { return Painted(window.Screenshot(children.front(), width, height), width, height); }, 60s))
        << "the editor does not paint the whole of its " << width << " x " << height << " window";
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), kWidth);
    EXPECT_EQ(size.getHeight(), kHeight);
    view->removed();
    view = nullptr;
    StopProcessing(plugin);
}

// Inside the host, the chord tools' layers open from a click on a chord, the quick suggestions from them,
// and the suggestions' "Options" button opens its menu as a real window over the host's window: it shows
// what the program draws for it, follows the pointer and the keys, runs the chosen item, and closes on
// Escape or a click elsewhere. The test's own thread is the host's: it runs the host's loop while a second
// thread plays the user.
TEST_F(PluginX11EditorLarge, TheChordToolsLayersAndAPopUpMenuOpenAndWorkInsideTheHost)
{
    if (!xvfb::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    constexpr int32 kWidth = 1260;
    constexpr int32 kHeight = 800;
    first = std::make_unique<x11_test_host::HostWindow>(kWidth, kHeight);
    x11_test_host::HostWindow& window = *first;
    ASSERT_TRUE(window.Ok());
    const Window child = Attach(window);
    ASSERT_NE(child, 0u);
    ViewRect fitting(0, 0, kWidth, kHeight);
    ASSERT_EQ(window.resizeView(view, &fitting), kResultTrue);
    ASSERT_TRUE(window.runLoop.PumpUntil(
        [&] { return Painted(window.Screenshot(child, kWidth, kHeight), kWidth, kHeight); }, 60s));
    window.runLoop.PumpUntil([] { return false; }, 1500ms);

    // The menu as drawn headless, at the font size the editor chose for the screen (the plug-in's fonts are
    // its own for the process's life: an earlier editor on another screen may have chosen it): with the
    // default sections marked (borrowed chords, substitutions, chords on the scale), and after the first item
    // was chosen.
    std::vector<std::pair<menu_picture, menu_picture>> pictures;
    for (int32_t offset = FontSizeDeltaForScreen(0); offset <= FontSizeDeltaForScreen(INT32_MAX); ++offset)
        pictures.emplace_back(QuickOptionsMenu({0, 1, 7}, offset), QuickOptionsMenu({1, 7}, offset));
    PFontManager::Get()->SetUserSizeOffset(0);
    ASSERT_FALSE(pictures.front().first.pixels.empty());

    std::atomic<bool> finished{false};
    std::thread user(
        [&]
        {
            Display* display = XOpenDisplay(nullptr);
            const std::string id = std::to_string(child);
            auto picture = [&] {
                return XwdImage{kWidth, kHeight, WindowPixels(display, child, kWidth, kHeight)};
            };
            auto moveTo = [&](int x, int y) {
                xvfb::Capture(
                    {"xdotool", "mousemove", "--sync", "--window", id, std::to_string(x), std::to_string(y)});
            };
            auto click = [&](int x, int y)
            {
                moveTo(x, y);
                xvfb::Capture({"xdotool", "click", "1"});
            };
            auto waitFor = [&](const std::function<bool()>& done)
            {
                for (int i = 0; i < 100 && !done(); ++i)
                    std::this_thread::sleep_for(100ms);
                return done();
            };
            auto menuShown = [&] { return !PopUpWindows(display).empty(); };
            [&]
            {
                ASSERT_NE(display, nullptr);
                const XwdImage start = picture();
                const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(start);
                ASSERT_GE(slots.size(), 2u) << "no chord slots";
                const program_on_x::Box slot = slots[1];
                // A press on a chord waits in its own loop for the drag or the release: it must see the
                // release that X delivers while the host's loop is held up.
                click(slot.CentreX(), slot.CentreY());
                program_on_x::Box panel;
                waitFor(
                    [&]
                    {
                        panel =
                            program_on_x::FindColour(picture(), program_on_x::kPanelCornerColour,
                                                     {slot.left - 80, 0, slot.right + 80, slot.top - 1}, 1);
                        return !panel.Empty();
                    });
                KeepPicture(picture().pixels, kWidth, kHeight, "01-chord-options");
                ASSERT_FALSE(panel.Empty()) << "no chord options above the chord";

                // The quick suggestions open beside it; the "Options" icon, three grey bars, sits at the
                // right end of their title row.
                click(panel.left + (panel.right - panel.left) * 3 / 8,
                      panel.top + (panel.bottom - panel.top) * 3 / 4);
                program_on_x::Box icon;
                waitFor(
                    [&]
                    {
                        icon = program_on_x::FindColour(picture(), kOptionsIconColour,
                                                        {kWidth / 2, 0, kWidth - 40, kHeight - 1}, 10);
                        return !icon.Empty() && icon.right - icon.left < 30 && icon.bottom - icon.top < 24;
                    });
                KeepPicture(picture().pixels, kWidth, kHeight, "02-quick-suggestions");
                ASSERT_FALSE(icon.Empty()) << "no quick suggestions";

                // The menu opens as a window of its own over the host's window, below the button, and shows
                // what the program draws for it.
                auto openMenu = [&](bool afterChoice, const std::string& name)
                {
                    click(icon.CentreX(), icon.CentreY());
                    ASSERT_TRUE(waitFor(menuShown)) << "no menu window opened";
                    const shown_window menu = PopUpWindows(display).front();
                    auto sized = std::find_if(pictures.begin(), pictures.end(),
                                              [&](const auto& pair) {
                                                  return pair.first.width == menu.width &&
                                                         pair.first.height == menu.height;
                                              });
                    ASSERT_NE(sized, pictures.end()) << "a menu of " << menu.width << " x " << menu.height
                                                     << " pixels, at no font size of the editor's";
                    const menu_picture& expected = afterChoice ? sized->second : sized->first;
                    EXPECT_GE(menu.y, icon.bottom - 4);
                    EXPECT_LE(menu.y, icon.bottom + 40);
                    EXPECT_GE(menu.x, 0);
                    EXPECT_LE(menu.x + menu.width, kScreenWidth);
                    std::vector<uint32_t> shown;
                    waitFor(
                        [&]
                        {
                            shown = WindowPixels(display, menu.id, menu.width, menu.height);
                            return shown == expected.pixels;
                        });
                    KeepPicture(shown, menu.width, menu.height, name);
                    KeepPicture(expected.pixels, expected.width, expected.height, name + "-headless");
                    EXPECT_GT(SameShare(shown, expected.pixels), 0.999)
                        << "the menu's window differs from its headless picture";
                };
                openMenu(false, "03-options-menu");
                // Down highlights the first item and Return chooses it: the menu closes and the item's
                // section is switched off, as the menu shows when it opens next.
                xvfb::Capture({"xdotool", "key", "--delay", "50", "Down", "Return"});
                EXPECT_TRUE(waitFor([&] { return !menuShown(); })) << "Return left the menu open";
                openMenu(true, "04-options-menu-after-keys");
                xvfb::Capture({"xdotool", "key", "Escape"});
                EXPECT_TRUE(waitFor([&] { return !menuShown(); })) << "Escape left the menu open";

                // The pointer chooses too: a click on the first item switches it back on.
                openMenu(true, "05-options-menu-again");
                const shown_window menu = PopUpWindows(display).front();
                xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(menu.x + menu.width / 2),
                               std::to_string(menu.y + 4 + 6)});
                xvfb::Capture({"xdotool", "click", "1"});
                EXPECT_TRUE(waitFor([&] { return !menuShown(); })) << "a click on an item left the menu open";
                openMenu(false, "06-options-menu-after-click");
                // A click elsewhere closes it and chooses nothing.
                click(kWidth - 60, 120);
                EXPECT_TRUE(waitFor([&] { return !menuShown(); })) << "a click elsewhere left the menu open";
                openMenu(false, "07-options-menu-unchanged");
                xvfb::Capture({"xdotool", "key", "Escape"});
                EXPECT_TRUE(waitFor([&] { return !menuShown(); }));
            }();
            if (display != nullptr) XCloseDisplay(display);
            finished.store(true);
        });
    window.runLoop.PumpUntil([&] { return finished.load(); }, 180s);
    const bool done = finished.load();
    if (!done)
    {
        // The host's loop is what the user's thread waits on: keep it going until that thread ends.
        window.runLoop.PumpUntil([&] { return finished.load(); }, 60s);
    }
    user.join();
    EXPECT_TRUE(done) << "the user's steps did not finish in time";
}

// Inside the host, as a musician works: a right click on a chord opens the master track inspector and one on
// a track's header the track inspector, the toolbar's track menu opens from its button, and dragging the
// editor's corner grip asks the host for a new size, which the host gives the view. Each opened layer
// changes a good part of the picture; the menu goes again with a click beside it. All of it in the view the
// host attached after it closed its window once and opened it again: that view takes the clicks as the
// first did.
TEST_F(PluginX11EditorLarge, RightClicksTheTrackMenuAndTheCornerGripWorkInsideTheHost)
{
    if (!xvfb::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    constexpr int32 kWidth = 1260;
    constexpr int32 kHeight = 800;
    first = std::make_unique<x11_test_host::HostWindow>(kWidth, kHeight);
    x11_test_host::HostWindow& window = *first;
    ASSERT_TRUE(window.Ok());
    ViewRect fitting(0, 0, kWidth, kHeight);
    Window child = 0;
    for (const bool again : {false, true})
    {
        if (again)
        {
            view->removed();
            view = nullptr;
        }
        child = Attach(window);
        ASSERT_NE(child, 0u);
        ASSERT_EQ(window.resizeView(view, &fitting), kResultTrue);
        ASSERT_TRUE(window.runLoop.PumpUntil(
            [&] { return Painted(window.Screenshot(child, kWidth, kHeight), kWidth, kHeight); }, 60s));
        window.runLoop.PumpUntil([] { return false; }, 1500ms);
    }
    const int resizesBefore = window.resizes;

    std::atomic<bool> finished{false};
    std::thread user(
        [&]
        {
            Display* display = XOpenDisplay(nullptr);
            const std::string id = std::to_string(child);
            auto picture = [&] {
                return XwdImage{kWidth, kHeight, WindowPixels(display, child, kWidth, kHeight)};
            };
            auto moveTo = [&](int x, int y) {
                xvfb::Capture(
                    {"xdotool", "mousemove", "--sync", "--window", id, std::to_string(x), std::to_string(y)});
            };
            auto click = [&](int x, int y, int button)
            {
                moveTo(x, y);
                xvfb::Capture({"xdotool", "click", std::to_string(button)});
            };
            auto waitFor = [&](const std::function<bool()>& done)
            {
                for (int i = 0; i < 100 && !done(); ++i)
                    std::this_thread::sleep_for(100ms);
                return done();
            };
            [&]
            {
                ASSERT_NE(display, nullptr);
                const XwdImage start = picture();
                const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(start);
                ASSERT_GE(slots.size(), 2u) << "no chord slots";
                const program_on_x::Box slot = slots[1];
                // Something opened over a part of the window (the inspectors are panels that stay until
                // closed).
                auto opens = [&](int x, int y, int button, const std::string& name)
                {
                    const XwdImage before = picture();
                    click(x, y, button);
                    EXPECT_TRUE(waitFor([&] { return SameShare(picture().pixels, before.pixels) < 0.97; }))
                        << name << ": nothing opened";
                    // What opened is given time to finish drawing before the next click, as a user's eye
                    // gives it: on a loaded machine a click could otherwise reach a menu still being laid
                    // out, which then opened after the click that was to close it.
                    XwdImage shown = picture();
                    waitFor(
                        [&]
                        {
                            std::this_thread::sleep_for(100ms);
                            XwdImage next = picture();
                            const bool settled = SameShare(next.pixels, shown.pixels) > 0.9999;
                            shown = std::move(next);
                            return settled;
                        });
                    KeepPicture(shown.pixels, kWidth, kHeight, name);
                    return before;
                };
                opens(slot.CentreX(), slot.CentreY(), 3, "11-master-track-inspector");
                // The track's header lies in the header column below the master track's row.
                opens(slots[0].left / 2, slot.bottom + 170, 3, "12-track-inspector");
                // The track menu button is the toolbar's second, left aligned above the part bar; a
                // click on the empty ground below the tracks closes the menu.
                moveTo(700, kHeight - 120);
                const XwdImage beforeMenu = opens(34, slot.top - 65, 1, "13-track-menu");
                click(700, kHeight - 120, 1);
                // The menu's side of the window only: the first start's welcome notice, which comes by itself
                // a while after the start (late in a checked build), lies right of it.
                EXPECT_TRUE(waitFor(
                    [&] { return SameShareLeftOf(picture().pixels, beforeMenu.pixels, kWidth, 420) > 0.99; }))
                    << "the track menu stayed";
                KeepPicture(picture().pixels, kWidth, kHeight, "14-track-menu-closed");

                // The corner grip, dragged 100 left and 60 up at a hand's pace: the window's resize follows
                // the pointer while the button is down, and on a loaded machine a drag made in no time was
                // over before the window had even taken the press.
                moveTo(kWidth - 4, kHeight - 4);
                xvfb::Capture({"xdotool", "mousedown", "1"});
                std::this_thread::sleep_for(300ms);
                for (int step = 1; step <= 5; ++step)
                {
                    moveTo(kWidth - 4 - step * 20, kHeight - 4 - step * 12);
                    std::this_thread::sleep_for(60ms);
                }
                std::this_thread::sleep_for(300ms);
                xvfb::Capture({"xdotool", "mouseup", "1"});
            }();
            if (display != nullptr) XCloseDisplay(display);
            finished.store(true);
        });
    window.runLoop.PumpUntil([&] { return finished.load(); }, 180s);
    const bool done = finished.load();
    if (!done) window.runLoop.PumpUntil([&] { return finished.load(); }, 60s);
    user.join();
    EXPECT_TRUE(done) << "the user's steps did not finish in time";
    EXPECT_GT(window.resizes, resizesBefore) << "the grip asked the host for no size";
    int width = 0;
    int height = 0;
    EXPECT_TRUE(window.runLoop.PumpUntil(
        [&] { return window.Size(child, &width, &height) && width < kWidth - 50 && height < kHeight - 30; },
        10s))
        << "the view stayed " << width << " x " << height;
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_LT(size.getWidth(), kWidth - 50);
}

// Our viewable top-level window of that title on the screen, and the window it is a dialog of (0 for none).
struct titled_window
{
    Window id = 0;
    Window owner = 0;
    int width = 0;
    int height = 0;
};

titled_window TopLevelTitled(Display* display, const std::string& title)
{
    titled_window found;
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XSync(display, False);
    // A window may go between the list and the look at it.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count) != 0)
        for (unsigned int i = 0; i < count && found.id == 0; ++i)
        {
            XWindowAttributes attributes;
            char* name = nullptr;
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && XFetchName(display, children[i], &name) != 0 &&
                name != nullptr && title == name)
            {
                found.id = children[i];
                found.width = attributes.width;
                found.height = attributes.height;
                XGetTransientForHint(display, children[i], &found.owner);
            }
            if (name != nullptr) XFree(name);
        }
    if (children != nullptr) XFree(children);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

// With "open inspectors in separate window" and "open browsers in separate window" on in the settings.
struct PluginX11EditorOwnWindows : PluginX11EditorLarge
{
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        {
            PApplication writer("", false);
            const std::string folder = scratch / "root/VelquorV6";
            std::filesystem::create_directories(folder);
            writer.SetDataFolder(folder.c_str());
            writer.LoadSettings(writer.DefaultSettingsPath().String());
            writer.Settings().SetInt32("open_inspectors_in_separate_window", 1);
            writer.Settings().SetInt32("open_browsers_in_separate_window", 1);
            ASSERT_EQ(writer.SaveSettings(true), 0);
        }
        PluginX11EditorLarge::SetUp();
    }

    // Our top-level window of that title, shown and painted, within 60 s of the host's loop.
    bool Shown(x11_test_host::HostWindow& window, const char* title, titled_window* found)
    {
        return window.runLoop.PumpUntil(
            [&]
            {
                *found = TopLevelTitled(window.display, title);
                return found->id != 0 && Painted(window.Screenshot(found->id, found->width, found->height),
                                                 found->width, found->height);
            },
            60s);
    }
};

// Inside the host, the browsers show in a window of their own from the first view on (the editor starts while
// the view is attached) and a right click on a chord opens the master track inspector in another: both real
// windows on the screen, dialogs of the host's window, painted. The view removed, neither stays. The host
// closes its window and opens it again, with a new view in the window it kept and then in a new one: each
// view shows the browsers' window again and takes the right click as the first did.
TEST_F(PluginX11EditorOwnWindows, TheInspectorsAndBrowsersWindowsShowBesideTheHostsAndGoWithTheView)
{
    if (!xvfb::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    constexpr int32 kWidth = 1260;
    constexpr int32 kHeight = 800;
    first = std::make_unique<x11_test_host::HostWindow>(kWidth, kHeight);
    ASSERT_TRUE(first->Ok());
    // A view attached and painted, with the browsers' window beside it.
    Window child = 0;
    auto attach = [&](x11_test_host::HostWindow& window)
    {
        child = Attach(window);
        ASSERT_NE(child, 0u);
        ViewRect fitting(0, 0, kWidth, kHeight);
        ASSERT_EQ(window.resizeView(view, &fitting), kResultTrue);
        ASSERT_TRUE(window.runLoop.PumpUntil(
            [&] { return Painted(window.Screenshot(child, kWidth, kHeight), kWidth, kHeight); }, 60s));
        titled_window browsers;
        ASSERT_TRUE(Shown(window, "Browsers", &browsers)) << "the browsers' window is not on the screen";
        EXPECT_EQ(browsers.owner, window.parent) << "the browsers' window is no dialog of the host's window";
    };
    auto remove = [&](x11_test_host::HostWindow& window)
    {
        view->removed();
        view = nullptr;
        window.runLoop.PumpUntil([] { return false; }, 500ms);
        for (const char* title : {"Browsers", "Inspector"})
            EXPECT_EQ(TopLevelTitled(window.display, title).id, 0u)
                << title << ": the window outlived the view";
    };
    // The user's right click, from a thread of its own while this one runs the host's loop.
    auto rightClick = [&](x11_test_host::HostWindow& window, int x, int y)
    {
        std::atomic<bool> clicked{false};
        std::thread user(
            [&]
            {
                // The pointer comes from elsewhere: a move to where it already is waits in vain for it to
                // move.
                for (const auto& [toX, toY] : {std::pair{x / 2, y / 2}, std::pair{x, y}})
                    xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", std::to_string(child),
                                   std::to_string(toX), std::to_string(toY)});
                xvfb::Capture({"xdotool", "click", "3"});
                clicked.store(true);
            });
        window.runLoop.PumpUntil([&] { return clicked.load(); }, 60s);
        user.join();
    };

    attach(*first);
    if (HasFatalFailure()) return;
    // The chords are looked for in the first view only: the click selects its chord, whose slot then shows
    // in the selection's colour, and every later view lays the song out as the first did.
    const std::vector<program_on_x::Box> slots =
        program_on_x::ChordSlots(XwdImage{kWidth, kHeight, first->Screenshot(child, kWidth, kHeight)});
    ASSERT_GE(slots.size(), 2u) << "no chord slots";
    const program_on_x::Box slot = slots[1];
    rightClick(*first, slot.CentreX(), slot.CentreY());
    titled_window inspector;
    EXPECT_TRUE(Shown(*first, "Inspector", &inspector))
        << "the inspector did not open in a window on the screen";
    EXPECT_EQ(inspector.owner, first->parent) << "the inspector's window is no dialog of the host's window";
    remove(*first);

    // The host's window closes and opens again: the new view goes into the window the host kept, or into a
    // new one of the host's (the one it closed destroyed, else it would cover the new one on this screen).
    for (const bool newWindow : {false, true})
    {
        SCOPED_TRACE(newWindow ? "a view attached to a new window of the host's"
                               : "a view attached again to the host's window");
        if (newWindow)
        {
            first.reset();
            other = std::make_unique<x11_test_host::HostWindow>(kWidth, kHeight);
            ASSERT_TRUE(other->Ok());
        }
        x11_test_host::HostWindow& window = newWindow ? *other : *first;
        attach(window);
        if (HasFatalFailure()) return;
        rightClick(window, slot.CentreX(), slot.CentreY());
        inspector = {};
        EXPECT_TRUE(Shown(window, "Inspector", &inspector))
            << "the inspector did not open in a window on the screen";
        EXPECT_EQ(inspector.owner, window.parent)
            << "the inspector's window is no dialog of the host's window";
        remove(window);
    }
}

// A host that gives the plug-in its state before it shows a view (Ardour does): the editor starts without
// one, and the browsers' window it opens then shows in memory only. With the view it comes on the screen.
TEST_F(PluginX11EditorOwnWindows, ABrowsersWindowOpenedBeforeTheViewComesOnTheScreenWithIt)
{
    constexpr int32 kWidth = 1260;
    constexpr int32 kHeight = 800;
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{kWidth, kHeight, 10, 20}, {});
    ASSERT_EQ(SetState(plugin, std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end())), kResultOk);
    // The editor's start-up, page and browsers' window included, ends meanwhile.
    std::this_thread::sleep_for(6s);
    first = std::make_unique<x11_test_host::HostWindow>(kWidth, kHeight);
    x11_test_host::HostWindow& window = *first;
    ASSERT_TRUE(window.Ok());
    ASSERT_NE(Attach(window), 0u);
    titled_window browsers;
    EXPECT_TRUE(Shown(window, "Browsers", &browsers)) << "the browsers' window is not on the screen";
    EXPECT_EQ(browsers.owner, window.parent) << "the browsers' window is no dialog of the host's window";
}

} // namespace
} // namespace plugin_x11_editor_test

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
