/*
 * Checks the variations that move notes in time: Quantize, Humanize, Delay Notes and Rotate Notes.
 * The usual path is to build the variation with its parameter values, set up a two-bar context,
 * run it on a phrase or on a range of phrases, and compare the rendered notes. Quantize is also
 * followed into phrase and track curves and, through an exported MIDI file, against a Python
 * reference. Humanize is random, so its expected notes are computed here from the state the
 * controller stored, with draws taken in the same order. Note starts are phrase ticks, while grids
 * and track curves follow song ticks.
 */
#include "generate/variations/TimingVariations.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/generate/variations/NoteVariationFixture.h"
#include "tests/generate/variations/VariationPythonCheck.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace timing_variations_test
{

using namespace note_fixture;

namespace
{
// ---- Quantize

struct QuantizeCase
{
    const char* what;
    // An index into the grid menu, held as a float because parameter values are floats. The amount
    // is in percent.
    float grid;
    float amount;
    // The phrase's start in the song. The two ticks after it are relative to the phrase.
    int32_t position;
    int32_t start;
    int32_t expected;
};

class QuantizeInstance : public ::testing::TestWithParam<QuantizeCase>
{
};

// The third parameter is 0, so curves are left out of these cases.
TEST_P(QuantizeInstance, SnapsTheStart)
{
    const QuantizeCase& c = GetParam();
    auto quantize = Variation("Quantize", {c.grid, c.amount, 0});
    RenderContext context;
    TwoBarContext(context);
    auto instance = Instance(c.position, 2048, {{c.start, 100, 60, 90, 7}});
    quantize->Run(instance.get(), context);
    // Only the start moves: offset, length and level stay.
    EXPECT_EQ(NotesOf(instance->rendered_notes), (std::vector<Note>{{c.expected, 100, 60, 90, 7}}));
}

// The values are grid, amount, position, start and expected start. At half strength, 70 is 58
// ticks short of the line at 128 and moves by half of that, to 99. In the case pulled before the
// phrase, song tick 1074 + 10 = 1084 is nearest to the line at 1024, which is phrase tick -50 and
// is held at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuantizeInstance,
    ::testing::Values(QuantizeCase{"eighths 70 up", 1, 100, 0, 70, 128},
                      QuantizeCase{"eighths half way goes up", 1, 100, 0, 64, 128},
                      QuantizeCase{"eighths 63 down", 1, 100, 0, 63, 0},
                      QuantizeCase{"eighths at half strength", 1, 50, 0, 70, 99},
                      QuantizeCase{"no strength", 1, 0, 0, 70, 70},
                      QuantizeCase{"quarters", 0, 100, 0, 700, 768},
                      QuantizeCase{"sixty-fourths", 4, 100, 0, 23, 16},
                      // Triplets restart every 512 song ticks: h = 88 goes up, h = 85 (a tie) down.
                      QuantizeCase{"triplets up", 6, 100, 0, 600, 682},
                      QuantizeCase{"triplets tie goes down", 6, 100, 0, 597, 512},
                      // The group follows the song tick, not the phrase tick.
                      QuantizeCase{"triplets on song ticks", 6, 100, 1024, 88, 170},
                      QuantizeCase{"eighth triplets third of a beat", 7, 100, 0, 175, 170},
                      QuantizeCase{"eighth triplets last line of a beat", 7, 100, 0, 250, 255},
                      QuantizeCase{"eighth triplets next beat", 7, 100, 0, 260, 256},
                      QuantizeCase{"duplets", 5, 100, 0, 1000, 1152},
                      QuantizeCase{"quintuplets 5:4 down", 11, 100, 0, 300, 204},
                      QuantizeCase{"quintuplets 5:4 up", 11, 100, 0, 310, 408},
                      QuantizeCase{"septuplets 7:6 group", 13, 100, 0, 1600, 1536},
                      // A grid line before the phrase start holds the note at 0.
                      QuantizeCase{"pulled before the phrase", 6, 100, 1074, 10, 0},
                      QuantizeCase{"grid outside the menu", 20, 100, 0, 70, 70}),
    [](const auto& info) { return CaseName(info.param.what); });

// A note exactly half-way between two lines of a straight grid goes to the later one; on a tuplet grid to
// the earlier one.
TEST(QuantizeTest, HalfWayNotes)
{
    // Grids 0 to 4 are the straight ones. For grid 1 the step is 128, so the tie 3 x 128 + 64 =
    // 448 goes to 512.
    for (int grid = 0; grid < 5; ++grid)
    {
        const int32_t step = kQuantizeGrids[grid];
        EXPECT_EQ(QuantizeTarget(grid, step * 3 + step / 2, step * 3 + step / 2), step * 4) << grid;
    }
    EXPECT_EQ(QuantizeTarget(8, 21, 21), 0);  // sixteenth triplets: 42 >> 1 = 21
    EXPECT_EQ(QuantizeTarget(8, 22, 22), 42); // one past the tie
}

// The map of moved notes carries the phrase's curves along; a second run starts again from the saved
// points, and turning the switch off gives them back. Note velocity stays where it is.
TEST(QuantizeTest, CarriesThePhraseCurvesAlong)
{
    auto quantize = Variation("Quantize", {1, 100, 1});
    RenderContext context;
    TwoBarContext(context);
    // On the eighth grid 70 goes to 128 and 600, which is 88 past the line at 512, goes to 640.
    // The curve points at 70 and 600 should follow these two moves, while the point at 0 has no
    // moved note to follow.
    auto instance = Instance(0, 2048, {{70, 64, 60}, {600, 64, 62}});
    instance->definition.curves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* volume = instance->definition.curves->AddCurve(midicc::kVolume, 0);
    volume->AddPoint(0, 0.2f);
    volume->AddPoint(70, 0.5f);
    volume->AddPoint(600, 0.8f);
    MIDICCCurve* velocity = instance->definition.curves->AddCurve(midicc::kNoteOnVelocity, 0);
    velocity->AddPoint(70, 0.5f);
    // Only the ticks are compared; the points' values are not looked at.
    const auto ticks = [](const MIDICCCurve& curve)
    {
        std::vector<int32_t> out;
        for (const MIDICCPoint& point : curve.Points())
            out.push_back(point.tick);
        return out;
    };

    quantize->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(instance->rendered_notes), (std::vector<Note>{{128, 64, 60}, {640, 64, 62}}));
    EXPECT_EQ(ticks(*volume), (std::vector<int32_t>{0, 128, 640}));
    EXPECT_EQ(ticks(*velocity), (std::vector<int32_t>{70}));

    // Regeneration hands the variation the unquantised notes again: the curves do not move twice.
    instance->rendered_notes = ListOf({{70, 64, 60}, {600, 64, 62}});
    quantize->Run(instance.get(), context);
    EXPECT_EQ(ticks(*volume), (std::vector<int32_t>{0, 128, 640}));

    quantize->SetParamValue(quantize_param::kCurves, 0);
    // The notes are quantized in this run as well; only the curve goes back to its own ticks.
    instance->rendered_notes = ListOf({{70, 64, 60}, {600, 64, 62}});
    quantize->Run(instance.get(), context);
    EXPECT_EQ(ticks(*volume), (std::vector<int32_t>{0, 70, 600}));
}

TEST(QuantizeTest, OnATrackMovesEveryPhraseAndTheTrackCurves)
{
    Song song;
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    track->ccCurves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* pan = track->ccCurves->AddCurve(midicc::kPan, 0);
    // Track curves count song ticks: 1094 is 1024 + 70, the place of the second phrase's first
    // note, so the point should move with that note to 1152.
    pan->AddPoint(1094, 0.5f);
    auto quantize = Variation("Quantize", {1, 100, 1});
    RenderContext context;
    TwoBarContext(context);
    auto first = Instance(0, 1024, {{70, 64, 60}});
    auto second = Instance(1024, 1024, {{70, 64, 60}, {250, 64, 64}});
    Range range({first.get(), second.get()});
    // The range has to name the track, since the pan curve belongs to it and not to either phrase.
    range.range.track = track;
    quantize->Run(range.range, context);
    EXPECT_EQ(NotesOf(first->rendered_notes), (std::vector<Note>{{128, 64, 60}}));
    EXPECT_EQ(NotesOf(second->rendered_notes), (std::vector<Note>{{128, 64, 60}, {256, 64, 64}}));
    EXPECT_EQ(pan->PointAt(0).tick, 1024 + 128);

    quantize->SetParamValue(quantize_param::kCurves, 0);
    // The notes are not reset first. They already lie on grid lines, and only the return of the
    // pan point is checked.
    quantize->Run(range.range, context);
    EXPECT_EQ(pan->PointAt(0).tick, 1094);
}

// ---- Humanize

// The draws as the generator gives them: the top 31 bits of the sum, as a fraction, in single precision.
float Draw(RandomState& state)
{
    // Takes bits 32 to 62 of the sum; the mask drops bit 63.
    const uint64_t v = ((state.s0 + state.s1) >> 32) & 0x7FFFFFFFu;
    // The scaling is done in double and narrowed once at the end. The largest draws round up to
    // exactly 1.0 in single precision, so the range includes both 0 and 1.
    const auto u = static_cast<float>(static_cast<double>(v) * std::ldexp(1.0, -31));
    // Both new halves are built from this mix of the old ones, so it has to be taken before s0 is
    // overwritten. The step is that of xoroshiro128+ with the constants 24, 16 and 37.
    const uint64_t t = state.s0 ^ state.s1;
    state.s0 = std::rotl(state.s0, 24) ^ t ^ (t << 16);
    state.s1 = std::rotl(t, 37);
    return u;
}

// Works in three passes, first all starts, then all lengths, then all levels. Merging the loops
// would hand each note different draws and break the comparison. The state is passed by value, so
// the caller's copy does not advance.
std::vector<Note> HumanizedByTheRules(std::vector<Note> notes, RandomState state, float position,
                                      float length, float velocity)
{
    float previous = 0.0f;
    for (Note& n : notes)
    {
        const float h = Draw(state) - 0.5f;
        // Each shift adds the note's own draw to that of the note before, so neighbours drift
        // together; the first note has only its own. At position 100 the extreme is (0.5 + 0.5) x
        // 100 x 0.384 = 38.4, cut to 38.
        const auto offset = static_cast<int32_t>(std::trunc((previous + h) * position * 0.384f));
        previous = h;
        n.start += offset;
        n.offset += offset;
        // A note pushed before the phrase start is held at 0 and loses its whole offset. The draw
        // kept in previous still counts for the next note.
        if (n.start < 0) n.start = n.offset = 0;
    }
    for (Note& n : notes)
    {
        const float r = Draw(state);
        // At 60 percent a note of 256 ticks loses at most 0.6 x 0.5 x 256 = 76.8, cut to 76, and
        // gains at most the same, so it ends between 180 and 332.
        n.length -=
            static_cast<int32_t>(std::trunc(length * 0.01f * (0.5f - r) * static_cast<float>(n.length)));
        // Reached only when more than the whole length is taken away, which needs a percentage
        // above 200. A length of exactly 0 stays 0.
        if (n.length < 0) n.length = 8;
    }
    for (Note& n : notes)
    {
        const float r = Draw(state);
        // Negative levels are codes and need a number before a deviation can be added: -1 counts
        // as 127, -3 as 76 and the other negative ones as 100.
        const int base = n.level == -1 ? 127 : n.level == -3 ? 76 : n.level < 0 ? 100 : n.level;
        // At velocity 80 the deviation is at most 50 either way (0.5 x 80 x 1.27 = 50.8), so a
        // level of 20 can hit the lower clamp and 127 the upper one.
        n.level = std::clamp(base + static_cast<int>(std::trunc((r - 0.5f) * velocity * 1.27f)), 0, 127);
    }
    return notes;
}

TEST(HumanizeTest, FollowsTheRulesFromTheStoredState)
{
    // The levels cover two of the negative codes and two plain numbers, one of them low enough to
    // be clamped at 0.
    const std::vector<Note> notes{
        {0, 256, 60, -1}, {256, 256, 62, 100}, {512, 128, 64, -3}, {768, 256, 65, 20}};
    auto humanize = Variation("Humanize", {100, 60, 80});
    RenderContext context;
    TwoBarContext(context);
    auto instance = Instance(1024, 2048, notes);
    humanize->Run(instance.get(), context);
    // Read after the run, yet usable as its starting point, because a run seeds an empty state but
    // does not store its advance through the draws.
    const RandomState stored = humanize->ParameterAt(0)->random_state;
    ASSERT_NE(stored.s0, 0u); // seeded on the first run
    const std::vector<Note> first = NotesOf(instance->rendered_notes);
    EXPECT_EQ(first, HumanizedByTheRules(notes, stored, 100, 60, 80));

    // Another run from the same stored state gives the same notes and leaves the state as it was.
    instance->rendered_notes = ListOf(notes);
    humanize->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(instance->rendered_notes), first);
    EXPECT_EQ(humanize->ParameterAt(0)->random_state, stored);

    // A new state gives new deviations.
    humanize->PrepareForRun();
    instance->rendered_notes = ListOf(notes);
    humanize->Run(instance.get(), context);
    EXPECT_NE(NotesOf(instance->rendered_notes), first);
}

// Two neighbouring half draws at 100 % move a note by at most 0.384 x 100 ticks, about a 1/32 either way.
TEST(HumanizeTest, StaysWithinTheBound)
{
    // The notes begin at 1000, far enough from 0 that no shift is held there, which would hide the
    // real offset.
    std::vector<Note> notes;
    for (int i = 0; i < 200; ++i)
        notes.push_back({1000 + i * 64, 32, 60});
    auto humanize = Variation("Humanize", {100, 0, 0});
    RenderContext context;
    TwoBarContext(context);
    auto instance = Instance(0, 16384, notes);
    humanize->Run(instance.get(), context);
    int moved = 0;
    ASSERT_EQ(instance->rendered_notes.CountEvents(), 200);
    for (int i = 0; i < 200; ++i)
    {
        const PhraseNoteEvent& e = instance->rendered_notes.EventAt(i);
        // Matching by index needs the order to survive. Neighbours share one draw, which cancels
        // in their difference, so they close up by about 39 ticks at most, less than the 64
        // between them.
        const int32_t shift = e.start - notes[static_cast<size_t>(i)].start;
        EXPECT_LE(std::abs(shift), 38);
        EXPECT_EQ(e.start_offset, shift);
        EXPECT_EQ(e.length, 32);
        moved += shift != 0;
    }
    // A shift of 0 needs the two draws to add up to less than 1 / 38.4, which happens for about
    // one note in twenty, so half of the notes is a wide margin.
    EXPECT_GT(moved, 100);
    EXPECT_TRUE(SortedByStart(instance->rendered_notes));
}

TEST(HumanizeTest, NothingAtZero)
{
    const std::vector<Note> notes{{0, 256, 60, -1}, {256, 256, 62, 100}};
    // With all three at 0 even the level code -1 stays as it is, whereas the rules above would
    // turn it into 127.
    auto humanize = Variation("Humanize", {0, 0, 0});
    RenderContext context;
    TwoBarContext(context);
    auto instance = Instance(0, 1024, notes);
    humanize->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(instance->rendered_notes), notes);
}

// ---- Delay Notes and Rotate Notes

struct ShiftCase
{
    const char* what;
    const char* variation;
    // Assigned by parameter index. For Delay Notes they are percent of a quarter note and
    // truncation; for Rotate Notes percent of the phrase length, truncation and snap.
    std::vector<float> values;
    std::vector<Note> before;
    std::vector<Note> after;
};

class TimeShift : public ::testing::TestWithParam<ShiftCase>
{
};

TEST_P(TimeShift, OnOnePhrase)
{
    const ShiftCase& c = GetParam();
    auto variation = BuildVariation(std::string_view(c.variation));
    ASSERT_NE(variation, nullptr);
    for (size_t i = 0; i < c.values.size(); ++i)
        variation->SetParamValue(static_cast<int32_t>(i), c.values[i]);
    RenderContext context;
    TwoBarContext(context);
    // A one-bar phrase, so truncation cuts at phrase ticks 0 and 1024. Its place at song tick 1024
    // does not enter into the expected starts.
    auto instance = Instance(1024, 1024, c.before);
    variation->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(instance->rendered_notes), c.after);
}

// In the first case -100 percent is -256 ticks: the note at 0 would end at -128 and is dropped,
// while the one from 128 to 384 would run from -128 to 128 and keeps only 0 to 128. In the second,
// +128 moves 800 to 928 with 96 of its 200 ticks left before 1024, and 900 to 1028, which is
// dropped. Rotation wraps instead: a quarter earlier takes the note at 0 to 768.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeShift,
    ::testing::Values(
        ShiftCase{"delay a quarter earlier cut at 0",
                  "Delay Notes",
                  {-100, 1},
                  {{0, 128, 60}, {128, 256, 62}, {512, 128, 64}},
                  {{0, 128, 62}, {256, 128, 64}}},
        ShiftCase{"delay an eighth later cut at the end",
                  "Delay Notes",
                  {50, 1},
                  {{0, 128, 60}, {800, 200, 62}, {900, 64, 64}},
                  {{128, 128, 60}, {928, 96, 62}}},
        ShiftCase{"delay without truncation",
                  "Delay Notes",
                  {-100, 0},
                  {{0, 128, 60}, {512, 128, 64}},
                  {{-256, 128, 60}, {256, 128, 64}}},
        ShiftCase{"delay of zero", "Delay Notes", {0, 1}, {{0, 128, 60}}, {{0, 128, 60}}},
        // 25 % of 1024 is 256 on the 1/16 snap; the note at 896 comes round to 128.
        ShiftCase{"rotate a quarter later",
                  "Rotate Notes",
                  {25, 0, 2},
                  {{0, 128, 60}, {512, 128, 62}, {896, 64, 64}},
                  {{128, 64, 64}, {256, 128, 60}, {768, 128, 62}}},
        ShiftCase{"rotate a quarter earlier",
                  "Rotate Notes",
                  {-25, 0, 2},
                  {{0, 128, 60}, {512, 128, 62}},
                  {{256, 128, 62}, {768, 128, 60}}},
        // Across the end with truncation: a note now reaching past the phrase is cut at its end.
        ShiftCase{"rotate across the end truncated",
                  "Rotate Notes",
                  {25, 1, 2},
                  {{0, 128, 60}, {640, 512, 62}},
                  {{256, 128, 60}, {896, 128, 62}}},
        // 0.5 % is 5 ticks, which the 1/16 snap makes 0: nothing moves, not even into order.
        ShiftCase{"rotate snapped to nothing",
                  "Rotate Notes",
                  {0.5f, 0, 2},
                  {{512, 128, 62}, {0, 128, 60}},
                  {{512, 128, 62}, {0, 128, 60}}},
        ShiftCase{"rotate without snap", "Rotate Notes", {0.5f, 0, 5}, {{0, 128, 60}}, {{5, 128, 60}}}),
    [](const auto& info) { return CaseName(info.param.what); });

TEST(DelayNotesTest, OnATrackEveryPhraseMoves)
{
    // 25 percent of a quarter note is 64 ticks, the same for both phrases whatever their place in
    // the song.
    auto delay = Variation("Delay Notes", {25, 0});
    RenderContext context;
    TwoBarContext(context);
    auto first = Instance(0, 1024, {{0, 128, 60}});
    auto second = Instance(1024, 1024, {{256, 128, 62}});
    Range range({first.get(), second.get()});
    delay->Run(range.range, context);
    EXPECT_EQ(NotesOf(first->rendered_notes), (std::vector<Note>{{64, 128, 60}}));
    EXPECT_EQ(NotesOf(second->rendered_notes), (std::vector<Note>{{320, 128, 62}}));
}

TEST(RotateNotesTest, OnATrackEachPhraseTurnsByItsOwnLength)
{
    // Half of each phrase's own length: 768 + 512 wraps at 1024 to 256 in the one-bar phrase,
    // while 768 + 1024 = 1792 still fits into the two-bar one.
    auto rotate = Variation("Rotate Notes", {50, 0, 0});
    RenderContext context;
    TwoBarContext(context);
    auto bar = Instance(0, 1024, {{768, 128, 60}});
    auto twoBars = Instance(1024, 2048, {{768, 128, 62}});
    Range range({bar.get(), twoBars.get()});
    rotate->Run(range.range, context);
    EXPECT_EQ(NotesOf(bar->rendered_notes), (std::vector<Note>{{256, 128, 60}}));
    EXPECT_EQ(NotesOf(twoBars->rendered_notes), (std::vector<Note>{{1792, 128, 62}}));
}

// ---- the exported file against a reference written from the rules

constexpr const char* kQuantizeCheck = R"(import sys, struct, mido
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
def notes(path):
    f = mido.MidiFile(path)
    out, on, now = [], {}, 0
    for m in f.tracks[1]:
        now += m.time
        if m.type == 'note_on' and m.velocity > 0: on[m.note] = now
        elif m.type in ('note_on', 'note_off') and m.note in on:
            s = on.pop(m.note)
            out.append((s, m.note, now - s))
    return sorted(out)
position, percent = int(sys.argv[2]), int(sys.argv[3])
grids = {6: (170, 512)}
step, group = grids[int(sys.argv[4])]
starts = [int(x) for x in sys.argv[5].split(',')]
a = f32(percent * f32(0.01))
def quantize(t):
    s = position + t
    g = group * ((s >> 8) // (group // 256))
    r = (s - g) % step
    q = t - r if r <= step >> 1 else t - r + step
    moved = t + int(f32(f32(q - t) * a))
    return max(moved, 0)
def file_time(tick): return (tick * 3) >> 3
expected = []
for i, t in enumerate(starts):
    s = position + quantize(t)
    expected.append((file_time(s), 60 + i, file_time(s + 96) - file_time(s)))
got = notes(sys.argv[1])
print('ok' if sorted(expected) == got else 'expected %s got %s' % (sorted(expected), got))
)";

// The script recomputes each start from the rules and scales it by 3/8, as 256 song ticks become
// 96 file ticks. For start 90, song tick 1114 is 90 past the line at 1024, over the tie of 85, so
// the target is 170; 75 percent of the 80 ticks gives 150, and (1174 x 3) >> 3 = 440 is the time
// expected in the file.
TEST(QuantizeTest, ExportedPhraseMatchesTheReference)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // 597 and 600 lie on either side of a decision: 85 past a line is a tie and goes down, 88 goes
    // up.
    const std::vector<int32_t> starts{0, 90, 200, 333, 597, 600, 777, 1000};
    std::vector<PhraseNoteEvent> notes;
    std::string list;
    for (size_t i = 0; i < starts.size(); ++i)
    {
        // Each note has a pitch of its own, by which the script pairs note-on with note-off and
        // finds the start the note came from.
        notes.emplace_back(starts[i], 96, 60 + static_cast<int>(i), 100);
        list += (i == 0 ? "" : ",") + std::to_string(starts[i]);
    }
    ASSERT_EQ(ExportPhrase(scratch / "q.mid", 3, 1024, 1024, notes, Variation("Quantize", {6, 75, 0})), 0);
    // The arguments follow the order the script reads: file, phrase position, percent, grid and
    // the list of starts. The first three numbers have to agree with the values given to the
    // export above.
    const std::string result =
        variation_python::Run(scratch.Path(), kQuantizeCheck, scratch / "q.mid" + " 1024 75 6 " + list);
    EXPECT_EQ(result, "ok\n");
}
} // namespace
} // namespace timing_variations_test
