// One recast of a 16-bar, 200-note phrase per algorithm family, as an option drag re-runs it (goal: under
// 10 ms each).
#include "generate/recast/RecastEngine.h"
#include "model/phrase/PhraseNoteList.h"

#include <benchmark/benchmark.h>

namespace
{
// Sixteen bars of an eighth-note melody over two-note chords on every second beat, a third chord note
// every second bar: 200 notes in all.
PhraseNoteList RecastBenchPhrase()
{
    constexpr int kWhiteKeys[] = {0, 2, 4, 5, 7, 9, 11};
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 16 * 1024;
    for (int eighth = 0; eighth < 16 * 8; ++eighth)
    {
        const int degree = (eighth * 3) % 14;
        list.AddEvent(
            PhraseNoteEvent(eighth * 128, 120, 60 + 12 * (degree / 7) + kWhiteKeys[degree % 7], 100));
        if (eighth % 4 == 0)
        {
            list.AddEvent(PhraseNoteEvent(eighth * 128, 500, 48, 90));
            list.AddEvent(PhraseNoteEvent(eighth * 128, 500, 52, 90));
        }
        if (eighth % 16 == 0)
        {
            list.AddEvent(PhraseNoteEvent(eighth * 128, 500, 55, 90));
        }
    }
    list.SortEvents();
    return list;
}

std::vector<BasicChord> RecastBenchChords()
{
    std::vector<BasicChord> chords;
    for (int bar = 0; bar < 16; ++bar)
    {
        BasicChord chord(bar % 2 == 0 ? "C" : "F");
        chord.start = bar * 1024;
        chord.length = 1024;
        chords.push_back(chord);
    }
    return chords;
}

template <typename Run> void RecastBenchLoop(benchmark::State& state, Run run)
{
    RecastEngine engine;
    engine.SetChords(RecastBenchChords());
    engine.LoadFromNoteList(RecastBenchPhrase());
    run(engine, false);
    for (auto _ : state)
    {
        // What an option change does: the same algorithm again on its frozen input.
        run(engine, true);
        benchmark::DoNotOptimize(engine.GetNotes().CountEvents());
    }
}
} // namespace

static void BM_RecastRhythm(benchmark::State& state)
{
    RecastBenchLoop(state, [](RecastEngine& e, bool again) { e.RegenerateRhythm(again ? -1 : 1); });
}
BENCHMARK(BM_RecastRhythm)->Unit(benchmark::kMillisecond);

static void BM_RecastNotesAndRests(benchmark::State& state)
{
    RecastBenchLoop(state,
                    [](RecastEngine& e, bool again)
                    {
                        e.options.fOrderChange = 2;
                        e.options.fOrderChangeCount = 8;
                        e.RegenerateRhythm(again ? -1 : RecastEngine::kRhythmNotesAndRests);
                    });
}
BENCHMARK(BM_RecastNotesAndRests)->Unit(benchmark::kMillisecond);

static void BM_RecastDisplacementAndSlicing(benchmark::State& state)
{
    RecastBenchLoop(state,
                    [](RecastEngine& e, bool again)
                    {
                        e.DisplaceRhythm(again, false);
                        e.SliceAndRearrange(again, false);
                    });
}
BENCHMARK(BM_RecastDisplacementAndSlicing)->Unit(benchmark::kMillisecond);

static void BM_RecastPitches(benchmark::State& state)
{
    RecastBenchLoop(state,
                    [](RecastEngine& e, bool again)
                    {
                        e.options.fPitchRandomCount = 0;
                        e.RandomizePitches(again, false);
                    });
}
BENCHMARK(BM_RecastPitches)->Unit(benchmark::kMillisecond);

static void BM_RecastVoicing(benchmark::State& state)
{
    RecastBenchLoop(state, [](RecastEngine& e, bool) { e.VoiceChords(false); });
}
BENCHMARK(BM_RecastVoicing)->Unit(benchmark::kMillisecond);

static void BM_RecastNoteTools(benchmark::State& state)
{
    RecastBenchLoop(state,
                    [](RecastEngine& e, bool)
                    {
                        // A quantise amount drag and an accent option change: both start again from their
                        // input.
                        e.options.fQuantizeDivision = 7;
                        e.options.fQuantizeAmount = 0.5f;
                        e.Quantize();
                        e.options.fAccentUnit = 1;
                        e.SetAccents();
                    });
}
BENCHMARK(BM_RecastNoteTools)->Unit(benchmark::kMillisecond);

static void BM_RecastContour(benchmark::State& state)
{
    RecastBenchLoop(state,
                    [](RecastEngine& e, bool)
                    {
                        e.SetContourFactor(-1.5f);
                        e.ChangeContour();
                    });
}
BENCHMARK(BM_RecastContour)->Unit(benchmark::kMillisecond);
