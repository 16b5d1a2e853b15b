// A window whose owner resizes it from outside (the plug-in's host) shows its own resize grip in its
// bottom-right corner: drawn over what the tree paints there, a left press on it resizes as the grip's drag
// does, a layer over the corner keeps its presses, and a window without an owner's handler has none. A
// resize of the window takes the new surface while the window's lock is held, so no other thread can paint
// into the old one meanwhile.
#include "tests/ui/window/MouseSuite.h"

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIElementFlags.h"

#include <atomic>
#include <thread>

namespace window_corner_grip_test
{

namespace
{

template <typename Kind> using CornerGrip = MouseSuite<Kind>;
TYPED_TEST_SUITE(CornerGrip, MouseKinds, KitKindNames);

// The grip's light and dark dots blend over the ground; without a grip the corner is the ground itself.
int32_t CountCornerGripPixels(PDrawSurface* surface, uint32_t ground)
{
    int32_t differing = 0;
    const int32_t width = surface->Width();
    const int32_t height = surface->Height();
    for (int32_t y = height - 16; y < height; ++y)
        for (int32_t x = width - 16; x < width; ++x)
            if ((surface->PixelAt(x, y) | 0xFF000000u) != (ground | 0xFF000000u)) ++differing;
    return differing;
}

TYPED_TEST(CornerGrip, TheGripShowsAndResizesOnlyWithTheOwnersHandler)
{
    Probe* ground = this->AddProbe(PRect(0, 0, 200, 100), UI_REQUIRES_MOUSE_DOWN_EVENTS, "ground");
    // A press in the corner without a handler is the tree's.
    this->Click(195, 95);
    EXPECT_FALSE(this->TakeLog().empty()) << "the corner's element had no press";
    EXPECT_FALSE(this->window->CornerGripFrame().IsValid());
    const auto gripPixels = [&]
    {
        this->window->RedrawAll();
        this->window->RunFrame();
        PDrawSurface* surface = this->platform->GetWindowSurface(this->native);
        return surface != nullptr ? CountCornerGripPixels(surface, surface->PixelAt(100, 50)) : -1;
    };
    if constexpr (std::is_same_v<TypeParam, HeadlessKind>)
    {
        EXPECT_EQ(gripPixels(), 0);
    }

    std::vector<std::pair<int32_t, int32_t>> requests;
    this->window->SetResizeRequestHandler([&](int32_t w, int32_t h) { requests.emplace_back(w, h); });
    EXPECT_EQ(this->window->CornerGripFrame(), PRect(184, 84, 200, 100));
    // The light half of the grip's dots at least (the dark half may not show on a dark ground).
    if constexpr (std::is_same_v<TypeParam, HeadlessKind>)
    {
        EXPECT_GE(gripPixels(), 14) << "no grip drawn";
    }

    // Dragged 30 right and 20 down from the corner: the owner is asked for the bigger size, and the tree
    // never sees the press.
    this->StartScript(
        {{20000, this->Event(KitEventType::MouseMoved, 225, 115)}, {40000, this->Button(false, 225, 115)}});
    this->Feed(this->Button(true, 195, 95));
    ASSERT_FALSE(requests.empty()) << "the grip did not resize";
    EXPECT_EQ(requests.back(), std::make_pair(230, 120));
    for (const std::string& line : this->TakeLog())
        EXPECT_EQ(line.find("down"), std::string::npos) << line;
    EXPECT_EQ(this->window->LocalLoopDepth(), 0);
    EXPECT_FALSE(this->window->IsResizingByUser()) << "still resizing after the release";

    // A press just outside the corner is the tree's again.
    this->Click(150, 95);
    EXPECT_FALSE(this->TakeLog().empty());
    (void)ground;
}

TYPED_TEST(CornerGrip, ALayerOverTheCornerKeepsItsPresses)
{
    int32_t resizes = 0;
    this->window->SetResizeRequestHandler([&](int32_t, int32_t) { ++resizes; });
    auto* cover = new Probe(PRect(0, 0, 60, 40), UI_REQUIRES_MOUSE_DOWN_EVENTS, &this->log, "cover");
    PPoint at(140, 60);
    this->window->AddLayer(cover, at, 1.0f, 0, 0, false);
    this->window->RunFrame();
    this->Click(195, 95);
    EXPECT_EQ(resizes, 0) << "the press went past the layer to the grip";
}

// The surface a resize asks for is made while the window's lock is held: another thread trying the lock
// meanwhile (a drawing or a host's thread) is refused.
class LockWatchingPlatform : public HeadlessPlatform
{
public:
    bool ResizeWindowSurface(kit_window window, int32_t width, int32_t height) override
    {
        if (watched != nullptr)
        {
            std::atomic<bool> taken{false};
            std::thread other(
                [&]
                {
                    if (watched->TryLockWindow())
                    {
                        taken = true;
                        watched->UnlockWindow();
                    }
                });
            other.join();
            ++resizes;
            if (taken) ++unlockedResizes;
        }
        return HeadlessPlatform::ResizeWindowSurface(window, width, height);
    }
    UIKitWindow* watched = nullptr;
    int32_t resizes = 0;
    int32_t unlockedResizes = 0;
};

TEST(CornerGripSurface, AResizeTakesItsSurfaceUnderTheWindowsLock)
{
    LockWatchingPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 300, 200), "resized", "Resized");
    window->SetRootElement(new UIElement(0, "root", 0, 0), nullptr, true, false);
    window->RunFrame();
    platform.watched = window;
    window->ResizeTo(420, 260, true);
    platform.RunMainThreadJobs();
    platform.RunFrames();
    window->RunFrame();
    EXPECT_GE(platform.resizes, 1) << "no new surface";
    EXPECT_EQ(platform.unlockedResizes, 0);
    PRect bounds = window->GetBounds();
    EXPECT_EQ(bounds.Width(), 420);
    platform.watched = nullptr;
    window->Quit();
}

} // namespace

} // namespace window_corner_grip_test
