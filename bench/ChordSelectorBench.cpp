#include "BenchData.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/Context.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>

namespace
{
constexpr float kWidth = 1100;
constexpr float kHeight = 640;

// The chord and scale libraries as shipped; false (the benchmark stopped) when one cannot be read.
bool LoadLibrariesOnce(benchmark::State& state)
{
    static ChordDB* chords = nullptr;
    static ScaleDB* scales = nullptr;
    static bool loaded = false;
    if (chords != nullptr)
    {
        if (!loaded) state.SkipWithError("the chord or scale library could not be read");
        return loaded;
    }
    chords = new ChordDB;
    scales = new ScaleDB;
    const std::filesystem::path chordFile = BenchSourceFile("data/Chords/DefaultChords.vqCHRD");
    const std::filesystem::path scaleFile = BenchSourceFile("data/Scales/DefaultScales.vqSCAL");
    if (chords->LoadListFile(nullptr, chordFile.c_str(), 0) != 0)
        BenchDataMissing(state, chordFile, "the chord library");
    else if (scales->LoadListFile(nullptr, scaleFile.c_str(), 0) != 0)
        BenchDataMissing(state, scaleFile, "the scale library");
    else
        loaded = true;
    return loaded;
}

// A headless Chord Selector on the Palette page. The current scale is the chromatic one (every pitch class
// holds a box, the most a scale can ask for) with C major and A minor as the two reference scales.
struct SelectorPage
{
    HeadlessPlatform platform;
    std::unique_ptr<Context> root;
    std::unique_ptr<ChordPaletteContext> palette;
    PDrawSurface surface;

    // False (the benchmark stopped) when the libraries or the window are missing.
    bool Open(benchmark::State& state)
    {
        if (!LoadLibrariesOnce(state)) return false;
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        root = std::make_unique<Context>(nullptr, "chordselectorbench");
        palette = std::make_unique<ChordPaletteContext>(root.get(), nullptr);
        palette->platform = &platform;
        palette->runLooper = false;
        if (!palette->EnsureWindow())
        {
            state.SkipWithError("the Chord Selector's window could not be made");
            return false;
        }
        palette->currentScale.SetFromText("C Chromatic");
        palette->currentScale.UpdateDegreeTable();
        palette->currentChord.SetFromName("C");
        palette->referenceScale2.SetMajorOrMinor(0, false);
        palette->referenceScale2.UpdateDegreeTable();
        palette->referenceScale3.SetMajorOrMinor(9, true);
        palette->referenceScale3.UpdateDegreeTable();
        palette->useReferenceScale2 = 1;
        palette->useReferenceScale3 = 1;
        palette->SwitchView(palette_view::kPalette);
        surface.InitFromRect(PRect(0, 0, kWidth, kHeight));
        if (palette->currentScale.intervals.Count() == 12) return true;
        state.SkipWithError("the scale library holds no chromatic scale");
        return false;
    }
    ~SelectorPage()
    {
        palette.reset();
        root.reset();
    }
    // Lays the window's tree out at the window's size and draws it, as its first frame after a change.
    void Paint()
    {
        UIElement* element = palette->Window()->GetRootElement();
        element->SetFrame(PRect(0, 0, kWidth, kHeight));
        element->RecalculateLayout(kWidth, kHeight);
        UIWindowBase::DrawDetached(element, element->GetFrame(), &surface);
        benchmark::DoNotOptimize(surface.PixelAt(1, 1));
    }
};

// Goal: under 20 ms to rebuild the Palette page for the chromatic scale with two reference scales.
void BM_ChordSelectorPalettePageRebuilt(benchmark::State& state)
{
    SelectorPage page;
    if (!page.Open(state)) return;
    for (auto _ : state)
    {
        page.palette->RebuildWindow();
        benchmark::DoNotOptimize(page.palette->Window()->GetRootElement()->CountChildren());
    }
}
BENCHMARK(BM_ChordSelectorPalettePageRebuilt)->Unit(benchmark::kMillisecond);

constexpr std::array<int32_t, 7> kViews = {palette_view::kChordList, palette_view::kScaleDegrees,
                                           palette_view::kPalette,   palette_view::kCircleOfFifths,
                                           palette_view::kParallels, palette_view::kTonnetz,
                                           palette_view::kBuilder};

// Goal: under 16 ms from a view tab's switch to the first paint of the new page, in C major; one run per
// page (the argument is its place among the tabs), each switched to from the page before it.
void BM_ChordSelectorViewSwitchedAndPainted(benchmark::State& state)
{
    SelectorPage page;
    if (!page.Open(state)) return;
    page.palette->currentScale.SetMajorOrMinor(0, false);
    page.palette->currentScale.UpdateDegreeTable();
    const auto index = static_cast<size_t>(state.range(0));
    const int32_t view = kViews[index];
    const int32_t before = kViews[(index + kViews.size() - 1) % kViews.size()];
    for (auto _ : state)
    {
        state.PauseTiming();
        page.palette->SwitchView(before);
        page.Paint();
        state.ResumeTiming();
        page.palette->SwitchView(view);
        page.Paint();
    }
}
BENCHMARK(BM_ChordSelectorViewSwitchedAndPainted)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
} // namespace
