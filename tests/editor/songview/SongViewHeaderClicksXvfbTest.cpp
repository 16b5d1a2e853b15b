// A user's clicks on a track header's mute and solo buttons in a real X window (Xvfb, driven by xdotool): the
// track's mute and solo change, and the window's picture shows the buttons lit.
#include "SongViewFixture.h"

#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/window/UIKitWindow.h"

#include <optional>
#include <string>

namespace
{
using namespace xvfb;

constexpr int32_t kHeaderClicksWidth = 640;
constexpr int32_t kHeaderClicksHeight = 400;

class SongViewHeaderClicksXvfb : public SongViewTest
{
public:
    void SetUp() override
    {
        server.SetUp();
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xwd") || !OnPath("xdotool")) GTEST_SKIP() << "xwd or xdotool is not installed";
        SongViewTest::SetUp();
        // Nothing solo: the mute button mutes rather than joining a solo group.
        childSoloed->solo = 0;
        root = ContextRef::Adopt(new Context(nullptr, "app"));
    }
    void TearDown() override
    {
        root = ContextRef();
        SongViewTest::TearDown();
        server.TearDown();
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

    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    ThemeScope theme{"Dark V5"};
    ContextRef root;
};

// How many pixels of the square around a button's centre differ between two photographs.
int ChangedAroundButton(const XwdImage& a, const XwdImage& b, PPoint centre)
{
    int changed = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
        {
            const size_t at = size_t(centre.y + dy) * size_t(a.width) + size_t(centre.x + dx);
            if (a.pixels[at] != b.pixels[at]) ++changed;
        }
    return changed;
}

TEST_F(SongViewHeaderClicksXvfb, ClickingMuteThenSoloChangesTheTrackAndLightsTheButtons)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIElement* page = context->CreatePanel();
    auto* window =
        new UIKitWindow(&platform, PRect(10, 10, 10 + kHeaderClicksWidth, 10 + kHeaderClicksHeight),
                        "Velquor Headers", "Velquor Headers");
    window->SetRootElement(page, nullptr, true, false);
    window->LockWindow();
    page->SetFrame(PRect(0, 0, kHeaderClicksWidth, kHeaderClicksHeight));
    page->RecalculateLayout(kHeaderClicksWidth, kHeaderClicksHeight);
    window->UnlockWindow();
    window->OpenWindow();
    window->RedrawAll();
    window->RunFrame();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Headers$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));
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

    auto click = [&](PPoint at)
    {
        Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(at.x)),
                 std::to_string(static_cast<int>(at.y))});
        Capture({"xdotool", "click", "1"});
    };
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
