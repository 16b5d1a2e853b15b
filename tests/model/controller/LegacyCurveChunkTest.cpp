/*
 * Builds old curve chunks byte by byte, reads them with UnflattenLegacyCurve and checks the curve
 * that results. The cases vary the controller and status bytes, the points and the optional
 * ending, while the rest of the header stays fixed. Stored values are scaled to the range 0 to 1,
 * and refused input gives -1.
 */
#include "ControllerTestSupport.h"

#include "model/controller/LegacyCurveChunk.h"
#include "model/curves/MIDICCCurve.h"

#include <gtest/gtest.h>

namespace legacy_curve_chunk_test
{

using namespace controller_test;

namespace
{
// An "mctr" chunk: tag (bytes "rtcm"), version byte, controller, status, 4 unused bytes, flags, the integer
// word, the points as {value, tick}, then the optional end word and default value.
Bytes LegacyCurve(uint8_t controller, uint8_t status, Bytes points, Bytes ending)
{
    // The fixed part is 25 bytes: the tag, the version byte and five words of 4 bytes. The 0xEE
    // filler would show up in a field if the reader took the unused word for one.
    return Concat({
        {0x72, 0x74, 0x63, 0x6D, 0x01},
        {controller, 0x00, 0x00, 0x00},
        {status, 0x00, 0x00, 0x00},
        {0xEE, 0xEE, 0xEE, 0xEE},
        {0x03, 0x00, 0x00, 0x00}, // flags: bits 0 and 1
        {0x2A, 0x00, 0x00, 0x00}, // integer word 42
        std::move(points),
        std::move(ending),
    });
}
} // namespace

TEST(LegacyCurveChunk, PitchBendFromAStatus)
{
    // 200 is above the controller numbers 0 to 127, so the status 0xE0 decides and makes this a
    // pitch bend curve.
    const Bytes stored = LegacyCurve(200, 0xE0,
                                     {0x01, 0x00, 0x00, 0x00,                          // one point
                                      0x00, 0x00, 0x00, 0x46, 0x80, 0x00, 0x00, 0x00}, // 8192.0 at tick 128
                                     {0x01, 0x00, 0x00, 0x00, 0x80, 0x46});            // default 16384.0
    MIDICCCurve curve(midicc::kNone);
    PBuffer in = View(stored);
    ASSERT_EQ(UnflattenLegacyCurve(curve, &in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(stored.size()));
    EXPECT_EQ(curve.Controller(), midicc::kPitchBend);
    EXPECT_EQ(curve.Density(), 128);
    EXPECT_EQ(curve.Flags() & 3, 3);
    EXPECT_EQ(curve.StoredSetting(), 42);
    ASSERT_EQ(curve.CountPoints(), 1);
    EXPECT_EQ(curve.PointAt(0).tick, 128);
    // 8192 of 16384 is a half. The tolerance leaves room for a divisor of 16383, which gives
    // 0.50003.
    EXPECT_NEAR(curve.PointAt(0).value, 0.5f, 0.001f);
    EXPECT_NEAR(curve.Value(), 1.0f, 0.001f);
}

TEST(LegacyCurveChunk, StatusesAndSevenBitValues)
{
    struct Case
    {
        uint8_t controller;
        uint8_t status;
        uint8_t expected;
    };
    // A controller up to 127 is kept, as 7 is here. Above that the status picks the kind, and
    // 0x90, which stands for neither pressure nor bend, ends as controller 1.
    constexpr Case kCases[] = {
        {7, 0xB0, 7},
        {130, 0xD0, midicc::kChannelAftertouch},
        {255, 0xA0, midicc::kKeyPressure},
        {128, 0x90, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(int(c.controller));
        const Bytes stored = LegacyCurve(
            c.controller, c.status, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x42, 0x00, 0x00, 0x00, 0x00},
            {}); // 127.0 at tick 0, no end word
        MIDICCCurve curve(midicc::kNone);
        PBuffer in = View(stored);
        ASSERT_EQ(UnflattenLegacyCurve(curve, &in), 0);
        EXPECT_EQ(curve.Controller(), c.expected);
        // These curves hold 7-bit values, so 127.0 is divided by 127 and gives 1, where pitch bend
        // uses the wider 14-bit range.
        EXPECT_NEAR(curve.PointAt(0).value, 1.0f, 1e-6f);
        EXPECT_EQ(curve.Value(), 1.0f);
    }
}

TEST(LegacyCurveChunk, Refused)
{
    // In order: no data, a tag without a version, an unsupported version, another tag, and a count
    // of 2147483647 points with no point behind it.
    const Bytes kCases[] = {
        {},
        {0x72, 0x74, 0x63, 0x6D},
        {0x72, 0x74, 0x63, 0x6D, 0x02},
        {0x76, 0x72, 0x63, 0x4D, 0x01},
        LegacyCurve(1, 0xB0, {0xFF, 0xFF, 0xFF, 0x7F}, {}),
    };
    for (const Bytes& bytes : kCases)
    {
        MIDICCCurve curve(midicc::kNone);
        PBuffer in = View(bytes);
        EXPECT_EQ(UnflattenLegacyCurve(curve, &in), -1);
        // A refusal may come after some bytes were taken, but the reader must not move past the
        // end of the data.
        EXPECT_LE(in.Length(), static_cast<int32_t>(bytes.size()));
    }
}
} // namespace legacy_curve_chunk_test
