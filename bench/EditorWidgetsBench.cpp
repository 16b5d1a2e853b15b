#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/widgets/UITonnetz.h"

#include <benchmark/benchmark.h>

// Goals: a Tonnetz redraw at 800 x 600 while the pointer moves over it under 2 ms; a choice controller laid
// out again across its three variants (buttons, menu field, nothing fits) under 0.1 ms.

namespace
{

void BM_TonnetzHoverRedraw(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIColorManager::Get();
    UITonnetz tonnetz(nullptr);
    tonnetz.SetScale(Scale("Major", 0, nullptr));
    BasicChord chord;
    chord.SetTriad(0, false);
    tonnetz.SetChord(chord);
    tonnetz.SetFrame(PRect(0, 0, 800, 600));
    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, 800, 600));
    tonnetz.Draw(&surface);
    float x = 0;
    for (auto _ : state)
    {
        x = x >= 790 ? 0 : x + 7;
        tonnetz.MouseMoved(PPoint(x, 300 + (static_cast<int>(x) % 40)), UI_TRANSIT_INSIDE, nullptr);
        tonnetz.Draw(&surface);
        benchmark::DoNotOptimize(surface.Pixels());
    }
}
BENCHMARK(BM_TonnetzHoverRedraw)->Unit(benchmark::kMillisecond);

void BM_ControllerRelayoutAcrossVariants(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIUniversalControllerT<int> controller(1, UNICTRL_BUTTONGROUP | UNICTRL_MENU);
    controller.AddValue("All", 0)->AddValue("Selected Phrases", 1)->AddValue("Unselected Phrases", 2);
    controller.SetLabel("Play Phrases:");
    controller.CalculateGroupLimits();
    const float widths[3] = {900, 250, 60};
    int turn = 0;
    for (auto _ : state)
    {
        const float width = widths[turn++ % 3];
        controller.SetFrame(PRect(0, 0, width, 30));
        for (int pass = 0; pass < 6 && controller.LayoutChildren(width, 30); ++pass)
        {
        }
        benchmark::DoNotOptimize(controller.ActiveVariant());
    }
}
BENCHMARK(BM_ControllerRelayoutAcrossVariants)->Unit(benchmark::kMicrosecond);

} // namespace
