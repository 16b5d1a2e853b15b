// A placed phrase on the audio path: its pitches resolved and its MIDI events collected window by window, as
// the renderer asks for them. 16 bars of 4/4 (16,384 ticks) hold 1,000 notes of mixed kinds; at 120 BPM a
// 10 ms block covers 5.12 ticks, so the phrase takes 3,200 blocks.
#include "model/phrase/PhraseInstance.h"
#include "model/song/TimedEventList.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr int kPhraseTicks = 16 * 1024;
constexpr int kNotes = 1000;
constexpr double kTicksPer10ms = 256.0 * 2.0 / 100.0; // 120 BPM: two quarters a second

Scale CMajor()
{
    const int16_t intervals[] = {0, 2, 4, 5, 7, 9, 11};
    Scale scale("Ionian", 7, intervals);
    scale.root = 0;
    scale.UpdateDegreeTable();
    return scale;
}

BasicChord CTriad(const Scale& scale)
{
    short intervals[] = {0, 4, 7};
    BasicChord chord("Major", 3, intervals);
    chord.root = 0;
    chord.CalculateNotes(&scale);
    return chord;
}

void FillPhrase(PhraseInstance& instance)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> start(0, kPhraseTicks - 1);
    std::uniform_int_distribution<int> length(16, 512);
    std::vector<int> starts;
    for (int i = 0; i < kNotes; ++i)
        starts.push_back(start(random));
    std::sort(starts.begin(), starts.end());
    static constexpr uint32_t kKinds[] = {PhraseNoteEvent::kChordTone, PhraseNoteEvent::kScaleDegree,
                                          PhraseNoteEvent::kBass, PhraseNoteEvent::kAbsolute};
    instance.rendered_notes.length = kPhraseTicks;
    for (int i = 0; i < kNotes; ++i)
    {
        PhraseNoteEvent& note = instance.rendered_notes.AddEvent();
        note.start = starts[static_cast<size_t>(i)];
        note.length = length(random);
        note.flags = kKinds[i % 4];
        note.note_index = static_cast<int8_t>(note.flags == PhraseNoteEvent::kAbsolute ? 48 + i % 24 : i % 5);
        note.oct = static_cast<int8_t>(i % 3 - 1);
        note.expr = 0.5f + 0.0004f * static_cast<float>(i);
    }
    instance.length = kPhraseTicks;
}

std::vector<std::pair<int, int>> Windows()
{
    std::vector<std::pair<int, int>> windows;
    for (int k = 0;; ++k)
    {
        const int from = static_cast<int>(k * kTicksPer10ms);
        if (from >= kPhraseTicks) break;
        windows.emplace_back(from, static_cast<int>((k + 1) * kTicksPer10ms));
    }
    return windows;
}

// Every block resolves the notes starting in it and collects its events; the time is per block.
void BM_ResolveAndCollectPer10msBlock(benchmark::State& state)
{
    const Scale scale = CMajor();
    const BasicChord chord = CTriad(scale);
    PhraseInstance instance;
    FillPhrase(instance);
    const auto windows = Windows();
    TimedEventList list;
    size_t next = 0;
    for (auto _ : state)
    {
        const auto [from, to] = windows[next];
        next = next + 1 == windows.size() ? 0 : next + 1;
        if (next == 0) list.MakeEmpty();
        instance.CalculateNotePitches(from, to - from, &chord, &scale, true, false, false);
        instance.CollectMIDIEvents(from, to, &list);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blocks"] = static_cast<double>(windows.size());
}

// Collection alone, on resolved notes: the renderer's part once regeneration has pitched the phrase.
void BM_CollectPer10msBlock(benchmark::State& state)
{
    const Scale scale = CMajor();
    const BasicChord chord = CTriad(scale);
    PhraseInstance instance;
    FillPhrase(instance);
    instance.CalculateNotePitches(0, kPhraseTicks, &chord, &scale, true, false, false);
    const auto windows = Windows();
    TimedEventList list;
    size_t next = 0;
    for (auto _ : state)
    {
        const auto [from, to] = windows[next];
        next = next + 1 == windows.size() ? 0 : next + 1;
        if (next == 0) list.MakeEmpty();
        instance.CollectMIDIEvents(from, to, &list);
    }
    state.SetItemsProcessed(state.iterations());
}

// The whole phrase in one pass of 3,200 blocks: resolution and collection together.
void BM_ResolveAndCollectWholePhrase(benchmark::State& state)
{
    const Scale scale = CMajor();
    const BasicChord chord = CTriad(scale);
    PhraseInstance instance;
    FillPhrase(instance);
    const auto windows = Windows();
    for (auto _ : state)
    {
        TimedEventList list;
        for (const auto& [from, to] : windows)
        {
            instance.CalculateNotePitches(from, to - from, &chord, &scale, true, false, false);
            instance.CollectMIDIEvents(from, to, &list);
        }
        benchmark::DoNotOptimize(list.CountEvents());
    }
}

BENCHMARK(BM_ResolveAndCollectPer10msBlock);
BENCHMARK(BM_CollectPer10msBlock);
BENCHMARK(BM_ResolveAndCollectWholePhrase)->Unit(benchmark::kMillisecond);

} // namespace
