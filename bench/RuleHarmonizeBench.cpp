// The Rule Based harmoniser's search over 64 bars of a large built-in rule set: one melody it solves, and one
// with no way through that either ends on its own (dead ends remembered) or runs into its time limit and
// answers with the longest partial result, holding no more chords than the path it is on.
#include "BenchData.h"
#include "framework/PRandom.h"
#include "model/song/Harmonizer.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace
{
constexpr int kRuleBenchBars = 64;

// Each bar: a long main note and a short passing note.
NoteSections RuleBenchMelody(int unreachableBar)
{
    static constexpr int kTune[] = {60, 64, 67, 65, 62, 71, 69, 67, 64, 62, 60, 65, 69, 67, 62, 60};
    NoteSections out;
    for (int bar = 0; bar < kRuleBenchBars; ++bar)
    {
        auto section = std::make_unique<note_section_harm>();
        section->start = bar * 1024;
        section->length = 1024;
        const int pitch = kTune[bar % 16];
        // A bar without a note has no main note, so no chord can hold it: every path dies there.
        if (bar != unreachableBar)
            section->notes = {{static_cast<int16_t>(pitch), 100, bar * 1024, 768, bar * 1024, 768, 0.75f, 0},
                              {static_cast<int16_t>(pitch + 2), 100, bar * 1024 + 768, 256, bar * 1024 + 768,
                               256, 0.25f, 1}};
        out.push_back(std::move(section));
    }
    return out;
}

void RunRuleBench(benchmark::State& state, int unreachableBar, const RuleSearchLimits& limits)
{
    ChordDB chords;
    const std::filesystem::path chordFile = BenchSourceFile("data/Chords/DefaultChords.vqCHRD");
    if (chords.LoadListFile(nullptr, chordFile.string().c_str(), 0) != 0)
    {
        BenchDataMissing(state, chordFile, "the chord library");
        return;
    }
    ChordProgressionRuleDB library(nullptr);
    DatabaseRecord* record = library.FindRecord("Pop Major Scale Rules", "");
    if (record == nullptr || record->payload == nullptr)
    {
        state.SkipWithError("no rule set");
        return;
    }
    const auto* rules = static_cast<const ChordProgressionRule*>(record->payload);
    Scale cMajor;
    cMajor.SetMajorOrMinor(0, false);
    RuleSearchStats stats;
    int found = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        NoteSections sections = RuleBenchMelody(unreachableBar);
        RandomState random = kGlobalRandomStart;
        PString report;
        stats = {};
        state.ResumeTiming();
        HarmonizeMelodyWithRules(rules, &cMajor, sections, &random,
                                 harmonize::kStartWithI | harmonize::kEndWithI, 0, 3, 0, 4, report, limits,
                                 &stats);
        found = 0;
        for (const auto& section : sections)
            found += section->chord.intervals.Count() > 0 ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["chords"] = found;
    state.counters["peak_live_items"] = static_cast<double>(stats.peakLiveItems);
    state.counters["memo_hits"] = static_cast<double>(stats.memoHits);
    state.counters["stopped"] = stats.stopped ? 1 : 0;
}

void BM_RuleBased64Bars(benchmark::State& state)
{
    RunRuleBench(state, -1, {});
}
BENCHMARK(BM_RuleBased64Bars)->Unit(benchmark::kMillisecond);

// Bar 40 is silent: no chord can be found for it, so every path of the first 40 bars is a dead end.
void BM_RuleBased64BarsHopelessRemembered(benchmark::State& state)
{
    RunRuleBench(state, 40, {});
}
BENCHMARK(BM_RuleBased64BarsHopelessRemembered)->Unit(benchmark::kMillisecond);

void BM_RuleBased64BarsHopelessToTheLimit(benchmark::State& state)
{
    RuleSearchLimits limits;
    limits.rememberDeadEnds = false;
    limits.timeLimitMicros = 200'000;
    RunRuleBench(state, 40, limits);
}
BENCHMARK(BM_RuleBased64BarsHopelessToTheLimit)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
