// A dropped MIDI file's detected chords entering its one line: a chord a beat over 2,000 bars of 4/4 (8,000
// slots) into a song of one part and one line, as the drop preview builds it, then the structure's update.
// Target: under 50 ms (each insertion's cost must not grow with the slots already in the line).
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr int kBeats = 8000;
constexpr int32_t kTicksPerBeat = 256;

void BM_EightThousandChordsIntoOneLine(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto song = std::make_unique<Song>();
        song->rootFragment->signature = TimeSignature::FourFour();
        auto* part = new SongFragment;
        song->rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* placeholder = new SongFragment;
        placeholder->length = kBeats * kTicksPerBeat;
        line->AddChild(placeholder);
        song->SetStructureChanged(true);
        song->UpdateStructure();
        std::vector<std::pair<int32_t, SongFragment*>> slots;
        slots.reserve(kBeats);
        for (int beat = 0; beat < kBeats; ++beat)
        {
            auto* slot = new SongFragment;
            slot->level = 3;
            slot->length = kTicksPerBeat;
            slot->chord.SetFromName(beat % 2 == 0 ? "C" : "G7");
            slots.emplace_back(beat * kTicksPerBeat, slot);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(song->InsertFragmentsAt(slots));
        song->UpdateStructure();
        state.PauseTiming();
        song.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EightThousandChordsIntoOneLine)->Unit(benchmark::kMillisecond);
} // namespace
