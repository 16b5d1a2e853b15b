/*
 * Checks three variations that change how loud notes are: one sets the velocity, one draws it from
 * a range chosen by the place in the bar, and one shifts it by the place in the beat. RunOn runs
 * the same notes as a lone phrase, where the result lands in level, or inside a track range, where
 * it lands in expr as a fraction of 127. The tests work out the expected values themselves, with
 * Draw repeating the random generator, and compare them for equality, so the arithmetic has to
 * agree down to float rounding.
 */
#include "generate/variations/VelocityVariations.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/generate/variations/VariationCaseNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace velocity_variations_test
{
using Notes = std::vector<CaseNote>;

// Both lists follow the order in which the notes were given, which is not always by time.
struct Loudness
{
    std::vector<int> levels;
    std::vector<float> factors;
};

// The phrase at position, alone or as the one phrase of a track range.
Loudness RunOn(PhraseController& variation, const Notes& notes, int32_t position, bool onTrack,
               RenderContext::TimeSignature signature = {})
{
    PhraseInstance instance;
    instance.start = position;
    instance.length = 2048;
    instance.rendered_notes = CaseList(notes, 2048);
    for (PhraseNoteEvent& note : instance.rendered_notes.events)
        note.expr = 0.5f;
    RenderContext context;
    ResetTwoBarContext(context);
    // Set after the reset, so that the reset cannot overwrite it.
    context.signature = signature;
    if (onTrack)
    {
        // The range below ends at tick 1048576, far past the phrases used here, so none of them
        // falls outside it.
        const std::vector<RangePhrase> phrases{{&instance, position, 0, 2048}};
        const TrackRange range{phrases, nullptr, 0, 1 << 20, nullptr, nullptr};
        variation.Run(range, context);
    }
    else
    {
        variation.Run(&instance, context);
    }
    Loudness result;
    for (const PhraseNoteEvent& note : instance.rendered_notes.events)
    {
        result.levels.push_back(note.level);
        result.factors.push_back(note.expr);
    }
    return result;
}

// Multiplies by 1 / 127 instead of dividing: the factors are compared for equality, and a division
// could differ in the last bit.
std::vector<float> Factors(const std::vector<int>& velocities)
{
    std::vector<float> factors;
    for (const int v : velocities)
        factors.push_back(static_cast<float>(v) * 0.007874016f);
    return factors;
}

TEST(VelocityTest, WritesTheLevelOnAPhraseAndTheFactorOnATrack)
{
    std::unique_ptr<PhraseController> velocity = BuildVariation("Velocity");
    // An envelope from 200 down to -5 over the song: the notes read it at their song ticks.
    PhraseParameter& value = *velocity->ParameterAt(velocity_param::kVelocity);
    // Cleared so that the parameter is read as a curve over time.
    value.flags &= ~PhraseParameter::kSingleValue;
    value.curve.AddPoint(1024, 200.0f);
    value.curve.AddPoint(1536, 90.0f);
    value.curve.AddPoint(2048, -5.0f);
    const Notes notes{Abs(0, 100, 60, 10), Abs(512, 100, 62, -1), Abs(1024, 100, 64, 50)};
    // Phrase ticks 0, 512 and 1024 are song ticks 1024, 1536 and 2048, so the notes meet 200, 90
    // and -5, held to 127, 90 and 0. The velocities they came with play no part.
    const Loudness phrase = RunOn(*velocity, notes, 1024, false);
    EXPECT_EQ(phrase.levels, (std::vector<int>{127, 90, 0}));
    EXPECT_EQ(phrase.factors, (std::vector<float>{1.0f, 1.0f, 1.0f}));
    const Loudness track = RunOn(*velocity, notes, 1024, true);
    EXPECT_EQ(track.levels, (std::vector<int>{10, -1, 50}));
    EXPECT_EQ(track.factors, Factors({127, 90, 0}));
}

// The draws of the velocity ranges, made here from the generator's rules: u is bits 32 to 62 of s0 + s1
// over 2^31, rounded to single precision; then the xoroshiro128+ step.
float Draw(RandomState& s)
{
    // The sum comes from the state before the step, and s changes in place, so the next call gives
    // the next number. The shift pairs 24/40 and 37/27 add up to 64 and form left rotations. The
    // largest 31-bit value rounds to exactly 1.0, so u can reach 1.
    const uint64_t sum = s.s0 + s.s1;
    const float u = static_cast<float>(static_cast<double>((sum >> 32) & 0x7FFFFFFFu) / 2147483648.0);
    const uint64_t t = s.s0 ^ s.s1;
    s.s0 = ((s.s0 << 24) | (s.s0 >> 40)) ^ t ^ (t << 16);
    s.s1 = (t << 37) | (t >> 27);
    return u;
}

// Parameters come in pairs, the minimum at 2 * c and the range at 2 * c + 1. The random state sits
// on parameter 0 and is fixed here, so that a test can predict the draws.
std::unique_ptr<PhraseController> Ranges(std::vector<float> minimums, float range)
{
    std::unique_ptr<PhraseController> variation = BuildVariation("Velocity Range");
    for (int c = 0; c < 5; ++c)
    {
        variation->SetParamValue(2 * c, minimums[static_cast<size_t>(c)]);
        variation->SetParamValue(2 * c + 1, range);
    }
    variation->ParameterAt(0)->random_state = {0x0123456789ABCDEFull, 0x0FEDCBA987654321ull};
    return variation;
}

TEST(VelocityRangeTest, ChoosesTheRangeByThePlaceInTheBar)
{
    // Downbeat, on-beat, off-beat, eighth and sixteenth minimums.
    const std::vector<float> minimums{100, 80, 60, 50, 40};
    struct Case
    {
        const char* what;
        RenderContext::TimeSignature signature;
        int32_t position;
        Notes notes;
        std::vector<int> expected;
    };
    // The range is 0, so a level is the bare minimum of its class. A 4/4 bar has 1024 ticks: 0 is
    // the downbeat, 512 the on-beat, 256 and 768 are off-beats. The classes reach further back
    // than forward: 480, 32 ticks before the on-beat, still gives 80, while 544, 32 ticks after
    // it, gives 40. A 3/4 bar has 768 ticks, so the note at 768 is a downbeat again.
    const Case cases[] = {
        {"4/4 beats",
         {4, 4},
         0,
         {Abs(0, 1, 60), Abs(256, 1, 60), Abs(512, 1, 60), Abs(768, 1, 60)},
         {100, 60, 80, 60}},
        // 32 ticks after a beat is a sixteenth even on the downbeat or the on-beat; 16 ticks before the next
        // bar is a downbeat.
        {"4/4 subdivisions",
         {4, 4},
         0,
         {Abs(128, 1, 60), Abs(64, 1, 60), Abs(32, 1, 60), Abs(1008, 1, 60), Abs(480, 1, 60),
          Abs(544, 1, 60)},
         {50, 40, 40, 100, 80, 40}},
        // The same in the second bar of the song, for a phrase that starts there.
        {"second bar", {4, 4}, 1024, {Abs(0, 1, 60), Abs(512, 1, 60), Abs(640, 1, 60)}, {100, 80, 50}},
        {"3/4 has no on-beat",
         {3, 4},
         0,
         {Abs(0, 1, 60), Abs(256, 1, 60), Abs(512, 1, 60), Abs(768, 1, 60)},
         {100, 60, 60, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PhraseController> variation = Ranges(minimums, 0);
        EXPECT_EQ(RunOn(*variation, c.notes, c.position, false, c.signature).levels, c.expected);
    }
}

TEST(VelocityRangeTest, RepeatsFromItsStoredStateUntilRenewed)
{
    std::unique_ptr<PhraseController> variation = Ranges({100, 80, 60, 50, 40}, 27);
    const RandomState stored = variation->ParameterAt(0)->random_state;
    const Notes notes{Abs(0, 1, 60), Abs(256, 1, 60), Abs(512, 1, 60), Abs(128, 1, 60), Abs(64, 1, 60)};
    // The minimums put in note order: ticks 0, 256, 512, 128 and 64 are downbeat, off-beat,
    // on-beat, eighth and sixteenth.
    const std::vector<float> minimum{100, 60, 80, 50, 40};

    RandomState local = stored;
    std::vector<int> expected;
    std::vector<float> expectedFactors;
    for (const float m : minimum)
    {
        // One draw per note, in note order. The factor is made from the value before it is cut to
        // an integer, so 100.6 gives 100.6 / 127 and not 100 / 127.
        const float value = std::clamp(Draw(local) * 27.0f + m, 0.0f, 127.0f);
        expected.push_back(static_cast<int>(value));
        expectedFactors.push_back(value * 0.007874016f);
    }
    const Loudness first = RunOn(*variation, notes, 0, false);
    EXPECT_EQ(first.levels, expected);
    EXPECT_EQ(RunOn(*variation, notes, 0, false).levels, expected);
    // The stored state is not advanced by a run, which is why the second run repeats the first.
    EXPECT_EQ(variation->ParameterAt(0)->random_state, stored);
    // On a track the same draws become factors.
    EXPECT_EQ(RunOn(*variation, notes, 0, true).factors, expectedFactors);

    // This renews the stored state, so the next run draws other numbers.
    variation->PrepareForRun();
    EXPECT_NE(RunOn(*variation, notes, 0, false).levels, expected);

    // A zero state is seeded once, and then repeats.
    variation->ParameterAt(0)->random_state = {};
    const Loudness seeded = RunOn(*variation, notes, 0, false);
    // Stepping a zero state gives zero again, so without a seed the draws would stay at 0.
    EXPECT_NE(variation->ParameterAt(0)->random_state, RandomState{});
    EXPECT_EQ(RunOn(*variation, notes, 0, false).levels, seeded.levels);
}

TEST(AccentsTest, ShiftsVelocitiesByThePlaceInTheBeat)
{
    struct Case
    {
        float quarter, eighth, sixteenth;
        std::vector<int> expected;
    };
    // A quarter, an eighth, a sixteenth, a strong accent on an eighth, and notes near the edges of the
    // classes.
    const Notes notes{Abs(0, 1, 60, 100),  Abs(128, 1, 60, 100), Abs(64, 1, 60, 100),  Abs(384, 1, 60, -1),
                      Abs(15, 1, 60, 100), Abs(241, 1, 60, 100), Abs(113, 1, 60, 100), Abs(143, 1, 60, 100)};
    // An amount is added to its own class, and the quarter and eighth amounts are also taken off
    // the next finer class: quarter 20 turns tick 0 into 120 and tick 128 into 80, and leaves tick
    // 64 at 100. Velocity -1 counts as 127, so tick 384 gives 107. Ticks 15 and 241 still pass as
    // quarters and 113 as an eighth, but 143 is a sixteenth. Results are held to 0..127.
    const Case cases[] = {
        {20, 0, 0, {120, 80, 100, 107, 120, 120, 80, 100}},
        {0, 30, 0, {100, 130 > 127 ? 127 : 130, 70, 127, 100, 100, 127, 70}},
        {0, 0, -50, {100, 100, 50, 127, 100, 100, 100, 50}},
        {-100, 0, 100, {0, 127, 127, 127, 0, 0, 127, 127}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.quarter << "/" << c.eighth << "/" << c.sixteenth);
        std::unique_ptr<PhraseController> accents = BuildVariation("Accents 4ths/8ths/16ths");
        accents->SetParamValueByKey("accent1p4", c.quarter);
        accents->SetParamValueByKey("accent1p8", c.eighth);
        accents->SetParamValueByKey("accent1p16", c.sixteenth);
        EXPECT_EQ(RunOn(*accents, notes, 0, false).levels, c.expected);
        EXPECT_EQ(RunOn(*accents, notes, 0, true).factors, Factors(c.expected));
    }
}
} // namespace velocity_variations_test
