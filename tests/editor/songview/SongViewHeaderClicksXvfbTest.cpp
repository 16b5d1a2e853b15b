// A user's clicks on a track header's mute and solo buttons in a real X window (Xvfb, driven by xdotool): the
// track's mute and solo change, and the window's picture shows the buttons lit.
#include "SongViewFixture.h"

#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "tests/support/SongPageXvfb.h"

#include <optional>
#include <string>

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
} // namespace
