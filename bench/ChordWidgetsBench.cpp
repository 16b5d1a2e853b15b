#include "editor/chords/UICircleOfFifth.h"
#include "editor/chords/VirtualKeyboardEvents.h"
#include "framework/PDrawSurface.h"
#include "theory/ScaleLibrary.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

// Target: a rebuild and a full repaint of a 400 x 400 circle under 2 ms.
namespace
{
// Major and minor, enough for the relative-minor rings.
class CircleBenchScales : public ScaleLibrary
{
public:
    bool FindScale(const char* name, Scale* out) override
    {
        static constexpr std::array<int16_t, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
        static constexpr std::array<int16_t, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};
        if (std::strcmp(name, "Major") == 0)
            *out = Scale("Major", 7, kMajor.data());
        else if (std::strcmp(name, "Minor") == 0)
            *out = Scale("Minor", 7, kMinor.data());
        else
            return false;
        return true;
    }
};

void CircleRebuildAndDraw(benchmark::State& state)
{
    CircleBenchScales scales;
    ScaleLibrary* previous = GetScaleLibrary();
    SetScaleLibrary(&scales);
    {
        UICircleOfFifth circle;
        circle.radius = 200;
        circle.SetFrame(PRect(0, 0, 400, 400));
        circle.SetRoot(0);
        circle.SetMode(0);
        circle.colourScheme = 2;
        circle.showMajorMinorRings = state.range(0) != 0;
        PDrawSurface surface;
        surface.InitFromRect(PRect(0, 0, 400, 400));
        for (auto _ : state)
        {
            circle.MarkDirty();
            circle.Draw(&surface);
            benchmark::DoNotOptimize(surface.Pixels());
        }
    }
    SetScaleLibrary(previous);
}
BENCHMARK(CircleRebuildAndDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

// Target: under 1 µs per event on the render thread, with no allocation (a fixed ring).
namespace
{
void VirtualKeyboardDisplayPost(benchmark::State& state)
{
    vkeyboard::DisplayQueue queue;
    uint32_t note = 0;
    uint32_t word = 0;
    for (auto _ : state)
    {
        queue.Push(vkeyboard::MakeDisplayWord(0x90, static_cast<uint8_t>(note++ & 0x7F), 100));
        // The worker's side, so the ring never fills and every post is a real one.
        queue.Pop(&word);
        benchmark::DoNotOptimize(word);
    }
}
BENCHMARK(VirtualKeyboardDisplayPost);
} // namespace
