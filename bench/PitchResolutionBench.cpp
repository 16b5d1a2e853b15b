// Pitch resolution of a 16-bar phrase of 1,000 notes of mixed kinds: once over the whole phrase (what a
// regeneration costs), and window by window as a renderer that walks the phrase in 10 ms blocks at 120 BPM
// would ask for it (256 ticks per quarter at 2 quarters a second: 5.12 ticks a window, 3,200 windows).
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kBars = 16;
constexpr int kTicksPerBar = 1024;
constexpr int kPhraseTicks = kBars * kTicksPerBar;
constexpr int kNoteCount = 1'000;
constexpr double kTicksPerWindow = 256.0 * 2.0 * 0.010; // 120 BPM, 10 ms

using Note = PhraseNoteEvent;

std::unique_ptr<PhraseInstance> MakePhrase()
{
    auto instance = std::make_unique<PhraseInstance>();
    instance->rendered_notes.Clear(kPhraseTicks);
    instance->transpose_mode = PhraseInstance::kTransposePhrase;
    instance->transpose_amount = 3;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> index(-4, 6);
    std::uniform_int_distribution<int> offset(-2, 2);
    const std::array<uint32_t, 7> kinds = {Note::kChordTone,
                                           Note::kChordTone | Note::kFromTop,
                                           Note::kScaleDegree,
                                           Note::kScaleDegree | Note::kSnapToScale,
                                           Note::kBass,
                                           Note::kAbsoluteNote,
                                           Note::kChordTone | Note::kNonExistent};
    for (int i = 0; i < kNoteCount; ++i)
    {
        Note note;
        note.start = i * kPhraseTicks / kNoteCount;
        note.length = 64;
        note.flags = kinds[static_cast<size_t>(i) % kinds.size()];
        note.note_index =
            static_cast<int8_t>(note.flags == Note::kAbsoluteNote ? 60 + i % 12 : index(random));
        note.steps = static_cast<int8_t>(i % 3 == 0 ? offset(random) : 0);
        note.semi = static_cast<int8_t>(i % 5 == 0 ? offset(random) : 0);
        note.oct = static_cast<int8_t>(i % 7 == 0 ? offset(random) : 0);
        instance->rendered_notes.AddEvent(note);
    }
    return instance;
}

struct Harmony
{
    Scale scale{"Major", 0, nullptr};
    BasicChord chord;
    Harmony()
    {
        const short seventh[] = {0, 4, 7, 10};
        chord = BasicChord("Dominant 7th", 4, seventh);
        chord.root = 7;
        chord.CalculateNotes(&scale);
    }
};

void BM_ResolveWholePhrase(benchmark::State& state)
{
    auto instance = MakePhrase();
    const Harmony harmony;
    for (auto _ : state)
    {
        instance->CalculateNotePitches(0, kPhraseTicks, &harmony.chord, &harmony.scale, true, false, false);
        benchmark::DoNotOptimize(instance->rendered_notes.events.begin());
    }
    state.SetItemsProcessed(state.iterations() * kNoteCount);
}
BENCHMARK(BM_ResolveWholePhrase)->Unit(benchmark::kMicrosecond);

// Every 10 ms window of the 16 bars in turn; one iteration is the whole walk, the counter gives a window.
void BM_ResolvePerTenMillisecondWindow(benchmark::State& state)
{
    auto instance = MakePhrase();
    const Harmony harmony;
    int windows = 0;
    for (auto _ : state)
    {
        windows = 0;
        for (int k = 0;; ++k)
        {
            const int from = static_cast<int>(k * kTicksPerWindow);
            if (from >= kPhraseTicks) break;
            const int to = static_cast<int>((k + 1) * kTicksPerWindow);
            instance->CalculateNotePitches(from, to - from, &harmony.chord, &harmony.scale, true, false,
                                           false);
            ++windows;
        }
        benchmark::DoNotOptimize(instance->rendered_notes.events.begin());
    }
    state.counters["windows"] = windows;
    state.counters["per_window"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * windows,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResolvePerTenMillisecondWindow)->Unit(benchmark::kMillisecond);

// One event resolved alone, as the editors and the magnet ask for it.
void BM_CalculatePitchSingle(benchmark::State& state)
{
    auto instance = MakePhrase();
    Harmony harmony;
    std::vector<Note> notes(instance->rendered_notes.events.begin(), instance->rendered_notes.events.end());
    size_t i = 0;
    for (auto _ : state)
    {
        Note& note = notes[i++ % notes.size()];
        benchmark::DoNotOptimize(note.CalculatePitch(&harmony.chord, &harmony.scale, true, false,
                                                     PhraseInstance::kTransposePhrase, 3, false));
    }
}
BENCHMARK(BM_CalculatePitchSingle);
} // namespace
