#include "model/song/KeyedValueTable.h"

#include "framework/PBuffer.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A read-only view of bytes that outlive it.
PBuffer ReadingBuffer(const std::vector<uint8_t>& bytes)
{
    return PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// One entry of every kind, written by hand from the stored layout: count, then key, type code, payload.
const std::vector<uint8_t> kEveryKind = {
    0x0E, 0x00, 0x00, 0x00,                                           // 14 entries
    0xBF, 0xC3, 0xFF, 0x64, 0x00, 0x01, 0x00, 0x00, 0x00,             // "loop_mode" int32 1
    0x00, 0x81, 0x9B, 0x87, 0x02, 0x00, 0x00, 0x20, 0x40,             // "songview_pixels_per_beat" float 2.5
    0x89, 0x8E, 0xEB, 0x1A, 0x04, 0x00,                               // "active_view_path" text ""
    0x96, 0x57, 0x79, 0x96, 0x07, 0x02, 0x00, 0x00, 0x00, 0xAA, 0xBB, // "ai_chat" block AA BB
    0xC9, 0x30, 0x15, 0x7A, 0x08, 0x01,                               // "kb_open" bool true
    0x10, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, // point (1, -2)
    0x11, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // rect 0, 1,
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,                               //      2, 3
    0x12, 0x00, 0x00, 0x00, 0x09, 0xFE, 0xFF,                                     // int16 -2
    0x13, 0x00, 0x00, 0x00, 0x0D, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // uint64
    0x14, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, // float64 0.5
    0x15, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // int64 -1
    0x16, 0x00, 0x00, 0x00, 0x0A, 0xC8,                                           // uint8 200
    0x17, 0x00, 0x00, 0x00, 0x0B, 0xEF, 0xBE,                                     // uint16 0xBEEF
    0x18, 0x00, 0x00, 0x00, 0x0C, 0xEF, 0xBE, 0xAD, 0xDE,                         // uint32 0xDEADBEEF
};
} // namespace

TEST(KeyedValueTable, KeysAreSignedCharFnv1a)
{
    EXPECT_EQ(KeyedValueTable::KeyOf("loop_mode"), 0x64FFC3BFu);
    EXPECT_EQ(KeyedValueTable::KeyOf(""), 0x811C9DC5u);
    // Bytes above 0x7F enter as negative characters, unlike the textbook FNV-1a.
    EXPECT_EQ(KeyedValueTable::KeyOf("\xC3\xA9"), 0x3CFA68C1u);
}

TEST(KeyedValueTable, GoldenTableOfEveryKindReadsAndWritesBack)
{
    KeyedValueTable table;
    PBuffer in = ReadingBuffer(kEveryKind);
    ASSERT_EQ(table.Read(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(table.CountEntries(), 14);

    EXPECT_EQ(table.Get<int32_t>("loop_mode", -1), 1);
    EXPECT_EQ(table.Get<float>("songview_pixels_per_beat", 0.0f), 2.5f);
    EXPECT_EQ(table.Get<PString>("active_view_path", PString("x")), PString(""));
    EXPECT_EQ(table.Get<KeyedByteBlock>("ai_chat", {}), (KeyedByteBlock{0xAA, 0xBB}));
    EXPECT_TRUE(table.Get<bool>("kb_open", false));
    const KeyedValue* point = table.Find(0x10);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(std::get<PPoint>(*point), PPoint(1.0f, -2.0f));
    EXPECT_EQ(std::get<PRect>(*table.Find(0x11)), PRect(0.0f, 1.0f, 2.0f, 3.0f));
    EXPECT_EQ(std::get<int16_t>(*table.Find(0x12)), -2);
    EXPECT_EQ(std::get<uint64_t>(*table.Find(0x13)), 0x0102030405060708u);
    EXPECT_EQ(std::get<double>(*table.Find(0x14)), 0.5);
    EXPECT_EQ(std::get<int64_t>(*table.Find(0x15)), -1);
    EXPECT_EQ(std::get<uint8_t>(*table.Find(0x16)), 200);
    EXPECT_EQ(std::get<uint16_t>(*table.Find(0x17)), 0xBEEF);
    EXPECT_EQ(std::get<uint32_t>(*table.Find(0x18)), 0xDEADBEEFu);

    PBuffer out;
    table.Write(&out);
    EXPECT_EQ(WrittenBytes(out), kEveryKind);
}

TEST(KeyedValueTable, WrittenTableReadsBackEqual)
{
    KeyedValueTable table;
    table.Set("loop_mode", KeyedValue(int32_t{1}));
    table.Set("songview_dataposition_x", KeyedValue(-0.0f));
    table.SetText("active_view_path", nullptr);
    table.SetText("kb_name", "Piano");
    table.Set("scenes", KeyedValue(KeyedByteBlock{}));

    PBuffer out;
    table.Write(&out);
    PBuffer in = out.ReadingView();
    KeyedValueTable back;
    back.Set("stale", KeyedValue(true)); // reading empties the table first
    ASSERT_EQ(back.Read(&in), 0);
    EXPECT_EQ(back, table);
    EXPECT_EQ(back.Find("stale"), nullptr);
    EXPECT_EQ(back.Get<PString>("kb_name", PString()), PString("Piano"));
    EXPECT_TRUE(back.Get<KeyedByteBlock>("scenes", {1}).empty());
}

TEST(KeyedValueTable, StoringUnderAKeyReplacesValueAndKind)
{
    KeyedValueTable table;
    table.Set("kb_size", KeyedValue(int32_t{3}));
    table.Set("kb_size", KeyedValue(1.5f));
    EXPECT_EQ(table.CountEntries(), 1);
    EXPECT_EQ(table.Get<int32_t>("kb_size", -1), -1); // the int32 is gone
    EXPECT_EQ(table.Get<float>("kb_size", 0.0f), 1.5f);
}

TEST(KeyedValueTable, EmptyTableIsItsCountOnly)
{
    KeyedValueTable table;
    PBuffer out;
    table.Write(&out);
    EXPECT_EQ(WrittenBytes(out), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Broken or short data never fails the read and never reads past the data.
TEST(KeyedValueTable, ShortAndOddDataReadAsDocumented)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::pair<uint32_t, KeyedValue>> expected;
    };
    const std::vector<Case> cases = {
        {"no data at all", {}, {}},
        {"a count of 3 and nothing after it", {3, 0, 0, 0}, {{0u, KeyedValue(int32_t{0})}}},
        {"a huge count and nothing after it", {0xFF, 0xFF, 0xFF, 0x7F}, {{0u, KeyedValue(int32_t{0})}}},
        {"a negative count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 8, 1}, {}},
        {"an unknown type code ends its entry without a payload",
         {2, 0, 0, 0, /*key*/ 5, 0, 0, 0, /*type*/ 14, /*key*/ 6, 0, 0, 0, 8, 1},
         {{6u, KeyedValue(true)}}},
        {"a byte block of length 0",
         {1, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 0},
         {{7u, KeyedValue(KeyedByteBlock{})}}},
        {"a byte block longer than the data",
         {1, 0, 0, 0, 7, 0, 0, 0, 7, 0xFF, 0, 0, 0, 1, 2},
         {{7u, KeyedValue(KeyedByteBlock{})}}},
        {"a negative byte block length",
         {1, 0, 0, 0, 7, 0, 0, 0, 7, 0xFE, 0xFF, 0xFF, 0xFF},
         {{7u, KeyedValue(KeyedByteBlock{})}}},
        {"a text without its zero byte",
         {1, 0, 0, 0, 9, 0, 0, 0, 4, 'a', 'b'},
         {{9u, KeyedValue(PString("ab"))}}},
        {"a payload cut short reads as zero",
         {1, 0, 0, 0, 9, 0, 0, 0, 1, 0x11, 0x22},
         {{9u, KeyedValue(int64_t{0})}}},
        {"a later entry with the same key replaces the earlier",
         {2, 0, 0, 0, 4, 0, 0, 0, 10, 1, 4, 0, 0, 0, 10, 2},
         {{4u, KeyedValue(uint8_t{2})}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KeyedValueTable table;
        PBuffer in = ReadingBuffer(c.bytes);
        EXPECT_EQ(table.Read(&in), 0);
        ASSERT_EQ(table.CountEntries(), static_cast<int32_t>(c.expected.size()));
        for (const auto& [key, value] : c.expected)
        {
            const KeyedValue* got = table.Find(key);
            ASSERT_NE(got, nullptr);
            EXPECT_TRUE(*got == value);
        }
    }
}
