// Regenerating every rhythm phrase of a 200-bar 4/4 song of 16 tracks: each track holds 50 four-bar phrases
// whose rhythm comes from a rhythm generator (all 17 in turn, "Follow Track" reading the first track) and
// whose notes from "Dummy". The song is rendered once before timing, so a followed track is up to date and
// the timed loop is the generators' own work plus the phrase regeneration around them. Target: under 50 ms.
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kBars = 200;
constexpr int kBarsPerPhrase = 4;
constexpr int kTracks = 16;
constexpr int32_t kTicksPerBar = 1024;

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
            line->AddChild(slot);
        }
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
}

void AddRhythmTracks(Song& song)
{
    const int32_t generators = CountGeneratorList();
    int32_t followed = 0;
    int serial = 0;
    for (int t = 0; t < kTracks; ++t)
    {
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        if (t == 0) followed = track->id;
        for (int bar = 0; bar < kBars; bar += kBarsPerPhrase)
        {
            PhraseDef def;
            def.name = kDummyName;
            def.length = kBarsPerPhrase * kTicksPerBar;
            def.notes.length = def.length;
            def.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
            def.note_generator = std::make_unique<PhraseController>();
            InitDummy(*def.note_generator);
            // The first track never follows itself, so it stays the source the others read.
            const PhraseDef* generator =
                GeneratorListAt(t == 0 ? serial % (generators - 1) : serial % generators);
            def.rhythm_generator = CreateRhythmController(generator->name.String());
            if (def.rhythm_generator->flags & 0x8000)
                def.rhythm_generator->ParameterAt(0)->int_value = followed;
            ++serial;
            auto p = std::make_unique<PhraseInstance>(&def);
            p->start = bar * kTicksPerBar;
            p->track = track;
            p->id = song.nextPhraseId++;
            track->phrases.AddItem(p.release());
        }
        track->MarkAllDirty(true);
    }
}

void RegenerateRhythmPhrases(benchmark::State& state)
{
    RegisterPhraseBuiltIns();
    Song song;
    BuildStructure(song);
    AddRhythmTracks(song);
    song.RenderPhrases(); // brings every track up to date, not timed

    RenderContext context;
    int64_t events = 0;
    for (auto _ : state)
    {
        for (Track* track : song.tracks)
            for (PhraseInstance* p : track->phrases)
            {
                p->definition.flags |= PhraseDef::kRegenerate;
                p->Regenerate(&context);
                events += p->definition.notes.CountEvents();
            }
        benchmark::DoNotOptimize(events);
    }
    state.counters["phrases"] = kTracks * (kBars / kBarsPerPhrase);
    state.counters["notes_per_pass"] =
        static_cast<double>(events) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(RegenerateRhythmPhrases)->Unit(benchmark::kMillisecond);
} // namespace
