// A user's clicks on a track header in a real X window (Xvfb, driven by xdotool): the mute and solo buttons
// change the track and show lit; a double click on the header's free space grows the lane step by step on
// the window's timer and a second one shrinks it back; an add-track button shows pressed before its track
// is asked for.
#include "SongViewFixture.h"

#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/SongPageXvfb.h"
#include "ui/toolkit/UIButton.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace xvfb;
using namespace song_page_xvfb;

constexpr int32_t kHeaderClicksWidth = 640;
constexpr int32_t kHeaderClicksHeight = 400;

class SongViewHeaderClicksXvfb : public WithXvfb<SongViewTest>
{
public:
    void SetUp() override
    {
        WithXvfb<SongViewTest>::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Nothing solo: the mute button mutes rather than joining a solo group.
        childSoloed->solo = 0;
    }

    // The centre of a header control of the track, in window pixels, as the last paint placed it.
    static PPoint HeaderButtonCentre(SongView& view, const Track* track, uint32_t id)
    {
        for (const segmentinfo& band : view.segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == track && band.controls)
                for (const mini_element_info* control : *band.controls)
                    if (control->id == id)
                        return PPoint(control->x + control->width / 2, control->y + control->height / 2);
        return PPoint(-1, -1);
    }

    // A point of the track's header where no control lies, left of its keyboard strip, in window pixels.
    static PPoint HeaderFreeSpace(SongView& view, const Track* track)
    {
        for (const segmentinfo& band : view.segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == track)
            {
                const PRect frame = view.GetFrame();
                const float keys = band.piano_roll != nullptr ? band.piano_roll->keyboardWidth : 0;
                return PPoint(std::floor(frame.left + static_cast<float>(view.header_width) - keys - 30),
                              std::floor(frame.top + static_cast<float>(band.y + band.height - 10) -
                                         view.RoundedScroll().y));
            }
        return PPoint(-1, -1);
    }

    // The page in a window of its own on the real X server, drawn and shown; the view through view.
    UIKitWindow* OpenHeaders(SdlPlatform& platform, int32_t height, SongView** view, std::string* id)
    {
        auto* context = new SongEditorContext(&editor, root.Get(), &host);
        context->SetSong(&song);
        UIKitWindow* window =
            OpenPageWindow(&platform, context->CreatePanel(), "Velquor Headers", kHeaderClicksWidth, height);
        *id = VisibleWindowId(platform, "Velquor Headers");
        *view = context->GetSongView();
        window->RedrawAll();
        window->RunFrame();
        platform.PumpEvents(50);
        return window;
    }
};

// How many pixels of the square around a button's centre differ between two photographs.
int ChangedAroundButton(const XwdImage& a, const XwdImage& b, PPoint centre)
{
    return ChangedAround(a, b, centre, 6);
}

TEST_F(SongViewHeaderClicksXvfb, ClickingMuteThenSoloChangesTheTrackAndLightsTheButtons)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIKitWindow* window = OpenPageWindow(&platform, context->CreatePanel(), "Velquor Headers",
                                         kHeaderClicksWidth, kHeaderClicksHeight);
    const std::string id = VisibleWindowId(platform, "Velquor Headers");
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(50);

    const PPoint mute = HeaderButtonCentre(*view, instrument, FourCC("mute"));
    const PPoint solo = HeaderButtonCentre(*view, instrument, FourCC("solo"));
    ASSERT_GT(mute.x, 0);
    ASSERT_GT(solo.x, 0);
    std::optional<XwdImage> before = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(before.has_value()) << "xwd gave no image of the window";

    auto click = [&](PPoint at) { ClickInWindow(id, at); };
    auto photograph = [&]
    {
        window->RedrawAll();
        window->RunFrame();
        platform.PumpEvents(100);
        return ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    };
    click(mute);
    EXPECT_TRUE(PumpUntil(platform, [&] { return instrument->muted != 0; })) << "the mute click did not mute";
    std::optional<XwdImage> muted = photograph();
    ASSERT_TRUE(muted.has_value());
    EXPECT_GT(ChangedAroundButton(*before, *muted, mute), 0) << "the mute button does not show muted";
    // Far enough apart in time not to count as a double click on the header.
    platform.PumpEvents(600);
    click(solo);
    EXPECT_TRUE(PumpUntil(platform, [&] { return instrument->solo != 0; })) << "the solo click did not solo";
    EXPECT_STREQ(view->last_undo_label.String(), "Track 'Piano' solo set");
    std::optional<XwdImage> soloed = photograph();
    ASSERT_TRUE(soloed.has_value());
    EXPECT_GT(ChangedAroundButton(*muted, *soloed, solo), 0) << "the solo button does not show lit";
    window->Quit();
}

// A double click on the header's free space: the lane grows on the window's timer, seen in several heights
// on its way, to fill the lanes' area; the real window shows the taller lane. A second double click takes it
// back to its height.
TEST_F(SongViewHeaderClicksXvfb, DoubleClickingAHeaderZoomsItsLaneStepByStepAndBack)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    SongView* view = nullptr;
    std::string id;
    UIKitWindow* window = OpenHeaders(platform, kHeaderClicksHeight, &view, &id);
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    ASSERT_NE(view, nullptr);
    const int32_t before = instrument->laneHeight;
    const PPoint free = HeaderFreeSpace(*view, instrument);
    ASSERT_GT(free.x, 0);
    const std::optional<XwdImage> start = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(start.has_value()) << "xwd gave no image of the window";

    // Pumps until the lane's height rests for 300 ms, noting every height it passes through.
    const auto follow = [&]
    {
        std::vector<int32_t> heights;
        auto still = std::chrono::steady_clock::now();
        const auto end = still + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end &&
               std::chrono::steady_clock::now() - still < std::chrono::milliseconds(300))
        {
            platform.PumpEvents(5);
            if (heights.empty() || heights.back() != instrument->laneHeight)
            {
                heights.push_back(instrument->laneHeight);
                still = std::chrono::steady_clock::now();
            }
        }
        return heights;
    };
    const auto doubleClick = [&]
    {
        // xdotool's --sync waits for the pointer to move: it comes from elsewhere each time.
        Capture({"xdotool", "mousemove", "--window", id, "4", "4"});
        Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(free.x)),
                 std::to_string(static_cast<int>(free.y))});
        Capture({"xdotool", "click", "--repeat", "2", "--delay", "60", "1"});
    };

    doubleClick();
    const std::vector<int32_t> growing = follow();
    ASSERT_FALSE(growing.empty());
    EXPECT_GE(std::set<int32_t>(growing.begin(), growing.end()).size(), 3u) << "seen on its way";
    EXPECT_TRUE(std::is_sorted(growing.begin(), growing.end()));
    const int32_t filled = instrument->laneHeight;
    EXPECT_GT(filled, before);
    EXPECT_EQ(instrument->savedLaneHeight, before);
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(100);
    const std::optional<XwdImage> zoomed = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(zoomed.has_value());
    // Below the first lane's old lower edge the window now shows the same lane, not the next track.
    const auto edge = static_cast<float>(free.y + 10 + 20);
    EXPECT_GT(ChangedAround(*start, *zoomed, PPoint(free.x, edge), 8), 0) << "the real window shows no zoom";

    // Far enough apart in time not to make one triple click.
    platform.PumpEvents(600);
    doubleClick();
    const std::vector<int32_t> shrinking = follow();
    ASSERT_FALSE(shrinking.empty());
    EXPECT_TRUE(std::is_sorted(shrinking.rbegin(), shrinking.rend()));
    EXPECT_EQ(instrument->laneHeight, before);
    EXPECT_EQ(instrument->savedLaneHeight, 0);
    window->Quit();
}

// A click on an add-track button in the real window: the button is seen pressed at once, and the track is
// asked of the track context only some 100 ms later, the button then released.
TEST_F(SongViewHeaderClicksXvfb, AnAddTrackButtonShowsPressedBeforeItsTrackIsAskedFor)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* tracks = new RecordingContext(editor.GetBusContext(), "Track");
    // Low lanes, so that the add-track row shows in the window.
    for (Track* track : song.tracks)
        track->laneHeight = 24;
    SongView* view = nullptr;
    std::string id;
    UIKitWindow* window = OpenHeaders(platform, kHeaderClicksHeight, &view, &id);
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    ASSERT_NE(view, nullptr);
    UIButton* folderButton = view->add_track_buttons[5];
    ASSERT_NE(folderButton, nullptr);
    const PRect frame = folderButton->GetFrame();
    ASSERT_LT(frame.bottom, static_cast<float>(kHeaderClicksHeight)) << "the add-track row is in the window";
    const PPoint centre(std::floor(frame.left + frame.Width() / 2),
                        std::floor(frame.top + frame.Height() / 2));
    const std::optional<XwdImage> before = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(before.has_value()) << "xwd gave no image of the window";

    ClickInWindow(id, centre);
    // The click arrives at the next pump; from then on the button waits on the window's timer.
    ASSERT_TRUE(PumpUntil(platform, [&] { return folderButton->GetState() == 1; })) << "the click never came";
    const auto pressed = std::chrono::steady_clock::now();
    EXPECT_EQ(tracks->Count(), 0) << "the track came with the click";
    // Drawn now, before the window's timer runs again.
    window->RunFrame();
    const std::optional<XwdImage> down = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(down.has_value());
    const bool stillWaiting = tracks->Count() == 0;
    EXPECT_GT(ChangedAround(*before, *down, centre, 6), 0) << "the button does not show pressed";

    ASSERT_TRUE(PumpUntil(platform, [&] { return tracks->Count() > 0; })) << "no track was asked for";
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(tracks->Count(), 1);
    EXPECT_EQ(tracks->Received()[0].what, FourCC("+fol"));
    EXPECT_EQ(folderButton->GetState(), 0) << "the button is released with its command";
    if (stillWaiting)
    {
        EXPECT_GE(asked - pressed, std::chrono::milliseconds(60)) << "the pressed look had no moment";
    }
    window->Quit();
}
} // namespace
