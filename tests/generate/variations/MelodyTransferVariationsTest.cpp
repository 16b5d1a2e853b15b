#include "generate/variations/MelodyTransferVariations.h"
#include "tests/generate/variations/PhraseVariationFixture.h"

#include "model/phrase/PhraseDefCompanion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace melody_transfer_variations_test
{

namespace
{
using namespace phrase_variation_fixture;
namespace mp = apply_melody_param;

constexpr uint32_t kC = Event::kChordTone;
constexpr uint32_t kA = Event::kAbsoluteNote;

// A bar of four quarter-note triads D F A as absolute notes, level 90.
std::vector<Event> QuarterTriads()
{
    std::vector<Event> notes;
    for (int beat = 0; beat < 4; ++beat)
        for (const int pitch : {62, 65, 69})
            notes.push_back(Absolute(beat * 256, 256, pitch, 90));
    return notes;
}

// What a note became: kind, index, steps, rendered pitch, level.
using Outcome = std::tuple<uint32_t, int, int, int, int>;

std::vector<std::pair<int32_t, Outcome>> Outcomes(const PhraseInstance& instance)
{
    std::vector<std::pair<int32_t, Outcome>> got;
    for (const Event& e : instance.rendered_notes.events)
        got.push_back({e.start, {e.flags & kRowFlags, e.note_index, e.steps, e.note_rendered, e.level}});
    std::sort(got.begin(), got.end());
    return got;
}

void Drop(PhraseController& controller, const std::vector<Event>& melody, int32_t length)
{
    PhraseDef def;
    def.name = "Dropped";
    def.length = length;
    def.notes.Clear(length);
    for (const Event& e : melody)
        def.notes.AddEvent(e);
    controller.phrase_def = std::make_unique<PhraseDefCompanion>(def);
}

TEST(MelodyTransferVariationsTest, ApplyMelodyWithTheDefaultMelody)
{
    // The phrase lies in the second bar, under G B D F from the G below middle C: the melody's chord notes
    // 1-3-5-3 sound at 55, 59, 62 and 59, strong.
    const Outcome d{kA, 62, 0, 62, 90};
    const Outcome f{kA, 65, 0, 65, 90};
    const Outcome a{kA, 69, 0, 69, 90};
    const auto melody = [](int index, int pitch, int level = -1) {
        return Outcome{kC, index, 0, pitch, level};
    };
    struct Case
    {
        const char* what;
        std::vector<float>
            values; // drop field, all notes, melody accents, remove higher, transpose, expr, bg
        std::vector<std::pair<int32_t, Outcome>> expected;
    };
    const Case cases[] = {
        // In each beat the nearest note takes the melody note; the others stay.
        {"nearest note only",
         {0, 0, 0, 0, 0, 100, 100},
         {{0, melody(0, 55)},
          {0, f},
          {0, a},
          {256, melody(1, 59)},
          {256, f},
          {256, a},
          {512, melody(2, 62)},
          {512, f},
          {512, a},
          {768, melody(1, 59)},
          {768, f},
          {768, a}}},
        // Nothing sounds above the melody.
        {"remove higher",
         {0, 0, 0, 1, 0, 100, 100},
         {{0, melody(0, 55)}, {256, melody(1, 59)}, {512, melody(2, 62)}, {768, melody(1, 59)}}},
        // Seven scale steps up: an octave. 65 and 69 lie as near to 67 as each other: the first is taken.
        {"melody transposed",
         {0, 0, 0, 0, 7, 100, 100},
         {{0, d},
          {0, Outcome{kC, 0, 7, 67, -1}},
          {0, a},
          {256, d},
          {256, f},
          {256, Outcome{kC, 1, 7, 71, -1}},
          {512, d},
          {512, f},
          {512, Outcome{kC, 2, 7, 74, -1}},
          {768, d},
          {768, f},
          {768, Outcome{kC, 1, 7, 71, -1}}}},
        // A strong accent counts as 127 and doubles to the limit; the background is halved.
        {"melody and background expression",
         {0, 0, 0, 1, 0, 200, 50},
         {{0, melody(0, 55, 127)},
          {256, melody(1, 59, 127)},
          {512, melody(2, 62, 127)},
          {768, melody(1, 59, 127)}}},
        {"softer melody",
         {0, 0, 0, 1, 0, 50, 100},
         {{0, melody(0, 55, 63)},
          {256, melody(1, 59, 63)},
          {512, melody(2, 62, 63)},
          {768, melody(1, 59, 63)}}},
        // Every note of the beat takes the melody's level.
        {"all notes with the melody's accents",
         {0, 1, 1, 0, 0, 100, 50},
         {{0, melody(0, 55)},
          {0, Outcome{kA, 65, 0, 65, -1}},
          {0, Outcome{kA, 69, 0, 69, -1}},
          {256, melody(1, 59)},
          {256, Outcome{kA, 65, 0, 65, -1}},
          {256, Outcome{kA, 69, 0, 69, -1}},
          {512, melody(2, 62)},
          {512, Outcome{kA, 65, 0, 65, -1}},
          {512, Outcome{kA, 69, 0, 69, -1}},
          {768, melody(1, 59)},
          {768, Outcome{kA, 65, 0, 65, -1}},
          {768, Outcome{kA, 69, 0, 69, -1}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto instance = InstanceOf(QuarterTriads(), 1024);
        auto context = TwoBarContext();
        Variation("Apply Melody", c.values)->Run(instance.get(), *context);
        auto expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Outcomes(*instance), expected);
    }
}

TEST(MelodyTransferVariationsTest, ApplyMelodyWithADroppedMelody)
{
    // A dropped melody of two absolute half notes; the phrase's chord notes (C E G in the first bar) that
    // lie nearest take them. The second bar has no melody note over it and stays.
    auto apply = Variation("Apply Melody");
    Drop(*apply, {Absolute(0, 512, 72, 110), Absolute(512, 512, 67, 110)}, 1024);
    std::vector<Event> triads;
    for (int beat = 0; beat < 4; ++beat)
        for (int index = 0; index < 3; ++index)
            triads.push_back(Chord(beat * 256, 256, index, 0, 60 + (index == 0 ? 0 : index == 1 ? 4 : 7)));
    triads.push_back(Chord(1100, 128, 0, 0, 60));
    auto instance = InstanceOf(triads, 0, 2048);
    auto context = TwoBarContext();
    apply->SetParamValue(mp::kRemoveHigher, 1);
    apply->Run(instance.get(), *context);
    const Outcome c0{kC, 0, 0, 60, 100};
    const Outcome e1{kC, 1, 0, 64, 100};
    std::vector<std::pair<int32_t, Outcome>> expected{
        {0, c0},   {0, e1},   {0, {kA, 72, 0, 72, 110}},   {256, c0}, {256, e1}, {256, {kA, 72, 0, 72, 110}},
        {512, c0}, {512, e1}, {512, {kA, 67, 0, 67, 110}}, {768, c0}, {768, e1}, {768, {kA, 67, 0, 67, 110}},
        {1100, c0}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Outcomes(*instance), expected);

    // Without a melody the phrase stays as it is.
    auto empty = Variation("Apply Melody");
    empty->phrase_def.reset();
    auto untouched = InstanceOf(QuarterTriads(), 1024);
    empty->Run(untouched.get(), *context);
    EXPECT_EQ(RowsOf(untouched->rendered_notes), Rows(QuarterTriads()));
}

TEST(MelodyTransferVariationsTest, ApplyShapeKeepsTheRhythmAndTakesTheMelody)
{
    auto shape = Variation("Apply Shape");
    const std::vector<Event> melody{Absolute(0, 256, 72), Absolute(256, 256, 71), Absolute(512, 256, 69),
                                    Absolute(768, 256, 67)};
    Drop(*shape, melody, 1024);
    // Four notes of another rhythm, all on one pitch.
    const std::vector<Event> rhythm{Absolute(0, 128, 60), Absolute(128, 384, 60), Absolute(512, 64, 60),
                                    Absolute(640, 384, 60)};
    auto instance = InstanceOf(rhythm, 1024);
    auto context = TwoBarContext();
    shape->Run(instance.get(), *context);
    ASSERT_EQ(instance->rendered_notes.CountEvents(), 4);
    std::vector<int> pitches;
    for (int i = 0; i < 4; ++i)
    {
        const Event& e = instance->rendered_notes.EventAt(i);
        EXPECT_EQ(e.start, rhythm[static_cast<size_t>(i)].start);
        EXPECT_EQ(e.length, rhythm[static_cast<size_t>(i)].length);
        pitches.push_back(e.note_rendered);
    }
    // One melody note per rhythm note: the contour falls as the melody's does.
    EXPECT_EQ(pitches, (std::vector<int>{72, 71, 69, 67}));

    // The default melody's chord notes, resolved under the chord at the phrase's start.
    auto byDefault = Variation("Apply Shape");
    auto second = InstanceOf(rhythm, 0);
    byDefault->Run(second.get(), *context);
    ASSERT_EQ(second->rendered_notes.CountEvents(), 4);
    std::vector<std::pair<int, int>> described;
    for (const Event& e : second->rendered_notes.events)
        described.emplace_back(e.note_index, e.note_rendered);
    EXPECT_EQ(described, (std::vector<std::pair<int, int>>{{0, 60}, {1, 64}, {2, 67}, {1, 64}}));
}
} // namespace
} // namespace melody_transfer_variations_test
