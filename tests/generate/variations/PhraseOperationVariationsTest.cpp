#include "generate/variations/PhraseOperationVariations.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/generate/variations/PhraseVariationFixture.h"
#include "tests/support/ScratchFolder.h"

#include "framework/PBuffer.h"
#include "model/phrase/PhraseSlicing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace phrase_operation_variations_test
{

namespace
{
using namespace phrase_variation_fixture;
// The case-note helpers of the other variation tests share these names.
using phrase_variation_fixture::Chord;
using phrase_variation_fixture::Degree;

constexpr uint32_t kC = Event::kChordTone;
constexpr uint32_t kTop = Event::kChordTone | Event::kFromTop;
constexpr uint32_t kS = Event::kScaleDegree;
constexpr uint32_t kA = Event::kAbsoluteNote;

std::vector<Row> RunOn(const char* name, const std::vector<Event>& notes, std::vector<float> values = {},
                       int32_t length = 1024)
{
    auto instance = InstanceOf(notes, 0, length);
    auto context = TwoBarContext();
    Variation(name, values)->Run(instance.get(), *context);
    EXPECT_EQ(instance->rendered_notes.length, length);
    return RowsOf(instance->rendered_notes);
}

Row Moved(Event e, int32_t start, int32_t length)
{
    e.start = start;
    e.length = length;
    return RowOf(e);
}

// ---- "Double Phrase" and "Triple Phrase"

TEST(PhraseOperationVariationsTest, DoubleAndTriplePlayThePhraseWithinItsLength)
{
    const Event c = Chord(512, 256, 0);
    const Event d = Degree(0, 301, 2, -1);
    const Event g = Absolute(768, 255, 67);
    // Halving shifts right; the copies start half the length later.
    EXPECT_EQ(RunOn("Double Phrase", {c}), (std::vector<Row>{Moved(c, 256, 128), Moved(c, 768, 128)}));
    EXPECT_EQ(RunOn("Double Phrase", {d, c, g}),
              (std::vector<Row>{Moved(d, 0, 150), Moved(c, 256, 128), Moved(g, 384, 127), Moved(d, 512, 150),
                                Moved(c, 768, 128), Moved(g, 896, 127)}));
    // Thirds truncate; the copies start L / 3 = 341 and 2L / 3 = 682 ticks later.
    EXPECT_EQ(RunOn("Triple Phrase", {d, c, g}),
              (std::vector<Row>{Moved(d, 0, 100), Moved(c, 170, 85), Moved(g, 256, 85), Moved(d, 341, 100),
                                Moved(c, 511, 85), Moved(g, 597, 85), Moved(d, 682, 100), Moved(c, 852, 85),
                                Moved(g, 938, 85)}));
    // Two bars halve into one each.
    EXPECT_EQ(RunOn("Double Phrase", {Absolute(1024, 1024, 60)}, {}, 2048),
              (std::vector<Row>{Moved(Absolute(0, 0, 60), 512, 512), Moved(Absolute(0, 0, 60), 1536, 512)}));
    EXPECT_TRUE(RunOn("Triple Phrase", {}).empty());
    // A note beyond the phrase's end still lands in start order.
    const Event late = Absolute(2000, 100, 72);
    EXPECT_EQ(RunOn("Double Phrase", {Absolute(100, 100, 60), late}),
              (std::vector<Row>{Moved(Absolute(0, 0, 60), 50, 50), Moved(Absolute(0, 0, 60), 562, 50),
                                Moved(late, 1000, 50), Moved(late, 1512, 50)}));
}

// ---- "Mirror Horizontally"

TEST(PhraseOperationVariationsTest, MirrorHorizontally)
{
    const Event c = Absolute(0, 256, 60);
    const Event e = Absolute(256, 128, 64);
    const Event g = Absolute(512, 64, 67);
    // Every note ends where its mirror image starts.
    EXPECT_EQ(RunOn("Mirror Horizontally", {c}), (std::vector<Row>{Moved(c, 768, 256)}));
    EXPECT_EQ(RunOn("Mirror Horizontally", {c, e, g}),
              (std::vector<Row>{Moved(g, 448, 64), Moved(e, 640, 128), Moved(c, 768, 256)}));
    // Preserving the start times: the rhythm stays, each place takes the mirrored note's length and pitch.
    EXPECT_EQ(RunOn("Mirror Horizontally", {c, e, g}, {1}),
              (std::vector<Row>{Moved(g, 0, 64), Moved(e, 256, 128), Moved(c, 512, 256)}));
    // Four notes: the middle pair trades too.
    const Event b = Absolute(768, 256, 71);
    EXPECT_EQ(
        RunOn("Mirror Horizontally", {c, e, g, b}, {1}),
        (std::vector<Row>{Moved(b, 0, 256), Moved(g, 256, 64), Moved(e, 512, 128), Moved(c, 768, 256)}));
}

// ---- "Mirror Vertically"

TEST(PhraseOperationVariationsTest, MirrorVerticallyByPitchKind)
{
    struct Case
    {
        const char* what;
        std::vector<Event> input;
        std::vector<std::tuple<uint32_t, int, int, int, int>> expected; // kind, index, oct, steps, semi
    };
    Event offsets = Absolute(768, 256, 62);
    offsets.steps = 2;
    offsets.semi = -1;
    Event degreeOffsets = Degree(768, 256, 3);
    degreeOffsets.steps = 1;
    degreeOffsets.semi = 1;
    const Case cases[] = {
        // Chromatic: within the lowest and highest absolute pitch.
        {"absolute notes",
         {Absolute(0, 256, 60), Absolute(256, 256, 64), Absolute(512, 256, 67), offsets},
         {{kA, 67, 0, 0, 0}, {kA, 63, 0, 0, 0}, {kA, 60, 0, 0, 0}, {kA, 65, 0, -2, 1}}},
        // Diatonic: degrees within the lowest and highest degree, octaves within theirs.
        {"scale notes",
         {Degree(0, 256, 0), Degree(256, 256, 2, 1), Degree(512, 256, 4), degreeOffsets},
         {{kS, 4, 1, 0, 0}, {kS, 2, 0, 0, 0}, {kS, 0, 1, 0, 0}, {kS, 1, 1, -1, -1}}},
        // Chord notes counted from the bottom within the indices used; the highest-note marker becomes the
        // lowest counted from the top.
        {"chord notes",
         {Chord(0, 256, 0), Chord(256, 256, 1), Chord(512, 256, 2, 1), Note(kTop, 768, 256, -1)},
         {{kC, 2, 1, 0, 0}, {kC, 1, 1, 0, 0}, {kC, 0, 0, 0, 0}, {kTop, 0, 1, 0, 0}}},
        // Octaves below 0 stay in their register: the range is the octaves the phrase uses.
        {"chord notes an octave down",
         {Chord(0, 256, 0, -1), Chord(256, 256, 2, -1)},
         {{kC, 2, -1, 0, 0}, {kC, 0, -1, 0, 0}}},
        // Drum hits have no pitch to mirror; they keep their indices.
        {"drum hits", {Hit(0, 128), Hit(128, 128)}, {{0, 36, 0, 0, 0}, {0, 36, 0, 0, 0}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto instance = InstanceOf(c.input);
        auto context = TwoBarContext();
        Variation("Mirror Vertically")->Run(instance.get(), *context);
        std::vector<std::tuple<uint32_t, int, int, int, int>> got;
        for (const Event& e : instance->rendered_notes.events)
            got.emplace_back(e.flags & kRowFlags, e.note_index, e.oct, e.steps, e.semi);
        EXPECT_EQ(got, c.expected);
        // Timing is untouched.
        ASSERT_EQ(instance->rendered_notes.CountEvents(), static_cast<int>(c.input.size()));
        for (size_t i = 0; i < c.input.size(); ++i)
            EXPECT_EQ(instance->rendered_notes.EventAt(static_cast<int>(i)).start, c.input[i].start);
    }
}

// The mirrored phrases written by the program's MIDI exporter, read back by python3-mido and compared with
// the mirror images a reference computes from the input notes.
TEST(PhraseOperationVariationsTest, MirroredPhrasesAsMIDIFilesMatchAReference)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // Absolute notes and C major scale degrees, strong accents (velocity 127), over one bar.
    struct Input
    {
        const char* kind; // "abs" or "deg"
        int32_t start, length;
        int index, oct;
    };
    const std::vector<Input> input{
        {"abs", 0, 256, 60, 0},  {"abs", 256, 128, 64, 0}, {"abs", 384, 128, 67, 0}, {"deg", 512, 256, 0, 0},
        {"deg", 768, 128, 2, 0}, {"deg", 896, 64, 6, -1},  {"abs", 960, 64, 72, 0}};
    const std::string reference = scratch.Path() + "/reference.py";
    std::ofstream(reference) << R"(import sys
MAJOR = [0, 2, 4, 5, 7, 9, 11]
L = 1024
which = sys.argv[1]
notes = [(k, int(s), int(n), int(i), int(o)) for k, s, n, i, o in (a.split(',') for a in sys.argv[2:])]
def pitch(k, i, o):
    return i if k == 'abs' else 60 + MAJOR[i % 7] + 12 * (i // 7 + o)
if which == 'vertical':
    absolute = [i for k, s, n, i, o in notes if k == 'abs']
    degrees = [i for k, s, n, i, o in notes if k == 'deg']
    octaves = [o for k, s, n, i, o in notes]
    A = min(absolute) + max(absolute)
    S = min(degrees) + max(degrees)
    O = min(octaves) + max(octaves)
    notes = [(k, s, n, A - i, o) if k == 'abs' else (k, s, n, S - i, O - o) for k, s, n, i, o in notes]
else:
    notes = [(k, L - s - n, n, i, o) for k, s, n, i, o in notes]
out = sorted(((s * 3) >> 3, ((s + n) * 3 >> 3) - ((s * 3) >> 3), pitch(k, i, o)) for k, s, n, i, o in notes)
for s, n, p in out:
    print('note', s, n, p, 127, 0)
)";
    for (const char* which : {"vertical", "horizontal"})
    {
        SCOPED_TRACE(which);
        PhraseDef def;
        def.name = "Mirror";
        def.length = 1024;
        def.notes.Clear(1024);
        std::string arguments;
        for (const Input& in : input)
        {
            Event e = std::string(in.kind) == "abs" ? Absolute(in.start, in.length, in.index)
                                                    : Degree(in.start, in.length, in.index, in.oct);
            e.level = Event::kStrongAccent;
            def.notes.AddEvent(e);
            arguments += " " + std::string(in.kind) + "," + std::to_string(in.start) + "," +
                         std::to_string(in.length) + "," + std::to_string(in.index) + "," +
                         std::to_string(in.oct);
        }
        PhraseInstance phrase(&def);
        phrase.Regenerate(nullptr);
        auto context = TwoBarContext();
        Variation(std::string(which) == "vertical" ? "Mirror Vertically" : "Mirror Horizontally")
            ->Run(&phrase, *context);
        // The exporter renders the definition: it receives the varied notes.
        phrase.definition.notes = phrase.rendered_notes;
        BasicChord chord("tmp");
        Scale scale;
        scale.SetMajor();
        const std::string path = scratch.Path() + "/" + which + ".mid";
        ASSERT_EQ(phrase.ExportMIDIFile(path.c_str(), &chord, &scale, 120.0f), 0);

        std::vector<std::string> notes;
        for (const std::string& line : mido_support::Dump(path, scratch.Path()))
            if (line.rfind("note ", 0) == 0) notes.push_back(line);
        std::vector<std::string> expected;
        FILE* pipe = ::popen(("/usr/bin/python3 " + reference + " " + which + arguments).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            expected.push_back(line);
        }
        ::pclose(pipe);
        ASSERT_EQ(expected.size(), input.size());
        EXPECT_EQ(notes, expected);
    }
}

// ---- "Slice Phrase"

// Four quarter notes of four pitches: one per quarter slice.
std::vector<Event> FourQuarters()
{
    return {Absolute(0, 256, 60), Absolute(256, 256, 62), Absolute(512, 256, 64), Absolute(768, 256, 65)};
}

std::vector<int> Formula(const PhraseController& slice)
{
    std::vector<int> formula;
    for (const MIDICCPoint& point : slice.ParameterAt(slice_phrase_param::kFormula)->curve.Points())
        formula.push_back(point.tick);
    return formula;
}

void SetFormula(PhraseController& slice, const std::vector<int>& entries)
{
    MIDICCCurve& curve = slice.ParameterAt(slice_phrase_param::kFormula)->curve;
    while (curve.CountPoints() > 0)
        curve.RemovePointAt(curve.CountPoints() - 1);
    for (const int entry : entries)
    {
        MIDICCPoint point;
        point.tick = entry;
        curve.AppendPoint(point);
    }
}

std::vector<int> Pitches(const PhraseInstance& instance)
{
    std::vector<int> pitches;
    for (const Event& e : instance.rendered_notes.events)
        pitches.push_back(e.note_rendered);
    return pitches;
}

class SlicePhraseTest : public ::testing::Test
{
protected:
    // Runs the variation on a fresh one-bar phrase of four quarters.
    std::unique_ptr<PhraseInstance> Run()
    {
        auto instance = InstanceOf(FourQuarters());
        slice->Run(instance.get(), *context);
        return instance;
    }

    std::unique_ptr<PhraseController> slice = Variation("Slice Phrase", {8, 4, 0, 4});
    std::unique_ptr<RenderContext> context = TwoBarContext();
};

TEST_F(SlicePhraseTest, QuarterBoundariesOfferFourSlicesAndKeepTheFormula)
{
    slice->PrepareForRun();
    const RandomState stored = slice->ParameterAt(0)->random_state;
    const auto first = Run();
    // Four slices: the count is held to them.
    EXPECT_FLOAT_EQ(slice->ParameterAt(slice_phrase_param::kCount)->max, 4.0f);
    EXPECT_FLOAT_EQ(slice->GetParamValue(slice_phrase_param::kCount), 4.0f);
    const std::vector<int> formula = Formula(*slice);
    ASSERT_EQ(formula.size(), 4u);
    std::vector<int> order = formula;
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    // The phrase plays the slices in the formula's order, each slice one quarter note.
    std::vector<int> expected;
    for (const int entry : formula)
        expected.push_back(FourQuarters()[static_cast<size_t>(entry)].note_rendered);
    EXPECT_EQ(Pitches(*first), expected);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first->rendered_notes.EventAt(i).start, 256 * i);
    EXPECT_EQ(slice->ParameterAt(slice_phrase_param::kFormula)->int_value, SliceSignature(4, 4, 0, 4));

    // Regenerating gives the same notes and leaves the random state as it was.
    const auto second = Run();
    EXPECT_EQ(RowsOf(second->rendered_notes), RowsOf(first->rendered_notes));
    EXPECT_EQ(Formula(*slice), formula);
    EXPECT_EQ(slice->ParameterAt(0)->random_state.s0, stored.s0);
    EXPECT_EQ(slice->ParameterAt(0)->random_state.s1, stored.s1);
}

TEST_F(SlicePhraseTest, AnEditedFormulaIsPlayedAsItStands)
{
    Run();
    // The editor writes a slice order and the current signature.
    SetFormula(*slice, {3, 2, 1, 0});
    slice->ParameterAt(slice_phrase_param::kFormula)->int_value = SliceSignature(4, 4, 0, 4);
    slice->ParameterAt(slice_phrase_param::kFormula)->random_state.s1 = slice_edit_mark::kChanged;
    const auto reversed = Run();
    EXPECT_EQ(Pitches(*reversed), (std::vector<int>{65, 64, 62, 60}));
    EXPECT_EQ(Formula(*slice), (std::vector<int>{3, 2, 1, 0}));
    // The run tells the editor it has taken the change.
    EXPECT_EQ(slice->ParameterAt(slice_phrase_param::kFormula)->random_state.s1, slice_edit_mark::kDone);

    // Repeats and silences are drawn anew but keep the formula.
    slice->SetParamValue(slice_phrase_param::kRepeat, 50);
    Run();
    EXPECT_EQ(Formula(*slice), (std::vector<int>{3, 2, 1, 0}));

    // Another boundary makes a new formula for the new slices (eighths: eight of them, held to the count).
    slice->SetParamValue(slice_phrase_param::kBoundary, 2);
    slice->SetParamValue(slice_phrase_param::kRepeat, 0);
    Run();
    EXPECT_EQ(slice->ParameterAt(slice_phrase_param::kFormula)->int_value, SliceSignature(4, 2, 0, 4));
    EXPECT_EQ(Formula(*slice).size(), 4u);
}

TEST_F(SlicePhraseTest, AnEditedFormulaSurvivesSaving)
{
    Run();
    SetFormula(*slice, {2, 0, 3, 1});
    slice->ParameterAt(slice_phrase_param::kFormula)->int_value = SliceSignature(4, 4, 0, 4);
    const auto before = Run();
    PBuffer out;
    slice->Flatten(&out);
    auto read = BuildVariation("Slice Phrase");
    PBuffer in = PBuffer::Borrow(out.Data(), out.Length());
    ASSERT_EQ(read->Unflatten(&in), 0);
    EXPECT_EQ(Formula(*read), (std::vector<int>{2, 0, 3, 1}));
    auto after = InstanceOf(FourQuarters());
    read->Run(after.get(), *context);
    EXPECT_EQ(Pitches(*after), (std::vector<int>{64, 60, 65, 62}));
    EXPECT_EQ(RowsOf(after->rendered_notes), RowsOf(before->rendered_notes));
}

TEST_F(SlicePhraseTest, SilenceMutesItsShareOfTheSlices)
{
    struct Case
    {
        float silence;
        int sounding;
    };
    for (const Case c : {Case{0, 4}, Case{25, 3}, Case{50, 2}, Case{100, 0}})
    {
        SCOPED_TRACE(c.silence);
        slice->SetParamValue(slice_phrase_param::kCount, 4);
        slice->SetParamValue(slice_phrase_param::kSilence, c.silence);
        slice->ParameterAt(slice_phrase_param::kFormula)->int_value = 0; // a fresh formula
        const auto instance = Run();
        EXPECT_EQ(instance->rendered_notes.CountEvents(), c.sounding);
        EXPECT_EQ(instance->rendered_notes.length, 1024);
        int muted = 0;
        for (const int entry : Formula(*slice))
            muted += (static_cast<uint32_t>(entry) & slice_order::kMuted) != 0 ? 1 : 0;
        EXPECT_EQ(muted, 4 - c.sounding);
        // The sounding slices stay in their places on the quarter grid.
        for (const Event& e : instance->rendered_notes.events)
            EXPECT_EQ(e.start % 256, 0);
    }
}

TEST_F(SlicePhraseTest, LockedEntriesStayWhenAFreshOrderIsAsked)
{
    Run();
    const uint32_t locked = slice_order::kLocked;
    for (int seed = 0; seed < 8; ++seed)
    {
        SetFormula(*slice, {static_cast<int>(3 | locked), 1, 2, static_cast<int>(0 | locked)});
        slice->ParameterAt(slice_phrase_param::kFormula)->random_state.s1 = slice_edit_mark::kRedraw;
        slice->PrepareForRun();
        const auto instance = Run();
        const std::vector<int> formula = Formula(*slice);
        ASSERT_EQ(formula.size(), 4u);
        EXPECT_EQ(formula[0], static_cast<int>(3 | locked));
        EXPECT_EQ(formula[3], static_cast<int>(0 | locked));
        EXPECT_EQ(Pitches(*instance).front(), 65);
        EXPECT_EQ(Pitches(*instance).back(), 60);
        EXPECT_EQ(slice->ParameterAt(slice_phrase_param::kFormula)->random_state.s1, slice_edit_mark::kDone);
    }
}

TEST_F(SlicePhraseTest, OnATrackEveryPhraseIsSlicedAndTheCountOffersItsWholeRange)
{
    auto a = InstanceOf(FourQuarters(), 0);
    auto b = InstanceOf(FourQuarters(), 1024);
    RangeOf range({a.get(), b.get()});
    slice->Run(range.range, *context);
    EXPECT_FLOAT_EQ(slice->ParameterAt(slice_phrase_param::kCount)->max, 100.0f);
    for (const PhraseInstance* instance : {a.get(), b.get()})
    {
        std::vector<int> pitches = Pitches(*instance);
        std::sort(pitches.begin(), pitches.end());
        EXPECT_EQ(pitches, (std::vector<int>{60, 62, 64, 65}));
    }
}

// ---- "Re-rhythmize Phrase"

TEST(PhraseOperationVariationsTest, RerhythmizeRepeatsFromOneStoredState)
{
    const std::vector<Event> notes{Absolute(0, 128, 60),   Absolute(128, 128, 62), Absolute(256, 256, 64),
                                   Absolute(512, 128, 65), Absolute(640, 384, 67), Absolute(1024, 512, 69),
                                   Absolute(1536, 512, 71)};
    auto context = TwoBarContext();
    std::set<std::vector<Row>> results;
    for (int seed = 0; seed < 12; ++seed)
    {
        auto rerhythmize = Variation("Re-rhythmize Phrase", {5});
        rerhythmize->PrepareForRun();
        const RandomState stored = rerhythmize->ParameterAt(0)->random_state;
        auto first = InstanceOf(notes, 0, 2048);
        auto second = InstanceOf(notes, 0, 2048);
        rerhythmize->Run(first.get(), *context);
        rerhythmize->Run(second.get(), *context);
        EXPECT_EQ(RowsOf(first->rendered_notes), RowsOf(second->rendered_notes));
        EXPECT_EQ(rerhythmize->ParameterAt(0)->random_state.s0, stored.s0);
        EXPECT_EQ(rerhythmize->ParameterAt(0)->random_state.s1, stored.s1);
        // The rhythm changes, the phrase's length and its pitches in order stay.
        EXPECT_EQ(first->rendered_notes.length, 2048);
        EXPECT_EQ(Pitches(*first), (std::vector<int>{60, 62, 64, 65, 67, 69, 71}));
        results.insert(RowsOf(first->rendered_notes));

        // On a track each phrase of the window is treated with the same state.
        auto a = InstanceOf(notes, 0, 2048);
        auto b = InstanceOf(notes, 2048, 2048);
        RangeOf range({a.get(), b.get()});
        rerhythmize->Run(range.range, *context);
        EXPECT_EQ(RowsOf(a->rendered_notes), RowsOf(first->rendered_notes));
        EXPECT_EQ(RowsOf(b->rendered_notes), RowsOf(first->rendered_notes));
    }
    // New seeds give other rhythms.
    EXPECT_GT(results.size(), 1u);
}
} // namespace

namespace
{
using namespace phrase_variation_fixture;

TEST(PhraseOperationVariationsTest, DoublingAndTriplingStopAtTheStoredListLimit)
{
    const int limit = PhraseNoteList::kMaxStoredEvents;
    for (const auto& [name, count] :
         {std::pair{"Double Phrase", 600'000}, std::pair{"Triple Phrase", 400'000}})
    {
        SCOPED_TRACE(name);
        auto instance = std::make_unique<PhraseInstance>();
        instance->rendered_notes.Clear(count * 4);
        instance->rendered_notes.events.SetCapacity(count);
        for (int i = 0; i < count; ++i)
            instance->rendered_notes.AddEvent(Absolute(i * 4, 4, 60 + i % 12));
        auto context = TwoBarContext();
        Variation(name)->Run(instance.get(), *context);
        EXPECT_EQ(instance->rendered_notes.CountEvents(), limit);
    }
}

TEST_F(SlicePhraseTest, NewSeedsDrawOtherFormulas)
{
    std::set<std::vector<int>> formulas;
    for (int seed = 0; seed < 12; ++seed)
    {
        slice->PrepareForRun();
        // Settings the stored formula was not made for ask for a new one.
        slice->ParameterAt(slice_phrase_param::kFormula)->int_value = 0;
        const auto instance = Run();
        formulas.insert(Formula(*slice));
        std::vector<int> pitches = Pitches(*instance);
        std::sort(pitches.begin(), pitches.end());
        EXPECT_EQ(pitches, (std::vector<int>{60, 62, 64, 65}));
    }
    EXPECT_GT(formulas.size(), 1u);
}
} // namespace
} // namespace phrase_operation_variations_test
