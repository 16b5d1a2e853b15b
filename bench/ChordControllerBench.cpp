// The chord controller: its relayout after a chord change (goal: under 0.2 ms), and opening the kind
// selector with its chord builder (goal: under 5 ms).
#include "BenchData.h"
#include "editor/chords/UIChordController2.h"
#include "framework/PFontManager.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace
{
void LoadControllerChords()
{
    static ChordDB* chords = nullptr;
    if (chords != nullptr) return;
    PFontManager::Get()->LoadEmbeddedFonts();
    chords = new ChordDB;
    const std::filesystem::path chordFile = BenchSourceFile("data/Chords/DefaultChords.vqCHRD");
    if (chords->LoadListFile(nullptr, chordFile.c_str(), 0) != 0)
    {
        gBenchMissingData.fetch_add(1);
        std::fprintf(stderr, "the chord library missing: cannot read %s (set VQ_SOURCE_DIR)\n",
                     chordFile.c_str());
    }
}

BasicChord Named(const char* text)
{
    BasicChord chord;
    chord.SetFromName(text);
    return chord;
}

std::unique_ptr<UIChordController2> MakeController()
{
    auto controller = std::make_unique<UIChordController2>(CHORDCTRL_OCTAVE | CHORDCTRL_VOICING |
                                                           CHORDCTRL_BASS | CHORDCTRL_SCALE_CHECK);
    controller->SetScale(Scale("Major", 0, nullptr), false);
    return controller;
}

// A chord shown anew and the controller laid out again, as a chords bar box does after every edit.
void BM_ChordControllerRelayoutAfterChordChange(benchmark::State& state)
{
    LoadControllerChords();
    auto controller = MakeController();
    const BasicChord chords[2] = {Named("Am7/G"), Named("F#m7b5")};
    int i = 0;
    for (auto _ : state)
    {
        controller->SetChord(&chords[i ^= 1], false);
        controller->CalculateLimits();
        const float width = controller->PreferredWidth();
        const float height = controller->PreferredHeight();
        controller->SetFrame(PRect(0, 0, width, height));
        controller->RecalculateLayout(width, height);
        benchmark::DoNotOptimize(controller->LabelRect(UIChordController2::kVoicingLabel));
    }
}
BENCHMARK(BM_ChordControllerRelayoutAfterChordChange)->Unit(benchmark::kMicrosecond);

// The kind selector with its twenty builder toggles, built and laid out at its preferred size.
void BM_ChordControllerOpenKindSelector(benchmark::State& state)
{
    LoadControllerChords();
    auto controller = MakeController();
    const BasicChord chord = Named("Dm7");
    controller->SetChord(&chord, false);
    for (auto _ : state)
    {
        std::unique_ptr<UIElement> selector(controller->PrepareChordSelector());
        selector->CalculateGroupLimits();
        const float width = selector->PreferredWidth();
        const float height = selector->PreferredHeight();
        selector->SetFrame(PRect(0, 0, width, height));
        selector->RecalculateLayout(width, height);
        benchmark::DoNotOptimize(selector.get());
    }
}
BENCHMARK(BM_ChordControllerOpenKindSelector)->Unit(benchmark::kMillisecond);
} // namespace
