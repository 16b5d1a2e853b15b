/*
 * Times the structure inspector building and laying out its diagram for a song of 2048 slots (64 ×
 * 8 × 4). Song, editor and inspector are set up once; each iteration then prepares a new diagram
 * and lays out the inspector's container.
 */
#include "editor/TESKEditor.h"
#include "editor/inspectors/UIStructureInspector.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UIScrollGroup.h"

#include <benchmark/benchmark.h>

#include <memory>

// Target: the structure diagram of 64 parts of 8 lines built and laid out under 10 ms.
namespace
{
void StructureDiagramBuild(benchmark::State& state)
{
    Song song;
    SongFragment* root = song.rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    for (int p = 0; p < 64; ++p)
    {
        auto* part = new SongFragment;
        root->AddChild(part);
        for (int l = 0; l < 8; ++l)
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int s = 0; s < 4; ++s)
            {
                auto* slot = new SongFragment;
                slot->length = 1024;
                line->AddChild(slot);
            }
        }
    }
    song.InvalidateAll();
    song.UpdateStructure();
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.SetSong(&song);
    auto* inspector = new UIStructureInspector(editor.GetBusContext(), &editor);
    for (auto _ : state)
    {
        // The diagram is owned by the iteration and freed at its end, so the measured time
        // includes its destruction as well.
        std::unique_ptr<UIScrollGroup> diagram(inspector->PrepareStructureDiagram());
        inspector->DiagramContainer()->RecalculateLayout(600, 40000);
        benchmark::DoNotOptimize(inspector->DiagramContainer()->PreferredHeight());
    }
    // The inspector was given the editor's address, so it is released while the editor still
    // exists; the song is detached after that, before both locals go.
    inspector->Release();
    editor.SetSong(nullptr);
}
BENCHMARK(StructureDiagramBuild)->Unit(benchmark::kMillisecond);
} // namespace
