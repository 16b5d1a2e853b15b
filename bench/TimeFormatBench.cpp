// A song position printed in each of the sixteen time formats into a caller's buffer, as the timecode views
// do on every cursor move while the song plays: well under a microsecond each, with no allocation.
#include "editor/timeline/TimeFormat.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kTimeFormatCodes[] = {0, 1, 20, 2, 3, 21, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Sixteen bars with a tempo and a signature change, so the conversions walk a real tempo map.
std::unique_ptr<Song> TimeFormatSong()
{
    auto song = std::make_unique<Song>();
    song->outputSampleRate = 48000;
    SongFragment* root = song->rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < 16; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = i >= 8 ? 768 : 1024;
        if (i == 4) slot->tempo = 96.0f;
        if (i == 8) slot->signature = TimeSignature(3, 4);
        line->AddChild(slot);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    return song;
}

void BM_FormatSongPosition(benchmark::State& state)
{
    const auto song = TimeFormatSong();
    const int format = kTimeFormatCodes[state.range(0)];
    const SongPositionContext context{song.get(), 2, 48000};
    char text[kSongPositionTextSize];
    int position = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FormatSongPosition(text, position, format, context));
        position = (position + 997) % 14000;
    }
    state.SetLabel(text);
}
BENCHMARK(BM_FormatSongPosition)->DenseRange(0, 15);
} // namespace
