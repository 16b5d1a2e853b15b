#include "model/phrase/Chunk.h"

#include "framework/PBuffer.h"
#include "framework/PString.h"
#include "tests/support/BufferView.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
struct TagCase
{
    uint32_t tag;
    uint32_t integer;
    const char* fileBytes;
};

// Tag integers as stored files hold them, and how they read in a dump.
constexpr TagCase kTags[] = {
    {chunk::kPhraseNote, 0x50684E6F, "oNhP"},    {chunk::kPhraseNoteList, 0x6E6C7374, "tsln"},
    {chunk::kPhraseDef, 0x50446566, "feDP"},     {chunk::kPhrase, 0x70687273, "srhp"},
    {chunk::kHistory, 0x68697374, "tsih"},       {chunk::kController, 0x6374726C, "lrtc"},
    {chunk::kChord, 0x63687264, "drhc"},         {chunk::kScale, 0x7363616C, "lacs"},
    {chunk::kCurveList, 0x4D434373, "sCCM"},     {chunk::kGroove, 0x21726879, "yhr!"},
    {chunk::kTiming, 0x546D6E67, "gnmT"},        {chunk::kNoteList, 0x4E4C7374, "tsLN"},
    {chunk::kMarkov, 0x4D41524B, "KRAM"},        {chunk::kMelody, 0x4D656C6F, "oleM"},
    {chunk::kRhythmOptions, 0x5268794F, "OyhR"}, {chunk::kMelodyOptions, 0x4D656C4F, "OleM"},
};

TEST(Chunk, TagsReadReversedInAFile)
{
    for (const TagCase& c : kTags)
    {
        SCOPED_TRACE(c.fileBytes);
        EXPECT_EQ(c.tag, c.integer);
        PBuffer out;
        chunk::WriteHeader(&out, c.tag, chunk::VersionWidth::Byte, 1);
        ASSERT_EQ(out.Length(), 5);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), 4), c.fileBytes);
    }
}

TEST(Chunk, VersionTakesTheWidthOfItsKind)
{
    PBuffer out;
    chunk::WriteHeader(&out, chunk::kPhraseNote, chunk::VersionWidth::Int32, 1);
    chunk::WriteHeader(&out, chunk::kTiming, chunk::VersionWidth::Int16, 1);
    chunk::WriteHeader(&out, chunk::kPhraseDef, chunk::VersionWidth::Byte, 2);
    const std::vector<uint8_t> expected = {'o', 'N', 'h', 'P', 1, 0, 0, 0, //
                                           'g', 'n', 'm', 'T', 1, 0,       //
                                           'f', 'e', 'D', 'P', 2};
    EXPECT_EQ(WrittenBytes(out), expected);

    const std::vector<uint8_t> bytes = WrittenBytes(out);
    PBuffer in = View(bytes);
    int32_t version = -1;
    ASSERT_TRUE(chunk::ReadHeader(&in, chunk::kPhraseNote, chunk::VersionWidth::Int32, &version));
    EXPECT_EQ(version, 1);
    ASSERT_TRUE(chunk::ReadHeader(&in, chunk::kTiming, chunk::VersionWidth::Int16, &version));
    EXPECT_EQ(version, 1);
    ASSERT_TRUE(chunk::ReadHeader(&in, chunk::kPhraseDef, chunk::VersionWidth::Byte, &version));
    EXPECT_EQ(version, 2);
    EXPECT_TRUE(in.AtEnd());
}

TEST(Chunk, HeaderFailures)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t cursorAfter;
    };
    const Case cases[] = {
        {"empty data", {}, 0},
        {"part of a tag", {'o', 'N', 'h'}, 0},
        {"another tag", {'t', 's', 'l', 'n', 1, 0, 0, 0}, 4},
        {"data end right after the tag", {'o', 'N', 'h', 'P'}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PBuffer in = View(c.bytes);
        int32_t version = -1;
        EXPECT_FALSE(chunk::ReadHeader(&in, chunk::kPhraseNote, chunk::VersionWidth::Int32, &version));
        EXPECT_EQ(in.Length(), c.cursorAfter);
    }
}

TEST(Chunk, DataEndingRightAfterTheVersionReadsZeros)
{
    const std::vector<uint8_t> bytes = {'o', 'N', 'h', 'P', 1, 0, 0, 0};
    PBuffer in = View(bytes);
    int32_t version = 0;
    ASSERT_TRUE(chunk::ReadHeader(&in, chunk::kPhraseNote, chunk::VersionWidth::Int32, &version));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(chunk::ReadInt32(&in), 0);
    EXPECT_EQ(chunk::ReadUInt32(&in), 0u);
    EXPECT_EQ(chunk::ReadInt16(&in), 0);
    EXPECT_EQ(chunk::ReadUInt16(&in), 0);
    EXPECT_EQ(chunk::ReadInt8(&in), 0);
    EXPECT_EQ(chunk::ReadUInt8(&in), 0);
    EXPECT_EQ(chunk::ReadFloat(&in), 0.0f);
    EXPECT_EQ(chunk::ReadInt64(&in), 0);
    EXPECT_EQ(chunk::ReadUInt64(&in), 0u);
    PString text("left over");
    chunk::ReadString(&in, text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(in.Length(), 8);
}

TEST(Chunk, VersionCutShortReadsAsZero)
{
    // Two of the four version bytes: the version is missing, not a failure of the header itself.
    const std::vector<uint8_t> bytes = {'o', 'N', 'h', 'P', 1, 0};
    PBuffer in = View(bytes);
    int32_t version = -1;
    ASSERT_TRUE(chunk::ReadHeader(&in, chunk::kPhraseNote, chunk::VersionWidth::Int32, &version));
    EXPECT_EQ(version, 0);
    EXPECT_EQ(in.Length(), 4);
}

TEST(Chunk, ValuePartlyInsideTheDataReadsZeroAndKeepsTheCursor)
{
    // Each row leaves one byte fewer than the value needs behind the cursor.
    const std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    struct Case
    {
        const char* name;
        int32_t cursor;
        int64_t (*read)(PBuffer*);
    };
    const Case cases[] = {
        {"int64", 0, [](PBuffer* in) { return chunk::ReadInt64(in); }},
        {"uint64", 0, [](PBuffer* in) { return static_cast<int64_t>(chunk::ReadUInt64(in)); }},
        {"int32", 4, [](PBuffer* in) { return static_cast<int64_t>(chunk::ReadInt32(in)); }},
        {"uint32", 4, [](PBuffer* in) { return static_cast<int64_t>(chunk::ReadUInt32(in)); }},
        {"float", 4, [](PBuffer* in) { return static_cast<int64_t>(chunk::ReadFloat(in)); }},
        {"int16", 6, [](PBuffer* in) { return static_cast<int64_t>(chunk::ReadInt16(in)); }},
        {"uint16", 6, [](PBuffer* in) { return static_cast<int64_t>(chunk::ReadUInt16(in)); }},
        {"int8", 7, [](PBuffer* in) { return static_cast<int64_t>(chunk::ReadInt8(in)); }},
        {"uint8", 7, [](PBuffer* in) { return static_cast<int64_t>(chunk::ReadUInt8(in)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PBuffer in = View(bytes);
        in.SetLength(c.cursor);
        EXPECT_EQ(c.read(&in), 0);
        EXPECT_EQ(in.Length(), c.cursor);
    }

    // The bytes stay there for a narrower read.
    PBuffer in = View(bytes);
    in.SetLength(4);
    EXPECT_EQ(chunk::ReadInt32(&in), 0);
    EXPECT_EQ(chunk::ReadUInt16(&in), 0x6655);
    EXPECT_EQ(chunk::ReadInt8(&in), 0x77);
    EXPECT_TRUE(in.AtEnd());
}

TEST(Chunk, ValuesAreLittleEndianAndSigned)
{
    const std::vector<uint8_t> bytes = {0xFE, 0xFF, 0xFF, 0xFF, // -2
                                        0x00, 0x00, 0xC0, 0x3F, // 1.5f
                                        0x18, 0xFC,             // -1000
                                        0x80,                   // -128
                                        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
    PBuffer in = View(bytes);
    EXPECT_EQ(chunk::ReadInt32(&in), -2);
    EXPECT_EQ(chunk::ReadFloat(&in), 1.5f);
    EXPECT_EQ(chunk::ReadInt16(&in), -1000);
    EXPECT_EQ(chunk::ReadInt8(&in), -128);
    EXPECT_EQ(chunk::ReadUInt64(&in), 0x8000000000000001u);
    EXPECT_TRUE(in.AtEnd());
}

TEST(Chunk, Strings)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* text;
        int32_t cursorAfter;
    };
    const Case cases[] = {
        {"terminated", {'a', 'b', 0, 'c'}, "ab", 3},
        {"empty text is one zero byte", {0, 'c'}, "", 1},
        {"no zero before the end: cut at the end", {'a', 'b'}, "ab", 2},
        {"at the end", {}, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PBuffer in = View(c.bytes);
        PString text("previous");
        chunk::ReadString(&in, text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(in.Length(), c.cursorAfter);
    }
}

TEST(Chunk, PeeksDoNotConsume)
{
    const std::vector<uint8_t> bytes = {'l', 'r', 't', 'c', 3, 'A', 'r', 'p', 0, 9};
    PBuffer in = View(bytes);

    int32_t next = 0;
    EXPECT_TRUE(chunk::PeekInt32(&in, &next));
    EXPECT_EQ(static_cast<uint32_t>(next), chunk::kController);
    EXPECT_TRUE(chunk::NextTagIs(&in, chunk::kController));
    EXPECT_FALSE(chunk::NextTagIs(&in, chunk::kChord));
    PString name;
    chunk::PeekNameBehindHeader(&in, name);
    EXPECT_EQ(name, "Arp");
    EXPECT_EQ(in.Length(), 0);

    // A reader that peeked rewinds and reads the chunk itself.
    int32_t version = 0;
    ASSERT_TRUE(chunk::ReadHeader(&in, chunk::kController, chunk::VersionWidth::Byte, &version));
    EXPECT_EQ(version, 3);
}

TEST(Chunk, PeeksNearTheEnd)
{
    const std::vector<uint8_t> bytes = {'l', 'r', 't', 'c', 3, 'A', 'r'};
    PBuffer in = View(bytes);
    PString name;
    chunk::PeekNameBehindHeader(&in, name);
    EXPECT_EQ(name, "Ar"); // no zero before the end: cut there, like a read

    in.SetLength(4);
    int32_t next = 7;
    EXPECT_FALSE(chunk::PeekInt32(&in, &next));
    EXPECT_EQ(next, 0);
    EXPECT_FALSE(chunk::NextTagIs(&in, 0));
    chunk::PeekNameBehindHeader(&in, name);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(in.Length(), 4);

    const std::vector<uint8_t> headerOnly = {'l', 'r', 't', 'c', 3};
    PBuffer bare = View(headerOnly);
    chunk::PeekNameBehindHeader(&bare, name);
    EXPECT_TRUE(name.IsEmpty());
}

TEST(Chunk, ReadsStayInsideTheGivenBytes)
{
    // The view ends inside a larger block: nothing behind its end is ever taken.
    const std::vector<uint8_t> block = {'o', 'N', 'h', 'P', 1, 0, 0, 0, 0x2A, 0x00, 0x00, 0x00};
    PBuffer in = PBuffer::Borrow(block.data(), 10);
    int32_t version = 0;
    ASSERT_TRUE(chunk::ReadHeader(&in, chunk::kPhraseNote, chunk::VersionWidth::Int32, &version));
    EXPECT_EQ(chunk::ReadInt32(&in), 0);
    EXPECT_EQ(chunk::ReadInt16(&in), 0x2A);
}
} // namespace
