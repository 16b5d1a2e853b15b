#include "fileio/MIDIFileImport.h"
#include "fileio/MIDITrackImport.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/NotationPrograms.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/NoteNameRange.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"

#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using midi_event_builder::TrackBytes;

class MIDIImportAnalysisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        ASSERT_EQ(chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    }

    void Load(MidiImportContext& context, TrackBytes& track)
    {
        const Bytes file = SMFImage(0, 96, {track.Build()});
        PString result, warnings;
        context.LoadMIDIBytes(result, file.data(), file.size(), "test.mid", warnings);
        ASSERT_EQ(result.View(), "");
        context.data.Finish();
    }

    static std::vector<int> Roots(const MidiImportContext& context)
    {
        std::vector<int> roots;
        for (const auto& chord : context.detectedChords)
            roots.push_back(chord->root);
        return roots;
    }

    ScaleDB scales;
    ChordDB chords;
};

// Four bars of block triads, one per bar.
TrackBytes Progression(std::initializer_list<std::initializer_list<int>> bars)
{
    TrackBytes track;
    uint32_t at = 0;
    for (const auto& keys : bars)
    {
        track.Chord(at, 384, keys);
        at += 384;
    }
    return track;
}

TEST_F(MIDIImportAnalysisTest, ImprecisionAndTrimSilence)
{
    // At 96 per quarter one file tick is 256 / 96 model ticks: 7 file ticks early is 18.7 → 19 model ticks
    // (within 24), 12 early is 32 (outside).
    TrackBytes track;
    track.Note(4 * 96, 96, 60);      // beat 5: the first note
    track.Note(6 * 96 - 7, 96, 64);  // a little early for beat 7
    track.Note(8 * 96 - 12, 96, 67); // too early for beat 9
    MidiImportContext context;
    Load(context, track);
    context.RunScaleAndChordDetection();
    std::vector<int> starts;
    for (const noteinfo& note : context.AnalysisNotes())
        starts.push_back(note.start);
    EXPECT_EQ(starts, (std::vector<int>{1024, 1536, (8 * 96 - 12) * 256 / 96}));
    EXPECT_TRUE(context.trimSilenceEnabled);

    context.trimSilence = 1;
    context.RunScaleAndChordDetection();
    ASSERT_FALSE(context.AnalysisNotes().empty());
    EXPECT_EQ(context.AnalysisNotes()[0].start, 0) << "the note on beat 5 is analysed at 0";
    EXPECT_EQ(context.AnalysisNotes()[0].end, 255);
}

// The notes of several tracks are analysed in start order, and notes of one start in the order of their
// tracks (the order in which each section's weights add up).
TEST_F(MIDIImportAnalysisTest, NotesOfSeveralTracksStandInStartOrderThenTrackOrder)
{
    TrackBytes a, b, c;
    a.Note(0, 96, 60);
    a.Note(96, 96, 62);
    b.Note(0, 48, 64);
    b.Note(48, 96, 65);
    c.Note(0, 96, 69);
    c.Note(96, 48, 67);
    c.Note(96, 96, 71);
    const Bytes file = SMFImage(1, 96, {a.Build(), b.Build(), c.Build()});
    MidiImportContext context;
    PString result, warnings;
    context.LoadMIDIBytes(result, file.data(), file.size(), "tracks.mid", warnings);
    ASSERT_EQ(result.View(), "");
    context.data.Finish();
    context.RunScaleAndChordDetection();
    std::vector<std::pair<int, int>> notes;
    for (const noteinfo& note : context.AnalysisNotes())
        notes.emplace_back(note.start, note.pitch);
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{
                         {0, 60}, {0, 64}, {0, 69}, {128, 65}, {256, 62}, {256, 67}, {256, 71}}));
}

TEST_F(MIDIImportAnalysisTest, MarkersAgainstDetection)
{
    TrackBytes track = Progression({{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62, 65}});
    for (auto [bar, name] :
         std::vector<std::pair<int, const char*>>{{0, "C"}, {1, "Am"}, {2, "F"}, {3, "G7"}})
        track.Marker(static_cast<uint32_t>(bar * 384), name);
    MidiImportContext context;
    Load(context, track);
    context.RunScaleAndChordDetection();
    EXPECT_EQ(Roots(context), (std::vector<int>{0, 9, 5, 7}));
    ASSERT_EQ(context.detectedChords.size(), 4u);
    EXPECT_EQ(context.detectedChords[3]->intervals.Count(), 4) << "G7 from its marker";
    EXPECT_EQ(context.detectedChords[1]->start, 1024);
    EXPECT_EQ(context.detectedChords[3]->length, 1024) << "the last marker runs to the song's end";

    // A marker that is not a chord name makes the run detect the chords from the notes.
    TrackBytes verse = Progression({{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}});
    verse.Marker(0, "Verse");
    verse.Marker(384, "Am");
    MidiImportContext detected;
    Load(detected, verse);
    detected.RunScaleAndChordDetection();
    EXPECT_EQ(Roots(detected), (std::vector<int>{0, 9, 5, 7}));
    EXPECT_EQ(detected.chordsText.View(), "C  Am  F  G");
    ASSERT_FALSE(detected.candidateScales.empty());
    EXPECT_EQ(detected.candidateScales[0]->root % 12, 0) << "C major opens with its tonic chord";
    EXPECT_EQ(detected.chordWarning.View(), "");

    // With the preference off, markers that disagree with the notes are left alone.
    TrackBytes wrong = Progression({{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}});
    for (int bar = 0; bar < 4; ++bar)
        wrong.Marker(static_cast<uint32_t>(bar * 384), "E");
    MidiImportContext off;
    off.settings.importMarkersAsChords = 0;
    Load(off, wrong);
    off.RunScaleAndChordDetection();
    EXPECT_EQ(Roots(off), (std::vector<int>{0, 9, 5, 7}));
}

TEST(NoteNameRange, MarkerTexts)
{
    const std::pair<const char*, bool> cases[] = {
        {"C", true}, {"Am", true}, {"G7", true},         {"Bb8", true},   {"B9", false}, {"Verse", false},
        {"", false}, {"h3", true}, {"C99999999", false}, {"Cb-1", false}, {"C-1", true}};
    for (auto [text, expected] : cases)
        EXPECT_EQ(IsNoteNameInRange(text), expected) << text;
}

TEST_F(MIDIImportAnalysisTest, HintsWarningsAndTexts)
{
    struct Case
    {
        const char* what;
        TrackBytes track;
        const char* warning;
        bool hint;
    };
    TrackBytes melody;
    for (int i = 0; i < 8; ++i)
        melody.Note(static_cast<uint32_t>(i * 96), 96, 60 + (i % 3) * 2);
    const Case cases[] = {
        {"two-note chords", Progression({{60, 67}, {57, 64}, {53, 60}, {55, 62}}),
         MidiImportContext::kTooSimple, false},
        {"six-note chords", Progression({{60, 64, 67, 71, 74, 78}, {57, 60, 64, 67, 71, 74}}),
         MidiImportContext::kTooComplex, false},
        {"a melody alone", melody, "", true},
    };
    for (const Case& c : cases)
    {
        MidiImportContext context;
        TrackBytes track = c.track;
        Load(context, track);
        context.RunScaleAndChordDetection();
        EXPECT_EQ(context.monophonicHint, c.hint) << c.what;
        if (c.hint) continue; // a melody's chords are whatever the detector makes of it
        EXPECT_EQ(context.chordWarning.View(), c.warning) << c.what;
    }

    // Eleven chords: ten names and "...".
    TrackBytes eleven;
    const int roots[] = {0, 5, 7, 0, 9, 2, 7, 0, 5, 7, 0};
    for (int i = 0; i < 11; ++i)
        eleven.Chord(static_cast<uint32_t>(i * 384), 384, {48 + roots[i], 52 + roots[i], 55 + roots[i]});
    MidiImportContext many;
    Load(many, eleven);
    many.RunScaleAndChordDetection();
    ASSERT_EQ(many.detectedChords.size(), 11u);
    EXPECT_EQ(many.chordsText.View(), "C  F  G  C  A  D  G  C  F  G...");

    // No notes to analyse: no chords, no warning.
    MidiImportContext none;
    none.chordWarning = "stale";
    none.RunScaleAndChordDetection();
    EXPECT_EQ(none.chordsText.View(), "(None)");
    EXPECT_EQ(none.chordWarning.View(), "");
}

TEST_F(MIDIImportAnalysisTest, FileInformationLine)
{
    EXPECT_EQ(FormatPlayTime(32, 120.0f).View(), "0:16.00");
    EXPECT_EQ(FormatPlayTime(250, 100.0f).View(), "2:30.00");

    TrackBytes quarters;
    for (int i = 0; i < 30; ++i)
        quarters.Note(static_cast<uint32_t>(i * 96), 96, 60);
    MidiImportContext context;
    Load(context, quarters);
    context.RunScaleAndChordDetection();
    EXPECT_EQ(context.fileInfo.View(), "File: 1 track, 120.0 BPM, 4/4, length: 7 bars 2 beats (0:15.00)   "
                                       "Selection: 1 track, length: 7 bars 2 beats (0:15.00)");
    for (int i = 30; i < 32; ++i)
        quarters.Note(static_cast<uint32_t>(i * 96), 96, 60);
    Load(context, quarters);
    context.RunScaleAndChordDetection();
    EXPECT_NE(context.fileInfo.View().find("length: 8 bars (0:16.00)"), std::string_view::npos);
    EXPECT_FALSE(context.trimSilenceEnabled);

    // Signatures 4/4 then 3/4 at tick 4096: one detection per segment, and the short form of the line.
    TrackBytes changes = Progression({{60, 64, 67}, {60, 64, 67}, {60, 64, 67}, {60, 64, 67}});
    changes.Chord(1536, 288, {55, 59, 62});
    changes.Meta(0, 0x58, {4, 2, 0x18, 8});
    changes.Meta(1536, 0x58, {3, 2, 0x18, 8});
    MidiImportContext segments;
    Load(segments, changes);
    segments.RunScaleAndChordDetection();
    EXPECT_EQ(segments.fileInfo.View(), "File: 1 track, 120.0 BPM, multiple time signatures");
    ASSERT_GE(segments.detectedChords.size(), 2u);
    EXPECT_EQ(segments.detectedChords.back()->start, 4096) << "the second segment starts its own chord";
    EXPECT_EQ(segments.detectedChords.back()->root, 7);
}

// The file import's conversion with chords: one chord slot per detected chord and the detected scale.
TEST_F(MIDIImportAnalysisTest, FileImportConvertsWithChords)
{
    TrackBytes track;
    uint32_t at = 4 * 96; // the music starts on beat 5
    for (const auto& keys :
         std::vector<std::vector<int>>{{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}})
    {
        for (int key : keys)
            track.Note(at, 384, key);
        at += 384;
    }
    const Bytes file = SMFImage(0, 96, {track.Build()});
    MIDIFileImport import;
    import.LoadBytes(file.data(), file.size());
    import.AnalyseTracks();
    EXPECT_EQ(import.firstStart, 1024);
    for (bool trim : {false, true})
    {
        std::unique_ptr<Song> song(import.ConvertWithChords(0, trim));
        ASSERT_NE(song, nullptr);
        std::vector<int> roots;
        song->rootFragment->ForEach(
            [&](SongFragment* node)
            {
                if (node->level == 3) roots.push_back(node->chord.root);
            });
        EXPECT_EQ(roots, (std::vector<int>{0, 9, 5, 7})) << trim;
        EXPECT_EQ(song->rootFragment->scale.intervals.Count(), 7);
        const PhraseInstance& phrase = *song->GetTrack(0)->phrases.ItemAt(0);
        EXPECT_EQ(phrase.start, trim ? 1024 : 0) << "trimmed notes move to their first beat, placed there";
        EXPECT_EQ(phrase.definition.notes.EventAt(0).start, trim ? 0 : 1024);
    }
    std::unique_ptr<Song> fitted(import.ConvertWithChords(1, false));
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->GetTrack(0)->phrases.CountItems(), 1);
}

// The job: a request while one runs cancels it and waits; the last run's results stay.
TEST_F(MIDIImportAnalysisTest, DetectionJob)
{
    TrackBytes track = Progression({{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}});
    MidiImportContext context;
    Load(context, track);
    for (int i = 0; i < 5; ++i)
        context.RunScaleAndChordDetectionInSeparateThread();
    context.WaitForDetection();
    EXPECT_GE(context.completedRuns.load(), 1);
    EXPECT_EQ(Roots(context), (std::vector<int>{0, 9, 5, 7}));
    // A synchronous run after the jobs sees the same.
    context.RunScaleAndChordDetection();
    EXPECT_EQ(Roots(context), (std::vector<int>{0, 9, 5, 7}));
}

// A job held at its start: two requests wait for it, a third is dropped at once, and the held job, cancelled
// meanwhile, ends without results while the two waiting ones run to their end.
TEST_F(MIDIImportAnalysisTest, RequestsWhileAJobRuns)
{
    TrackBytes track = Progression({{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}});
    MidiImportContext context;
    Load(context, track);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> starts{0};
    std::atomic<bool> held{false};
    context.onJobStart = [&]
    {
        if (starts.fetch_add(1) == 0)
        {
            held.store(true);
            gate.wait();
        }
    };
    context.RunScaleAndChordDetectionInSeparateThread();
    while (!held.load())
        std::this_thread::yield();

    std::atomic<uint32_t> firstTid{0}, secondTid{0};
    std::atomic<bool> firstDone{false}, secondDone{false};
    std::thread first(
        [&]
        {
            firstTid.store(vq::os::OsThread::CurrentThreadId());
            context.RunScaleAndChordDetectionInSeparateThread();
            firstDone.store(true);
        });
    while (firstTid.load() == 0)
        std::this_thread::yield();
    ASSERT_TRUE(WaitUntilAsleep(firstTid.load(), [&] { return firstDone.load(); }))
        << "waits for the held job";
    std::thread second(
        [&]
        {
            secondTid.store(vq::os::OsThread::CurrentThreadId());
            context.RunScaleAndChordDetectionInSeparateThread();
            secondDone.store(true);
        });
    while (secondTid.load() == 0)
        std::this_thread::yield();
    ASSERT_TRUE(WaitUntilAsleep(secondTid.load(), [&] { return secondDone.load(); }));
    // Two callers are waiting: this request is dropped and returns while the job is still held.
    context.RunScaleAndChordDetectionInSeparateThread();
    EXPECT_EQ(context.completedRuns.load(), 0);

    release.set_value();
    first.join();
    second.join();
    context.WaitForDetection();
    // The held job saw the cancel flag and stopped; the two waiting requests each ran a whole detection.
    EXPECT_EQ(starts.load(), 3);
    EXPECT_EQ(context.completedRuns.load(), 2);
    EXPECT_EQ(Roots(context), (std::vector<int>{0, 9, 5, 7}));
}

// Our own scores through notation programs: the detected chords are the score's chord symbols.
TEST_F(MIDIImportAnalysisTest, ChordsOfFilesFromNotationPrograms)
{
    struct Case
    {
        const char* program;
        const char* source;
        std::string chords; // the score's chord symbols, root and triad quality
    };
    const Case cases[] = {
        {"mscore3", "March.mscx", "Em G C B Em Am B Em"},
        {"lilypond", "Waltz.ly", "F C F C F"}, // the last two bars, F and F, read as one
        // The half-bar A of bar 4 comes out as A5 then A, and bar 3's passing E makes D into Dadd9: one chord
        // of that root and quality each.
        {"abc2midi", "Jig.abc", "D G A D G A D A D"},
    };
    static constexpr const char* kNames[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    // Roots and qualities in order; a chord of the root before it is the same chord cut in two, and a chord
    // without a triad (a fifth) takes the quality of its neighbour.
    const auto describe = [](const MidiImportContext& context)
    {
        std::vector<std::pair<int, int>> merged; // root, triad kind
        for (const auto& chord : context.detectedChords)
        {
            const int root = ((chord->root % 12) + 12) % 12;
            const int kind = chord->GetTriadKind();
            if (!merged.empty() && merged.back().first == root)
            {
                if (merged.back().second < 0) merged.back().second = kind;
                continue;
            }
            merged.emplace_back(root, kind);
        }
        std::string text;
        for (auto [root, kind] : merged)
            text += (text.empty() ? "" : " ") + std::string(kNames[root]) + (kind == kTriadMinor ? "m" : "");
        return text;
    };
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    for (const Case& c : cases)
    {
        std::string why;
        const std::string path = notation_programs::Generate(c.program, c.source, folder, &why);
        if (path.empty())
        {
            std::printf("skipped %s: %s\n", c.source, why.c_str());
            continue;
        }
        MidiImportContext context;
        PString result, warnings;
        context.LoadMIDIFile(result, path.c_str(), warnings);
        context.data.Finish();
        context.RunScaleAndChordDetection();
        std::printf("%s: %s\n", c.source, context.chordsText.String());
        EXPECT_EQ(describe(context), c.chords) << c.source;
    }
}

} // namespace
