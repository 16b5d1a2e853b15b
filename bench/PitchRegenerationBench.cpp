// Regenerating every pitch phrase of a 200-bar 4/4 song of 16 tracks: each track holds 50 four-bar phrases of
// the pitch generators that have an algorithm, in turn, each with the rhythm controller the registry gives
// it, over a C, Am, F, G7 progression of the master track. Each phrase regenerates in its track's context, so
// the timed loop is the rhythm and note generators' work, the track context and the pitch resolution. Target:
// under 100 ms.
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/GeneratorRegistry.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kBars = 200;
constexpr int kBarsPerPhrase = 4;
constexpr int kTracks = 16;
constexpr int32_t kTicksPerBar = 1024;

BasicChord ChordOfBar(int bar)
{
    struct Row
    {
        int root;
        std::vector<short> intervals;
    };
    static const Row kProgression[] = {{0, {0, 4, 7}}, {9, {0, 3, 7}}, {5, {0, 4, 7}}, {7, {0, 4, 7, 10}}};
    const Row& row = kProgression[bar % 4];
    BasicChord chord("chord", static_cast<int>(row.intervals.size()), row.intervals.data());
    chord.SetRoot(row.root);
    return chord;
}

void BuildStructure(Song& song)
{
    SongFragment* root = song.rootFragment;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    for (int bar = 0; bar < kBars; bar += kBarsPerPhrase)
    {
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < kBarsPerPhrase; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = kTicksPerBar;
            slot->chord = ChordOfBar(bar + i);
            line->AddChild(slot);
        }
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
}

std::vector<const BuiltInGenerator*> PitchGeneratorsWithAlgorithms()
{
    std::vector<const BuiltInGenerator*> found;
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (!generator.rhythm && BuildGeneratorDef(generator)->note_generator->callback != nullptr)
            found.push_back(&generator);
    return found;
}

void AddPitchTracks(Song& song)
{
    const std::vector<const BuiltInGenerator*> generators = PitchGeneratorsWithAlgorithms();
    int serial = 0;
    for (int t = 0; t < kTracks; ++t)
    {
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        for (int bar = 0; bar < kBars; bar += kBarsPerPhrase)
        {
            std::unique_ptr<PhraseDef> def =
                BuildGeneratorDef(*generators[static_cast<size_t>(serial++) % generators.size()]);
            def->length = kBarsPerPhrase * kTicksPerBar;
            auto p = std::make_unique<PhraseInstance>(def.get());
            p->start = bar * kTicksPerBar;
            p->track = track;
            p->id = song.nextPhraseId++;
            track->phrases.AddItem(p.release());
        }
        track->MarkAllDirty(true);
    }
}

void RegeneratePitchPhrases(benchmark::State& state)
{
    RegisterPhraseBuiltIns();
    Song song;
    BuildStructure(song);
    AddPitchTracks(song);
    song.RenderPhrases(); // seeds every random state, not timed

    int64_t notes = 0;
    for (auto _ : state)
    {
        for (Track* track : song.tracks)
            for (PhraseInstance* p : track->phrases)
            {
                p->definition.flags |= PhraseDef::kRegenerate;
                p->Regenerate(nullptr);
                notes += p->rendered_notes.CountEvents();
            }
        benchmark::DoNotOptimize(notes);
    }
    state.counters["phrases"] = kTracks * (kBars / kBarsPerPhrase);
    state.counters["generators"] = static_cast<double>(PitchGeneratorsWithAlgorithms().size());
    state.counters["notes_per_pass"] =
        static_cast<double>(notes) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(RegeneratePitchPhrases)->Unit(benchmark::kMillisecond);
} // namespace
