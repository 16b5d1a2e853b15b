// Files another program drags over the song page's real window (Xvfb, the X drag-and-drop protocol driven
// step by step by a peer written for the tests): while a MIDI file hovers over a lane the lane shows where
// its phrase would land and follows it, leaving takes that away, a place covered by a layer that takes
// nothing answers that it refuses the files, a drop makes its track once, and a window that names ours as its
// proxy has its drops reach the page too.
#include "SongViewFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "platform/kit/SdlPlatform.h"
#include "platform/kit/Xdnd.h"
#include "tests/support/QuarterNoteMIDIFiles.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

// Xlib's macros last, after every header that could meet them.
#include "tests/support/XdndPeer.h"
#include "tests/support/Xlib.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace
{
using namespace xvfb;

constexpr int32_t kHoverPageWidth = 640;
constexpr int32_t kHoverPageHeight = 480;

class SongViewFileHoverXvfb : public SongViewTest
{
public:
    void SetUp() override
    {
        server.screen = "1024x768x24";
        server.SetUp();
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        SongViewTest::SetUp();
        root = ContextRef::Adopt(new Context(nullptr, "app"));
        ASSERT_TRUE(scratch.Ok());
        const std::string midi = scratch / "four notes.mid";
        std::ofstream(midi, std::ios::binary) << QuarterNoteMIDIFile({60, 62, 64, 65});
        list = xdnd::FileUri(midi) + "\r\n";
        OpenPage();
    }
    void TearDown() override
    {
        if (display != nullptr) XCloseDisplay(display);
        if (window != nullptr) window->Quit();
        window = nullptr;
        platform.reset();
        root = ContextRef();
        SongViewTest::TearDown();
        server.TearDown();
    }

    // The Composition page in a real window, and where that window is on the screen.
    void OpenPage()
    {
        platform = std::make_unique<SdlPlatform>();
        ASSERT_TRUE(platform->IsAvailable());
        auto* context = new SongEditorContext(&editor, root.Get(), &host);
        context->SetSong(&song);
        UIElement* panel = context->CreatePanel();
        window = new UIKitWindow(platform.get(), PRect(10, 10, 10 + kHoverPageWidth, 10 + kHoverPageHeight),
                                 "Velquor File Hover", "Velquor File Hover");
        window->SetRootElement(panel, nullptr, true, false);
        window->LockWindow();
        panel->SetFrame(PRect(0, 0, kHoverPageWidth, kHoverPageHeight));
        panel->RecalculateLayout(kHoverPageWidth, kHoverPageHeight);
        window->UnlockWindow();
        window->OpenWindow();
        window->RedrawAll();
        window->RunFrame();
        std::string id;
        ASSERT_TRUE(PumpUntil(
            *platform,
            [&]
            {
                id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor File Hover$"});
                return !id.empty();
            }))
            << "the window never became visible";
        native = static_cast<Window>(std::stoul(id.substr(0, id.find('\n'))));
        page = context->GetSongView();
        ASSERT_NE(page, nullptr);
        window->RedrawAll();
        window->RunFrame();
        platform->PumpEvents(50);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, native, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        origin = PPoint(static_cast<float>(x), static_cast<float>(y));
        ASSERT_EQ(instrument->phrases.CountItems(), 0);
    }
    // The root point of a window point of the page's window.
    PPoint OnScreen(PPoint at) const { return PPoint(origin.x + at.x, origin.y + at.y); }
    // A position of the drag at the window point; true once the window has answered it.
    bool MoveTo(xdnd_peer::SteppedSource& source, PPoint at)
    {
        const int before = source.answers;
        const PPoint screen = OnScreen(at);
        source.Move(static_cast<int>(screen.x), static_cast<int>(screen.y));
        return PumpUntil(*platform,
                         [&]
                         {
                             source.Serve();
                             return source.answers > before;
                         });
    }
    bool LetGo(xdnd_peer::SteppedSource& source)
    {
        source.Drop();
        const bool finished = PumpUntil(*platform,
                                        [&]
                                        {
                                            source.Serve();
                                            return source.finishes > 0;
                                        });
        // What the drop set going on the window's thread has run by then.
        platform->PumpEvents(200);
        return finished;
    }
    // The window point of a tick on a track's lane, at the lane's middle.
    PPoint OnLane(const Track* track, int32_t tick) const
    {
        for (const segmentinfo& band : page->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == track && band.piano_roll != nullptr)
            {
                const PRect lane = band.piano_roll->GetFrame();
                return PPoint(std::round(band.piano_roll->XForTick(tick)) + 1,
                              std::round((lane.top + lane.bottom) / 2));
            }
        return PPoint(-1, -1);
    }

    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    ContextRef root;
    ScratchFolder scratch;
    std::string list;
    std::unique_ptr<SdlPlatform> platform;
    UIKitWindow* window = nullptr;
    Window native = 0;
    SongView* page = nullptr;
    Display* display = nullptr;
    PPoint origin;
};

TEST_F(SongViewFileHoverXvfb, ALaneShowsWhereAHoveringFileWouldLandAndLeavingTakesItAway)
{
    if (server.IsSkipped()) GTEST_SKIP();
    xdnd_peer::SteppedSource source;
    ASSERT_TRUE(source.Start(native, list));
    ASSERT_TRUE(MoveTo(source, OnLane(instrument, 256)));
    EXPECT_TRUE(source.accepted);
    EXPECT_EQ(source.listRequests, 1) << "the list is read while the file hovers";
    ASSERT_EQ(instrument->phrases.CountItems(), 1) << "the lane shows the file's phrase where it would land";
    const int32_t first = instrument->phrases.ItemAt(0)->start;
    ASSERT_TRUE(MoveTo(source, OnLane(instrument, 1280)));
    EXPECT_TRUE(source.accepted);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_NEAR(instrument->phrases.ItemAt(0)->start - first, 1024, 256) << "the phrase follows the file";
    source.Leave();
    EXPECT_TRUE(PumpUntil(*platform,
                          [&]
                          {
                              source.Serve();
                              return instrument->phrases.CountItems() == 0;
                          }))
        << "leaving takes the phrase away";
}

TEST_F(SongViewFileHoverXvfb, APlaceALayerCoversRefusesTheFiles)
{
    if (server.IsSkipped()) GTEST_SKIP();
    PPoint where = OnLane(instrument, 1024);
    window->LockWindow();
    const layer_id layer =
        window->AddLayer(new UIString("Covering the lane", nullptr, 0xff0000, false), where, 1, 0, 0, true);
    const UIElement* cover = window->GetLayerElement(layer, nullptr, nullptr);
    const PRect covered = cover != nullptr ? cover->GetFrame() : PRect();
    window->UnlockWindow();
    ASSERT_TRUE(covered.IsValid());
    xdnd_peer::SteppedSource source;
    ASSERT_TRUE(source.Start(native, list));
    ASSERT_TRUE(
        MoveTo(source, PPoint((covered.left + covered.right) / 2, (covered.top + covered.bottom) / 2)));
    EXPECT_FALSE(source.accepted) << "a drop there would reach nobody";
    EXPECT_EQ(instrument->phrases.CountItems(), 0);
    // Off the layer the lane takes it again.
    ASSERT_TRUE(MoveTo(source, OnLane(instrument, 256)));
    EXPECT_TRUE(source.accepted);
    source.Leave();
    window->CloseLayer(layer, true, false);
    EXPECT_TRUE(PumpUntil(*platform,
                          [&]
                          {
                              source.Serve();
                              return instrument->phrases.CountItems() == 0;
                          }));
}

TEST_F(SongViewFileHoverXvfb, AFileLetGoOverALaneLandsOnce)
{
    if (server.IsSkipped()) GTEST_SKIP();
    xdnd_peer::SteppedSource source;
    ASSERT_TRUE(source.Start(native, list));
    ASSERT_TRUE(MoveTo(source, OnLane(instrument, 256)));
    ASSERT_TRUE(source.accepted);
    ASSERT_TRUE(LetGo(source));
    EXPECT_TRUE(source.taken);
    EXPECT_EQ(source.finishes, 1);
    EXPECT_EQ(source.listRequests, 2) << "read again at the drop";
    ASSERT_EQ(instrument->phrases.CountItems(), 1) << "the drop lands once, where the phrase was shown";
    EXPECT_EQ(instrument->phrases.ItemAt(0)->rendered_notes.CountEvents(), 4);
}

TEST_F(SongViewFileHoverXvfb, AWindowThatNamesOursAsItsProxyHasItsDropsReachThePage)
{
    if (server.IsSkipped()) GTEST_SKIP();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Another program's window that forwards what is dropped on it to ours.
    const Window outer =
        XCreateWindow(display, DefaultRootWindow(display), 700, 100, 200, 200, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect, &attributes);
    XChangeProperty(display, outer, xdnd_peer::AtomNamed(display, "XdndProxy"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&native), 1);
    XSync(display, False);
    xdnd_peer::SteppedSource source;
    ASSERT_TRUE(source.Start(outer, list, native));
    ASSERT_TRUE(MoveTo(source, OnLane(instrument, 1280)));
    ASSERT_TRUE(source.accepted);
    ASSERT_TRUE(LetGo(source));
    EXPECT_TRUE(source.taken);
    EXPECT_EQ(instrument->phrases.CountItems(), 1);
    XDestroyWindow(display, outer);
}

} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
