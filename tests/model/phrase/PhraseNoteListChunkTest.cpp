#include "model/phrase/PhraseNoteList.h"

#include "framework/PBuffer.h"
#include "tests/model/phrase/PhraseNoteListTestSupport.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace phrase_note_list_chunk_test
{

using namespace phrase_note_list_test;

namespace
{
std::vector<uint8_t> JoinChunks(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> bytes;
    for (const auto& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// ---- golden bytes, written field by field from the format

const std::vector<uint8_t> kListHeaderTwoEvents = {
    0x74, 0x73, 0x6C, 0x6E, // tag "nlst" (bytes "tsln")
    0x01,                   // version 1
    0x00, 0x04, 0x00, 0x00, // length 1024
    0x02, 0x00, 0x00, 0x00, // count 2
};

// A chord tone counted from the top, every field away from its default.
const std::vector<uint8_t> kChordToneNote = {
    0x6F, 0x4E, 0x68, 0x50, // tag "PhNo" (bytes "oNhP")
    0x01, 0x00, 0x00, 0x00, // version 1
    0x00, 0x01, 0x00, 0x00, // start 256
    0x10, 0x00, 0x00, 0x00, // start_offset 16
    0x80, 0x00, 0x00, 0x00, // length 128
    0xFE, 0xFF, 0xFF, 0xFF, // note_index -2
    0x01, 0x06, 0x00, 0x00, // flags 0x601: chord tone, from the top, selected
    0xFD, 0xFF, 0xFF, 0xFF, // level -3
    0x00, 0x00, 0x00, 0x3F, // expr 0.5
    0xFF, 0xFF, 0xFF, 0xFF, // oct -1
    0x02, 0x00, 0x00, 0x00, // steps 2
    0x03, 0x00, 0x00, 0x00, // semi 3
    0x3E, 0x00, 0x00, 0x00, // note_fixed 62
    0x40, 0x00, 0x00, 0x00, // note_rendered 64
    0x05, 0x00, 0x00, 0x00, // controller_set 5
    0x06, 0x00, 0x00, 0x00, // articulation_set 6
    0x44, 0x33, 0x22, 0x11, // articulation_hash 0x11223344
    0x41, 0x01, 0x7F, 0x3C, // articulation 0x3C7F0141
    0x88, 0x77, 0x66, 0x55, // articulation2_hash 0x55667788
    0xFF, 0xFF, 0xFF, 0xFF, // articulation2 -1
    0x00, 0x00,             // no curves
};

const std::vector<uint8_t> kAbsoluteNote = {
    0x6F, 0x4E, 0x68, 0x50, // tag "PhNo"
    0x01, 0x00, 0x00, 0x00, // version 1
    0x00, 0x02, 0x00, 0x00, // start 512
    0x00, 0x00, 0x00, 0x00, // start_offset 0
    0x00, 0x01, 0x00, 0x00, // length 256
    0x48, 0x00, 0x00, 0x00, // note_index 72
    0x10, 0x40, 0x00, 0x00, // flags 0x4010
    0x64, 0x00, 0x00, 0x00, // level 100
    0x00, 0x00, 0x80, 0x3F, // expr 1.0
    0x00, 0x00, 0x00, 0x00, // oct
    0x00, 0x00, 0x00, 0x00, // steps
    0x00, 0x00, 0x00, 0x00, // semi
    0x00, 0x00, 0x00, 0x00, // note_fixed
    0x48, 0x00, 0x00, 0x00, // note_rendered 72
    0x00, 0x00, 0x00, 0x00, // controller_set
    0x00, 0x00, 0x00, 0x00, // articulation_set
    0x00, 0x00, 0x00, 0x00, // articulation_hash
    0xFF, 0xFF, 0xFF, 0xFF, // articulation -1
    0x00, 0x00, 0x00, 0x00, // articulation2_hash
    0xFF, 0xFF, 0xFF, 0xFF, // articulation2 -1
    0x00, 0x00,             // no curves
};

const std::vector<uint8_t> kEndMarker = {0x00, 0x00};
// Bytes of whatever follows the chunk: a reader must stop before them.
const std::vector<uint8_t> kFollowing = {0xAB, 0xCD};

// The untagged record of older files: 18 int32 fields, then 2 unused bytes. Narrow fields hold stray high
// bits that only the low bits of may survive.
const std::vector<uint8_t> kLegacyScaleNote = {
    0x80, 0x01, 0x00, 0x00, // start 384
    0xF8, 0xFF, 0xFF, 0xFF, // start_offset -8
    0x60, 0x00, 0x00, 0x00, // length 96
    0x80, 0x01, 0x00, 0x00, // note_index: low byte 0x80 = -128
    0x02, 0x00, 0x00, 0x00, // flags: scale degree
    0xFE, 0xFF, 0xFF, 0xFF, // level -2
    0x07, 0x00, 0x00, 0x00, // controller_set 7
    0x08, 0x00, 0x00, 0x00, // articulation_set 8
    0x0D, 0x0C, 0x0B, 0x0A, // articulation_hash 0x0A0B0C0D
    0x04, 0x03, 0x02, 0x01, // articulation 0x01020304
    0x00, 0x00, 0x40, 0x3F, // expr 0.75 as its bits
    0x41, 0x00, 0x01, 0x00, // note_fixed: low 16 bits 65
    0x43, 0x00, 0x00, 0x00, // note_rendered 67
    0xFF, 0x01, 0x00, 0x00, // oct: low byte -1
    0x78, 0x56, 0x34, 0x12, // articulation2_hash 0x12345678
    0x00, 0x7F, 0x00, 0xFF, // articulation2 0xFF007F00
    0xFD, 0xFF, 0xFF, 0xFF, // steps -3
    0x04, 0x01, 0x00, 0x00, // semi: low byte 4
    0xEE, 0xEE,             // unused
};

const std::vector<uint8_t> kLegacyAbsoluteNote = {
    0x00, 0x02, 0x00, 0x00, // start 512
    0x00, 0x00, 0x00, 0x00, // start_offset
    0x80, 0x00, 0x00, 0x00, // length 128
    0x3C, 0x00, 0x00, 0x00, // note_index 60
    0x10, 0x40, 0x00, 0x00, // flags 0x4010
    0x5A, 0x00, 0x00, 0x00, // level 90
    0x00, 0x00, 0x00, 0x00, // controller_set
    0x00, 0x00, 0x00, 0x00, // articulation_set
    0x00, 0x00, 0x00, 0x00, // articulation_hash
    0xFF, 0xFF, 0xFF, 0xFF, // articulation -1
    0x00, 0x00, 0x80, 0x3F, // expr 1.0
    0x3C, 0x00, 0x00, 0x00, // note_fixed 60
    0x3C, 0x00, 0x00, 0x00, // note_rendered 60
    0x00, 0x00, 0x00, 0x00, // oct
    0x00, 0x00, 0x00, 0x00, // articulation2_hash
    0xFF, 0xFF, 0xFF, 0xFF, // articulation2 -1
    0x00, 0x00, 0x00, 0x00, // steps
    0x00, 0x00, 0x00, 0x00, // semi
    0x00, 0x00,             // unused
};

std::vector<uint8_t> Flattened(const PhraseNoteList& list)
{
    PBuffer out;
    list.Flatten(out);
    return WrittenBytes(out);
}

PBuffer Reading(const std::vector<uint8_t>& bytes)
{
    return PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void ExpectChordToneNote(const PhraseNoteEvent& e)
{
    EXPECT_EQ(e.start, 256);
    EXPECT_EQ(e.start_offset, 16);
    EXPECT_EQ(e.length, 128);
    EXPECT_EQ(e.note_index, -2);
    EXPECT_EQ(e.flags, 0x601u);
    EXPECT_EQ(e.level, -3);
    EXPECT_FLOAT_EQ(e.expr, 0.5f);
    EXPECT_EQ(e.oct, -1);
    EXPECT_EQ(e.steps, 2);
    EXPECT_EQ(e.semi, 3);
    EXPECT_EQ(e.note_fixed, 62);
    EXPECT_EQ(e.note_rendered, 64);
    EXPECT_EQ(e.controller_set, 5);
    EXPECT_EQ(e.articulation_set, 6);
    EXPECT_EQ(e.articulation_hash, 0x11223344);
    EXPECT_EQ(e.articulation, 0x3C7F0141);
    EXPECT_EQ(e.articulation2_hash, 0x55667788);
    EXPECT_EQ(e.articulation2, -1);
    EXPECT_EQ(e.curves, nullptr);
}
} // namespace

TEST(PhraseNoteListChunk, GoldenChunkReadsBackToItsFields)
{
    const auto bytes =
        JoinChunks({kListHeaderTwoEvents, kChordToneNote, kAbsoluteNote, kEndMarker, kFollowing});
    PBuffer in = Reading(bytes);
    PhraseNoteList list;
    ASSERT_EQ(list.Unflatten(in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(bytes.size() - kFollowing.size()))
        << "end marker consumed, no more";

    EXPECT_EQ(list.length, 1024);
    ASSERT_EQ(list.CountEvents(), 2);
    ExpectChordToneNote(list.EventAt(0));
    const PhraseNoteEvent& b = list.EventAt(1);
    EXPECT_EQ(b.start, 512);
    EXPECT_EQ(b.length, 256);
    EXPECT_EQ(b.note_index, 72);
    EXPECT_EQ(b.flags, 0x4010u);
    EXPECT_EQ(b.level, 100);
    EXPECT_FLOAT_EQ(b.expr, 1.0f);
    EXPECT_EQ(b.note_rendered, 72);
    EXPECT_EQ(b.articulation, -1);
}

TEST(PhraseNoteListChunk, RoundTripsByteForByte)
{
    const auto golden = JoinChunks({kListHeaderTwoEvents, kChordToneNote, kAbsoluteNote, kEndMarker});
    PBuffer in = Reading(golden);
    PhraseNoteList list(PhraseNoteList::kEmpty);
    ASSERT_EQ(list.Unflatten(in), 0);
    EXPECT_EQ(Flattened(list), golden);

    // The default bar and an empty list come back unchanged too.
    for (const PhraseNoteList& original : {PhraseNoteList(), PhraseNoteList(PhraseNoteList::kEmpty)})
    {
        const auto bytes = Flattened(original);
        PBuffer again = Reading(bytes);
        PhraseNoteList read(PhraseNoteList::kEmpty);
        ASSERT_EQ(read.Unflatten(again), 0);
        EXPECT_EQ(read.length, original.length);
        EXPECT_EQ(Starts(read), Starts(original));
        EXPECT_EQ(Flattened(read), bytes);
    }
}

TEST(PhraseNoteListChunk, EmptyListIsHeaderCountAndMarker)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 768;
    const std::vector<uint8_t> expected = {0x74, 0x73, 0x6C, 0x6E, 0x01, 0x00, 0x03, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Flattened(list), expected);
}

TEST(PhraseNoteListChunk, LegacyRecordsReadWithoutEndMarker)
{
    const auto bytes = JoinChunks({kListHeaderTwoEvents, kLegacyScaleNote, kLegacyAbsoluteNote, kFollowing});
    ASSERT_EQ(kLegacyScaleNote.size(), static_cast<size_t>(PhraseNoteList::kLegacyRecordSize));
    PBuffer in = Reading(bytes);
    PhraseNoteList list(PhraseNoteList::kEmpty);
    ASSERT_EQ(list.Unflatten(in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(bytes.size() - kFollowing.size()))
        << "a list of older records has no end marker";

    ASSERT_EQ(list.CountEvents(), 2);
    const PhraseNoteEvent& a = list.EventAt(0);
    EXPECT_EQ(a.start, 384);
    EXPECT_EQ(a.start_offset, -8);
    EXPECT_EQ(a.length, 96);
    EXPECT_EQ(a.note_index, -128);
    EXPECT_EQ(a.flags, 0x2u);
    EXPECT_EQ(a.level, -2);
    EXPECT_EQ(a.controller_set, 7);
    EXPECT_EQ(a.articulation_set, 8);
    EXPECT_EQ(a.articulation_hash, 0x0A0B0C0D);
    EXPECT_EQ(a.articulation, 0x01020304);
    EXPECT_FLOAT_EQ(a.expr, 0.75f);
    EXPECT_EQ(a.note_fixed, 65);
    EXPECT_EQ(a.note_rendered, 67);
    EXPECT_EQ(a.oct, -1);
    EXPECT_EQ(a.articulation2_hash, 0x12345678);
    EXPECT_EQ(static_cast<uint32_t>(a.articulation2), 0xFF007F00u);
    EXPECT_EQ(a.steps, -3);
    EXPECT_EQ(a.semi, 4);
    EXPECT_EQ(a.curves, nullptr);

    const PhraseNoteEvent& b = list.EventAt(1);
    EXPECT_EQ(b.start, 512);
    EXPECT_EQ(b.flags, 0x4010u);
    EXPECT_EQ(b.level, 90);
    EXPECT_EQ(b.note_rendered, 60);

    // Written again, the events take the tagged form.
    const auto rewritten = Flattened(list);
    PBuffer again = Reading(rewritten);
    PhraseNoteList reread(PhraseNoteList::kEmpty);
    ASSERT_EQ(reread.Unflatten(again), 0);
    EXPECT_EQ(again.Length(), static_cast<int32_t>(rewritten.size()));
    EXPECT_EQ(Flattened(reread), rewritten);
    EXPECT_EQ(reread.EventAt(0).semi, 4);
    EXPECT_EQ(reread.EventAt(0).note_index, -128);
}

TEST(PhraseNoteListChunk, MixedRecordsSkipNoEndMarker)
{
    const auto bytes = JoinChunks({kListHeaderTwoEvents, kChordToneNote, kLegacyAbsoluteNote, kFollowing});
    PBuffer in = Reading(bytes);
    PhraseNoteList list(PhraseNoteList::kEmpty);
    ASSERT_EQ(list.Unflatten(in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(bytes.size() - kFollowing.size()));
    ASSERT_EQ(list.CountEvents(), 2);
    ExpectChordToneNote(list.EventAt(0));
    EXPECT_EQ(list.EventAt(1).start, 512);
}

TEST(PhraseNoteListChunk, RefusedHeadersLeaveTheListAlone)
{
    const std::vector<uint8_t> tagOnly = {0x74, 0x73, 0x6C, 0x6E};
    const std::vector<uint8_t> version2 = {0x74, 0x73, 0x6C, 0x6E, 0x02, 0x00, 0x04, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> otherTag = {0x6F, 0x4E, 0x68, 0x50, 0x01, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> shortTag = {0x74, 0x73};
    const std::vector<uint8_t> nothing;
    const struct
    {
        const char* label;
        const std::vector<uint8_t>& bytes;
    } cases[] = {
        {"empty data", nothing},
        {"data ends inside the tag", shortTag},
        {"data ends before the version", tagOnly},
        {"version 2", version2},
        {"another chunk", otherTag},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PBuffer in = Reading(c.bytes);
        PhraseNoteList list;
        EXPECT_EQ(list.Unflatten(in), -1);
        EXPECT_EQ(list.length, 1024);
        EXPECT_EQ(list.CountEvents(), 8);
    }
}

// Negative counts declare no events, down to the most negative one, which overflowed the check against the
// remaining data (the sanitizer pass reports it).
TEST(PhraseNoteListChunk, NegativeCountsDeclareNoEvents)
{
    for (const int32_t count : {-1, -4096, INT32_MIN + 3, INT32_MIN})
    {
        SCOPED_TRACE(count);
        std::vector<uint8_t> bytes = {0x74, 0x73, 0x6C, 0x6E, 0x01, 0x00, 0x04, 0x00, 0x00};
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i)));
        bytes.resize(bytes.size() + 64, 0);
        PBuffer in = Reading(bytes);
        PhraseNoteList list;
        EXPECT_EQ(list.Unflatten(in), 0);
        EXPECT_EQ(list.length, 1024);
        EXPECT_EQ(list.CountEvents(), 0);
    }
}

TEST(PhraseNoteListChunk, MissingEventsReadAsAllZero)
{
    // The data ends after the count: both declared events are still there, every field 0.
    const std::vector<uint8_t> bytes(kListHeaderTwoEvents);
    PBuffer in = Reading(bytes);
    PhraseNoteList list;
    ASSERT_EQ(list.Unflatten(in), 0);
    EXPECT_EQ(list.length, 1024);
    ASSERT_EQ(list.CountEvents(), 2);
    for (const PhraseNoteEvent& e : list.events)
    {
        EXPECT_EQ(e.start, 0);
        EXPECT_EQ(e.length, 0);
        EXPECT_EQ(e.flags, 0u);
        EXPECT_EQ(e.level, 0);
        EXPECT_EQ(e.expr, 0.0f);
        EXPECT_EQ(e.articulation, 0);
        EXPECT_EQ(e.articulation2, 0);
        EXPECT_EQ(e.note_rendered, 0);
    }
}

TEST(PhraseNoteListChunk, HeaderCutShortReadsZeros)
{
    // Version present, nothing after it: length and count read 0.
    const std::vector<uint8_t> bytes = {0x74, 0x73, 0x6C, 0x6E, 0x01, 0x00, 0x02};
    PBuffer in = Reading(bytes);
    PhraseNoteList list;
    ASSERT_EQ(list.Unflatten(in), 0);
    EXPECT_EQ(list.length, 0);
    EXPECT_EQ(list.CountEvents(), 0);
}

TEST(PhraseNoteListChunk, LegacyRecordCutShortKeepsWhatIsThere)
{
    // The second record ends after its level: the rest of it reads 0.
    auto bytes = JoinChunks({kListHeaderTwoEvents, kLegacyScaleNote});
    bytes.insert(bytes.end(), kLegacyAbsoluteNote.begin(), kLegacyAbsoluteNote.begin() + 24);
    PBuffer in = Reading(bytes);
    PhraseNoteList list(PhraseNoteList::kEmpty);
    ASSERT_EQ(list.Unflatten(in), 0);
    ASSERT_EQ(list.CountEvents(), 2);
    EXPECT_EQ(list.EventAt(0).semi, 4);
    const PhraseNoteEvent& cut = list.EventAt(1);
    EXPECT_EQ(cut.start, 512);
    EXPECT_EQ(cut.flags, 0x4010u);
    EXPECT_EQ(cut.level, 90);
    EXPECT_EQ(cut.articulation, 0);
    EXPECT_EQ(cut.expr, 0.0f);
    EXPECT_EQ(cut.note_rendered, 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(bytes.size()));
}

TEST(PhraseNoteListChunk, EveryTruncationReadsTheDeclaredCount)
{
    const auto whole = JoinChunks({kListHeaderTwoEvents, kChordToneNote, kLegacyScaleNote});
    for (size_t size = 0; size <= whole.size(); ++size)
    {
        SCOPED_TRACE(size);
        // A block of exactly this size, so a sanitizer sees any read past it.
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        PBuffer in = Reading(bytes);
        PhraseNoteList list;
        const int result = list.Unflatten(in);
        if (size < 5)
        {
            EXPECT_EQ(result, -1);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(list.CountEvents(), size < 13 ? 0 : 2);
        EXPECT_LE(in.Length(), static_cast<int32_t>(size));
    }
}

TEST(PhraseNoteListChunk, CountsAreBounded)
{
    const auto withCount = [](int32_t count)
    {
        const auto c = static_cast<uint32_t>(count);
        std::vector<uint8_t> bytes = {0x74, 0x73, 0x6C, 0x6E, 0x01,
                                      0x00, 0x04, 0x00, 0x00}; // "nlst" 1, length 1024
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(c >> shift));
        return bytes;
    };
    for (const int32_t huge : {PhraseNoteList::kMaxStoredEvents + 1, std::numeric_limits<int32_t>::max()})
    {
        SCOPED_TRACE(huge);
        const auto bytes = withCount(huge);
        PBuffer in = Reading(bytes);
        PhraseNoteList list;
        EXPECT_EQ(list.Unflatten(in), -1);
        EXPECT_EQ(list.CountEvents(), 8) << "a refused chunk leaves the list as it was";
    }

    // A negative count declares no events.
    {
        const auto bytes = withCount(-5);
        PBuffer in = Reading(bytes);
        PhraseNoteList list;
        EXPECT_EQ(list.Unflatten(in), 0);
        EXPECT_EQ(list.CountEvents(), 0);
    }
    // A count the data does not hold is honoured, as zero events, up to kMaxMissingEvents beyond the data.
    {
        const auto bytes = withCount(PhraseNoteList::kMaxMissingEvents);
        PBuffer in = Reading(bytes);
        PhraseNoteList list;
        EXPECT_EQ(list.Unflatten(in), 0);
        EXPECT_EQ(list.CountEvents(), PhraseNoteList::kMaxMissingEvents);
        EXPECT_EQ(list.EventAt(PhraseNoteList::kMaxMissingEvents - 1).flags, 0u);
    }
    {
        const auto bytes = withCount(PhraseNoteList::kMaxMissingEvents + 1);
        PBuffer in = Reading(bytes);
        PhraseNoteList list;
        EXPECT_EQ(list.Unflatten(in), -1);
        EXPECT_EQ(list.CountEvents(), 8);
    }
}

TEST(PhraseNoteListChunk, UnflattenReplacesEarlierEvents)
{
    const auto bytes = JoinChunks({kListHeaderTwoEvents, kChordToneNote, kAbsoluteNote, kEndMarker});
    PBuffer in = Reading(bytes);
    PhraseNoteList list = MakeList({{0}, {100}, {200}, {300}}, 4096);
    ASSERT_EQ(list.Unflatten(in), 0);
    EXPECT_EQ(Starts(list), (std::vector<int>{256, 512}));
}
} // namespace phrase_note_list_chunk_test
