// The Rhythm Lab's combination and draw of a damaged stored model: custom patterns of many hits in a cycle of
// a few ticks, stored out of start order, that tile a four-bar phrase up to the layer's bound of 100,000
// hits.
#include "generate/generators/RhythmLabModel.h"
#include "model/phrase/PhraseNoteList.h"

#include <benchmark/benchmark.h>

namespace
{
// A pattern of hits cycle ticks long, its starts falling over the cycle and back, weights between 0.05
// and 1.
PhraseNoteList DamagedPattern(int hits, int32_t cycle, int salt)
{
    PhraseNoteList pattern(PhraseNoteList::kEmpty);
    pattern.length = cycle;
    for (int i = 0; i < hits; ++i)
    {
        PhraseNoteEvent& hit = pattern.AddEvent();
        hit.start = (cycle - 1 - (i * 7 + salt) % cycle);
        hit.length = 4;
        hit.expr = 0.05f + static_cast<float>((i * 37 + salt) % 96) / 100.0f;
        hit.level = static_cast<int8_t>(40 + (i * 13) % 80);
    }
    return pattern;
}

SuperRhythm DamagedModel()
{
    SuperRhythm model;
    model.SetLength(4096);
    model.SetCustomPattern(0, DamagedPattern(400, 16, 0), 0);
    model.SetCustomPattern(1, DamagedPattern(300, 12, 5), 0);
    model.operators = {1, 0}; // layer 2 added to layer 1
    model.level_modes = {1, 0};
    model.random_state = {0x1234, 0x5678};
    return model;
}
} // namespace

// The weighted result of two such layers joined by an add (some 200,000 hits).
static void BM_RhythmLabDamagedCombine(benchmark::State& state)
{
    SuperRhythm model = DamagedModel();
    PhraseNoteList out(PhraseNoteList::kEmpty);
    for (auto _ : state)
    {
        model.Combine(out, true);
        benchmark::DoNotOptimize(out.CountEvents());
    }
}
BENCHMARK(BM_RhythmLabDamagedCombine)->Unit(benchmark::kMillisecond);

// The model fitted to another length (every layer tiled again from its pattern) and drawn at both.
static void BM_RhythmLabDamagedRefitAndRender(benchmark::State& state)
{
    SuperRhythm model = DamagedModel();
    model.note_count = 2000;
    PhraseNoteList out(PhraseNoteList::kEmpty);
    bool longer = false;
    for (auto _ : state)
    {
        longer = !longer;
        model.SetLength(longer ? 6144 : 4096);
        model.Render(out);
        benchmark::DoNotOptimize(out.CountEvents());
    }
}
BENCHMARK(BM_RhythmLabDamagedRefitAndRender)->Unit(benchmark::kMillisecond);

// One bar drawn whole from a layer at the bound of hits: a damaged pattern of a hundred hits in a cycle of a
// tick, every hit drawn. The fuzz target fits its models to a few thousand hits a layer; this is the case
// it leaves to here.
static void BM_RhythmLabDenseBarRender(benchmark::State& state)
{
    SuperRhythm model;
    model.SetLength(1024);
    model.SetCustomPattern(0, DamagedPattern(100, 1, 3), 0);
    model.random_state = {0x1234, 0x5678};
    PhraseNoteList out(PhraseNoteList::kEmpty);
    for (auto _ : state)
    {
        model.Render(out);
        benchmark::DoNotOptimize(out.CountEvents());
    }
    state.counters["hits"] = static_cast<double>(model.layers[0].CountEvents());
}
BENCHMARK(BM_RhythmLabDenseBarRender)->Unit(benchmark::kMillisecond);
