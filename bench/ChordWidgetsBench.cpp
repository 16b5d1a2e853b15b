#include "editor/TESKEditor.h"
#include "editor/chords/UICircleOfFifth.h"
#include "editor/chords/UIVirtualKeyboardPanel.h"
#include "editor/chords/VirtualKeyboardEvents.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/NoteMonitor.h"
#include "theory/ScaleLibrary.h"
#include "ui/toolkit/UIColorManager.h"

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

// Target: the whole note monitor, as the renderer calls it, under 1 µs per event with the keyboard shown and
// a source track chosen, the display worker draining beside it. The worker shows a word per millisecond, so
// in this loop the queue is soon full and most posts take the full-queue path (a note-off kept as a flag).
namespace
{
void VirtualKeyboardRendererHook(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    Song song;
    auto* source = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(source);
    auto* other = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(other);
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.SetSong(&song);
    editor.Preferences().source_track_id = source->id;
    {
        UIVirtualKeyboardPanel panel(&editor);
        panel.Open();
        // A rendered block's mix: the source track's note-ons and note-offs (one a note-on of velocity 0),
        // another track's notes (filtered out) and now and then an all-notes-off of every track.
        struct mixed_event
        {
            uint8_t status;
            uint8_t velocity;
            bool fromSource;
        };
        static constexpr std::array<mixed_event, 8> kMix = {{{0x90, 100, true},
                                                             {0x80, 0, true},
                                                             {0x90, 100, true},
                                                             {0x80, 0, true},
                                                             {0x90, 0, true},
                                                             {0x90, 90, false},
                                                             {0x90, 90, false},
                                                             {0x80, 0, false}}};
        const int32_t sourceId = source->id;
        const int32_t otherId = other->id;
        uint32_t n = 0;
        for (auto _ : state)
        {
            const mixed_event& e = kMix[n & 7];
            if ((n & 1023) == 7)
                ReportToNoteMonitor(0xB0, 123, 0, 0, 100);
            else
                ReportToNoteMonitor(e.status, static_cast<uint8_t>(36 + (n & 31)), e.velocity,
                                    e.fromSource ? sourceId : otherId, 100);
            ++n;
        }
        SetNoteMonitor(nullptr);
        panel.Close();
    }
    editor.SetSong(nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(VirtualKeyboardRendererHook)->Unit(benchmark::kNanosecond);
} // namespace
