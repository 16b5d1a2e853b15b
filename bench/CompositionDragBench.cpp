// What the Drag button writes before the drag starts, for a composition of 200 bars and 16 tracks (eight
// notes a bar on every track): a new file in the drag folder, the composition exported into it as a Standard
// MIDI File, and the file removed again as after a drop. Goal: under 50 ms.
#include "tests/model/song/LargeSong.h"

#include "framework/DragFiles.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace
{

// The large song's phrases as the renderer leaves them: eight pitched notes a bar.
void RenderLargeSong(Song& song)
{
    for (int t = 0; t < song.GetTrackCount(); ++t)
        for (PhraseInstance* phrase : song.GetTrack(t)->phrases)
        {
            PhraseNoteList notes(PhraseNoteList::kEmpty);
            notes.length = large_song::kBar;
            for (int n = 0; n < 8; ++n)
                notes.AddEvent(PhraseNoteEvent(n * 128, 120, 48 + t + n * 2, 100));
            phrase->rendered_notes = notes;
        }
}

void BM_CompositionDragFileWrite(benchmark::State& state)
{
    Song song;
    large_song::Build(song);
    song.SetName("Large Song");
    RenderLargeSong(song);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        const std::string name = std::string("Velquor-") + song.name.String();
        const std::string path = drag_files::NewFilePath(name.c_str(), ".mid");
        if (path.empty() || song.ExportMIDI(path.c_str(), 0, 0, true, false) != 0)
        {
            state.SkipWithError("the composition could not be written for the drag");
            break;
        }
        state.PauseTiming();
        std::error_code error;
        bytes = static_cast<int64_t>(std::filesystem::file_size(path, error));
        state.ResumeTiming();
        drag_files::Remove(path);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CompositionDragFileWrite)->Unit(benchmark::kMillisecond);

} // namespace
