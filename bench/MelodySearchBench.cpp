// The melody search over 64 events (four bars of sixteenths) under tight interval rules: only seconds up and
// down, the step back after a leap, a climax an octave and a third above the first note and a fixed last
// note. Each run is the "Melody Generator" callback with a new seed. The second benchmark asks for a path
// that does not exist (the last note out of reach), which the search's visit bound must end. Target: under
// 5 ms each.
#include "framework/PRandom.h"
#include "generate/generators/GeneratorSetups.h"
#include "generate/generators/MelodyGenerator.h"
#include "generate/generators/MelodySearch.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kEvents = 64;
constexpr int32_t kSixteenth = 64;

void RunTightMelody(benchmark::State& state, int lastNoteChoice)
{
    PhraseController controller;
    InitializeMelodyGenerator(controller);
    controller.SetParamValueByKey("allowedmotion",
                                  static_cast<float>((1 << 1) | (1 << 2) | (1 << 13) | (1 << 14)));
    controller.SetParamValueByKey("afterleap", 0);
    controller.SetParamValueByKey("climax", 10);
    controller.SetParamValueByKey("lastnote", static_cast<float>(lastNoteChoice));
    PhraseInstance instance;
    instance.length = kEvents * kSixteenth;
    instance.definition.length = instance.length;
    instance.definition.rhythm.length = instance.length;
    for (int i = 0; i < kEvents; ++i)
        instance.definition.rhythm.AddEvent(PhraseNoteEvent(i * kSixteenth, kSixteenth, 60, 100));
    RenderContext context;
    context.Reset();
    uint64_t seed = 1;
    for (auto _ : state)
    {
        controller.ParameterAt(1)->random_state = {0x9E3779B97F4A7C15ull * seed,
                                                   0xD1B54A32D192ED03ull + seed};
        ++seed;
        RunMelodyGenerator(controller, RunTarget{&instance, nullptr}, context);
        benchmark::DoNotOptimize(instance.definition.notes.events.CountItems());
    }
}

void BM_MelodySearchTightRules(benchmark::State& state)
{
    RunTightMelody(state, 3);
}
BENCHMARK(BM_MelodySearchTightRules)->Unit(benchmark::kMillisecond);

// Entry 88 of "lastnote" is MIDI note 94: out of the range, unreachable by seconds.
void BM_MelodySearchNoPath(benchmark::State& state)
{
    RunTightMelody(state, 88);
}
BENCHMARK(BM_MelodySearchNoPath)->Unit(benchmark::kMillisecond);
} // namespace
