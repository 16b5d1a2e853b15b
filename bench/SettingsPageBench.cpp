#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

// A settings page of 200 option rows, four columns of 50, built from descriptor texts, laid out and drawn at
// 1920 x 1080. Goal: the whole of it within one 60 Hz frame, under 16 ms.

namespace
{

constexpr int kRows = 200;
constexpr int kColumns = 4;

// The variables the rows bind; they outlive the page.
struct PageValues
{
    std::array<int, kRows> ints{};
    std::array<short, kRows> shorts{};
    std::array<unsigned char, kRows> bytes{};
    std::array<float, kRows> floats{};
    std::array<short, kRows> highs{};
};

UIElement* Row(PageValues& values, int i)
{
    auto ignore = [](UIElement*) {};
    switch (i % 10)
    {
    case 0:
        return CreateUIElementFor(values.shorts[i],
                                  "Bars/line:<AUTO>[%d  bar]{1, 128, 1, 1}(MODERN,ADDS)('Bars')", ignore);
    case 1:
        return CreateUIElementFor(values.bytes[i],
                                  "Play mode:<AUTO>[{Normal=0}][{Scale=1}][{Phrase=7}](MODERN)", ignore);
    case 2:
        return CreateUIElementFor(values.bytes[i],
                                  "[x] Overwrite notes{0,1}('Existing notes are removed first.')", ignore);
    case 3:
        return CreateUIElementFor(values.floats[i],
                                  "Preview:<AUTO>[{5 sec=5.0}][{10 sec=10.0}][{15 sec=15.0}]", ignore);
    case 4:
        return CreateUIElementFor(values.floats[i], "Gain:<AUTO>[%.2f]{0, 2}", ignore);
    case 5:
        return CreateUIElementFor(values.shorts[i], values.highs[i],
                                  "Pitch range:<AUTO>[%s]{0, 127, 12, 1}(MODERN,MIDINOTERANGE)", ignore);
    case 6:
        return CreateUIElementFor(values.ints[i], "Split:<AUTO>[%s]{0, 127}(MIDINOTES)", ignore);
    case 7:
        return CreateUIElementFor(values.ints[i], "Controller:<AUTO>{0,127}(MIDICC,MODERN)", ignore);
    case 8:
    {
        UIspec spec("Track:<AUTO>[{New track=-1}][{Track 1=0}][{Track 2=1}]", 0);
        spec.kind = SPEC_MENU;
        return CreateUIElementFor(values.ints[i], spec, [] {});
    }
    default:
        return CreateUIElementFor(values.ints[i], "Velocity:<AUTO>[%d]{0, 127, 1, 1}", ignore);
    }
}

struct PageCanvas
{
    PageCanvas()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        manager = UIColorManager::Acquire(nullptr);
        canvas.InitFromRect(PRect{0, 0, 1920, 1080});
    }
    ~PageCanvas() { UIColorManager::Release(nullptr); }
    UIColorManager* manager = nullptr;
    PDrawSurface canvas;
};

void BM_SettingsPageBuildLayOutDraw(benchmark::State& state)
{
    PageCanvas page;
    auto values = std::make_unique<PageValues>();
    for (int i = 0; i < kRows; ++i)
    {
        values->shorts[i] = 60;
        values->highs[i] = 72;
        values->ints[i] = 64;
    }
    for (auto _ : state)
    {
        auto* root = new UIElement(HORIZONTAL, nullptr, 0, 0);
        for (int column = 0; column < kColumns; ++column)
        {
            auto* rows = new UIElement(VERTICAL, nullptr, 1, 0);
            for (int row = 0; row < kRows / kColumns; ++row)
                rows->AddChild(Row(*values, column * (kRows / kColumns) + row));
            root->AddChild(rows);
        }
        root->RecalculateLayout(1920, 1080);
        UIWindowBase::DrawDetached(root, PRect{0, 0, 1920, 1080}, &page.canvas);
        benchmark::ClobberMemory();
        delete root;
    }
}
BENCHMARK(BM_SettingsPageBuildLayOutDraw)->Unit(benchmark::kMillisecond);

} // namespace
