// The drag source's side of the X drag-and-drop conversation on a virtual X server, against a target window
// that the test answers for by hand, one message at a time: it leaves a target when the pointer goes back
// over our windows, drops nothing on a target that declined, and gives up on a target that falls silent.
#include "platform/kit/Xdnd.h"

#include "platform/kit/X11DragImage.h"

#include "tests/support/XvfbServer.h"

#include "tests/support/XdndPeer.h"
#include "tests/support/Xlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace xvfb;

// A window that takes drops and says nothing unless the test makes it.
struct HandTarget
{
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    HandTarget()
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window = XCreateWindow(display, DefaultRootWindow(display), 100, 100, 200, 200, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        const long version = 5;
        XChangeProperty(display, window, xdnd_peer::AtomNamed(display, "XdndAware"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~HandTarget() { XCloseDisplay(display); }
    // The names of the drop messages that arrived, and the source that sent them: it waits until at least
    // expected have come (the source's connection is not ordered with ours) and takes what follows at once.
    std::vector<std::string> Heard(size_t expected, Window* source = nullptr)
    {
        std::vector<std::string> names;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (;;)
        {
            XEvent event;
            const bool more = xdnd_peer::NextEvent(
                display, &event, std::chrono::milliseconds(names.size() < expected ? 50 : 100));
            if (!more)
            {
                if (names.size() >= expected || std::chrono::steady_clock::now() > until) break;
                continue;
            }
            if (event.type != ClientMessage) continue;
            char* name = XGetAtomName(display, event.xclient.message_type);
            names.emplace_back(name);
            XFree(name);
            if (source != nullptr) *source = static_cast<Window>(event.xclient.data.l[0]);
        }
        return names;
    }
    void Answer(Window source, bool accept)
    {
        xdnd_peer::SendMessage(display, source, "XdndStatus", static_cast<long>(window), accept ? 1 : 0, 0, 0,
                               accept ? static_cast<long>(xdnd_peer::AtomNamed(display, "XdndActionCopy"))
                                      : 0);
    }
};

// Steps the drag until it is no longer running or the limit has passed.
external_drag_state StepUntilEnded(xdnd::Source& drag, bool released, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    external_drag_state state = external_drag_state::Running;
    while (state == external_drag_state::Running && std::chrono::steady_clock::now() < until)
    {
        state = drag.Step(false, released);
        usleep(20000);
    }
    return state;
}

TEST_F(XvfbFixture, TheDragSourceLeavesDeclinesAndGivesUpOnASilentTarget)
{
    HandTarget target;
    Capture({"xdotool", "mousemove", "--sync", "150", "150"});
    const std::vector<std::string> files{"/tmp/Velquor Hook.mid"};

    {
        SCOPED_TRACE("back over our own windows");
        std::unique_ptr<xdnd::Source> drag = xdnd::Source::Start(nullptr, files);
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->Step(false, false), external_drag_state::Running);
        EXPECT_EQ(drag->Target(), target.window);
        Window source = 0;
        EXPECT_EQ(target.Heard(2, &source), (std::vector<std::string>{"XdndEnter", "XdndPosition"}));
        target.Answer(source, true);
        EXPECT_EQ(drag->Step(true, false), external_drag_state::Running);
        EXPECT_EQ(drag->Target(), 0u);
        EXPECT_EQ(target.Heard(1), (std::vector<std::string>{"XdndLeave"}));
    }
    {
        SCOPED_TRACE("a target that declines");
        std::unique_ptr<xdnd::Source> drag = xdnd::Source::Start(nullptr, files);
        ASSERT_NE(drag, nullptr);
        drag->Step(false, false);
        Window source = 0;
        target.Heard(2, &source);
        target.Answer(source, false);
        EXPECT_EQ(StepUntilEnded(*drag, true, std::chrono::seconds(2)), external_drag_state::Refused);
        EXPECT_EQ(target.Heard(1), (std::vector<std::string>{"XdndLeave"})) << "nothing is dropped";
    }
    {
        SCOPED_TRACE("a target that never answers a position");
        std::unique_ptr<xdnd::Source> drag = xdnd::Source::Start(nullptr, files);
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(StepUntilEnded(*drag, false, std::chrono::seconds(8)), external_drag_state::Refused);
        EXPECT_EQ(target.Heard(3), (std::vector<std::string>{"XdndEnter", "XdndPosition", "XdndLeave"}));
    }
    {
        SCOPED_TRACE("a target that takes the drop and never finishes");
        std::unique_ptr<xdnd::Source> drag = xdnd::Source::Start(nullptr, files);
        ASSERT_NE(drag, nullptr);
        drag->Step(false, false);
        Window source = 0;
        target.Heard(2, &source);
        target.Answer(source, true);
        EXPECT_EQ(StepUntilEnded(*drag, true, std::chrono::seconds(8)), external_drag_state::Refused);
        EXPECT_EQ(target.Heard(1), (std::vector<std::string>{"XdndDrop"}));
    }
}

// A window whose drops a proxy window takes, as a desktop or a host forwards them: the visible window carries
// only XdndProxy; the proxy, never shown, says it takes drops and names itself.
struct ProxiedTarget
{
    Display* display = XOpenDisplay(nullptr);
    Window shown = 0;
    Window proxy = 0;
    ProxiedTarget()
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        shown = XCreateWindow(display, DefaultRootWindow(display), 100, 100, 200, 200, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        proxy = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                              InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
        const long version = 5;
        XChangeProperty(display, proxy, xdnd_peer::AtomNamed(display, "XdndAware"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
        Name(shown, proxy);
        Name(proxy, proxy);
        XMapRaised(display, shown);
        XSync(display, False);
    }
    ~ProxiedTarget() { XCloseDisplay(display); }
    void Name(Window window, Window itsProxy)
    {
        XChangeProperty(display, window, xdnd_peer::AtomNamed(display, "XdndProxy"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&itsProxy), 1);
        XSync(display, False);
    }
    // The messages that arrived, as "name to-window": they all arrive at the proxy, each naming its window.
    std::vector<std::string> Heard(size_t expected, Window* source)
    {
        std::vector<std::string> heard;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (heard.size() < expected && std::chrono::steady_clock::now() < until)
        {
            XEvent event;
            if (!xdnd_peer::NextEvent(display, &event, std::chrono::milliseconds(50)) ||
                event.type != ClientMessage)
                continue;
            char* name = XGetAtomName(display, event.xclient.message_type);
            heard.push_back(std::string(name) + (event.xclient.window == shown ? " shown" : " other"));
            XFree(name);
            *source = static_cast<Window>(event.xclient.data.l[0]);
        }
        return heard;
    }
};

// The picture that follows the pointer lies right under it: the search for the window under the pointer goes
// through it to the target below.
TEST_F(XvfbFixture, TheDragPictureUnderThePointerHidesNoTargetFromTheSource)
{
    HandTarget target;
    Capture({"xdotool", "mousemove", "--sync", "150", "150"});
    std::vector<uint32_t> pixels(size_t{60} * 40, 0xE0C04020);
    std::unique_ptr<DragImageWindow> picture = x11_drag_image::Show(nullptr, pixels.data(), 60, 40, 140, 140);
    ASSERT_NE(picture, nullptr);
    std::unique_ptr<xdnd::Source> drag = xdnd::Source::Start(nullptr, {"/tmp/Velquor Hook.mid"});
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->Step(false, false), external_drag_state::Running);
    EXPECT_EQ(drag->Target(), target.window);
    // Moved along with the pointer, still over the target.
    picture->MoveTo(190, 170);
    Capture({"xdotool", "mousemove", "--sync", "200", "180"});
    Window source = 0;
    EXPECT_EQ(target.Heard(2, &source), (std::vector<std::string>{"XdndEnter", "XdndPosition"}));
    target.Answer(source, true);
    drag->Step(false, false);
    EXPECT_EQ(drag->Target(), target.window);
}

TEST_F(XvfbFixture, TheDragSourceTalksToTheProxyATargetNamesButNotToAStaleOne)
{
    ProxiedTarget target;
    Capture({"xdotool", "mousemove", "--sync", "150", "150"});
    const std::vector<std::string> files{"/tmp/Velquor Hook.mid"};
    {
        std::unique_ptr<xdnd::Source> drag = xdnd::Source::Start(nullptr, files);
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->Step(false, false), external_drag_state::Running);
        EXPECT_EQ(drag->Target(), target.shown);
        EXPECT_EQ(drag->DeliveredTo(), target.proxy);
        Window source = 0;
        EXPECT_EQ(target.Heard(2, &source),
                  (std::vector<std::string>{"XdndEnter shown", "XdndPosition shown"}));
        // The proxy answers in the shown window's name.
        xdnd_peer::SendMessage(target.display, source, "XdndStatus", static_cast<long>(target.shown), 1, 0, 0,
                               static_cast<long>(xdnd_peer::AtomNamed(target.display, "XdndActionCopy")));
        std::vector<std::string> dropped;
        for (int i = 0; i < 50 && dropped.empty(); ++i)
        {
            drag->Step(false, true);
            dropped = target.Heard(1, &source);
        }
        EXPECT_EQ(dropped, (std::vector<std::string>{"XdndDrop shown"}));
        xdnd_peer::SendMessage(target.display, source, "XdndFinished", static_cast<long>(target.proxy), 1,
                               static_cast<long>(xdnd_peer::AtomNamed(target.display, "XdndActionCopy")), 0,
                               0);
        EXPECT_EQ(StepUntilEnded(*drag, true, std::chrono::seconds(2)), external_drag_state::Dropped)
            << "a proxy may answer in its own name too";
    }
    {
        SCOPED_TRACE("a proxy that no longer names itself");
        target.Name(target.proxy, 0);
        std::unique_ptr<xdnd::Source> drag = xdnd::Source::Start(nullptr, files);
        ASSERT_NE(drag, nullptr);
        drag->Step(false, false);
        EXPECT_EQ(drag->Target(), 0u) << "the shown window itself takes no drops";
        Window source = 0;
        EXPECT_EQ(target.Heard(1, &source), std::vector<std::string>{});
    }
}

// A window too busy to follow the pointer may first hear of the release: the files still go to the window the
// pointer let go over, whether no target had heard of the drag yet or the last one told was another.
TEST_F(XvfbFixture, TheDragSourceDropsWhereThePointerLetGoThoughNoStepFollowedItThere)
{
    xdnd_peer::Target first;
    ASSERT_TRUE(first.Start(100, 100, 200, 200));
    xdnd_peer::Target second;
    ASSERT_TRUE(second.Start(400, 100, 200, 200));
    const std::vector<std::string> files{"/tmp/Velquor Hook.mid"};
    {
        SCOPED_TRACE("released before any target heard of the drag");
        Capture({"xdotool", "mousemove", "--sync", "150", "150"});
        std::unique_ptr<xdnd::Source> drag = xdnd::Source::Start(nullptr, files);
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(StepUntilEnded(*drag, true, std::chrono::seconds(8)), external_drag_state::Dropped);
        EXPECT_TRUE(first.Done());
        EXPECT_EQ(first.uriList, xdnd::UriList(files));
        EXPECT_FALSE(second.Done());
    }
    {
        SCOPED_TRACE("released over another target than the one last told");
        std::unique_ptr<xdnd::Source> drag = xdnd::Source::Start(nullptr, files);
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->Step(false, false), external_drag_state::Running);
        EXPECT_EQ(drag->Target(), first.window());
        Capture({"xdotool", "mousemove", "--sync", "450", "150"});
        EXPECT_EQ(StepUntilEnded(*drag, true, std::chrono::seconds(8)), external_drag_state::Dropped);
        EXPECT_TRUE(second.Done());
        EXPECT_EQ(second.uriList, xdnd::UriList(files));
    }
}

// A window of ours that takes drops, its events handed to the drop target by the test: what each step of
// another program's drag came to, and the window's answers given by hand.
struct OurDropWindow
{
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    xdnd::Target target{display};
    OurDropWindow()
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window = XCreateWindow(display, DefaultRootWindow(display), 100, 100, 200, 200, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        target.Advertise(window);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~OurDropWindow() { XCloseDisplay(display); }
    // Serves both ends until the target has reported `reports` results other than Nothing and the source
    // has the answers and finishes it waits for, and a moment longer for anything more; what the target
    // reported.
    std::vector<xdnd::drop_result> Run(xdnd_peer::SteppedSource& source, size_t reports, int answers,
                                       int finishes = 0)
    {
        std::vector<xdnd::drop_result> heard;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        auto settled = std::chrono::steady_clock::time_point::max();
        while (std::chrono::steady_clock::now() < std::min(until, settled))
        {
            source.Serve();
            XEvent event;
            if (xdnd_peer::NextEvent(display, &event, std::chrono::milliseconds(10)))
            {
                xdnd::drop_result result;
                if (target.Handle(event, window, &result) && result.what != xdnd::drop_result::kind::Nothing)
                    heard.push_back(result);
            }
            if (settled == std::chrono::steady_clock::time_point::max() && heard.size() >= reports &&
                source.answers >= answers && source.finishes >= finishes)
                settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        }
        return heard;
    }
};

using kind = xdnd::drop_result::kind;

// Files that hover are read at once and wait for the window's answer; a list that cannot be read while they
// hover (a program that gives it only at the drop) shows nothing until the drop, which reads it again; files
// read and refused (a folder, another computer's file) are refused at once with the reason, and a drop of
// them after that takes nothing; a place the window refuses ends the drag without a drop.
TEST_F(XvfbFixture, TheDropTargetReadsHoveringFilesAndWaitsForTheWindowsAnswer)
{
    const std::string file = testing::TempDir() + "velquor-hover.mid";
    std::fclose(std::fopen(file.c_str(), "w"));
    const std::string list = xdnd::FileUri(file) + "\r\n";
    OurDropWindow ours;
    {
        SCOPED_TRACE("read while hovering, refused where the window says so");
        xdnd_peer::SteppedSource source;
        ASSERT_TRUE(source.Start(ours.window, list));
        source.Move(150, 150);
        std::vector<xdnd::drop_result> heard = ours.Run(source, 1, 0);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].what, kind::Entered);
        EXPECT_EQ(heard[0].paths, std::vector<std::string>{file});
        EXPECT_EQ(heard[0].rootX, 150);
        EXPECT_EQ(source.answers, 0) << "the status waits for the window";
        ours.target.Answer(false);
        ours.Run(source, 0, 1);
        EXPECT_EQ(source.answers, 1);
        EXPECT_FALSE(source.accepted);
        source.Move(160, 150);
        heard = ours.Run(source, 1, 1);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].what, kind::Over);
        ours.target.Answer(true);
        ours.Run(source, 0, 2);
        EXPECT_TRUE(source.accepted);
        source.Move(170, 150);
        ours.Run(source, 1, 2);
        ours.target.Answer(false);
        ours.Run(source, 0, 3);
        // Let go against the last answer: only a leave, and the source hears that nothing was taken.
        source.Drop();
        heard = ours.Run(source, 1, 3, 1);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].what, kind::Left);
        EXPECT_EQ(source.finishes, 1);
        EXPECT_FALSE(source.taken);
        EXPECT_EQ(source.listRequests, 1);
    }
    {
        SCOPED_TRACE("a list given only at the drop");
        xdnd_peer::SteppedSource source;
        source.listOnlyAtDrop = true;
        ASSERT_TRUE(source.Start(ours.window, list));
        source.Move(150, 150);
        EXPECT_TRUE(ours.Run(source, 0, 1).empty()) << "nothing to show while it hovers";
        EXPECT_TRUE(source.accepted);
        source.Drop();
        const std::vector<xdnd::drop_result> heard = ours.Run(source, 1, 1, 1);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].what, kind::Dropped);
        EXPECT_FALSE(heard[0].entered);
        EXPECT_EQ(heard[0].paths, std::vector<std::string>{file});
        EXPECT_TRUE(source.taken);
    }
    struct Refused
    {
        const char* what;
        std::string list;
        const char* reason;
    };
    const Refused refused[] = {
        {"a folder", xdnd::FileUri(testing::TempDir()) + "\r\n", xdnd::kFolderText},
        {"another computer's file", "file://elsewhere.example/home/a/song.mid\r\n", xdnd::kNotLocalText},
        {"a file that is gone", xdnd::FileUri(testing::TempDir() + "velquor-gone.mid") + "\r\n",
         xdnd::kMissingText},
    };
    for (const Refused& c : refused)
    {
        SCOPED_TRACE(c.what);
        xdnd_peer::SteppedSource source;
        ASSERT_TRUE(source.Start(ours.window, c.list));
        source.Move(150, 150);
        std::vector<xdnd::drop_result> heard = ours.Run(source, 1, 1);
        ASSERT_EQ(heard.size(), 1u) << "the window is told while the files hover";
        EXPECT_EQ(heard[0].what, kind::Refused);
        EXPECT_TRUE(heard[0].hovering);
        EXPECT_FALSE(heard[0].entered);
        EXPECT_EQ(heard[0].refusal, c.reason);
        EXPECT_FALSE(source.accepted) << "the source hears at once that nothing would be taken";
        source.Move(160, 150);
        EXPECT_TRUE(ours.Run(source, 0, 2).empty()) << "told once";
        EXPECT_FALSE(source.accepted);
        source.Drop();
        heard = ours.Run(source, 0, 2, 1);
        EXPECT_TRUE(heard.empty()) << "a drop after the refusal has nothing more to say";
        EXPECT_EQ(source.finishes, 1);
        EXPECT_FALSE(source.taken);
        EXPECT_EQ(source.listRequests, 1) << "the list is not asked for again at the drop";
    }
    std::remove(file.c_str());
}

} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
