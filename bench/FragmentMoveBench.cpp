// A line dropped in front of another on the structure strip of a large song: the last of the 50 four-bar
// lines of a 200-bar 4/4 song of 16 tracks moves to the front, each track holding one phrase a bar and a
// controller curve with a point a beat. Every track cuts the line's time, makes room at the front and puts
// its content back; the structure is updated. Target: under 20 ms.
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

std::unique_ptr<Song> BuildMoveSong()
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

void BM_MoveTheLastLineToTheFront(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Song> song = BuildMoveSong();
        SongFragment* part = song->rootFragment->ChildAt(0);
        SongFragment* last = part->ChildAt(part->CountChildren() - 1);
        SongFragment* first = part->ChildAt(0);
        state.ResumeTiming();
        const bool moved = SongFragment_MoveBefore(last, first);
        benchmark::DoNotOptimize(moved);
        state.PauseTiming();
        if (!moved || part->ChildAt(0) != last) state.SkipWithError("the line did not move");
        song.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveTheLastLineToTheFront)->Unit(benchmark::kMillisecond);
} // namespace
