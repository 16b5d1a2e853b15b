// A cleanup pass over a long phrase: what tidying a generator's or an imported file's output costs when a
// phrase holds 100,000 notes (several hundred bars of dense chords). Every phrase regeneration runs such
// passes, so they must stay linear in the note count.
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
constexpr int kNotes = 100'000;

// Chords of three or four notes on a sixteenth grid, with what generators leave behind: every fifth chord
// doubles a note, every seventh holds its notes over the next chord.
PhraseNoteList MessyPhrase()
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int start = 0;
    for (int chord = 0; list.CountEvents() < kNotes; ++chord, start += 64)
    {
        const int size = 3 + static_cast<int>(next() % 2);
        const int length = chord % 7 == 0 ? 192 : 64;
        const int root = 48 + static_cast<int>(next() % 24);
        for (int n = 0; n < size && list.CountEvents() < kNotes; ++n)
            list.AddEventCopy(PhraseNoteEvent(start, length, root + 4 * n, -1));
        if (chord % 5 == 0 && list.CountEvents() < kNotes)
            list.AddEventCopy(PhraseNoteEvent(start, length / 2, root, -2));
    }
    list.length = start;
    return list;
}

template <typename Pass> void RunPass(benchmark::State& state, Pass pass)
{
    const PhraseNoteList source = MessyPhrase();
    for (auto _ : state)
    {
        state.PauseTiming();
        PhraseNoteList list = source;
        state.ResumeTiming();
        pass(list);
        benchmark::DoNotOptimize(list.events.begin());
        state.PauseTiming();
        list = PhraseNoteList(PhraseNoteList::kEmpty); // free outside the timed part
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * source.CountEvents());
}

// The floor under every pass: one walk over the events that changes little.
void BM_TrimToNextStart(benchmark::State& state)
{
    RunPass(state, [](PhraseNoteList& list) { TrimToNextStart(list); });
}

void BM_RemoveDuplicates(benchmark::State& state)
{
    RunPass(state, [](PhraseNoteList& list) { benchmark::DoNotOptimize(RemoveDuplicates(list)); });
}

// Two thousand unequal notes (their descriptions differ within any hundred, their pitches are not yet
// resolved), each held over the next hundred, as a rhythm laid over long notes leaves them: nothing is cut,
// and none of the notes a note is held over is equal to it.
void BM_RemoveDuplicatesHeldNotes(benchmark::State& state)
{
    PhraseNoteList source(PhraseNoteList::kEmpty);
    constexpr int kHeld = 2'000;
    for (int n = 0; n < kHeld; ++n)
    {
        PhraseNoteEvent note(n * 16, 100 * 16, 0, -1);
        note.steps = static_cast<int8_t>(n % 128);
        source.AddEventCopy(note);
    }
    source.length = kHeld * 16;
    for (auto _ : state)
    {
        state.PauseTiming();
        PhraseNoteList list = source;
        state.ResumeTiming();
        benchmark::DoNotOptimize(RemoveDuplicates(list));
    }
    state.SetItemsProcessed(state.iterations() * kHeld);
}

void BM_CleanupOverlaps(benchmark::State& state)
{
    RunPass(state, [](PhraseNoteList& list) { CleanupOverlaps(list); });
}

// Notes of a hundred pitches (many outside the MIDI range) each held to the phrase end, as a damaged state
// or file gives them: each note may only look at the later notes of its own pitch.
void BM_CleanupOverlapsHeldNotes(benchmark::State& state)
{
    PhraseNoteList source(PhraseNoteList::kEmpty);
    constexpr int kHeld = 20'000;
    for (int n = 0; n < kHeld; ++n)
        source.AddEventCopy(PhraseNoteEvent(n, kHeld - n, 60 + (n * 37) % 100, -1));
    source.length = kHeld;
    for (auto _ : state)
    {
        state.PauseTiming();
        PhraseNoteList list = source;
        state.ResumeTiming();
        CleanupOverlaps(list);
        benchmark::DoNotOptimize(list.events.begin());
    }
    state.SetItemsProcessed(state.iterations() * kHeld);
}

// The usual tidy-up after generation: duplicates, same-pitch overlaps, then the phrase range.
void BM_CleanupSequence(benchmark::State& state)
{
    RunPass(state,
            [](PhraseNoteList& list)
            {
                RemoveDuplicates(list);
                CleanupOverlaps(list);
                benchmark::DoNotOptimize(RemoveOverlaps(list, 0, false));
            });
}

void BM_RemoveSamePitchDoubles(benchmark::State& state)
{
    RunPass(state, [](PhraseNoteList& list) { RemoveSamePitchDoubles(list); });
}

void BM_MakeMonophonic(benchmark::State& state)
{
    RunPass(state, [](PhraseNoteList& list) { MakeMonophonic(list, 1, -1, nullptr); });
}

void BM_CopyMergingChords(benchmark::State& state)
{
    const PhraseNoteList source = MessyPhrase();
    PhraseNoteList target(PhraseNoteList::kEmpty);
    for (auto _ : state)
    {
        CopyMergingChords(source, target, 16, -1);
        benchmark::DoNotOptimize(target.events.begin());
    }
    state.SetItemsProcessed(state.iterations() * source.CountEvents());
}
} // namespace

BENCHMARK(BM_TrimToNextStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveDuplicatesHeldNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanupOverlaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanupOverlapsHeldNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanupSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveSamePitchDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeMonophonic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyMergingChords)->Unit(benchmark::kMillisecond);
