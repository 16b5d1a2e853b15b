/*
 * Checks RecastEngine by running its algorithms on small hand-made phrases and comparing the notes
 * that come out with exact values or with rules. Phrases are written in ticks, 256 to a quarter
 * note and 1024 to a bar, and results are flattened to sorted tuples or pitch sets so that event
 * order does not matter. A table of cases pairs a phrase with option settings and one run; the
 * tests for repeatable draws, locked notes and hostile input loop over it. Other tests drive an
 * engine directly: set options, load, seed if draws matter, run, then read the notes, the message
 * or the history.
 */
#include "generate/recast/RecastEngine.h"

#include "framework/PRandom.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace
{

using Event = PhraseNoteEvent;

// Brace-friendly description of one note, so that a phrase reads as a table. Leaving out the last
// value gives an unlocked note; {0, 512, 60, true} is a locked one.
struct RecastNoteSpec
{
    int start;
    int length;
    int pitch;
    bool locked = false;
};

// The phrase length is passed in, not worked out from the notes, so a phrase can end in silence:
// {0, 256, 60} in a length of 1024 leaves three quarters of rest. Notes may be given in any order
// because the list is sorted at the end.
PhraseNoteList MakeRecastList(int length, std::initializer_list<RecastNoteSpec> notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const RecastNoteSpec& spec : notes)
    {
        Event e(spec.start, spec.length, spec.pitch, 100);
        // The lock is added with OR so that the flags the constructor set, among them the kind of
        // note, stay in place.
        if (spec.locked) e.flags |= Event::kFrozen;
        list.AddEvent(e);
    }
    list.SortEvents();
    return list;
}

using RecastNote = std::tuple<int, int, int>; // start, length, pitch

// Sorted by start, then length, then pitch, so two lists compare equal however their events are
// ordered. Deleted events are skipped. Flags and offsets are not part of the tuple, so a test that
// cares about them has to read the events itself.
std::vector<RecastNote> RecastNotesOf(const PhraseNoteList& list)
{
    std::vector<RecastNote> out;
    for (const Event& e : list.events)
        if (!e.IsDeleted()) out.emplace_back(e.start, e.length, e.note_rendered);
    std::sort(out.begin(), out.end());
    return out;
}

// Same form as RecastNotesOf, limited to events carrying the lock flag. A note that kept its place
// and pitch but lost its lock is missing here, so comparing before and after also catches a
// dropped flag.
std::vector<RecastNote> RecastLockedNotesOf(const PhraseNoteList& list)
{
    std::vector<RecastNote> out;
    for (const Event& e : list.events)
        if (!e.IsDeleted() && (e.flags & Event::kFrozen) != 0)
            out.emplace_back(e.start, e.length, e.note_rendered);
    std::sort(out.begin(), out.end());
    return out;
}

// A multiset, so a pitch that sounds twice must come back twice. Unlike RecastNotesOf it does not
// skip deleted events; a result that still held some would show extra pitches here.
std::multiset<int> RecastPitchesOf(const PhraseNoteList& list)
{
    std::multiset<int> out;
    for (const Event& e : list.events)
        out.insert(e.note_rendered);
    return out;
}

// Duplicates stay in: a three-note chord gives its start three times. Callers that want distinct
// onsets have to remove the repeats, which works directly because the result is sorted.
std::vector<int> RecastStartsOf(const PhraseNoteList& list)
{
    std::vector<int> out;
    for (const Event& e : list.events)
        out.push_back(e.start);
    std::sort(out.begin(), out.end());
    return out;
}

// A C major melody of two bars: eight quarter notes with one half-bar rest in the middle.
PhraseNoteList RecastMelodyFixture()
{
    // The fourth note ends at 768 + 256 = 1024 and the fifth starts at 1536, so the rest is 512
    // ticks. All six notes are in C major, and their pitches are distinct, so a changed order is
    // visible.
    return MakeRecastList(
        2048,
        {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}, {768, 256, 65}, {1536, 256, 67}, {1792, 256, 69}});
}

// Block chords: C major twice, then F major twice, a half note each.
PhraseNoteList RecastChordFixture()
{
    // Each chord is three events with one shared start. The chords at 512 and 1536 repeat the one
    // before them, and FormNewChords is tested on exactly those two places.
    return MakeRecastList(2048, {{0, 512, 48},
                                 {0, 512, 52},
                                 {0, 512, 55},
                                 {512, 512, 48},
                                 {512, 512, 52},
                                 {512, 512, 55},
                                 {1024, 512, 53},
                                 {1024, 512, 57},
                                 {1024, 512, 60},
                                 {1536, 512, 53},
                                 {1536, 512, 57},
                                 {1536, 512, 60}});
}

// Chord symbols that line up with RecastChordFixture: C covers ticks 0 to 1024 and F covers 1024
// to 2048, two block chords each. The voicing cases need them set, since the allowed notes come
// from the chord in force.
std::vector<BasicChord> RecastChordsFixture()
{
    BasicChord c("C");
    c.start = 0;
    c.length = 1024;
    BasicChord f("F");
    f.start = 1024;
    f.length = 1024;
    return {c, f};
}

// One row of the algorithm table: the input, the options and the run.
struct RecastCase
{
    const char* name;
    // A function, not a stored list, so that each call builds a fresh phrase and a test may set
    // locks in its copy without touching later runs.
    std::function<PhraseNoteList()> input;
    // Called on an engine that has no notes yet, so it can set options, chords or a dropped rhythm
    // but cannot rely on a loaded phrase.
    std::function<void(RecastEngine&)> setUp;
    // Called after the phrase is loaded and the seed is set; whatever it draws counts as part of
    // the run.
    std::function<void(RecastEngine&)> run;
};

// Adding a row here puts an algorithm through the seed, lock, hostile input and empty phrase tests
// at once. A new row therefore has to give the same notes for the same seed, keep locked notes
// exactly, and cope with a phrase that has no notes.
std::vector<RecastCase> RecastAlgorithmCases()
{
    auto none = [](RecastEngine&) {};
    return {
        {"displacement", RecastMelodyFixture,
         [](RecastEngine& r)
         {
             r.options.fDisplaceDirection = 2;
             r.options.fDisplaceCount = 3;
         },
         [](RecastEngine& r) { r.DisplaceRhythm(false, false); }},
        {"probabilistic rhythm", RecastMelodyFixture, none, [](RecastEngine& r) { r.RegenerateRhythm(1); }},
        {"subdivision", RecastMelodyFixture, none, [](RecastEngine& r) { r.RegenerateRhythm(2); }},
        {"generic rhythm", RecastMelodyFixture, none, [](RecastEngine& r) { r.RegenerateRhythm(3); }},
        {"euclidean rhythm", RecastMelodyFixture, none, [](RecastEngine& r) { r.RegenerateRhythm(4); }},
        {"polyrhythm", RecastMelodyFixture, none, [](RecastEngine& r) { r.RegenerateRhythm(5); }},
        {"modern irregular rhythm", RecastMelodyFixture, none,
         [](RecastEngine& r) { r.RegenerateRhythm(6); }},
        {"notes and rests, big change", RecastMelodyFixture,
         [](RecastEngine& r)
         {
             r.options.fOrderChange = 2;
             r.options.fOrderChangeCount = 3;
         },
         [](RecastEngine& r) { r.RegenerateRhythm(RecastEngine::kRhythmNotesAndRests); }},
        {"notes and rests, neighbours", RecastMelodyFixture,
         [](RecastEngine& r)
         {
             r.options.fOrderChange = 1;
             r.options.fOrderChangeCount = 2;
         },
         [](RecastEngine& r) { r.RegenerateRhythm(RecastEngine::kRhythmNotesAndRests); }},
        {"dropped rhythm", RecastMelodyFixture,
         [](RecastEngine& r) {
             // Three hits for a melody of six notes, so the rhythm has to be repeated to reach
             // them all. The pitches of the dropped notes should not matter; the melody keeps its
             // own.
             r.SetDroppedRhythm(MakeRecastList(1024, {{0, 128, 60}, {128, 128, 60}, {384, 384, 60}}));
         },
         [](RecastEngine& r) { r.RhythmFromDroppedMidi(false); }},
        {"slice", RecastMelodyFixture, [](RecastEngine& r) { r.options.fSliceBoundary = 256; },
         [](RecastEngine& r) { r.SliceAndRearrange(false, false); }},
        {"random pitches", RecastMelodyFixture, [](RecastEngine& r) { r.options.fPitchRandomCount = 0; },
         [](RecastEngine& r) { r.RandomizePitches(false, false); }},
        {"markov", RecastMelodyFixture, none,
         [](RecastEngine& r)
         {
             // A copy, because GetNotes refers to the engine's own list and the next call loads a
             // new phrase into that engine. The load happens inside the run, after the seed is
             // set, so whatever it does to the random state is part of what must repeat.
             const PhraseNoteList notes = r.GetNotes();
             r.LoadFromDroppedPhrase(notes, false, 0);
             r.RegenerateWithMarkov();
         }},
        {"connecting notes", RecastMelodyFixture,
         [](RecastEngine& r)
         {
             r.options.fConnectCount = 3;
             r.options.fConnectLength = 64;
         },
         [](RecastEngine& r) { r.AddConnectingNotes(true); }},
        {"remove short notes", RecastMelodyFixture, none, [](RecastEngine& r) { r.RemoveShortNotes(false); }},
        {"voicing", RecastChordFixture, [](RecastEngine& r) { r.SetChords(RecastChordsFixture()); },
         [](RecastEngine& r) { r.VoiceChords(false); }},
        {"voicing down", RecastChordFixture, [](RecastEngine& r) { r.SetChords(RecastChordsFixture()); },
         [](RecastEngine& r) { r.ExtendVoicingDown(); }},
        {"new chords", RecastChordFixture, [](RecastEngine& r) { r.options.fNewChordCount = 2; },
         [](RecastEngine& r) { r.FormNewChords(false, false); }},
    };
}

// sharedMoved (when given) tells whether the run itself moved the program-wide generator.
std::vector<RecastNote> RunRecastCase(const RecastCase& c, RandomState seed, bool* sharedMoved = nullptr,
                                      const PhraseNoteList* input = nullptr)
{
    // A new engine for each call, so no option, history or frozen input carries over from an
    // earlier case. The seed is set after the load, directly before the run, so that draws made
    // while loading cannot shift the sequence.
    RecastEngine engine;
    c.setUp(engine);
    engine.LoadFromNoteList(input ? *input : c.input());
    engine.SetRandomState(seed);
    // Taken after set-up, load and seeding, so the comparison below covers the run alone. It means
    // something only while no other thread draws from the shared generator, which is why the
    // threaded part of the test does not ask for it.
    const RandomState before = GetGlobalRandomState();
    c.run(engine);
    if (sharedMoved) *sharedMoved = GetGlobalRandomState() != before;
    return RecastNotesOf(engine.GetNotes());
}

// Two fixed seeds: a failure can be repeated exactly, and a rule checked with both is less likely
// to hold by one lucky draw.
constexpr RandomState kRecastSeedA{0x1234567887654321ull, 0x0F0E0D0C0B0A0908ull};
constexpr RandomState kRecastSeedB{0x9999AAAA5555BBBBull, 0x1111222233334444ull};

} // namespace

// The first half compares two quiet runs and checks that the shared generator did not move. The
// second half repeats the run while another thread keeps drawing from that generator; a single
// draw taken from the shared state by an algorithm could then change its notes.
TEST(RecastEngine, EveryAlgorithmRepeatsItsNotesFromTheSameSeedWhateverOtherThreadsDraw)
{
    for (const RecastCase& c : RecastAlgorithmCases())
    {
        SCOPED_TRACE(c.name);
        const std::vector<RecastNote> first = RunRecastCase(c, kRecastSeedA);
        // The run leaves the shared generator alone: it draws from the engine's state only.
        bool sharedMoved = true;
        // The flag starts as true, so the check after this fails if the run never reports back as
        // well as when the generator moved.
        EXPECT_EQ(RunRecastCase(c, kRecastSeedA, &sharedMoved), first);
        EXPECT_FALSE(sharedMoved);

        // Both atomics are captured by reference in the thread, so they are declared before it and
        // must outlive it.
        std::atomic<bool> stop{false};
        std::atomic<int> draws{0};
        std::thread drawer(
            [&]
            {
                while (!stop.load())
                {
                    RandomDouble(nullptr);
                    draws.fetch_add(1);
                }
            });
        // Waits until the other thread has made a hundred draws. Without this the five runs could
        // be over before the thread had started, and the test would pass without any competing
        // draws.
        while (draws.load() < 100)
            std::this_thread::yield();
        std::vector<std::vector<RecastNote>> during;
        for (int k = 0; k < 5; ++k)
            during.push_back(RunRecastCase(c, kRecastSeedA));
        // The thread has to be stopped and joined before it goes out of scope, since destroying a
        // joinable std::thread ends the program. The results are only collected above and are
        // compared once the thread is gone.
        stop.store(true);
        drawer.join();
        for (const auto& notes : during)
            EXPECT_EQ(notes, first);
    }
}

// Runs each case of the table with both seeds on a phrase with some notes locked. The locked notes
// must come out with the same start, length, pitch and lock flag, whatever happens to the notes
// around them.
TEST(RecastEngine, EveryAlgorithmLeavesLockedNotesAsTheyAre)
{
    for (const RecastCase& c : RecastAlgorithmCases())
    {
        SCOPED_TRACE(c.name);
        PhraseNoteList input = c.input();
        // Lock the second and the last onsets.
        std::vector<int> starts = RecastStartsOf(input);
        // Reduces the starts to distinct onsets, so that starts[1] means the second onset and not
        // the second note of the first chord. The chord phrase gives 0, 512, 1024 and 1536, which
        // locks the six notes at 512 and 1536; the melody gets its notes at 256 and 1792 locked.
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (Event& e : input.events)
            if (e.start == starts[1] || e.start == starts.back()) e.flags |= Event::kFrozen;
        const std::vector<RecastNote> locked = RecastLockedNotesOf(input);
        // Without locked notes the comparison below would set two empty lists against each other
        // and prove nothing.
        ASSERT_FALSE(locked.empty());
        for (const RandomState seed : {kRecastSeedA, kRecastSeedB})
        {
            RecastEngine engine;
            c.setUp(engine);
            engine.LoadFromNoteList(input);
            engine.SetRandomState(seed);
            c.run(engine);
            EXPECT_EQ(RecastLockedNotesOf(engine.GetNotes()), locked);
        }
    }
}

// The first argument of SliceAndRearrange asks for a re-run from the frozen input, the second for
// fresh random draws. With (true, false) the same draws are used again, so the arrangement must
// not change; with (true, true) new ones are made, still from the same input.
TEST(RecastEngine, RerunRepeatsFreshRandomDrawsAgainAndPlainRunsChain)
{
    RecastEngine engine;
    engine.options.fSliceBoundary = 256;
    engine.LoadFromNoteList(RecastMelodyFixture());
    engine.SetRandomState(kRecastSeedA);
    engine.SliceAndRearrange(false, false);
    const auto first = RecastNotesOf(engine.GetNotes());
    engine.SliceAndRearrange(true, false);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), first);
    engine.SliceAndRearrange(true, false);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), first);

    // Fresh draws from the same frozen input: some of a few tries must differ, and all keep the pitches.
    bool differed = false;
    // One fresh draw may happen to give the first arrangement again, so only one of the six tries
    // has to differ. Slices are moved, not rewritten, so the pitches must match the melody on each
    // try.
    for (int k = 0; k < 6; ++k)
    {
        engine.SliceAndRearrange(true, true);
        EXPECT_EQ(RecastPitchesOf(engine.GetNotes()), RecastPitchesOf(RecastMelodyFixture()));
        differed = differed || RecastNotesOf(engine.GetNotes()) != first;
    }
    EXPECT_TRUE(differed);
    // After nine runs the frozen input is still the melody that was loaded. If a re-run froze its
    // own result instead, the slices would be shuffled on top of each other.
    EXPECT_EQ(RecastNotesOf(engine.GetAlgorithmInput()), RecastNotesOf(RecastMelodyFixture()));
    // An option change after fresh draws repeats what is on screen, not the first arrangement.
    const auto shown = RecastNotesOf(engine.GetNotes());
    // The draws kept for a re-run are those of the latest fresh run. If the first ones were kept,
    // changing an option would make the arrangement jump back.
    engine.SliceAndRearrange(true, false);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), shown);
}

// Follows the input that each algorithm freezes. A runs on the loaded melody, B must freeze A's
// result and re-run from it, and a new plain run of A must then start from B's result.
TEST(RecastEngine, ASecondAlgorithmReRunStartsFromTheFirstAlgorithmsResult)
{
    RecastEngine engine;
    engine.options.fPitchRandomCount = 0;
    engine.options.fPitchChromatic = 1;
    engine.LoadFromNoteList(RecastMelodyFixture());
    engine.SetRandomState(kRecastSeedA);
    engine.RandomizePitches(false, false); // A
    const auto afterA = RecastNotesOf(engine.GetNotes());
    // If A had left the melody as it was, the next check could not tell whether B started from A's
    // result or from the loaded phrase.
    ASSERT_NE(afterA, RecastNotesOf(RecastMelodyFixture()));

    engine.options.fOrderChange = 1;
    engine.RegenerateRhythm(RecastEngine::kRhythmNotesAndRests); // B
    EXPECT_EQ(RecastNotesOf(engine.GetAlgorithmInput()), afterA);
    const auto afterB = RecastNotesOf(engine.GetNotes());
    // The kind -1 means the rhythm kind that ran last. It re-uses B's frozen input and draws, so
    // the notes have to come out the same.
    engine.RegenerateRhythm(-1); // B again, as an option change re-runs it
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), afterB);
    EXPECT_EQ(RecastPitchesOf(engine.GetNotes()), RecastPitchesOf(engine.GetAlgorithmInput()));

    // A Ctrl-click chains: the input is now B's result.
    engine.RandomizePitches(false, false);
    EXPECT_EQ(RecastNotesOf(engine.GetAlgorithmInput()), afterB);
}

// Sets both the contour and all groove amounts, then selects one algorithm. Contour keeps 2.5 and
// loses the groove, groove keeps 0.4 and returns the contour to 1, and rhythm, which owns neither,
// resets both. The neutral values are therefore 1 for the contour and 0 for the groove.
TEST(RecastEngine, SelectionResetsTheContourAndGrooveExceptForTheirOwnAlgorithms)
{
    struct Row
    {
        int32_t id;
        float contour;
        float groove;
    };
    for (const Row row :
         {Row{recast_algorithm::kContour, 2.5f, 0.0f}, Row{recast_algorithm::kGroove, 1.0f, 0.4f},
          Row{recast_algorithm::kRhythm, 1.0f, 0.0f}})
    {
        RecastEngine engine;
        engine.SetContourFactor(2.5f);
        for (int g = 0; g < RecastEngine::kGrooveAmounts; ++g)
            engine.SetGrooveAmount(g, 0.4f);
        engine.SelectAlgorithm(row.id, true, false);
        EXPECT_EQ(engine.GetAlgorithm(), row.id);
        EXPECT_FLOAT_EQ(engine.GetContourFactor(), row.contour) << row.id;
        for (int g = 0; g < RecastEngine::kGrooveAmounts; ++g)
            EXPECT_FLOAT_EQ(engine.GetGrooveAmount(g), row.groove) << row.id;
    }
    RecastEngine engine;
    engine.LoadFromNoteList(RecastMelodyFixture());
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kNone);
}

TEST(RecastEngine, CommitGivesEachNoteItsOffsetFromTheEighthGrid)
{
    struct Row
    {
        int32_t start;
        int32_t tolerance;
        int32_t offset;
    };
    const Row rows[] = {
        {0, 8, 0},       {148, 8, 0},  // 20 ticks after a line: too far
        {123, 8, -5},    {133, 8, 5},  // near the line above and below
        {64, 8, 0},      {64, 64, 64}, // half way: measured from the lower line
        {192, 64, 64},   {20, 0, 20},  // tolerance 0 means 24
        {1000, -3, -24}, {1001, 0, -23}, {999, 0, 0}, {-5, 8, -5},
    };
    for (const Row row : rows)
        EXPECT_EQ(RecastEngine::GridOffset(row.start, row.tolerance), row.offset)
            << row.start << " " << row.tolerance;

    RecastEngine engine;
    // The start 123 is 5 ticks before 128. The start 300 is 44 after 256 and 84 before 384, too
    // far from either line, so its offset is 0.
    engine.LoadFromNoteList(MakeRecastList(1024, {{123, 100, 60}, {300, 100, 62}}));
    engine.CommitRecast();
    EXPECT_EQ(engine.GetNotes().EventAt(0).start_offset, -5);
    EXPECT_EQ(engine.GetNotes().EventAt(1).start_offset, 0);
}

TEST(RecastEngine, CommitCutsASamePitchNoteWhereTheNextOneStarts)
{
    RecastEngine engine;
    // The first 60 would sound until 512, over the second 60 at 256, so it is cut to 256 ticks.
    // The 64 overlaps both but has another pitch and keeps its length.
    engine.LoadFromNoteList(MakeRecastList(1024, {{0, 512, 60}, {256, 256, 60}, {0, 512, 64}}));
    engine.CommitRecast();
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()),
              (std::vector<RecastNote>{{0, 256, 60}, {0, 512, 64}, {256, 256, 60}}));
    EXPECT_TRUE(engine.CanUndo());
    EXPECT_TRUE(engine.Undo());
    // The step before the commit is the phrase as loaded, so undo brings the overlap back with all
    // three notes, and redo applies the cut again.
    EXPECT_EQ(engine.GetNotes().CountEvents(), 3);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes())[0], RecastNote(0, 512, 60));
    EXPECT_TRUE(engine.Redo());
    EXPECT_EQ(RecastNotesOf(engine.GetNotes())[0], RecastNote(0, 256, 60));

    // A locked note never gives way: the unlocked one is cut before it, or goes when it starts inside it.
    engine.LoadFromNoteList(
        MakeRecastList(1024, {{0, 512, 60, true}, {256, 256, 60}, {600, 300, 62}, {700, 100, 62, true}}));
    // The 60 at 256 starts inside the locked note that lasts until 512, so it is removed. The 62
    // at 600 would last until 900 and is cut where the locked one starts, leaving 700 - 600 = 100
    // ticks.
    engine.CommitRecast();
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()),
              (std::vector<RecastNote>{{0, 512, 60}, {600, 100, 62}, {700, 100, 62}}));
}

// Eight combinations: rests paired with their notes or free, both ways of changing the order, and
// both seeds. Moving notes and rests about must not create, drop, stretch or overlap anything in
// the phrase.
TEST(RecastEngine, NotesAndRestsKeepPitchesLengthAndRests)
{
    for (const int paired : {0, 1})
        for (const int mode : {1, 2})
            for (const RandomState seed : {kRecastSeedA, kRecastSeedB})
            {
                SCOPED_TRACE(testing::Message() << paired << " " << mode);
                RecastEngine engine;
                engine.options.fPairNoteAndRest = static_cast<int16_t>(paired);
                engine.options.fOrderChange = static_cast<int16_t>(mode);
                engine.options.fOrderChangeCount = 3;
                engine.LoadFromNoteList(RecastMelodyFixture());
                engine.SetRandomState(seed);
                ASSERT_TRUE(engine.RegenerateRhythm(RecastEngine::kRhythmNotesAndRests));
                const PhraseNoteList& out = engine.GetNotes();
                EXPECT_TRUE(engine.GetMessage().IsEmpty());
                EXPECT_EQ(RecastPitchesOf(out), RecastPitchesOf(RecastMelodyFixture()));
                EXPECT_EQ(out.length, 2048);
                // Quarter notes and one half-bar rest: the new rhythm has the same notes and the same
                // silence.
                int sounding = 0;
                for (const Event& e : out.events)
                {
                    EXPECT_EQ(e.length, 256);
                    // The blocks being moved are quarter notes and a rest of two quarters, so any
                    // order of them puts each start on a multiple of 256.
                    EXPECT_EQ(e.start % 256, 0);
                    sounding += e.length;
                }
                // Six notes of 256 make 1536 ticks of sound, which leaves 512 of the 2048 for the
                // rest.
                EXPECT_EQ(sounding, 6 * 256);
                EXPECT_LE(out.EventAt(out.CountEvents() - 1).start + 256, 2048);
            }
}

TEST(RecastEngine, NotesAndRestsEdgeCases)
{
    // Every note locked: no pair of neighbours can move.
    PhraseNoteList locked = RecastMelodyFixture();
    for (Event& e : locked.events)
        e.flags |= Event::kFrozen;
    RecastEngine engine;
    engine.options.fOrderChange = 1;
    engine.LoadFromNoteList(locked);
    engine.RegenerateRhythm(RecastEngine::kRhythmNotesAndRests);
    // A run that cannot move anything reports it, leaves the notes alone and adds no step to the
    // history, so there is nothing to undo after the load.
    EXPECT_STREQ(engine.GetMessage().String(), "Rearranging notes is not possible due to conditions.");
    EXPECT_EQ(engine.GetMessageColour(), RecastEngine::kMessageColour);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), RecastNotesOf(locked));
    EXPECT_FALSE(engine.CanUndo());

    // No swaps asked: the phrase is rebuilt in its order.
    engine.options.fOrderChangeCount = 0;
    engine.options.fPairNoteAndRest = 1;
    engine.LoadFromNoteList(RecastMelodyFixture());
    engine.RegenerateRhythm(RecastEngine::kRhythmNotesAndRests);
    EXPECT_TRUE(engine.GetMessage().IsEmpty());
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), RecastNotesOf(RecastMelodyFixture()));

    // Two units, each with its rest, and one neighbour swap: always the same result.
    engine.options.fOrderChangeCount = 1;
    // The first unit is the 60 with the quarter rest after it, 512 ticks in all; the second is the
    // 64, which fills its 512. Two units have only one pair of neighbours, so no draw can change
    // the outcome: the 64 moves to 0 and the 60 to 512, with its rest at the end of the phrase.
    engine.LoadFromNoteList(MakeRecastList(1024, {{0, 256, 60}, {512, 512, 64}}));
    engine.RegenerateRhythm(RecastEngine::kRhythmNotesAndRests);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), (std::vector<RecastNote>{{0, 512, 64}, {512, 256, 60}}));

    // An option change before any rhythm ran does nothing; kinds this engine does not make are refused.
    RecastEngine fresh;
    fresh.LoadFromNoteList(RecastMelodyFixture());
    // True here means accepted, not that notes changed: with no earlier rhythm to repeat, the call
    // leaves both the notes and the algorithm as they were. The kinds 8 and 0 give false.
    EXPECT_TRUE(fresh.RegenerateRhythm(-1));
    EXPECT_EQ(fresh.GetAlgorithm(), recast_algorithm::kNone);
    EXPECT_FALSE(fresh.RegenerateRhythm(8));
    EXPECT_FALSE(fresh.RegenerateRhythm(0));
    EXPECT_EQ(RecastNotesOf(fresh.GetNotes()), RecastNotesOf(RecastMelodyFixture()));

    // An empty phrase stays empty.
    fresh.LoadFromNoteList(MakeRecastList(1024, {}));
    fresh.RegenerateRhythm(RecastEngine::kRhythmNotesAndRests);
    EXPECT_EQ(fresh.GetNotes().CountEvents(), 0);
}

// Lays the onsets of a dropped phrase under four melody notes. The rows cover too few hits, too
// many hits, a repeating period and a chord; in each the four pitches survive and the rest between
// the second and third note returns.
TEST(RecastEngine, DroppedRhythmIsRepeatedOrCutAndRestsGoBackIn)
{
    struct Row
    {
        const char* name;
        PhraseNoteList dropped;
        int16_t repetition;
        int16_t skip;
    };
    // The melody needs four hits. The first row has three and must start over, the second has nine
    // and is cut short. In the last row the two notes at 0 are one hit, so it offers three onsets:
    // 0, 200 and 400.
    const Row rows[] = {
        {"fewer notes, repeated", MakeRecastList(1024, {{0, 128, 1}, {128, 128, 1}, {384, 100, 1}}), 0, 0},
        {"more notes, cut",
         MakeRecastList(4096, {{0, 64, 1},
                               {64, 64, 1},
                               {128, 64, 1},
                               {192, 64, 1},
                               {256, 64, 1},
                               {320, 64, 1},
                               {384, 64, 1},
                               {448, 64, 1},
                               {512, 50, 1}}),
         0, 0},
        {"period of one bar", MakeRecastList(4096, {{0, 100, 1}, {512, 700, 1}, {2000, 100, 1}}), 1, 0},
        {"chord counts once, skip",
         MakeRecastList(1024, {{0, 128, 1}, {0, 128, 5}, {200, 100, 1}, {400, 90, 1}}), 0, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RecastEngine engine;
        engine.options.fRhythmRepetition = row.repetition;
        engine.options.fRhythmSkip = row.skip;
        engine.options.fEventLengthMode = recast_length_mode::kFromEvent;
        // Four notes and one rest of a half note between them.
        engine.LoadFromNoteList(
            MakeRecastList(1536, {{0, 256, 60}, {256, 256, 62}, {1024, 256, 64}, {1280, 256, 65}}));
        // The rhythm is set after the notes are loaded, but it is not tied to the load: the case
        // table sets it before loading.
        engine.SetDroppedRhythm(row.dropped);
        engine.RhythmFromDroppedMidi(false);
        const PhraseNoteList& out = engine.GetNotes();
        // The checks below read events 1, 2 and 3 by index, so the test stops here if the count is
        // wrong.
        ASSERT_EQ(out.CountEvents(), 4);
        EXPECT_EQ(RecastPitchesOf(out), (std::multiset<int>{60, 62, 64, 65}));
        // The rhythm's length is whole beats; the half-note rest comes back on top.
        EXPECT_EQ((out.length - 512) % 256, 0) << out.length;
        // The rest sits between the second and the third note.
        EXPECT_GE(out.EventAt(2).start - out.EventAt(1).start, 512);
        // A loose bound: a note may run past the start of the next one, but by no more than 512
        // ticks.
        for (int i = 0; i + 1 < out.CountEvents(); ++i)
            EXPECT_LE(out.EventAt(i).start + out.EventAt(i).length, out.EventAt(i + 1).start + 512);
    }

    RecastEngine empty;
    empty.LoadFromNoteList(RecastMelodyFixture());
    // Without a dropped rhythm the call only sets the message; the melody stays as it was loaded.
    empty.RhythmFromDroppedMidi(false);
    EXPECT_STREQ(empty.GetMessage().String(), "Drop a MIDI file first");
    EXPECT_EQ(RecastNotesOf(empty.GetNotes()), RecastNotesOf(RecastMelodyFixture()));

    // Ten thousand notes in one tick are one hit.
    PhraseNoteList crowd(PhraseNoteList::kEmpty);
    crowd.length = 1024;
    // Forty different pitches, 40 to 79, all starting at tick 0. If each counted as a hit, the six
    // melody notes would land on one spot; as one hit, the rhythm is repeated and all six remain.
    for (int k = 0; k < 10000; ++k)
        crowd.AddEvent(Event(0, 64, 40 + k % 40, 100));
    empty.SetDroppedRhythm(crowd);
    empty.RhythmFromDroppedMidi(false);
    EXPECT_EQ(empty.GetNotes().CountEvents(), 6);
    EXPECT_EQ(RecastPitchesOf(empty.GetNotes()), RecastPitchesOf(RecastMelodyFixture()));
}

TEST(RecastEngine, SlicingThatCannotSliceSaysSoAndKeepsTheNotes)
{
    RecastEngine engine;
    // The smallest slice is twice the 2048 ticks of the phrase, so it cannot be cut even once.
    engine.options.fSliceBoundary = 4096;
    engine.LoadFromNoteList(RecastMelodyFixture());
    engine.SliceAndRearrange(false, false);
    EXPECT_STREQ(
        engine.GetMessage().String(),
        "Slicing is not possible with these settings.\nDecrease the slice minimal size to have a few slices");
    EXPECT_EQ(engine.GetMessageColour(), RecastEngine::kSliceMessageColour);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), RecastNotesOf(RecastMelodyFixture()));
}

TEST(RecastEngine, RandomPitchesCountsMasksAndUnits)
{
    const PhraseNoteList melody = RecastMelodyFixture();
    // Compares event by event, which works because random pitches leave each start, and so the
    // order of this one-voice melody, unchanged.
    auto changed = [&](const PhraseNoteList& out)
    {
        int n = 0;
        for (int i = 0; i < out.CountEvents(); ++i)
            n += out.EventAt(i).note_rendered != melody.EventAt(i).note_rendered;
        return n;
    };
    struct Row
    {
        const char* name;
        int16_t count, chromatic, up, down;
        int expectedChanged; // -1: at least one
        int maxStep;         // largest distance in semitones
    };
    // A count of 0 means all notes. In the masks bit 0 stands for one step, bit 1 for two and so
    // on, so 3 allows one or two steps and 0x100 allows nine. Two steps in a major scale span at
    // most 4 semitones, hence the largest step of 4; in chromatic mode a step is one semitone. A
    // mask holding only +9 leaves nothing to choose in scale steps, so no note moves.
    const Row rows[] = {
        {"all notes by a step or two", 0, 0, 3, 3, 6, 4},
        {"exactly one", 1, 0, 3, 3, 1, 4},
        {"empty masks act as one and two steps", 0, 0, 0, 0, 6, 4},
        {"chromatic one semitone up", 0, 1, 1, 0, 6, 1},
        {"only +9 in scale steps: nothing to draw", 0, 0, 0x100, 0, 0, 0},
    };
    for (const Row& row : rows)
        for (const RandomState seed : {kRecastSeedA, kRecastSeedB})
        {
            SCOPED_TRACE(row.name);
            RecastEngine engine;
            engine.options.fPitchRandomCount = row.count;
            engine.options.fPitchChromatic = row.chromatic;
            engine.options.fPitchOffsetsUp = row.up;
            engine.options.fPitchOffsetsDown = row.down;
            engine.LoadFromNoteList(melody);
            engine.SetRandomState(seed);
            engine.RandomizePitches(false, false);
            const PhraseNoteList& out = engine.GetNotes();
            ASSERT_EQ(out.CountEvents(), melody.CountEvents());
            EXPECT_EQ(changed(out), row.expectedChanged);
            for (int i = 0; i < out.CountEvents(); ++i)
            {
                const int p = out.EventAt(i).note_rendered;
                EXPECT_LE(std::abs(p - melody.EventAt(i).note_rendered), row.maxStep);
                EXPECT_EQ(out.EventAt(i).start, melody.EventAt(i).start);
                // Only scale steps have to land in the scale. The melody starts inside it, so each
                // result must too, while a chromatic step may leave it.
                if (row.chromatic == 0)
                {
                    EXPECT_TRUE(engine.GetScale().ContainsNote(p)) << p;
                }
            }
        }

    // With a selection only selected notes move.
    PhraseNoteList selected = melody;
    // The selected note is the E, 64. The count of 0 would move all six notes, so a single change
    // shows that the selection limits the choice.
    selected.EventAt(2).flags |= Event::kSelected;
    RecastEngine engine;
    engine.options.fPitchRandomCount = 0;
    engine.LoadFromNoteList(selected);
    engine.RandomizePitches(false, false);
    EXPECT_EQ(changed(engine.GetNotes()), 1);
    EXPECT_NE(engine.GetNotes().EventAt(2).note_rendered, 64);
}

// A scale step moves a note's scale degree: a note off the scale keeps its semitones from the degree it
// leans on (F sharp a step up is G sharp in C major), and the result is an absolute note.
TEST(RecastEngine, RandomPitchesMoveScaleDegreesAndKeepAChromaticNoteChromatic)
{
    struct Row
    {
        int pitch;
        int steps;
        int expected;
    };
    // A note off the scale is its lower degree plus a semitone. So 66 is F + 1: two steps down F
    // becomes D, 62, and the result is 63. 73 is C + 1, and seven steps are an octave, giving 84 +
    // 1 = 85. 61 one step down is B, 59, plus 1 = 60. 127 is a G with no higher scale note in
    // range and stays.
    const Row rows[] = {
        {64, 1, 65}, {66, 1, 68}, {66, -2, 63}, {71, 1, 72}, {73, 7, 85}, {61, -1, 60}, {127, 1, 127},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.pitch << " by " << row.steps);
        RecastEngine engine;
        engine.options.fPitchRandomCount = 0;
        engine.options.fPitchChromatic = 0;
        // Sets exactly one bit, so there is one possible step and the result does not depend on
        // the draw. Seven steps set bit 6; the mask for the other direction is 0.
        engine.options.fPitchOffsetsUp = static_cast<int16_t>(row.steps > 0 ? 1 << (row.steps - 1) : 0);
        engine.options.fPitchOffsetsDown = static_cast<int16_t>(row.steps < 0 ? 1 << (-row.steps - 1) : 0);
        engine.LoadFromNoteList(MakeRecastList(1024, {{0, 256, row.pitch}, {256, 256, 60, true}}));
        engine.RandomizePitches(false, false);
        const PhraseNoteList& out = engine.GetNotes();
        ASSERT_EQ(out.CountEvents(), 2);
        const Event& moved = out.EventAt(0);
        EXPECT_EQ(moved.note_rendered, row.expected);
        // The moved note is described by its absolute pitch, so the index has to equal the
        // rendered pitch. If the two disagreed, rendering the note again could give another pitch.
        EXPECT_EQ(moved.flags & Event::kKindMask, Event::kAbsolute);
        EXPECT_EQ(moved.note_index, row.expected);
        // The locked note keeps its description as well as its pitch.
        EXPECT_EQ(out.EventAt(1).note_rendered, 60);
        EXPECT_EQ(out.EventAt(1).flags, Event::kAbsoluteNote | Event::kFrozen);
    }
}

// The threshold counts thirty-second notes of 1024 / 32 = 32 ticks and a note must be shorter than
// it to go. At first 31 is removed and 32 stays; with a threshold of 2 the limit is 64, so 63 goes
// too. The locked note of 10 ticks stays both times.
TEST(RecastEngine, RemoveShortNotesUsesThirtySecondNotes)
{
    RecastEngine engine;
    engine.LoadFromNoteList(
        MakeRecastList(1024, {{0, 31, 60}, {100, 32, 62}, {200, 10, 64, true}, {300, 63, 65}}));
    engine.RemoveShortNotes(false);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()),
              (std::vector<RecastNote>{{100, 32, 62}, {200, 10, 64}, {300, 63, 65}}));
    engine.options.fShortNoteThreshold = 2;
    engine.RemoveShortNotes(true); // from the frozen input again
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), (std::vector<RecastNote>{{200, 10, 64}}));

    RecastEngine empty;
    // Even with no notes the run is recorded as a step, unlike a rearrangement that was refused,
    // so undo is possible.
    empty.RemoveShortNotes(false);
    EXPECT_EQ(empty.GetNotes().CountEvents(), 0);
    EXPECT_TRUE(empty.CanUndo());
}

// Starts with the voicings the engine lists for one C major chord, checks each against the rules,
// and then uses that list to judge what VoiceChords writes. The last parts cover a section that
// may not change and rules that cannot be met.
TEST(RecastEngine, VoicingsOfACMajorTriadFollowTheRules)
{
    RecastEngine engine;
    BasicChord c("C");
    c.start = 0;
    c.length = 1024;
    engine.SetChords({c});
    engine.LoadFromNoteList(MakeRecastList(1024, {{0, 1024, 48}, {0, 1024, 52}, {0, 1024, 55}}));
    const auto sections = engine.CollectNoteSections();
    ASSERT_EQ(sections.size(), 1u);
    std::vector<int> allowed;
    // The allowed entries are positions in the candidate list, not pitches, so each is looked up
    // there first.
    for (const int a : sections[0].allowed)
        allowed.push_back(sections[0].candidates[static_cast<size_t>(a)].pitch);
    // All the C, E and G notes from 31 up to 67.
    EXPECT_EQ(allowed, (std::vector<int>{31, 36, 40, 43, 48, 52, 55, 60, 64, 67}));

    const auto voicings = engine.EnumerateVoicings(sections[0]);
    ASSERT_FALSE(voicings.empty());
    std::set<std::vector<int16_t>> all;
    for (const auto& v : voicings)
    {
        // Each voicing has five notes in rising order with 67 on top and 43 or 48 at the bottom.
        // Neighbours are at least 3 semitones apart and never exactly an octave, and C, E and G
        // must all occur.
        ASSERT_EQ(v.pitches.size(), 5u);
        EXPECT_EQ(v.pitches.back(), 67);
        EXPECT_TRUE(v.pitches.front() == 43 || v.pitches.front() == 48) << v.pitches.front();
        std::set<int> classes;
        for (size_t k = 0; k < v.pitches.size(); ++k)
        {
            classes.insert(v.pitches[k] % 12);
            if (k > 0)
            {
                EXPECT_GE(v.pitches[k] - v.pitches[k - 1], 3);
                EXPECT_NE(v.pitches[k] - v.pitches[k - 1], 12);
            }
        }
        EXPECT_TRUE(classes.count(0) && classes.count(4) && classes.count(7));
        all.insert(v.pitches);
    }

    // A random voicing is one of them; the widest is one with the top score.
    for (const bool widen : {false, true})
    {
        RecastEngine run;
        run.SetChords({c});
        run.LoadFromNoteList(MakeRecastList(1024, {{0, 1024, 48}, {0, 1024, 52}, {0, 1024, 55}}));
        run.VoiceChords(widen);
        std::vector<int16_t> pitches;
        for (const Event& e : run.GetNotes().events)
        {
            // Gathered as int16_t to match the element type of the listed voicings, then sorted,
            // since those run from low to high and the lookup compares whole vectors.
            pitches.push_back(e.note_rendered);
            EXPECT_EQ(e.start, 0);
            EXPECT_EQ(e.length, 1024);
        }
        std::sort(pitches.begin(), pitches.end());
        EXPECT_TRUE(all.count(pitches)) << widen;
        if (widen)
        {
            float best = 0;
            // Stays at -1 if none of the listed voicings matches the written notes. The best score
            // is never below 0, so the comparison then fails.
            float chosen = -1;
            for (const auto& v : voicings)
            {
                best = std::max(best, v.score);
                if (v.pitches == pitches) chosen = v.score;
            }
            EXPECT_FLOAT_EQ(chosen, best);
        }
    }

    // A section whose notes are all locked keeps them.
    RecastEngine locked;
    locked.SetChords({c});
    locked.LoadFromNoteList(
        MakeRecastList(1024, {{0, 1024, 48, true}, {0, 1024, 52, true}, {0, 1024, 55, true}}));
    locked.VoiceChords(false);
    EXPECT_EQ(RecastNotesOf(locked.GetNotes()),
              RecastNotesOf(MakeRecastList(1024, {{0, 1024, 48}, {0, 1024, 52}, {0, 1024, 55}})));
    // Rules no voicing can meet: the section keeps its notes and the message names it.
    RecastEngine strict;
    // Five notes at least 11 semitones apart would span 44, but the allowed notes from 31 to 67
    // span only 36, so no voicing fits. The message gives position and length in quarter notes:
    // 0/4 for the start and 4/4 for 1024 ticks.
    strict.options.fMinChordNoteDistance = 11;
    strict.SetChords({c});
    strict.LoadFromNoteList(MakeRecastList(1024, {{0, 1024, 48}, {0, 1024, 52}, {0, 1024, 55}}));
    strict.VoiceChords(false);
    EXPECT_STREQ(strict.GetMessage().String(),
                 "Notes unchanged from 0/4, length: 4/4 (no voicing found based on the rules)\n");
    EXPECT_EQ(strict.GetNotes().CountEvents(), 3);
}

// The new note takes the start and length of the chord, and the three notes already there stay as
// they are.
TEST(RecastEngine, ExtendVoicingDownAddsTheNextChordNoteBelow)
{
    RecastEngine engine;
    BasicChord c("C");
    c.start = 0;
    c.length = 1024;
    engine.SetChords({c});
    engine.LoadFromNoteList(MakeRecastList(1024, {{0, 1024, 48}, {0, 1024, 52}, {0, 1024, 55}}));
    engine.ExtendVoicingDown();
    // Below C3 the next chord note at least three semitones down that is no other C is G2.
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()),
              (std::vector<RecastNote>{{0, 1024, 43}, {0, 1024, 48}, {0, 1024, 52}, {0, 1024, 55}}));
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kExtendVoicingDown);
}

// In this phrase the chords at 512 and 1536 repeat the chord before them. With the default options
// one of the two must change, to notes of the scale, and the other must stay; which one depends on
// the seed.
TEST(RecastEngine, FormNewChordsMovesOneRepeatedChordByScaleSteps)
{
    for (const RandomState seed : {kRecastSeedA, kRecastSeedB})
    {
        RecastEngine engine;
        engine.LoadFromNoteList(RecastChordFixture());
        engine.SetRandomState(seed);
        engine.FormNewChords(false, false);
        const PhraseNoteList& out = engine.GetNotes();
        ASSERT_EQ(out.CountEvents(), 12);
        int moved = 0;
        for (const int start : {512, 1536})
        {
            std::vector<int> before;
            std::vector<int> after;
            // The list is a temporary that lives through the loop because the range binds to its
            // data member. A function call returning a reference in its place would not keep it
            // alive before C++23. The pitches are taken in list order, which must be ascending to
            // compare with the sorted result.
            for (const Event& e : RecastChordFixture().events)
                if (e.start == start) before.push_back(e.note_rendered);
            for (const Event& e : out.events)
                if (e.start == start) after.push_back(e.note_rendered);
            std::sort(after.begin(), after.end());
            if (after != before)
            {
                ++moved;
                for (const int p : after)
                    EXPECT_TRUE(engine.GetScale().ContainsNote(p));
            }
        }
        EXPECT_EQ(moved, 1);
    }
}

// A chord with a note off the scale (A major in C major) moves by scale steps as a whole: its C sharp stays
// a semitone above the degree it leans on (where a scale step only moved in-scale notes, it stayed put).
TEST(RecastEngine, FormNewChordsKeepsAChromaticChordNoteChromatic)
{
    // A major twice: 57, 61 and 64, where 61 is the C sharp outside C major. Only the chord at 512
    // is a repeat, so it is the one that has to move, whatever the seed.
    const PhraseNoteList chords = MakeRecastList(
        1024, {{0, 512, 57}, {0, 512, 61}, {0, 512, 64}, {512, 512, 57}, {512, 512, 61}, {512, 512, 64}});
    for (const RandomState seed : {kRecastSeedA, kRecastSeedB})
    {
        RecastEngine engine;
        engine.LoadFromNoteList(chords);
        engine.SetRandomState(seed);
        engine.FormNewChords(false, false);
        std::vector<int> moved;
        for (const Event& e : engine.GetNotes().events)
            if (!e.IsDeleted() && e.start == 512) moved.push_back(e.note_rendered);
        std::sort(moved.begin(), moved.end());
        ASSERT_EQ(moved.size(), 3u);
        ASSERT_NE(moved, (std::vector<int>{57, 61, 64}));
        // A and E move by the steps, C sharp as the C it leans on, a semitone higher.
        bool found = false;
        for (const int steps : {-4, -3, -2, -1, 1, 2, 3, 4})
        {
            // The number of steps is drawn, so the test accepts any from 1 to 4 either way,
            // provided all three notes used the same one. One step up gives 59, 62 + 1 = 63 and
            // 65.
            const Scale& scale = engine.GetScale();
            std::vector<int> expected{scale.TransposeByDegrees(57, steps),
                                      scale.TransposeByDegrees(60, steps) + 1,
                                      scale.TransposeByDegrees(64, steps)};
            std::sort(expected.begin(), expected.end());
            found = found || moved == expected;
        }
        EXPECT_TRUE(found) << moved[0] << " " << moved[1] << " " << moved[2];
    }
}

// The interval is a musical one with its direction as the sign: 3 is a third, two scale steps up,
// and -3 a third down. A fifth above E (64) is B (71), a seventh above C (60) is also B.
// RemoveOuterNotes takes 1 for the top of a chord and -1 for the bottom.
TEST(RecastEngine, ChordNotesAddedAndRemovedAtTheEdges)
{
    struct Row
    {
        int interval;
        int top;
        int added;
    };
    // In C major: above E a third is G, above D it is F; below E it is C.
    for (const Row row : {Row{3, 64, 67}, Row{3, 62, 65}, Row{-3, 64, 60}, Row{5, 64, 71}, Row{7, 60, 71}})
    {
        RecastEngine engine;
        engine.LoadFromNoteList(MakeRecastList(1024, {{0, 256, row.top}}));
        engine.AddChordNote(row.interval);
        // The expected pair is put in order with min and max because RecastNotesOf sorts by pitch
        // when start and length are equal.
        EXPECT_EQ(RecastNotesOf(engine.GetNotes()),
                  (std::vector<RecastNote>{{0, 256, std::min(row.top, row.added)},
                                           {0, 256, std::max(row.top, row.added)}}))
            << row.interval << " " << row.top;
    }
    // A lone melody line loses nothing; a chord loses its top.
    RecastEngine engine;
    engine.LoadFromNoteList(RecastMelodyFixture());
    engine.RemoveOuterNotes(1);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), RecastNotesOf(RecastMelodyFixture()));
    engine.LoadFromNoteList(MakeRecastList(1024, {{0, 256, 60}, {0, 256, 64}, {0, 256, 67}, {512, 256, 72}}));
    // Only places with more than one note lose any: 67 goes from the chord, and the lone 72 stays.
    // The next call works on this result, so removing the bottom leaves 64 and still the 72.
    engine.RemoveOuterNotes(1);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()),
              (std::vector<RecastNote>{{0, 256, 60}, {0, 256, 64}, {512, 256, 72}}));
    engine.RemoveOuterNotes(-1);
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), (std::vector<RecastNote>{{0, 256, 64}, {512, 256, 72}}));
}

// Runs the six generated kinds, each with two repetition settings. The rest is taken out first,
// the rhythm is made over the remaining 1024 ticks, and the rest of 512 is put back after the
// second note, which gives 1536 again.
TEST(RecastEngine, GeneratedRhythmsKeepThePitchesAndPutTheRestBack)
{
    // Four quarter notes and a half-note rest after the second.
    const PhraseNoteList phrase =
        MakeRecastList(1536, {{0, 256, 60}, {256, 256, 62}, {1024, 256, 64}, {1280, 256, 65}});
    for (int kind = 1; kind <= 6; ++kind)
        for (const int16_t repetition : {int16_t{0}, int16_t{2}})
        {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " repetition " << repetition);
            RecastEngine engine;
            engine.options.fRhythmRepetition = repetition;
            engine.LoadFromNoteList(phrase);
            engine.SetRandomState(kRecastSeedB);
            ASSERT_TRUE(engine.RegenerateRhythm(kind));
            EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kRhythm);
            EXPECT_EQ(engine.GetLastRhythmKind(), kind);
            const PhraseNoteList& out = engine.GetNotes();
            ASSERT_EQ(out.CountEvents(), 4);
            // Pitches in their order: only the rhythm changed.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(out.EventAt(i).note_rendered, phrase.EventAt(i).note_rendered);
            // The rhythm was made over the phrase minus its rest, and the rest grew it back.
            EXPECT_EQ(out.length, 1536);
            EXPECT_GE(out.EventAt(2).start - out.EventAt(1).start, 512);
            for (const Event& e : out.events)
            {
                EXPECT_GE(e.start, 0);
                EXPECT_GT(e.length, 0);
                // The last note may ring past the end of the phrase, by a quarter note at most.
                EXPECT_LE(e.start + e.length, out.length + 256);
            }
            // An option change re-runs the same kind from the frozen input and draws.
            const auto first = RecastNotesOf(out);
            engine.RegenerateRhythm(-1);
            EXPECT_EQ(RecastNotesOf(engine.GetNotes()), first);
        }
}

TEST(RecastEngine, DroppedPhrasesAreTrimmedCutAndMarkedAsAnticipations)
{
    // Ten bars of quarter notes after a bar of silence; one note just before a beat, one well before.
    PhraseNoteList dropped(PhraseNoteList::kEmpty);
    // Bar one is silent and forty notes fill bars two to eleven. The two extra notes start at
    // 1274, 6 ticks before the beat at 1280, and at 1510, 26 ticks before 1536; only the first is
    // near enough to count as an early beat.
    dropped.length = 11 * 1024;
    for (int beat = 4; beat < 44; ++beat)
        dropped.AddEvent(Event(beat * 256, 200, 60 + beat % 12, 100));
    dropped.AddEvent(Event(5 * 256 - 6, 100, 72, 100));
    dropped.AddEvent(Event(6 * 256 - 26, 100, 74, 100));
    dropped.SortEvents();

    struct Row
    {
        bool removeSilence;
        int32_t maxBars;
        int32_t length;
        int32_t firstStart;
    };
    // Four bars kept with the silence start at 1024; with the silence removed the music starts at
    // 0. A limit of 0 bars means no limit, which leaves 11 - 1 = 10 bars.
    for (const Row row : {Row{false, 4, 4096, 1024}, Row{true, 4, 4096, 0}, Row{true, 0, 10 * 1024, 0}})
    {
        RecastEngine engine;
        engine.LoadFromDroppedPhrase(dropped, row.removeSilence, row.maxBars);
        const PhraseNoteList& notes = engine.GetNotes();
        EXPECT_EQ(notes.length, row.length);
        EXPECT_EQ(notes.EventAt(0).start, row.firstStart);
        for (const Event& e : notes.events)
        {
            EXPECT_LE(e.start + e.length, row.length);
            // Ticks to the next quarter note, and 0 for a note on the beat thanks to the outer
            // remainder. For 1274 it is 256 - 250 = 6, so the offset is -6; for 1510 it is 256 -
            // 230 = 26, not under 24, so the offset is 0. Removing a whole bar does not change
            // these remainders.
            const int32_t toBeat = (256 - e.start % 256) % 256;
            EXPECT_EQ(e.start_offset, toBeat > 0 && toBeat < 24 ? -toBeat : 0) << e.start;
        }
        EXPECT_EQ(RecastNotesOf(engine.GetInitialPhrase()), RecastNotesOf(notes));
        EXPECT_FALSE(engine.Markov().notes.empty());
        EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kNone);
    }

    // Restart goes back to the dropped phrase after any recast.
    RecastEngine engine;
    engine.LoadFromDroppedPhrase(dropped, true, 4);
    const auto loaded = RecastNotesOf(engine.GetNotes());
    engine.options.fPitchRandomCount = 0;
    engine.RandomizePitches(false, false);
    // The recast has to change something first, or the restore below would be compared with notes
    // that had never moved.
    ASSERT_NE(RecastNotesOf(engine.GetNotes()), loaded);
    engine.RestoreInitialPhrase();
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), loaded);
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kNone);
    EXPECT_FALSE(engine.CanUndo());
}

// The model comes from the dropped phrase, so a call before any load does nothing. Selecting
// another algorithm first shows that writing a melody does not replace the selection.
TEST(RecastEngine, MarkovMelodyContinuesFromTheLockedStartAndKeepsTheAlgorithm)
{
    RecastEngine engine;
    engine.RegenerateWithMarkov(); // no model yet: nothing happens
    EXPECT_EQ(engine.GetNotes().CountEvents(), 0);

    PhraseNoteList melody = RecastMelodyFixture();
    melody.EventAt(0).flags |= Event::kFrozen;
    melody.EventAt(1).flags |= Event::kFrozen;
    engine.LoadFromDroppedPhrase(melody, false, 0);
    engine.SelectAlgorithm(recast_algorithm::kSlice, true, true);
    engine.RegenerateWithMarkov();
    const PhraseNoteList& out = engine.GetNotes();
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kSlice);
    EXPECT_EQ(RecastLockedNotesOf(out), (std::vector<RecastNote>{{0, 256, 60}, {256, 256, 62}}));
    // More than the two locked notes must be there, or the loop below would skip everything and
    // check nothing.
    ASSERT_GT(out.CountEvents(), 2);
    for (const Event& e : out.events)
    {
        if ((e.flags & Event::kFrozen) != 0) continue;
        // The new melody starts where the locked notes end and stays in the phrase.
        EXPECT_GE(e.start, 512);
        EXPECT_LT(e.start, out.length);
        EXPECT_GE(e.note_rendered, 0);
        EXPECT_LE(e.note_rendered, 127);
    }

    // Everything locked: nothing to write.
    PhraseNoteList locked = RecastMelodyFixture();
    for (Event& e : locked.events)
        e.flags |= Event::kFrozen;
    engine.LoadFromDroppedPhrase(locked, false, 0);
    engine.RegenerateWithMarkov();
    EXPECT_EQ(RecastNotesOf(engine.GetNotes()), RecastNotesOf(locked));
}

// A connecting note takes its time from the note before it and ends exactly where the next one
// starts. Its pitch is a scale step below or above that next note, depending on the position
// option.
TEST(RecastEngine, ConnectingNotesLeadIntoTheNextNoteByOneStep)
{
    struct Row
    {
        int16_t position;
        int expected; // before the E that follows the D: from below (D rises to E) or above
    };
    // The melody C D E F: the connecting note before E (64) when it is the only place chosen.
    for (const Row row : {Row{0, 62}, Row{1, 65}, Row{2, 65}, Row{3, 62}})
    {
        RecastEngine engine;
        engine.options.fConnectCount = 1;
        engine.options.fConnectPosition = row.position;
        engine.options.fConnectLength = 128;
        // Only the place before E has room: the other notes are too short to give time away.
        engine.LoadFromNoteList(
            MakeRecastList(2048, {{0, 100, 60}, {128, 512, 62}, {672, 128, 64}, {800, 200, 65}}));
        // The new note lasts 128 ticks and must end at 672, so it starts at 544. The D, which
        // started at 128 and lasted 512, is cut to 544 - 128 = 416.
        engine.AddConnectingNotes(true);
        EXPECT_EQ(
            RecastNotesOf(engine.GetNotes()),
            (std::vector<RecastNote>{
                {0, 100, 60}, {128, 416, 62}, {544, 128, row.expected}, {672, 128, 64}, {800, 200, 65}}))
            << row.position;
    }
    // Every click starts from the same input: connecting notes do not pile up.
    RecastEngine engine;
    engine.options.fConnectCount = 2;
    engine.LoadFromNoteList(
        MakeRecastList(4096, {{0, 1024, 60}, {1024, 1024, 64}, {2048, 1024, 67}, {3072, 1024, 72}}));
    engine.AddConnectingNotes(true);
    EXPECT_EQ(engine.GetNotes().CountEvents(), 6);
    // Two notes are added to four, making six. Had the second click worked on the first one's
    // result, there would be more than six.
    engine.AddConnectingNotes(true);
    EXPECT_EQ(engine.GetNotes().CountEvents(), 6);
    // An option change re-runs with the places of the last click, not of the first.
    const auto places = RecastStartsOf(engine.GetNotes());
    engine.options.fConnectPosition = 2;
    // With false the places drawn by the last click are used again. The new position may change
    // the pitch of the connecting notes but not where they start.
    engine.AddConnectingNotes(false);
    EXPECT_EQ(RecastStartsOf(engine.GetNotes()), places);
}

// Extreme phrases go in through the dropped phrase path, are trimmed there, and are then handed to
// each case of the table. No particular result is expected, only that the runs finish with starts
// and lengths not below zero and pitches from 0 to 127.
TEST(RecastEngine, HostilePhrasesLeaveEveryAlgorithmStanding)
{
    // An empty drop, a phrase of no length, and ten thousand notes in one tick.
    PhraseNoteList crowd(PhraseNoteList::kEmpty);
    crowd.length = 1024;
    for (int k = 0; k < 10000; ++k)
        crowd.AddEvent(Event(0, 64 + k % 7, 30 + k % 60, 100));
    PhraseNoteList zero(PhraseNoteList::kEmpty);
    zero.AddEvent(Event(0, 0, 60, 100));
    for (const PhraseNoteList* input : {&crowd, &zero})
        for (const RecastCase& c : RecastAlgorithmCases())
        {
            SCOPED_TRACE(c.name);
            RecastEngine engine;
            engine.LoadFromDroppedPhrase(*input, true, 4);
            // Passes a pointer to the notes of this engine while the case runs in an engine of its
            // own, so this one has to stay alive until the call returns.
            const std::vector<RecastNote> notes = RunRecastCase(c, kRecastSeedA, nullptr, &engine.GetNotes());
            for (const auto& [start, length, pitch] : notes)
            {
                EXPECT_GE(start, 0);
                EXPECT_GE(length, 0);
                EXPECT_GE(pitch, 0);
                EXPECT_LE(pitch, 127);
            }
        }
    RecastEngine empty;
    empty.LoadFromDroppedPhrase(PhraseNoteList(PhraseNoteList::kEmpty), true, 0);
    EXPECT_EQ(empty.GetNotes().CountEvents(), 0);
    for (const RecastCase& c : RecastAlgorithmCases())
        EXPECT_TRUE(RunRecastCase(c, kRecastSeedA, nullptr, &empty.GetNotes()).empty()) << c.name;
    empty.Clear();
    // Clearing does not leave the chord list empty: one chord of the default length remains.
    EXPECT_EQ(empty.GetChords().size(), 1u);
    EXPECT_EQ(empty.GetChords()[0].length, RecastEngine::kEmptyLength);
}

// A step keeps the chords with the notes; the chords detected for loaded notes belong to their step, so an
// undo back to it does not bring back the chords in force before the load.
TEST(RecastEngine, HistoryStepsKeepTheChordsAndDetectedChordsJoinTheLoadedStep)
{
    RecastEngine engine;
    std::vector<BasicChord> before(1);
    // Starts with D (2) in force before the load. An undo that wrongly went back past the
    // detection would show this root.
    before[0].SetTriad(2, false);
    before[0].length = 2048;
    engine.SetChords(before);
    engine.LoadFromNoteList(RecastChordFixture());
    engine.RedetectScaleAndChords();
    const std::vector<BasicChord> detected = engine.GetChords();
    ASSERT_FALSE(detected.empty());
    // The two roots must differ, or the check after the undo could not tell detected chords from
    // the earlier ones.
    ASSERT_NE(detected[0].root % 12, 2);

    std::vector<BasicChord> edited = detected;
    // Replaced by a new chord that takes over only the start and length, so nothing else of the
    // detected chord remains in the edited one.
    edited[0] = BasicChord();
    edited[0].SetTriad(7, false);
    edited[0].start = detected[0].start;
    edited[0].length = detected[0].length;
    engine.SetChords(edited);
    engine.CommitRecast();
    ASSERT_TRUE(engine.Undo());
    ASSERT_EQ(engine.GetChords().size(), detected.size());
    // The load made the step and the detection afterwards filled in its chords, so undoing the
    // commit has to give the detected root, while redo brings the G (7) back.
    EXPECT_EQ(engine.GetChords()[0].root % 12, detected[0].root % 12)
        << "as detected, not D from before the load";
    ASSERT_TRUE(engine.Redo());
    EXPECT_EQ(engine.GetChords()[0].root % 12, 7);
}

TEST(RecastEngine, HistoryKeepsThirtyTwoStepsAndANewStepDropsTheRedoneOnes)
{
    RecastEngine engine;
    engine.LoadFromNoteList(RecastMelodyFixture());
    EXPECT_EQ(engine.CountHistory(), 1);
    EXPECT_FALSE(engine.Undo()); // at the first entry
    // The load and forty commits make 41 steps, of which the last 32 are kept. Each commit stores
    // a different length, 100 to 139, so a length tells which step is current. A change through
    // EditNotes becomes a step only with CommitRecast.
    for (int k = 0; k < 40; ++k)
    {
        engine.EditNotes().EventAt(0).length = 100 + k;
        engine.CommitRecast();
    }
    EXPECT_EQ(engine.CountHistory(), 32);
    EXPECT_EQ(engine.GetHistoryIndex(), 31);
    EXPECT_FALSE(engine.Redo()); // at the last entry
    ASSERT_TRUE(engine.Undo());
    ASSERT_TRUE(engine.Undo());
    // The last step has 139, so two steps back is 137, at index 29.
    EXPECT_EQ(engine.GetNotes().EventAt(0).length, 137);
    engine.EditNotes().EventAt(0).length = 5;
    engine.CommitRecast();
    // The steps at 0 to 29 remain, the two that could be redone are dropped and the new one is
    // added: 30 + 1 = 31.
    EXPECT_EQ(engine.CountHistory(), 31);
    EXPECT_FALSE(engine.CanRedo());
    // Undo does not touch the algorithm or its frozen input.
    engine.SelectAlgorithm(recast_algorithm::kSlice, true, true);
    engine.Undo();
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kSlice);
    // Selecting froze the notes while the length was 5. The undo changes the current notes only,
    // so the frozen input still has that 5.
    EXPECT_EQ(engine.GetAlgorithmInput().EventAt(0).length, 5);
}
