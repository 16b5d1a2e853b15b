// The song's MIDI export by the number of tracks: 500, 1,000 and 4,000 tracks of one note each. Its cost
// should grow with the tracks and notes, not faster (goal: linear, under 0.5 s at 4,000 tracks).
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
std::unique_ptr<Song> OneNoteTracks(int count)
{
    auto song = std::make_unique<Song>();
    SongFragment* root = song->rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    root->scale.SetMajor();
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    auto* slot = new SongFragment;
    slot->length = 4096;
    slot->chord.SetMajor();
    line->AddChild(slot);
    song->InvalidateAll();
    song->UpdateStructure();
    for (int i = 0; i < count; ++i)
    {
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, song.get(), false);
        track->channel = i % 16;
        song->AddTrack(track);
        auto phrase = std::make_unique<PhraseInstance>();
        phrase->definition.name = "note";
        PhraseNoteEvent note(0, 256, 48 + i % 36, 100);
        note.flags = 0xC000;
        phrase->definition.notes.AddEvent(note);
        phrase->length = phrase->definition.length = phrase->definition.notes.length = 1024;
        track->AddNewPhrase(std::move(phrase), (i % 4) * 1024);
    }
    return song;
}

void BM_SongMIDIExportOneNoteTracks(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::unique_ptr<Song> song = OneNoteTracks(count);
    const std::string path = "/tmp/vq-export-bench-" + std::to_string(::getpid()) + ".mid";
    for (auto _ : state)
        benchmark::DoNotOptimize(song->ExportMIDI(path.c_str(), 0, 0, true));
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SongMIDIExportOneNoteTracks)->Arg(500)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
} // namespace
