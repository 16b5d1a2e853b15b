// The melody editor page after a section edit: a 32-bar, 8-motive melody re-rendered into the working phrase
// (goal: under 8 ms), and the section grid laid out again for it (goal: under 2 ms). Each on the page's
// context alone, and on the whole page in a full-HD window, where the edit also fills the piano roll and the
// grid's layout sizes the roll under it.
#include "editor/TESKEditor.h"
#include "editor/melody/MelodyEditorContext.h"
#include "editor/melody/UIMelodyEditorHeader.h"
#include "framework/Context.h"
#include "framework/PFontManager.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

namespace
{
// A page context holding 32 bars of 8 motives.
struct melody_bench_page
{
    melody_bench_page()
    {
        root = new Context(nullptr, "melodybenchroot");
        page = new MelodyEditorContext(root, nullptr, nullptr);
        MelodyEditorSettings& settings = *page->Settings();
        settings.rng = {0x1234567890ABCDEFull, 0x0FEDCBA987654321ull};
        settings.GenerateMelody(32 * 1024, 8, 8, &page->scale);
    }
    ~melody_bench_page()
    {
        page->Release();
        root->Release();
    }
    Context* root = nullptr;
    MelodyEditorContext* page = nullptr;
};

void BM_MelodyEditorSectionEdit(benchmark::State& state)
{
    melody_bench_page bench;
    MelodyEditorSettings& settings = *bench.page->Settings();
    int32_t step = 0;
    for (auto _ : state)
    {
        settings.segments[static_cast<size_t>(step) % settings.segments.size()].transpose = step % 5;
        ++step;
        bench.page->UpdateMelody(false, true);
    }
    state.counters["sections"] = static_cast<double>(settings.segments.size());
    state.counters["motives"] = static_cast<double>(settings.motives.size());
}
BENCHMARK(BM_MelodyEditorSectionEdit)->Unit(benchmark::kMillisecond);

void BM_MelodyEditorGridLayout(benchmark::State& state)
{
    melody_bench_page bench;
    UIMelodyEditorHeader header(bench.page, 72);
    header.SetFrame(PRect(0, 0, 1280, header.RowHeight() * UIMelodyEditorHeader::kRows));
    for (auto _ : state)
    {
        header.Layout();
        benchmark::DoNotOptimize(header.SectionRect(0));
    }
}
BENCHMARK(BM_MelodyEditorGridLayout)->Unit(benchmark::kMicrosecond);

// The same melody on the page in a window, laid out once as the window shows it.
struct melody_bench_window
{
    melody_bench_window()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        platform.SetMaximumWindowSize(PPoint(1920, 1080));
        window = new UIKitWindow(&platform, PRect(0, 0, 1920, 1080), "melodybench", "Melody bench");
        window->SetRootElement(bench.page->CreatePanel(), nullptr, true, false);
        bench.page->UpdateMelody(true, true);
        window->RequestLayout(bench.page->Panel(), 0, 0);
        window->RecalculateLayout2(true);
    }
    ~melody_bench_window() { window->Quit(); }
    HeadlessPlatform platform;
    // The ruler draws with the main editor's timeline settings.
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    melody_bench_page bench;
    UIKitWindow* window = nullptr;
};

void BM_MelodyEditorPageSectionEdit(benchmark::State& state)
{
    melody_bench_window page;
    MelodyEditorSettings& settings = *page.bench.page->Settings();
    int32_t step = 0;
    for (auto _ : state)
    {
        settings.segments[static_cast<size_t>(step) % settings.segments.size()].transpose = step % 5;
        ++step;
        // Argument 1: an edit that also rebuilds the grid and the chords row (a letter or a length).
        page.bench.page->UpdateMelody(state.range(0) != 0, true);
    }
    state.counters["sections"] = static_cast<double>(settings.segments.size());
}
BENCHMARK(BM_MelodyEditorPageSectionEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MelodyEditorPageGridLayout(benchmark::State& state)
{
    melody_bench_window page;
    UIMelodyEditorHeader* header = page.bench.page->Header();
    for (auto _ : state)
    {
        header->Layout();
        benchmark::DoNotOptimize(header->SectionRect(0));
    }
    state.counters["grid_width"] = static_cast<double>(header->GetFrame().Width());
}
BENCHMARK(BM_MelodyEditorPageGridLayout)->Unit(benchmark::kMicrosecond);
} // namespace
