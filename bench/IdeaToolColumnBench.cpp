#include "editor/TESKEditor.h"
#include "editor/songview/IdeaToolColumn.h"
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
constexpr int kIdeaTracks = 16;

// A song of one part of four bars and 16 instrument and percussion tracks, shown in the Idea Tool mode.
struct IdeaToolPage
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    StandaloneSongViewHost host;
    Song song;
    std::unique_ptr<SongView> view;

    IdeaToolPage()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        song.rootFragment->scale = SongFragment::DefaultScale();
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int s = 0; s < 4; ++s)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        for (int t = 0; t < kIdeaTracks; ++t)
        {
            auto* track = new Track(t % 4 == 1 ? Track::kTypePercussion : Track::kTypeMIDI,
                                    song.nextTrackId++, nullptr, &song, false);
            track->laneHeight = 120;
            song.AddTrack(track);
        }
        view = std::make_unique<SongView>(&editor, &host);
        view->SetSong(&song);
        view->editing_mode = 4;
        view->idea_column_width = 820;
        view->SetFrame(PRect{0, 0, 1920, 1080});
    }
};

// Goal: the column's panels for 16 tracks are rebuilt in under 16 ms (one frame).
void BM_IdeaToolColumnRebuild(benchmark::State& state)
{
    IdeaToolPage page;
    for (auto _ : state)
    {
        page.view->RebuildLayout();
        benchmark::DoNotOptimize(page.view->idea_tool.get());
    }
}
BENCHMARK(BM_IdeaToolColumnRebuild)->Unit(benchmark::kMillisecond);
} // namespace
