// The note-list transforms on a phrase of 5,000 notes (about a hundred bars of dense chords and runs): each
// runs when the user applies a command or a variation regenerates, so each should take well under a
// millisecond. And chord detection over sixteen dense bars, which the phrase inspector runs on request (goal:
// under 5 ms).
#include "BenchData.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseChordDetection.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteGroupTransforms.h"
#include "model/phrase/PhraseNoteGroups.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListTimingTransforms.h"
#include "model/phrase/PhraseNoteListTransforms.h"
#include "model/phrase/PhraseRhythmSections.h"
#include "model/phrase/PhraseSlicing.h"
#include "theory/ChordDB.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace
{
constexpr int kTransformNotes = 5'000;
constexpr RandomState kTransformSeed{0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull};

// Chords of three notes on eighths, with a run of sixteenths every fourth beat; pitches wander.
PhraseNoteList DenseTransformPhrase()
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    uint64_t state = 0x243F6A8885A308D3ull;
    const auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int start = 0;
    for (int beat = 0; list.CountEvents() < kTransformNotes; ++beat, start += 256)
    {
        const int root = 48 + static_cast<int>(next() % 24);
        if (beat % 4 == 3)
        {
            for (int k = 0; k < 4 && list.CountEvents() < kTransformNotes; ++k)
                list.AddEventCopy(PhraseNoteEvent(start + 64 * k, 64, root + 2 * k, -1));
            continue;
        }
        for (int half = 0; half < 2; ++half)
            for (int n = 0; n < 3 && list.CountEvents() < kTransformNotes; ++n)
                list.AddEventCopy(PhraseNoteEvent(start + 128 * half, 120, root + 4 * n - half, 90));
    }
    list.length = start;
    return list;
}

void RunTransform(benchmark::State& state, const std::function<void(PhraseNoteList&)>& pass)
{
    const PhraseNoteList source = DenseTransformPhrase();
    for (auto _ : state)
    {
        state.PauseTiming();
        PhraseNoteList list = source;
        state.ResumeTiming();
        pass(list);
        benchmark::DoNotOptimize(list.events.begin());
    }
}

#define VQ_TRANSFORM(name, body)                                                                             \
    void BM_##name(benchmark::State& state)                                                                  \
    {                                                                                                        \
        RunTransform(state, [](PhraseNoteList& list) { body; });                                             \
    }                                                                                                        \
    BENCHMARK(BM_##name)->Unit(benchmark::kMicrosecond)

VQ_TRANSFORM(RhythmDisplacement, {
    NoteList notes = list.ToNoteList();
    RandomState seed = kTransformSeed;
    notes.DoRhythmDisplacement(1, 0, 0, &seed);
});
VQ_TRANSFORM(MapRhythmToNotes2, {
    const NoteList notes = list.ToNoteList();
    benchmark::DoNotOptimize(notes.MapRhythmToNotes2(notes, NoteList::MapOption::ScaleToNewLength, 8));
});
VQ_TRANSFORM(FitToRhythm, {
    NoteList notes = list.ToNoteList();
    NoteList rhythm = notes;
    rhythm.notes.SetCount(rhythm.notes.CountItems() / 2);
    benchmark::DoNotOptimize(notes.FitToRhythm(rhythm, 0));
});
VQ_TRANSFORM(TransposeSemitones, TransposeSemitones(list, 5));
VQ_TRANSFORM(InvertPitches, InvertPitches(list, false));
VQ_TRANSFORM(Reverse, Reverse(list, true, false));
VQ_TRANSFORM(MirrorTime, MirrorTime(list, false));
VQ_TRANSFORM(LegatoAll, LegatoAll(list));
VQ_TRANSFORM(AdjustLengths, AdjustLengths(list, 16, false));
VQ_TRANSFORM(RandomLengths, {
    RandomState seed = kTransformSeed;
    RandomLengths(list, 32, &seed);
});
VQ_TRANSFORM(AdjustVelocities, AdjustVelocities(list, 10, false));
VQ_TRANSFORM(BeatAlignment, {
    for (int offset = -127; offset <= 128; ++offset)
        benchmark::DoNotOptimize(BeatAlignmentCost(list, offset));
});
VQ_TRANSFORM(ScaleToDominantBeat, ScaleToDominantBeat(list, false));
VQ_TRANSFORM(GetNoteGroups, {
    TArray<PhraseNoteGroup> groups;
    TArray<int> rests;
    GetNoteGroups(list, groups, rests, false);
});
VQ_TRANSFORM(SlicePhrase, {
    PhraseNoteList result(PhraseNoteList::kEmpty);
    TArray<int> formula;
    RandomState seed = kTransformSeed;
    SlicePhrase(list, 64, 0, 32, 0, list.length, &seed, result, 0, formula, 0.2f, 0.1f);
});
VQ_TRANSFORM(SliceAndReorder, {
    PhraseNoteList result(PhraseNoteList::kEmpty);
    SliceAndReorder(list, 64, 1024, 32, 0, list.length, result);
});
VQ_TRANSFORM(ConvertToRhythm, ConvertToRhythm(list));
VQ_TRANSFORM(ApplyRhythm, {
    PhraseNoteList pattern(PhraseNoteList::kEmpty);
    pattern.length = 1024;
    for (int k = 0; k < 4; ++k)
        pattern.AddEventCopy(PhraseNoteEvent(256 * k, 128, 60, 100));
    ApplyRhythm(list, pattern, false, false, false);
});
VQ_TRANSFORM(ApplyMelody, {
    PhraseNoteList melody(PhraseNoteList::kEmpty);
    melody.length = list.length;
    for (int t = 0; t < list.length; t += 512)
        melody.AddEventCopy(PhraseNoteEvent(t, 512, 64, 100));
    ApplyMelody(list, melody, true, true, false);
});
VQ_TRANSFORM(MergeRhythmAndMelody, MergeRhythmAndMelody(list, list, list));
VQ_TRANSFORM(Rerhythmize, {
    PhraseNoteList result(PhraseNoteList::kEmpty);
    RandomState seed = kTransformSeed;
    Rerhythmize(list, result, 16, &seed);
});
VQ_TRANSFORM(AddRandomNote, AddRandomNote(list, nullptr));
VQ_TRANSFORM(KeepTopNotes, KeepTopNotes(list, false, 8));
VQ_TRANSFORM(ShiftChordChanges, ShiftChordChanges(list, false, 32, 8));
VQ_TRANSFORM(RandomizeGroupVelocities, RandomizeGroupVelocities(list, false, 0.3f, 8));
VQ_TRANSFORM(AccentEveryNth, AccentEveryNth(list, false, 4, 120, 70, 8));
VQ_TRANSFORM(RespaceWithRests, {
    PhraseNoteList out(PhraseNoteList::kEmpty);
    RandomState seed = kTransformSeed;
    RespaceWithRests(list, list, out, &seed);
});
VQ_TRANSFORM(Humanize, Humanize(list, 20.0f, 10.0f, 10.0f, nullptr));
VQ_TRANSFORM(QuantizeTuplets, QuantizeTuplets(list, 7, 0.5f, false));
VQ_TRANSFORM(RotateNotes, RotateNotes(list, 256, list.length, 16));
VQ_TRANSFORM(ScaleTime, ScaleTime(list, 2, 2, false));
VQ_TRANSFORM(AddConnectingNotes, {
    RandomState seed = kTransformSeed;
    AddConnectingNotes(list, 8, 4, 32, &seed);
});
VQ_TRANSFORM(BuildVariedRepetition, {
    RandomState seed = kTransformSeed;
    const int part = list.length / 4;
    BuildVariedRepetition(list, part, part * 4, 0x44332211u, 0x4321u, &seed);
});

// Sixteen bars of 4/4: per bar two chords of four or five notes with passing notes in between.
void BM_ChordDetection16Bars(benchmark::State& state)
{
    ChordDB db;
    const std::filesystem::path chordFile = BenchSourceFile("data/Chords/DefaultChords.vqCHRD");
    if (db.LoadListFile(nullptr, chordFile.string().c_str(), 0) != 0)
    {
        BenchDataMissing(state, chordFile, "the chord library");
        return;
    }
    static constexpr int kChords[][5] = {{60, 64, 67, 71, 74}, {57, 60, 64, 67, -1}, {62, 65, 69, 72, -1},
                                         {55, 59, 62, 65, 69}, {53, 57, 60, 64, -1}, {52, 55, 59, 62, -1}};
    PhraseInstance instance;
    instance.start = 0;
    instance.length = 16 * 1024;
    PhraseNoteList& notes = instance.definition.notes;
    notes.Clear(instance.length);
    for (int bar = 0; bar < 16; ++bar)
        for (int half = 0; half < 2; ++half)
        {
            const int* chord = kChords[(bar * 2 + half) % 6];
            const int start = bar * 1024 + half * 512;
            for (int n = 0; n < 5; ++n)
                if (chord[n] >= 0) notes.AddEventCopy(PhraseNoteEvent(start, 512, chord[n], 90));
            notes.AddEventCopy(PhraseNoteEvent(start + 256, 128, chord[0] + 14, 70));
            notes.AddEventCopy(PhraseNoteEvent(start + 384, 128, chord[0] + 12, 70));
        }
    notes.SortEvents();
    for (auto _ : state)
    {
        TObjectList<BasicChord*> out;
        DetectChordProgression(instance, 1028, 0, &db, &out, 48);
        benchmark::DoNotOptimize(out.CountItems());
    }
}
BENCHMARK(BM_ChordDetection16Bars)->Unit(benchmark::kMillisecond);

} // namespace
