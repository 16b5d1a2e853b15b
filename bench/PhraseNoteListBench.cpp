// Sorted insertion into a phrase note list: the way recorded, pasted and generated notes reach a phrase, one
// event at a time. Each insertion scans from the front and shifts the events behind it, so filling a list is
// quadratic; these figures say how far that holds for phrases of realistic (hundreds to thousands of notes)
// and extreme (100,000 notes) size.
#include "model/phrase/PhraseNoteList.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int kTicksPerNote = 64;

std::vector<PhraseNoteEvent> RandomEvents(int count, unsigned seed, int span)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> start(0, span - 1);
    std::vector<PhraseNoteEvent> events;
    events.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        events.emplace_back(start(random), kTicksPerNote, 36 + i % 60, PhraseNoteEvent::kStrongAccent);
    return events;
}

// count random-start events into an empty list.
void BM_InsertSortedIntoEmpty(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<PhraseNoteEvent> events = RandomEvents(count, 1, count * kTicksPerNote);
    for (auto _ : state)
    {
        PhraseNoteList list(PhraseNoteList::kEmpty);
        for (const PhraseNoteEvent& event : events)
            list.InsertEventSorted(event, false);
        benchmark::DoNotOptimize(list.events.begin());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InsertSortedIntoEmpty)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same events appended and sorted once, as an import fills its phrases: linear-logarithmic.
void BM_AppendThenSort(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<PhraseNoteEvent> events = RandomEvents(count, 1, count * kTicksPerNote);
    for (auto _ : state)
    {
        PhraseNoteList list(PhraseNoteList::kEmpty);
        for (const PhraseNoteEvent& event : events)
            list.AddEventCopy(event);
        list.SortEvents();
        benchmark::DoNotOptimize(list.events.begin());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AppendThenSort)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// 1,000 random-start events into a list that already holds length sorted events.
void BM_InsertSortedIntoLong(benchmark::State& state)
{
    const int existing = static_cast<int>(state.range(0));
    constexpr int kInserted = 1'000;
    PhraseNoteList base(PhraseNoteList::kEmpty);
    for (int i = 0; i < existing; ++i)
        base.AddEventCopy(
            PhraseNoteEvent(i * kTicksPerNote, kTicksPerNote, 60, PhraseNoteEvent::kStrongAccent));
    const std::vector<PhraseNoteEvent> events = RandomEvents(kInserted, 2, existing * kTicksPerNote);
    for (auto _ : state)
    {
        state.PauseTiming();
        PhraseNoteList list(base);
        state.ResumeTiming();
        for (const PhraseNoteEvent& event : events)
            list.InsertEventSorted(event, false);
        benchmark::DoNotOptimize(list.events.begin());
    }
    state.SetItemsProcessed(state.iterations() * kInserted);
}
BENCHMARK(BM_InsertSortedIntoLong)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same into a long list whose deleted slots (every tenth event) the insertions take over.
void BM_InsertSortedReusingSlots(benchmark::State& state)
{
    const int existing = static_cast<int>(state.range(0));
    constexpr int kInserted = 1'000;
    PhraseNoteList base(PhraseNoteList::kEmpty);
    for (int i = 0; i < existing; ++i)
        base.AddEventCopy(
            PhraseNoteEvent(i * kTicksPerNote, kTicksPerNote, 60, PhraseNoteEvent::kStrongAccent));
    for (int i = 0; i < existing; i += 10)
        base.EventAt(i).flags = PhraseNoteEvent::kDeletedSlot;
    const std::vector<PhraseNoteEvent> events = RandomEvents(kInserted, 3, existing * kTicksPerNote);
    for (auto _ : state)
    {
        state.PauseTiming();
        PhraseNoteList list(base);
        state.ResumeTiming();
        for (const PhraseNoteEvent& event : events)
            list.InsertEventSorted(event, false);
        benchmark::DoNotOptimize(list.events.begin());
    }
    state.SetItemsProcessed(state.iterations() * kInserted);
}
BENCHMARK(BM_InsertSortedReusingSlots)->Arg(100'000)->Unit(benchmark::kMillisecond);
} // namespace
