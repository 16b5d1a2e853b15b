#include "editor/TESKEditor.h"
#include "editor/settings/SettingsListPage.h"
#include "editor/settings/SettingsWindow.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <benchmark/benchmark.h>

#include <memory>

// The settings window opened on its "Miscellaneous" page: every group and row built, laid out at 1280 × 720
// and drawn. Goal: under 100 ms to the first picture. Typing one character into the page's search field:
// the list filtered, laid out again and drawn. Goal: under 16 ms.

namespace
{
constexpr float kSettingsBenchWidth = 1280;
constexpr float kSettingsBenchHeight = 720;

void LayOutAndDrawSettings(UIElement* element, PDrawSurface* surface)
{
    element->RecalculateLayout(kSettingsBenchWidth, kSettingsBenchHeight);
    UIWindowBase::DrawDetached(element, surface->Bounds(), surface);
}

void BM_SettingsWindowOpensOnMiscellaneous(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, kSettingsBenchWidth, kSettingsBenchHeight));
    for (auto _ : state)
    {
        std::unique_ptr<UITabGroup> tabs(GenerateSettingsPanel(editor, SettingsDeliverable::Plugin, nullptr));
        tabs->SelectTab(tabs->FindTab(kMiscellaneousPageName), true);
        LayOutAndDrawSettings(tabs.get(), &surface);
        benchmark::DoNotOptimize(surface.PixelAt(10, 10));
    }
}
BENCHMARK(BM_SettingsWindowOpensOnMiscellaneous)->Unit(benchmark::kMillisecond);

void BM_SettingsFilterOneCharacter(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    std::unique_ptr<SettingsListPage> page(GenerateUISettingsPanel(editor, SettingsDeliverable::Plugin));
    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, kSettingsBenchWidth, kSettingsBenchHeight));
    LayOutAndDrawSettings(page.get(), &surface);
    bool typed = false;
    for (auto _ : state)
    {
        // One character typed, then taken back, in turn: each pass is one change of the filter.
        page->List()->SetFilterText(typed ? "" : "m");
        typed = !typed;
        LayOutAndDrawSettings(page.get(), &surface);
        benchmark::DoNotOptimize(surface.PixelAt(10, 10));
    }
}
BENCHMARK(BM_SettingsFilterOneCharacter)->Unit(benchmark::kMillisecond);
} // namespace
