/*
 * Measures how long a song view takes to regenerate its structure view for a large song. The page
 * fixture builds the fragment tree, updates the song's structure, adds the tracks and then
 * attaches a framed view. The benchmark builds that page once, before its loop, so setup stays out
 * of the measured time and each iteration rebuilds from the same unchanged song.
 */
#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIColorManager.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kParts = 40;
constexpr int kLinesPerPart = 4;
constexpr int kTracks = 16;

// A 40-part, 160-line, 16-track composition shown line by line (target: a rebuild under 30 ms).
struct StructureViewPage
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    StandaloneSongViewHost host;
    Song song;
    // Declared last, so it is destroyed first, while the editor, host and song whose addresses it
    // was given still exist.
    std::unique_ptr<SongView> view;

    StructureViewPage()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        song.rootFragment->scale = SongFragment::DefaultScale();
        // 40 parts × 4 lines × 4 slots gives 640 chord slots.
        for (int p = 0; p < kParts; ++p)
        {
            auto* part = new SongFragment;
            song.rootFragment->AddChild(part);
            for (int l = 0; l < kLinesPerPart; ++l)
            {
                auto* line = new SongFragment;
                part->AddChild(line);
                for (int s = 0; s < 4; ++s)
                {
                    auto* slot = new SongFragment;
                    slot->length = 1024;
                    const short intervals[] = {0, 4, 7};
                    slot->chord = BasicChord("maj", 3, intervals);
                    // The roots run 0, 5, 10, 3 over the four slots (the last is 15 % 12), so
                    // neighbouring slots differ but each line repeats the same four chords.
                    slot->chord.root = static_cast<int16_t>((s * 5) % 12);
                    slot->chord.valid = 1;
                    line->AddChild(slot);
                }
            }
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        for (int t = 0; t < kTracks; ++t)
            song.AddTrack(new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false));
        view = std::make_unique<SongView>(&editor, &host);
        view->SetSong(&song);
        view->SetFrame(PRect{0, 0, 1920, 1080});
        view->editing_mode = 5;
    }
};

void BM_SongStructureViewRebuild(benchmark::State& state)
{
    StructureViewPage page;
    for (auto _ : state)
    {
        page.view->fStructureView.RegenerateSongView();
        benchmark::DoNotOptimize(page.view->CountChildren());
    }
}
BENCHMARK(BM_SongStructureViewRebuild)->Unit(benchmark::kMillisecond);
} // namespace
