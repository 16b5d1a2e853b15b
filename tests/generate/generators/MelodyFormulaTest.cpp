// The melody formula walk: start notes, the movement letters it writes, the range, weight and chord rules it
// keeps, the chord searches, and the formula applier that walks a written formula again.
#include "generate/generators/MelodyFormula.h"

#include "model/melody/NoteList.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

namespace melody_formula_test
{

namespace
{
// The source tree (ctest sets VQ_SOURCE_DIR).
std::filesystem::path MelodyTestSourceTree()
{
    // An empty variable counts as unset. Otherwise the path would be empty and the lookups would
    // start from the working directory.
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0) return source;
    // Four parents lead from this file through generators, generate and tests to the root of the
    // tree; moving the file to another depth breaks this. A relative __FILE__ is resolved against
    // the working directory.
    return std::filesystem::absolute(
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path());
}

// Notes of equal length without gaps, their pitches left for the walk to fill in. The list is
// exactly as long as its notes: 24 notes at the default spacing give 6144 ticks.
NoteList EvenRhythm(int count, int32_t spacing = 256)
{
    NoteList list(count * spacing);
    for (int i = 0; i < count; ++i)
        list.AddNote({.start = i * spacing, .length = spacing});
    return list;
}

// Only the seed is set, not rng, because the walk starts its random state from the seed. That
// makes a second run with the same options repeat the first.
MelodyOptions PlainOptions(uint64_t seed)
{
    MelodyOptions options;
    options.start_notes = 21; // I, III, V
    // Spreads small test numbers over both 64-bit words; unsigned overflow wraps, so the result is
    // well defined. The + 1 gives seed 0 a first word of 1 instead of 0.
    options.seed = {seed * 0x9E3779B97F4A7C15ull + 1, seed ^ 0xD1B54A32D192ED03ull};
    options.signature = {4, 4};
    return options;
}

std::vector<MelodyStep> Steps(const NoteList& list)
{
    std::vector<MelodyStep> steps;
    for (const BasicNote& note : list.notes)
        steps.push_back({note.note, note.semi});
    return steps;
}

using Chord = std::vector<GlobalChordEntry::ScaleNoteAndOffset>;

// The first note passed in is the root, so the list must not be empty, and chords are written root
// first even when that is out of order. The root is read before the move, which leaves the source
// without its notes.
GlobalChordEntry Entry(int32_t start, int32_t length, Chord notes)
{
    GlobalChordEntry entry;
    entry.start = start;
    entry.length = length;
    entry.root = notes.front();
    entry.notes = std::move(notes);
    return entry;
}

bool InChord(const Chord& chord, MelodyStep step)
{
    // The remainder of a negative number is negative in C++, so 7 is added before the second
    // remainder. Degree -1, just below the root, gives -1, then 6, the seventh.
    const int folded = ((step.note % 7) + 7) % 7;
    for (const auto& n : chord)
        if (n.degree == folded && n.offset == step.offset) return true;
    return false;
}
} // namespace

TEST(MelodyFormula, EmptyOneAndTwoNoteRhythms)
{
    MelodyOptions options = PlainOptions(3);
    NoteList empty(1024);
    EXPECT_EQ(GenerateMelodyNotes(empty, options, 0).View(), "");
    // This equality also shows that rng is set from the seed even when there is no note to place.
    EXPECT_EQ(options.rng, options.seed) << "an empty rhythm draws nothing";
    EXPECT_EQ(ApplyMelodyFormula("udu", empty, options, 0), 0);
    EXPECT_EQ(empty.CountNotes(), 0);

    // A formula has two letters fewer than the rhythm has notes: one per transition, less the
    // last. One and two notes both give an empty formula, though the first note still gets its
    // start pitch.
    for (int count : {1, 2})
    {
        NoteList list = EvenRhythm(count);
        // A message left from an earlier run must be cleared, or a caller would show it for a walk
        // that had nothing to report.
        options.message = "stale";
        EXPECT_EQ(GenerateMelodyNotes(list, options, 0).View(), "") << count;
        EXPECT_EQ(options.message.View(), "");
        const int start = (*list.notes.ItemAt(0)).note;
        EXPECT_TRUE(start == 0 || start == 2 || start == 4) << start;
    }
}

TEST(MelodyFormula, MissingStartNotesFallBackToTheTriad)
{
    for (uint32_t mask : {0u, 1u << 11}) // none, or only a scale note weighted 0
    {
        for (uint64_t seed = 0; seed < 50; ++seed)
        {
            MelodyOptions options = PlainOptions(seed);
            options.start_notes = mask;
            NoteList list = EvenRhythm(1);
            GenerateMelodyNotes(list, options, 0);
            EXPECT_EQ(options.message.View(), "No allowed start note found. Using I, III, V...\n");
            const int start = (*list.notes.ItemAt(0)).note;
            EXPECT_TRUE(start == 0 || start == 2 || start == 4) << start;
        }
    }
    // The applier tests the mask alone, so it may start on a note the generator never would.
    MelodyOptions options = PlainOptions(1);
    options.start_notes = 1u << 11;
    NoteList list = EvenRhythm(1);
    // One note has no transition, so the empty formula is long enough and the result is 0.
    EXPECT_EQ(ApplyMelodyFormula("", list, options, 0), 0);
    EXPECT_EQ((*list.notes.ItemAt(0)).note, 11);
}

// Over many seeds: steps and leaps only, within the degree range, never on a scale note weighted 0, one
// letter per transition but the last, and the letters describe the movements that happened.
TEST(MelodyFormula, FreeWalkKeepsRangeWeightsAndLetters)
{
    for (uint64_t seed = 0; seed < 200; ++seed)
    {
        MelodyOptions options = PlainOptions(seed);
        options.repetition = 0.0f;
        options.returning = 0.0f;
        options.degree_low = -3;
        options.degree_high = 9;
        options.scale_note_weights[3] = 0.0f; // IV is never reached by a free move
        NoteList list = EvenRhythm(24);
        const std::string formula(GenerateMelodyNotes(list, options, 0).View());
        // 24 notes have 23 transitions, and the last one gets no letter.
        ASSERT_EQ(formula.size(), 22u) << seed;
        const auto steps = Steps(list);
        for (size_t i = 0; i < steps.size(); ++i)
        {
            EXPECT_GE(steps[i].note, -3) << seed;
            EXPECT_LE(steps[i].note, 9) << seed;
            EXPECT_EQ(steps[i].offset, 0);
            EXPECT_NE(((steps[i].note % 7) + 7) % 7, 3) << seed << " at " << i;
        }
        for (size_t i = 0; i < formula.size(); ++i)
        {
            const int diff = steps[i + 1].note - steps[i].note;
            const char c = formula[i];
            // A return goes back to the note before the previous one, whatever the distance, so it
            // cannot be judged by the difference. It needs two earlier notes, hence the check on
            // i.
            if (c == 'R')
            {
                ASSERT_GE(i, 1u);
                EXPECT_EQ(steps[i + 1], steps[i - 1]);
                continue;
            }
            // Small letters are for staying or moving by one degree, capitals for anything larger.
            // From degree 2 to 5 is +3 and gives 'U'; from 2 to 1 is -1 and gives 'd'.
            const char expected = diff == 0 ? 'r' : diff == 1 ? 'u' : diff == -1 ? 'd' : diff > 0 ? 'U' : 'D';
            EXPECT_EQ(c, expected) << seed << " at " << i;
        }
        // The same seed gives the same walk.
        MelodyOptions again = PlainOptions(seed);
        again.repetition = 0.0f;
        again.returning = 0.0f;
        again.degree_low = -3;
        again.degree_high = 9;
        again.scale_note_weights[3] = 0.0f;
        NoteList second = EvenRhythm(24);
        EXPECT_EQ(GenerateMelodyNotes(second, again, 0).View(), formula);
        EXPECT_EQ(Steps(second), steps);
    }
}

TEST(MelodyFormula, AfterALeapWithRuleZeroTheWalkTurnsBack)
{
    for (uint64_t seed = 0; seed < 200; ++seed)
    {
        MelodyOptions options = PlainOptions(seed);
        options.repetition = 0.0f;
        options.returning = 0.0f;
        options.steps = 0.0f; // leaps first
        // A wide range leaves the walk room on both sides, so the turn comes from the rule about
        // leaps and not from running into a limit.
        options.degree_low = -20;
        options.degree_high = 20;
        NoteList list = EvenRhythm(16);
        const std::string formula(GenerateMelodyNotes(list, options, 0).View());
        // Looks at pairs of letters, so it stops one short of the end. After a leap the next move
        // may be a step or another leap, as long as it goes the other way.
        for (size_t i = 0; i + 1 < formula.size(); ++i)
        {
            if (formula[i] == 'U')
            {
                EXPECT_TRUE(formula[i + 1] == 'd' || formula[i + 1] == 'D') << formula;
            }
            if (formula[i] == 'D')
            {
                EXPECT_TRUE(formula[i + 1] == 'u' || formula[i + 1] == 'U') << formula;
            }
        }
    }
}

TEST(MelodyFormula, ReturningIsNeverTheFirstMove)
{
    for (uint64_t seed = 0; seed < 100; ++seed)
    {
        MelodyOptions options = PlainOptions(seed);
        options.repetition = 0.0f;
        options.returning = 1.0f;
        NoteList list = EvenRhythm(5);
        const std::string formula(GenerateMelodyNotes(list, options, 0).View());
        // Five notes give three letters. The first move has no earlier note to go back to, so it
        // must be something else; from then on a probability of 1 always returns, and the walk
        // swings between its first two pitches.
        ASSERT_EQ(formula.size(), 3u);
        EXPECT_NE(formula[0], 'R');
        EXPECT_EQ(formula.substr(1), "RR") << seed;
    }
}

TEST(MelodyFormula, AtTheTopAStepUpGivesWayToTheNextLetter)
{
    for (uint64_t seed = 0; seed < 100; ++seed)
    {
        MelodyOptions options = PlainOptions(seed);
        // The only allowed start is degree 4, which is also the top of the range set below. The
        // first move therefore cannot go up, and with repeats and returns off it has to end lower.
        options.start_notes = 1u << 4; // V
        options.degree_high = 4;
        options.repetition = 0.0f;
        options.returning = 0.0f;
        options.steps = 1.0f;
        NoteList list = EvenRhythm(3);
        GenerateMelodyNotes(list, options, 0);
        EXPECT_EQ((*list.notes.ItemAt(0)).note, 4);
        EXPECT_LT((*list.notes.ItemAt(1)).note, 4) << seed;
    }
}

// A formula made of steps applies to the same notes with the same seed; the returned formula lacks the last
// transition's letter, so the applier stops there with -1 and leaves the last note alone.
TEST(MelodyFormula, ApplyingTheGeneratedFormulaRepeatsTheWalk)
{
    for (uint64_t seed = 0; seed < 100; ++seed)
    {
        MelodyOptions options = PlainOptions(seed);
        // A capital letter gives the direction of a leap but not its size. Without leaps, the
        // start note and the letters alone fix every pitch, so the two walks can be compared note
        // by note.
        options.leap_up_weights.fill(0.0f);
        options.leap_down_weights.fill(0.0f);
        NoteList list = EvenRhythm(12);
        const PString formula = GenerateMelodyNotes(list, options, 0);
        NoteList applied = EvenRhythm(12);
        (*applied.notes.ItemAt(11)).note = 99;
        // Twelve notes need eleven letters and the formula has ten. Notes 0 to 10 are written
        // before the applier runs out, and the 99 placed on note 11 shows that it was not touched.
        EXPECT_EQ(ApplyMelodyFormula(formula, applied, options, 0), -1);
        auto expected = Steps(list);
        expected[11] = {99, 0};
        EXPECT_EQ(Steps(applied), expected) << seed << " " << formula.String();

        PString longer = formula;
        // One of these letters supplies the missing transition and takes the last note one degree
        // up. The other three are left over, and surplus letters are no error.
        longer += "uuuu";
        NoteList full = EvenRhythm(12);
        EXPECT_EQ(ApplyMelodyFormula(longer, full, options, 0), 0);
        EXPECT_EQ((*full.notes.ItemAt(11)).note, (*full.notes.ItemAt(10)).note + 1);
    }
}

TEST(MelodyFormula, ApplierRefusesBadLetters)
{
    struct Case
    {
        const char* formula;
        int written; // notes that got a walked pitch
    };
    // The start note is written before any letter is looked at, so even the empty formula changes
    // one note. "ux" writes the start and the 'u' and stops at 'x'; "Rud" fails at once because a
    // return cannot come first.
    for (const Case& c : {Case{"Rud", 1}, Case{"ux", 2}, Case{"u?d", 2}, Case{"", 1}})
    {
        MelodyOptions options = PlainOptions(7);
        NoteList list = EvenRhythm(4);
        for (BasicNote& note : list.notes)
            note.note = 77;
        EXPECT_EQ(ApplyMelodyFormula(c.formula, list, options, 0), -1) << c.formula;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ((*list.notes.ItemAt(i)).note == 77, i >= c.written) << c.formula << " note " << i;
    }
    MelodyOptions options = PlainOptions(7);
    options.start_notes = 1;
    NoteList list = EvenRhythm(6);
    ASSERT_EQ(ApplyMelodyFormula("uudRr", list, options, 0), 0);
    // From degree 0, "uu" climbs to 1 and 2 and 'd' goes back to 1. 'R' repeats the note before
    // that, 2, and 'r' stays there.
    EXPECT_EQ(Steps(list), (std::vector<MelodyStep>{{0, 0}, {1, 0}, {2, 0}, {1, 0}, {2, 0}, {2, 0}}));
}

TEST(MelodyFormula, ChordSearches)
{
    MelodyOptions options;
    options.scale_size = 7;
    const Chord seventh{{0, 0}, {2, 0}, {4, 0}, {6, -1}}; // I, III, V and a flat VII
    struct Case
    {
        bool up;
        MelodyStep from;
        int limit;
        MelodyStep expected;
    };
    // The limit is inclusive and cuts the search off: going up from 5 the next chord note is 6,
    // past a limit of 5, so nothing is found. From -3, which folds to degree 4, the next one up is
    // the flat seventh, at -1 in the octave below. A search that starts on a chord note moves on
    // to the next and does not return the start.
    const Case cases[] = {
        {true, {0, 0}, 20, {2, 0}},
        {true, {4, 0}, 20, {6, -1}},
        {true, {6, -1}, 20, {7, 0}}, // past the flat seventh to the octave
        {true, {5, 0}, 5, {kChordNoteNotFound, 0}},
        {true, {-3, 0}, 20, {-1, -1}}, // below the root the positions wrap
        {false, {0, 0}, -20, {-1, -1}},
        {false, {2, 0}, -20, {0, 0}},
        {false, {3, 1}, -20, {2, 0}},
        {false, {1, 0}, 1, {kChordNoteNotFound, 0}},
    };
    for (const Case& c : cases)
    {
        const MelodyStep found = c.up ? FindChordNoteUp(options, seventh, c.from, c.limit)
                                      : FindChordNoteDown(options, seventh, c.from, c.limit);
        EXPECT_EQ(found, c.expected) << c.up << " from " << c.from.note << "/" << c.from.offset;
    }
    // A flattened note whose scale note is a chord note resolves to it, and a sharpened one down to it.
    EXPECT_EQ(FindChordNoteUp(options, seventh, {4, -1}, 20), (MelodyStep{4, 0}));
    EXPECT_EQ(FindChordNoteDown(options, seventh, {2, 1}, -20), (MelodyStep{2, 0}));
}

// Notes the chord options bind are chord tones of the chord sounding at their tick; others are free.
TEST(MelodyFormula, ChordBoundNotesAreChordTones)
{
    const Chord tonic{{0, 0}, {2, 0}, {4, 0}};
    // Root first, because Entry takes the root from the front; the order of the remaining notes is
    // free.
    const Chord dominant{{4, 0}, {6, 0}, {1, 0}, {3, 0}};
    const std::vector<GlobalChordEntry> chords{Entry(0, 1024, tonic), Entry(1024, 1024, dominant)};
    struct Case
    {
        int32_t chordOptions;
        int32_t spacing;
    };
    std::string facts = "[";
    // As the checks below apply them, 1 puts the first note on the root, 16 binds every note, and
    // 8 adds the middle of each 1024-tick span. Notes that start a span are bound in all three
    // cases.
    for (const Case c : {Case{1 | 16, 128}, Case{2 | 4, 128}, Case{1 | 12, 256}})
    {
        for (uint64_t seed = 0; seed < 200; ++seed)
        {
            MelodyOptions options = PlainOptions(seed);
            options.use_global_chords = true;
            options.global_chords = &chords;
            options.chord_options = c.chordOptions;
            // The rhythm always fills 2048 ticks, so both chords are reached: 16 notes at a
            // spacing of 128, or 8 at 256.
            NoteList list = EvenRhythm(2048 / c.spacing, c.spacing);
            GenerateMelodyNotes(list, options, 0);
            const auto steps = Steps(list);
            if ((c.chordOptions & 1) != 0)
            {
                EXPECT_EQ(steps[0], (MelodyStep{0, 0}));
            }
            EXPECT_TRUE(InChord(tonic, steps[0]));
            for (size_t i = 1; i < steps.size(); ++i)
            {
                const int32_t tick = (*list.notes.ItemAt(i)).start;
                const bool bound = (c.chordOptions & 16) != 0 || tick % 1024 == 0 ||
                                   ((c.chordOptions & 8) != 0 && tick % 1024 == 512);
                if (!bound) continue;
                EXPECT_TRUE(InChord(tick < 1024 ? tonic : dominant, steps[i]))
                    << "options " << c.chordOptions << " seed " << seed << " tick " << tick << " note "
                    << steps[i].note;
                // The same notes as pitch classes of C major, for the outside check below.
                static constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
                // Turns degree and offset into a semitone from 0 to 11. The degree is folded
                // first, so -1 becomes 6 and gives 11. The outer steps do the same for an offset
                // that leaves the octave, such as degree 0 lowered by one, which also gives 11.
                const int pc = ((kMajor[((steps[i].note % 7) + 7) % 7] + steps[i].offset) % 12 + 12) % 12;
                // The text starts as a single bracket, so a length above 1 means an entry is
                // already there and a comma is needed.
                facts += std::string(facts.size() > 1 ? "," : "") + "{\"chord\":\"" +
                         (tick < 1024 ? "C" : "G7") + "\",\"pc\":" + std::to_string(pc) + "}";
            }
        }
    }
    facts += "]";

    // tonal, written apart from us, agrees that C E G and G B D F are what the two chords hold.
    const std::filesystem::path source = MelodyTestSourceTree();
    const std::filesystem::path tonal = source / ".deps" / "node" / "node_modules" / "tonal";
    // By now the checks in this process have run; only the comparison with the outside package
    // depends on the installation. A missing package fails the test under CI, where a skip could
    // go unnoticed, and skips it elsewhere.
    if (std::system("node --version > /dev/null 2>&1") != 0 || !std::filesystem::exists(tonal))
    {
        if (std::getenv("CI") != nullptr) FAIL() << "node or the tonal package is missing at " << tonal;
        GTEST_SKIP() << "node or the tonal package is not installed";
    }
    // The process id keeps test programs running at the same time from overwriting each other's
    // file.
    const std::filesystem::path factsFile = std::filesystem::temp_directory_path() /
                                            ("vq-melody-chord-tones-" + std::to_string(getpid()) + ".json");
    // The stream is a temporary, so it is closed and its data written out at the end of this
    // statement, before node opens the file.
    std::ofstream(factsFile) << facts;
    const std::string command = "node " +
                                (source / "tests/generate/generators/melody_chord_tones.mjs").string() + " " +
                                factsFile.string() + " " + tonal.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove(factsFile);
}

TEST(MelodyFormula, ChordsAskedForWithoutEntriesWalkFree)
{
    const std::vector<GlobalChordEntry> none;
    MelodyOptions options = PlainOptions(5);
    options.use_global_chords = true;
    options.global_chords = &none;
    // These bits would bind the first note and all others to chords. With an empty list there is
    // nothing to bind to, so the walk carries on as if chords were off and leaves no message.
    options.chord_options = 1 | 16;
    NoteList list = EvenRhythm(8);
    GenerateMelodyNotes(list, options, 0);
    EXPECT_EQ(options.message.View(), "");
    EXPECT_EQ(GetChordNotesAt(options, 0, nullptr), nullptr);
}

TEST(MelodyFormula, ChordLookupAndLeapWeights)
{
    const std::vector<GlobalChordEntry> chords{Entry(0, 512, {{0, 0}}), Entry(512, 512, {{3, 0}})};
    MelodyOptions options;
    options.global_chords = &chords;
    GlobalChordEntry::ScaleNoteAndOffset root;
    // The result points into the caller's entries, so the vector has to live as long as the result
    // is used. Tick 600 lies in the second entry, 512 to 1024. The root is an optional output, and
    // other calls pass null for it.
    EXPECT_EQ(GetChordNotesAt(options, 600, &root), &chords[1].notes);
    EXPECT_EQ(root.degree, 3);
    EXPECT_EQ(GetChordNotesAt(options, 5000, nullptr), &chords[1].notes) << "past every entry: the last one";
    EXPECT_EQ(GetChordNotesAt(options, 0, nullptr), &chords[0].notes);

    // From V upwards a leap of 2 lands on VII (0.3 × 1.0), of 3 on the octave root (1.0 × 0.6).
    const auto up = BuildLeapWeights(options, 4, true);
    EXPECT_FLOAT_EQ(up[0], 0.3f);
    EXPECT_FLOAT_EQ(up[1], 0.6f);
    EXPECT_FLOAT_EQ(up[3], 0.0f);
    const auto down = BuildLeapWeights(options, 0, false); // to VI (-2) and V (-3)
    EXPECT_FLOAT_EQ(down[0], 0.6f);
    EXPECT_FLOAT_EQ(down[1], 0.6f);
    // A scale without notes gives nowhere to land, so every weight has to be 0.
    options.scale_size = 0;
    for (const float w : BuildLeapWeights(options, 0, true))
        EXPECT_EQ(w, 0.0f);
}

TEST(MelodyFormula, FlattenedNoteStepsUpToItsScaleNote)
{
    // Only a flat seventh can start; a "u" then resolves it (written "r"), a "d" steps to VI.
    const std::vector<GlobalChordEntry> chords{Entry(0, 4096, {{6, -1}})};
    for (uint64_t seed = 0; seed < 100; ++seed)
    {
        MelodyOptions options = PlainOptions(seed);
        options.use_global_chords = true;
        options.global_chords = &chords;
        // Makes the walk start on a chord note. The chord has just one, degree 6 lowered by a
        // semitone, so the start is known for every seed.
        options.chord_options = 2;
        options.repetition = 0.0f;
        options.returning = 0.0f;
        options.steps = 1.0f;
        options.leap_up_weights.fill(0.0f);
        options.leap_down_weights.fill(0.0f);
        NoteList list = EvenRhythm(3);
        const std::string formula(GenerateMelodyNotes(list, options, 0).View());
        ASSERT_EQ((*list.notes.ItemAt(0)).note, 6);
        ASSERT_EQ((*list.notes.ItemAt(0)).semi, -1);
        const MelodyStep second{(*list.notes.ItemAt(1)).note, (*list.notes.ItemAt(1)).semi};
        // Going from degree 6 lowered to degree 6 plain changes the pitch but not the degree, and
        // letters describe degrees, so the upward step is written as a repeat. Three notes give
        // this single letter.
        if (formula == "r")
            EXPECT_EQ(second, (MelodyStep{6, 0}));
        else
        {
            EXPECT_EQ(formula, "d");
            EXPECT_EQ(second, (MelodyStep{5, 0}));
        }
    }
}

// Options read from a damaged "MelO" chunk: odd scale sizes and ranges still walk every note.
TEST(MelodyFormula, DamagedOptionsStillWalk)
{
    // Degree 100 lies far outside a seven-note octave, so the chord search also meets an entry
    // that no ordinary scale contains.
    const std::vector<GlobalChordEntry> chords{Entry(0, 4096, {{0, 0}, {100, 0}})};
    for (int32_t size : {-5, 0, 1, 13, 1000, INT32_MAX})
    {
        // Keeps only the low byte as the seed, so -5 becomes 251 and the conversion from a
        // negative number stays harmless.
        MelodyOptions options = PlainOptions(static_cast<uint64_t>(size) & 0xFF);
        options.scale_size = size;
        // The widest range 32 bits allow. The distance between its ends does not fit in an
        // int32_t, so code that subtracts them in that type would overflow.
        options.degree_low = INT32_MIN;
        options.degree_high = INT32_MAX;
        options.after_leap = 99;
        options.use_global_chords = true;
        options.global_chords = &chords;
        options.chord_options = 16;
        NoteList list = EvenRhythm(16);
        // The last argument is 1000 below the largest int32_t while the notes start as late as
        // tick 3840, so the sum of the two does not fit in 32 bits.
        GenerateMelodyNotes(list, options, INT32_MAX - 1000);
        // Sixteen notes need fifteen letters and there are ten, so -1 is expected for every size,
        // at the latest when the letters run out.
        EXPECT_EQ(ApplyMelodyFormula("UDUDuduRrR", list, options, 0), -1) << size;
    }
}
} // namespace melody_formula_test
