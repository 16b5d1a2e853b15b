// The melody editor page after a section edit: a 32-bar, 8-motive melody re-rendered into the working phrase
// (goal: under 8 ms), and the section grid laid out again for it (goal: under 2 ms).
#include "editor/melody/MelodyEditorContext.h"
#include "editor/melody/UIMelodyEditorHeader.h"
#include "framework/Context.h"
#include "generate/generators/MelodyEditorSettings.h"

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
} // namespace
