// The variations as they run when a phrase regenerates or a track renders. Each built-in variation on a
// phrase of 1,000 notes (goal: under 1 ms each), and a song of 16 tracks, each with one variation in its
// chain, rendered again for one playback window (goal: within the render worker's 5 ms look-ahead). And the
// two that slice notes by a dropped rhythm on held notes under their fresh rhythm of eight eighths (goal:
// under 2 ms: they give about 2,500 notes). And the long lists the fuzz target runs them on: ten thousand
// notes given the shape of a melody, thickened by twelve voices, or echoed sixteen times, and two phrases of
// ten thousand notes each sustained on a track.
#include "generate/PhraseBuiltIns.h"
#include "generate/variations/AddedNoteVariations.h"
#include "generate/variations/EchoVariation.h"
#include "generate/variations/NoteLengthVariations.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kPhraseNotes = 1'000;
constexpr int kTracks = 16;
constexpr int32_t kSongBars = 32;
constexpr int32_t kWindowStart = 8 * 1024;
constexpr int32_t kWindowLength = 1024;

// Chords of three on eighths with runs of sixteenths: chord tones, scale degrees and absolute notes.
PhraseNoteList DensePhrase(int count)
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
    int32_t start = 0;
    for (int beat = 0; list.CountEvents() < count; ++beat, start += 256)
    {
        const int root = 48 + static_cast<int>(next() % 24);
        if (beat % 4 == 3)
        {
            for (int k = 0; k < 4 && list.CountEvents() < count; ++k)
                list.AddEventCopy(PhraseNoteEvent(start + 64 * k, 64, root + 2 * k, -1));
            continue;
        }
        for (int half = 0; half < 2; ++half)
            for (int n = 0; n < 3 && list.CountEvents() < count; ++n)
            {
                PhraseNoteEvent note(start + 128 * half, 120, root + 4 * n - half, 90);
                if (n == 1)
                    note.flags = PhraseNoteEvent::kChordTone, note.note_index = static_cast<int8_t>(n);
                if (n == 2)
                    note.flags = PhraseNoteEvent::kScaleDegree, note.note_index = static_cast<int8_t>(n + 2);
                list.AddEventCopy(note);
            }
    }
    list.length = (start + 1023) / 1024 * 1024;
    return list;
}

void BM_VariationOnPhrase(benchmark::State& state, const VariationSpec* spec)
{
    RegisterPhraseBuiltIns();
    std::unique_ptr<PhraseController> variation = BuildVariation(*spec);
    const PhraseNoteList notes = DensePhrase(kPhraseNotes);
    PhraseInstance instance;
    instance.length = notes.length;
    RenderContext context;
    context.Reset();
    for (auto _ : state)
    {
        instance.rendered_notes = notes;
        variation->Run(&instance, context);
        benchmark::DoNotOptimize(instance.rendered_notes.CountEvents());
    }
    state.SetItemsProcessed(state.iterations() * kPhraseNotes);
}

// A chord of four notes held over 64 bars under a line of an eighth a bar, then 192 notes a sixteenth apart:
// the line's groups lengthen the rhythm of "Rhythm Mapper" to 512 hits over 64 bars.
PhraseNoteList HeldChordUnderALine()
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    constexpr int32_t kBars = 64;
    for (int n = 0; n < 4; ++n)
        list.AddEventCopy(PhraseNoteEvent(0, kBars * 1024, 48 + 4 * n, 90));
    for (int32_t bar = 0; bar < kBars; ++bar)
        list.AddEventCopy(PhraseNoteEvent(bar * 1024 + 512, 128, 72 + bar % 7, 100));
    for (int32_t step = 0; step < 192; ++step)
        list.AddEventCopy(PhraseNoteEvent(kBars * 1024 + step * 64, 32, 72 + step % 5, 100));
    list.length = kBars * 1024 + 192 * 64;
    list.SortEvents();
    return list;
}

// Runs the variation over the same notes at each iteration; the counter is how many notes it made.
void RunOnLongLine(benchmark::State& state, PhraseController& variation, const PhraseNoteList& notes)
{
    PhraseInstance instance;
    instance.length = notes.length;
    RenderContext context;
    context.Reset();
    int made = 0;
    for (auto _ : state)
    {
        instance.rendered_notes = notes;
        variation.Run(&instance, context);
        made = instance.rendered_notes.CountEvents();
        benchmark::DoNotOptimize(made);
    }
    state.counters["notes"] = made;
}

void BM_RhythmOnHeldNotes(benchmark::State& state, const char* name)
{
    RegisterPhraseBuiltIns();
    std::unique_ptr<PhraseController> variation = BuildVariation(name);
    RunOnLongLine(state, *variation, HeldChordUnderALine());
}
BENCHMARK_CAPTURE(BM_RhythmOnHeldNotes, ApplyRhythm, "Apply Rhythm")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RhythmOnHeldNotes, RhythmMapper, "Rhythm Mapper")->Unit(benchmark::kMillisecond);

// Ten thousand notes in steps of step ticks, each lasting length ticks, on pitches that walk up and down.
PhraseNoteList LongLine(int32_t step, int32_t length)
{
    constexpr int kNotes = 10'000;
    PhraseNoteList list(PhraseNoteList::kEmpty);
    for (int i = 0; i < kNotes; ++i)
        list.AddEventCopy(PhraseNoteEvent(i * step, length, 48 + (i * 7) % 29, 90));
    list.length = kNotes * step;
    return list;
}

// A melody of count notes a sixteenth apart: dropped on a line of eighths, the nearest onsets of its first
// and last notes leave too few onsets between them for its inner notes, time and again.
std::unique_ptr<ControllerCompanion> DenseMelody(int count)
{
    PhraseDef def;
    def.name = "Dense";
    def.length = count * 64;
    def.notes.Clear(def.length);
    for (int i = 0; i < count; ++i)
        def.notes.AddEventCopy(PhraseNoteEvent(i * 64, 60, 60 + (i * 5) % 12, 100));
    return std::make_unique<PhraseDefCompanion>(def);
}

// "Apply Shape" with its own melody of four notes on ten thousand eighths: with rests between them (each
// rest silences the stretched melody), touching (each onset strikes it again), and with a dropped melody of
// 2,000 sixteenths.
void BM_ShapeOnLongLine(benchmark::State& state, int32_t length, int melodyNotes)
{
    RegisterPhraseBuiltIns();
    std::unique_ptr<PhraseController> variation = BuildVariation("Apply Shape");
    if (melodyNotes > 0) variation->phrase_def = DenseMelody(melodyNotes);
    RunOnLongLine(state, *variation, LongLine(128, length));
}
BENCHMARK_CAPTURE(BM_ShapeOnLongLine, WithRests, 100, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShapeOnLongLine, Touching, 128, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShapeOnLongLine, DenseMelody, 100, 2'000)->Unit(benchmark::kMillisecond);

// "Add Chord Notes" at twelve voices, the chord tone above, on ten thousand eighths: 120,000 notes.
void BM_ChordNotesOnLongLine(benchmark::State& state)
{
    RegisterPhraseBuiltIns();
    std::unique_ptr<PhraseController> variation = BuildVariation("Add Chord Notes");
    variation->ParameterAt(added_note_param::kInterval)->value = 0;
    variation->ParameterAt(added_note_param::kPolyphony)->value = 12;
    RunOnLongLine(state, *variation, LongLine(128, 100));
}
BENCHMARK(BM_ChordNotesOnLongLine)->Unit(benchmark::kMillisecond);

// "MIDI Echo" with sixteen echoes an eighth apart on ten thousand eighths: 170,000 notes before the echoes
// that meet an equal note are cut or dropped.
void BM_EchoOnLongLine(benchmark::State& state)
{
    RegisterPhraseBuiltIns();
    std::unique_ptr<PhraseController> variation = BuildVariation("MIDI Echo");
    variation->ParameterAt(midi_echo_param::kRepetitions)->value = 16;
    RunOnLongLine(state, *variation, LongLine(128, 100));
}
BENCHMARK(BM_EchoOnLongLine)->Unit(benchmark::kMillisecond);

// "Adjust Note Lengths" sustaining every note to its next equal note over a track range of two phrases of ten
// thousand eighths each: a note searched every later note of its phrase and of the next.
void BM_SustainOnTrack(benchmark::State& state)
{
    RegisterPhraseBuiltIns();
    std::unique_ptr<PhraseController> variation = BuildVariation("Adjust Note Lengths");
    variation->ParameterAt(note_lengths_param::kMode)->value = 0;
    variation->flags |= PhraseControllerFlags::kRunningOnRange;
    const PhraseNoteList line = LongLine(128, 100);
    PhraseInstance first;
    PhraseInstance second;
    first.length = second.length = line.length;
    second.start = line.length;
    RenderContext context;
    context.Reset();
    const std::vector<RangePhrase> phrases{{&first, first.start, 0, first.length},
                                           {&second, second.start, 0, second.length}};
    const TrackRange range{phrases, nullptr, 0, 2 * line.length, nullptr, nullptr};
    for (auto _ : state)
    {
        first.rendered_notes = line;
        second.rendered_notes = line;
        variation->Run(range, context);
        benchmark::DoNotOptimize(first.rendered_notes.EventAt(0).length);
    }
}
BENCHMARK(BM_SustainOnTrack)->Unit(benchmark::kMillisecond);

// A song of 16 tracks of one-bar phrases; each track's chain holds one variation, taken in turn from the
// variations that have an algorithm.
struct SixteenTrackSong
{
    Song song;
    std::vector<Track*> tracks;

    SixteenTrackSong()
    {
        RegisterPhraseBuiltIns();
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int32_t bar = 0; bar < kSongBars; ++bar)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        std::vector<const VariationSpec*> running;
        for (const VariationSpec& spec : BuiltInVariationSpecs())
            if (spec.callback != nullptr && std::string(spec.name) != "Expression" &&
                std::string(spec.name) != "Audio Gain")
                running.push_back(&spec);
        const PhraseNoteList bar = DensePhrase(48);
        for (int t = 0; t < kTracks; ++t)
        {
            auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
            song.AddTrack(track);
            for (int32_t b = 0; b < kSongBars; ++b)
            {
                PhraseDef def;
                def.name = "Bar";
                def.length = 1024;
                def.notes = bar;
                def.notes.length = 1024;
                auto p = std::make_unique<PhraseInstance>(&def);
                p->start = b * 1024;
                p->track = track;
                p->id = song.nextPhraseId++;
                track->phrases.AddItem(p.release());
            }
            if (!running.empty())
                track->processors.AddItem(
                    BuildVariation(*running[static_cast<size_t>(t) % running.size()]).release());
            track->phrasesChanged = 1;
            track->processorsChanged = 1;
            tracks.push_back(track);
        }
    }
};

void BM_SixteenTracksOneWindow(benchmark::State& state)
{
    SixteenTrackSong fixture;
    TimedEventList list;
    for (Track* track : fixture.tracks)
        track->CollectMIDIEvents(0, kSongBars * 1024, &list, false);
    for (auto _ : state)
    {
        for (Track* track : fixture.tracks)
        {
            // An edit of the window's bar: each track renders it again and collects its events.
            track->MarkDirty(kWindowStart, kWindowStart + kWindowLength, true);
            track->CollectMIDIEvents(kWindowStart, kWindowStart + kWindowLength, &list, false);
            benchmark::DoNotOptimize(list.CountEvents());
        }
    }
}
BENCHMARK(BM_SixteenTracksOneWindow)->Unit(benchmark::kMillisecond);

const bool kRegistered = []
{
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        if (spec.callback != nullptr)
            benchmark::RegisterBenchmark((std::string("BM_VariationOnPhrase/") + spec.name).c_str(),
                                         BM_VariationOnPhrase, &spec)
                ->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace
