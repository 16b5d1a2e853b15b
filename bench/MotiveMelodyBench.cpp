// A 32-bar melody generated and rendered by the motive engine, as a Motive Generator regeneration makes it
// (goal: under 5 ms).
#include "generate/generators/MelodyEditorSettings.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/Scale.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_MotiveMelody32Bars(benchmark::State& state)
{
    Scale major;
    major.SetMajor();
    MelodyEditorSettings settings;
    settings.signature_numerator = 4;
    settings.signature_denominator = 4;
    settings.rng = {0x1234567890ABCDEFull, 0x0FEDCBA987654321ull};
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    int32_t count = 0;
    for (auto _ : state)
    {
        settings.GenerateMelody(32 * 1024, 4, 3, &major);
        count = settings.RenderToEvents(notes);
        benchmark::DoNotOptimize(count);
    }
    state.counters["notes"] = static_cast<double>(count);
    state.counters["sections"] = static_cast<double>(settings.segments.size());
}
BENCHMARK(BM_MotiveMelody32Bars)->Unit(benchmark::kMillisecond);
} // namespace
