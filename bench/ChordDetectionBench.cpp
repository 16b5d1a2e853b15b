// Chord detection over a long piece of block chords (the strategy for notes struck together): 20,000 chords,
// each held two beats and each repeated once, so that half the cuts join the one before. Goal: linear in the
// number of chords (it was quadratic: a 100-bar song of block chords took a second).
#include "framework/TArray.h"
#include "framework/TList.h"
#include "theory/BasicChord.h"
#include "theory/ChordDetection.h"
#include "theory/Signature.h"

#include <benchmark/benchmark.h>

#include <array>

namespace chord_detection_bench
{
namespace
{
TArray<noteinfo> BlockChords(int count)
{
    // C major and A minor by turns, each twice in a row.
    constexpr std::array<std::array<int, 3>, 2> kChords = {{{60, 64, 67}, {57, 60, 64}}};
    TArray<noteinfo> notes;
    for (int i = 0; i < count; ++i)
        for (int pitch : kChords[static_cast<size_t>(i / 2 % 2)])
            notes.Add(noteinfo{i * 512, i * 512 + 512, pitch});
    return notes;
}

void DetectBlockChords(benchmark::State& state)
{
    const TArray<noteinfo> notes = BlockChords(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        TList<BasicChord*> out;
        BasicChord::DetectChords(notes, 0, 0, out, Signature{4, 4}, 13, nullptr);
        benchmark::DoNotOptimize(out.CountItems());
        for (int i = 0; i < out.CountItems(); ++i)
            delete out.ItemAt(i);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(DetectBlockChords)
    ->Name("BM_DetectBlockChords")
    ->Arg(5'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
} // namespace
} // namespace chord_detection_bench
