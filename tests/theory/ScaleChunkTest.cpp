#include "theory/Scale.h"

#include "framework/PBuffer.h"

#include "TheoryTestSupport.h"
#include "tests/support/BufferView.h"

#include <gtest/gtest.h>

#include <string>

namespace scale_chunk_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.String());
}

std::vector<uint8_t> Flattened(const Scale& scale)
{
    PBuffer out;
    EXPECT_EQ(scale.Flatten(&out), 0);
    return WrittenBytes(out);
}

TEST(ScaleChunk, GoldenFixturesReadBackAndWriteTheSameBytes)
{
    const std::vector<uint8_t> dorianFile = ReadStoredFileBytes(TheoryDataFile("DDorian.scal"));
    ASSERT_FALSE(dorianFile.empty());
    EXPECT_EQ(std::string(dorianFile.begin(), dorianFile.begin() + 4), "lacs");
    PBuffer in = View(dorianFile);
    Scale dorian;
    ASSERT_EQ(dorian.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Str(dorian.name), "Dorian");
    EXPECT_EQ(dorian.root, 2);
    EXPECT_EQ(dorian.valid, 1);
    EXPECT_EQ(ListOf(dorian.intervals.Items()), (std::vector<int>{0, 2, 3, 5, 7, 9, 10}));
    EXPECT_EQ(ListOf(dorian.namingNotes.Items()), (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
    // Named against major: D Dorian's F is the lowered third; D Dorian spells like C major.
    EXPECT_EQ(Str(dorian.GetRomanNumeralOfNote(5)), "\u266FII");
    EXPECT_EQ(Flattened(dorian), dorianFile);

    const std::vector<uint8_t> majorFile = ReadStoredFileBytes(TheoryDataFile("CMajor.scal"));
    ASSERT_FALSE(majorFile.empty());
    PBuffer majorIn = View(majorFile);
    Scale major;
    ASSERT_EQ(major.Unflatten(&majorIn), 0);
    EXPECT_EQ(Str(major.name), "Major");
    EXPECT_TRUE(major.namingNotes.IsEmpty());
    EXPECT_EQ(Flattened(major), majorFile);
}

TEST(ScaleChunk, RoundTripKeepsWhatTheChunkHoldsAndNothingElse)
{
    Scale scale("Blues", 6, std::array<int16_t, 6>{0, 3, 5, 6, 7, 10}.data());
    scale.root = 9;
    scale.valid = 0;
    scale.namingNotes.Add(0);
    scale.namingNotes.Add(4);
    scale.start = 99;
    scale.noChordBaseNotes.Add(6);
    const std::vector<uint8_t> bytes = Flattened(scale);

    Scale copy;
    copy.start = 7;
    copy.length = 8;
    PBuffer in = View(bytes);
    ASSERT_EQ(copy.Unflatten(&in), 0);
    EXPECT_EQ(Flattened(copy), bytes);
    EXPECT_EQ(copy.valid, 0);
    EXPECT_EQ(copy.start, 7) << "not stored: kept";
    EXPECT_EQ(copy.length, 8);
    EXPECT_TRUE(copy.noChordBaseNotes.IsEmpty());
    EXPECT_EQ(copy.DegreeTable(),
              [&]
              {
                  Scale expected(scale);
                  return expected.DegreeTable();
              }());
}

TEST(ScaleChunk, WrongTagOrVersionIsRefused)
{
    std::vector<uint8_t> bytes = ReadStoredFileBytes(TheoryDataFile("CMajor.scal"));
    ASSERT_FALSE(bytes.empty());
    Scale scale;
    scale.SetMajorOrMinor(4, true);
    const std::vector<uint8_t> before = Flattened(scale);

    std::vector<uint8_t> version2 = bytes;
    version2[4] = 2;
    PBuffer in = View(version2);
    EXPECT_EQ(scale.Unflatten(&in), -1);
    EXPECT_EQ(in.Length(), 5) << "past the tag and the version";
    EXPECT_EQ(Flattened(scale), before);

    std::vector<uint8_t> wrongTag = bytes;
    wrongTag[3] = 'X';
    PBuffer wrongIn = View(wrongTag);
    EXPECT_EQ(scale.Unflatten(&wrongIn), -1);
    const std::vector<uint8_t> onlyTag(bytes.begin(), bytes.begin() + 4);
    PBuffer tagIn = View(onlyTag);
    EXPECT_EQ(scale.Unflatten(&tagIn), -1) << "nothing after the tag";
    EXPECT_EQ(Flattened(scale), before);
}

TEST(ScaleChunk, ChunkEndingAfterTheIntervalsHasNoNamingNotes)
{
    const std::vector<uint8_t> file = ReadStoredFileBytes(TheoryDataFile("DDorian.scal"));
    // tag 4, version 1, "Dorian" 7, valid 1, root 2, count 4, seven intervals 14
    const size_t afterIntervals = 4 + 1 + 7 + 1 + 2 + 4 + 14;
    const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(afterIntervals));
    Scale scale;
    scale.namingNotes.Add(4);
    PBuffer in = View(part);
    ASSERT_EQ(scale.Unflatten(&in), 0);
    EXPECT_TRUE(scale.namingNotes.IsEmpty());
    EXPECT_EQ(scale.intervals.Count(), 7);
    EXPECT_EQ(Str(scale.GetRomanNumeralOfNote(5)), "III") << "numbered against its own notes now";
}

TEST(ScaleChunk, TruncatedChunksReadZerosAndNeverReadPastTheEnd)
{
    const std::vector<uint8_t> file = ReadStoredFileBytes(TheoryDataFile("DDorian.scal"));
    for (size_t cut = 5; cut < file.size(); ++cut)
    {
        const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(cut));
        PBuffer in = View(part);
        Scale scale;
        scale.SetMajor();
        ASSERT_EQ(scale.Unflatten(&in), 0) << cut;
        // A lone byte where the flags word belongs is left unread.
        EXPECT_LE(in.Remaining(), 1) << cut;
    }
    const std::vector<uint8_t> nameOnly(file.begin(), file.begin() + 12);
    PBuffer in = View(nameOnly);
    Scale scale;
    scale.SetMajorOrMinor(3, false);
    ASSERT_EQ(scale.Unflatten(&in), 0);
    EXPECT_EQ(Str(scale.name), "Dorian");
    EXPECT_EQ(scale.valid, 0);
    EXPECT_EQ(scale.root, 0);
    EXPECT_EQ(scale.intervals.Count(), 0);
    EXPECT_FALSE(scale.IsValid());
}

TEST(ScaleChunk, CountsBeyondTwelveAreClippedAndTheReaderStaysInStep)
{
    PBuffer out;
    out.AddUInt32(kScaleChunkTag);
    out.AddUInt8(1);
    out.AddString("Wide");
    out.AddUInt8(1);
    out.AddInt16(0);
    out.AddInt32(15);
    for (int16_t i = 0; i < 15; ++i)
        out.AddInt16(i);
    out.AddInt16(1);
    out.AddInt32(20);
    for (int16_t i = 0; i < 20; ++i)
        out.AddInt16(static_cast<int16_t>(2 * i));
    const std::vector<uint8_t> bytes = WrittenBytes(out);
    PBuffer in = View(bytes);
    Scale scale;
    ASSERT_EQ(scale.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(scale.intervals.Count(), 12);
    EXPECT_EQ(scale.intervals[11], 11);
    EXPECT_EQ(scale.namingNotes.Count(), 12)
        << "the naming notes were read in step after the skipped intervals";
    EXPECT_EQ(scale.namingNotes[0], 0);
    EXPECT_EQ(scale.namingNotes[11], 22);

    PBuffer huge;
    huge.AddUInt32(kScaleChunkTag);
    huge.AddUInt8(1);
    huge.AddString("Huge");
    huge.AddUInt8(1);
    huge.AddInt16(0);
    huge.AddInt32(-2147483647 - 1);
    huge.AddInt16(1);
    huge.AddInt32(0x7FFFFFFF);
    huge.AddInt16(4);
    const std::vector<uint8_t> hugeBytes = WrittenBytes(huge);
    PBuffer hugeIn = View(hugeBytes);
    ASSERT_EQ(scale.Unflatten(&hugeIn), 0);
    EXPECT_EQ(scale.intervals.Count(), 0);
    EXPECT_EQ(scale.namingNotes.Count(), 12);
    EXPECT_EQ(scale.namingNotes[0], 4);
    EXPECT_TRUE(hugeIn.AtEnd());
}

TEST(ScaleChunk, FlagsWithoutNamingBitClearNamingNotes)
{
    PBuffer out;
    out.AddUInt32(kScaleChunkTag);
    out.AddUInt8(1);
    out.AddString("Major");
    out.AddUInt8(1);
    out.AddInt16(0);
    out.AddInt32(0);
    out.AddInt16(0);
    out.AddInt32(3);
    const std::vector<uint8_t> bytes = WrittenBytes(out);
    PBuffer in = View(bytes);
    Scale scale;
    scale.namingNotes.Add(1);
    ASSERT_EQ(scale.Unflatten(&in), 0);
    EXPECT_TRUE(scale.namingNotes.IsEmpty());
}

} // namespace
} // namespace scale_chunk_test
