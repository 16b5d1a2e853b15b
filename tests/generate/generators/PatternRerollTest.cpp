/*
 * Checks what re-rolling a pattern changes in a phrase controller and which global random draws it
 * spends. For the piano chord generator, a model in the test replays the draws on a copy of the
 * state and predicts every parameter value, which is then compared with the result of the real
 * call. Other tests check that a controller with nothing to re-roll leaves the global state alone,
 * and that the strum generator clears its steps while silencing unused strings. Tests that set the
 * global state save it first and put it back at the end, because it is shared by the whole
 * process.
 */
#include "framework/PRandom.h"
#include "generate/generators/GeneratorSetups.h"
#include "model/controller/PatternChoices.h"
#include "model/controller/PhraseController.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace pattern_reroll_test
{

namespace
{
// The global draws a re-roll makes, replayed on a copy of the state: one step each, bits 32 to 46 of its
// output over 2^15 pick floor(n * r), the last element above 0.999.
struct DrawReplay
{
    // With the five placements and r = 0.5 the index is floor(2.5) = 2, which picks -2. The order
    // of a list therefore matters as much as its contents.
    float Pick(const std::vector<float>& values)
    {
        const uint64_t output = RandomStep(state);
        const double r = static_cast<double>((output >> 32) & 0x7FFF) / 32768.0;
        const size_t index = r > 0.999 ? values.size() - 1 : static_cast<size_t>(values.size() * r);
        return values[index];
    }
    RandomState state;
};

// The 1 is a marker, not a final value: whoever draws it draws again from kUpper, so a finished
// re-roll holds 0, -1, -2, -3, 2, 3 or 4 here.
const std::vector<float> kPlacements = {0, -1, -2, -3, 1};
const std::vector<float> kUpper = {2, 3, 4};

std::vector<float> Counting(int n)
{
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
        values.push_back(static_cast<float>(i));
    return values;
}

// Five placements followed by the 18 codes from -10 down to -27, 23 entries in all. The marker 1
// is among them, at index 4, and leads to a second draw here too.
std::vector<float> BassCodes()
{
    std::vector<float> values = kPlacements;
    for (int code = -10; code >= -27; --code)
        values.push_back(static_cast<float>(code));
    return values;
}

std::vector<float> Values(const PhraseController& controller)
{
    std::vector<float> values;
    for (const PhraseParameter& parameter : controller.parameters)
        values.push_back(parameter.value);
    return values;
}

// Parameter indices of the piano chord pattern generator.
enum Piano
{
    kHands = 0,
    kPosition = 1,
    kMode = 2,
    kSeventh = 3,
    kNinth = 5,
    kEleventh = 7,
    kThirteenth = 9,
    kBass = 11,
    kRootless = 17,
};

// The parameter values a re-roll from state should leave.
std::vector<float> ExpectedPiano(const PhraseController& before, RandomState state)
{
    std::vector<float> values = Values(before);
    const auto hands = static_cast<uint32_t>(values[kHands]);
    DrawReplay draws{state};
    if ((hands & 0x100) != 0)
    {
        values[kPosition] = draws.Pick(Counting(4));
        // Reset without a draw, so it takes nothing from the random sequence.
        values[kRootless] = 0;
        values[kMode] = draws.Pick(Counting(30));
        const float seventh = draws.Pick(kPlacements);
        // The seventh's first draw is spent in every mode, but modes above 13 discard it and skip
        // the second draw. With mode 20 and a drawn 1 the result is 0 and the next draw already
        // belongs to the ninth.
        values[kSeventh] = values[kMode] > 13 ? 0 : seventh == 1 ? draws.Pick(kUpper) : seventh;
        for (const int index : {kNinth, kEleventh, kThirteenth})
        {
            const float placement = draws.Pick(kPlacements);
            values[index] = placement == 1 ? draws.Pick(kUpper) : placement;
        }
    }
    // Tested separately from the right hand, so with both hands the bass draws come last and with
    // the left hand alone they come first.
    if ((hands & 0x80) != 0)
    {
        const float bass = draws.Pick(BassCodes());
        values[kBass] = bass == 1 ? draws.Pick(kUpper) : bass;
    }
    return values;
}

// The multiplier is odd, so the seed numbers used here give distinct first words, none of them
// zero.
RandomState SeedNumber(uint64_t n)
{
    return RandomState{0x9E3779B97F4A7C15ull * (n + 1), 0xD1B54A32D192ED03ull ^ (n << 7)};
}
} // namespace

TEST(PatternReroll, ThePlacementLists)
{
    const TArray<float> placements = PlacementChoices();
    EXPECT_EQ(std::vector<float>(placements.begin(), placements.end()), kPlacements);
    const TArray<float> upper = UpperPlacementChoices();
    EXPECT_EQ(std::vector<float>(upper.begin(), upper.end()), kUpper);
}

TEST(PatternReroll, PianoPatternDrawsForTheHandsItPlays)
{
    const RandomState saved = GetGlobalRandomState();
    struct Case
    {
        float hands;
        int seeds;
    };
    // 0x180 both hands, 0x100 right, 0x80 left; values carry their bits in the integer part.
    const Case cases[] = {{384.0f, 400}, {256.0f, 50}, {128.7f, 50}};
    for (const Case& c : cases)
    {
        bool sawRhythmicMode = false;
        bool sawEveryNthBass = false;
        for (int n = 0; n < c.seeds; ++n)
        {
            PhraseController piano;
            InitializePianoChordPatternGenerator(piano);
            piano.SetParamValue(kHands, c.hands);
            // Values a re-roll never touches: drops, bass velocity, humanising.
            for (const int index : {4, 6, 8, 10, 12, 13, 14, 15, 16})
                piano.SetParamValue(index, static_cast<float>(index));
            // Set so that the right hand's reset to 0 is visible; with the left hand alone the 1
            // has to survive.
            piano.SetParamValue(kRootless, 1.0f);
            const RandomState state = SeedNumber(static_cast<uint64_t>(n));
            // Worked out before the call, because parameters of a hand that is not played keep the
            // values they have now.
            const std::vector<float> expected = ExpectedPiano(piano, state);

            SetGlobalRandomState(state);
            piano.RandomizePattern();
            const std::vector<float> got = Values(piano);
            ASSERT_EQ(got, expected) << "hands " << c.hands << " seed " << n;

            if (got[kMode] > 13 && (static_cast<int>(c.hands) & 0x100) != 0)
            {
                sawRhythmicMode = true;
                EXPECT_EQ(got[kSeventh], 0.0f);
            }
            DrawReplay replay{state};
            // Only valid for the left hand alone, where the bass is the very first draw from the
            // state.
            if (static_cast<int>(c.hands) == 128 && replay.Pick(BassCodes()) == 1) sawEveryNthBass = true;
            EXPECT_NE(got[kBass], 1.0f);
            EXPECT_NE(got[kSeventh], 1.0f);
        }
        // The seeds reach both special draws: a rhythmic mode and a bass drawn as "every Nth event".
        if (c.hands == 384.0f)
        {
            EXPECT_TRUE(sawRhythmicMode);
        }
        if (static_cast<int>(c.hands) == 128)
        {
            EXPECT_TRUE(sawEveryNthBass);
        }
    }
    SetGlobalRandomState(saved);
}

TEST(PatternReroll, NoHandsOrAnotherGeneratorDrawsNothing)
{
    const RandomState saved = GetGlobalRandomState();
    constexpr RandomState kStart{0x1111222233334444ull, 0x5555666677778888ull};

    PhraseController piano;
    InitializePianoChordPatternGenerator(piano);
    piano.SetParamValue(kHands, 0.0f);
    PhraseController modern;
    InitializeModernChordPatternGenerator(modern);
    modern.SetParamValue(0, 3.0f);
    for (PhraseController* controller : {&piano, &modern})
    {
        const std::vector<float> before = Values(*controller);
        const RandomState stateBefore = controller->ParameterAt(0)->random_state;
        SetGlobalRandomState(kStart);
        controller->RandomizePattern();
        EXPECT_EQ(Values(*controller), before) << controller->name.View();
        EXPECT_EQ(controller->ParameterAt(0)->random_state, stateBefore) << controller->name.View();
        // An unchanged global state shows that not even a discarded draw was made.
        EXPECT_EQ(GetGlobalRandomState(), kStart) << controller->name.View();
    }
    SetGlobalRandomState(saved);
}

TEST(PatternReroll, StrumPatternKeepsUnstruckStringsSilentAndStartsAfresh)
{
    // Cells of the string word: string s in bits 5s..5s+4, the action in the low 3 bits.
    const auto cell = [](int string, uint32_t bits) { return bits << (5 * string); };
    struct Case
    {
        const char* label;
        std::vector<uint32_t> steps;
        int32_t mask;
    };
    const Case cases[] = {
        {"no steps: every string silent", {}, 0x3FFFFFFF},
        {"strings 0, 2 and 5 struck",
         {cell(0, 3) | cell(5, 4), cell(2, 1) | cell(3, 0x10) | (1u << 30)},
         // String 3 carries only randomisation bits, so no action: silent like 1 and 4.
         static_cast<int32_t>(cell(1, 31) | cell(3, 31) | cell(4, 31))},
        {"every string muted once",
         {cell(0, 1) | cell(1, 1) | cell(2, 1) | cell(3, 1) | cell(4, 1) | cell(5, 1)},
         0},
    };
    // A string counts as struck if it has an action in at least one step, and a mute is an action
    // too. The mask therefore depends on all steps taken together, not on the last one.
    for (const Case& c : cases)
    {
        PhraseController strum;
        InitializeStrumPatternGenerator(strum);
        for (size_t i = 0; i < c.steps.size(); ++i)
            strum.ParameterAt(0)->curve.AddPoint(static_cast<int32_t>(c.steps[i]), 0.0f);
        strum.SetParamValue(1, 111.0f);
        std::vector<RandomState> statesBefore;
        for (PhraseParameter& parameter : strum.parameters)
        {
            // Every parameter starts from the same known state, so the check at the end can tell
            // that each of them was given a new one.
            parameter.random_state = RandomState{5, 6};
            statesBefore.push_back(parameter.random_state);
        }
        const std::vector<float> before = Values(strum);

        strum.RandomizePattern();
        EXPECT_EQ(strum.ParameterAt(0)->int_value, c.mask) << c.label;
        EXPECT_EQ(strum.ParameterAt(0)->curve.CountPoints(), 0) << c.label;
        // Only the mask, the curve and the random states change. The value 111 set above has to
        // survive.
        EXPECT_EQ(Values(strum), before) << c.label;
        for (size_t i = 0; i < strum.parameters.size(); ++i)
            EXPECT_NE(strum.parameters[i].random_state, statesBefore[i]) << c.label << " parameter " << i;
    }
}
} // namespace pattern_reroll_test
