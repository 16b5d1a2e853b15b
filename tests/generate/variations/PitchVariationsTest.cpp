/*
 * Checks two pitch variations: Transpose, which shifts the octave, semitone and step offsets of
 * each note's description, and Limit Note Range, which folds rendered pitches by octaves or
 * silences them. The tests run them on a single phrase or on a track range, where the behaviour
 * differs: only the range run moves cached bounds or limits notes. The last test exports phrases
 * as MIDI files and lets a Python script work out the expected pitches from the untransposed
 * export.
 */
#include "generate/variations/PitchVariations.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/generate/variations/NoteVariationFixture.h"
#include "tests/generate/variations/VariationPythonCheck.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pitch_variations_test
{

using namespace note_fixture;

namespace
{
// One note of each pitch kind: the chord's root, the scale's fifth degree, an absolute D4.
std::vector<PhraseNoteEvent> ThreeKinds(int32_t secondStart)
{
    // The pitch passed to the constructor is only the rendered value; flags and note_index
    // describe the note. The degree carries 60 although index 4, counted from 0, is G in C major.
    // Only the absolute note's start varies, so callers can place it to suit the phrase length.
    PhraseNoteEvent chordTone(0, 256, 60, 100);
    chordTone.flags = PhraseNoteEvent::kChordToneSteps;
    chordTone.note_index = 0;
    PhraseNoteEvent degree(256, 256, 60, 100);
    degree.flags = PhraseNoteEvent::kScaleDegreeSemi;
    degree.note_index = 4;
    PhraseNoteEvent absolute(secondStart, 256, 62, 100);
    return {chordTone, degree, absolute};
}

// The order here is octave, semitone, step, while the variation takes semitones, octaves, steps.
// Values -5, 1, -2 are therefore expected as {1, -5, -2}.
struct Fields
{
    int oct;
    int semi;
    int steps;
    bool operator==(const Fields&) const = default;
};

struct TransposeCase
{
    // Also becomes the name of the test case through CaseName, so it has to stay distinct within
    // the suite.
    const char* what;
    float semitones;
    float octaves;
    float steps;
    Fields added; // what every note's description gains
};

class TransposeInstance : public ::testing::TestWithParam<TransposeCase>
{
};

// The description moves, whatever its kind; starts, lengths and the rendered pitch stay until the pitches are
// next resolved.
TEST_P(TransposeInstance, MovesEveryDescription)
{
    const TransposeCase& c = GetParam();
    auto transpose = Variation("Transpose", {c.semitones, c.octaves, c.steps});
    RenderContext context;
    TwoBarContext(context);
    PhraseInstance instance;
    instance.start = 1024;
    instance.length = 2048;
    instance.rendered_notes = ListOf({}, 2048);
    // Full events are added one by one because the notes must keep their flags and note_index.
    for (const PhraseNoteEvent& note : ThreeKinds(1536))
        instance.rendered_notes.AddEvent(note);
    // Taken before the run, so that the comparison after it shows that the change went into the
    // offsets alone.
    const std::vector<Note> before = NotesOf(instance.rendered_notes);
    transpose->Run(&instance, context);
    EXPECT_EQ(NotesOf(instance.rendered_notes), before);
    for (int i = 0; i < instance.rendered_notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = instance.rendered_notes.EventAt(i);
        EXPECT_EQ((Fields{e.oct, e.semi, e.steps}), c.added) << "note " << i;
    }
    // The phrase records the same amounts as its notes.
    EXPECT_EQ((Fields{instance.extra_oct, instance.extra_semi, instance.extra_steps}), c.added);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransposeInstance,
                         ::testing::Values(TransposeCase{"semitones", 2, 0, 0, {0, 2, 0}},
                                           TransposeCase{"octaves down", 0, -2, 0, {-2, 0, 0}},
                                           TransposeCase{"scale steps", 0, 0, 3, {0, 0, 3}},
                                           TransposeCase{"all three", -5, 1, -2, {1, -5, -2}},
                                           // Values are floored: -0.5 is -1, 0.5 is 0.
                                           TransposeCase{"floored", -0.5f, 0.5f, 1.5f, {0, -1, 1}}),
                         [](const auto& info) { return CaseName(info.param.what); });

TEST(TransposeTest, FollowsAnEnvelopeNoteByNote)
{
    auto transpose = Variation("Transpose", {0, 0, 0});
    PhraseParameter& octaves = *transpose->ParameterAt(transpose_param::kOctaves);
    // Without clearing this flag the parameter counts as one value and its curve would not be
    // followed.
    octaves.flags &= ~PhraseParameter::kSingleValue;
    // Curve points are in track ticks, note starts are relative to the phrase. The notes sound at
    // 2048 + 0 = 2048, before the first point, and at 2048 + 768 = 2816, after the last, so they
    // take 1 and -1. Looking up the relative starts 0 and 768 would give 1 for both.
    octaves.curve.AddPoint(2100, 1.0f);
    octaves.curve.AddPoint(2600, -1.0f);
    RenderContext context;
    TwoBarContext(context);
    auto instance = Instance(2048, 1024, {{0, 256, 60}, {768, 256, 62}});
    transpose->Run(instance.get(), context);
    EXPECT_EQ(instance->rendered_notes.EventAt(0).oct, 1);
    EXPECT_EQ(instance->rendered_notes.EventAt(1).oct, -1);
    EXPECT_EQ(instance->extra_oct, -1); // the last note's amount
}

TEST(TransposeTest, EmptyPhraseKeepsItsFields)
{
    auto transpose = Variation("Transpose", {5, 1, 1});
    RenderContext context;
    TwoBarContext(context);
    auto instance = Instance(0, 1024, {});
    // 7 differs from both the requested 5 and a reset to 0, so either kind of write would show.
    instance->extra_semi = 7;
    transpose->Run(instance.get(), context);
    EXPECT_EQ(instance->extra_semi, 7);
    EXPECT_EQ(instance->rendered_notes.CountEvents(), 0);
}

// On a track each phrase's cached pitch bounds move by the total shift (a scale step counting two
// semitones); an empty phrase keeps its bounds, and the track learns the last total.
TEST(TransposeTest, OnATrackMovesTheCachedBounds)
{
    auto transpose = Variation("Transpose", {3, 1, -2});
    RenderContext context;
    TwoBarContext(context);
    auto first = Instance(0, 1024, {{0, 256, 60}, {256, 256, 67}});
    auto empty = Instance(1024, 1024, {});
    // The four bounds differ from each other, so a mix-up between rendered and edit bounds would
    // be noticed. The empty phrase gets the same values to show that they stay.
    for (PhraseInstance* instance : {first.get(), empty.get()})
    {
        instance->rendered_lowest = 60;
        instance->rendered_highest = 67;
        instance->edit_lowest = 59;
        instance->edit_highest = 68;
    }
    Range range({first.get(), empty.get()});
    transpose->Run(range.range, context);
    // Three semitones, one octave and two steps down at two semitones each make 11, so the lowest
    // rendered pitch goes from 60 to 71.
    const int total = 3 + 12 - 4;
    EXPECT_EQ(first->rendered_lowest, 60 + total);
    EXPECT_EQ(first->rendered_highest, 67 + total);
    EXPECT_EQ(first->edit_lowest, 59 + total);
    EXPECT_EQ(first->edit_highest, 68 + total);
    // The note itself gets the semitone part alone, not the total of 11.
    EXPECT_EQ(first->rendered_notes.EventAt(1).semi, 3);
    EXPECT_EQ(empty->rendered_lowest, 60);
    EXPECT_EQ(empty->edit_highest, 68);
    EXPECT_NE(transpose->flags & PhraseControllerFlags::kTransposeValid, 0u);
    // The empty phrase comes last in the range and must not replace the total of the phrase before
    // it.
    EXPECT_EQ(transpose->track_transpose, total);

    // A track without sounding phrases reports no shift.
    Range none({empty.get()});
    // The same controller still holds 11 from the run above, so this run has to overwrite it.
    transpose->Run(none.range, context);
    EXPECT_EQ(transpose->track_transpose, 0);
}

// ---- Limit Note Range

struct RangeCase
{
    const char* what;
    float lowest;
    float highest;
    float mode; // 0 remove, 1 transpose
    int pitch;
    int expectedPitch; // kSilentPitch when silenced
    // Expected even for silenced notes: a fold that fails to reach the range leaves its octave
    // change in place.
    int octaveChange;
};

class LimitNoteRange : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(LimitNoteRange, KeepsRenderedPitchesInside)
{
    const RangeCase& c = GetParam();
    auto limit = Variation("Limit Note Range", {c.lowest, c.highest, c.mode});
    RenderContext context;
    TwoBarContext(context);
    auto instance = Instance(1024, 1024, {{0, 256, c.pitch}});
    // The note goes through a range because a run on a single phrase leaves pitches as they are.
    Range range({instance.get()});
    limit->Run(range.range, context);
    const PhraseNoteEvent& note = instance->rendered_notes.EventAt(0);
    EXPECT_EQ(note.note_rendered, c.expectedPitch);
    EXPECT_EQ(note.oct, c.octaveChange);
    // A note that was silent before the run must not gain the hidden flag, so it does not count as
    // silenced here.
    const bool silenced =
        c.expectedPitch == PhraseNoteEvent::kSilentPitch && c.pitch != PhraseNoteEvent::kSilentPitch;
    EXPECT_EQ((note.flags & PhraseNoteEvent::kHidden) != 0, silenced);
    EXPECT_EQ(instance->rendered_notes.CountEvents(), 1); // silenced notes keep their place
}

constexpr int kSilent = PhraseNoteEvent::kSilentPitch;

// Folding moves by 12 until the pitch is inside: 30 goes to 42 and then 54, two octaves up, and
// 127 drops ten octaves to 7. With lowest 72 and highest 48, pitch 60 lies outside both limits;
// the expected -1 means the highest is applied first, giving 48, which is then silenced for being
// below 72.
INSTANTIATE_TEST_SUITE_P(Cases, LimitNoteRange,
                         ::testing::Values(RangeCase{"inside stays", 48, 72, 1, 60, 60, 0},
                                           RangeCase{"above one octave down", 48, 72, 1, 80, 68, -1},
                                           RangeCase{"below two octaves up", 48, 72, 1, 30, 54, 2},
                                           RangeCase{"above removed", 48, 72, 0, 80, kSilent, 0},
                                           RangeCase{"below removed", 48, 72, 0, 30, kSilent, 0},
                                           // Narrower than an octave: 67 folds to 55, below the range.
                                           RangeCase{"narrow range", 60, 65, 1, 67, kSilent, -1},
                                           RangeCase{"lowest above highest", 72, 48, 1, 60, kSilent, -1},
                                           RangeCase{"C-1 and G9 keep C-1", 0, 127, 0, 0, 0, 0},
                                           RangeCase{"C-1 and G9 keep G9", 0, 127, 1, 127, 127, 0},
                                           RangeCase{"G9 into the lowest octave", 0, 11, 1, 127, 7, -10},
                                           RangeCase{"C-1 into the top", 120, 127, 1, 0, 120, 10},
                                           RangeCase{"G9 removed", 1, 126, 0, 127, kSilent, 0},
                                           RangeCase{"C-1 removed", 1, 126, 0, 0, kSilent, 0},
                                           RangeCase{"an already silent note", 48, 72, 1, kSilent, kSilent,
                                                     0}),
                         [](const auto& info) { return CaseName(info.param.what); });

TEST(LimitNoteRangeTest, LeavesASinglePhraseAlone)
{
    auto limit = Variation("Limit Note Range", {48, 72, 1});
    RenderContext context;
    TwoBarContext(context);
    // Both pitches lie outside 48 to 72, so a range run would change each of them.
    auto instance = Instance(0, 1024, {{0, 256, 20}, {256, 256, 100}});
    const std::vector<Note> before = NotesOf(instance->rendered_notes);
    limit->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(instance->rendered_notes), before);
}

// ---- the exported file against a reference written from the rules

constexpr const char* kTransposeCheck = R"(import sys, mido
def notes(path):
    f = mido.MidiFile(path)
    out, on, now = [], {}, 0
    for m in f.tracks[1]:
        now += m.time
        if m.type == 'note_on' and m.velocity > 0: on[m.note] = now
        elif m.type in ('note_on', 'note_off') and m.note in on:
            out.append((on.pop(m.note), m.note))
    return sorted(out)
semitones, octaves, steps = (int(x) for x in sys.argv[3:6])
major = [0, 2, 4, 5, 7, 9, 11]
def walk(p, k):
    # k steps through C major from a pitch of the scale
    octave, degree = divmod(p, 12)
    i = major.index(degree) + k
    return 12 * (octave + i // 7) + major[i % 7]
base, moved = notes(sys.argv[1]), notes(sys.argv[2])
expected = [(t, walk(p, steps) + semitones + 12 * octaves) for t, p in base]
print('ok' if expected == moved and len(base) == 3 else 'expected %s got %s' % (expected, moved))
)";

TEST(TransposeTest, ExportedPhraseMatchesTheReference)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // The plain export is the baseline from which the script derives its expectation. Its pitches
    // must belong to C major, because the script looks each one up in the scale.
    ASSERT_EQ(ExportPhrase(scratch / "plain.mid", 2, 1024, 1024, ThreeKinds(512), nullptr), 0);
    ASSERT_EQ(ExportPhrase(scratch / "moved.mid", 2, 1024, 1024, ThreeKinds(512),
                           Variation("Transpose", {2, -1, 3})),
              0);

    // The trailing numbers repeat the semitones, octaves and steps given to Transpose and must
    // change with them. The script walks the scale steps first and adds the rest afterwards: D4,
    // 62, goes three steps up to 67, then + 2 - 12 gives 57. Start times must match too, and
    // exactly three notes are required, so an empty export cannot pass.
    const std::string result = variation_python::Run(
        scratch.Path(), kTransposeCheck, scratch / "plain.mid" + " " + scratch / "moved.mid" + " 2 -1 3");
    EXPECT_EQ(result, "ok\n");

    // The same on the track's processor chain.
    ASSERT_EQ(ExportPhrase(scratch / "track.mid", 2, 1024, 1024, ThreeKinds(512),
                           Variation("Transpose", {2, -1, 3}), true),
              0);
    // Compared with the same plain file, so the chain has to give the same notes as the run on the
    // phrase.
    EXPECT_EQ(variation_python::Run(scratch.Path(), kTransposeCheck,
                                    scratch / "plain.mid" + " " + scratch / "track.mid" + " 2 -1 3"),
              "ok\n");
}
} // namespace
} // namespace pitch_variations_test
