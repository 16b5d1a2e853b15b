// The value mapping of controller lanes as tables: screen height to value and back with clamping, and the
// value texts of each controller kind (7-bit, 14-bit, pitch bend, a plain-number envelope such as tempo).
#include "editor/timeline/ControllerValueScale.h"

#include "model/curves/MIDICCCurve.h"

#include <gtest/gtest.h>

namespace controller_value_scale_test
{

using namespace controller_value;

TEST(ControllerValueScale, ScreenAndValueMapBothWaysAndClamp)
{
    struct Case
    {
        const char* kind;
        ControllerValueScale scale;
        float y;
        float value;       // ValueAtY(y)
        float clamped;     // held to the range
        float yForClamped; // the row the clamped value is drawn at
    };
    // A 100-pixel lane from y 20 to 120 for a controller (0 to 1), and a tempo envelope of 20 to 300 BPM.
    const ControllerValueScale lane{20, 120, 0, 1};
    const ControllerValueScale tempo{20, 120, 20, 300};
    const Case cases[] = {
        {"bottom edge", lane, 120, 0.0f, 0.0f, 120},    {"top edge", lane, 20, 1.0f, 1.0f, 20},
        {"middle", lane, 70, 0.5f, 0.5f, 70},           {"below the lane", lane, 140, -0.2f, 0.0f, 120},
        {"above the lane", lane, 0, 1.2f, 1.0f, 20},    {"tempo 160", tempo, 70, 160.0f, 160.0f, 70},
        {"tempo above", tempo, 10, 328.0f, 300.0f, 20}, {"tempo below", tempo, 130, -8.0f, 20.0f, 120},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_NEAR(c.scale.ValueAtY(c.y), c.value, 1e-4);
        EXPECT_NEAR(c.scale.ClampedValueAtY(c.y), c.clamped, 1e-4);
        EXPECT_EQ(c.scale.YForValue(c.scale.ClampedValueAtY(c.y)), c.yForClamped);
    }
    // Rows are floor(bottom - height + 0.5): 2.5 pixels up lands on row 8, 2.6 on row 7.
    const ControllerValueScale small{0, 10, 0, 1};
    EXPECT_EQ(small.YForValue(0.25f), 8.0f);
    EXPECT_EQ(small.YForValue(0.26f), 7.0f);
}

TEST(ControllerValueScale, ValueTextsPerControllerKind)
{
    struct Case
    {
        int controller;
        float value;
        uint32_t raw;
        float percent;
    };
    const Case cases[] = {
        // CC 64 is a plain 7-bit controller; CC 7 and CC 1 pair with CC 39 and CC 33: 14-bit.
        {midicc::kHoldPedal, 0.0f, 0, 0.0f},       {midicc::kHoldPedal, 0.5f, 63, 50.0f},
        {midicc::kHoldPedal, 1.0f, 127, 100.0f},   {midicc::kHoldPedal, 1.5f, 127, 150.0f},
        {midicc::kVolume, 1.0f, 16383, 100.0f},    {midicc::kModulation, 0.5f, 8191, 50.0f},
        {midicc::kPitchBend, 0.5f, 8191, 0.0f},    {midicc::kPitchBend, 0.0f, 0, -100.0f},
        {midicc::kPitchBend, 1.0f, 16383, 100.0f}, {91, 0.75f, 95, 75.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.controller << " at " << c.value);
        EXPECT_EQ(RawValue(c.controller, c.value), c.raw);
        EXPECT_NEAR(Percent(c.controller, c.value), c.percent, 1e-3);
    }
    EXPECT_EQ(RawMaximum(midicc::kPitchBend), 16383u);
    EXPECT_EQ(RawMaximum(midicc::kHoldPedal), 127u);
    EXPECT_EQ(RawMaximum(midicc::kVolume), 16383u);
}

TEST(ControllerValueScale, PitchBendIsSignedAroundTheCentre)
{
    const struct
    {
        float value;
        int32_t amount;
    } cases[] = {{0.5f, 0}, {0.0f, -8192}, {1.0f, 8191}, {0.75f, 4096}, {-1.0f, -8192}, {2.0f, 8191}};
    for (const auto& c : cases)
        EXPECT_EQ(PitchBendAmount(c.value), c.amount) << c.value;
    for (int32_t amount : {-8192, -1, 0, 1, 4096, 8191})
        EXPECT_EQ(PitchBendAmount(ValueFromPitchBend(amount)), amount);
    EXPECT_EQ(PitchBendAmount(ValueFromPitchBend(20000)), 8191);
}

TEST(ControllerValueScale, TypedPercentagesAreClampedPerKind)
{
    bool clamped = false;
    EXPECT_FLOAT_EQ(ValueFromPercent(midicc::kVolume, 150, &clamped), 1.0f);
    EXPECT_TRUE(clamped);
    EXPECT_FLOAT_EQ(ValueFromPercent(midicc::kPitchBend, -20, &clamped), 0.4f);
    EXPECT_FALSE(clamped);
    EXPECT_FLOAT_EQ(ValueFromPercent(midicc::kPitchBend, -150, &clamped), 0.0f);
    EXPECT_TRUE(clamped);
    EXPECT_FLOAT_EQ(ValueFromPercent(midicc::kVolume, -5, &clamped), 0.0f);
    EXPECT_TRUE(clamped);
}

TEST(ControllerValueScale, BytePartsOfFourteenBitValuesKeepTheOtherPart)
{
    const float value = From14Bit(0x1234); // MSB 0x24, LSB 0x34
    EXPECT_EQ(MSBOf(value), 36u);          // the 7-bit reading: value x 127
    EXPECT_EQ(LSBOf(value), 0x34u);
    const float newMSB = WithMSB(value, 0x10, true);
    EXPECT_EQ(RawValue(midicc::kPitchBend, newMSB), (0x10u << 7) | 0x34u);
    const float newLSB = WithLSB(value, 0x01);
    EXPECT_EQ(RawValue(midicc::kPitchBend, newLSB), 0x1200u | 0x01u);
    EXPECT_FLOAT_EQ(WithMSB(value, 127, false), 1.0f);
    EXPECT_FLOAT_EQ(WithMSB(value, 300, false), 1.0f);
}
} // namespace controller_value_scale_test
