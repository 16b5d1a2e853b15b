#include "model/curves/MIDICCCurve.h"

#include "model/curves/MIDICCDensity.h"
#include "model/curves/MIDICCShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
struct P
{
    int32_t tick;
    float value;
    float tension = 1.0f;
    uint8_t shape = 0;
};

MIDICCCurve MakePointCurve(std::initializer_list<P> points)
{
    MIDICCCurve curve(midicc::kVolume);
    for (const P& p : points)
        curve.AddPoint(p.tick, p.value, p.tension, p.shape);
    return curve;
}

std::vector<float> Values(const MIDICCCurve& curve)
{
    std::vector<float> values;
    for (const MIDICCPoint& p : curve.Points())
        values.push_back(p.value);
    return values;
}

// A segment from 0.2 at tick 0 to 0.8 at tick 100 with the given shape and tension at its start.
MIDICCCurve Segment(uint8_t shape, float tension)
{
    return MakePointCurve({{0, 0.2f, tension, shape}, {100, 0.8f}});
}

struct EvalCase
{
    const char* label;
    uint8_t shape;
    float tension;
    int32_t tick;
    float expected;
    float tolerance;
};

// Expected values are worked from the shape formulas by hand (the bell values R(x) = 0.17846185 +
// 0.18256404 sin(4.5x) / x at x = +-0.25, +-0.5, +-0.75 are table entries with exact indices).
constexpr float kExact = 1e-6f;
constexpr float kTable = 1e-5f;
constexpr EvalCase kEvalCases[] = {
    {"exponential straight", 0, 1.0f, 25, 0.35f, kExact},
    {"exponential tension 2", 0, 2.0f, 50, 0.35f, kExact},   // 0.2 + 0.6 * 0.5^2
    {"exponential tension 0.5", 0, 0.5f, 50, 0.65f, kExact}, // 0.2 + 0.6 * (1 - 0.5^2)
    {"exponential tension 2 at start", 0, 2.0f, 0, 0.2f, kExact},
    {"s-curve straight", 1, 1.0f, 25, 0.35f, kExact},
    {"s-curve tension 2 lower half", 1, 2.0f, 25, 0.275f, kExact}, // 0.2 + 0.6 * 0.5 * 0.5^2
    {"s-curve tension 2 middle", 1, 2.0f, 50, 0.5f, kExact},
    {"s-curve tension 2 upper half", 1, 2.0f, 75, 0.725f, kExact},   // 0.2 + 0.6 * (1 - 0.5 * 0.5^2)
    {"s-curve tension 0.5 lower half", 1, 0.5f, 25, 0.425f, kExact}, // 0.2 + 0.6 * 0.5 * (1 - 0.5^2)
    {"s-curve tension 0.5 upper half", 1, 0.5f, 75, 0.575f, kExact}, // 0.2 + 0.6 * (0.5 + 0.5 * 0.5^2)
    {"smooth rise quarter", 2, 1.0f, 25, 0.2732964f, kTable},        // 0.2 + 0.6 R(-0.75)
    {"smooth rise half", 2, 1.0f, 50, 0.4775349f, kTable},           // 0.2 + 0.6 R(-0.5)
    {"smooth rise three quarters", 2, 1.0f, 75, 0.7024090f, kTable}, // 0.2 + 0.6 R(-0.25)
    {"smooth rise ignores tension", 2, 3.0f, 50, 0.4775349f, kTable},
    {"step at start just after", 3, 1.0f, 1, 0.8f, kExact},
    {"step at start just before end", 3, 1.0f, 99, 0.8f, kExact},
    {"smooth fall quarter", 4, 1.0f, 25, 0.2975910f, kTable},        // 0.8 - 0.6 R(0.25)
    {"smooth fall half", 4, 1.0f, 50, 0.5224651f, kTable},           // 0.8 - 0.6 R(0.5)
    {"smooth fall three quarters", 4, 1.0f, 75, 0.7267036f, kTable}, // 0.8 - 0.6 R(0.75)
    {"hold", 5, 1.0f, 99, 0.2f, kExact},
    {"hold ignores tension", 5, 0.3f, 50, 0.2f, kExact},
    {"mirrored straight", 6, 1.0f, 25, 0.35f, kExact},
    {"mirrored tension 2", 6, 2.0f, 25, 0.4625f, kExact},      // 0.8 - 0.6 * 0.75^2
    {"mirrored tension 2 half", 6, 2.0f, 50, 0.65f, kExact},   // 0.8 - 0.6 * 0.5^2
    {"mirrored tension 0.5 half", 6, 0.5f, 50, 0.35f, kExact}, // 0.8 - 0.6 * (1 - 0.5^2)
    {"unknown shape 7", 7, 1.0f, 50, 0.0f, kExact},
    {"unknown shape 255", 255, 1.0f, 50, 0.0f, kExact},
};

TEST(MIDICCCurve, EvaluatesEveryShapeInsideASegment)
{
    for (const EvalCase& c : kEvalCases)
    {
        const MIDICCCurve curve = Segment(c.shape, c.tension);
        EXPECT_NEAR(curve.GetValueAt(c.tick), c.expected, c.tolerance) << c.label;
    }
}

TEST(MIDICCCurve, EvaluatesAroundAndAtThePoints)
{
    struct Case
    {
        const char* label;
        std::vector<P> points;
        int32_t tick;
        float expected;
    };
    const Case cases[] = {
        {"empty curve", {}, 50, 0.0f},
        {"one point before", {{100, 0.3f}}, -1000, 0.3f},
        {"one point at", {{100, 0.3f}}, 100, 0.3f},
        {"one point after", {{100, 0.3f}}, 5000, 0.3f},
        {"before the first point", {{10, 0.4f}, {20, 0.9f}}, 0, 0.4f},
        {"after the last point", {{10, 0.4f}, {20, 0.9f}}, 21, 0.9f},
        {"at an inner point", {{0, 0.1f}, {50, 0.6f}, {100, 0.2f}}, 50, 0.6f},
        {"quarter note halfway", {{0, 0.0f}, {256, 1.0f}}, 128, 0.5f},
        {"tension 2 halfway", {{0, 0.0f, 2.0f}, {256, 1.0f}}, 128, 0.25f},
        {"tension 0.5 halfway", {{0, 0.0f, 0.5f}, {256, 1.0f}}, 128, 0.75f},
        {"vertical step just before", {{0, 0.0f}, {100, 0.0f}, {100, 1.0f}, {200, 1.0f}}, 99, 0.0f},
        {"vertical step at", {{0, 0.0f}, {100, 0.0f}, {100, 1.0f}, {200, 1.0f}}, 100, 1.0f},
        {"vertical step after", {{0, 0.0f}, {100, 0.0f}, {100, 1.0f}, {200, 1.0f}}, 150, 1.0f},
        {"shared first tick gives the first point", {{0, 0.3f}, {0, 0.9f}, {100, 0.9f}}, 0, 0.3f},
        {"shared last tick gives the last point", {{0, 0.3f}, {100, 0.5f}, {100, 0.7f}}, 100, 0.7f},
        {"shape 3 step", {{0, 0.2f, 1.0f, 3}, {100, 0.8f}}, 1, 0.8f},
        {"shape 5 hold", {{0, 0.2f, 1.0f, 5}, {100, 0.8f}}, 99, 0.2f},
        {"far ticks do not overflow", {{-2'000'000'000, 0.0f}, {2'000'000'000, 1.0f}}, 0, 0.5f},
    };
    for (const Case& c : cases)
    {
        MIDICCCurve curve(midicc::kVolume);
        for (const P& p : c.points)
            curve.AddPoint(p.tick, p.value, p.tension, p.shape);
        EXPECT_NEAR(curve.GetValueAt(c.tick), c.expected, 1e-6f) << c.label;
    }
}

TEST(MIDICCCurve, SingleValueModeStandsForItsValue)
{
    MIDICCCurve curve = MakePointCurve({{0, 0.1f}, {100, 0.9f}});
    curve.SetValue(0.42f);
    curve.SetFlags(MIDICCCurve::kSingleValue);
    EXPECT_FLOAT_EQ(curve.GetValueAt(50), 0.42f);
    curve.RemoveAllPoints();
    EXPECT_FLOAT_EQ(curve.GetValueAt(50), 0.42f);
}

TEST(MIDICCCurve, DamagedTensionNeverGivesANonFiniteValue)
{
    for (float tension : {0.0f, -1.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()})
    {
        for (uint8_t shape : {0, 1, 6})
        {
            const MIDICCCurve curve = Segment(shape, tension);
            for (int32_t tick : {0, 1, 50, 99, 100})
                EXPECT_TRUE(std::isfinite(curve.GetValueAt(tick)))
                    << "shape " << int(shape) << " tension " << tension << " tick " << tick;
        }
    }
}

TEST(MIDICCCurve, InterpolateClampsItsIndices)
{
    const MIDICCCurve curve = MakePointCurve({{0, 0.0f}, {100, 1.0f}});
    EXPECT_FLOAT_EQ(curve.Interpolate(0, 50), 0.5f);
    EXPECT_FLOAT_EQ(curve.Interpolate(-5, 50), 0.0f); // both ends clamp to the first point
    EXPECT_FLOAT_EQ(curve.Interpolate(1, 50), 1.0f);  // last point paired with itself
    EXPECT_FLOAT_EQ(curve.Interpolate(7, 50), 1.0f);
    const MIDICCCurve empty(midicc::kVolume);
    EXPECT_FLOAT_EQ(empty.Interpolate(0, 50), 0.0f);
}

TEST(MIDICCCurve, BellFunction)
{
    EXPECT_FLOAT_EQ(curveshape::Bell(0.0f), 1.0f);
    EXPECT_NEAR(curveshape::Bell(-1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(curveshape::Bell(1.0f), 0.0f, 1e-6f); // the last entry repeats the first
    EXPECT_FLOAT_EQ(curveshape::Bell(-1.001f), 0.0f);
    EXPECT_FLOAT_EQ(curveshape::Bell(1.001f), 0.0f);
    EXPECT_FLOAT_EQ(curveshape::Bell(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_FLOAT_EQ(curveshape::Bell(0.5f), curveshape::Bell(-0.5f));
}

TEST(MIDICCCurve, FindIndexAndFindSegment)
{
    // Points at 10, 20, 20, 30.
    const MIDICCCurve curve = MakePointCurve({{10, 0.1f}, {20, 0.2f}, {20, 0.3f}, {30, 0.4f}});
    struct Case
    {
        int32_t tick;
        int index;
        bool indexBetween;
        int segment;
        bool segmentBetween;
    };
    const Case cases[] = {
        {5, -1, false, 0, false},  {10, 0, false, 0, true}, {15, 0, true, 0, true},
        {20, 2, false, 2, true},   {25, 2, true, 2, true},  {30, 3, false, 3, false},
        {31, -1, false, 3, false},
    };
    for (const Case& c : cases)
    {
        bool between = !c.indexBetween;
        EXPECT_EQ(curve.FindIndex(c.tick, &between), c.index) << "tick " << c.tick;
        EXPECT_EQ(between, c.indexBetween) << "tick " << c.tick;
        between = !c.segmentBetween;
        EXPECT_EQ(curve.FindSegment(c.tick, &between), c.segment) << "tick " << c.tick;
        EXPECT_EQ(between, c.segmentBetween) << "tick " << c.tick;
    }

    const MIDICCCurve empty(midicc::kVolume);
    bool between = true;
    EXPECT_EQ(empty.FindIndex(0, &between), -1);
    EXPECT_EQ(empty.FindSegment(0, &between), -1);

    const MIDICCCurve single = MakePointCurve({{50, 0.5f}});
    EXPECT_EQ(single.FindSegment(49, &between), 0);
    EXPECT_EQ(single.FindSegment(50, &between), 1);
    EXPECT_EQ(single.FindSegment(60, &between), 1);
    EXPECT_EQ(single.FindIndex(50, &between), 0);
    EXPECT_EQ(single.FindIndex(51, &between), -1);
}

TEST(MIDICCCurve, InsertionKeepsTickOrderAndOrderOfArrival)
{
    MIDICCCurve curve(midicc::kVolume);
    EXPECT_EQ(curve.AddPoint(100, 0.1f), 0);
    EXPECT_EQ(curve.AddPoint(100, 0.2f), 1);
    EXPECT_EQ(curve.AddPoint(0, 0.3f), 0);
    EXPECT_EQ(curve.AddPoint(200, 0.4f), 3);
    // A third point at a tick that holds two goes after both.
    EXPECT_EQ(curve.AddPoint(100, 0.5f), 3);
    MIDICCPoint whole;
    whole.tick = 150;
    whole.value = 0.6f;
    whole.shape = 4;
    whole.flags = MIDICCPoint::kSelected;
    EXPECT_EQ(curve.InsertPoint(whole), 4);
    EXPECT_EQ(Values(curve), (std::vector<float>{0.3f, 0.1f, 0.2f, 0.5f, 0.6f, 0.4f}));
    EXPECT_EQ(curve.PointAt(4).shape, 4);
    EXPECT_TRUE(curve.PointAt(4).IsSelected());
    EXPECT_EQ(curve.GetLastTick(), 200);
    EXPECT_EQ(MIDICCCurve(midicc::kVolume).GetLastTick(), 0);
}

TEST(MIDICCCurve, NotePointsCarryTheirBinding)
{
    MIDICCCurve curve(midicc::kNoteOnVelocity);
    auto* list = reinterpret_cast<PhraseNoteList*>(0x1000);
    curve.AddNotePoint(256, 0.5f, true, list, nullptr, -12);
    curve.AddNotePoint(0, 0.7f, false, nullptr, nullptr, 0);
    const MIDICCPoint& bound = curve.PointAt(1);
    EXPECT_EQ(bound.tick, 256);
    EXPECT_EQ(bound.flags, MIDICCPoint::kSelected);
    EXPECT_EQ(bound.noteList, list);
    EXPECT_EQ(bound.note, nullptr);
    EXPECT_EQ(bound.noteTickOffset, -12);
    EXPECT_FLOAT_EQ(bound.tension, 1.0f);
    EXPECT_EQ(bound.shape, 0);
    EXPECT_EQ(curve.PointAt(0).flags, 0);
}

TEST(MIDICCCurve, PointChangesInvalidateTheRenderCache)
{
    MIDICCCurve curve(midicc::kVolume);
    EXPECT_FALSE(curve.IsRenderCacheValid());
    curve.AddPoint(0, 0.5f);
    EXPECT_FALSE(curve.IsRenderCacheValid());
}

TEST(MIDICCCurve, NewCurveDefaultsByController)
{
    struct Case
    {
        uint8_t controller;
        uint8_t density;
        float value;
    };
    const Case cases[] = {
        {midicc::kVolume, ccdensity::kAutomaticLow, 1.0f},
        {midicc::kBalance, ccdensity::kAutomaticLow, 0.5f},
        {midicc::kPan, ccdensity::kAutomaticLow, 0.5f},
        {midicc::kPitchBend, ccdensity::kAutomaticLow, 0.5f},
        {63, ccdensity::kAutomaticLow, 1.0f},
        {64, ccdensity::kIndividualEvents, 1.0f},
        {69, ccdensity::kIndividualEvents, 1.0f},
        {70, ccdensity::kAutomaticLow, 1.0f},
        {midicc::kNoteOnVelocity, ccdensity::kFixedPositions, 1.0f},
        {252, ccdensity::kAutomaticLow, 1.0f},
        {253, ccdensity::kAutomaticHigh, 1.0f},
        {midicc::kNone, ccdensity::kAutomaticLow, 1.0f},
    };
    for (const Case& c : cases)
    {
        const MIDICCCurve curve(c.controller);
        EXPECT_EQ(curve.Controller(), c.controller);
        EXPECT_EQ(curve.Density(), c.density) << int(c.controller);
        EXPECT_FLOAT_EQ(curve.Value(), c.value) << int(c.controller);
        EXPECT_EQ(curve.Channel(), 1);
        EXPECT_EQ(curve.Flags(), 0);
        EXPECT_EQ(curve.StoredSetting(), 100);
        EXPECT_EQ(curve.EditorTickOffset(), 0);
        EXPECT_EQ(curve.CountPoints(), 0);
        EXPECT_EQ(curve.ReferenceCount(), 1);
    }
}

TEST(MIDICCCurve, DefaultDensityFollowsTheEditorsChoice)
{
    MIDICCCurve::SetDefaultDensity(ccdensity::kGrid32Ticks);
    EXPECT_EQ(MIDICCCurve(midicc::kPan).Density(), ccdensity::kGrid32Ticks);
    EXPECT_EQ(MIDICCCurve(64).Density(), ccdensity::kIndividualEvents);
    MIDICCCurve::SetDefaultDensity(ccdensity::kAutomaticLow);
    EXPECT_EQ(MIDICCCurve(midicc::kPan).Density(), ccdensity::kAutomaticLow);
}

TEST(MIDICCCurve, CopiesAreDeepAndIndependent)
{
    MIDICCCurve source = MakePointCurve({{0, 0.1f, 2.0f, 1}, {100, 0.9f}});
    source.SetDensity(3);
    source.SetChannel(9);
    source.SetEditorTickOffset(4096);
    source.SetFlags(MIDICCCurve::kShown | MIDICCCurve::kResend);
    source.SetValue(0.25f);
    source.SetStoredSetting(7);
    source.AddReference();

    MIDICCCurve copy(source);
    EXPECT_EQ(copy.Controller(), midicc::kVolume);
    EXPECT_EQ(copy.Density(), 3);
    EXPECT_EQ(copy.Channel(), 9);
    EXPECT_EQ(copy.EditorTickOffset(), 4096);
    EXPECT_EQ(copy.Flags(), MIDICCCurve::kShown | MIDICCCurve::kResend);
    EXPECT_FLOAT_EQ(copy.Value(), 0.25f);
    EXPECT_EQ(copy.StoredSetting(), 7); // saved with the curve, so a copy must keep it
    EXPECT_EQ(copy.ReferenceCount(), 1);
    ASSERT_EQ(copy.CountPoints(), 2);
    EXPECT_FLOAT_EQ(copy.PointAt(0).tension, 2.0f);
    EXPECT_EQ(copy.PointAt(0).shape, 1);

    copy.MutablePointAt(0)->value = 0.5f;
    copy.AddPoint(50, 0.3f);
    EXPECT_FLOAT_EQ(source.PointAt(0).value, 0.1f);
    EXPECT_EQ(source.CountPoints(), 2);

    MIDICCCurve assigned(midicc::kPitchBend);
    assigned.SetStoredSetting(55);
    assigned = source;
    EXPECT_EQ(assigned.Controller(), midicc::kVolume);
    EXPECT_EQ(assigned.StoredSetting(), 7);
    EXPECT_EQ(assigned.CountPoints(), 2);
    assigned.RemoveAllPoints();
    EXPECT_EQ(source.CountPoints(), 2);
    source.ReleaseReference();
    EXPECT_EQ(source.ReferenceCount(), 1);
}

TEST(MIDICCCurve, ReleasingTheLastReferenceDestroysTheCurve)
{
    auto* curve = new MIDICCCurve(midicc::kVolume);
    curve->AddReference();
    curve->ReleaseReference();
    EXPECT_EQ(curve->ReferenceCount(), 1);
    curve->ReleaseReference(); // the leak checker of the sanitizer build sees the delete
}

TEST(MIDICCCurve, NormalizeRemovesRedundantPointsByDensity)
{
    struct Case
    {
        const char* label;
        uint8_t density;
        std::vector<P> points;
        bool removed;
        std::vector<float> kept;
    };
    const Case cases[] = {
        {"curve: nothing shared",
         ccdensity::kAutomaticLow,
         {{0, 0.1f}, {10, 0.1f}, {20, 0.1f}},
         false,
         {0.1f, 0.1f, 0.1f}},
        {"curve: same tick same value",
         ccdensity::kAutomaticLow,
         {{0, 0.1f}, {10, 0.5f}, {10, 0.5f}},
         true,
         {0.1f, 0.5f}},
        {"curve: vertical step stays",
         ccdensity::kAutomaticLow,
         {{10, 0.2f}, {10, 0.7f}},
         false,
         {0.2f, 0.7f}},
        {"curve: run of three keeps the ends",
         2,
         {{10, 0.2f}, {10, 0.9f}, {10, 0.7f}, {20, 0.1f}},
         true,
         {0.2f, 0.7f, 0.1f}},
        {"curve: run back to its start value",
         ccdensity::kAutomaticHigh,
         {{10, 0.2f}, {10, 0.9f}, {10, 0.2f}},
         true,
         {0.2f}},
        {"individual: lower value goes",
         ccdensity::kIndividualEvents,
         {{10, 0.2f}, {10, 0.9f}, {20, 0.3f}},
         true,
         {0.9f, 0.3f}},
        {"individual: later of equals goes",
         ccdensity::kIndividualEvents,
         {{10, 0.4f}, {10, 0.4f}},
         true,
         {0.4f}},
        {"individual: run of four",
         ccdensity::kIndividualEvents,
         {{10, 0.4f}, {10, 0.6f}, {10, 0.1f}, {10, 0.6f}},
         true,
         {0.6f}},
        {"fixed positions: untouched",
         ccdensity::kFixedPositions,
         {{10, 0.4f}, {10, 0.4f}},
         false,
         {0.4f, 0.4f}},
    };
    for (const Case& c : cases)
    {
        MIDICCCurve curve(midicc::kVolume);
        curve.SetDensity(c.density);
        for (const P& p : c.points)
            curve.AddPoint(p.tick, p.value);
        EXPECT_EQ(curve.Normalize(), c.removed) << c.label;
        EXPECT_EQ(Values(curve), c.kept) << c.label;
    }
}

TEST(MIDICCCurve, NormalizeKeepsTheSelectionOfIndividualEvents)
{
    MIDICCCurve curve(64);
    curve.AddPoint(10, 0.9f);
    MIDICCPoint selected;
    selected.tick = 10;
    selected.value = 0.2f;
    selected.flags = MIDICCPoint::kSelected;
    curve.InsertPoint(selected);
    ASSERT_TRUE(curve.Normalize());
    ASSERT_EQ(curve.CountPoints(), 1);
    EXPECT_FLOAT_EQ(curve.PointAt(0).value, 0.9f);
    EXPECT_TRUE(curve.PointAt(0).IsSelected());
}
} // namespace
