#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIColorManager.h"

#include <benchmark/benchmark.h>

// The redraw of one slider during a drag: each step (every 20 ms) moves the knob and paints the slider again,
// its texts changing with the value. Goal: under 0.2 ms per redraw, for every style.

namespace
{

struct Painting
{
    Painting()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        manager = UIColorManager::Acquire(nullptr);
        canvas.InitFromRect(PRect{0, 0, 280, 24});
    }
    ~Painting() { UIColorManager::Release(nullptr); }
    UIColorManager* manager = nullptr;
    PDrawSurface canvas;
};

float NextPosition(int64_t step)
{
    return float(step % 101) / 100.0f;
}

void BM_SliderControl2DragRedraw(benchmark::State& state)
{
    Painting painting;
    UISliderControl2 slider("Velocity", "%.0f", 0, 127, "0", "127", 0);
    slider.style = uint8_t(state.range(0));
    slider.SetFrame(PRect{2, 2, 262, 22});
    int64_t step = 0;
    for (auto _ : state)
    {
        slider.SetPosition(NextPosition(step++));
        slider.Draw(&painting.canvas);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SliderControl2DragRedraw)->Arg(0)->Arg(1)->Arg(10)->Arg(12)->Unit(benchmark::kMicrosecond);

void BM_SliderControlDragRedraw(benchmark::State& state)
{
    Painting painting;
    UISliderControl slider(260, "Velocity", "%.0f", 0, 127, "0", "127", nullptr, 0);
    slider.SetStyle(uint8_t(state.range(0)), 128, 206);
    slider.SetFrame(PRect{2, 2, 262, 22});
    int64_t step = 0;
    for (auto _ : state)
    {
        slider.SetValue(127 * NextPosition(step++), 3);
        slider.Draw(&painting.canvas);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SliderControlDragRedraw)->Arg(0)->Arg(1)->Arg(6)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_LightWeightSliderDragRedraw(benchmark::State& state)
{
    Painting painting;
    UILightWeightSlider slider("Volume", "%.2f");
    slider.decibelMode = state.range(0) != 0;
    slider.maximum = slider.decibelMode ? 4 : 1;
    int64_t step = 0;
    for (auto _ : state)
    {
        slider.value = slider.ValueAt(NextPosition(step++));
        slider.Draw(PRect{2, 2, 122, 18}, &painting.canvas);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LightWeightSliderDragRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
