// The Composition page in a real X window (Xvfb): the window a user sees, photographed by xwd, equals the
// same page rendered on the headless platform, and the wheel over it scrolls the song view down, with Shift
// across.
#include "SongViewFixture.h"

#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/SongPageXvfb.h"

#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace xvfb;
using namespace song_page_xvfb;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 400;

class SongPageXvfb : public WithXvfb<SongViewTest>
{
public:
    // The page of a context of its own in a window of the platform, laid out and drawn.
    UIKitWindow* OpenPage(Platform* platform, const char* title, SongEditorContext*& context)
    {
        context = new SongEditorContext(&editor, root.Get(), &host);
        context->SetSong(&song);
        return OpenPageWindow(platform, context->CreatePanel(), title, kWidth, kHeight);
    }
};

int Differing(const PDrawSurface& expected, const XwdImage& photo, std::string* first)
{
    int differing = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            const uint32_t want = expected.PixelAt(x, y) | 0xFF000000u;
            const uint32_t got = photo.pixels[size_t(y) * kWidth + size_t(x)];
            if (want == got) continue;
            if (differing++ == 0)
                *first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) +
                         " instead of " + std::to_string(want);
        }
    return differing;
}

TEST_F(SongPageXvfb, TheWindowShowsThePageAsTheHeadlessPlatformRendersItAndTheWheelScrollsIt)
{
    HeadlessPlatform headless;
    SongEditorContext* offscreenContext = nullptr;
    UIKitWindow* offscreen = OpenPage(&headless, "Velquor Page Offscreen", offscreenContext);
    const PDrawSurface* expected = headless.GetWindowSurface(offscreen->GetNativeWindow());
    ASSERT_NE(expected, nullptr);

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    SongEditorContext* shownContext = nullptr;
    UIKitWindow* shown = OpenPage(&platform, "Velquor Page", shownContext);
    const std::string id = VisibleWindowId(platform, "Velquor Page");
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    shown->RedrawAll();
    shown->RunFrame();
    platform.PumpEvents(50);

    std::optional<XwdImage> photo = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(photo.has_value()) << "xwd gave no image of the window";
    ASSERT_EQ(photo->width, kWidth);
    ASSERT_EQ(photo->height, kHeight);
    std::string first;
    EXPECT_EQ(Differing(*expected, *photo, &first), 0) << "first at " << first;

    // The wheel over the track headers scrolls the view down; with Shift it scrolls across. (Over a lane it
    // scrolls the lane's own rows.)
    SongView* view = shownContext->GetSongView();
    ASSERT_NE(view, nullptr);
    const PRect frame = view->GetFrame();
    const std::string x = std::to_string(static_cast<int>(frame.left + view->header_width / 2));
    const std::string y = std::to_string(static_cast<int>(frame.top + frame.Height() / 2));
    const PPoint before = view->MakeDataPosition()->scroll;
    // Without a window manager the keyboard follows the pointer; the X test extension's events carry the
    // pointer and the keys as a user's would.
    Capture({"xdotool", "mousemove", "--sync", "--window", id, x, y});
    for (int i = 0; i < 3; ++i)
        Capture({"xdotool", "click", "5"});
    EXPECT_TRUE(PumpUntil(platform, [&] { return view->MakeDataPosition()->scroll.y > before.y; }))
        << "the wheel did not scroll the view down";
    // The wheel's glide ends before the sideways turn.
    float down = view->MakeDataPosition()->scroll.y;
    PumpUntil(platform,
              [&]
              {
                  platform.PumpEvents(100);
                  const float now = view->MakeDataPosition()->scroll.y;
                  const bool settled = now == down;
                  down = now;
                  return settled;
              });
    Capture({"xdotool", "keydown", "shift"});
    PumpUntil(platform, [&] { return (platform.GetModifiers() & key_modifier::kShift) != 0; });
    for (int i = 0; i < 3; ++i)
        Capture({"xdotool", "click", "5"});
    EXPECT_TRUE(PumpUntil(platform, [&] { return view->MakeDataPosition()->scroll.x > before.x; }))
        << "Shift and the wheel did not scroll the view across";
    EXPECT_EQ(view->MakeDataPosition()->scroll.y, down);
    Capture({"xdotool", "keyup", "shift"});

    shown->Quit();
    offscreen->Quit();
}

} // namespace
