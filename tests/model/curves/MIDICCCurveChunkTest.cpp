#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"

#include "framework/PBuffer.h"
#include "tests/support/BufferView.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The first count bytes in a block of exactly that size, so the sanitizer build sees any read past them.
Bytes Prefix(const Bytes& bytes, size_t count)
{
    return {bytes.begin(), bytes.begin() + count};
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Volume curve, density 5, channel 3, flags "shown", value 0.5, stored setting 100, two points:
// (0, 0.0, tension 2.0, S-curve) and (256, 1.0, tension 1.0, exponential). Written byte by byte from the
// record layout.
const Bytes kVolumeCurve = {
    0x76, 0x72, 0x63, 0x4D, // "Mcrv" as a little-endian integer
    0x01, 0x00, 0x00, 0x00, // version 1
    0x07,                   // controller
    0x05,                   // density
    0x03,                   // channel
    0x02,                   // flags
    0x00, 0x00, 0x00, 0x3F, // value 0.5
    0x64, 0x00, 0x00, 0x00, // stored setting 100
    0x02, 0x00, 0x00, 0x00, // 2 points
    0x00, 0x00, 0x00, 0x00, // point 0 tick 0          (offset 24)
    0x00, 0x00, 0x00, 0x00, //         value 0.0       (28)
    0x00, 0x00, 0x00, 0x40, //         tension 2.0     (32)
    0x01,                   //         shape 1         (36)
    0x00, 0x01, 0x00, 0x00, // point 1 tick 256        (37)
    0x00, 0x00, 0x80, 0x3F, //         value 1.0       (41)
    0x00, 0x00, 0x80, 0x3F, //         tension 1.0     (45)
    0x00,                   //         shape 0         (49)
    0x00, 0x00,             // terminator              (50 = 24 + 13 * 2)
};

// Pitch bend, density 128, channel 1, flags single value | resend, value 0.25, stored setting -7, no points.
const Bytes kPitchBendCurve = {
    0x76, 0x72, 0x63, 0x4D, 0x01, 0x00, 0x00, 0x00, //
    0x80, 0x80, 0x01, 0x05,                         // controller 128, density 128, channel 1, flags 0x05
    0x00, 0x00, 0x80, 0x3E,                         // value 0.25
    0xF9, 0xFF, 0xFF, 0xFF,                         // stored setting -7
    0x00, 0x00, 0x00, 0x00,                         // no points
    0x00, 0x00,                                     // terminator
};

const Bytes kListHeaderTwo = {
    0x73, 0x43, 0x43, 0x4D, // "MCCs" as a little-endian integer
    0x01, 0x00, 0x00, 0x00, // version 1
    0x02, 0x00, 0x00, 0x00, // 2 curves
};

void ExpectVolumeCurve(const MIDICCCurve& curve)
{
    EXPECT_EQ(curve.Controller(), 7);
    EXPECT_EQ(curve.Density(), 5);
    EXPECT_EQ(curve.Channel(), 3);
    EXPECT_EQ(curve.Flags(), MIDICCCurve::kShown);
    EXPECT_FLOAT_EQ(curve.Value(), 0.5f);
    EXPECT_EQ(curve.StoredSetting(), 100);
    ASSERT_EQ(curve.CountPoints(), 2);
    const MIDICCPoint& a = curve.PointAt(0);
    EXPECT_EQ(a.tick, 0);
    EXPECT_FLOAT_EQ(a.value, 0.0f);
    EXPECT_FLOAT_EQ(a.tension, 2.0f);
    EXPECT_EQ(a.shape, 1);
    const MIDICCPoint& b = curve.PointAt(1);
    EXPECT_EQ(b.tick, 256);
    EXPECT_FLOAT_EQ(b.value, 1.0f);
    EXPECT_FLOAT_EQ(b.tension, 1.0f);
    EXPECT_EQ(b.shape, 0);
}

TEST(MIDICCCurveChunk, GoldenCurveReadsAndWritesBackByteForByte)
{
    for (const Bytes* golden : {&kVolumeCurve, &kPitchBendCurve})
    {
        PBuffer in = View(*golden);
        MIDICCCurve curve(midicc::kNone);
        ASSERT_EQ(curve.Unflatten(&in), 0);
        EXPECT_TRUE(in.AtEnd());
        if (golden == &kVolumeCurve) ExpectVolumeCurve(curve);
        PBuffer out;
        curve.Flatten(&out);
        EXPECT_EQ(WrittenBytes(out), *golden);
    }

    PBuffer in = View(kPitchBendCurve);
    MIDICCCurve bend(midicc::kVolume);
    ASSERT_EQ(bend.Unflatten(&in), 0);
    EXPECT_EQ(bend.Controller(), midicc::kPitchBend);
    EXPECT_EQ(bend.Density(), 128);
    EXPECT_EQ(bend.Flags(), MIDICCCurve::kSingleValue | MIDICCCurve::kResend);
    EXPECT_FLOAT_EQ(bend.Value(), 0.25f);
    EXPECT_EQ(bend.StoredSetting(), -7);
    EXPECT_EQ(bend.CountPoints(), 0);
}

TEST(MIDICCCurveChunk, RoundTripKeepsEveryStoredField)
{
    MIDICCCurve curve(midicc::kChannelAftertouch);
    curve.SetDensity(17);
    curve.SetChannel(16);
    curve.SetFlags(MIDICCCurve::kShown | MIDICCCurve::kBypassed);
    curve.SetValue(0.125f);
    curve.SetStoredSetting(123456);
    curve.AddPoint(-64, 0.3f, 0.5f, 6);
    curve.AddPoint(1000, 0.7f, 3.0f, 2);
    curve.AddPoint(1000, 0.1f, 1.0f, 3);
    curve.AddNotePoint(2000, 0.9f, true, nullptr, nullptr, 5);

    PBuffer out;
    curve.Flatten(&out);
    EXPECT_EQ(out.Length(), 24 + 13 * 4 + 2);
    PBuffer in = out.ReadingView();
    MIDICCCurve back(midicc::kNone);
    back.SetEditorTickOffset(77);
    ASSERT_EQ(back.Unflatten(&in), 0);
    EXPECT_EQ(back.Controller(), midicc::kChannelAftertouch);
    EXPECT_EQ(back.Density(), 17);
    EXPECT_EQ(back.Channel(), 16);
    EXPECT_EQ(back.Flags(), MIDICCCurve::kShown | MIDICCCurve::kBypassed);
    EXPECT_FLOAT_EQ(back.Value(), 0.125f);
    EXPECT_EQ(back.StoredSetting(), 123456);
    EXPECT_EQ(back.EditorTickOffset(), 77); // not stored: kept from before
    ASSERT_EQ(back.CountPoints(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const MIDICCPoint& a = curve.PointAt(i);
        const MIDICCPoint& b = back.PointAt(i);
        EXPECT_EQ(b.tick, a.tick);
        EXPECT_EQ(b.value, a.value);
        EXPECT_EQ(b.tension, a.tension);
        EXPECT_EQ(b.shape, a.shape);
        EXPECT_EQ(b.flags, 0); // selection and binding are not stored
        EXPECT_EQ(b.noteTickOffset, 0);
        EXPECT_EQ(b.note, nullptr);
        EXPECT_EQ(b.noteList, nullptr);
    }
    PBuffer again;
    back.Flatten(&again);
    EXPECT_EQ(WrittenBytes(again), WrittenBytes(out));
}

TEST(MIDICCCurveChunk, RefusesAWrongOrMissingHeader)
{
    struct Case
    {
        const char* label;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"short tag", {0x76, 0x72, 0x63}},
        {"tag only", {0x76, 0x72, 0x63, 0x4D}},
        {"version cut short", {0x76, 0x72, 0x63, 0x4D, 0x01, 0x00}},
        {"version 2", {0x76, 0x72, 0x63, 0x4D, 0x02, 0x00, 0x00, 0x00, 0x07}},
        {"version 0", {0x76, 0x72, 0x63, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x07}},
        {"list tag", {0x73, 0x43, 0x43, 0x4D, 0x01, 0x00, 0x00, 0x00, 0x07}},
        {"big-endian tag", {0x4D, 0x63, 0x72, 0x76, 0x01, 0x00, 0x00, 0x00, 0x07}},
    };
    for (const Case& c : cases)
    {
        PBuffer in = View(c.bytes);
        MIDICCCurve curve(midicc::kPan);
        EXPECT_EQ(curve.Unflatten(&in), -1) << c.label;
        EXPECT_EQ(curve.Controller(), midicc::kPan) << c.label;
        EXPECT_FLOAT_EQ(curve.Value(), 0.5f) << c.label;
    }
}

TEST(MIDICCCurveChunk, EveryTruncationReadsZerosWithoutOverreading)
{
    for (size_t cut = 0; cut < kVolumeCurve.size(); ++cut)
    {
        const Bytes bytes = Prefix(kVolumeCurve, cut);
        PBuffer in = View(bytes);
        MIDICCCurve curve(midicc::kNone);
        const int32_t result = curve.Unflatten(&in);
        EXPECT_EQ(result, cut >= 8 ? 0 : -1) << "cut " << cut;
        EXPECT_LE(in.Length(), static_cast<int32_t>(cut));
    }

    struct Case
    {
        size_t cut;
        uint8_t channel;
        float value;
        int32_t storedSetting;
        int points;
        int32_t lastTick;
        float lastValue;
        float lastTension;
    };
    const Case cases[] = {
        {10, 0, 0.0f, 0, 0, 0, 0.0f, 0.0f},     // channel missing
        {15, 3, 0.0f, 0, 0, 0, 0.0f, 0.0f},     // value cut short
        {22, 3, 0.5f, 100, 0, 0, 0.0f, 0.0f},   // count cut short: no points
        {24, 3, 0.5f, 100, 0, 0, 0.0f, 0.0f},   // count present, no point bytes at all
        {30, 3, 0.5f, 100, 1, 0, 0.0f, 0.0f},   // point 0 cut inside its value
        {41, 3, 0.5f, 100, 2, 256, 0.0f, 0.0f}, // point 1 has only its tick
        {49, 3, 0.5f, 100, 2, 256, 1.0f, 1.0f}, // point 1 lacks its shape; no terminator
    };
    for (const Case& c : cases)
    {
        const Bytes bytes = Prefix(kVolumeCurve, c.cut);
        PBuffer in = View(bytes);
        MIDICCCurve curve(midicc::kNone);
        ASSERT_EQ(curve.Unflatten(&in), 0) << "cut " << c.cut;
        EXPECT_EQ(curve.Channel(), c.channel) << "cut " << c.cut;
        EXPECT_FLOAT_EQ(curve.Value(), c.value) << "cut " << c.cut;
        EXPECT_EQ(curve.StoredSetting(), c.storedSetting) << "cut " << c.cut;
        ASSERT_EQ(curve.CountPoints(), c.points) << "cut " << c.cut;
        if (c.points == 0) continue;
        const MIDICCPoint& last = curve.PointAt(c.points - 1);
        EXPECT_EQ(last.tick, c.lastTick) << "cut " << c.cut;
        EXPECT_FLOAT_EQ(last.value, c.lastValue) << "cut " << c.cut;
        EXPECT_FLOAT_EQ(last.tension, c.lastTension) << "cut " << c.cut;
        EXPECT_EQ(last.shape, 0) << "cut " << c.cut;
    }
}

Bytes CurveWithCount(int32_t count)
{
    Bytes bytes = Prefix(kVolumeCurve, 20);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i)));
    return bytes;
}

TEST(MIDICCCurveChunk, PointCountsAreBoundedByTheData)
{
    struct Case
    {
        const char* label;
        int32_t count;
        int32_t result;
    };
    const Case cases[] = {
        {"negative", -5, 0},
        {"most negative", INT32_MIN, 0},
        {"at the cap, no data", MIDICCCurve::kMaxStoredPoints, 0},
        {"above the cap", MIDICCCurve::kMaxStoredPoints + 1, -1},
        {"largest", INT32_MAX, -1},
    };
    for (const Case& c : cases)
    {
        Bytes bytes = CurveWithCount(c.count);
        PBuffer in = View(bytes);
        MIDICCCurve curve(midicc::kNone);
        EXPECT_EQ(curve.Unflatten(&in), c.result) << c.label;
        EXPECT_EQ(curve.CountPoints(), 0) << c.label;
    }

    // Three points claimed, one and a half present: the missing fields of the second read as zeros and no
    // third point is made from nothing.
    Bytes bytes = CurveWithCount(3);
    const Bytes points(kVolumeCurve.begin() + 24, kVolumeCurve.begin() + 24 + 13 + 6);
    bytes.insert(bytes.end(), points.begin(), points.end());
    PBuffer in = View(bytes);
    MIDICCCurve curve(midicc::kNone);
    ASSERT_EQ(curve.Unflatten(&in), 0);
    ASSERT_EQ(curve.CountPoints(), 2);
    EXPECT_EQ(curve.PointAt(1).tick, 256);
    EXPECT_FLOAT_EQ(curve.PointAt(1).value, 0.0f);
}

TEST(MIDICCCurveChunk, UnsortedStoredPointsAreSorted)
{
    // Points at 300, 100, 300: read back in tick order, the two at 300 in their stored order.
    Bytes bytes = CurveWithCount(3);
    const Bytes points = {
        0x2C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, // 300, 0.5
        0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x3F, 0x00, // 100, 0.25
        0x2C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, // 300, 1.0
        0x00, 0x00,
    };
    bytes.insert(bytes.end(), points.begin(), points.end());
    PBuffer in = View(bytes);
    MIDICCCurve curve(midicc::kNone);
    ASSERT_EQ(curve.Unflatten(&in), 0);
    ASSERT_EQ(curve.CountPoints(), 3);
    EXPECT_EQ(curve.PointAt(0).tick, 100);
    EXPECT_FLOAT_EQ(curve.PointAt(1).value, 0.5f);
    EXPECT_FLOAT_EQ(curve.PointAt(2).value, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetValueAt(300), 1.0f);
}

TEST(MIDICCCurveChunk, TerminatorIsSkippedOnlyWhenThere)
{
    // Without the terminator the next chunk's tag is left for its reader.
    const Bytes noTerminator = Prefix(kPitchBendCurve, kPitchBendCurve.size() - 2);
    const Bytes bytes = Join({noTerminator, kVolumeCurve});
    PBuffer in = View(bytes);
    MIDICCCurve first(midicc::kNone);
    ASSERT_EQ(first.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(noTerminator.size()));
    MIDICCCurve second(midicc::kNone);
    ASSERT_EQ(second.Unflatten(&in), 0);
    ExpectVolumeCurve(second);
}

// ---- "MCCs"

TEST(MIDICCCurveListChunk, GoldenListReadsAndWritesBackByteForByte)
{
    const Bytes golden = Join({kListHeaderTwo, kVolumeCurve, kPitchBendCurve});
    PBuffer in = View(golden);
    MIDICCCurveList list;
    list.AddCurve(midicc::kModulation, 1);
    ASSERT_EQ(list.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(list.CountCurves(), 2);
    ExpectVolumeCurve(*list.CurveAt(0));
    EXPECT_EQ(list.CurveAt(1)->Controller(), midicc::kPitchBend);
    EXPECT_EQ(list.CurveAt(1)->ReferenceCount(), 1);

    PBuffer out;
    list.Flatten(&out);
    EXPECT_EQ(WrittenBytes(out), golden);
}

TEST(MIDICCCurveListChunk, EmptyListAndMissingCount)
{
    const Bytes empty = {0x73, 0x43, 0x43, 0x4D, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    MIDICCCurveList list;
    PBuffer written;
    list.Flatten(&written);
    EXPECT_EQ(WrittenBytes(written), empty);

    for (size_t cut : {empty.size(), size_t{8}, size_t{10}})
    {
        const Bytes bytes = Prefix(empty, cut);
        PBuffer in = View(bytes);
        MIDICCCurveList target;
        target.AddCurve(midicc::kVolume, 1);
        ASSERT_EQ(target.Unflatten(&in), 0) << "cut " << cut;
        EXPECT_EQ(target.CountCurves(), 0) << "cut " << cut;
    }
}

TEST(MIDICCCurveListChunk, RefusedHeaderOrCountLeavesTheListAlone)
{
    struct Case
    {
        const char* label;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"tag only", {0x73, 0x43, 0x43, 0x4D}},
        {"version 2", {0x73, 0x43, 0x43, 0x4D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"curve tag", Prefix(kVolumeCurve, 12)},
        {"count beyond the data",
         Join({{0x73, 0x43, 0x43, 0x4D, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}, kVolumeCurve})},
        {"huge count", {0x73, 0x43, 0x43, 0x4D, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases)
    {
        PBuffer in = View(c.bytes);
        MIDICCCurveList list;
        list.AddCurve(midicc::kVolume, 4);
        EXPECT_EQ(list.Unflatten(&in), -1) << c.label;
        ASSERT_EQ(list.CountCurves(), 1) << c.label;
        EXPECT_EQ(list.CurveAt(0)->Channel(), 4) << c.label;
    }
}

TEST(MIDICCCurveListChunk, RefusedCurveKeepsTheCurvesBeforeIt)
{
    Bytes badCurve = kPitchBendCurve;
    badCurve[4] = 0x02; // version 2
    const Bytes bytes = Join({kListHeaderTwo, kVolumeCurve, badCurve});
    PBuffer in = View(bytes);
    MIDICCCurveList list;
    list.AddCurve(midicc::kPan, 1);
    EXPECT_EQ(list.Unflatten(&in), -1);
    ASSERT_EQ(list.CountCurves(), 1);
    ExpectVolumeCurve(*list.CurveAt(0));
}

TEST(MIDICCCurveListChunk, EveryTruncationIsSafe)
{
    const Bytes golden = Join({kListHeaderTwo, kVolumeCurve, kPitchBendCurve});
    for (size_t cut = 0; cut <= golden.size(); ++cut)
    {
        const Bytes bytes = Prefix(golden, cut);
        PBuffer in = View(bytes);
        MIDICCCurveList list;
        const int32_t result = list.Unflatten(&in);
        EXPECT_LE(in.Length(), static_cast<int32_t>(cut));
        if (cut == golden.size())
        {
            EXPECT_EQ(result, 0);
        }
        EXPECT_LE(list.CountCurves(), 2);
    }
}

TEST(MIDICCCurveListChunk, ListNestedInLargerDataLeavesTheCursorBehindIt)
{
    MIDICCCurveList list;
    list.AddCurve(midicc::kVolume, 2)->AddPoint(0, 0.5f);
    list.AddCurve(midicc::kNoteOnVelocity, 1)->AddPoint(96, 0.75f);
    PBuffer out;
    list.Flatten(&out);
    out.AddInt32(0x12345678);

    PBuffer in = out.ReadingView();
    MIDICCCurveList back;
    ASSERT_EQ(back.Unflatten(&in), 0);
    int32_t trailer = 0;
    ASSERT_TRUE(in.ReadInt32(&trailer));
    EXPECT_EQ(trailer, 0x12345678);
    ASSERT_EQ(back.CountCurves(), 2);
    EXPECT_EQ(back.CurveAt(0)->Channel(), 2);
    EXPECT_EQ(back.CurveAt(1)->Controller(), midicc::kNoteOnVelocity);
    EXPECT_FLOAT_EQ(back.CurveAt(1)->GetValueAt(96), 0.75f);
}
} // namespace
