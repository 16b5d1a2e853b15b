#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIDoubleStringItem.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

#include <string>

// A full-HD window (1920 x 1080) whose root is a scroll group around a list of 100,000 rows: the size of the
// biggest browsers. Goals: a scroll by one screen height, laid out and drawn, within 2 ms per frame;
// SetFilterText over the rows and ExpandAll of a 100,000-row tree each under 20 ms.

namespace
{

constexpr float kListWidth = 1920;
constexpr float kListHeight = 1080;
constexpr int kRows = 100000;

UIDoubleStringItem* MakeRow(int i)
{
    const std::string first = "Row " + std::to_string(i);
    const std::string second = i % 7 == 0 ? "seventh" : "plain";
    auto* row = new UIDoubleStringItem(first.c_str(), second.c_str());
    row->secondTextX = 200;
    row->searchText = first.c_str();
    return row;
}

struct ListScene
{
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIList* list = nullptr;

    // tree: 1,000 parents with 99 children each.
    explicit ListScene(bool tree)
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Acquire(nullptr);
        list = new UIList(UIL_STRIPES, nullptr);
        UIListItem* parent = nullptr;
        for (int i = 0; i < kRows; ++i)
        {
            if (tree && i % 100 == 0)
                parent = list->AddItem(MakeRow(i), nullptr);
            else
                list->AddItem(MakeRow(i), tree ? parent : nullptr);
        }
        auto* group = new UIScrollGroup(0, "browser", 0, 2, list);
        window = new UIKitWindow(&platform, PRect(0, 0, kListWidth, kListHeight), "bench", "Bench");
        window->SetRootElement(group, nullptr, true, false);
        window->RequestLayout(nullptr, 0, 0);
        window->RecalculateLayout2(true);
        Draw();
    }
    ~ListScene()
    {
        window->Quit();
        UIColorManager::Release(nullptr);
    }
    void Draw()
    {
        window->RedrawAll();
        window->DrawInto(window->GetBounds());
    }
};

void UIListScrollByAScreen(benchmark::State& state)
{
    ListScene scene(false);
    float y = 0;
    const float end = scene.list->DataPosition()->dataRect.bottom - kListHeight;
    for (auto _ : state)
    {
        y += kListHeight;
        if (y > end) y = 0;
        scene.list->UpdateMousePosition({0, y}, true);
        scene.Draw();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(UIListScrollByAScreen)->Unit(benchmark::kMillisecond);

// The layout half of the step alone: every visible row placed for the new position.
void UIListScrollLayoutOnly(benchmark::State& state)
{
    ListScene scene(false);
    float y = 0;
    const float end = scene.list->DataPosition()->dataRect.bottom - kListHeight;
    for (auto _ : state)
    {
        y += kListHeight;
        if (y > end) y = 0;
        scene.list->UpdateMousePosition({0, y}, true);
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(UIListScrollLayoutOnly)->Unit(benchmark::kMillisecond);

void UIListSetFilterText(benchmark::State& state)
{
    ListScene scene(false);
    bool on = false;
    for (auto _ : state)
    {
        on = !on;
        scene.list->SetFilterText(on ? "99" : "");
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(UIListSetFilterText)->Unit(benchmark::kMillisecond);

void UIListExpandAllTree(benchmark::State& state)
{
    ListScene scene(true);
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.list->CollapseAll();
        state.ResumeTiming();
        scene.list->ExpandAll();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(UIListExpandAllTree)->Unit(benchmark::kMillisecond);

} // namespace
