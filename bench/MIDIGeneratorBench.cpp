// The local generator's cost per event on the tiny test models. The key/value caches pass from run to run
// by reference, so an event late in a long generation costs about what an early one costs: the counters
// compare events 10-19 with events 1990-1999 of one run.
#include "ai/midigen/MIDIGenModels.h"
#include "ai/midigen/MIDIGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#ifdef VQ_MIDIGEN_MODELS_DIR
namespace
{

void BM_MIDIGeneratorPerEvent(benchmark::State& state)
{
    const std::string dir = VQ_MIDIGEN_MODELS_DIR;
    // Constant logits that never end the sequence: every event is a full eight-token note.
    MIDIGenModels* models =
        LoadMIDIGenModels((dir + "/base.ort").c_str(), (dir + "/bias_note.ort").c_str(), nullptr);
    MIDITokenizer tokenizer;
    constexpr size_t kEvents = 2000;
    double early = 0, late = 0;
    for (auto _ : state)
    {
        MIDIGenerator generator(models->base, models->token, models->memory, tokenizer);
        std::mt19937 rng(1);
        std::vector<std::chrono::steady_clock::time_point> at;
        at.reserve(kEvents + 1);
        at.push_back(std::chrono::steady_clock::now());
        generator.Generate({}, 1.0f, 0.98f, 10, {}, rng,
                           [&](const std::vector<int64_t>&, int32_t)
                           {
                               at.push_back(std::chrono::steady_clock::now());
                               return at.size() <= kEvents;
                           });
        auto span = [&](size_t from)
        { return std::chrono::duration<double, std::milli>(at[from + 10] - at[from]).count() / 10; };
        early += span(10);
        late += span(kEvents - 10);
    }
    state.counters["ms_per_event_at_10"] = early / static_cast<double>(state.iterations());
    state.counters["ms_per_event_at_2000"] = late / static_cast<double>(state.iterations());
    UnloadMIDIGenModels();
}
BENCHMARK(BM_MIDIGeneratorPerEvent)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
#endif
