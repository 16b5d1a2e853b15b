// The song on the audio path: a 200-bar 4/4 song of 16 tracks played block by block through
// Song::RenderRange, as the real-time renderer asks for it. 512-sample blocks at 48 kHz and 120 BPM cover 512
// / 48000 s × 2 quarters/s × 256 ticks = 5.4613 ticks; the position keeps its fraction and each block asks
// for [floor(pos), floor(pos + len)). Regeneration happens before timing (the first render), so the timed
// loop is what a block costs once the notes exist.
//
// Each block is timed on its own with std::chrono over all iterations; the counters report the worst and the
// median block, and both as a share of the block's real-time budget (512 / 48000 s = 10.67 ms).
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kBars = 200;
constexpr int kBarsPerLine = 4;
constexpr int kTracks = 16;
constexpr int32_t kTicksPerBar = 1024;
constexpr double kBlockSeconds = 512.0 / 48000.0;
constexpr double kTicksPerBlock = kBlockSeconds * 2.0 * 256.0; // 120 BPM: two quarters a second

void BuildStructure(Song& song)
{
    SongFragment* root = song.rootFragment;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    for (int bar = 0; bar < kBars; bar += kBarsPerLine)
    {
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < kBarsPerLine; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = kTicksPerBar;
            line->AddChild(slot);
        }
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
}

// One phrase per bar on every track: eighth notes on melodic tracks, a denser pattern with chords on some.
void AddTracks(Song& song)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pitch(40, 84);
    for (int t = 0; t < kTracks; ++t)
    {
        auto* track = new Track(t == 9 ? Track::kTypePercussion : Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        track->SetChannel(t);
        const int notesPerBar = t % 4 == 0 ? 16 : 8;
        const int voices = t % 3 == 0 ? 3 : 1;
        for (int bar = 0; bar < kBars; ++bar)
        {
            PhraseDef def;
            def.name = "Bar";
            def.length = kTicksPerBar;
            def.notes.length = kTicksPerBar;
            auto p = std::make_unique<PhraseInstance>(&def);
            const int32_t step = kTicksPerBar / notesPerBar;
            for (int n = 0; n < notesPerBar; ++n)
                for (int v = 0; v < voices; ++v)
                {
                    PhraseNoteEvent note(n * step, step - 8, pitch(random), 100);
                    note.expr = 0.8f;
                    p->definition.notes.AddEvent(note);
                }
            p->definition.notes.SortEvents();
            p->start = bar * kTicksPerBar;
            p->track = track;
            p->id = song.nextPhraseId++;
            track->phrases.AddItem(p.release());
        }
        track->MarkAllDirty(true);
    }
}

void SongRenderBlocks(benchmark::State& state)
{
    Song song;
    BuildStructure(song);
    AddTracks(song);
    song.RenderPhrases(); // regeneration, not timed

    const int32_t songEnd = kBars * kTicksPerBar;
    std::vector<double> blockMicros;
    blockMicros.reserve(3 * (static_cast<size_t>(songEnd / kTicksPerBlock) + 2));
    int64_t events = 0;
    for (auto _ : state)
    {
        for (double pos = 0.0; pos < songEnd; pos += kTicksPerBlock)
        {
            const auto start = static_cast<int32_t>(std::floor(pos));
            const auto end = static_cast<int32_t>(std::floor(pos + kTicksPerBlock));
            const auto before = std::chrono::steady_clock::now();
            const int32_t collected = song.RenderRange(start, end, 0);
            const auto after = std::chrono::steady_clock::now();
            events += collected;
            blockMicros.push_back(std::chrono::duration<double, std::micro>(after - before).count());
        }
        benchmark::DoNotOptimize(events);
    }

    std::vector<double> sorted = blockMicros;
    std::sort(sorted.begin(), sorted.end());
    const double budgetMicros = kBlockSeconds * 1e6;
    const double worst = sorted.back();
    const double median = sorted[sorted.size() / 2];
    state.counters["blocks"] = static_cast<double>(sorted.size());
    state.counters["worst_us"] = worst;
    state.counters["median_us"] = median;
    state.counters["p999_us"] = sorted[std::min(sorted.size() - 1, sorted.size() * 999 / 1000)];
    state.counters["worst_budget_pct"] = 100.0 * worst / budgetMicros;
    state.counters["median_budget_pct"] = 100.0 * median / budgetMicros;
}
BENCHMARK(SongRenderBlocks)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
