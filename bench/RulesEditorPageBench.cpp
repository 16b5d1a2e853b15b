#include "editor/TESKEditor.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIElement.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

// The chord rules editor page rebuilt for a set of 200 rules (20 source chords of 9 next chords, with start
// and end chords), as after every chord edit. Goal: under 30 ms a rebuild.

namespace
{
void BM_RulesEditorRebuild200Rules(benchmark::State& state)
{
    ChordProgressionRuleDB library(nullptr);
    auto* set = new ChordProgressionRule;
    set->name = "Bench Rules";
    const char* numerals[] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    const char* kinds[] = {"", "m", "7", "m7", "maj7", "sus4", "dim", "6", "9", "add9"};
    for (int source = 0; source < 20; ++source)
    {
        const std::string cur = std::string(numerals[source % 7]) + kinds[source / 7];
        for (int next = 0; next < 9; ++next)
            set->AddTransitionRule(cur.c_str(), (std::string(numerals[next % 7]) + kinds[next % 10]).c_str(),
                                   0.5f);
    }
    for (int i = 0; i < 10; ++i)
    {
        set->AddStartRule(numerals[i % 7], 0.5f);
        set->AddEndRule(numerals[(i + 3) % 7], 0.5f);
    }
    ChordProgressionRule* held = library.AddRuleSet(set);
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    auto* page = new ProgressionRulesEditorContext(&editor, editor.GetBusContext());
    std::unique_ptr<UIElement> panel(page->CreatePanel(nullptr));
    page->ShowRuleSet(held);
    for (auto _ : state)
    {
        page->ShowRuleSet(held);
        panel->RecalculateLayout(1920, 1080);
        benchmark::DoNotOptimize(page->RulesView()->CountChildren());
    }
    panel.reset();
    page->Release();
}
BENCHMARK(BM_RulesEditorRebuild200Rules)->Unit(benchmark::kMillisecond);
} // namespace
