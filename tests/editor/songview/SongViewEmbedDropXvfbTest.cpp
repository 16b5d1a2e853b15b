// Files dropped by another program onto the song view of the plug-in's editor, embedded in a host's X11
// window on a virtual X server: a MIDI file dropped below the tracks becomes a new track with its notes, as
// a drop on the standalone's window does; what is no plain local file is refused before the view sees it, and
// what the view cannot read is refused by the view with its reason. Nothing of the song changes then.
#include "SongViewDropFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "platform/kit/Xdnd.h"
#include "platform/vst/X11EmbedPlatform.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include "tests/support/XvfbServer.h"

#include "tests/support/X11TestHost.h"
#include "tests/support/XdndPeer.h"
#include "tests/support/Xlib.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
using namespace xvfb;

// As large as the mouse tests' view, whose tracks end above its bottom edge.
constexpr int32_t kPageWidth = 1200;
constexpr int32_t kPageHeight = 700;

class SongViewEmbedDrop : public SongViewTest
{
public:
    void SetUp() override
    {
        server.screen = "1280x800x24";
        server.SetUp();
        if (server.IsSkipped() || HasFatalFailure()) return;
        SongViewTest::SetUp();
        app = ContextRef::Adopt(new Context(nullptr, "app"));
        context = new SongEditorContext(&editor, app.Get(), &host);
        context->SetSong(&song);
    }
    void TearDown() override
    {
        if (window != nullptr) window->Quit();
        window = nullptr;
        parent.reset();
        app = ContextRef();
        SongViewTest::TearDown();
        server.TearDown();
    }

    // The song view in the plug-in's window embedded in the host's, and where that window is on the screen.
    void OpenEmbedded(Window* child, int* rootX, int* rootY)
    {
        parent = std::make_unique<x11_test_host::HostWindow>(kPageWidth, kPageHeight);
        ASSERT_TRUE(parent->Ok());
        window = new UIKitWindow(&platform, PRect(0, 0, kPageWidth, kPageHeight), "song view", "Test");
        view = new SongView(&editor, &host);
        view->SetContext(context);
        view->SetSong(&song);
        window->SetRootElement(view, nullptr, true, false);
        view->SetFrame(PRect{0, 0, kPageWidth, kPageHeight});
        view->pixels_per_beat = 32;
        view->UpdateLayout(false);
        window->OpenWindow();
        ASSERT_TRUE(platform.Embed(window->GetNativeWindow(), parent->parent, &parent->runLoop));
        *child = static_cast<Window>(platform.ChildWindow(window->GetNativeWindow()));
        int width = 0;
        int height = 0;
        ASSERT_TRUE(parent->runLoop.PumpUntil([&] { return parent->Size(*child, &width, &height); }));
        Window unused = 0;
        XTranslateCoordinates(parent->display, *child, DefaultRootWindow(parent->display), 0, 0, rootX, rootY,
                              &unused);
    }

    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    ContextRef app;
    SongEditorContext* context = nullptr;
    X11EmbedPlatform platform;
    std::unique_ptr<x11_test_host::HostWindow> parent;
    UIKitWindow* window = nullptr;
    SongView* view = nullptr;
};

// The texts shown in the window's layers (feedback messages among them).
void CollectEmbedDropTexts(UIElement* element, std::vector<std::string>* texts)
{
    if (element == nullptr) return;
    if (auto* label = dynamic_cast<UIString*>(element)) texts->emplace_back(label->GetText().String());
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectEmbedDropTexts(element->ChildAt(i), texts);
}

std::vector<std::string> EmbedDropLayerTexts(UIKitWindow& window)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < window.CountLayers(); ++i)
        CollectEmbedDropTexts(window.LayerAt(i)->element, &texts);
    return texts;
}

bool ShowsEmbedDropText(UIKitWindow& window, const char* text)
{
    const std::vector<std::string> texts = EmbedDropLayerTexts(window);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(SongViewEmbedDrop, AMIDIFileDroppedByAnotherProgramBecomesATrackAndHostileDropsChangeNothing)
{
    if (server.IsSkipped()) GTEST_SKIP();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string midi = scratch / "four notes.mid";
    WriteTextFile(midi, QuarterNoteMIDIFile({60, 62, 64, 65}));
    const std::string notMidi = scratch / "not really.mid";
    WriteTextFile(notMidi, "these are words, not notes");
    const std::string folder = scratch / "folder.mid";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    OpenEmbedded(&child, &rootX, &rootY);
    if (HasFatalFailure()) return;
    // Below the last track, in the header column.
    const int dropX = view->header_width / 2;
    const int dropY = kPageHeight - 3;

    auto drop = [&](const std::string& path)
    {
        xdnd_peer::Source source;
        EXPECT_TRUE(source.Start(child, rootX + dropX, rootY + dropY, xdnd::FileUri(path) + "\r\n"));
        EXPECT_TRUE(parent->runLoop.PumpUntil(
            [&] { return source.Outcome() != xdnd_peer::Source::outcome::Running; }));
        // What the drop set going on the window's thread has run by the next passes.
        parent->runLoop.PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        return source.Outcome();
    };
    const int tracksBefore = song.tracks.CountItems();

    // Refused as it hovers, with the reason: the source leaves without a drop.
    EXPECT_EQ(drop(folder), xdnd_peer::Source::outcome::Declined);
    EXPECT_EQ(platform.LastDropRefusal(), xdnd::kFolderText);
    EXPECT_EQ(song.tracks.CountItems(), tracksBefore);
    EXPECT_TRUE(ShowsEmbedDropText(*window, xdnd::kFolderText)) << "the window tells why nothing came of it";

    // A URI of another computer: refused with its own reason, in the window too.
    {
        xdnd_peer::Source source;
        ASSERT_TRUE(
            source.Start(child, rootX + dropX, rootY + dropY, "file://elsewhere.example/tmp/a.mid\r\n"));
        EXPECT_TRUE(parent->runLoop.PumpUntil(
            [&] { return source.Outcome() != xdnd_peer::Source::outcome::Running; }));
        EXPECT_EQ(source.Outcome(), xdnd_peer::Source::outcome::Declined);
        EXPECT_TRUE(
            parent->runLoop.PumpUntil([&] { return ShowsEmbedDropText(*window, xdnd::kNotLocalText); }));
    }
    EXPECT_EQ(song.tracks.CountItems(), tracksBefore);

    view->last_drop_error = "";
    EXPECT_EQ(drop(notMidi), xdnd_peer::Source::outcome::Taken) << "a plain local file is handed on";
    EXPECT_TRUE(parent->runLoop.PumpUntil([&] { return view->last_drop_error.Length() > 0; }))
        << "the song view reads what it was given and refuses it";
    EXPECT_EQ(song.tracks.CountItems(), tracksBefore);

    view->last_drop_error = "";
    EXPECT_EQ(drop(midi), xdnd_peer::Source::outcome::Taken);
    ASSERT_TRUE(parent->runLoop.PumpUntil([&] { return song.tracks.CountItems() == tracksBefore + 1; }))
        << view->last_drop_error.String();
    const Track* added = song.tracks.ItemAt(song.tracks.CountItems() - 1);
    EXPECT_EQ(SongViewDropTest::Pitches(added), (std::vector<int>{60, 62, 64, 65}));

    // The host's own window names the editor as its drop proxy: a source over the host's window sends its
    // messages to the editor, naming the host's window, and the file lands on the song view all the same.
    const Window proxy = child;
    XChangeProperty(parent->display, parent->parent, xdnd_peer::AtomNamed(parent->display, "XdndProxy"),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&proxy), 1);
    XSync(parent->display, False);
    const std::string proxied = scratch / "two notes.mid";
    WriteTextFile(proxied, QuarterNoteMIDIFile({67, 69}));
    {
        xdnd_peer::Source source;
        ASSERT_TRUE(source.Start(parent->parent, rootX + dropX, rootY + dropY,
                                 xdnd::FileUri(proxied) + "\r\n", child));
        EXPECT_TRUE(parent->runLoop.PumpUntil(
            [&] { return source.Outcome() != xdnd_peer::Source::outcome::Running; }));
        EXPECT_EQ(source.Outcome(), xdnd_peer::Source::outcome::Taken);
    }
    // Below the tracks it is a new track; where the last drop's track now reaches, that track's notes.
    auto arrived = [&]
    {
        for (const Track* track : song.tracks)
            if (SongViewDropTest::Pitches(track) == std::vector<int>{67, 69}) return true;
        return false;
    };
    EXPECT_TRUE(parent->runLoop.PumpUntil(arrived))
        << "the drop through the proxy never reached the song view";
}

// While another program's MIDI file hovers over a lane of the embedded song view, the lane shows the phrase
// where it would land and follows it; leaving takes it away, and nothing of the song changes.
TEST_F(SongViewEmbedDrop, AFileHoveringOverALaneShowsItsPhraseUntilItLeaves)
{
    if (server.IsSkipped()) GTEST_SKIP();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string midi = scratch / "four notes.mid";
    WriteTextFile(midi, QuarterNoteMIDIFile({60, 62, 64, 65}));
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    OpenEmbedded(&child, &rootX, &rootY);
    if (HasFatalFailure()) return;
    PhraseEditorElement2* lane = nullptr;
    for (const segmentinfo& band : view->segments)
        if (band.kind == segment_kind::SEG_TRACK && band.track == instrument) lane = band.piano_roll;
    ASSERT_NE(lane, nullptr);
    const PRect frame = lane->GetFrame();
    auto onLane = [&](int32_t tick)
    {
        return std::pair{rootX + static_cast<int>(lane->XForTick(tick)) + 1,
                         rootY + static_cast<int>((frame.top + frame.bottom) / 2)};
    };
    xdnd_peer::SteppedSource source;
    ASSERT_TRUE(source.Start(child, xdnd::FileUri(midi) + "\r\n"));
    auto moveTo = [&](int32_t tick)
    {
        const int before = source.answers;
        const auto [x, y] = onLane(tick);
        source.Move(x, y);
        return parent->runLoop.PumpUntil(
            [&]
            {
                source.Serve();
                return source.answers > before;
            });
    };
    ASSERT_TRUE(moveTo(512));
    EXPECT_TRUE(source.accepted);
    ASSERT_EQ(instrument->phrases.CountItems(), 1) << "the lane shows the file's phrase where it would land";
    const int32_t first = instrument->phrases.ItemAt(0)->start;
    ASSERT_TRUE(moveTo(2560));
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_NEAR(instrument->phrases.ItemAt(0)->start - first, 2048, 256) << "the phrase follows the file";
    source.Leave();
    EXPECT_TRUE(parent->runLoop.PumpUntil(
        [&]
        {
            source.Serve();
            return instrument->phrases.CountItems() == 0;
        }))
        << "leaving takes the phrase away";
}

} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
