// The first render after a song opens: every track is dirty and every phrase resolves its chord, scale and
// absolute notes against the song's harmony. 16 tracks of four-bar phrases over songs of 200, 800 and 3,200
// bars of 4/4 with one chord per bar and a scale change every eight bars. The work should grow with the
// length of the song, not with its square. Target: 3,200 bars under 0.5 s.
#include "ArpeggioSong.h"
#include "framework/BulkStorage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using arpeggio_song::kBarsPerPhrase;
using arpeggio_song::kTracks;
using arpeggio_song::LongSong;

// FNV-1a over what the render decides of every note (both lists of every phrase of every track), so that a
// change made for speed shows at once in the label if it changes a single note.
class NoteFingerprint
{
public:
    void Add(int64_t value)
    {
        for (int i = 0; i < 8; ++i)
        {
            fHash ^= static_cast<uint64_t>(value >> (8 * i)) & 0xFF;
            fHash *= 0x100000001B3ULL;
        }
    }
    void Add(const PhraseNoteList& list)
    {
        Add(list.CountEvents());
        for (const PhraseNoteEvent& note : list.events)
        {
            Add(note.start);
            Add(note.length);
            Add(note.flags);
            Add(note.note_rendered);
            Add(note.note_index);
            Add(note.note_class);
            Add(note.class_index);
            Add(note.level);
            Add(static_cast<int64_t>(note.expr * 1000.0f));
        }
    }
    uint64_t Value() const { return fHash; }

private:
    uint64_t fHash = 0xCBF29CE484222325ULL;
};

uint64_t RenderedNotesFingerprint(const Song& song)
{
    NoteFingerprint fingerprint;
    for (const Track* track : song.tracks)
        for (const PhraseInstance* p : track->phrases)
        {
            fingerprint.Add(p->start);
            fingerprint.Add(p->rendered_lowest);
            fingerprint.Add(p->rendered_highest);
            fingerprint.Add(p->rendered_notes);
            fingerprint.Add(p->edit_notes);
        }
    return fingerprint.Value();
}

void FirstRenderAfterOpen(benchmark::State& state)
{
    const int bars = static_cast<int>(state.range(0));
    uint64_t fingerprint = 0;
    size_t noteBytes = 0;
    size_t chunks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Song> song = LongSong(bars);
        state.ResumeTiming();
        benchmark::DoNotOptimize(song->RenderPhrases());
        state.PauseTiming();
        fingerprint = RenderedNotesFingerprint(*song);
        noteBytes = BulkStorage::HeldBytes();
        chunks = BulkStorage::MappedChunks();
        song.reset();
        state.ResumeTiming();
    }
    char label[32];
    std::snprintf(label, sizeof label, "notes %016llx", static_cast<unsigned long long>(fingerprint));
    state.SetLabel(label);
    state.counters["bars"] = bars;
    state.counters["phrases"] = kTracks * (bars / kBarsPerPhrase);
    // The notes' memory after the render, and how much of it lies in huge-page chunks.
    state.counters["note_MB"] = static_cast<double>(noteBytes) / 1e6;
    state.counters["chunk_MB"] = static_cast<double>(chunks * 2);
}
BENCHMARK(FirstRenderAfterOpen)->Arg(200)->Arg(800)->Arg(3200)->Unit(benchmark::kMillisecond);
} // namespace
