#include "generate/variations/AddedNoteVariations.h"
#include "tests/generate/variations/NoteVariationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace added_note_variations_test
{

using namespace note_fixture;

namespace
{
// An added note as the tests see it: where, which rendered pitch, and its description's offsets.
struct Voice
{
    int32_t start;
    int pitch;
    int steps;
    int oct;
    bool operator==(const Voice&) const = default;
};

void PrintTo(const Voice& v, std::ostream* os)
{
    *os << "{" << v.start << ", " << v.pitch << ", " << v.steps << ", " << v.oct << "}";
}

std::vector<Voice> VoicesOf(const PhraseNoteList& list)
{
    std::vector<Voice> out;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = list.EventAt(i);
        out.push_back({e.start, e.note_rendered, e.steps, e.oct});
    }
    return out;
}

// A scale degree (the first) sounding at middle C, as a resolved phrase holds it.
PhraseNoteEvent Degree(int32_t start, int pitch)
{
    PhraseNoteEvent e(start, 256, pitch, 100);
    e.flags = PhraseNoteEvent::kScaleDegreeSemi;
    e.note_index = 0;
    return e;
}

struct IntervalCase
{
    const char* what;
    float interval;
    float polyphony;
    float mute;
    std::vector<Voice> after;
};

class AddInterval : public ::testing::TestWithParam<IntervalCase>
{
};

TEST_P(AddInterval, AddsTheVoices)
{
    const IntervalCase& c = GetParam();
    auto add = Variation("Add Interval", {c.interval, c.polyphony, c.mute});
    RenderContext context;
    TwoBarContext(context);
    PhraseInstance instance;
    instance.length = 1024;
    instance.rendered_notes.length = 1024;
    instance.rendered_notes.AddEvent(Degree(256, 60));
    instance.rendered_notes.AddEvent(Degree(0, 64)); // out of order: the result is sorted
    add->Run(&instance, context);
    EXPECT_TRUE(SortedByStart(instance.rendered_notes));
    // Notes starting together keep the order of the list's sort; the voices are what counts.
    std::vector<Voice> got = VoicesOf(instance.rendered_notes);
    std::vector<Voice> want = c.after;
    const auto order = [](const Voice& a, const Voice& b)
    { return std::tie(a.start, a.pitch, a.steps, a.oct) < std::tie(b.start, b.pitch, b.steps, b.oct); };
    std::sort(got.begin(), got.end(), order);
    std::sort(want.begin(), want.end(), order);
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddInterval,
    ::testing::Values(
        IntervalCase{
            "third above", 1, 2, 0, {{0, 64, 0, 0}, {0, 66, 2, 0}, {256, 60, 0, 0}, {256, 62, 2, 0}}},
        IntervalCase{"octave above in major",
                     6,
                     2,
                     0,
                     {{0, 64, 0, 0}, {0, 71, 7, 0}, {256, 60, 0, 0}, {256, 67, 7, 0}}},
        // Four voices: the source, the third above, that third an octave down, the source an octave down.
        IntervalCase{"four voices",
                     1,
                     4,
                     0,
                     {{0, 64, 0, 0},
                      {0, 66, 2, 0},
                      {0, 54, 2, -1},
                      {0, 52, 0, -1},
                      {256, 60, 0, 0},
                      {256, 62, 2, 0},
                      {256, 50, 2, -1},
                      {256, 48, 0, -1}}},
        // Below: the source is the higher note, so the third voice copies it.
        IntervalCase{"fifth below three voices",
                     10,
                     3,
                     0,
                     {{0, 64, 0, 0},
                      {0, 60, -4, 0},
                      {0, 52, 0, -1},
                      {256, 60, 0, 0},
                      {256, 56, -4, 0},
                      {256, 48, 0, -1}}},
        IntervalCase{
            "octave below", 13, 2, 0, {{0, 64, 0, 0}, {0, 57, -7, 0}, {256, 60, 0, 0}, {256, 53, -7, 0}}},
        // Muted with two voices the phrase becomes its transposition.
        IntervalCase{"muted", 2, 2, 1, {{0, 67, 3, 0}, {256, 63, 3, 0}}},
        // More voices than twelve are not made.
        IntervalCase{"huge polyphony", 0, 1.0e9f, 1, {{0, 65, 1, 0},    {0, 53, 1, -1},   {0, 52, 0, -1},
                                                      {0, 41, 1, -2},   {0, 40, 0, -2},   {0, 29, 1, -3},
                                                      {0, 28, 0, -3},   {0, 17, 1, -4},   {0, 16, 0, -4},
                                                      {0, 5, 1, -5},    {0, 4, 0, -5},    {256, 61, 1, 0},
                                                      {256, 49, 1, -1}, {256, 48, 0, -1}, {256, 37, 1, -2},
                                                      {256, 36, 0, -2}, {256, 25, 1, -3}, {256, 24, 0, -3},
                                                      {256, 13, 1, -4}, {256, 12, 0, -4}, {256, 1, 1, -5},
                                                      {256, 0, 0, -5}}}),
    [](const auto& info) { return CaseName(info.param.what); });

TEST(AddIntervalTest, AnOctaveIsTheScalesNoteCount)
{
    RenderContext context;
    context.Reset();
    context.scales.MakeEmpty();
    const int16_t pentatonic[] = {0, 2, 4, 7, 9};
    context.AddScale(std::make_unique<Scale>("Pentatonic", 5, pentatonic));
    PhraseInstance instance;
    instance.rendered_notes.AddEvent(Degree(0, 60));
    Variation("Add Interval", {6, 2, 0})->Run(&instance, context);
    EXPECT_EQ(VoicesOf(instance.rendered_notes), (std::vector<Voice>{{0, 60, 0, 0}, {0, 65, 5, 0}}));
}

TEST(AddIntervalTest, OnATrackEveryPhraseGetsItsVoices)
{
    RenderContext context;
    TwoBarContext(context);
    auto first = Instance(0, 1024, {{0, 256, 60}});
    auto second = Instance(1024, 1024, {{0, 256, 62}});
    Range range({first.get(), second.get()});
    Variation("Add Interval", {1, 2, 0})->Run(range.range, context);
    EXPECT_EQ(first->rendered_notes.CountEvents(), 2);
    EXPECT_EQ(second->rendered_notes.EventAt(1).steps, 2);
}

// ---- Add Chord Notes

struct ChordCase
{
    const char* what;
    float choice;
    float polyphony;
    float mute;
    std::vector<Note> before; // absolute notes
    std::vector<Note> after;
};

class AddChordNotes : public ::testing::TestWithParam<ChordCase>
{
};

// C major in the first bar, F major in the second; every added note resolves back to its own pitch.
TEST_P(AddChordNotes, AddsChordTones)
{
    const ChordCase& c = GetParam();
    auto add = Variation("Add Chord Notes", {c.choice, c.polyphony, c.mute});
    RenderContext context;
    TwoBarContext(context);
    auto instance = Instance(0, 2048, c.before);
    add->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(instance->rendered_notes), c.after);
    const Scale* scale = context.GetScaleAt(0);
    for (PhraseNoteEvent& note : instance->rendered_notes.events)
    {
        if (note.Kind() != PhraseNoteEvent::kChordTone) continue;
        EXPECT_EQ(note.flags, PhraseNoteEvent::kChordToneSteps);
        BasicChord chord = *context.GetChordAt(note.start);
        EXPECT_EQ(note.CalculatePitch(&chord, scale, false, false, 0, 0, true), note.note_rendered)
            << "at " << note.start;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddChordNotes,
    ::testing::Values(
        ChordCase{"first above C", 0, 2, 0, {{0, 256, 60}}, {{0, 256, 60}, {0, 256, 64}}},
        ChordCase{"first above D", 0, 2, 0, {{0, 256, 62}}, {{0, 256, 62}, {0, 256, 64}}},
        ChordCase{"second above", 1, 2, 0, {{0, 256, 60}}, {{0, 256, 60}, {0, 256, 67}}},
        ChordCase{"third above", 2, 2, 0, {{0, 256, 60}}, {{0, 256, 60}, {0, 256, 72}}},
        ChordCase{"first below", 3, 2, 0, {{0, 256, 64}}, {{0, 256, 64}, {0, 256, 60}}},
        ChordCase{"third below", 5, 2, 0, {{0, 256, 60}}, {{0, 256, 60}, {0, 256, 48}}},
        // The chord in force at the note: F major in the second bar.
        ChordCase{"after the chord change", 0, 2, 0, {{1024, 256, 60}}, {{1024, 256, 60}, {1024, 256, 65}}},
        ChordCase{"above muted", 0, 2, 1, {{0, 256, 60}, {256, 256, 64}}, {{0, 256, 64}, {256, 256, 67}}},
        ChordCase{"below muted", 3, 2, 1, {{0, 256, 60}, {256, 256, 64}}, {{0, 256, 55}, {256, 256, 60}}},
        // Above: the third voice is the added note an octave down, the fourth the source.
        ChordCase{"four voices above",
                  0,
                  4,
                  0,
                  {{0, 256, 60}},
                  {{0, 256, 60}, {0, 256, 64}, {0, 256, 52}, {0, 256, 48}}},
        ChordCase{"three voices below", 3, 3, 0, {{0, 256, 64}}, {{0, 256, 64}, {0, 256, 60}, {0, 256, 52}}},
        // Notes that do not sound go first.
        ChordCase{"unrendered notes dropped",
                  0,
                  2,
                  0,
                  {{0, 256, PhraseNoteEvent::kSilentPitch}, {0, 256, 60}},
                  {{0, 256, 60}, {0, 256, 64}}},
        // C and D both add E at the same start: one E stays, with the shorter length.
        ChordCase{"unison merged",
                  0,
                  2,
                  0,
                  {{0, 256, 60}, {0, 128, 62}},
                  {{0, 256, 60}, {0, 128, 62}, {0, 128, 64}}},
        // No third chord tone above G9: that note stays alone, the next one is still served.
        ChordCase{"past the top",
                  2,
                  2,
                  0,
                  {{0, 256, 127}, {256, 256, 60}},
                  {{0, 256, 127}, {256, 256, 60}, {256, 256, 72}}},
        ChordCase{"empty", 0, 2, 0, {}, {}}),
    [](const auto& info) { return CaseName(info.param.what); });

TEST(AddChordNotesTest, AChordToneOutsideTheScaleIsASemitoneNote)
{
    RenderContext context;
    context.Reset();
    context.chords.MakeEmpty();
    context.AddChord(MajorTriad(10, 0, 1024));
    context.chords.ItemAt(0)->CalculateNotes(context.GetScaleAt(0));
    auto instance = Instance(0, 1024, {{0, 256, 65}});
    Variation("Add Chord Notes", {0, 2, 0})->Run(instance.get(), context);
    ASSERT_EQ(instance->rendered_notes.CountEvents(), 2);
    const PhraseNoteEvent& added = instance->rendered_notes.EventAt(1);
    EXPECT_EQ(added.note_rendered, 70);
    EXPECT_EQ(added.flags, PhraseNoteEvent::kChordToneSemi);
}
} // namespace
} // namespace added_note_variations_test
