// The Markov note generator's walks: a 32-bar melody over a 2,000-note source (goal: under 50 ms), and a
// long walk over a short source.
#include "generate/generators/MarkovState.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteList.h"

#include <benchmark/benchmark.h>

namespace
{
// A long folk-like line on the seven white keys in eighths and quarters, moving by steps and small leaps.
MarkovState LearnedFromLongSource()
{
    constexpr int kSourceNotes = 2000;
    constexpr int kWhiteKeys[] = {0, 2, 4, 5, 7, 9, 11};
    PhraseNoteList source(PhraseNoteList::kEmpty);
    int32_t t = 0;
    int degree = 14;
    for (int i = 0; i < kSourceNotes; ++i)
    {
        const int32_t length = (i * 7) % 3 == 0 ? 256 : 128;
        degree += ((i * 5) % 7) - 3;
        if (degree < 7 || degree > 24) degree = 14;
        const int pitch = 36 + 12 * (degree / 7) + kWhiteKeys[degree % 7];
        source.AddEvent(PhraseNoteEvent(t, length, pitch, 70 + (i % 5) * 10));
        t += length;
    }
    source.length = t;
    MarkovState state;
    state.scaleOption = 1; // seven classes: no scale library needed
    state.LearnFromNoteList(source, "long source");
    return state;
}

// Each run walks the learned state anew, on a seed of its own.
void WalkEachRun(benchmark::State& run, const MarkovState& learned, int32_t ticks)
{
    uint64_t seed = 1;
    for (auto _ : run)
    {
        MarkovState state = learned;
        state.rng = {0x9E3779B97F4A7C15ull * seed, 0xD1B54A32D192ED03ull};
        ++seed;
        PhraseDef target;
        state.GenerateInto(target, ticks);
        benchmark::DoNotOptimize(target.notes.CountEvents());
    }
}
} // namespace

static void BM_MarkovMelody32Bars(benchmark::State& run)
{
    const MarkovState learned = LearnedFromLongSource();
    WalkEachRun(run, learned, 32 * 1024);
}
BENCHMARK(BM_MarkovMelody32Bars)->Unit(benchmark::kMillisecond);

// 64 bars of sixteenths walked over a source of eight notes: a step has few candidates, so the work of the
// step itself (the bans, the choice, the copy of the chosen note) is what counts.
static void BM_MarkovWalkOnShortSource(benchmark::State& run)
{
    constexpr int kSteps[] = {0, 2, 4, 2, 5, 4, 2, 0};
    MarkovState learned;
    learned.scaleIntervals = {0, 2, 4, 5, 7, 9, 11};
    learned.rootPitch = 48;
    for (const int step : kSteps)
    {
        MarkovState::MarkovNote note;
        note.step = static_cast<int16_t>(7 + step);
        note.length = note.ioi = 64;
        note.velocity = 90;
        learned.notes.push_back(note);
    }
    WalkEachRun(run, learned, 64 * 1024);
}
BENCHMARK(BM_MarkovWalkOnShortSource)->Unit(benchmark::kMicrosecond);

// 16 bars walked over 64 notes of mixed lengths, some with ornaments: every step scores and ranks 63
// candidates, so the scoring of each source note and the choice of the best ten are what count.
static void BM_MarkovWalkOnSixtyFourNotes(benchmark::State& run)
{
    constexpr int32_t kLengths[] = {64, 128, 32, 96, 128, 64};
    MarkovState learned;
    learned.scaleIntervals = {0, 2, 4, 5, 7, 9, 11};
    learned.rootPitch = 48;
    for (int i = 0; i < 64; ++i)
    {
        MarkovState::MarkovNote note;
        note.step = static_cast<int16_t>(7 + (i * 5) % 9);
        note.length = note.ioi = kLengths[i % 6];
        note.velocity = static_cast<int8_t>(70 + (i % 4) * 10);
        if (i % 8 == 0)
        {
            MarkovState::MarkovNote ornament;
            ornament.step = 4;
            ornament.length = 32;
            note.ornaments.push_back(ornament);
            note.groupSpan = 32;
        }
        learned.notes.push_back(note);
    }
    WalkEachRun(run, learned, 16 * 1024);
}
BENCHMARK(BM_MarkovWalkOnSixtyFourNotes)->Unit(benchmark::kMicrosecond);
