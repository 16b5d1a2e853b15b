#include "editor/songview/SongEditorContext.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/song/CompositionHistory.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

// Opening a menu of 300 items (the longest instrument lists): the items built, the menu filled and measured,
// and its pop-up window drawn. Goal: within 8 ms.
// Opening the undo button's menu over 500 stored states: the states read, their buttons built, the scroll
// list opened in the window's layer, laid out and drawn in its first frame. Goal: under 16 ms.

namespace
{

constexpr int kMenuItems = 300;

void FillMenu(UIPopUp& popUp)
{
    for (int i = 0; i < kMenuItems; ++i)
    {
        const std::string label = "Instrument " + std::to_string(i) + (i % 10 == 0 ? " & Ensemble" : "");
        UIMenuItem* item = popUp.AddItem(new UIMenuItem(label.c_str(), nullptr, 0, 0));
        if (i == 150) item->SetMarked(true);
        if (i % 50 == 49) popUp.AddSeparator();
    }
}

// Build, fill, measure and draw into a screen-high pop-up surface, without a window.
void BM_MenuBuildMeasureDraw(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, 400, 1080));
    for (auto _ : state)
    {
        UIPopUp popUp;
        FillMenu(popUp);
        popUp.BuildNative();
        popUp.SetBuilt(true);
        const std::vector<kit_menu_entry> entries = kit_menus::Entries(popUp.NativeMenu());
        const menu_layout layout = UIMenuLayout::Measure(entries);
        UIMenuLayout::Draw(&surface, layout, entries, 150, 0, 1080);
        benchmark::DoNotOptimize(surface.PixelAt(10, 10));
    }
}
BENCHMARK(BM_MenuBuildMeasureDraw)->Unit(benchmark::kMillisecond);

// The whole way through the window: UIPopUp::Go on the main thread opens the pop-up window on a full-HD
// screen, draws it, and a queued Escape closes it again.
void BM_MenuOpenThroughWindow(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    HeadlessPlatform platform;
    platform.SetMaximumWindowSize(PPoint(1920, 1080));
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 800, 600), "bench", "Menu bench");
    for (auto _ : state)
    {
        UIPopUp popUp;
        FillMenu(popUp);
        kit_event escape;
        escape.type = KitEventType::KeyDown;
        escape.window = window->GetNativeWindow();
        escape.key = key_code::kEscape;
        platform.Post(escape);
        benchmark::DoNotOptimize(popUp.Go(PPoint(100, 100), window, nullptr));
    }
    window->Quit();
}
BENCHMARK(BM_MenuOpenThroughWindow)->Unit(benchmark::kMillisecond);

constexpr int kStoredStates = 500;

void BM_UndoMenuOpenOverStoredStates(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    CompositionHistory& history = CompositionHistory::Get();
    history.Open(nullptr, true);
    const std::vector<uint8_t> data(64, 7);
    for (int i = 0; i < kStoredStates; ++i)
    {
        const std::string label = (i % 25 == 0 ? "*Automatic snapshot " : "Tempo ") + std::to_string(100 + i);
        history.AddState(label.c_str(), data.data(), static_cast<int32_t>(data.size()));
    }
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 1200, 800), "bench", "Undo menu bench");
    window->SetRootElement(new UIElement(0, "root", 0, 0), nullptr, true, false);
    window->RunFrame();
    for (auto _ : state)
    {
        UIElement* menu = SongEditorContext::CreateStatesMenu(nullptr, false, window);
        const layer_id layer =
            window->OpenStandardModalLayer(PRect(600, 40, 630, 70), 1, menu, nullptr, 0, 0, nullptr);
        window->RecalculateLayout2(true);
        window->RunFrame();
        state.PauseTiming();
        window->CloseLayer(layer, true, false);
        window->RunFrame();
        state.ResumeTiming();
    }
    state.counters["states"] = static_cast<double>(history.Entries().size());
    window->Quit();
    history.Open(nullptr, true);
}
BENCHMARK(BM_UndoMenuOpenOverStoredStates)->Unit(benchmark::kMillisecond);

} // namespace
