// Windows made, drawn once and closed one after another on the headless platform, as the interface tests and
// the song view's fuzz targets make them: each window's first frame takes a surface and a shown copy of its
// size (640 x 240, 600 KB each).
#include "framework/PFontManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr float kWidth = 640;
constexpr float kHeight = 240;

void BM_HeadlessWindowFirstFrame(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIColorManager::Acquire(nullptr);
    {
        HeadlessPlatform platform;
        uint32_t corner = 0;
        for (auto _ : state)
        {
            auto* window = new UIKitWindow(&platform, PRect(0, 0, kWidth, kHeight), "bench", "Bench");
            window->SetRootElement(new UIBackground(0, 0), nullptr, true, false);
            window->RunFrame();
            platform.ReadPresentedPixel(window->GetNativeWindow(), 0, 0, &corner);
            benchmark::DoNotOptimize(corner);
            window->SetRootElement(nullptr, nullptr, true, false);
            delete window;
            platform.RunMainThreadJobs();
        }
    }
    UIColorManager::Release(nullptr);
}
BENCHMARK(BM_HeadlessWindowFirstFrame)->Unit(benchmark::kMicrosecond);

} // namespace
