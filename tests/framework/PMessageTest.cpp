/*
 * Checks the PMessage container in memory and its flat byte form against blocks assembled by hand.
 * The first tests add, find, replace and remove entries; the PMessageFlat tests pass messages
 * through Flattened and Unflatten. Block builds its bytes without calling PMessage, so writer and
 * reader can be tested apart and a mistake they share cannot cancel out. Read hands bytes to
 * Unflatten, ReadBack chains writer and reader, and Contents turns a message into bytes for
 * comparison. Sample and SampleEntries describe the same message twice, once through the API and
 * once by hand.
 */
#include "framework/PMessage.h"
#include "framework/PString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace p_message_test
{

namespace
{
using Bytes = std::vector<uint8_t>;

// Flat blocks written by hand from the format description, in either byte order, to check our writer
// against and to feed the reader what no writer of ours produces.
enum class Order
{
    Little,
    Big
};

// One entry as Block writes it. The size word can differ from the real data length, which is how a
// test makes an entry that lies about its size.
struct HandEntry
{
    uint32_t type;
    std::string name;
    Bytes data;            // already in the block's byte order; a nested block for 'MSGG'
    // Since 0 selects the real length, a size word of 0 in the block is made by leaving data
    // empty.
    uint32_t sizeWord = 0; // 0: the data's length
};

// Appends the low width bytes of value by shifting, so the result does not depend on the host. For
// 0x01020304 and width 4, Little shifts by 0, 8, 16, 24 and gives 04 03 02 01; Big starts at 24
// and gives 01 02 03 04.
void Put(Bytes& out, uint64_t value, int width, Order order)
{
    for (int i = 0; i < width; ++i)
    {
        const int shift = 8 * (order == Order::Little ? i : width - 1 - i);
        out.push_back(uint8_t(value >> shift));
    }
}

Bytes Word(uint32_t value, Order order)
{
    Bytes b;
    Put(b, value, 4, order);
    return b;
}

// Goes through the bit pattern, because a cast to uint32_t would convert the number: 1.5f is
// 0x3FC00000, in little-endian order 00 00 C0 3F.
Bytes Float(float value, Order order)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Word(bits, order);
}

// The closing zero is part of the data and counts in the size word, so "hello" is 6 bytes and ""
// is 1.
Bytes Text(const std::string& text)
{
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

// Lays out a header of three words (magic, total, what), then per entry a size, type and name room
// followed by the name and the data, and a closing 0 word. An empty entry list gives 12 + 4 = 16
// bytes.
Bytes Block(Order order, uint32_t what, const std::vector<HandEntry>& entries)
{
    Bytes out;
    Put(out, 0x504D5347, 4, order); // 'PMSG'
    Put(out, 0, 4, order);          // total, below
    Put(out, what, 4, order);
    for (const HandEntry& e : entries)
    {
        // Rounds down to a multiple of 4 after adding 4, which leaves room for at least one zero:
        // 3 characters give 7 & ~3 = 4, 4 characters give 8.
        const uint32_t room = (uint32_t(e.name.size()) + 4) & ~3u;
        // The size word is the length before padding, so a reader has to round it up itself to
        // find the next entry.
        Put(out, e.sizeWord ? e.sizeWord : e.data.size(), 4, order);
        Put(out, e.type, 4, order);
        Put(out, room, 4, order);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.resize(out.size() + room - e.name.size(), 0);
        out.insert(out.end(), e.data.begin(), e.data.end());
        // What precedes the data is a multiple of 4 long, so rounding the whole length pads just
        // this entry: 17 data bytes take 20.
        out.resize((out.size() + 3) & ~size_t(3), 0);
    }
    Put(out, 0, 4, order);
    // The total covers header and terminator, so it is known only now and is written over the
    // placeholder at offset 4.
    const Bytes total = Word(uint32_t(out.size()), order);
    std::copy(total.begin(), total.end(), out.begin() + 4);
    return out;
}

void SetWord(Bytes& block, size_t at, uint32_t value)
{
    // memcpy works at unaligned offsets too; at + 4 must not exceed the block's size.
    std::memcpy(block.data() + at, &value, 4); // little-endian blocks only
}

// The reader sees exactly these bytes in a heap block of their size, so an over-read shows under ASan.
int Read(PMessage& message, const Bytes& bytes, PointerEntries pointers = PointerEntries::Drop)
{
    // Empty input still gets one byte of storage while the length passed on stays 0, so that case
    // tests the length and not a null pointer.
    auto exact = std::make_unique<uint8_t[]>(bytes.size() + (bytes.empty() ? 1 : 0));
    // data() of an empty vector may be null, which memcpy must not be given even for 0 bytes.
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    return message.Unflatten(exact.get(), bytes.size(), pointers);
}

PMessage ReadBack(const PMessage& message, PointerEntries pointers = PointerEntries::Drop)
{
    PMessage copy;
    // The same pointer choice goes to the writer and the reader. The check is EXPECT because
    // gtest's fatal assertions need a function that returns void.
    EXPECT_EQ(Read(copy, message.Flattened(pointers), pointers), 0);
    return copy;
}

// What a message holds, as comparable bytes (our writer, all entries kept).
Bytes Contents(const PMessage& message)
{
    // Order, names, types and the what code go into these bytes, so equal bytes mean more than
    // equal values. Entries without data do not show, since the writer leaves them out.
    return message.Flattened(PointerEntries::Keep);
}

// A message with one entry of each kind, nested twice.
PMessage Sample()
{
    // Entry order matters here: SampleEntries repeats it by hand, so a change in one needs the
    // same change in the other.
    PMessage inner(FourCC("innr"));
    inner.AddInt32("depth", 2);
    inner.AddString("leaf", "bottom");
    PMessage middle(FourCC("midl"));
    middle.AddDouble("pi", 3.25);
    middle.AddMessage("inner", inner);

    PMessage m(FourCC("samp"));
    m.AddInt8("i8", -8);
    m.AddData("u8", message_type::UInt8, 1, "\xF0");
    m.AddInt16("i16", -1600);
    m.AddInt32("i32", -320000);
    m.AddInt64("i64", -6400000000000LL);
    m.AddBool("flag", true);
    m.AddFloat("f", 1.5f);
    m.AddDouble("d", -2.25);
    m.AddString("s", "hello");
    m.AddString("empty", "");
    m.AddRect("r", {1, 2, 3, 4});
    m.AddPoint("p", {5, 6});
    // 17 is not a multiple of 4, so this entry makes the writer pad by 3 bytes.
    const uint8_t raw[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    m.AddData("raw", message_type::Raw, sizeof raw, raw);
    m.AddData("opaque", FourCC("DATA"), 3, "xyz");
    m.AddMessage("middle", middle);
    // A second "i32" at the far end, so a round trip that merged or regrouped equal names would be
    // noticed.
    m.AddInt32("i32", 7);
    return m;
}

// The first character is the highest byte: 'LONG' is 4C 4F 4E 47. The codes are stored in flat
// blocks, so a changed value would make existing blocks unreadable as that type.
TEST(PMessage, TypeCodesAreTheirFourCharacters)
{
    struct Case
    {
        uint32_t code, value;
    } const cases[] = {
        {message_type::Any, 0x414E5954},     {message_type::Message, 0x4D534747},
        {message_type::String, 0x43535452},  {message_type::Int32, 0x4C4F4E47},
        {message_type::UInt32, 0x554C4E47},  {message_type::Int64, 0x4C4C4E47},
        {message_type::UInt64, 0x554C4C47},  {message_type::Int16, 0x53485254},
        {message_type::UInt16, 0x55534854},  {message_type::Int8, 0x42595445},
        {message_type::UInt8, 0x55425954},   {message_type::Bool, 0x424F4F4C},
        {message_type::Float, 0x464C4F54},   {message_type::Double, 0x44424C45},
        {message_type::Pointer, 0x504E5452}, {message_type::Rect, 0x52454354},
        {message_type::Point, 0x42504E54},   {message_type::Offset, 0x4F464654},
        {message_type::Raw, 0x52415754},     {kFlatMessageMagic, 0x504D5347},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, c.value) << std::hex << c.value;
}

// "abc" is one word, 0x61 + 0x62 * 2^8 + 0x63 * 2^16 = 0x00636261. "abcde" is "abcd" plus a second
// word that holds just 'e', 0x65. Null hashes like the empty string.
TEST(HashString, SumsLittleEndianWordsWithTheTailZeroFilled)
{
    struct Case
    {
        const char* text;
        uint32_t hash;
    } const cases[] = {
        {"abc", 0x00636261},
        {"abcd", 0x64636261},
        {"abcde", 0x64636261 + 0x65},
        {"", 0},
        {nullptr, 0},
        {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 0xFFFFFFFE}, // wraps modulo 2^32
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(HashString(c.text)), c.hash) << (c.text ? c.text : "null");
}

TEST(PMessage, NamesAreCutTo31Characters)
{
    const std::string longName(40, 'n');
    const std::string cut(31, 'n');
    PMessage m;
    m.AddInt32(longName.c_str(), 5);

    int32_t value = 0;
    // The name is cut when it is stored, not when it is looked up: a search with the full 40
    // characters misses, so callers have to search for the 31 that were kept.
    EXPECT_EQ(m.FindInt32(longName.c_str(), &value), -1);
    EXPECT_EQ(m.FindInt32(cut.c_str(), &value), 0);
    EXPECT_EQ(value, 5);

    const Bytes flat = m.Flattened();
    // 31 characters need a room of (31 + 4) & ~3 = 32, which leaves exactly one byte for the zero.
    const Bytes expected = Block(Order::Little, 0, {{message_type::Int32, cut, Word(5, Order::Little)}});
    EXPECT_EQ(flat, expected);

    // A reader cuts long names from outside the same way.
    PMessage read;
    ASSERT_EQ(Read(read, Block(Order::Little, 0, {{message_type::Int32, longName, Word(9, Order::Little)}})),
              0);
    EXPECT_EQ(read.GetInt32(cut.c_str()), 9);
}

TEST(PMessage, NameRoomIsLengthPlusFourWithLowBitsCleared)
{
    struct Case
    {
        const char* name;
        uint32_t room;
    } const cases[] = {{"", 4}, {"a", 4}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}, {"abcdefgh", 12}};
    for (const Case& c : cases)
    {
        PMessage m;
        m.AddBool(c.name, true);
        const Bytes flat = m.Flattened();
        uint32_t room;
        // The first entry starts at 12, after the header, and the room is its third word, hence 12
        // + 8.
        std::memcpy(&room, flat.data() + 12 + 8, 4);
        EXPECT_EQ(room, c.room) << '"' << c.name << '"';
        // 16 bytes of empty block, 12 of entry header, the room, and a one-byte bool padded to 4.
        // For "" that is 36.
        EXPECT_EQ(flat.size(), 16u + 12 + c.room + 4) << '"' << c.name << '"';
    }
}

TEST(PMessage, SameNameEntriesFormAnOrderedList)
{
    PMessage m;
    m.AddInt32("v", 1);
    m.AddFloat("v", 9.5f); // another type under the name is passed over
    m.AddInt32("v", 2);

    int32_t value = 0;
    // The index counts entries that match both name and type, so index 1 is the second int
    // although the float lies between them.
    EXPECT_EQ(m.FindInt32("v", &value, 1), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(m.FindInt32("v", &value, 2), -1);
    // IndexOf takes an index among the matches but returns the place in the whole message: the
    // second int is entry 2. With Any the float counts as well and is match 1, at entry 1.
    EXPECT_EQ(m.IndexOf("v", message_type::Int32, 1), 2);
    EXPECT_EQ(m.IndexOf("v", message_type::Any, 1), 1);

    m.SetInt32("v", 10); // only the first
    EXPECT_EQ(m.GetInt32("v"), 10);
    EXPECT_EQ(m.FindInt32("v", &value, 1), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(m.CountEntries(), 3);

    m.SetInt32("w", 4); // nothing to replace: added
    EXPECT_EQ(m.GetInt32("w"), 4);
}

TEST(PMessage, RemoveDataAndRemoveName)
{
    PMessage m;
    m.AddString("path", "a");
    m.AddString("path", "b");
    m.AddInt32("path", 3);
    m.AddString("path", "c");
    m.AddString("other", "x");

    // Indexes are not stable across a removal: "c" was string 2 and becomes string 1, so a loop
    // that removes by rising index would skip entries.
    EXPECT_EQ(m.RemoveData("path", message_type::String, 1), 0); // "b"; the later entries move up
    EXPECT_STREQ(m.GetString("path", 1), "c");
    // Under Any the remaining matches are "a", 3, "c", so index 1 is now the int.
    EXPECT_EQ(m.RemoveData("path", message_type::Any, 1), 0); // the int
    EXPECT_EQ(m.IndexOf("path", message_type::Int32), -1);
    EXPECT_EQ(m.RemoveData("path", message_type::String, 5), -1);

    // Takes out "a" and "c" together and leaves "other"; a second call finds nothing and returns
    // -1.
    EXPECT_EQ(m.RemoveName("path"), 0);
    EXPECT_EQ(m.IndexOf("path", message_type::Any), -1);
    EXPECT_EQ(m.CountEntries(), 1);
    EXPECT_EQ(m.RemoveName("path"), -1);
}

TEST(PMessage, GetWithDefaultReplacesOtherTypesUnderTheName)
{
    PMessage m;
    m.AddFloat("n", 2.5f);
    m.AddString("n", "text");
    // The form with a default can change the message: finding no int, it drops the float and the
    // string under that name and stores 7.
    EXPECT_EQ(m.GetInt32("n", 7), 7);
    EXPECT_EQ(m.IndexOf("n", message_type::Any, 1), -1);
    EXPECT_EQ(m.GetInt32("n"), 7);
    // Once a value is stored, the default of a later call is ignored.
    EXPECT_EQ(m.GetInt32("n", 8), 7); // now stored

    m.AddInt32("f", 1);
    EXPECT_EQ(m.GetFloat("f", 0.5f), 0.5f);
    EXPECT_EQ(m.IndexOf("f", message_type::Int32), -1);
    EXPECT_EQ(m.GetFloat("f", 9.0f), 0.5f);

    const char* fallback = "fallback";
    // EXPECT_EQ on two char pointers compares addresses: the call that stores the default returns
    // the pointer passed in, while later calls return the message's own text.
    EXPECT_EQ(m.GetString("t", fallback), fallback); // the caller's pointer
    EXPECT_STREQ(m.GetString("t"), "fallback");
    EXPECT_STREQ(m.GetString("t", "other"), "fallback");

    // A null default has nothing to store, so the lookup leaves no entry behind.
    EXPECT_EQ(m.GetString("none", nullptr), nullptr);
    EXPECT_EQ(m.IndexOf("none", message_type::Any), -1);
}

TEST(PMessage, MissingValuesReadAsZeroAndLeaveVariablesAlone)
{
    PMessage m;
    m.AddInt32("x", 3);
    // An entry of another type counts as missing: the one-argument getters return zero or null and
    // do not convert the int.
    EXPECT_EQ(m.GetString("x"), nullptr);
    EXPECT_EQ(m.GetPointer("x"), nullptr);
    EXPECT_EQ(m.GetInt64("x"), 0);
    EXPECT_FALSE(m.GetBool("x"));
    EXPECT_EQ(m.GetFloat("x"), 0.0f);
    EXPECT_EQ(m.GetPoint("x"), PPoint(0, 0));

    float f = 4.0f;
    PRect r{1, 2, 3, 4};
    const char* text = "kept";
    // Find differs from Get here: it returns -1 and leaves the variable alone, so a caller can
    // preload a default.
    EXPECT_EQ(m.FindFloat("x", &f), -1);
    EXPECT_EQ(m.FindRect("x", &r), -1);
    EXPECT_EQ(m.FindString("x", &text), -1);
    EXPECT_EQ(f, 4.0f);
    EXPECT_EQ(r, PRect(1, 2, 3, 4));
    EXPECT_STREQ(text, "kept");
}

TEST(PMessage, NullNameMatchesTheEmptyName)
{
    PMessage m;
    m.AddInt32("", 5);
    m.AddInt32(nullptr, 6);
    int32_t value = 0;
    // Null and "" count as one name, so the two entries form a list and the null lookup finds the
    // second one at index 1.
    EXPECT_EQ(m.FindInt32(nullptr, &value, 1), 0);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(m.GetInt32(""), 5);
    // The empty name is a name, not a wildcard: "x" does not match it.
    EXPECT_EQ(m.IndexOf("x", message_type::Any), -1);
}

TEST(PMessage, FindCopiesNoMoreThanTheVariableHolds)
{
    // Sizes come from callers and files; a short or long 'LONG' must not under- or over-run.
    PMessage m;
    const uint8_t wide[100] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF};
    m.AddData("wide", message_type::Int32, sizeof wide, wide);
    m.AddData("short", message_type::Int32, 2, "\x34\x12");
    int32_t value = 0;
    EXPECT_EQ(m.FindInt32("wide", &value), 0);
    // Of the 100 bytes only the first four are taken, lowest byte first: 78 56 34 12 reads as
    // 0x12345678.
    EXPECT_EQ(value, 0x12345678);
    EXPECT_EQ(m.FindInt32("short", &value), 0);
    // The bytes the entry does not supply are cleared. Copying just two bytes over the earlier
    // 0x12345678 would have left 0x12341234.
    EXPECT_EQ(value, 0x1234);
}

// Callers may hold on to text and raw data pointers while other entries change, so such payloads
// need an address that does not move with the entry. Keeping short ones inside the entry would
// break this once the array grows or closes a gap.
TEST(PMessage, TextPointersSurviveChangesToOtherEntries)
{
    PMessage m;
    m.AddString("first", "x");
    m.AddString("keep", "short text");
    const char* kept = m.GetString("keep");
    const void* raw = nullptr;
    uint32_t rawSize = 0;
    m.AddData("bytes", message_type::Raw, 3, "abc");
    ASSERT_EQ(m.FindData("bytes", &raw, &rawSize), 0);
    // Enough additions to make the array grow; the removal and the stored default after it change
    // the entry list in other ways.
    for (int i = 0; i < 200; ++i)
        m.AddInt32("filler", i);
    m.RemoveName("first");
    m.GetInt32("fresh", 1);
    EXPECT_STREQ(kept, "short text");
    EXPECT_EQ(std::memcmp(raw, "abc", 3), 0);
    EXPECT_EQ(rawSize, 3u);
}

TEST(PMessage, StringEntriesWithoutTheirZeroStillEndInside)
{
    PMessage m;
    m.AddData("s", message_type::String, 3, "abcdef");
    // The size given was 3, so the text ends after "abc" although no zero was among the bytes
    // handed over; a zero has to follow the stored data.
    EXPECT_STREQ(m.GetString("s"), "abc");
}

TEST(PMessage, CopiesAreDeep)
{
    const PMessage original = Sample();
    PMessage copy = original;
    PMessage middle;
    ASSERT_EQ(copy.FindMessage("middle", &middle), 0);
    PMessage inner;
    ASSERT_EQ(middle.FindMessage("inner", &inner), 0);
    EXPECT_EQ(inner.what, FourCC("innr"));
    EXPECT_STREQ(inner.GetString("leaf"), "bottom");

    // FindMessage hands out a copy: changing it changes nothing inside the message.
    inner.SetString("leaf", "changed");
    // SetMessage copies through the pointer and takes no ownership: inner is a local variable that
    // is assigned again below.
    middle.SetMessage("inner", &inner);
    PMessage again;
    // Fetched afresh from copy, which has not been told of the changes to middle yet.
    ASSERT_EQ(copy.FindMessage("middle", &again), 0);
    ASSERT_EQ(again.FindMessage("inner", &inner), 0);
    EXPECT_STREQ(inner.GetString("leaf"), "bottom");

    copy.SetMessage("middle", &middle);
    copy.SetString("s", "other");
    // The inequality shows that the two changes reached copy; the next check shows that original
    // was spared.
    EXPECT_NE(Contents(copy), Contents(original));
    EXPECT_STREQ(original.GetString("s"), "hello");

    // Assigning a message its own nested message.
    PMessage outer;
    outer.AddMessage("child", Sample());
    // The source lives inside the object being overwritten, so it has to be copied out before the
    // old entries of outer are released.
    ASSERT_EQ(outer.FindMessage("child", &outer), 0);
    EXPECT_EQ(Contents(outer), Contents(Sample()));
}

// Emptying removes the entries and nothing else. Code that reuses a message therefore keeps its
// what code and its callbacks.
TEST(PMessage, MakeEmptyKeepsCodeAndCallbacks)
{
    PMessage m = Sample();
    int marker = 0;
    m.handler = [](PMessage*, void*) { return true; };
    m.callback = [](void*, PMessage*) { return false; };
    m.callback_data = &marker;
    m.MakeEmpty();
    EXPECT_EQ(m.CountEntries(), 0);
    EXPECT_EQ(m.what, FourCC("samp"));
    EXPECT_TRUE(m.handler);
    EXPECT_NE(m.callback, nullptr);
    EXPECT_EQ(m.callback_data, &marker);

    const PMessage copy = m;
    EXPECT_TRUE(copy.handler);
    // A copy carries the callbacks as well. The data pointer is copied as a pointer, so both
    // messages refer to the same marker.
    EXPECT_EQ(copy.callback_data, &marker);
}

TEST(PMessage, ReplaceDataTakesOverANestedMessage)
{
    PMessage m;
    m.AddMessage("n", PMessage(1));
    // Here the message becomes the owner of the heap object, unlike SetMessage, which copies. The
    // caller must not delete it or pass the address of a local.
    m.ReplaceData("n", message_type::Message, 8, new PMessage(2));
    PMessage n;
    ASSERT_EQ(m.FindMessage("n", &n), 0);
    EXPECT_EQ(n.what, 2u);
    // A nested message may not be null, so these two calls fail rather than store an entry that
    // later lookups would have to follow.
    EXPECT_EQ(m.AddData("null", message_type::Message, 8, nullptr), -1);
    EXPECT_EQ(m.SetMessage("null", nullptr), -1);
}

TEST(PMessage, AddingDataThatLivesInTheMessage)
{
    PMessage m;
    m.AddRect("r", {1, 2, 3, 4});
    // The bytes passed in belong to the message itself, so they must be copied before growth can
    // release the old array.
    for (int i = 0; i < 40; ++i) // the source entry may move while the array grows
        m.AddData("copy", message_type::Rect, 16, m.FindEntry("r", message_type::Rect)->Data());
    m.SetString("s", "abc");
    // The argument points one character into the text being replaced. The new text has to be built
    // before the old is freed, and gives "bc".
    m.SetString("s", m.GetString("s") + 1); // a tail of the old text
    PRect r;
    ASSERT_EQ(m.FindRect("copy", &r), 0);
    EXPECT_EQ(r, PRect(1, 2, 3, 4));
    EXPECT_STREQ(m.GetString("s"), "bc");
}

// --- flat form ---

TEST(PMessageFlat, EmptyMessageIsSixteenBytes)
{
    const Bytes flat = PMessage(FourCC("abcd")).Flattened();
    // Four words in little-endian order: the magic and the code appear with their characters
    // reversed, the total is 16, and the last word is the terminator.
    const Bytes expected = {'G', 'S', 'M', 'P', 16, 0, 0, 0, 'd', 'c', 'b', 'a', 0, 0, 0, 0};
    EXPECT_EQ(flat, expected);
    EXPECT_EQ(PMessage().FlattenedSize(), 16u);
}

// The entries of Sample written by hand in byte order o. They must keep the order in which Sample
// adds them.
std::vector<HandEntry> SampleEntries(Order o)
{
    Bytes i16, i64, d;
    // The cast keeps the two's complement bits: -1600 becomes 0xF9C0, written C0 F9 or F9 C0.
    Put(i16, uint16_t(-1600), 2, o);
    Put(i64, uint64_t(-6400000000000LL), 8, o);
    double dv = -2.25;
    uint64_t dbits;
    std::memcpy(&dbits, &dv, 8);
    Put(d, dbits, 8, o);
    Bytes rect, point;
    // The floats are converted one at a time, because byte order applies within each 4-byte value
    // and not across the 16 bytes of the rectangle.
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f})
        for (uint8_t b : Float(f, o))
            rect.push_back(b);
    for (float f : {5.0f, 6.0f})
        for (uint8_t b : Float(f, o))
            point.push_back(b);
    double pi = 3.25;
    uint64_t pibits;
    std::memcpy(&pibits, &pi, 8);
    Bytes piBytes;
    Put(piBytes, pibits, 8, o);

    const Bytes inner =
        Block(o, FourCC("innr"),
              {{message_type::Int32, "depth", Word(2, o)}, {message_type::String, "leaf", Text("bottom")}});
    const Bytes middle = Block(
        o, FourCC("midl"), {{message_type::Double, "pi", piBytes}, {message_type::Message, "inner", inner}});
    return {
        {message_type::Int8, "i8", {0xF8}},
        {message_type::UInt8, "u8", {0xF0}},
        {message_type::Int16, "i16", i16},
        {message_type::Int32, "i32", Word(uint32_t(-320000), o)},
        {message_type::Int64, "i64", i64},
        {message_type::Bool, "flag", {1}},
        {message_type::Float, "f", Float(1.5f, o)},
        {message_type::Double, "d", d},
        {message_type::String, "s", Text("hello")},
        {message_type::String, "empty", Text("")},
        {message_type::Rect, "r", rect},
        {message_type::Point, "p", point},
        {message_type::Raw, "raw", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {FourCC("DATA"), "opaque", {'x', 'y', 'z'}},
        {message_type::Message, "middle", middle},
        {message_type::Int32, "i32", Word(7, o)},
    };
}

TEST(PMessageFlat, WriterMatchesTheHandBuiltBlock)
{
    const Bytes expected = Block(Order::Little, FourCC("samp"), SampleEntries(Order::Little));
    const PMessage m = Sample();
    // The size is computed apart from the writing, so it is compared on its own: a caller sizes
    // its buffer by it.
    EXPECT_EQ(m.FlattenedSize(), expected.size());
    EXPECT_EQ(m.Flattened(), expected);
}

TEST(PMessageFlat, ReadsBothByteOrders)
{
    for (Order order : {Order::Little, Order::Big})
    {
        SCOPED_TRACE(order == Order::Little ? "little-endian" : "big-endian");
        PMessage m;
        m.AddInt32("stale", 1); // emptied by the read
        ASSERT_EQ(Read(m, Block(order, FourCC("samp"), SampleEntries(order))), 0);
        // Both orders must end in the same contents, so values are converted to host order while
        // reading and the block's order is not remembered.
        EXPECT_EQ(Contents(m), Contents(Sample()));
        EXPECT_EQ(m.what, FourCC("samp"));
        EXPECT_EQ(m.GetInt64("i64"), -6400000000000LL);
        EXPECT_EQ(m.GetInt16("i16"), -1600);
        EXPECT_STREQ(m.GetString("s"), "hello");
        PRect r;
        ASSERT_EQ(m.FindRect("r", &r), 0);
        EXPECT_EQ(r, PRect(1, 2, 3, 4));
    }
}

TEST(PMessageFlat, NestedBlocksDetectTheirOwnByteOrder)
{
    // The value has four different bytes, so a swap too many or too few would show as 0x04030201.
    const Bytes littleInner =
        Block(Order::Little, 7, {{message_type::Int32, "v", Word(0x01020304, Order::Little)}});
    const Bytes outer = Block(Order::Big, 9,
                              {{message_type::Message, "in", littleInner},
                               {message_type::UInt32, "u", Word(0xA0B0C0D0, Order::Big)}});
    PMessage m;
    // The order comes from each block's own magic. If the nested block took over the order of the
    // outer one, its magic would not match.
    ASSERT_EQ(Read(m, outer), 0);
    PMessage in;
    ASSERT_EQ(m.FindMessage("in", &in), 0);
    EXPECT_EQ(in.what, 7u);
    EXPECT_EQ(in.GetInt32("v"), 0x01020304);
    uint32_t u = 0;
    // Copied out because Data() is raw bytes here; the outer order still applies to this entry,
    // which follows the little-endian block.
    std::memcpy(&u, m.FindEntry("u", message_type::UInt32)->Data(), 4);
    EXPECT_EQ(u, 0xA0B0C0D0);
}

TEST(PMessageFlat, RoundTripKeepsEveryEntry)
{
    const PMessage m = Sample();
    EXPECT_EQ(Contents(ReadBack(m)), Contents(m));
}

TEST(PMessageFlat, EntriesWithoutDataAreLeftOut)
{
    // A data size of 0 is the terminator: the writer drops such entries rather than end the block early.
    PMessage m;
    m.AddData("nothing", message_type::Raw, 0, nullptr);
    m.AddInt32("after", 5);
    const PMessage read = ReadBack(m);
    EXPECT_EQ(read.CountEntries(), 1);
    EXPECT_EQ(read.GetInt32("after"), 5);
    // m still holds the empty entry, yet its flat size does not count it, so size and written
    // bytes agree.
    EXPECT_EQ(m.FlattenedSize(), read.FlattenedSize());
}

TEST(PMessageFlat, PointerEntriesStayInTheProcessUnlessAskedFor)
{
    int target = 0;
    PMessage inner;
    inner.AddPointer("deep", &target);
    PMessage m;
    m.AddPointer("p", &target);
    m.AddInt32("n", 1);
    m.AddMessage("inner", inner);

    // Default (files): not written, and not read from a block that holds them.
    const PMessage dropped = ReadBack(m);
    EXPECT_EQ(dropped.IndexOf("p", message_type::Pointer), -1);
    EXPECT_EQ(dropped.GetInt32("n"), 1);
    PMessage droppedInner;
    ASSERT_EQ(dropped.FindMessage("inner", &droppedInner), 0);
    // The filter reaches into nested messages. The nested message itself stays, with no entries
    // left.
    EXPECT_EQ(droppedInner.CountEntries(), 0);

    PMessage fromFile;
    // Written with Keep but read with the default: the reader drops pointers on its own, so an
    // address found in a file does not become a usable pointer.
    ASSERT_EQ(Read(fromFile, m.Flattened(PointerEntries::Keep)), 0);
    EXPECT_EQ(fromFile.GetPointer("p"), nullptr);

    // In-process hand-over keeps them.
    const PMessage kept = ReadBack(m, PointerEntries::Keep);
    // The address comes back unchanged, which has a meaning only inside the same process.
    EXPECT_EQ(kept.GetPointer("p"), &target);
    PMessage keptInner;
    ASSERT_EQ(kept.FindMessage("inner", &keptInner), 0);
    EXPECT_EQ(keptInner.GetPointer("deep"), &target);
}

TEST(PMessageFlat, ReadsABlockInsideALargerBuffer)
{
    Bytes bytes = Sample().Flattened();
    // The extra bytes are not zero, so a reader that went on past the block's total word would run
    // into nonsense instead of quietly stopping.
    bytes.resize(bytes.size() + 64, 0xEE);
    PMessage m;
    ASSERT_EQ(Read(m, bytes), 0);
    EXPECT_EQ(Contents(m), Contents(Sample()));
}

TEST(PMessageFlat, FlattenNeverWritesPastTheGivenSize)
{
    const PMessage m = Sample();
    const size_t full = m.FlattenedSize();
    // Tries each size that is too small. The call must fail, and the bytes from size onwards must
    // keep their filling; the bytes below it are not looked at.
    for (size_t size = 0; size < full; ++size)
    {
        Bytes buffer(full + 8, 0xAA);
        ASSERT_EQ(m.Flatten(buffer.data(), size), -1) << size;
        for (size_t i = size; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xAA) << "size " << size << " wrote at " << i;
    }
    Bytes buffer(full + 8, 0xAA);
    EXPECT_EQ(m.Flatten(buffer.data(), full + 8), 0);
    uint32_t total;
    std::memcpy(&total, buffer.data() + 4, 4);
    EXPECT_EQ(total, full); // the block's own size, not the buffer's
    EXPECT_EQ(m.Flatten(nullptr, 1000), -1);
}

// Wraps a 'leaf' message in the given number of outer ones; 0 returns the leaf alone. m is moved
// from and assigned again before its next use, so no level is copied on the way.
PMessage NestedChain(int levels)
{
    PMessage m(FourCC("leaf"));
    for (int i = 0; i < levels; ++i)
    {
        PMessage outer(FourCC("nest"));
        outer.AddMessage("m", std::move(m));
        m = std::move(outer);
    }
    return m;
}

TEST(PMessageFlat, NestingIsCappedOnBothSides)
{
    const PMessage deepest = NestedChain(kMaxFlatMessageDepth);
    // Exactly the limit is still accepted by writer and reader, so whatever is written can be read
    // back.
    EXPECT_EQ(Contents(ReadBack(deepest)), Contents(deepest));

    const PMessage tooDeep = NestedChain(kMaxFlatMessageDepth + 1);
    // The writer reports the excess as an empty vector, so callers have to check for that before
    // they store the result.
    EXPECT_TRUE(tooDeep.Flattened().empty());

    // By hand: one level more than the reader takes fails the whole read.
    Bytes block = Block(Order::Little, 0, {});
    // Built from the inside out: each round wraps the block so far, which puts
    // kMaxFlatMessageDepth + 1 levels around the empty one.
    for (int i = 0; i < kMaxFlatMessageDepth + 1; ++i)
        block =
            Block(Order::Little, 0,
                  {{message_type::Message, "m", block}, {message_type::Int32, "x", Word(1, Order::Little)}});
    PMessage m;
    // Too much depth fails the outermost read as well; it is not skipped like a nested block with
    // a bad magic.
    EXPECT_EQ(Read(m, block), -1);
    EXPECT_EQ(m.CountEntries(), 0);
}

// --- bad input ---

TEST(PMessageFlat, RejectsNullAndUnknownMagic)
{
    PMessage m(FourCC("keep"));
    m.AddInt32("stale", 1);
    EXPECT_EQ(m.Unflatten(nullptr, 100), -1);
    // The old entries go even when the read fails, so a caller cannot mistake them for what was in
    // the block.
    EXPECT_EQ(m.CountEntries(), 0);

    m.AddInt32("stale", 1);
    Bytes block = Sample().Flattened();
    block[0] = 'X';
    EXPECT_EQ(Read(m, block), -1);
    EXPECT_EQ(m.CountEntries(), 0);
    // The what code survives a failed read, while the entries do not.
    EXPECT_EQ(m.what, FourCC("keep"));
}

TEST(PMessageFlat, EveryTruncationFails)
{
    const Bytes block = Sample().Flattened();
    for (size_t length = 0; length < block.size(); ++length)
    {
        const Bytes cut(block.begin(), block.begin() + length);
        PMessage m;
        ASSERT_EQ(Read(m, cut), -1) << length;
        ASSERT_EQ(m.CountEntries(), 0) << length;
        // Also when the block's own size word agrees with the cut.
        if (length >= 8)
        {
            // Bytes 4 to 7 hold the total, so it can be patched only from length 8 on. With the
            // total made to match, the failure has to come from the structure: a missing
            // terminator or an entry that runs out.
            Bytes lying = cut;
            SetWord(lying, 4, uint32_t(length));
            ASSERT_EQ(Read(m, lying), -1) << length;
        }
    }
}

TEST(PMessageFlat, RejectsMalformedBlocks)
{
    const Order le = Order::Little;
    // The second entry starts at 32 with its data at 48, the terminator is at 52, and the whole
    // block is 56 bytes.
    const Bytes good =
        Block(le, 1, {{message_type::Int32, "abc", Word(5, le)}, {message_type::String, "s", Text("x")}});
    // Offsets in good: total 4; first entry at 12: size 12, type 16, room 20, name 24..27, data 28.
    struct Case
    {
        const char* label;
        Bytes block;
    };
    std::vector<Case> cases;
    // Changes a single word of a fresh copy of good, so a case fails for that one reason.
    auto patched = [&](const char* label, size_t at, uint32_t value)
    {
        Bytes b = good;
        SetWord(b, at, value);
        cases.push_back({label, b});
    };
    patched("total larger than the bytes", 4, uint32_t(good.size() + 4));
    patched("total below the header", 4, 12);
    // A total of 52 ends exactly behind the second entry, so nothing but the closing 0 word is
    // lost.
    patched("total cuts the terminator", 4, uint32_t(good.size() - 4));
    patched("entry size past the block", 12, 0x7FFFFFF0);
    // Data of 56 bytes starting at 28 would end at 84, beyond the block's 56.
    patched("entry size just past the block", 12, uint32_t(good.size()));
    // Rounding up first would wrap in 32 bits: 0xFFFFFFFF + 3 is 2, and clearing the low bits
    // gives 0. The size has to be compared before it is padded.
    patched("entry size wrapping when padded", 12, 0xFFFFFFFF);
    // Wraps in a 32-bit sum too: the name starts at 24, and 24 + 0xFFFFFFF0 comes out as 8, which
    // would look as if it were inside the block.
    patched("name room past the block", 20, 0xFFFFFFF0);
    // Even an empty name needs room for its zero, so 0 is not a valid room.
    patched("name room of zero", 20, 0);
    // Fills the 4-byte room with "abcd", so a search for the end of the name would run on into the
    // data.
    patched("name without a terminating zero", 24, 0x64636261);
    {
        Bytes b = good;
        b.resize(b.size() + 4, 0); // a second 0 word: the first no longer closes the block
        SetWord(b, 4, uint32_t(b.size()));
        cases.push_back({"terminator before the end", b});
    }
    // Its size word of 0 reads as the terminator while more bytes follow.
    cases.push_back({"entry without data",
                     Block(le, 1, {{message_type::Raw, "z", {}}, {message_type::Int32, "v", Word(5, le)}})});
    // The nested block is intact, but its entry claims 0x100 bytes, more than the outer block has.
    cases.push_back({"nested size past the outer block",
                     Block(le, 1, {{message_type::Message, "m", Block(le, 2, {}), 0x100}})});
    cases.push_back({"shorter than a header", {'G', 'S', 'M', 'P', 16, 0, 0, 0}});

    for (const Case& c : cases)
    {
        PMessage m;
        EXPECT_EQ(Read(m, c.block), -1) << c.label;
        EXPECT_EQ(m.CountEntries(), 0) << c.label;
    }
    PMessage m;
    // The unpatched block is accepted, so the failures above come from the patches and not from
    // good itself.
    EXPECT_EQ(Read(m, good), 0);
}

// When the damage lies inside a nested entry whose own size is right, the reader can step over it
// to the next entry. An entry size that leaves the outer block gives no such footing and fails the
// whole read.
TEST(PMessageFlat, SkipsANestedBlockThatIsBrokenWithinItsEntry)
{
    const Order le = Order::Little;
    Bytes badMagic = Block(le, 2, {{message_type::Int32, "lost", Word(1, le)}});
    badMagic[0] = 'Q';
    Bytes nestedTooLong = Block(le, 2, {{message_type::Int32, "lost", Word(1, le)}});
    // The block is 40 bytes and claims 48. It is held to its entry, although the outer block does
    // have 8 more bytes behind it.
    SetWord(nestedTooLong, 4, uint32_t(nestedTooLong.size() + 8)); // claims more than its entry holds

    const Bytes block = Block(le, 1,
                              {{message_type::Int32, "before", Word(1, le)},
                               {message_type::Message, "bad", badMagic},
                               {message_type::Message, "long", nestedTooLong},
                               {message_type::Int32, "after", Word(2, le)}});
    PMessage m;
    ASSERT_EQ(Read(m, block), 0);
    EXPECT_EQ(m.GetInt32("before"), 1);
    EXPECT_EQ(m.GetInt32("after"), 2);
    EXPECT_EQ(m.IndexOf("bad", message_type::Any), -1);
    EXPECT_EQ(m.IndexOf("long", message_type::Any), -1);
}

TEST(PMessageFlat, WrongSizedValuesFromABlockAreReadSafely)
{
    // A big-endian 'LONG' of 6 bytes: whole words are swapped, the tail stays; reads take 4 bytes.
    const Bytes block =
        Block(Order::Big, 1,
              {{message_type::Int32, "v", {0, 0, 0, 5, 0xAB, 0xCD}}, {message_type::Double, "d", {1, 2, 3}}});
    PMessage m;
    ASSERT_EQ(Read(m, block), 0);
    // The first word 00 00 00 05 becomes 5 in host order; AB CD is no whole word and plays no part
    // in the value.
    EXPECT_EQ(m.GetInt32("v"), 5);
    const message_entry* d = m.FindEntry("d", message_type::Double);
    ASSERT_NE(d, nullptr);
    // The entry keeps the size it came with, 3 bytes, and does not grow to the 8 of a double. Code
    // that uses Data() directly has to respect size.
    EXPECT_EQ(d->size, 3u);
    // Too short to hold one whole double, so the bytes are left in the order they had in the
    // block.
    EXPECT_EQ(std::memcmp(d->Data(), "\x01\x02\x03", 3), 0);
}
} // namespace
} // namespace p_message_test
