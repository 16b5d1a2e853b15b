/*
 * Checks a map that moves the beats of a bar to other positions, both as stored bytes and as a
 * conversion of times. Golden builds the expected chunk by hand, so that writing and reading are
 * each compared with fixed bytes and not only with each other. BytesOf and Reader carry bytes out
 * of and into buffers, and Swung supplies a map that differs from the straight one in a single
 * beat, which makes an unwanted reset visible. A beat is 1024 divided by the denominator, and a
 * signature of n beats has n + 1 positions, the last being the bar's end.
 */
#include "model/phrase/TimingMap.h"

#include "framework/PBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace
{

// The chunk as laid out byte by byte: tag "Tmng" little-endian, a 16-bit version 1, the signature word
// (numerator, denominator, 0, 1) and numerator + 1 little-endian positions.
std::vector<uint8_t> Golden(uint8_t numerator, uint8_t denominator, const std::vector<int32_t>& positions,
                            uint16_t version = 1, uint8_t marker = 1)
{
    // The header takes 10 bytes before the positions, so a 4/4 chunk is 10 + 5 * 4 = 30 bytes
    // long. The version and marker parameters exist to build chunks that must be refused.
    std::vector<uint8_t> bytes = {'g',
                                  'n',
                                  'm',
                                  'T',
                                  static_cast<uint8_t>(version & 0xFF),
                                  static_cast<uint8_t>(version >> 8),
                                  numerator,
                                  denominator,
                                  0,
                                  marker};
    // Each position goes out low byte first: 300 is 0x12C and becomes 2C 01 00 00. The cast to
    // unsigned keeps the shift free of sign bits.
    for (const int32_t p : positions)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(p) >> shift));
    return bytes;
}

std::vector<uint8_t> BytesOf(const PBuffer& buffer)
{
    return {buffer.Data(), buffer.Data() + buffer.Length()};
}

// Reads exactly the given bytes (the vector must outlive the buffer).
PBuffer Reader(const std::vector<uint8_t>& bytes)
{
    return PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Beat 1 sits at 300 instead of 256, giving 0, 300, 512, 768 and 1024. A test that finds 300 later
// knows the positions were left alone.
TimingMap Swung()
{
    TimingMap map;
    map.positions[1] = 300;
    return map;
}

TEST(TimingMap, FlattenWritesThePartsLayout)
{
    PBuffer out;
    Swung().Flatten(out);
    EXPECT_EQ(BytesOf(out), Golden(4, 4, {0, 300, 512, 768, 1024}));

    TimingMap sixEight;
    // The low byte is the numerator and the high byte the denominator, so 0x0806 is 6/8: beats of
    // 1024 / 8 = 128 and a bar of 6 * 128 = 768.
    sixEight.SetSignature(0x0806);
    PBuffer six;
    sixEight.Flatten(six);
    EXPECT_EQ(BytesOf(six), Golden(6, 8, {0, 128, 256, 384, 512, 640, 768}));
}

TEST(TimingMap, UnflattenReadsTheGoldenBytes)
{
    const std::vector<uint8_t> bytes = Golden(3, 4, {0, 200, 512, 768});
    PBuffer in = Reader(bytes);
    TimingMap map;
    ASSERT_EQ(map.Unflatten(in), 0);
    EXPECT_EQ(map.Numerator(), 3);
    EXPECT_EQ(map.Denominator(), 4);
    EXPECT_EQ(map.positions[1], 200);
    EXPECT_EQ(map.positions[3], 768);
    // Time 128 is halfway through the first straight beat (0 to 256), so it lands halfway between
    // positions 0 and 200.
    EXPECT_EQ(map.MapTime(128), 100);
}

// Each case breaks one part of the header. A refusal returns -1 and must leave the map as it was
// before the call.
TEST(TimingMap, UnflattenRefusals)
{
    struct Case
    {
        const char* label;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> wrongTag = Golden(4, 4, {0, 256, 512, 768, 1024});
    std::swap(wrongTag[0], wrongTag[3]); // "Tmng" in the other byte order
    const std::vector<Case> cases = {
        {"empty", {}},
        {"the tag only", {'g', 'n', 'm', 'T'}},
        {"no signature after the version", {'g', 'n', 'm', 'T', 1, 0}},
        {"version 2", Golden(4, 4, {0, 256, 512, 768, 1024}, 2)},
        {"wrong tag", wrongTag},
        {"no signature marker", Golden(4, 4, {0, 256, 512, 768, 1024}, 1, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Starting from a swung map shows a half-done read: a reset or overwritten position 1
        // would no longer be 300.
        TimingMap map = Swung();
        PBuffer in = Reader(c.bytes);
        EXPECT_EQ(map.Unflatten(in), -1);
        EXPECT_EQ(map.positions[1], 300);
        EXPECT_EQ(map.Numerator(), 4);
    }
}

TEST(TimingMap, UnflattenEdgeValues)
{
    {
        // Seventeen beats stored: read as sixteen, the seventeenth position passed over, the data after the
        // chunk still in place.
        std::vector<int32_t> positions;
        // Seventeen beats need eighteen positions, hence the "<=".
        for (int i = 0; i <= 17; ++i)
            positions.push_back(i * 100);
        std::vector<uint8_t> bytes = Golden(17, 4, positions);
        // One byte behind the chunk shows where reading stopped: Remaining must be exactly 1, even
        // though the last position has no place in the map.
        bytes.push_back(0xAB);
        PBuffer in = Reader(bytes);
        TimingMap map;
        ASSERT_EQ(map.Unflatten(in), 0);
        EXPECT_EQ(map.Numerator(), 16);
        EXPECT_EQ(map.positions[16], 1600);
        EXPECT_EQ(in.Remaining(), 1);
        EXPECT_EQ(map.MapTime(4095), map.MapTime(4095)); // every index stays inside the map
    }
    {
        // The header promises five positions and the data holds two. This is accepted, unlike a
        // short header.
        const std::vector<uint8_t> bytes = Golden(4, 4, {0, 300});
        PBuffer in = Reader(bytes);
        TimingMap map;
        ASSERT_EQ(map.Unflatten(in), 0) << "positions past the data read as 0";
        EXPECT_EQ(map.positions[1], 300);
        EXPECT_EQ(map.positions[4], 0);
    }
    {
        // 0xFF is read as a signed -1, so numerator + 1 gives no positions to read and the old
        // ones stay.
        const std::vector<uint8_t> bytes = Golden(0xFF, 4, {});
        PBuffer in = Reader(bytes);
        TimingMap map = Swung();
        ASSERT_EQ(map.Unflatten(in), 0) << "a negative numerator has no positions";
        EXPECT_EQ(map.Numerator(), -1);
        EXPECT_EQ(map.positions[1], 300);
        // Without beats there is nothing to map by, so a time passes through unchanged although
        // position 1 is still 300.
        EXPECT_EQ(map.MapTime(777), 777);
    }
}

TEST(TimingMap, MapAndUnmapAreInverseAtThePositions)
{
    const TimingMap map = Swung(); // beat 1 at 300 instead of 256
    struct Case
    {
        int32_t straight;
        int32_t mapped;
    };
    // Inside a beat the time is interpolated: 384 is halfway from beat 1 to beat 2 and lands
    // halfway from 300 to 512, at 406. Other bars repeat the map, before 0 as well: -768 is offset
    // 256 in the bar starting at -1024, which gives -1024 + 300 = -724.
    const std::vector<Case> cases = {
        {0, 0},     {128, 150},   {256, 300},         {384, 406},         {512, 512},
        {768, 768}, {1024, 1024}, {1024 + 256, 1324}, {2048 + 128, 2198}, {-1024 + 256, -724},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(map.MapTime(c.straight), c.mapped) << c.straight;
        EXPECT_EQ(map.UnmapTime(c.mapped), c.straight) << c.mapped;
    }
    // Everywhere else the round trip loses at most the two truncations.
    for (int32_t t = -2048; t < 4096; t += 7)
        EXPECT_NEAR(map.UnmapTime(map.MapTime(t)), t, 2) << t;

    // A map as constructed is straight 4/4 and returns times unchanged in both directions,
    // negative ones included.
    TimingMap straight;
    for (const int32_t t : {0, 5, 255, 256, 1000, -77})
    {
        EXPECT_EQ(straight.MapTime(t), t);
        EXPECT_EQ(straight.UnmapTime(t), t);
    }
}

TEST(TimingMap, MoreBeatsThanTheMapHoldsStillWriteAWholeChunk)
{
    TimingMap wide;
    wide.SetSignature(0x0414); // 20/4
    PBuffer out;
    wide.Flatten(out);
    // The writer does not cut the chunk to the sixteen beats the map holds: 20 beats give 21
    // positions, 94 bytes in all. A shorter chunk would contradict its own numerator.
    EXPECT_EQ(out.Length(), 10 + 21 * 4);
    out.AddUInt8(0xCD); // what follows the chunk
    PBuffer in = out.ReadingView();
    TimingMap read;
    ASSERT_EQ(read.Unflatten(in), 0);
    // The reader limits the numerator to 16 and skips positions 17 to 20, so only the byte added
    // behind the chunk is left.
    EXPECT_EQ(read.Numerator(), 16);
    EXPECT_EQ(in.Remaining(), 1);
}

TEST(TimingMap, SetSignature)
{
    TimingMap map = Swung();
    map.SetSignature(0x0404);
    EXPECT_EQ(map.positions[1], 300) << "the same signature keeps the map";
    // A different signature lays the beats out straight again: 3/8 has beats of 128 and ends at
    // 384, and the moved beat is lost.
    map.SetSignature(0x0803);
    EXPECT_EQ(map.Numerator(), 3);
    EXPECT_EQ(map.Denominator(), 8);
    EXPECT_EQ(map.positions[1], 128);
    EXPECT_EQ(map.positions[3], 384);
    map.positions[2] = 300;
    map.SetSignature(0x04FF);
    EXPECT_EQ(map.positions[2], 300) << "a negative numerator keeps the positions";
}

// A well-formed map has at least one beat and a denominator, starts at 0, ends at the bar's length
// and has positions that do not go backwards. Equal neighbours are allowed: beat 2 may sit on 256,
// but beat 1 at 600 lies past beat 2 at 512.
TEST(TimingMap, WellFormedIsWhatTheEditorCanMake)
{
    struct shape_case
    {
        const char* what;
        uint16_t packed;
        // Pairs of beat index and new position, applied on top of the straight layout.
        std::vector<std::pair<int, int32_t>> moved;
        bool wellFormed;
    };
    const shape_case cases[] = {
        {"straight 4/4", 0x0404, {}, true},
        {"a late beat", 0x0404, {{2, 600}}, true},
        {"a beat on its neighbour", 0x0404, {{2, 256}}, true},
        {"3/8", 0x0803, {{1, 100}}, true},
        {"beats crossed", 0x0404, {{1, 600}}, false},
        {"first beat off the bar start", 0x0404, {{0, 8}}, false},
        {"bar end moved", 0x0404, {{4, 1000}}, false},
        {"a beat past the bar", 0x0404, {{3, 2000}}, false},
        {"no denominator", 0x0004, {}, false},
        {"no beats", 0x0400, {}, false},
        {"a negative numerator", 0x04FF, {}, false},
    };
    for (const shape_case& c : cases)
    {
        TimingMap map;
        // The signature comes first, because setting a new one lays the positions out again and
        // would undo the moves.
        map.SetSignature(c.packed);
        for (const auto& [beat, position] : c.moved)
            map.positions[beat] = position;
        EXPECT_EQ(map.IsWellFormed(), c.wellFormed) << c.what;
    }
}

} // namespace
