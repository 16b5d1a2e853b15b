// The song view's "insert bars" on a large song: 4 bars inserted into the chord slot at bar 1 of a 200-bar
// 4/4 song of 16 tracks, each track with one phrase a bar and a controller curve with a point a beat. Every
// phrase and point after the tick moves, the slot grows and the structure is updated. Target: under 10 ms.
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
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
constexpr int kBarsPerLine = 4;
constexpr int kTracks = 16;
constexpr int32_t kTicksPerBar = 1024;

std::unique_ptr<Song> BuildSong()
{
    auto song = std::make_unique<Song>();
    SongFragment* root = song->rootFragment;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    for (int bar = 0; bar < kBars; bar += kBarsPerLine)
    {
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < kBarsPerLine; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = kTicksPerBar;
            line->AddChild(slot);
        }
    }
    song->InvalidateAll();
    song->UpdateStructure();

    PhraseDef def;
    def.name = "Bar";
    def.length = kTicksPerBar;
    def.notes.length = kTicksPerBar;
    for (int t = 0; t < kTracks; ++t)
    {
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, song.get(), false);
        song->AddTrack(track);
        for (int bar = 0; bar < kBars; ++bar)
        {
            auto* p = new PhraseInstance(&def);
            p->start = bar * kTicksPerBar;
            p->track = track;
            p->id = song->nextPhraseId++;
            track->phrases.AddItem(p);
        }
        track->ccCurves = std::make_unique<MIDICCCurveList>();
        MIDICCCurve* curve = track->ccCurves->AddCurve(1, 0);
        for (int32_t tick = 0; tick < kBars * kTicksPerBar; tick += 256)
            curve->AddPoint(tick, 0.5f);
    }
    return song;
}

void BM_InsertFourBarsAtBarOne(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Song> song = BuildSong();
        state.ResumeTiming();
        song->InsertTimeInChordSlot(kTicksPerBar, 4 * kTicksPerBar);
        benchmark::DoNotOptimize(song->rootFragment->length);
        state.PauseTiming();
        song.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertFourBarsAtBarOne)->Unit(benchmark::kMillisecond);
} // namespace
