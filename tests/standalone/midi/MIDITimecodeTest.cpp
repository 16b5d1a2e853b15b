#include "standalone/midi/MIDITimecode.h"

#include <gtest/gtest.h>

namespace
{

struct UnitsCase
{
    int64_t units;
    int32_t format;
    int32_t start;
    SMPTETime expected;
};

// 1:02:03 and 500 units is one frame and a part at every rate; the rate code rides in bits 5-6 of the hours.
const UnitsCase kUnitsCases[] = {
    {37230500, 24, 0, {0x01, 2, 3, 1, 19}},
    {37230500, 25, 0, {0x21, 2, 3, 1, 25}},
    {37230500, 29, 0, {0x41, 2, 3, 1, 49}},
    {37230500, 30, 0, {0x61, 2, 3, 1, 49}},
    // The last units of a second stay in its last frame.
    {9999, 24, 0, {0x00, 0, 0, 23, 97}},
    {9999, 25, 0, {0x20, 0, 0, 24, 99}},
    {9999, 30, 0, {0x60, 0, 0, 29, 93}},
    // The song start is added field by field, without carrying.
    {0, 24, 0x01000000, {0x01, 0, 0, 0, 0}},
    {0, 25, 0x01000000, {0x21, 0, 0, 0, 0}},
    {9999, 24, 0x00003B02, {0x00, 0, 59, 25, 97}},
    // An unknown rate is 24 fps.
    {37230500, 0, 0, {0x01, 2, 3, 1, 19}},
};

TEST(MIDITimecode, UnitsSplitAtEveryRateWithTheStartOffsetAndRateCode)
{
    for (const UnitsCase& c : kUnitsCases)
    {
        SCOPED_TRACE(testing::Message() << c.units << " units at " << c.format << " start " << c.start);
        EXPECT_EQ(UnitsToSMPTE(c.units, c.format, c.start), c.expected);
    }
}

struct BackCase
{
    uint8_t hours, minutes, seconds, frames, subframes;
    int32_t subframesPerFrame;
    int64_t expected;
};

const BackCase kBackCases[] = {
    {0x21, 0, 5, 0, 0, 100, 36050000},    // 25 fps
    {0x00, 59, 59, 10, 0, 100, 35994167}, // 24 fps, rounded
    {0x20, 0, 0, 1, 0, 100, 400},
    {0x40, 0, 0, 15, 50, 100, 5167}, // bit 6: 30 fps (29.97 counts as 30)
    {0x60, 0, 0, 15, 50, 100, 5167},
    {0x00, 0, 0, 0, 0, 100, 0},
    {0x00, 0, 0, 1, 50, 0, 417}, // no subframe scale: subframes are ignored
};

TEST(MIDITimecode, ReceivedTimesBackToUnitsTakeTheRateFromTheHoursByte)
{
    for (const BackCase& c : kBackCases)
    {
        SCOPED_TRACE(testing::Message() << int(c.hours) << ":" << int(c.minutes) << ":" << int(c.seconds)
                                        << ":" << int(c.frames) << "." << int(c.subframes));
        EXPECT_EQ(SMPTEToUnits(c.hours, c.minutes, c.seconds, c.frames, c.subframes, c.subframesPerFrame),
                  c.expected);
    }
}

} // namespace
