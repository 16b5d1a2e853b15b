#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PPoint.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"

#include <benchmark/benchmark.h>

// Target: the drag picture of a 16-chord progression, drawn, under 2 ms.
namespace
{

void ProgressionDragPicture(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    ChordProgression progression;
    for (int i = 0; i < 16; ++i)
    {
        const short intervals[] = {0, static_cast<short>(i % 2 == 0 ? 4 : 3), 7};
        BasicChord chord(i % 2 == 0 ? "maj" : "m", 3, intervals);
        chord.root = static_cast<int16_t>((i * 7) % 12);
        chord.length = 1024;
        chord.valid = 1;
        progression.InsertChord(chord, -1);
    }
    for (auto _ : state)
    {
        PDrawSurface image;
        PPoint hotSpot;
        const bool drawn = progression.CreateDragImage(&image, &hotSpot);
        benchmark::DoNotOptimize(drawn);
        benchmark::DoNotOptimize(image.Pixels());
    }
}
BENCHMARK(ProgressionDragPicture)->Unit(benchmark::kMicrosecond);

} // namespace
