#include "framework/PDrawSurface.h"
#include "platform/kit/SdlPlatform.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// A frame of a full-HD window on SDL's dummy video driver: the frame callback paints what is pending and the
// platform copies it to the window's shown surface. Once for the whole 1920 x 1080 window (the goal: well
// inside a 60 Hz frame, 16.7 ms) and once for a 200 x 200 dirty rectangle.

namespace
{

class PresentNoise : public UIElement
{
public:
    PresentNoise() : UIElement(PRect(0, 0, 1920, 1080), nullptr, UI_WILL_DRAW, 10, 64000, 10, 64000, 1, 0) {}
    void Draw(PDrawSurface* surface) override
    {
        fColour = fColour * 1664525u + 1013904223u;
        surface->FillRect(fFrame, pixel_mode::Copy, 0xFF000000u | (fColour >> 8));
    }

private:
    uint32_t fColour = 1;
};

void PresentFrame(benchmark::State& state, float side)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlPlatform platform;
    if (!platform.IsAvailable())
    {
        state.SkipWithError("SDL's dummy video driver did not start");
        return;
    }
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 1920, 1080), "bench", "Bench");
    window->SetRootElement(new PresentNoise, nullptr, true, false);
    window->OpenWindow();
    platform.PumpEvents(0);
    for (auto _ : state)
    {
        PRect dirty(0, 0, side > 0 ? side : 1920, side > 0 ? side : 1080);
        window->Invalidate(dirty, false);
        platform.PumpEvents(0); // runs the frame the invalidation asked for
    }
    window->Quit();
}

void BM_SdlFrameFullWindow(benchmark::State& state)
{
    PresentFrame(state, 0);
}
BENCHMARK(BM_SdlFrameFullWindow)->Unit(benchmark::kMillisecond);

void BM_SdlFrameDirtyRect200(benchmark::State& state)
{
    PresentFrame(state, 200);
}
BENCHMARK(BM_SdlFrameDirtyRect200)->Unit(benchmark::kMicrosecond);

} // namespace
