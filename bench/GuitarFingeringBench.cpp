// The chord fingering search: every chord of a composition runs it when the global guitar setup changes, and
// the guitar chord view runs it on each chord the user picks. The walk is exhaustive within each window, so
// the window width and the number of strings decide its cost.
#include "framework/TArray.h"
#include "theory/GuitarFingering.h"
#include "theory/GuitarTuning.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int kTwelveStringSteel = 12;

TArray<int> Chord(std::initializer_list<int> notes)
{
    return TArray<int>(notes);
}

// The global setup's defaults: frets 0 to 24, windows of 3, four fingers, three notes, interval 2.
void BM_StandardTuningTriad(benchmark::State& state)
{
    const TArray<int> notes = Chord({60, 64, 67});
    TArray<guitar_fingering> out;
    for (auto _ : state)
    {
        FindPossibleFingerings2(notes, out, guitar_tuning(), 0, 24, 3, 4, guitar_sort_by_position, 3, 2);
        benchmark::DoNotOptimize(out.CountItems());
    }
}
BENCHMARK(BM_StandardTuningTriad);

void BM_StandardTuningNinth(benchmark::State& state)
{
    const TArray<int> notes = Chord({60, 64, 67, 70, 74});
    TArray<guitar_fingering> out;
    for (auto _ : state)
    {
        FindPossibleFingerings2(notes, out, guitar_tuning(), 0, 24, 3, 4, guitar_sort_by_score, 3, 2);
        benchmark::DoNotOptimize(out.CountItems());
    }
}
BENCHMARK(BM_StandardTuningNinth);

// The chord model's last retry when nothing fits: windows of 12 frets over frets 0 to 23.
void BM_StandardTuningWidestRetry(benchmark::State& state)
{
    const TArray<int> notes = Chord({60, 61, 66, 70, 71});
    TArray<guitar_fingering> out;
    for (auto _ : state)
    {
        FindPossibleFingerings2(notes, out, guitar_tuning(), 0, 23, 12, 5, guitar_sort_by_position, 4, 2);
        benchmark::DoNotOptimize(out.CountItems());
    }
}
BENCHMARK(BM_StandardTuningWidestRetry)->Unit(benchmark::kMillisecond);

// Twelve strings, a seventh chord, windows of state.range(0) frets.
void BM_TwelveStringSeventh(benchmark::State& state)
{
    const guitar_tuning tuning = *GetGuitarTunings().ItemAt(kTwelveStringSteel);
    const TArray<int> notes = Chord({64, 68, 71, 74});
    TArray<guitar_fingering> out;
    for (auto _ : state)
    {
        FindPossibleFingerings2(notes, out, tuning, 0, 24, static_cast<int8_t>(state.range(0)), 5,
                                guitar_sort_by_score, 3, 0);
        benchmark::DoNotOptimize(out.CountItems());
    }
}
BENCHMARK(BM_TwelveStringSeventh)->Arg(3)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond);

// What the tablature assignment asks for every note of a track.
void BM_AbsoluteSingleNote(benchmark::State& state)
{
    const TArray<int> notes = Chord({64});
    TArray<guitar_fingering> out;
    for (auto _ : state)
    {
        FindPossibleFingeringsForAbsoluteNotes(notes, out, guitar_tuning(), 0, 24, 3, 4,
                                               guitar_sort_by_position);
        benchmark::DoNotOptimize(out.CountItems());
    }
}
BENCHMARK(BM_AbsoluteSingleNote);

// Limits no player uses: the walk gives up after its fixed amount of work.
void BM_RefusedExtremeLimits(benchmark::State& state)
{
    const guitar_tuning tuning = *GetGuitarTunings().ItemAt(kTwelveStringSteel);
    const TArray<int> notes = Chord({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    TArray<guitar_fingering> out;
    for (auto _ : state)
    {
        FindPossibleFingerings2(notes, out, tuning, 0, 127, 127, 5, guitar_sort_none, 3, 0);
        benchmark::DoNotOptimize(out.CountItems());
    }
}
BENCHMARK(BM_RefusedExtremeLimits)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
