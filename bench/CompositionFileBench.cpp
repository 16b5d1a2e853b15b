// Saving and loading a composition of 200 bars and 16 tracks: 25 parts of one line of eight 4/4 bars, a
// chord per bar, and on every track one phrase of eight notes per bar, every fourth a linked copy.
#include "framework/PBuffer.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{
constexpr int kBars = 200;
constexpr int kBarsPerPart = 8;
constexpr int kTracks = 16;
constexpr int32_t kBar = 1024;

void BuildSong(Song& song)
{
    SongFragment* root = song.rootFragment;
    root->tempo = 120.0f;
    for (int p = 0; p < kBars / kBarsPerPart; ++p)
    {
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int b = 0; b < kBarsPerPart; ++b)
        {
            auto* slot = new SongFragment;
            slot->length = kBar;
            slot->chord.SetTriad((b * 7) % 12, b % 3 == 1);
            line->AddChild(slot);
        }
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();

    for (int t = 0; t < kTracks; ++t)
    {
        auto* track =
            new Track(t % 4 == 3 ? Track::kTypePercussion : Track::kTypeMIDI, 0, nullptr, &song, false);
        track->SetName(("Track " + std::to_string(t + 1)).c_str());
        song.AddTrack(track);
        PhraseInstance* source = nullptr;
        for (int bar = 0; bar < kBars; ++bar)
        {
            PhraseDef def;
            def.name = "Phrase";
            def.length = kBar;
            def.notes.length = kBar;
            for (int n = 0; n < 8; ++n)
            {
                PhraseNoteEvent& note = def.notes.AddEvent();
                note.start = n * 128;
                note.length = 120;
                note.note_index = static_cast<int8_t>(n % 3);
                note.flags = 0x1;
            }
            auto phrase = std::make_unique<PhraseInstance>(&def);
            phrase->start = bar * kBar;
            phrase->track = track;
            phrase->id = song.nextPhraseId++;
            if (bar % 4 == 0)
                source = phrase.get();
            else if (bar % 4 == 3)
                phrase->source = source;
            track->phrases.AddItem(phrase.release());
        }
    }
}

std::string TemporaryPath()
{
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vq-bench-" +
           std::to_string(::getpid()) + ".vqCOMP";
}

void InstallCompanions()
{
    static const bool installed = []
    {
        InstallPhraseDefCompanion();
        InstallPhraseInstanceCompanion();
        return true;
    }();
    (void)installed;
}

void BM_CompositionSave(benchmark::State& state)
{
    InstallCompanions();
    Song song;
    BuildSong(song);
    const std::string path = TemporaryPath();
    for (auto _ : state)
        if (song.Save(path.c_str()) != 0) state.SkipWithError("save failed");
    PBuffer file;
    if (file.ReadFile(path.c_str()) == 0) state.counters["file_bytes"] = file.Capacity();
    std::remove(path.c_str());
}
BENCHMARK(BM_CompositionSave)->Unit(benchmark::kMillisecond);

void BM_CompositionLoad(benchmark::State& state)
{
    InstallCompanions();
    Song song;
    BuildSong(song);
    const std::string path = TemporaryPath();
    if (song.Save(path.c_str()) != 0) state.SkipWithError("save failed");
    for (auto _ : state)
    {
        Song loaded;
        if (loaded.Load(path.c_str()) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.tracks.CountItems());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_CompositionLoad)->Unit(benchmark::kMillisecond);

// What the editor's Save followed by an Open costs; the goal is under 50 ms.
void BM_CompositionSaveAndLoad(benchmark::State& state)
{
    InstallCompanions();
    Song song;
    BuildSong(song);
    const std::string path = TemporaryPath();
    for (auto _ : state)
    {
        if (song.Save(path.c_str()) != 0) state.SkipWithError("save failed");
        Song loaded;
        if (loaded.Load(path.c_str()) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.tracks.CountItems());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_CompositionSaveAndLoad)->Unit(benchmark::kMillisecond);

void BM_CompositionFlatten(benchmark::State& state)
{
    InstallCompanions();
    Song song;
    BuildSong(song);
    for (auto _ : state)
    {
        PBuffer out;
        song.FlattenBinary(&out);
        benchmark::DoNotOptimize(out.Length());
        state.counters["body_bytes"] = out.Length();
    }
}
BENCHMARK(BM_CompositionFlatten)->Unit(benchmark::kMillisecond);
} // namespace
