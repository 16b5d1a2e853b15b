// The master track inspector following a selection change in a long song: both views brought up to date
// for the newly selected chord slot. The window thread does this on every click on the master track, so
// it must stay well under a frame (goal: under 4 ms for 200 bars).
#include "editor/TESKEditor.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kMasterTrackBenchBars = 200;

// Ten parts of five lines of four one-bar chord slots.
std::unique_ptr<Song> MasterTrackBenchSong()
{
    auto song = std::make_unique<Song>();
    SongFragment* root = song->rootFragment;
    root->tempo = 120;
    root->signature = TimeSignature::FourFour();
    root->scale = SongFragment::DefaultScale();
    for (int part = 0; part < kMasterTrackBenchBars / 20; ++part)
    {
        auto* node = new SongFragment;
        root->AddChild(node);
        for (int line = 0; line < 5; ++line)
        {
            auto* row = new SongFragment;
            node->AddChild(row);
            for (int slot = 0; slot < 4; ++slot)
            {
                auto* chord = new SongFragment;
                chord->length = 1024;
                chord->chord.Assign(SongFragment::DefaultChord(), false);
                row->AddChild(chord);
            }
        }
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    return song;
}

void BM_MasterTrackInspectorSelectionRefresh(benchmark::State& state)
{
    static ChordProgressionRuleDB rules(nullptr);
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    std::unique_ptr<Song> song = MasterTrackBenchSong();
    editor.SetSong(song.get());
    auto* inspector = new UIMasterTrackInspector(editor.GetBusContext(), &editor);
    TList<SongFragment*> slots;
    song->CollectLeafFragments(slots);
    int next = 0;
    for (auto _ : state)
    {
        song->rootFragment->ClearSelection();
        SongFragment* slot = slots.ItemAt(next);
        next = (next + 37) % slots.CountItems();
        slot->selected = true;
        PMessage event(FourCC("Evnt"));
        event.AddString("name", "songeditor:FragmentSelectionChanged");
        event.AddPointer("object", slot);
        inspector->MessageReceived(&event);
        benchmark::DoNotOptimize(inspector->currentFragment);
    }
    inspector->Release();
    editor.SetSong(nullptr);
}
BENCHMARK(BM_MasterTrackInspectorSelectionRefresh)->Unit(benchmark::kMillisecond);
} // namespace
