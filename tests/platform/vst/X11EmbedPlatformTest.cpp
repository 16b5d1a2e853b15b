// The plug-in's window platform inside a host's X11 window, under a virtual X server: the host's parent
// window, run loop and frame are the test's own, the outside world clicking and typing is xdotool.
#include "platform/vst/X11EmbedPlatform.h"

#include "framework/PMessage.h"
#include "platform/kit/Xdnd.h"
#include "tests/support/ScratchFolder.h"

#include "framework/PDrawSurface.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/PlatformWindowEvents.h"
#include "platform/os/OsThread.h"

#include "tests/support/X11ClipboardOwner.h"
#include "tests/support/X11ClipboardText.h"
#include "tests/support/XvfbServer.h"

#include "tests/support/Xlib.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/WindowManagerFixture.h"
#include "tests/support/X11TestHost.h"
#include "tests/support/XdndPeer.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace
{
using namespace std::chrono_literals;

// What the window hears, and on which thread.
struct Recorder : PlatformWindowEvents
{
    struct heard
    {
        std::string what;
        PPoint where;
        uint32_t button = 0;
        int32_t clicks = 0;
        int32_t key = 0;
        uint32_t modifiers = 0;
        float dy = 0;
        std::string text;
    };
    std::vector<heard> events;
    std::vector<uint32_t> threads;
    std::function<void()> onFrame;
    // Run inside the press, as an element's local mouse loop runs.
    std::function<void()> duringPress;

    void Note(heard h)
    {
        events.push_back(std::move(h));
        threads.push_back(vq::os::OsThread::CurrentThreadId());
    }
    static heard Make(const char* what, PPoint where = {})
    {
        heard h;
        h.what = what;
        h.where = where;
        return h;
    }
    void OnMouseDown(PPoint where, uint32_t button, int32_t clicks, uint32_t modifiers) override
    {
        heard h = Make("down", where);
        h.button = button;
        h.clicks = clicks;
        h.modifiers = modifiers;
        Note(h);
        if (duringPress) duringPress();
    }
    void OnMouseUp(PPoint where, uint32_t button) override
    {
        heard h = Make("up", where);
        h.button = button;
        Note(h);
    }
    void OnMouseWheel(PPoint where, float, float dy, uint32_t) override
    {
        heard h = Make("wheel", where);
        h.dy = dy;
        Note(h);
    }
    void OnKeyDown(int32_t key, uint32_t modifiers, bool modifierKey) override
    {
        if (modifierKey) return;
        heard h = Make("key");
        h.key = key;
        h.modifiers = modifiers & key_modifier::kMessageBits;
        Note(h);
    }
    void OnTextInput(const char* text) override
    {
        heard h = Make("text");
        h.text = text;
        Note(h);
    }
    void OnFilesDropped(const PMessage& message) override
    {
        heard h = Make("drop");
        message.FindPoint("drop_point", &h.where);
        for (int32_t i = 0; const char* file = message.GetString("file", i); ++i)
            h.text += std::string(h.text.empty() ? "" : "\n") + file;
        Note(h);
    }
    void OnFrame() override
    {
        threads.push_back(vq::os::OsThread::CurrentThreadId());
        if (onFrame) onFrame();
    }
    bool Has(const std::string& what) const
    {
        for (const heard& h : events)
            if (h.what == what) return true;
        return false;
    }
};

// A picture no two neighbours of which are alike, fully opaque.
uint32_t Pattern(int32_t x, int32_t y, uint32_t seed)
{
    return 0xFF000000u | ((static_cast<uint32_t>(x) * 7 + seed) & 0xFF) << 16 |
           ((static_cast<uint32_t>(y) * 5) & 0xFF) << 8 | (static_cast<uint32_t>(x ^ y) & 0xFF);
}

void Paint(X11EmbedPlatform& platform, kit_window window, int32_t width, int32_t height, uint32_t seed)
{
    PDrawSurface* surface = platform.GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    ASSERT_GE(surface->Width(), width);
    uint32_t* pixels = surface->Pixels();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(surface->Width()) + x] = Pattern(x, y, seed);
}

// What the platform presented in memory (the headless picture), without alpha.
std::vector<uint32_t> Presented(X11EmbedPlatform& platform, kit_window window, int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint32_t argb = 0;
            platform.ReadPresentedPixel(window, x, y, &argb);
            pixels.push_back(argb & 0xFFFFFF);
        }
    return pixels;
}

struct X11Embed : xvfb::XvfbFixture
{
    void SetUp() override
    {
        xvfb::XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        host = std::make_unique<x11_test_host::HostWindow>(400, 300);
        ASSERT_TRUE(host->Ok());
        kit_window_spec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        window = platform.CreateWindow(spec);
        ASSERT_NE(window, 0u);
        platform.ShowWindow(window, true);
        platform.SetWindowEvents(window, &heard);
    }
    void TearDown() override
    {
        if (window != 0) platform.DestroyWindow(window);
        host.reset();
        xvfb::XvfbFixture::TearDown();
    }
    Window Child() { return static_cast<Window>(platform.ChildWindow(window)); }
    // Whether the server still has the window (asked without ending the test on its error).
    bool OnServer(Window xWindow)
    {
        XSync(host->display, False);
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes attributes;
        const bool found = XGetWindowAttributes(host->display, xWindow, &attributes) != 0;
        XSync(host->display, False);
        XSetErrorHandler(previous);
        return found;
    }
    // The child's _XEMBED_INFO as a host reads it: version and flags; empty without the property.
    std::vector<long> XEmbedInfo(Window child)
    {
        std::vector<long> fields;
        const Atom info = XInternAtom(host->display, "_XEMBED_INFO", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XSync(host->display, False);
        if (XGetWindowProperty(host->display, child, info, 0, 2, False, info, &type, &format, &count, &after,
                               &data) == Success &&
            type == info && format == 32 && data != nullptr)
            fields.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data != nullptr) XFree(data);
        return fields;
    }
    void Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        xvfb::Capture(args);
    }

    static constexpr int32_t kWidth = 160;
    static constexpr int32_t kHeight = 90;
    X11EmbedPlatform platform;
    std::unique_ptr<x11_test_host::HostWindow> host;
    kit_window window = 0;
    Recorder heard;
};

TEST_F(X11Embed, TheChildShowsWhatThePlatformPresentsInMemoryAndFollowsLaterFrames)
{
    // Painted before the host's window existed: embedding shows it at once.
    Paint(platform, window, kWidth, kHeight, 0);
    const PRect all(0, 0, kWidth, kHeight);
    platform.PresentRects(window, &all, 1);
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    ASSERT_EQ(host->Children(), std::vector<Window>{Child()});
    // Our display connection and our eventfd, and one timer.
    EXPECT_EQ(host->runLoop.watches.size(), 2u);
    EXPECT_EQ(host->runLoop.timers.size(), 1u);

    const std::vector<uint32_t> headless = Presented(platform, window, kWidth, kHeight);
    std::vector<uint32_t> shown;
    host->runLoop.PumpUntil(
        [&]
        {
            shown = host->Screenshot(Child(), kWidth, kHeight);
            return shown == headless;
        });
    ASSERT_EQ(shown.size(), headless.size());
    EXPECT_TRUE(shown == headless) << "the X window differs from the in-memory picture";

    // A frame asked for on another thread runs on the host's thread at its next pass, and what it presents
    // reaches the X window.
    const uint32_t hostThread = vq::os::OsThread::CurrentThreadId();
    heard.threads.clear();
    heard.onFrame = [&]
    {
        Paint(platform, window, kWidth, kHeight, 99);
        platform.PresentRects(window, &all, 1);
    };
    std::thread([&] { platform.RequestFrame(window, all); }).join();
    const std::vector<uint32_t> repainted = [&]
    {
        std::vector<uint32_t> expected;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                expected.push_back(Pattern(x, y, 99) & 0xFFFFFF);
        return expected;
    }();
    EXPECT_TRUE(
        host->runLoop.PumpUntil([&] { return host->Screenshot(Child(), kWidth, kHeight) == repainted; }));
    ASSERT_FALSE(heard.threads.empty());
    for (uint32_t thread : heard.threads)
        EXPECT_EQ(thread, hostThread);

    // Work handed to the main thread from elsewhere runs there too.
    uint32_t ranOn = 0;
    std::thread([&] { platform.RunOnMainThread([&] { ranOn = vq::os::OsThread::CurrentThreadId(); }); })
        .join();
    EXPECT_TRUE(host->runLoop.PumpUntil([&] { return ranOn != 0; }));
    EXPECT_EQ(ranOn, hostThread);
}

TEST_F(X11Embed, MouseAndKeysOfTheChildReachTheWindowAsTheOtherBackendsDeliverThem)
{
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    const std::string child = std::to_string(Child());
    int width = 0;
    int height = 0;
    ASSERT_TRUE(host->runLoop.PumpUntil([&] { return host->Size(Child(), &width, &height); }));

    struct row
    {
        std::vector<std::string> action;
        std::string what;
        uint32_t button;
        int32_t clicks;
    };
    const row rows[] = {
        {{"mousemove", "--window", child, "20", "30", "click", "1"}, "down", 1, 1},
        {{"mousemove", "--window", child, "60", "30", "click", "3"}, "down", 4, 1},
        {{"mousemove", "--window", child, "100", "30", "click", "2"}, "down", 2, 1},
        {{"mousemove", "--window", child, "140", "60", "click", "--repeat", "2", "--delay", "60", "1"},
         "down",
         1,
         2},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.action[3]);
        heard.events.clear();
        Run(r.action);
        ASSERT_TRUE(host->runLoop.PumpUntil(
            [&]
            {
                for (const Recorder::heard& h : heard.events)
                    if (h.what == r.what && h.clicks == r.clicks) return true;
                return false;
            }));
        const Recorder::heard* down = nullptr;
        for (const Recorder::heard& h : heard.events)
            if (h.what == "down" && h.clicks == r.clicks) down = &h;
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(down->button, r.button);
        EXPECT_EQ(down->where.x, std::stof(r.action[3]));
        EXPECT_EQ(down->where.y, std::stof(r.action[4]));
        EXPECT_TRUE(host->runLoop.PumpUntil([&] { return heard.Has("up"); }));
    }

    heard.events.clear();
    Run({"mousemove", "--window", child, "30", "40", "click", "4"});
    ASSERT_TRUE(host->runLoop.PumpUntil([&] { return heard.Has("wheel"); }));
    EXPECT_EQ(heard.events.front().dy, 1.0f);

    // The click gave the child the keyboard: keys typed now are ours, with their modifiers.
    struct key_row
    {
        const char* keys;
        int32_t key;
        uint32_t modifiers;
    };
    const key_row keyRows[] = {
        {"a", 'A', 0},
        {"shift+Left", key_code::kLeft, key_modifier::kShift},
        {"ctrl+z", 'Z', key_modifier::kControl},
        {"KP_Enter", key_code::kReturn, 0},
        {"F3", key_code::kF1 + 2, 0},
    };
    for (const key_row& r : keyRows)
    {
        SCOPED_TRACE(r.keys);
        heard.events.clear();
        Run({"key", r.keys});
        ASSERT_TRUE(host->runLoop.PumpUntil([&] { return heard.Has("key"); }));
        for (const Recorder::heard& h : heard.events)
            if (h.what == "key")
            {
                EXPECT_EQ(h.key, r.key);
                EXPECT_EQ(h.modifiers, r.modifiers);
                break;
            }
    }

    // While text input is on, typed characters arrive as text besides the keys.
    platform.StartTextInput(window);
    heard.events.clear();
    Run({"type", "ok"});
    std::string typed;
    host->runLoop.PumpUntil(
        [&]
        {
            typed.clear();
            for (const Recorder::heard& h : heard.events)
                if (h.what == "text") typed += h.text;
            return typed == "ok";
        });
    EXPECT_EQ(typed, "ok");
}

// A host that embeds by XEmbed (as a GTK socket does) keeps X's focus in its own window and hands on only
// the keys it does not use itself. A click on the child takes X's focus and asks the host for its focus; from
// then on, while the host gives the child the focus in its active window, the child holds X's focus; when
// the host gives it to another of its widgets, X's focus goes back to the host's window. Before the first
// click, and with the focus in another program's window, the focus stays where it is.
TEST_F(X11Embed, AnXEmbedHostsFocusPutsTheKeyboardOnTheChildOnceClickedInto)
{
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    const Window child = Child();
    Display* display = host->display;
    const Atom xembed = XInternAtom(display, "_XEMBED", False);
    const auto pump = [&](std::chrono::milliseconds time)
    { host->runLoop.PumpUntil([] { return false; }, time); };
    const auto send = [&](long message)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = child;
        event.xclient.message_type = xembed;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = message;
        event.xclient.data.l[3] = static_cast<long>(host->parent);
        XSendEvent(display, child, False, NoEventMask, &event);
        XSync(display, False);
        // The platform reads it on the host's loop.
        pump(std::chrono::milliseconds(200));
    };
    const auto focus = [&]
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        return focused;
    };
    const auto focusOn = [&](Window target)
    {
        XSetInputFocus(display, target, RevertToParent, CurrentTime);
        XSync(display, False);
    };
    const auto settlesOn = [&](Window wanted)
    { return host->runLoop.PumpUntil([&] { return focus() == wanted; }, std::chrono::seconds(3)); };
    ASSERT_TRUE(host->runLoop.PumpUntil([&] { return OnServer(child); }));

    // Told what embeds it and given the focus in the active window, which X has on the host's window: not
    // clicked into yet, the child leaves the keys to the host.
    focusOn(host->parent);
    send(X11EmbedPlatform::kXEmbedEmbeddedNotify);
    send(X11EmbedPlatform::kXEmbedWindowActivate);
    send(X11EmbedPlatform::kXEmbedFocusIn);
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(focus(), host->parent) << "the focus went to " << focus();

    // A click on the child takes X's focus and asks the host for its focus, at the click's time.
    while (XPending(display) > 0)
    {
        XEvent stale;
        XNextEvent(display, &stale);
    }
    Run({"mousemove", "--window", std::to_string(child), "20", "30", "click", "1"});
    EXPECT_TRUE(settlesOn(child));
    XEvent asked{};
    const bool heardRequest = host->runLoop.PumpUntil(
        [&]
        {
            while (XCheckTypedWindowEvent(display, host->parent, ClientMessage, &asked))
                if (asked.xclient.message_type == xembed &&
                    asked.xclient.data.l[1] == X11EmbedPlatform::kXEmbedRequestFocus)
                    return true;
            return false;
        },
        std::chrono::seconds(3));
    EXPECT_TRUE(heardRequest) << "the host was not asked for the focus";
    if (heardRequest)
    {
        EXPECT_NE(asked.xclient.data.l[0], CurrentTime);
    }

    // The host takes X's focus back into its window (a window manager's activation does so): the child
    // takes it again.
    focusOn(host->parent);
    EXPECT_TRUE(settlesOn(child)) << "the focus stayed on " << focus();

    // Another of the host's widgets has the focus now: X's focus goes to the host's window, and stays there.
    send(X11EmbedPlatform::kXEmbedFocusOut);
    EXPECT_TRUE(settlesOn(host->parent)) << "the focus stayed on " << focus();
    focusOn(host->parent);
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(focus(), host->parent) << "the focus went to " << focus();

    // The host gives the child its focus again: the child takes X's focus.
    send(X11EmbedPlatform::kXEmbedFocusIn);
    EXPECT_TRUE(settlesOn(child)) << "the focus stayed on " << focus();

    // With the host's window inactive, or X's focus in another program's window, the focus stays where the
    // user put it.
    send(X11EmbedPlatform::kXEmbedWindowDeactivate);
    focusOn(host->parent);
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(focus(), host->parent) << "the focus went to " << focus();
    x11_test_host::HostWindow other(100, 100);
    ASSERT_TRUE(other.Ok());
    send(X11EmbedPlatform::kXEmbedWindowActivate);
    focusOn(other.parent);
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(focus(), other.parent) << "the focus went to " << focus();
}

// Asked for the keyboard without a click (exclusive keyboard access asks when the pointer comes in), the
// child takes X's focus and asks an XEmbed host for its focus as a click does, and holds it from then on
// while the host gives it the focus.
TEST_F(X11Embed, AskedForTheKeyboardTheChildTakesItAsAClickDoes)
{
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    const Window child = Child();
    Display* display = host->display;
    ASSERT_TRUE(host->runLoop.PumpUntil([&] { return OnServer(child); }));
    const Atom xembed = XInternAtom(display, "_XEMBED", False);
    const auto send = [&](long message)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = child;
        event.xclient.message_type = xembed;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = message;
        event.xclient.data.l[3] = static_cast<long>(host->parent);
        XSendEvent(display, child, False, NoEventMask, &event);
        XSync(display, False);
        host->runLoop.PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    };
    const auto focus = [&]
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        return focused;
    };
    const auto settlesOn = [&](Window wanted)
    { return host->runLoop.PumpUntil([&] { return focus() == wanted; }, std::chrono::seconds(3)); };
    XSetInputFocus(display, host->parent, RevertToParent, CurrentTime);
    XSync(display, False);
    send(X11EmbedPlatform::kXEmbedEmbeddedNotify);
    send(X11EmbedPlatform::kXEmbedWindowActivate);
    while (XPending(display) > 0)
    {
        XEvent stale;
        XNextEvent(display, &stale);
    }

    platform.RequestKeyboardFocus(window);
    EXPECT_TRUE(settlesOn(child)) << "the focus stayed on " << focus();
    EXPECT_TRUE(host->runLoop.PumpUntil(
        [&]
        {
            XEvent asked{};
            while (XCheckTypedWindowEvent(display, host->parent, ClientMessage, &asked))
                if (asked.xclient.message_type == xembed &&
                    asked.xclient.data.l[1] == X11EmbedPlatform::kXEmbedRequestFocus)
                    return true;
            return false;
        },
        std::chrono::seconds(3)))
        << "the host was not asked for the focus";
    EXPECT_EQ(platform.CountKeyboardFocusRequests(window), 1);

    // The host takes X's focus back into its window and gives the child its focus: the child takes it again.
    XSetInputFocus(display, host->parent, RevertToParent, CurrentTime);
    XSync(display, False);
    send(X11EmbedPlatform::kXEmbedFocusIn);
    EXPECT_TRUE(settlesOn(child)) << "the focus stayed on " << focus();
}

TEST_F(X11Embed, ResizingFollowsTheWindowAndUnembeddingLeavesTheHostAsItWas)
{
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    const Window child = Child();
    platform.SetWindowSize(window, 300, 150);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(host->Size(child, &width, &height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 150);

    // Hidden and shown again as the editor does between views; the XEmbed property says which it is.
    EXPECT_EQ(XEmbedInfo(child), (std::vector<long>{0, 1}));
    platform.ShowWindow(window, false);
    EXPECT_EQ(XEmbedInfo(child), (std::vector<long>{0, 0}));
    platform.ShowWindow(window, true);
    EXPECT_EQ(XEmbedInfo(child), (std::vector<long>{0, 1}));

    platform.Unembed(window);
    EXPECT_TRUE(host->Children().empty());
    EXPECT_TRUE(host->runLoop.watches.empty());
    EXPECT_TRUE(host->runLoop.timers.empty());
    EXPECT_FALSE(platform.IsEmbedded(window));
    EXPECT_TRUE(platform.HasWindow(window));
    // The run loop's references on our handlers are all given back.
    host->runLoop.PumpOnce(1ms);

    // A second view embeds the same window again, in another parent.
    x11_test_host::HostWindow second(400, 300);
    ASSERT_TRUE(second.Ok());
    ASSERT_TRUE(platform.Embed(window, second.parent, &second.runLoop));
    EXPECT_EQ(second.Children().size(), 1u);
    ASSERT_TRUE(second.Size(Child(), &width, &height));
    EXPECT_EQ(width, 300);
    platform.Unembed(window);
    EXPECT_TRUE(second.Children().empty());
}

// Leaving with a picture: the host's window keeps the picture where our child was, and nothing of ours (no
// child, no handler in its run loop). A picture larger than the parent is cut at its edges, a parent of the
// host's that is gone already takes none, and the window embeds again into the host's next window.
TEST_F(X11Embed, LeavingAHostsWindowWithAPictureLeavesOnlyThePictureThere)
{
    struct row
    {
        const char* name;
        int32_t pictureWidth;
        int32_t pictureHeight;
    };
    const row rows[] = {
        {"smaller than the parent", 120, 60},
        {"larger than the parent", 500, 400},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
        PDrawSurface picture;
        ASSERT_TRUE(picture.InitFromRect(
            PRect(0, 0, static_cast<float>(r.pictureWidth), static_cast<float>(r.pictureHeight))));
        for (int32_t y = 0; y < r.pictureHeight; ++y)
            for (int32_t x = 0; x < r.pictureWidth; ++x)
                picture.Pixels()[static_cast<size_t>(y) * r.pictureWidth + x] = Pattern(x, y, 7);
        platform.UnembedLeaving(window, picture);
        EXPECT_FALSE(platform.IsEmbedded(window));
        EXPECT_TRUE(host->Children().empty());
        EXPECT_TRUE(host->runLoop.watches.empty());
        EXPECT_TRUE(host->runLoop.timers.empty());

        const std::vector<uint32_t> shown = host->Screenshot(host->parent, 400, 300);
        ASSERT_EQ(shown.size(), 400u * 300u);
        size_t wrong = 0;
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 400; ++x)
            {
                const uint32_t expected = x < r.pictureWidth && y < r.pictureHeight
                                              ? Pattern(x, y, 7) & 0xFFFFFF
                                              : x11_test_host::HostWindow::kBackground;
                if (shown[static_cast<size_t>(y) * 400 + x] != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << "the host's window does not show the picture on its own ground";
        // The run loop's references on our handlers are all given back.
        host->runLoop.PumpOnce(1ms);
        // The host paints its window again before the next row.
        XClearWindow(host->display, host->parent);
        XSync(host->display, False);
    }

    // A host that destroyed its window before it removed the view: no picture, no end of the process.
    auto doomed = std::make_unique<x11_test_host::HostWindow>(200, 100);
    ASSERT_TRUE(doomed->Ok());
    ASSERT_TRUE(platform.Embed(window, doomed->parent, &doomed->runLoop));
    XDestroyWindow(doomed->display, doomed->parent);
    XSync(doomed->display, False);
    PDrawSurface picture;
    ASSERT_TRUE(picture.InitFromRect(PRect(0, 0, 50, 50)));
    platform.UnembedLeaving(window, picture);
    EXPECT_FALSE(platform.IsEmbedded(window));
    EXPECT_TRUE(doomed->runLoop.watches.empty());
    doomed->parent = 0;
    doomed.reset();

    // The host's next window takes the window, which kept what it painted.
    x11_test_host::HostWindow next(400, 300);
    ASSERT_TRUE(next.Ok());
    Paint(platform, window, kWidth, kHeight, 3);
    const PRect all(0, 0, kWidth, kHeight);
    platform.PresentRects(window, &all, 1);
    ASSERT_TRUE(platform.Embed(window, next.parent, &next.runLoop));
    ASSERT_EQ(next.Children().size(), 1u);
    EXPECT_EQ(next.Screenshot(Child(), kWidth, kHeight), Presented(platform, window, kWidth, kHeight));
    platform.Unembed(window);
}

// The other windows shown while one is embedded are top-level X windows: a dialog above the host's window
// and a pop-up without the window manager, each where its frame says, painting what was presented and taking
// clicks; hidden, destroyed or with the last embedded window gone, they go. The embedded window's own frame
// is where its child is on the screen.
TEST_F(X11Embed, OtherWindowsShowAsTopLevelWindowsWhileOneIsEmbedded)
{
    kit_window_spec spec;
    spec.title = PString("Dialog");
    spec.x = 50;
    spec.y = 40;
    spec.width = 120;
    spec.height = 60;
    const kit_window dialog = platform.CreateWindow(spec);
    spec.title = PString("menu");
    spec.x = 300;
    spec.y = 200;
    spec.popUp = true;
    const kit_window menu = platform.CreateWindow(spec);
    Recorder dialogHeard;
    platform.SetWindowEvents(dialog, &dialogHeard);
    const PRect area(0, 0, 120, 60);
    for (const kit_window other : {dialog, menu})
    {
        Paint(platform, other, 120, 60, other == dialog ? 11 : 22);
        platform.PresentRects(other, &area, 1);
    }

    // Nothing embedded yet: shown, they stay in memory.
    platform.ShowWindow(dialog, true);
    EXPECT_EQ(platform.TopLevelWindow(dialog), 0u);

    XMoveWindow(host->display, host->parent, 100, 80);
    XSync(host->display, False);
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    PRect frame;
    ASSERT_TRUE(platform.GetWindowFrame(window, &frame));
    EXPECT_EQ(frame.LeftTop(), PPoint(100, 80));

    platform.ShowWindow(dialog, false);
    platform.ShowWindow(dialog, true);
    platform.ShowWindow(menu, true);
    Display* display = host->display;
    for (const kit_window other : {dialog, menu})
    {
        SCOPED_TRACE(other == dialog ? "dialog" : "menu");
        const auto top = static_cast<Window>(platform.TopLevelWindow(other));
        ASSERT_NE(top, 0u);
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XSync(display, False);
        ASSERT_NE(XQueryTree(display, top, &root, &up, &children, &count), 0);
        if (children != nullptr) XFree(children);
        EXPECT_EQ(up, root);
        XWindowAttributes attributes;
        ASSERT_NE(XGetWindowAttributes(display, top, &attributes), 0);
        EXPECT_EQ(attributes.x, other == dialog ? 50 : 300);
        EXPECT_EQ(attributes.y, other == dialog ? 40 : 200);
        EXPECT_EQ(attributes.override_redirect != 0, other == menu);
        Window owner = 0;
        const bool transient = XGetTransientForHint(display, top, &owner) != 0;
        EXPECT_EQ(transient, other == dialog);
        if (transient)
        {
            EXPECT_EQ(owner, host->parent);
        }
        EXPECT_TRUE(host->runLoop.PumpUntil(
            [&] { return host->Screenshot(top, 120, 60) == Presented(platform, other, 120, 60); }));
    }

    // A click on the dialog reaches its window, in its own coordinates.
    Run({"mousemove", "--window", std::to_string(platform.TopLevelWindow(dialog)), "30", "20", "click", "1"});
    ASSERT_TRUE(host->runLoop.PumpUntil([&] { return dialogHeard.Has("down"); }));
    for (const Recorder::heard& h : dialogHeard.events)
    {
        if (h.what == "down")
        {
            EXPECT_EQ(h.where, PPoint(30, 20));
        }
    }

    // The stacking is the server's: the host's window, shown first, under the two; raised, above them.
    const auto stacking = [&]
    {
        std::vector<kit_window> bottomToTop;
        EXPECT_TRUE(platform.GetWindowStackingOrder(&bottomToTop));
        return bottomToTop;
    };
    EXPECT_EQ(stacking(), (std::vector<kit_window>{window, dialog, menu}));
    XRaiseWindow(display, host->parent);
    XSync(display, False);
    EXPECT_EQ(stacking(), (std::vector<kit_window>{dialog, menu, window}));

    // The host hides its window around the embedded one and shows it again, the view kept: the dialog and
    // the menu go with it and come back; one shown meanwhile waits for it.
    const auto mapState = [&](kit_window other)
    {
        XWindowAttributes attributes{};
        XSync(display, False);
        XGetWindowAttributes(display, static_cast<Window>(platform.TopLevelWindow(other)), &attributes);
        return attributes.map_state;
    };
    XUnmapWindow(display, host->parent);
    XSync(display, False);
    EXPECT_TRUE(host->runLoop.PumpUntil(
        [&] { return mapState(dialog) == IsUnmapped && mapState(menu) == IsUnmapped; }))
        << "the host's window went, its dialogs stayed";
    platform.ShowWindow(dialog, false);
    platform.ShowWindow(dialog, true);
    EXPECT_EQ(mapState(dialog), IsUnmapped);
    XMapWindow(display, host->parent);
    XSync(display, False);
    EXPECT_TRUE(host->runLoop.PumpUntil(
        [&] { return mapState(dialog) == IsViewable && mapState(menu) == IsViewable; }))
        << "the host's window came back without its dialogs";

    // Hidden and destroyed, they go; the last embedded window takes the others with it.
    const auto menuTop = static_cast<Window>(platform.TopLevelWindow(menu));
    platform.DestroyWindow(menu);
    EXPECT_EQ(platform.TopLevelWindow(menu), 0u);
    EXPECT_FALSE(OnServer(menuTop));
    platform.ShowWindow(dialog, false);
    EXPECT_EQ(platform.TopLevelWindow(dialog), 0u);
    platform.ShowWindow(dialog, true);
    EXPECT_NE(platform.TopLevelWindow(dialog), 0u);

    // A window that was in a host's view shows there again, never on its own, even while another one is
    // embedded elsewhere.
    x11_test_host::HostWindow otherHost(200, 100);
    ASSERT_TRUE(otherHost.Ok());
    kit_window_spec otherSpec;
    const kit_window other = platform.CreateWindow(otherSpec);
    ASSERT_TRUE(platform.Embed(other, otherHost.parent, &otherHost.runLoop));
    platform.Unembed(window);
    platform.ShowWindow(window, false);
    platform.ShowWindow(window, true);
    EXPECT_EQ(platform.TopLevelWindow(window), 0u);
    EXPECT_NE(platform.TopLevelWindow(dialog), 0u);
    platform.DestroyWindow(other);
    EXPECT_EQ(platform.TopLevelWindow(dialog), 0u);
    platform.SetWindowEvents(dialog, nullptr);
    platform.DestroyWindow(dialog);
}

// A window shown leaving the keyboard where it is comes on the screen as one shown with the keys does (the
// browsers' own window opened by itself with the editor's view), and asks the window manager not to focus
// it with a user time of 0; shown again with the keys, it asks nothing. The embedded window itself shows in
// its host's window either way.
TEST_F(X11Embed, AWindowShownWithoutTheKeysShowsAsATopLevelWindowTheManagerIsAskedNotToFocus)
{
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    kit_window_spec spec;
    spec.title = PString("Dialog");
    spec.width = 120;
    spec.height = 60;
    const kit_window dialog = platform.CreateWindow(spec);
    // The user time on the top-level window, or -1 without the property.
    const auto userTime = [&](Window top)
    {
        long value = -1;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XSync(host->display, False);
        if (XGetWindowProperty(host->display, top, XInternAtom(host->display, "_NET_WM_USER_TIME", False), 0,
                               1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && count == 1 && data != nullptr)
            value = *reinterpret_cast<long*>(data);
        if (data != nullptr) XFree(data);
        return value;
    };
    for (const bool withKeys : {false, true, false})
    {
        SCOPED_TRACE(withKeys);
        platform.ShowWindow(dialog, false);
        EXPECT_EQ(platform.TopLevelWindow(dialog), 0u);
        if (withKeys)
            platform.ShowWindow(dialog, true);
        else
            platform.ShowWindowWithoutKeys(dialog);
        EXPECT_TRUE(platform.IsWindowShown(dialog));
        const auto top = static_cast<Window>(platform.TopLevelWindow(dialog));
        ASSERT_NE(top, 0u) << "the window did not come on the screen";
        EXPECT_EQ(userTime(top), withKeys ? -1 : 0);
    }

    platform.ShowWindow(window, false);
    platform.ShowWindowWithoutKeys(window);
    EXPECT_EQ(platform.TopLevelWindow(window), 0u);
    XWindowAttributes attributes{};
    XSync(host->display, False);
    ASSERT_NE(XGetWindowAttributes(host->display, Child(), &attributes), 0);
    EXPECT_EQ(attributes.map_state, IsViewable);
    platform.DestroyWindow(dialog);
    platform.Unembed(window);
}

// A press that waits for its release (or for a drag to start) polls the pointer on the host's thread, which
// holds up the host's run loop: it must see the release X delivers meanwhile, also when the release came in
// the same batch as the press, and the window still hears the release once, after the press.
// The plug-in's own windows beside the host's under a real window manager (openbox, keeping a panel's room
// free at the right and the bottom of a 1024x700 screen, so that the work area is 992x652).
struct X11EmbedUnderWindowManager : window_manager::WindowManagerFixture
{
    void SetUp() override
    {
        screen = "1024x700x24";
        marginRight = 32;
        marginBottom = 48;
        WindowManagerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        host = std::make_unique<x11_test_host::HostWindow>(400, 300);
        ASSERT_TRUE(host->Ok());
        kit_window_spec spec;
        spec.width = 160;
        spec.height = 90;
        window = platform.CreateWindow(spec);
        ASSERT_NE(window, 0u);
        platform.ShowWindow(window, true);
    }
    void TearDown() override
    {
        if (window != 0) platform.DestroyWindow(window);
        host.reset();
        WindowManagerFixture::TearDown();
    }
    X11EmbedPlatform platform;
    std::unique_ptr<x11_test_host::HostWindow> host;
    kit_window window = 0;
};

TEST_F(X11EmbedUnderWindowManager, ADialogOpenedPastTheWorkAreasCornerLiesInsideItWithItsFrame)
{
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    kit_window_spec spec;
    spec.title = PString("Velquor Dialog");
    spec.x = 900;
    spec.y = 600;
    spec.width = 200;
    spec.height = 120;
    const kit_window dialog = platform.CreateWindow(spec);
    ASSERT_NE(dialog, 0u);
    platform.ShowWindow(dialog, true);
    const std::string id = std::to_string(platform.TopLevelWindow(dialog));
    window_manager::framed_geometry shown;
    // The window may come to rest in more than one move: on a busy machine a read can fall between two of
    // them (seen once, 1 and 20 pixels short), so the wait is for the place it ends in.
    bool inside = false, resting = false;
    for (int i = 0; i < 300 && !resting; ++i)
    {
        platform.Service();
        inside = window_manager::FramedGeometry(id, &shown) && shown.frameTop > 0 && shown.left >= 0 &&
                 shown.top >= 0 && shown.right <= 992 && shown.bottom <= 652;
        resting = inside && shown.right == 992 && shown.bottom == 652;
        if (!resting) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(inside) << "frame " << shown.left << "," << shown.top << " to " << shown.right << ","
                        << shown.bottom;
    // Moved no further than it had to, and the window knows where its client area went.
    EXPECT_EQ(shown.right, 992);
    EXPECT_EQ(shown.bottom, 652);
    const window_frame_extents extents = platform.WindowFrameExtents(dialog);
    EXPECT_EQ(extents.top, shown.frameTop);
    // The manager's last move reaches the window as an event of its own, which may still be on its way.
    PRect frame;
    const PPoint expected{static_cast<float>(shown.left + extents.left),
                          static_cast<float>(shown.top + extents.top)};
    for (int i = 0; i < 200; ++i)
    {
        platform.Service();
        ASSERT_TRUE(platform.GetWindowFrame(dialog, &frame));
        if (frame.left == expected.x && frame.top == expected.y) break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(frame.left, expected.x);
    EXPECT_EQ(frame.top, expected.y);
    platform.DestroyWindow(dialog);
}

TEST_F(X11Embed, APressWaitingForItsReleaseOnTheHostsThreadSeesIt)
{
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    const std::string child = std::to_string(Child());
    int width = 0;
    int height = 0;
    ASSERT_TRUE(host->runLoop.PumpUntil([&] { return host->Size(Child(), &width, &height); }));
    std::vector<bool> released;
    heard.duringPress = [&]
    {
        bool up = false;
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (!up && std::chrono::steady_clock::now() < until)
        {
            std::this_thread::sleep_for(5ms);
            platform.PumpPendingEvents();
            PPoint where;
            uint32_t buttons = 1;
            platform.GetMouseState(window, &where, &buttons);
            up = buttons == 0;
        }
        released.push_back(up);
    };
    for (const char* x : {"25", "60"})
    {
        SCOPED_TRACE(x);
        heard.events.clear();
        std::thread outside([&] { Run({"mousemove", "--window", child, x, "35", "click", "1"}); });
        host->runLoop.PumpUntil([&] { return heard.Has("up"); });
        outside.join();
        ASSERT_EQ(released.size(), x[0] == '2' ? 1u : 2u);
        EXPECT_TRUE(released.back()) << "the press's loop never saw the button go up";
        std::vector<std::string> buttons;
        for (const Recorder::heard& event : heard.events)
            if (event.what == "down" || event.what == "up") buttons.push_back(event.what);
        EXPECT_EQ(buttons, (std::vector<std::string>{"down", "up"}));
    }
}

// A menu runs its own loop on the host's thread, which holds up the host's run loop: the clicks on our
// windows reach that loop all the same, and so do the frames asked for from elsewhere.
TEST_F(X11Embed, ANestedLoopOnTheHostsThreadStillGetsTheClicksAndFrames)
{
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    const std::string child = std::to_string(Child());
    int width = 0;
    int height = 0;
    ASSERT_TRUE(host->runLoop.PumpUntil([&] { return host->Size(Child(), &width, &height); }));
    std::vector<kit_event> filtered;
    int32_t frames = 0;
    heard.onFrame = [&] { ++frames; };
    std::thread outside(
        [&]
        {
            std::this_thread::sleep_for(200ms);
            const PRect all(0, 0, kWidth, kHeight);
            platform.RequestFrame(window, all);
            Run({"mousemove", "--window", child, "25", "35", "click", "1"});
        });
    const auto started = std::chrono::steady_clock::now();
    platform.RunNestedLoop(
        [&](const kit_event& event)
        {
            filtered.push_back(event);
            return true;
        },
        [&]
        {
            for (const kit_event& event : filtered)
                if (event.type == KitEventType::MouseUp) return true;
            return false;
        });
    outside.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the loop waited for its idle limit";
    const kit_event* down = nullptr;
    for (const kit_event& event : filtered)
        if (event.type == KitEventType::MouseDown) down = &event;
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->where, PPoint(25, 35));
    EXPECT_GE(frames, 1);
    // The loop's events were its own: the window heard none of them.
    EXPECT_FALSE(heard.Has("down"));
}

TEST_F(X11Embed, AParentThatIsNoWindowOrNoRunLoopLeavesTheWindowInMemory)
{
    struct row
    {
        const char* name;
        uint64_t parent;
        bool runLoop;
    };
    const row rows[] = {
        {"no such window", 0x3FFFFFF, true},
        {"no parent", 0, true},
        {"no run loop", 0, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const uint64_t parent = r.parent != 0 ? r.parent : (r.runLoop ? 0 : host->parent);
        EXPECT_FALSE(platform.Embed(window, parent, r.runLoop ? &host->runLoop : nullptr));
        EXPECT_FALSE(platform.IsEmbedded(window));
        EXPECT_TRUE(host->runLoop.watches.empty());
        EXPECT_TRUE(host->runLoop.timers.empty());
    }
    // The platform still works afterwards.
    EXPECT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    platform.Unembed(window);

    // A host that destroys its window (and so our child) before it removes the view: painting into and
    // destroying the child that is gone are errors of our own connection, which must not end the process.
    auto doomed = std::make_unique<x11_test_host::HostWindow>(200, 100);
    ASSERT_TRUE(doomed->Ok());
    ASSERT_TRUE(platform.Embed(window, doomed->parent, &doomed->runLoop));
    XDestroyWindow(doomed->display, doomed->parent);
    XSync(doomed->display, False);
    const PRect all(0, 0, kWidth, kHeight);
    platform.PresentRects(window, &all, 1);
    doomed->runLoop.PumpOnce(20ms);
    platform.Unembed(window);
    EXPECT_FALSE(platform.IsEmbedded(window));
    EXPECT_TRUE(doomed->runLoop.watches.empty());
    doomed->parent = 0;
    doomed.reset();
    EXPECT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
}

TEST_F(X11Embed, CopiesReachOtherProgramsAndTheirsReachUsThroughXsClipboard)
{
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    platform.SetClipboardText("Chords: C \xE2\x99\xAF"
                              "7");
    // xclip asks our child for the text while the host's loop serves our connection.
    auto read = std::async(std::launch::async,
                           [] {
                               return xvfb::Capture({"xclip", "-selection", "clipboard", "-o"});
                           });
    host->runLoop.PumpUntil([&] { return read.wait_for(0ms) == std::future_status::ready; });
    EXPECT_EQ(read.get(), "Chords: C \xE2\x99\xAF"
                          "7");

    // Another program's copy: xclip owns the selection and we ask it.
    // A name of this process's own: copies of this test run side by side share the temporary folder.
    const std::string file =
        testing::TempDir() + "clipboard-from-outside-" + std::to_string(getpid()) + ".txt";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("from outside", out);
    std::fclose(out);
    xvfb::Capture({"xclip", "-selection", "clipboard", "-i", file});
    // xclip's own process ends at once; the child it leaves behind takes the selection in its own time.
    const Atom clipboard = XInternAtom(host->display, "CLIPBOARD", False);
    ASSERT_TRUE(
        host->runLoop.PumpUntil([&] { return XGetSelectionOwner(host->display, clipboard) != Child(); }));
    EXPECT_STREQ(platform.GetClipboardText().String(), "from outside");

    // Ours again, and what we have is given without asking anybody.
    platform.SetClipboardText("ours");
    EXPECT_STREQ(platform.GetClipboardText().String(), "ours");
    std::remove(file.c_str());
}

// A large text from another program comes in parts: the paste keeps its first 256 KiB, and an owner that
// falls silent mid-transfer leaves it empty once the deadline has passed.
TEST_F(X11Embed, PastesTakeLargeTextsInPartsUpToTheirLimitAndGiveUpOnASilentOwner)
{
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    constexpr size_t kLimit = 256 * 1024;
    {
        X11ClipboardOwner owner(1024 * 1024, 64 * 1024);
        ASSERT_TRUE(owner.Ready());
        const PString pasted = platform.GetClipboardText();
        ASSERT_EQ(static_cast<size_t>(pasted.Length()), kLimit);
        EXPECT_TRUE(pasted.View() == x11_clipboard_text::Pattern(kLimit)) << "a part was lost or read twice";
    }
    {
        X11ClipboardOwner owner(1024 * 1024, 64 * 1024, 1);
        ASSERT_TRUE(owner.Ready());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(platform.GetClipboardText().Length(), 0) << "half a transfer is no paste";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
            << "the deadline was not kept";
    }
    // Our own copy again, given without asking anybody.
    platform.SetClipboardText("ours");
    EXPECT_STREQ(platform.GetClipboardText().String(), "ours");
}

TEST_F(X11Embed, TheWindowsCursorShowsOverItsChild)
{
    constexpr int32_t kSide = 16;
    std::vector<uint32_t> pixels(kSide * kSide, 0xFF00FF00u);
    const kit_cursor cursor = platform.CreateCursor(pixels.data(), kSide, kSide, 3, 5);
    platform.SetCursor(window, cursor);
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    Run({"mousemove", "--window", std::to_string(Child()), "20", "20"});
    host->runLoop.PumpOnce(20ms);

    XFixesCursorImage* shown = XFixesGetCursorImage(host->display);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, kSide);
    EXPECT_EQ(shown->height, kSide);
    EXPECT_EQ(shown->xhot, 3);
    EXPECT_EQ(shown->yhot, 5);
    EXPECT_EQ(static_cast<uint32_t>(shown->pixels[0]) & 0xFFFFFFFFu, 0xFF00FF00u);
    XFree(shown);

    // A system cursor replaces it: the arrow of the cursor font is no 16-by-16 green square.
    platform.SetCursor(window, platform.GetSystemCursor(SystemCursor::SizeWE));
    host->runLoop.PumpOnce(20ms);
    shown = XFixesGetCursorImage(host->display);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(static_cast<uint32_t>(shown->pixels[0]) & 0xFFFFFFFFu, 0xFF00FF00u);
    XFree(shown);
}

// Another program drops files on the embedded window: a file of this host arrives as the standalone's drops
// do, at the drop point; what is not a plain local file, or a list no drop of files comes near, is refused
// with its reason and nothing reaches the window.
TEST_F(X11Embed, FilesDroppedByAnotherProgramArriveAndHostileDropsAreRefused)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(host->runLoop.PumpUntil([&] { return host->Size(Child(), &width, &height); }));
    int rootX = 0;
    int rootY = 0;
    Window unused = 0;
    XTranslateCoordinates(host->display, Child(), DefaultRootWindow(host->display), 0, 0, &rootX, &rootY,
                          &unused);

    const std::string song = scratch.Path() + "/Hook Line.mid";
    std::ofstream(song) << "MThd";
    const std::string folder = scratch.Path() + "/a folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = scratch.Path() + "/pipe.mid";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string sparse = scratch.Path() + "/huge.mid";
    {
        std::ofstream(sparse) << "";
        ASSERT_EQ(truncate(sparse.c_str(), int64_t{2} << 30), 0);
    }
    std::string longList;
    while (longList.size() < 64 * 1024)
        longList += xdnd::FileUri(song) + "\r\n";

    struct row
    {
        const char* what;
        std::string list;
        // The path the window hears; empty for a refusal.
        std::string arrives;
        const char* refusal;
    };
    const row rows[] = {
        {"a file of this host", "# a comment line\r\n" + xdnd::FileUri(song) + "\r\n", song, ""},
        {"a file named with the host", "file://localhost" + xdnd::FileUri(song).substr(7) + "\r\n", song, ""},
        {"a folder", xdnd::FileUri(folder) + "\r\n", "", xdnd::kFolderText},
        {"a pipe", xdnd::FileUri(fifo) + "\r\n", "", xdnd::kNotFileText},
        {"a 2 GB sparse file", xdnd::FileUri(sparse) + "\r\n", "", xdnd::kTooLargeText},
        {"a web address", "https://example.com/song.mid\r\n", "", xdnd::kNotLocalText},
        {"another host's file", "file://elsewhere.example" + song + "\r\n", "", xdnd::kNotLocalText},
        {"a command in a name", "file://" + scratch.Path() + "/$(touch%20pwned).mid\r\n", "",
         xdnd::kMissingText},
        {"a list of 64 KiB", longList, "", xdnd::kListTooLongText},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        heard.events.clear();
        xdnd_peer::Source source;
        ASSERT_TRUE(source.Start(Child(), rootX + 30, rootY + 20, r.list));
        ASSERT_TRUE(
            host->runLoop.PumpUntil([&] { return source.Outcome() != xdnd_peer::Source::outcome::Running; }));
        if (!r.arrives.empty())
        {
            EXPECT_EQ(source.Outcome(), xdnd_peer::Source::outcome::Taken);
            ASSERT_TRUE(host->runLoop.PumpUntil([&] { return heard.Has("drop"); }));
            for (const Recorder::heard& h : heard.events)
                if (h.what == "drop")
                {
                    EXPECT_EQ(h.text, r.arrives);
                    EXPECT_EQ(h.where, PPoint(30, 20));
                }
            EXPECT_EQ(platform.LastDropRefusal(), "");
        }
        else
        {
            // Read while hovering and refused there: the source hears it before it lets go, and leaves.
            EXPECT_EQ(source.Outcome(), xdnd_peer::Source::outcome::Declined);
            host->runLoop.PumpUntil([] { return false; }, std::chrono::milliseconds(50));
            EXPECT_FALSE(heard.Has("drop"));
            EXPECT_EQ(platform.LastDropRefusal(), r.refusal);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.Path() + "/pwned"));
}

// Files dragged out of the embedded editor reach another program's window through the same drag source as
// the standalone's; a window that is only in memory has no desktop to drag to.
// A drag out of the embedded editor shows its picture whole on the host's display, larger than a cursor may
// be, where the drag loop puts it.
TEST_F(X11Embed, ADragPictureShowsWholeOnTheHostsDisplayOnceTheEditorIsShown)
{
    std::vector<uint32_t> pixels(size_t{300} * 280, 0xFF20C040);
    EXPECT_EQ(platform.ShowDragImage(window, pixels.data(), 300, 280, 40, 30), nullptr)
        << "no picture before the editor is in the host's window";
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    std::unique_ptr<DragImageWindow> picture =
        platform.ShowDragImage(window, pixels.data(), 300, 280, 40, 30);
    ASSERT_NE(picture, nullptr);
    picture->MoveTo(60, 50);
    auto shownAt = [&](int x, int y)
    {
        unsigned long value = 0;
        if (XImage* screen =
                XGetImage(host->display, DefaultRootWindow(host->display), x, y, 1, 1, AllPlanes, ZPixmap))
        {
            value = XGetPixel(screen, 0, 0) & 0xFFFFFF;
            XDestroyImage(screen);
        }
        return value;
    };
    // The picture's own connection is not ordered with the host's: asked until it has moved.
    bool moved = false;
    for (int i = 0; i < 100 && !moved; ++i)
    {
        moved = shownAt(60, 50) == 0x20C040 && shownAt(60 + 299, 50 + 279) == 0x20C040 &&
                shownAt(40, 30 + 10) != 0x20C040;
        if (!moved) usleep(10000);
    }
    EXPECT_TRUE(moved) << "the picture's corners at (60, 50) and (359, 329)";
    picture.reset();
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i)
    {
        gone = shownAt(200, 200) != 0x20C040;
        if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone) << "the picture stays after the drag";
}

TEST_F(X11Embed, FilesDraggedOutOfTheEmbeddedWindowReachAnotherProgram)
{
    const std::vector<std::string> files{"/tmp/Velquor Chords.mid"};
    EXPECT_EQ(platform.StartExternalDrag(window, files), nullptr);
    ASSERT_TRUE(platform.Embed(window, host->parent, &host->runLoop));
    xdnd_peer::Target target;
    ASSERT_TRUE(target.Start(600, 400, 150, 150));
    Run({"mousemove", "--sync", "650", "450"});
    std::unique_ptr<ExternalDrag> drag = platform.StartExternalDrag(window, files);
    ASSERT_NE(drag, nullptr);
    external_drag_state state = external_drag_state::Running;
    for (int step = 0; step < 10 && state == external_drag_state::Running; ++step)
    {
        state = drag->Step(false, false);
        usleep(20000);
    }
    for (int step = 0; step < 500 && state == external_drag_state::Running; ++step)
    {
        state = drag->Step(false, true);
        usleep(10000);
    }
    EXPECT_EQ(state, external_drag_state::Dropped);
    ASSERT_TRUE(target.Done());
    EXPECT_EQ(target.uriList, "file:///tmp/Velquor%20Chords.mid\r\n");
    EXPECT_EQ(target.plainText, files[0]);
}

} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
