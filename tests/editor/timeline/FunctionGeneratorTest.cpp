// The function generator's output as tables against values computed here from the waveforms' definitions:
// the characteristic points of each shape, the values "Set" gives existing events, "Replace" on events,
// random draws from a fixed seed, and the lane editor's actions on its bound curve.
#include "CurveLaneFixture.h"

#include "editor/timeline/FunctionGenerator.h"
#include "framework/PRandom.h"
#include "generate/variations/WaveFunction.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace function_generator_test
{

using namespace function_generator;

namespace
{
using Shape = std::vector<std::tuple<int32_t, float, float>>; // tick, value, tension

Shape ShapeOf(const MIDICCCurve& curve)
{
    Shape shape;
    for (const MIDICCPoint& point : curve.Points())
        shape.emplace_back(point.tick, point.value, point.tension);
    return shape;
}

void ExpectShape(const Shape& actual, const Shape& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::get<0>(actual[i]), std::get<0>(expected[i]));
        EXPECT_NEAR(std::get<1>(actual[i]), std::get<1>(expected[i]), 1e-5);
        EXPECT_NEAR(std::get<2>(actual[i]), std::get<2>(expected[i]), 1e-5);
    }
}

FunctionGeneratorSettings Wave(int function, float frequency, float phase = 0, float amplitude = 1)
{
    FunctionGeneratorSettings settings;
    settings.function = function;
    settings.frequency = frequency;
    settings.phase = phase;
    settings.amplitude = amplitude;
    return settings;
}
} // namespace

TEST(FunctionGenerator, CharacteristicPointsOfEachShape)
{
    const float m = 0.58823526f;
    struct Case
    {
        const char* name;
        FunctionGeneratorSettings settings;
        int32_t end;
        Shape expected;
    };
    const Case cases[] = {
        // The defaults over four quarter notes: a period of five quarters, its last mid past the range.
        {"sine",
         Wave(0, 0.2f),
         1024,
         {{0, 0.5f, m}, {320, 1.0f, 1.7f}, {640, 0.5f, m}, {960, 0.0f, 1.7f}, {1280, 0.5f, m}}},
        // A quarter-note period: the jumps at every half quarter and quarter.
        {"square",
         Wave(3, 1),
         256,
         {{0, 1, 1},
          {128, 1, 1},
          {128, 0, 1},
          {256, 0, 1},
          {256, 1, 1},
          {384, 1, 1},
          {384, 0, 1},
          {512, 0, 1},
          {512, 1, 1}}},
        {"triangle",
         Wave(1, 1),
         512,
         {{0, 0.5f, 1}, {64, 1, 1}, {192, 0, 1}, {320, 1, 1}, {448, 0, 1}, {576, 1, 1}}},
        {"sawtooth",
         Wave(2, 1),
         512,
         {{0, 1, 1}, {256, 0, 1}, {256, 1, 1}, {512, 0, 1}, {512, 1, 1}, {768, 0, 1}, {768, 1, 1}}},
        // Half a period in: a square starts low, a sawtooth halfway down.
        {"square at phase 0.5",
         Wave(3, 1, 0.5f),
         256,
         {{0, 0, 1}, {128, 0, 1}, {128, 1, 1}, {256, 1, 1}, {256, 0, 1}, {384, 0, 1}, {384, 1, 1}}},
        {"sawtooth at phase 0.5",
         Wave(2, 1, 0.5f),
         256,
         {{0, 0.5f, 1}, {128, 0, 1}, {128, 1, 1}, {384, 0, 1}, {384, 1, 1}}},
        // An inverted triangle: the first peak goes down.
        {"triangle, negative amplitude",
         Wave(1, 1, 0, -1),
         128,
         {{0, 0.5f, 1}, {64, 0, 1}, {192, 1, 1}, {320, 0, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MIDICCCurve curve(midicc::kVolume);
        GenerateCurveInRange(curve, c.settings, 0, c.end, 0, 1, nullptr);
        ExpectShape(ShapeOf(curve), c.expected);
    }
}

TEST(FunctionGenerator, LinearityBendsTheSegmentsAndShiftsTheMidPoints)
{
    FunctionGeneratorSettings settings = Wave(0, 1);
    settings.linearity = 0.5f; // g = 4, d = 16 ticks
    MIDICCCurve curve(midicc::kVolume);
    GenerateCurveInRange(curve, settings, 0, 200, 0, 1, nullptr);
    const Shape shape = ShapeOf(curve);
    ASSERT_GE(shape.size(), 4u);
    // The first mid a - d, below zero, comes first; the top at a quarter period with tension 2.72 g.
    EXPECT_EQ(std::get<0>(shape[0]), -16);
    EXPECT_NEAR(std::get<1>(shape[0]), ApplyLinearity(0.5f, 0.5f) - 0.1f, 1e-5);
    EXPECT_EQ(std::get<0>(shape[1]), 64);
    EXPECT_NEAR(std::get<2>(shape[1]), 2.72f * 4, 1e-4);
    EXPECT_EQ(std::get<0>(shape[2]), 128 + 16);
}

TEST(FunctionGenerator, SetGivesExistingEventsTheWaveformsValues)
{
    const float phase = 0.1f;
    FunctionGeneratorSettings settings = Wave(0, 0.5f, phase, 0.8f);
    settings.offset = 0.05f;
    MIDICCCurve events(midicc::kVolume);
    events.SetDensity(128);
    for (int32_t tick : {0, 100, 300, 600, 900})
        events.AddPoint(tick, 0.0f);
    SetValuesInRange(events, settings, 100, 600, 0, 1, nullptr);
    ASSERT_EQ(events.CountPoints(), 5);
    EXPECT_FLOAT_EQ(events.PointAt(0).value, 0.0f);
    EXPECT_FLOAT_EQ(events.PointAt(4).value, 0.0f);
    for (int i = 1; i <= 3; ++i)
    {
        const double t = events.PointAt(i).tick - 100;
        // sin(t x 6.28 / 256 x f + phase x 6.28) x amplitude + 2 offset, halved into 0..1.
        const double w = std::sin(t * 0.02453125 * 0.5 + phase * 6.28) * 0.8 + 0.1;
        EXPECT_NEAR(events.PointAt(i).value, w * 0.5 + 0.5, 1e-5) << i;
    }
}

TEST(FunctionGenerator, ReplaceOnEventsPutsOneEveryTicksSixteenIncludingTheEnd)
{
    FunctionGeneratorSettings settings = Wave(2, 1);
    MIDICCCurve events(midicc::kVolume);
    events.SetDensity(128);
    events.AddPoint(8, 1.0f);
    events.AddPoint(200, 1.0f);
    ReplaceEventsInRange(events, settings, 0, 64, 0.2f, 0.6f, nullptr);
    ASSERT_EQ(events.CountPoints(), 6); // 0, 16, 32, 48, 64 and the untouched 200
    for (int i = 0; i < 5; ++i)
    {
        const double fraction = events.PointAt(i).tick / 256.0;
        const double level = (1 - 2 * fraction) * 0.5 + 0.5;
        // Mapped into the lane's value range 0.2 to 0.6.
        EXPECT_NEAR(events.PointAt(i).value, 0.2 + 0.4 * level, 1e-5) << i;
    }
    EXPECT_EQ(events.PointAt(5).tick, 200);
}

TEST(FunctionGenerator, RandomnessDrawsFromTheLanesSeededState)
{
    FunctionGeneratorSettings settings = Wave(3, 1);
    settings.randomness = 0.4f;
    RandomState state{0x13579ABCDEF24680ull, 0x20230307BABEFACEull};
    RandomState copy = state;
    MIDICCCurve curve(midicc::kVolume);
    GenerateCurveInRange(curve, settings, 0, 128, 0, 1, &state);
    // Every square point takes one draw in order: level + r x 0.4 - 0.2, held to 0..1.
    const float levels[] = {1, 1, 0, 0, 1};
    ASSERT_EQ(curve.CountPoints(), 5);
    for (int i = 0; i < 5; ++i)
    {
        const float r = RandomDouble(&copy);
        EXPECT_NEAR(curve.PointAt(i).value, std::clamp(levels[i] + r * 0.4f - 0.2f, 0.0f, 1.0f), 1e-6) << i;
    }
    EXPECT_EQ(state, copy); // the state advanced by exactly those draws
}

TEST(FunctionGenerator, LaneActionsWriteTheBoundCurveAndReport)
{
    CurveLane lane(PRect(0, 0, 256, 64), 1024);
    MIDICCCurve curve(midicc::kHoldPedal);
    curve.SetDensity(16);
    curve.AddPoint(0, 0.3f);
    curve.AddPoint(5000, 0.3f);
    lane.lane->controller = midicc::kHoldPedal;
    lane.lane->SetCurve(&curve);
    std::vector<bool> reports;
    lane.lane->onChange = [&](uint8_t, bool running) { reports.push_back(running); };
    FunctionGeneratorSettings& settings = FunctionGeneratorSettings::Current();
    settings.Reset();
    settings.range = 0;
    lane.lane->FunctionGeneratorReplace();
    // "All" empties the curve first, then the sine of the defaults over the piano roll's 0 to 1024.
    EXPECT_EQ(curve.CountPoints(), 5);
    EXPECT_EQ(curve.PointAt(1).tick, 320);
    EXPECT_EQ(reports, std::vector<bool>{false});
    // "Set" keeps the points and draws no history entry.
    const int entries = lane.editor->history->Count();
    settings.function = 3;
    lane.lane->FunctionGeneratorSet();
    EXPECT_EQ(curve.CountPoints(), 5);
    EXPECT_FLOAT_EQ(curve.PointAt(1).value, 1.0f);
    EXPECT_EQ(lane.editor->history->Count(), entries);

    // With "Timeline selection" and a selection, only that stretch is generated.
    settings.Reset();
    settings.range = 1;
    lane.lane->timelineSelection = [](int32_t* start, int32_t* end)
    {
        *start = 256;
        *end = 512;
        return true;
    };
    curve.RemoveAllPoints();
    lane.lane->FunctionGeneratorReplace();
    ASSERT_GE(curve.CountPoints(), 1);
    EXPECT_EQ(curve.PointAt(0).tick, 256);
    settings.Reset();
    settings.range = 0;
}

// Without a bound phrase the panel offers "Range:" as the typed choice over the setting itself: choosing
// changes the setting at once, and "Reset" leaves it as it is.
TEST(FunctionGenerator, TheRangeIsAChoiceBoundToTheSetting)
{
    CurveLane lane(PRect(0, 0, 256, 64), 1024);
    FunctionGeneratorSettings& settings = FunctionGeneratorSettings::Current();
    settings.Reset();
    std::unique_ptr<UIElement> panel(lane.lane->PrepareFunctionGeneratorElement());
    auto* range = dynamic_cast<UIUniversalControllerT<signed char>*>(panel->FindChild("range"));
    ASSERT_NE(range, nullptr);
    ASSERT_EQ(range->CountChoices(), 2);
    EXPECT_STREQ(range->ChoiceAt(0)->label.String(), "All");
    EXPECT_STREQ(range->ChoiceAt(1)->label.String(), "Timeline selection");
    EXPECT_EQ(range->GetValue(), 0);
    range->SetValueFromUser(1);
    EXPECT_EQ(settings.range, 1);

    auto* reset = dynamic_cast<UIButton*>(panel->FindIf(
        [](UIElement* e)
        {
            auto* b = dynamic_cast<UIButton*>(e);
            return b != nullptr && b->Label() == "Reset";
        }));
    ASSERT_NE(reset, nullptr);
    settings.frequency = 3;
    reset->Invoke(1);
    EXPECT_FLOAT_EQ(settings.frequency, 0.2f);
    EXPECT_EQ(settings.range, 1);
    EXPECT_EQ(range->GetValue(), 1);
    settings.range = 0;
}
} // namespace function_generator_test
