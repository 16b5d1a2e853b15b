/*
 * Pins down how names are hashed, how a tagged value converts to the small integer types and to
 * text, and how a named map is read from a flat buffer. The map tests build their input with one
 * helper that writes a count and then lets the test append raw entries, so the bytes can disagree
 * with the count. Each result is then checked through typed access to the stored values. The
 * damaged-input test reads several buffers into the same map one after another, so each step also
 * relies on the previous contents being dropped.
 */
#include "editor/TaggedValueMap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The count is written as given and never compared with what the callback appends, which lets a
// test claim three entries and supply one.
PBuffer FlatMap(uint32_t count, const std::function<void(PBuffer&)>& entries)
{
    PBuffer out;
    out.AddUInt32(count);
    entries(out);
    return out;
}
} // namespace

TEST(TaggedValueMapTest, NamesHashWithFnv1aOverUnsignedBytes)
{
    EXPECT_EQ(NameHash(""), 0x811C9DC5u);
    EXPECT_EQ(NameHash("a"), 0xE40C292Cu);
    EXPECT_EQ(NameHash("foobar"), 0xBF9CF968u);
    // A byte above 127 counts as itself, not sign-extended.
    EXPECT_EQ(NameHash("\xE9"), (0x811C9DC5u ^ 0xE9u) * 16777619u);
    // A seed continues a hash.
    EXPECT_EQ(NameHash("bar", NameHash("foo")), NameHash("foobar"));

    HashedValueMap map;
    EXPECT_FALSE(HashedMapContains(map, "bass_preview_ch"));
    // Asking for the slot of an absent name inserts an empty value and returns a reference to it,
    // so the assignment below fills the map's own entry. The final size of 1 shows that later
    // lookups reuse that entry.
    TaggedValue& slot = HashedMapSlot(map, "bass_preview_ch");
    EXPECT_EQ(slot.Kind(), TaggedValue::kNothing);
    slot = TaggedValue(int8_t(9));
    EXPECT_TRUE(HashedMapContains(map, "bass_preview_ch"));
    EXPECT_EQ(TaggedValueToInt32(&HashedMapSlot(map, "bass_preview_ch")), 9);
    EXPECT_EQ(map.size(), 1u);
}

TEST(TaggedValueMapTest, ConversionsFollowTheKind)
{
    struct Case
    {
        TaggedValue value;
        int32_t to32;
        int16_t to16;
        int8_t to8;
    };
    // Integers keep their low bits: -300 is 0xFED4 in 16 bits, so its low byte 0xD4 reads as -44,
    // and 0x1FFFF0001 becomes 0xFFFF0001 in 32 bits but 1 in 16. Floating values are cut towards
    // zero, so -2.9 gives -2, while 1e30, too large for the target, gives 0. Text, word groups,
    // buffers and vectors convert to 0.
    const Case cases[] = {
        {TaggedValue(int8_t(-5)), -5, -5, -5},
        {TaggedValue(int16_t(-300)), -300, -300, static_cast<int8_t>(-300 & 0xFF)},
        {TaggedValue(int32_t(0x12345678)), 0x12345678, 0x5678, 0x78},
        {TaggedValue(int64_t(0x100000005LL)), 5, 5, 5},
        {TaggedValue(uint8_t(200)), 200, 200, static_cast<int8_t>(200)},
        {TaggedValue(uint16_t(65535)), 65535, -1, -1},
        {TaggedValue(uint32_t(0xFFFFFFFF)), -1, -1, -1},
        {TaggedValue(uint64_t(0x1FFFF0001ULL)), static_cast<int32_t>(0xFFFF0001u), 1, 1},
        {TaggedValue(2.9f), 2, 2, 2},
        {TaggedValue(-2.9f), -2, -2, -2},
        {TaggedValue(-7.99), -7, -7, -7},
        {TaggedValue(1e30), 0, 0, 0},
        {TaggedValue(PString("12")), 0, 0, 0},
        {TaggedValue(TaggedValue::Words2{1, 2}), 0, 0, 0},
        {TaggedValue(TaggedValue::Words4{1, 2, 3, 4}), 0, 0, 0},
        {TaggedValue(PBuffer()), 0, 0, 0},
        {TaggedValue(TaggedValue::Vector{7}), 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.value.Kind()));
        EXPECT_EQ(TaggedValueToInt32(&c.value), c.to32);
        EXPECT_EQ(TaggedValueToInt16(&c.value), c.to16);
        EXPECT_EQ(TaggedValueToInt8(&c.value), c.to8);
    }

    // These numbers are fixed here, so reordering the kinds fails the test even if every
    // conversion still works.
    EXPECT_EQ(TaggedValue(PString("12")).Kind(), 10);
    EXPECT_EQ(TaggedValue(TaggedValue::Words2{}).Kind(), 12);
    EXPECT_EQ(TaggedValue(TaggedValue::Vector{}).Kind(), 15);
    const TaggedValue text(PString("verse"));
    EXPECT_EQ(TaggedValueToString(&text), "verse");
    const TaggedValue number(int32_t(3));
    // Numbers are not formatted as text: a value of another kind gives the same empty string as a
    // null pointer.
    EXPECT_EQ(TaggedValueToString(&number), "");
    EXPECT_EQ(TaggedValueToString(nullptr), "");
    EXPECT_EQ(TaggedValueToInt32(nullptr), 0);

    TaggedValue empty;
    // An empty value is not treated like a null pointer: null converts to 0, but a value holding
    // nothing throws.
    EXPECT_THROW(TaggedValueToInt32(&empty), std::bad_variant_access);
    TaggedValue owned(PString("gone"));
    owned.Destroy();
    EXPECT_TRUE(owned.HoldsNothing());
}

TEST(TaggedValueMapTest, NamedMapReadsEveryType)
{
    // Each entry is a name, a type byte and a payload. The type byte is not the kind number in
    // memory: text is written as 4 but has kind 10, and a block is written as 7 but has kind 14.
    PBuffer flat = FlatMap(9,
                           [](PBuffer& out)
                           {
                               out.AddString("i32");
                               out.AddUInt8(0);
                               out.AddInt32(-12);
                               out.AddString("i64");
                               out.AddUInt8(1);
                               // This needs more than 32 bits, so a reader that took only four
                               // bytes would lose the value and misplace every entry after it.
                               out.AddInt64(1LL << 40);
                               out.AddString("f");
                               out.AddUInt8(2);
                               out.AddFloat(0.5f);
                               out.AddString("d");
                               out.AddUInt8(3);
                               out.AddDouble(-1.25);
                               out.AddString("text");
                               out.AddUInt8(4);
                               out.AddString("Chorus");
                               out.AddString("pair");
                               out.AddUInt8(5);
                               out.AddUInt32(3);
                               out.AddUInt32(4);
                               out.AddString("quad");
                               out.AddUInt8(6);
                               for (uint32_t v : {5u, 6u, 7u, 8u})
                                   out.AddUInt32(v);
                               out.AddString("empty");
                               out.AddUInt8(7);
                               out.AddUInt32(0);
                               out.AddString("block");
                               out.AddUInt8(7);
                               out.AddUInt32(3);
                               out.AddBytes("abc", 3);
                           });
    PBuffer reading = flat.ReadingView();
    NamedValueMap map;
    // If reading only added to the map, this entry would survive and the size below would be 10.
    map["stale"] = TaggedValue(int32_t(1));
    ReadNamedMap(map, reading);

    // Checked before the lookups, because indexing with a missing name would itself add an entry.
    ASSERT_EQ(map.size(), 9u);
    EXPECT_EQ(*map["i32"].Get<int32_t>(), -12);
    EXPECT_EQ(*map["i64"].Get<int64_t>(), 1LL << 40);
    EXPECT_EQ(*map["f"].Get<float>(), 0.5f);
    EXPECT_EQ(*map["d"].Get<double>(), -1.25);
    EXPECT_EQ(*map["text"].Get<PString>(), "Chorus");
    EXPECT_EQ(*map["pair"].Get<TaggedValue::Words2>(), (TaggedValue::Words2{3, 4}));
    EXPECT_EQ(*map["quad"].Get<TaggedValue::Words4>(), (TaggedValue::Words4{5, 6, 7, 8}));
    ASSERT_EQ(map["empty"].Kind(), 14);
    EXPECT_EQ(map["empty"].Get<PBuffer>()->Length(), 0);
    ASSERT_EQ(map["block"].Get<PBuffer>()->Length(), 3);
    EXPECT_EQ(std::memcmp(map["block"].Get<PBuffer>()->Data(), "abc", 3), 0);
    // Every payload was consumed at its exact size, with no bytes left over.
    EXPECT_TRUE(reading.AtEnd());
}

TEST(TaggedValueMapTest, DamagedNamedMapsReadWithoutLosingTheGoodEntries)
{
    // The count says 3 but only one entry is there: both missing ones read as the empty name with a zero.
    PBuffer shortFlat = FlatMap(3,
                                [](PBuffer& out)
                                {
                                    out.AddString("tempo");
                                    out.AddUInt8(3);
                                    out.AddDouble(120.0);
                                });
    PBuffer reading = shortFlat.ReadingView();
    NamedValueMap map;
    ReadNamedMap(map, reading);
    // Both missing entries share the empty name, so they collapse into one beside "tempo".
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(*map["tempo"].Get<double>(), 120.0);
    // The type byte missing past the end reads as 0, the tag of a 32-bit integer, hence this type.
    ASSERT_NE(map[""].Get<int32_t>(), nullptr);
    EXPECT_EQ(*map[""].Get<int32_t>(), 0);

    // A huge count on a short buffer ends at once with the same result.
    PBuffer huge = FlatMap(0xFFFFFFFFu, [](PBuffer&) {});
    reading = huge.ReadingView();
    ReadNamedMap(map, reading);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(*map[""].Get<int32_t>(), 0);

    // An unknown type drops its entry and reading goes on right after the type byte; a repeated name
    // replaces the earlier value; a block longer than the data is empty.
    PBuffer mixed = FlatMap(4,
                            [](PBuffer& out)
                            {
                                out.AddString("name");
                                out.AddUInt8(4);
                                out.AddString("first");
                                out.AddString("odd");
                                // No payload follows, so the next byte already belongs to the
                                // following name. Skipping anything here would garble that entry.
                                out.AddUInt8(9);
                                out.AddString("name");
                                out.AddUInt8(4);
                                out.AddString("second");
                                out.AddString("cut");
                                out.AddUInt8(7);
                                // Claims 1000 bytes where two follow. The entry stays in the map,
                                // but those two bytes are not handed over as a partial block.
                                out.AddUInt32(1000);
                                out.AddBytes("xy", 2);
                            });
    reading = mixed.ReadingView();
    ReadNamedMap(map, reading);
    // Four entries leave two names: "odd" is dropped and the second "name" overwrites the first.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(*map["name"].Get<PString>(), "second");
    EXPECT_EQ(map["cut"].Get<PBuffer>()->Length(), 0);

    // An empty buffer is an empty map.
    PBuffer nothing;
    reading = nothing.ReadingView();
    // Not even a count is present, and the two entries of the previous read must still go.
    ReadNamedMap(map, reading);
    EXPECT_TRUE(map.empty());
}
