// A window on each platform: the headless one, and the SDL one on SDL's dummy video driver. Window
// behaviour tests are typed over both, so that what they check holds whichever platform shows the window.
#pragma once

#include "framework/PDrawSurface.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/SdlPlatform.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

namespace dual_platform
{

struct HeadlessKind
{
    using platform_type = HeadlessPlatform;
    static std::unique_ptr<HeadlessPlatform> Make() { return std::make_unique<HeadlessPlatform>(); }
    static bool Available(HeadlessPlatform&) { return true; }
    static void Pump(HeadlessPlatform& platform) { platform.RunMainThreadJobs(); }
};

struct SdlKind
{
    using platform_type = SdlPlatform;
    static std::unique_ptr<SdlPlatform> Make()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        return std::make_unique<SdlPlatform>();
    }
    static bool Available(SdlPlatform& platform) { return platform.IsAvailable(); }
    static void Pump(SdlPlatform& platform) { platform.PumpEvents(0); }
};

using Kinds = ::testing::Types<HeadlessKind, SdlKind>;
struct KindNames
{
    template <typename T> static std::string GetName(int)
    {
        return std::is_same_v<T, HeadlessKind> ? "Headless" : "Sdl";
    }
};

// A microsecond clock that only moves when the test moves it.
struct VirtualClock
{
    int64_t now = 1'000'000'000;
    std::function<int64_t()> Source()
    {
        return [this] { return now; };
    }
};

// A plain element that fills its frame with one colour and tells when it is deleted.
class Fill : public UIElement
{
public:
    Fill(uint32_t colour, float w, float h, bool* deleted = nullptr)
        : UIElement(PRect(0, 0, w, h), nullptr, UI_WILL_DRAW, w, w, h, h, NO_RESIZE, 0), fColour(colour),
          fDeleted(deleted)
    {
        fPreferredWidth = w;
        fPreferredHeight = h;
    }
    ~Fill() override
    {
        if (fDeleted != nullptr) *fDeleted = true;
    }
    void CalculateLimits() override
    {
        fPreferredWidth = fMinWidth;
        fPreferredHeight = fMinHeight;
        ApplyLimitsAndRules();
    }
    void Draw(PDrawSurface* surface) override { surface->FillRect(fFrame, pixel_mode::Copy, fColour); }

private:
    uint32_t fColour;
    bool* fDeleted;
};

// A 200 x 100 window with a root filled black; the tick clock is virtual and ticks are run by hand.
template <typename Kind> struct WindowOn : ::testing::Test
{
    std::unique_ptr<typename Kind::platform_type> platform;
    UIKitWindow* window = nullptr;
    UIElement* root = nullptr;
    VirtualClock clock;

    void SetUp() override
    {
        platform = Kind::Make();
        if (!Kind::Available(*platform)) GTEST_SKIP() << "SDL's dummy video driver did not start";
        window = new UIKitWindow(platform.get(), PRect(0, 0, 200, 100), "test window", "Test");
        window->SetTickClock(clock.Source(), true);
        root = new Fill(0xFF000000, 200, 100);
        window->SetRootElement(root, nullptr, true, false);
        window->RedrawAll();
        Frame();
    }
    void TearDown() override
    {
        if (window != nullptr) window->Quit();
        window = nullptr;
    }

    kit_window Native() { return window->GetNativeWindow(); }
    uint32_t Pixel(int x, int y) { return platform->GetWindowSurface(Native())->PixelAt(x, y); }
    void Frame()
    {
        Kind::Pump(*platform);
        window->RunFrame();
    }
    // Moves the clock to the time (µs after the start) and runs one tick.
    void TickAt(int64_t micros)
    {
        clock.now = kStart + micros;
        window->RunTick();
    }
    float Opacity(layer_id id)
    {
        float opacity = -1;
        PPoint where;
        window->GetLayerElement(id, &where, &opacity);
        return opacity;
    }
    static constexpr int64_t kStart = 1'000'000'000;
};

} // namespace dual_platform
