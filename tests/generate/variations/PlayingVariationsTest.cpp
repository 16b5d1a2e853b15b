/*
 * Runs the Strumming, Swing, Staccato-Legato and Make Monophonic variations on short note lists
 * and compares the notes they leave with hand-written results. A table row goes through RunOn,
 * which sets the parameters, puts the notes into one phrase instance and runs the variation on it.
 * The tests that name a track pass a range of instances instead, where a neighbouring phrase can
 * matter. Swing is also exported to a MIDI file, which a Python script checks against notes it
 * computes itself. Note starts count from the start of their phrase, with 256 ticks to a quarter,
 * and a variation rewrites rendered_notes in place.
 */
#include "generate/variations/PlayingVariations.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/generate/variations/NoteVariationFixture.h"
#include "tests/generate/variations/VariationPythonCheck.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace playing_variations_test
{

using namespace note_fixture;

namespace
{
// One table row. The members are filled by position in the braces, so their order matters;
// position comes last because few rows need it.
struct PhraseCase
{
    // Also the source of the test's name through kName, so two rows of one suite must not share
    // the same text.
    const char* what;
    // Matched to the variation's parameters by index. A row may give fewer values than there are
    // parameters; the rest stay as the variation was built.
    std::vector<float> values;
    std::vector<Note> before;
    // Compared as a vector, so the notes must stand in the order of the rendered list, including
    // notes that start together.
    std::vector<Note> after;
    // Song tick at which the phrase starts. It changes results where a variation looks at the
    // song's grid, as Swing does.
    int32_t position = 0;
};

std::unique_ptr<PhraseController> WithValues(const char* name, const std::vector<float>& values)
{
    auto variation = BuildVariation(std::string_view(name));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns one.
    EXPECT_NE(variation, nullptr);
    // A plain controller keeps the caller from dereferencing null, so an unknown name shows up as
    // a failed test and not as a crash of the whole run.
    if (variation == nullptr) return std::make_unique<PhraseController>();
    for (size_t i = 0; i < values.size(); ++i)
        variation->SetParamValue(static_cast<int32_t>(i), values[i]);
    return variation;
}

std::vector<Note> RunOn(const char* name, const PhraseCase& c)
{
    auto variation = WithValues(name, c.values);
    RenderContext context;
    TwoBarContext(context);
    // The length of 1024 is part of the expected results: full legato stretches a last note at 512
    // to 512 ticks, up to the phrase's end.
    auto instance = Instance(c.position, 1024, c.before);
    variation->Run(instance.get(), context);
    // Checked apart from the contents, so that a variation which moves notes without putting the
    // list back in order is reported as such.
    EXPECT_TRUE(SortedByStart(instance->rendered_notes));
    return NotesOf(instance->rendered_notes);
}

const auto kName = [](const auto& info) { return CaseName(info.param.what); };

// ---- Strumming: direction, delay, velocity change, first velocity, unstrummed velocity

class Strumming : public ::testing::TestWithParam<PhraseCase>
{
};

TEST_P(Strumming, SpreadsChords)
{
    EXPECT_EQ(RunOn("Strumming", GetParam()), GetParam().after);
}

// A C major chord listed out of pitch order; 50 is 32 ticks between strings.
const std::vector<Note> kChord{{0, 256, 64}, {0, 256, 60}, {0, 256, 67}};

// A step of delay is 0.64 ticks, so 25, 50 and 100 put 16, 32 and 64 ticks between strings, and
// the third string at delay 50 starts at 64. The fifth number of an expected note is its offset:
// start already includes it. The velocity change adds up from string to string, so a first
// velocity of 90 with a change of 10 gives 90, 100, 110, whatever the notes had before.
INSTANTIATE_TEST_SUITE_P(
    Cases, Strumming,
    ::testing::Values(
        PhraseCase{"downstroke",
                   {0, 50, 0, 0, 0},
                   kChord,
                   {{0, 256, 60}, {32, 256, 64, 100, 32}, {64, 256, 67, 100, 64}}},
        PhraseCase{"upstroke",
                   {1, 50, 0, 0, 0},
                   kChord,
                   {{0, 256, 67}, {32, 256, 64, 100, 32}, {64, 256, 60, 100, 64}}},
        // Equal pitches sound together on a plain down stroke; the clean-up then keeps one of them.
        PhraseCase{"downstroke equal pitches",
                   {0, 50, 0, 0, 0},
                   {{0, 256, 60}, {0, 200, 60}, {0, 256, 64}},
                   {{0, 200, 60}, {32, 256, 64, 100, 32}}},
        // On an up stroke they are a string apart: the later one of the list, struck first, stays.
        PhraseCase{"upstroke equal pitches",
                   {1, 50, 0, 0, 0},
                   {{0, 256, 60}, {0, 200, 60}, {0, 256, 64}},
                   {{0, 256, 64}, {32, 200, 60, 100, 32}}},
        PhraseCase{"down-up alternating",
                   {2, 25, 0, 0, 0},
                   {{0, 64, 60}, {0, 64, 64}, {256, 64, 60}, {256, 64, 64}, {512, 64, 60}, {512, 64, 64}},
                   {{0, 64, 60},
                    {16, 64, 64, 100, 16},
                    {256, 64, 64},
                    {272, 64, 60, 100, 16},
                    {512, 64, 60},
                    {528, 64, 64, 100, 16}}},
        // Chords a quarter apart: every one a down stroke.
        PhraseCase{"automatic a beat apart",
                   {4, 25, 0, 0, 0},
                   {{0, 64, 60}, {0, 64, 64}, {256, 64, 60}, {256, 64, 64}},
                   {{0, 64, 60}, {16, 64, 64, 100, 16}, {256, 64, 60}, {272, 64, 64, 100, 16}}},
        // An eighth apart: down, up, down.
        PhraseCase{"automatic an eighth apart",
                   {4, 25, 0, 0, 0},
                   {{0, 64, 60}, {0, 64, 64}, {128, 64, 60}, {128, 64, 64}, {256, 64, 60}, {256, 64, 64}},
                   {{0, 64, 60},
                    {16, 64, 64, 100, 16},
                    {128, 64, 64},
                    {144, 64, 60, 100, 16},
                    {256, 64, 60},
                    {272, 64, 64, 100, 16}}},
        // Strong accents start the change at 120 and are held at 127.
        PhraseCase{"velocity change from accents",
                   {0, 50, 10, 0, 0},
                   {{0, 256, 60, -1}, {0, 256, 64, -1}, {0, 256, 67, -1}},
                   {{0, 256, 60, 120}, {32, 256, 64, 127, 32}, {64, 256, 67, 127, 32 * 2}}},
        PhraseCase{"first note velocity",
                   {0, 50, 10, 90, 0},
                   {{0, 256, 60, -1}, {0, 256, 64, -3}, {0, 256, 67, 20}},
                   {{0, 256, 60, 90}, {32, 256, 64, 100, 32}, {64, 256, 67, 110, 64}}},
        PhraseCase{"falling velocity",
                   {1, 50, -30, 0, 0},
                   {{0, 256, 60, -3}, {0, 256, 64, -3}, {0, 256, 67, -3}},
                   {{0, 256, 67, 80}, {32, 256, 64, 50, 32}, {64, 256, 60, 20, 64}}},
        // Without delay nothing moves, but the unstrummed velocity and the clean-up still apply.
        PhraseCase{"no delay",
                   {0, 0, 10, 90, 55},
                   {{0, 512, 60}, {0, 256, 64}, {256, 256, 60}},
                   {{0, 256, 60, 55}, {0, 256, 64, 55}, {256, 256, 60, 55}}},
        PhraseCase{"single notes get the unstrummed velocity",
                   {0, 50, 0, 0, 70},
                   {{0, 256, 60}, {0, 256, 64}, {512, 256, 67, 20}},
                   {{0, 256, 60}, {32, 256, 64, 100, 32}, {512, 256, 67, 70}}},
        // A later string that now starts after the next chord's note of the same pitch is dropped.
        PhraseCase{"overlap with the next chord",
                   {0, 100, 0, 0, 0},
                   {{0, 128, 60}, {0, 128, 64}, {0, 128, 67}, {64, 64, 67}},
                   {{0, 128, 60}, {64, 128, 64, 100, 64}, {64, 64, 67}}}),
    kName);

// ---- Swing: division, amount

class Swing : public ::testing::TestWithParam<PhraseCase>
{
};

TEST_P(Swing, MovesEverySecondInterval)
{
    EXPECT_EQ(RunOn("Swing", GetParam()), GetParam().after);
}

// Evenly spaced notes whose pitch rises by one each, so a comparison shows which note was moved
// and not just that one was.
std::vector<Note> Every(int32_t step, int count, int32_t from = 0)
{
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back({from + i * step, 32, 60 + i});
    return notes;
}

// Takes the list by value and shifts the chosen indexes. It does not sort again, so the shift must
// not carry a note past its neighbour: -128 on a step of 256 still leaves 0, 128, 512, 640.
std::vector<Note> Moved(std::vector<Note> notes, const std::vector<int>& which, int32_t by)
{
    for (const int i : which)
        notes[static_cast<size_t>(i)].start += by;
    return notes;
}

// The shift is the amount times a factor for the division, cut to whole ticks: eighths at 100 give
// 64, eighth triplets 42.67 and so 42. It goes into start alone; the offset of 12 in the start
// offset row stays. For sixty-fourth triplets the rule in kSwingCheck accepts scaled positions
// from 249 to 263, but tick 10 scales to 240 and tick 11 to 264, so no whole tick is ever hit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Swing,
    ::testing::Values(
        PhraseCase{"eighths full", {2, 100}, Every(128, 8), Moved(Every(128, 8), {1, 3, 5, 7}, 64)},
        PhraseCase{"sixteenths half", {4, 50}, Every(64, 8), Moved(Every(64, 8), {1, 3, 5, 7}, 16)},
        PhraseCase{"quarters backwards", {0, -100}, Every(256, 4), Moved(Every(256, 4), {1, 3}, -128)},
        PhraseCase{"division outside the list is quarters",
                   {12, 100},
                   Every(256, 2),
                   Moved(Every(256, 2), {1}, 128)},
        // The second eighth triplet of a beat (85) moves by two thirds of 64.
        PhraseCase{"eighth triplets", {3, 100}, Every(85, 3), Moved(Every(85, 3), {1}, 42)},
        PhraseCase{"quarter triplets", {1, 100}, Every(170, 3), Moved(Every(170, 3), {1}, 85)},
        PhraseCase{"sixty-fourth triplets move nothing", {9, 100}, Every(5, 12), Every(5, 12)},
        PhraseCase{"no amount", {2, 0}, Every(128, 4), Every(128, 4)},
        // The test is on the grid position: start minus offset.
        PhraseCase{"start offset", {2, 100}, {{140, 32, 60, 100, 12}}, {{204, 32, 60, 100, 12}}},
        PhraseCase{"song position counts", {2, 100}, {{0, 32, 60}}, {{64, 32, 60}}, 128}),
    kName);

TEST(SwingTest, OnATrackEveryPhraseSwings)
{
    auto swing = Variation("Swing", {2, 100});
    RenderContext context;
    TwoBarContext(context);
    auto first = Instance(0, 1024, Every(128, 2));
    // Starting at 1152, an eighth past the bar, turns the pattern round: here the phrase's first
    // note is off the beat and moves, while the second falls on the beat and stays.
    auto second = Instance(1152, 1024, Every(128, 2));
    // The range is given raw pointers; first and second keep ownership and must outlive the run.
    Range range({first.get(), second.get()});
    swing->Run(range.range, context);
    EXPECT_EQ(NotesOf(first->rendered_notes), Moved(Every(128, 2), {1}, 64));
    EXPECT_EQ(NotesOf(second->rendered_notes), Moved(Every(128, 2), {0}, 64)); // song ticks 1152 and 1280
}

// ---- Staccato-Legato

class StaccatoLegato : public ::testing::TestWithParam<PhraseCase>
{
};

TEST_P(StaccatoLegato, OnOnePhrase)
{
    EXPECT_EQ(RunOn("Staccato-Legato", GetParam()), GetParam().after);
}

// Two notes start together with different lengths. The one of 300 ticks runs past the start at
// 256, so its legato target is 512, while the one of 100 gets 256.
const std::vector<Note> kLine{{0, 100, 60}, {0, 300, 64}, {256, 50, 67}, {512, 10, 60}};

// Up to 100 either way, the length moves by that share from its own value towards a target: 64
// ticks for staccato, the gap to the next note for legato. At -50 a length of 100 becomes (100 +
// 64) / 2 = 82, at 50 it becomes (100 + 256) / 2 = 178. Staccato therefore lengthens notes shorter
// than 64: at -100, 10 becomes 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaccatoLegato,
    ::testing::Values(
        PhraseCase{"full staccato", {-100}, kLine, {{0, 64, 60}, {0, 64, 64}, {256, 64, 67}, {512, 64, 60}}},
        PhraseCase{"half staccato", {-50}, kLine, {{0, 82, 60}, {0, 182, 64}, {256, 57, 67}, {512, 37, 60}}},
        // Each note reaches the first later note starting at or after its end; the last the list's end.
        PhraseCase{"full legato", {100}, kLine, {{0, 256, 60}, {0, 512, 64}, {256, 256, 67}, {512, 512, 60}}},
        PhraseCase{"half legato", {50}, kLine, {{0, 178, 60}, {0, 406, 64}, {256, 153, 67}, {512, 261, 60}}},
        // Beyond 100 the note's own length grows, not the legato one: 6.4 ticks per step.
        PhraseCase{"101", {101}, kLine, {{0, 106, 60}, {0, 306, 64}, {256, 56, 67}, {512, 16, 60}}},
        PhraseCase{"110", {110}, kLine, {{0, 164, 60}, {0, 364, 64}, {256, 114, 67}, {512, 74, 60}}},
        PhraseCase{"none", {0}, kLine, kLine}, PhraseCase{"empty", {100}, {}, {}}),
    kName);

// The range call follows other rules than the call for one instance, both for the target of a long
// note and for values above 100, so the table's results don't carry over.
TEST(StaccatoLegatoTest, OnATrackReachesIntoTheNextPhrase)
{
    RenderContext context;
    TwoBarContext(context);
    auto first = Instance(0, 1024, {{0, 600, 60}, {256, 100, 62}});
    auto second = Instance(1024, 1024, {{128, 100, 64}});
    Range range({first.get(), second.get()});
    Variation("Staccato-Legato", {100})->Run(range.range, context);
    // Every later-placed note counts, so the first note is shortened to the second's start; the second
    // reaches the next phrase's note, and the last one the end of its phrase.
    EXPECT_EQ(NotesOf(first->rendered_notes), (std::vector<Note>{{0, 256, 60}, {256, 896, 62}}));
    // The 896 in both phrases comes about differently: above it is 1024 + 128 - 256, the distance
    // to this note across the phrase border, and here it is 1024 - 128, the distance to the
    // phrase's own end.
    EXPECT_EQ(NotesOf(second->rendered_notes), (std::vector<Note>{{128, 896, 64}}));

    // Above 100 the gap is overshot by the same share.
    auto again = Instance(0, 1024, {{0, 100, 60}, {256, 100, 62}});
    // One phrase is enough to get the range rule. The same note of 100 ticks at 110 comes out as
    // 164 in the table.
    Range one({again.get()});
    Variation("Staccato-Legato", {110})->Run(one.range, context);
    // The gap between length and target is 256 - 100 = 156; 110 percent of it is 171.6, and 100 +
    // 171.6 is cut to 271.
    EXPECT_EQ(again->rendered_notes.EventAt(0).length, 271);
}

// ---- Make Monophonic

class MakeMonophonic : public ::testing::TestWithParam<PhraseCase>
{
};

TEST_P(MakeMonophonic, KeepsOneLine)
{
    EXPECT_EQ(RunOn("Make Monophonic", GetParam()), GetParam().after);
}

// The lowest pitch stands second in the list, so taking the first note of the chord would not
// pass.
const std::vector<Note> kChordThenNote{{0, 512, 64}, {0, 512, 60}, {0, 512, 67}, {256, 256, 62}};

// The first value picks the note of a chord: 0 the lowest, 1 the highest, 2 a random one. The kept
// note is then cut where the next one starts, so 512 ticks become 256.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeMonophonic,
    ::testing::Values(PhraseCase{"lowest", {0}, kChordThenNote, {{0, 256, 60}, {256, 256, 62}}},
                      PhraseCase{"highest", {1}, kChordThenNote, {{0, 256, 67}, {256, 256, 62}}},
                      PhraseCase{"overlaps only",
                                 {1},
                                 {{0, 300, 60}, {256, 300, 62}, {512, 100, 64}},
                                 {{0, 256, 60}, {256, 256, 62}, {512, 100, 64}}},
                      PhraseCase{"empty", {2}, {}, {}}),
    kName);

// Four-note chords of 64 ticks, placed end to end. No chord overlaps the next, so a monophonic
// result has exactly one note per chord.
std::vector<Note> Chords(int count)
{
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i)
        for (int p : {60, 64, 67, 71})
            notes.push_back({i * 64, 64, p});
    return notes;
}

TEST(MakeMonophonicTest, RandomChoiceRepeatsFromTheStoredState)
{
    auto mono = Variation("Make Monophonic", {2});
    RenderContext context;
    TwoBarContext(context);
    auto instance = Instance(0, 4096, Chords(60));
    mono->Run(instance.get(), context);
    // A copy taken after the first run, to show that a later run leaves the parameter's state as
    // it was.
    const RandomState stored = mono->ParameterAt(0)->random_state;
    const std::vector<Note> first = NotesOf(instance->rendered_notes);
    ASSERT_EQ(first.size(), 60u);

    // The first run left one note per chord, so the full chords must be put back or the next run
    // would have nothing to choose from.
    instance->rendered_notes = ListOf(Chords(60), 4096);
    mono->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(instance->rendered_notes), first);
    EXPECT_EQ(mono->ParameterAt(0)->random_state, stored);

    // This is the call that must bring a new random state; Run alone repeats its choices.
    mono->PrepareForRun();
    instance->rendered_notes = ListOf(Chords(60), 4096);
    mono->Run(instance.get(), context);
    // With four choices in each of 60 chords, two different states giving the same line by chance
    // can be ruled out in practice.
    EXPECT_NE(NotesOf(instance->rendered_notes), first);
}

// The first phrase is 2048 long but the second begins at 1024. The note at 900 is cut to 1024 -
// 900 = 124 ticks, and the one at 1100 is dropped because it starts after that border.
TEST(MakeMonophonicTest, OnATrackThePhraseEndsWhereTheNextBegins)
{
    RenderContext context;
    TwoBarContext(context);
    auto first = Instance(0, 2048, {{0, 512, 60}, {900, 300, 62}, {1100, 100, 64}});
    auto second = Instance(1024, 1024, {{0, 256, 65}, {0, 256, 69}});
    Range range({first.get(), second.get()});
    Variation("Make Monophonic", {0})->Run(range.range, context);
    EXPECT_EQ(NotesOf(first->rendered_notes), (std::vector<Note>{{0, 512, 60}, {900, 124, 62}}));
    EXPECT_EQ(NotesOf(second->rendered_notes), (std::vector<Note>{{0, 256, 65}}));
}

// ---- the exported file against a reference written from the rules

constexpr const char* kSwingCheck = R"(import sys, struct, mido
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
def notes(path):
    f = mido.MidiFile(path)
    out, on, now = [], {}, 0
    for m in f.tracks[1]:
        now += m.time
        if m.type == 'note_on' and m.velocity > 0: on[m.note] = now
        elif m.type in ('note_on', 'note_off') and m.note in on:
            out.append((on.pop(m.note), m.note))
    return sorted(out)
position, division, amount, step, count = (int(x) for x in sys.argv[2:7])
factors = [1.28, 0.853333, 0.64, 0.426667, 0.32, 0.213333, 0.16, 0.106667, 0.08, 0.053333]
def triplet(q):
    c = ((q & 511) * 3) // 2
    return 256 if 249 <= c <= 263 else c
def swing(g):
    q = (g << (division // 2)) & 0xFFFFFFFF
    x = (q & 1023) if division % 2 == 0 else triplet(q)
    return int(f32(amount * f32(factors[division]))) if x in (256, 768) else 0
expected = []
for i in range(count):
    t = i * step
    expected.append((((position + t + swing(position + t)) * 3) >> 3, 40 + i))
got = notes(sys.argv[1])
print('ok' if sorted(expected) == got else 'expected %s got %s' % (sorted(expected), got))
)";

// Each note gets its own pitch, since the script pairs note-on and note-off by pitch. It scales
// ticks by 3/8, so a quarter is 96 in the file: with division 2 and amount 100, the note at 128 in
// the phrase at 1024 is expected at (1152 + 64) * 3 / 8 = 456.
TEST(SwingTest, ExportedPhraseMatchesTheReference)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // The last one sits on the track's processor chain.
    for (const auto& [division, amount, step, onTrack] :
         {std::tuple{2, 100, 128, false}, std::tuple{4, 70, 64, false}, std::tuple{3, 90, 85, false},
          std::tuple{4, -60, 64, true}})
    {
        SCOPED_TRACE(division);
        // Whole notes of the grid that fit the phrase: 85 ticks give 12, leaving 4 ticks unused at
        // the end.
        const int count = 1024 / step;
        std::vector<PhraseNoteEvent> notes;
        for (int i = 0; i < count; ++i)
            notes.emplace_back(i * step, 16, 40 + i, 100);
        // Division 4 occurs twice, so the suffix keeps the two runs from writing the same file.
        const std::string path =
            scratch / ("swing" + std::to_string(division) + (onTrack ? "track" : "") + ".mid");
        // ASSERT leaves the whole test and not just this round: without a file the script would
        // have nothing to read.
        ASSERT_EQ(
            ExportPhrase(path, 3, 1024, 1024, notes,
                         Variation("Swing", {static_cast<float>(division), static_cast<float>(amount)})),
            0);
        // The order must match the script's sys.argv: the path first, then position, division,
        // amount, step and count. The 1024 is the phrase position and must equal the one given to
        // the export.
        const std::string arguments = path + " 1024 " + std::to_string(division) + " " +
                                      std::to_string(amount) + " " + std::to_string(step) + " " +
                                      std::to_string(count);
        // The newline is the one Python's print adds. On a mismatch the script prints both note
        // lists, which then appear in the failure message.
        EXPECT_EQ(variation_python::Run(scratch.Path(), kSwingCheck, arguments), "ok\n");
    }
}
} // namespace
} // namespace playing_variations_test
