#include "model/melody/NoteList.h"

#include "framework/PBuffer.h"
#include "tests/support/BufferView.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace note_list_chunk_test
{

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes Written(const NoteList& list)
{
    PBuffer out;
    list.Flatten(out);
    return WrittenBytes(out);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Laid out by hand from the record's table: every value little-endian, the tag's characters reversed.
const Bytes kTag = {'t', 's', 'L', 'N'};
const Bytes kVersion2 = {0x02, 0x00, 0x00, 0x00};
const Bytes kVersion1 = {0x01, 0x00, 0x00, 0x00};
const Bytes kLength1024 = {0x00, 0x04, 0x00, 0x00};
const Bytes kCount2 = {0x02, 0x00, 0x00, 0x00};
// start 256, length 128, note 3, velocity 0.5, source 7, flags 3 (selected, frozen), semi -1, oct 2
const Bytes kFirstNoteV2 = {
    0x00, 0x01, 0x00, 0x00, // start
    0x80, 0x00, 0x00, 0x00, // length
    0x03, 0x00, 0x00, 0x00, // note
    0x00, 0x00, 0x00, 0x3F, // velocity 0.5f
    0x07, 0x00, 0x00, 0x00, // source
    0x03, 0x00, 0x00, 0x00, // flags
    0xFF, 0xFF, 0xFF, 0xFF, // semi -1
    0x02, 0x00, 0x00, 0x00, // oct 2
};
// start 512, length 256, note -1000 (rest), velocity 1.0, source 0, flags 0, semi 0, oct -1
const Bytes kSecondNoteV2 = {
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x18, 0xFC, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
};

const Bytes kGoldenV2 = Concat({kTag, kVersion2, kLength1024, kCount2, kFirstNoteV2, kSecondNoteV2});

void ExpectGoldenNotes(const NoteList& list, bool withSemiOct)
{
    ASSERT_EQ(list.CountNotes(), 2);
    EXPECT_EQ(list.length, 1024);
    const BasicNote& a = *list.notes.ItemAt(0);
    EXPECT_EQ(a.start, 256);
    EXPECT_EQ(a.length, 128);
    EXPECT_EQ(a.note, 3);
    EXPECT_EQ(a.velocity, 0.5f);
    EXPECT_EQ(a.source, 7);
    EXPECT_EQ(a.flags, kBasicNoteSelected | kBasicNoteFrozen);
    EXPECT_EQ(a.semi, withSemiOct ? -1 : 0);
    EXPECT_EQ(a.oct, withSemiOct ? 2 : 0);
    const BasicNote& b = *list.notes.ItemAt(1);
    EXPECT_EQ(b.start, 512);
    EXPECT_EQ(b.length, 256);
    EXPECT_EQ(b.note, kRestNote);
    EXPECT_EQ(b.velocity, 1.0f);
    EXPECT_EQ(b.oct, withSemiOct ? -1 : 0);
}

NoteList Sentinel()
{
    NoteList list(77);
    list.AddNote({.start = 5, .length = 6, .note = 7});
    return list;
}

void ExpectSentinel(const NoteList& list)
{
    EXPECT_EQ(list.length, 77);
    ASSERT_EQ(list.CountNotes(), 1);
    EXPECT_EQ(list.notes.ItemAt(0)->start, 5);
}

TEST(NoteListChunk, GoldenVersion2ReadsBackAndWritesTheSameBytes)
{
    PBuffer in = View(kGoldenV2);
    NoteList list = Sentinel();
    ASSERT_EQ(list.Unflatten(in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(kGoldenV2.size()));
    ExpectGoldenNotes(list, true);
    EXPECT_EQ(Written(list), kGoldenV2);
}

TEST(NoteListChunk, Version1HasNoSemiOrOctAndIsRewrittenAsVersion2)
{
    const Bytes firstV1(kFirstNoteV2.begin(), kFirstNoteV2.end() - 8);
    const Bytes secondV1(kSecondNoteV2.begin(), kSecondNoteV2.end() - 8);
    const Bytes v1 = Concat({kTag, kVersion1, kLength1024, kCount2, firstV1, secondV1});
    PBuffer in = View(v1);
    NoteList list;
    ASSERT_EQ(list.Unflatten(in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(v1.size()));
    ExpectGoldenNotes(list, false);

    const Bytes zeroSemiOct(8, 0);
    const Bytes rewritten =
        Concat({kTag, kVersion2, kLength1024, kCount2, firstV1, zeroSemiOct, secondV1, zeroSemiOct});
    EXPECT_EQ(Written(list), rewritten);
}

TEST(NoteListChunk, FlattenNoteWritesEightWordsWithSemiAndOctLast)
{
    PBuffer out;
    NoteList::FlattenNote(out, {.start = 256,
                                .length = 128,
                                .note = 3,
                                .semi = -1,
                                .oct = 2,
                                .velocity = 0.5f,
                                .source = 7,
                                .flags = 3});
    EXPECT_EQ(WrittenBytes(out), kFirstNoteV2);
}

TEST(NoteListChunk, RoundTripKeepsEveryField)
{
    NoteList list(3000);
    list.AddNote({.start = -5,
                  .length = 0,
                  .note = 127,
                  .semi = 11,
                  .oct = -3,
                  .velocity = 0.25f,
                  .source = 9,
                  .flags = 1});
    list.AddNote({.start = 40, .length = -1, .note = kRestNote, .velocity = 0.0f});
    PBuffer out;
    list.Flatten(out);
    PBuffer in = out.ReadingView();
    NoteList back;
    ASSERT_EQ(back.Unflatten(in), 0);
    EXPECT_EQ(back.length, 3000);
    ASSERT_EQ(back.CountNotes(), 2);
    EXPECT_EQ(*back.notes.ItemAt(0), *list.notes.ItemAt(0));
    EXPECT_EQ(*back.notes.ItemAt(1), *list.notes.ItemAt(1));
    EXPECT_EQ(Written(back), Written(list));
}

TEST(NoteListChunk, RefusedHeadersLeaveTheListUntouched)
{
    const struct
    {
        const char* label;
        Bytes bytes;
    } cases[] = {
        {"empty data", {}},
        {"tag in the other byte order", Concat({{'N', 'L', 's', 't'}, kVersion2, kLength1024, kCount2})},
        {"another tag", Concat({{'t', 's', 'l', 'n'}, kVersion2, kLength1024, kCount2})},
        {"data end after the tag", kTag},
        {"version cut short", Concat({kTag, {0x02, 0x00}})},
        {"version 3", Concat({kTag, {0x03, 0, 0, 0}, kLength1024, kCount2, kFirstNoteV2})},
        {"version 0", Concat({kTag, {0x00, 0, 0, 0}, kLength1024, {0, 0, 0, 0}})},
        {"count above the cap", Concat({kTag, kVersion2, kLength1024, {0x41, 0x42, 0x0F, 0x00}})},
        {"count 2^31 - 1", Concat({kTag, kVersion2, kLength1024, {0xFF, 0xFF, 0xFF, 0x7F}, kFirstNoteV2})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PBuffer in = View(c.bytes);
        NoteList list = Sentinel();
        EXPECT_EQ(list.Unflatten(in), -1);
        ExpectSentinel(list);
    }
}

TEST(NoteListChunk, ShortDataReadsAsZerosWithoutOverRead)
{
    const Bytes halfNote(kFirstNoteV2.begin(), kFirstNoteV2.begin() + 10); // start, length, 2 stray bytes
    const struct
    {
        const char* label;
        Bytes bytes;
        int32_t length;
        int notes;
    } cases[] = {
        {"nothing after the version", Concat({kTag, kVersion2}), 0, 0},
        {"length cut short", Concat({kTag, kVersion2, {0x00, 0x04}}), 0, 0},
        {"no count", Concat({kTag, kVersion2, kLength1024}), 1024, 0},
        {"count without notes", Concat({kTag, kVersion2, kLength1024, kCount2}), 1024, 0},
        {"one whole note of two", Concat({kTag, kVersion2, kLength1024, kCount2, kFirstNoteV2}), 1024, 1},
        {"second note cut inside", Concat({kTag, kVersion2, kLength1024, kCount2, kFirstNoteV2, halfNote}),
         1024, 2},
        {"negative count", Concat({kTag, kVersion2, kLength1024, {0xFF, 0xFF, 0xFF, 0xFF}, kFirstNoteV2}),
         1024, 0},
        // At the cap the count is taken, and the data alone bound the notes made.
        {"count at the cap", Concat({kTag, kVersion2, kLength1024, {0x40, 0x42, 0x0F, 0x00}, kFirstNoteV2}),
         1024, 1},
        // A tail too short for one value: no further notes, although the count asks for more.
        {"stray bytes after a note",
         Concat({kTag, kVersion2, kLength1024, {0x40, 0x42, 0x0F, 0x00}, kFirstNoteV2, {0x01, 0x02, 0x03}}),
         1024, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PBuffer in = View(c.bytes);
        NoteList list = Sentinel();
        ASSERT_EQ(list.Unflatten(in), 0);
        EXPECT_EQ(list.length, c.length);
        ASSERT_EQ(list.CountNotes(), c.notes);
        if (c.notes >= 1)
        {
            EXPECT_EQ(list.notes.ItemAt(0)->start, 256);
            EXPECT_EQ(list.notes.ItemAt(0)->oct, 2);
        }
        if (c.notes == 2)
        {
            const BasicNote& cut = *list.notes.ItemAt(1);
            EXPECT_EQ(cut.start, 256);
            EXPECT_EQ(cut.length, 128);
            EXPECT_EQ(cut, (BasicNote{.start = 256, .length = 128}));
        }
        EXPECT_LE(in.Length(), static_cast<int32_t>(c.bytes.size()));
    }
}

TEST(NoteListChunk, ReadsInPlaceAmongOtherChunks)
{
    NoteList first(512);
    first.AddNote({.start = 0, .length = 256, .note = 60, .velocity = 1.0f});
    NoteList second(256);
    PBuffer out;
    first.Flatten(out);
    second.Flatten(out);
    out.AddInt32(0x12345678);

    PBuffer in = out.ReadingView();
    NoteList a;
    NoteList b;
    ASSERT_EQ(a.Unflatten(in), 0);
    ASSERT_EQ(b.Unflatten(in), 0);
    EXPECT_EQ(a.CountNotes(), 1);
    EXPECT_EQ(b.length, 256);
    EXPECT_EQ(b.CountNotes(), 0);
    EXPECT_EQ(in.Remaining(), 4);
}

TEST(NoteListChunk, EveryCutOfTheGoldenChunkReadsWithinTheData)
{
    for (size_t cut = 0; cut <= kGoldenV2.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        // A heap copy of exactly the cut bytes, so that the sanitizer sees any read past them.
        const Bytes prefix(kGoldenV2.begin(), kGoldenV2.begin() + static_cast<std::ptrdiff_t>(cut));
        PBuffer in = View(prefix);
        NoteList list = Sentinel();
        const int32_t result = list.Unflatten(in);
        EXPECT_EQ(result, cut < 8 ? -1 : 0); // tag and version must be whole
        EXPECT_LE(in.Length(), static_cast<int32_t>(cut));
        if (result == 0)
        {
            // A note is begun while at least one whole field remains.
            const size_t noteBytes = cut > 16 ? cut - 16 : 0;
            const size_t begun = noteBytes >= 4 ? (noteBytes - 4) / 32 + 1 : 0;
            EXPECT_EQ(list.CountNotes(), static_cast<int>(std::min<size_t>(2, begun)));
        }
    }
}

} // namespace
} // namespace note_list_chunk_test
