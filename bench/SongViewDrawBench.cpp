#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIColorManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int kTracks = 16;
constexpr int kBars = 200;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A 16-track, 200-bar composition in a song view that fills a 1920 × 1080 window.
struct SongViewPage
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    StandaloneSongViewHost host;
    Song song;
    std::unique_ptr<SongView> view;
    PDrawSurface surface;

    SongViewPage()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        song.rootFragment->scale = SongFragment::DefaultScale();
        for (int p = 0; p < 4; ++p)
        {
            auto* part = new SongFragment;
            song.rootFragment->AddChild(part);
            for (int l = 0; l < kBars / 4 / 4; ++l)
            {
                auto* line = new SongFragment;
                part->AddChild(line);
                for (int s = 0; s < 4; ++s)
                {
                    auto* slot = new SongFragment;
                    slot->length = 1024;
                    const short intervals[] = {0, 4, 7};
                    slot->chord = BasicChord("maj", 3, intervals);
                    slot->chord.root = static_cast<int16_t>((s * 5) % 12);
                    slot->chord.valid = 1;
                    line->AddChild(slot);
                }
            }
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        for (int t = 0; t < kTracks; ++t)
        {
            auto* track = new Track(t % 5 == 1 ? Track::kTypePercussion : Track::kTypeMIDI,
                                    song.nextTrackId++, nullptr, &song, false);
            track->laneHeight = 80;
            song.AddTrack(track);
        }
        view = std::make_unique<SongView>(&editor, &host);
        view->pixels_per_beat = 16;
        view->SetSong(&song);
        view->SetFrame(PRect{0, 0, kWidth, kHeight});
        surface.InitFromRect(PRect{0, 0, kWidth, kHeight});
    }
};

void BM_SongViewFullRedraw(benchmark::State& state)
{
    SongViewPage page;
    for (auto _ : state)
    {
        page.view->Draw(&page.surface);
        benchmark::DoNotOptimize(page.surface.Pixels());
    }
}
BENCHMARK(BM_SongViewFullRedraw)->Unit(benchmark::kMillisecond);

// One wheel step: the view scrolls 40 pixels down and back, and repaints.
void BM_SongViewScrollStep(benchmark::State& state)
{
    SongViewPage page;
    float y = 0;
    for (auto _ : state)
    {
        y = y == 0 ? 40 : 0;
        page.view->SetContentScroll(PPoint{0, y}, false);
        page.view->Draw(&page.surface);
        benchmark::DoNotOptimize(page.surface.Pixels());
    }
}
BENCHMARK(BM_SongViewScrollStep)->Unit(benchmark::kMillisecond);

// The geometry pass after a small edit: one track's height changes.
void BM_SongViewUpdateLayoutAfterEdit(benchmark::State& state)
{
    SongViewPage page;
    Track* track = page.song.GetTrack(3);
    for (auto _ : state)
    {
        track->laneHeight = track->laneHeight == 80 ? 96 : 80;
        page.view->UpdateLayout(false);
    }
}
BENCHMARK(BM_SongViewUpdateLayoutAfterEdit)->Unit(benchmark::kMicrosecond);

// The pointer's spot at the given move: mostly over the lanes, now and then over the rows at the top and
// the header column.
PPoint PointerSpot(int move)
{
    const auto x = static_cast<float>(move % 7 == 0 ? 40 : 300 + (move * 37) % 1500);
    const auto y =
        static_cast<float>(move % 5 == 0 ? 4 + (move * 11) % 120 : 60 + (move * 53) % (kHeight - 80));
    return PPoint{x, y};
}

// One pointer move until the view's hover has followed it (the goal: under 1 ms): the lanes' own hover and
// the pointer's shape for the spot. The moves cross from lane to lane and along them, over the pinned rows at
// the top and the header column now and then.
void BM_SongViewPointerMoveHover(benchmark::State& state)
{
    SongViewPage page;
    int move = 0;
    for (auto _ : state)
    {
        ++move;
        const PPoint spot = PointerSpot(move);
        page.view->MouseMoved(spot, UI_TRANSIT_INSIDE, nullptr);
        benchmark::DoNotOptimize(page.view->hovered_segment);
        benchmark::DoNotOptimize(page.view->hover_cursor);
    }
}
BENCHMARK(BM_SongViewPointerMoveHover)->Unit(benchmark::kMicrosecond);

// The help text of a resting pointer, built for the spots the moves above pass (the header controls are
// where a paint placed them).
void BM_SongViewRestingPointerHelp(benchmark::State& state)
{
    SongViewPage page;
    page.view->Draw(&page.surface);
    int move = 0;
    for (auto _ : state)
    {
        ++move;
        const PPoint spot = PointerSpot(move);
        page.view->UpdateHelpText(spot);
        benchmark::DoNotOptimize(page.view->HelpText().Length());
    }
}
BENCHMARK(BM_SongViewRestingPointerHelp)->Unit(benchmark::kMicrosecond);

// One step of an animated zoom of the time axis: a new scale with its scroll offset, the layout for it and
// the frame drawn (the goal: under 8 ms).
void BM_SongViewAnimatedZoomStep(benchmark::State& state)
{
    SongViewPage page;
    float zoom = 16;
    bool in = true;
    for (auto _ : state)
    {
        // 40 % of the way between 16 and 64 pixels a quarter, back and forth, as the animation's steps go.
        const float target = in ? 64.0f : 16.0f;
        zoom += (target - zoom) * 0.4f;
        if (std::fabs(target - zoom) < 1.0f) in = !in;
        page.view->fRowSizing.ChangeZoomKeepingScroll(zoom, zoom * 40.0f);
        page.view->Draw(&page.surface);
        benchmark::DoNotOptimize(page.surface.Pixels());
    }
}
BENCHMARK(BM_SongViewAnimatedZoomStep)->Unit(benchmark::kMillisecond);
} // namespace
