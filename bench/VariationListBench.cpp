// The variation and scene work the window thread does on a click: refilling a list of 30 variations with
// their parameter panels (goal: under 10 ms), and recalling a scene with every setting over 64 tracks (goal:
// under 1 ms).
#include "editor/inspectors/VariationListRows.h"
#include "generate/variations/VariationDB.h"
#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/SongScenes.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIList.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kBenchVariations = 30;
constexpr int kBenchSceneTracks = 64;

void BM_VariationListRefill(benchmark::State& state)
{
    static VariationDB library(nullptr);
    const char* names[] = {"Swing", "Humanize", "Velocity Generator", "Quantize", "Strumming", "Transpose"};
    std::vector<std::unique_ptr<PhraseController>> chain;
    std::vector<PhraseController*> controllers;
    for (int i = 0; i < kBenchVariations; ++i)
        if (std::unique_ptr<PhraseController> variation = library.FindVariation(names[i % 6]))
        {
            controllers.push_back(variation.get());
            chain.push_back(std::move(variation));
        }
    UIList list(UIL_SINGLE_SELECTION);
    for (auto _ : state)
    {
        AddVariationListItems(nullptr, &list, controllers, 3, true, {});
        benchmark::DoNotOptimize(list.CountItems());
    }
}
BENCHMARK(BM_VariationListRefill)->Unit(benchmark::kMillisecond);

void BM_SceneRecallOver64Tracks(benchmark::State& state)
{
    Song song;
    song.rootFragment->tempo = 120;
    for (int t = 0; t < kBenchSceneTracks; ++t)
    {
        auto* track = new Track(Track::kTypeMIDI, t + 1, nullptr, &song, false, 0);
        auto expression = std::make_unique<PhraseController>();
        expression->name = "Expression";
        expression->AddParameter().value = 0.5f;
        track->InsertProcessor(expression.release(), -1);
        song.AddTrack(track);
    }
    SongScenes scenes;
    scenes.Store(0, song, scene_setting::kAll, 120);
    for (auto _ : state)
        benchmark::DoNotOptimize(scenes.Recall(0, song, scene_setting::kAll).tempo);
}
BENCHMARK(BM_SceneRecallOver64Tracks)->Unit(benchmark::kMicrosecond);
} // namespace
