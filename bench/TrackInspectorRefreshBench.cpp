// The track inspector following a track selection change: every page rebuilt for the newly selected track
// (General, Variations, MIDI CC's, Note Forwarding and Actions). The window thread does this on every click
// on a track header, so it must stay well under a frame (goal: under 4 ms).
#include "editor/TESKEditor.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "model/song/ForwardingRuleList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kTrackInspectorBenchTracks = 16;

void BM_TrackInspectorSelectionRefresh(benchmark::State& state)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    auto song = std::make_unique<Song>();
    auto* part = new SongFragment;
    song->rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int slot = 0; slot < 8; ++slot)
    {
        auto* chord = new SongFragment;
        chord->length = 1024;
        line->AddChild(chord);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    // Tracks of every common shape: curves and a few forwarding rules each, every fourth one percussion.
    for (int i = 0; i < kTrackInspectorBenchTracks; ++i)
    {
        auto* track = new Track(i % 4 == 3 ? Track::kTypePercussion : Track::kTypeMIDI, i + 1, nullptr,
                                song.get(), false, 0);
        track->SetName("Track");
        track->AddCCCurve(7, 0)->SetFlags(1);
        track->AddCCCurve(10, 0)->SetFlags(1);
        for (uint8_t condition : {5, 6, 12})
            track->routes.Add(NewForwardingRule(condition));
        song->AddTrack(track);
    }
    editor.SetSong(song.get());
    auto* inspector = new UITrackInspector(editor.GetBusContext(), &editor);
    int next = 0;
    for (auto _ : state)
    {
        inspector->ShowTrack(song->GetTrack(next));
        next = (next + 5) % kTrackInspectorBenchTracks;
        benchmark::DoNotOptimize(inspector->routingList);
    }
    inspector->Release();
    editor.SetSong(nullptr);
}
BENCHMARK(BM_TrackInspectorSelectionRefresh)->Unit(benchmark::kMillisecond);
} // namespace
