// The morph engine between two 4-bar phrases of 64 notes each over 16 steps, on a track of a C major song:
// notes that stay in place (the generator's default) and notes that move in time on a 1/16 grid, where every
// pairing searches the other phrase. Target: under 2 ms.
#include "generate/generators/PhraseMorph.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int32_t kPhraseLength = 4 * 1024;
constexpr int kPhraseNotes = 64;
constexpr int kSteps = 16;

struct MorphSetUp
{
    Song song;
    Track* track = nullptr;
    std::unique_ptr<PhraseInstance> source;
    std::unique_ptr<PhraseInstance> target;
    std::unique_ptr<PhraseInstance> output;

    MorphSetUp()
    {
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = kPhraseLength * (kSteps + 2);
        slot->chord.SetFromName("C");
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        source = Phrase(0, 0);
        target = Phrase(kPhraseLength * (kSteps + 1), 5);
        output = Phrase(kPhraseLength, -1);
        output->length = kPhraseLength * kSteps;
    }

    // Sixteenth notes over four bars, pitches walking through two octaves; shift changes the walk (and, with
    // time movement, the starts) so that source and target differ. A negative shift: no notes.
    std::unique_ptr<PhraseInstance> Phrase(int32_t start, int shift)
    {
        auto p = std::make_unique<PhraseInstance>();
        p->start = start;
        p->length = kPhraseLength;
        p->definition.length = kPhraseLength;
        p->track = track;
        p->rendered_notes.Clear(kPhraseLength);
        if (shift < 0) return p;
        for (int i = 0; i < kPhraseNotes; ++i)
            p->rendered_notes.AddEventCopy(
                PhraseNoteEvent(i * 64 + (i % 3 == 0 ? shift * 8 : 0), 64, 48 + (i * 7 + shift) % 24, 100));
        return p;
    }
};

void Morph(benchmark::State& state, uint32_t flags)
{
    MorphSetUp setUp;
    for (auto _ : state)
    {
        RandomState random{0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull};
        phrase_morph::MorphPhrase(setUp.output.get(), setUp.source.get(), setUp.target.get(), flags, &random);
        benchmark::DoNotOptimize(setUp.output->definition.notes.CountEvents());
    }
}

void BM_MorphPhraseInPlace(benchmark::State& state)
{
    Morph(state, 0x193FF);
}
BENCHMARK(BM_MorphPhraseInPlace)->Unit(benchmark::kMillisecond);

void BM_MorphPhraseMovingNotes(benchmark::State& state)
{
    Morph(state, 0x8000 | 64 | 0x200 | 0x1000);
}
BENCHMARK(BM_MorphPhraseMovingNotes)->Unit(benchmark::kMillisecond);
} // namespace
