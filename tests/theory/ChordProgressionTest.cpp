/*
 * Flattens chord progressions into byte buffers, reads them back, and edits them through the
 * public calls. Chunk tests compare raw bytes or a Flatten, Unflatten, Flatten round trip, then
 * feed damaged input to Unflatten to pin down which fields survive a failure. The editing tests
 * mostly use chord lengths as markers: SetLengths builds a progression from a list of numbers and
 * Lengths turns it back into one, so a single comparison shows order, count and length together.
 * Tests that change theory settings or the random state work on shared state and put it under a
 * local object or a saved copy.
 */
#include "theory/ChordProgression.h"

#include "framework/PBuffer.h"
#include "framework/PRandom.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"

#include "TheoryTestSupport.h"
#include "tests/support/BufferView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Replaces the chords but leaves the name alone, so a test may call SetName before or after it.
// The chord text is the same throughout; only the length tells the chords apart.
void SetLengths(ChordProgression& progression, const std::vector<int>& lengths)
{
    progression.chords.MakeEmpty();
    for (int length : lengths)
    {
        BasicChord chord("C");
        chord.length = length;
        // Index -1 appends, which keeps the chords in the order of the list.
        progression.InsertChord(chord, -1);
    }
}

std::vector<int> Lengths(const ChordProgression& progression)
{
    std::vector<int> out;
    for (const BasicChord* chord : progression.chords)
        out.push_back(chord->length);
    return out;
}

// The smallest chunk with a name: size 20 in four little-endian bytes, the tag, version 1 in four
// bytes, then A with its terminator. The chord count takes the four bytes right after the
// terminator, unaligned, and two zeros fill the chunk up to a multiple of four: 12 + 2 + 4 + 2 =
// 20.
TEST(ChordProgressionChunk, OneNameNoChordsMatchesHandBuiltBytes)
{
    ChordProgression progression;
    progression.SetName("A");
    PBuffer out;
    ASSERT_EQ(progression.Flatten(&out), 0);
    const std::vector<uint8_t> expected = {20, 0, 0,   0, 'c', 'p', 'r', 'g', 1, 0,
                                           0,  0, 'A', 0, 0,   0,   0,   0,   0, 0};
    EXPECT_EQ(WrittenBytes(out), expected);
}

// Five bytes of other data force three bytes of padding, so the chunk starts at 8 and the buffer
// ends at 8 + 20 = 28. The size field must still say 20, since it counts from the chunk's own
// start and not from the buffer's.
TEST(ChordProgressionChunk, AlignsAfterOtherDataWithZerosAndCountsSizeFromTheChunk)
{
    ChordProgression progression;
    progression.SetName("A");
    PBuffer out;
    for (int i = 0; i < 5; ++i)
        out.AddUInt8(0xEE);
    progression.Flatten(&out);
    const std::vector<uint8_t> bytes = WrittenBytes(out);
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[6], 0);
    EXPECT_EQ(bytes[7], 0);
    EXPECT_EQ(bytes[8], 20);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "cprg");

    PBuffer in = View(bytes);
    // Reading starts at 5, inside the padding, so Unflatten has to skip to offset 8 by itself
    // before it looks for the size and tag. It ends at 28, the end of the chunk.
    in.SetLength(5);
    ChordProgression back;
    ASSERT_EQ(back.Unflatten(&in), 0);
    EXPECT_STREQ(back.name.String(), "A");
    EXPECT_EQ(in.Length(), 28);
}

TEST(ChordProgressionChunk, ChordsRoundTripWithChordChunks)
{
    TestChordLibrary library;
    ChordProgression progression(PString("C Am F G7"));
    progression.SetName("Pop");
    // The lengths become 512, 768, 1024 and 1280. Distinct values make a swapped or dropped length
    // show up in IsEqual.
    int length = 256;
    for (BasicChord* chord : progression.chords)
        chord->length = (length += 256);
    PBuffer out;
    progression.Flatten(&out);
    EXPECT_EQ(out.Length() % 4, 0);

    PBuffer in = out.ReadingView();
    ChordProgression back;
    ASSERT_EQ(back.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_STREQ(back.name.String(), "Pop");
    ASSERT_EQ(back.CountChords(), 4);
    EXPECT_TRUE(back.IsEqual(progression));
    // Writing the copy again and comparing bytes also covers stored fields that IsEqual ignores,
    // such as the name.
    PBuffer again;
    back.Flatten(&again);
    EXPECT_EQ(WrittenBytes(again), WrittenBytes(out));
}

// 200 chords stay under the limit of 256 that Unflatten accepts, yet are enough to make the buffer
// grow well beyond the small cases.
TEST(ChordProgressionChunk, ManyChordsRoundTrip)
{
    ChordProgression progression;
    SetLengths(progression, std::vector<int>(200, 128));
    PBuffer out;
    progression.Flatten(&out);
    PBuffer in = out.ReadingView();
    ChordProgression back;
    ASSERT_EQ(back.Unflatten(&in), 0);
    EXPECT_EQ(back.CountChords(), 200);
    EXPECT_TRUE(back.IsEqual(progression));
}

// The inputs are no data, a tag cut after three letters, a wrong tag, a missing version and
// version 2. The header must be judged before anything is stored, because the old name and the old
// chord have to be there after the -1.
TEST(ChordProgressionChunk, BadHeadersFailAndLeaveTheProgression)
{
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {20, 0, 0, 0, 'c', 'p', 'r'},
        {20, 0, 0, 0, 'c', 'p', 'r', 'x', 1, 0, 0, 0, 0},
        {20, 0, 0, 0, 'c', 'p', 'r', 'g'},
        {20, 0, 0, 0, 'c', 'p', 'r', 'g', 2, 0, 0, 0, 'A', 0},
    };
    for (const auto& bytes : cases)
    {
        ChordProgression progression;
        progression.SetName("keep");
        SetLengths(progression, {512});
        PBuffer in = View(bytes);
        EXPECT_EQ(progression.Unflatten(&in), -1) << bytes.size();
        EXPECT_STREQ(progression.name.String(), "keep");
        EXPECT_EQ(progression.CountChords(), 1);
    }
}

// The count bytes 1, 1, 0, 0 follow the name's terminator directly and read as 1 + 256 = 257, one
// above the limit. Unlike a bad header, this failure comes after the name was read and the old
// chords were dropped, so a caller can't rely on -1 meaning that nothing changed.
TEST(ChordProgressionChunk, CountAbove256FailsWithNameSetAndNoChords)
{
    std::vector<uint8_t> bytes = {20, 0, 0, 0, 'c', 'p', 'r', 'g', 1, 0, 0, 0, 'N', 0, 1, 1, 0, 0, 0, 0};
    ChordProgression progression;
    SetLengths(progression, {512});
    PBuffer in = View(bytes);
    EXPECT_EQ(progression.Unflatten(&in), -1);
    EXPECT_STREQ(progression.name.String(), "N");
    EXPECT_EQ(progression.CountChords(), 0);
}

TEST(ChordProgressionChunk, TruncatedDataReadsWithoutOverRead)
{
    TestChordLibrary library;
    ChordProgression progression(PString("C F G"));
    progression.SetName("Cut");
    PBuffer out;
    progression.Flatten(&out);
    const std::vector<uint8_t> full = WrittenBytes(out);
    // Past the version every cut reads; a cut version reads as 0 and fails.
    for (size_t size = 12; size < full.size(); ++size)
    {
        // A heap copy of exactly size bytes lets the sanitizers see any read past it.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(size));
        // Spare capacity would be memory the vector owns, where a read past the end could go
        // unnoticed.
        cut.shrink_to_fit();
        PBuffer in = View(cut);
        ChordProgression back;
        EXPECT_EQ(back.Unflatten(&in), 0) << size;
        EXPECT_LE(back.CountChords(), 3);
    }
    // Name at the end of the data: no count, no chords.
    std::vector<uint8_t> nameOnly = {20, 0, 0, 0, 'c', 'p', 'r', 'g', 1, 0, 0, 0, 'A', 0};
    PBuffer in = View(nameOnly);
    ChordProgression back;
    EXPECT_EQ(back.Unflatten(&in), 0);
    EXPECT_STREQ(back.name.String(), "A");
    EXPECT_EQ(back.CountChords(), 0);
}

// 300 characters are cut to 250, and a null name is ignored instead of clearing the old one.
TEST(ChordProgression, SetNameCutsAt250AndIgnoresNull)
{
    ChordProgression progression;
    progression.SetName(std::string(300, 'x').c_str());
    EXPECT_EQ(progression.name.Length(), 250);
    progression.SetName(nullptr);
    EXPECT_EQ(progression.name.Length(), 250);
}

// With the flag set, the target keeps its own lengths by position and takes the chords and name
// from the source. Two old lengths for four chords give 512, 1024 and then 1024 twice. An empty
// target has no last length to repeat, so its new chords get 0.
TEST(ChordProgression, CopyFromKeepingLengthsRepeatsTheLastOldLength)
{
    ChordProgression source;
    SetLengths(source, {1, 2, 3, 4});
    source.SetName("Source");

    ChordProgression two;
    SetLengths(two, {512, 1024});
    two.CopyFrom(&source, true);
    EXPECT_EQ(Lengths(two), (std::vector<int>{512, 1024, 1024, 1024}));
    EXPECT_STREQ(two.name.String(), "Source");

    ChordProgression empty;
    empty.CopyFrom(&source, true);
    EXPECT_EQ(Lengths(empty), (std::vector<int>{0, 0, 0, 0}));

    ChordProgression plain;
    plain.CopyFrom(&source, false);
    EXPECT_EQ(Lengths(plain), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(plain.IsEqual(source));

    plain.SetName("stays");
    // A null source empties the chord list but leaves the name.
    plain.CopyFrom(nullptr, false);
    EXPECT_EQ(plain.CountChords(), 0);
    EXPECT_STREQ(plain.name.String(), "stays");
}

TEST(ChordProgression, IsEqualComparesChordsAndLengthsNotNames)
{
    TestChordLibrary library;
    ChordProgression a(PString("C G"));
    ChordProgression b(PString("C G"));
    a.SetName("one");
    b.SetName("two");
    EXPECT_TRUE(a.IsEqual(b));
    b.GetChord(1)->length = 256;
    EXPECT_FALSE(a.IsEqual(b));
    ChordProgression c(PString("C"));
    EXPECT_FALSE(a.IsEqual(c));
}

// Three chords of 512 end at 1536. Cutting to 1024 drops the third, which would start exactly at
// the limit and have no length left; cutting to 1200 keeps it with 1200 - 1024 = 176.
TEST(ChordProgression, SetTotalLengthCutsAndStretchesTheEnd)
{
    ChordProgression progression;
    SetLengths(progression, {512, 512, 512});
    progression.SetTotalLength(1024);
    EXPECT_EQ(Lengths(progression), (std::vector<int>{512, 512}));

    SetLengths(progression, {512, 512, 512});
    progression.SetTotalLength(1200);
    EXPECT_EQ(Lengths(progression), (std::vector<int>{512, 512, 176}));

    SetLengths(progression, {2048});
    progression.SetTotalLength(1024);
    EXPECT_EQ(Lengths(progression), (std::vector<int>{1024}));

    SetLengths(progression, {512, 512});
    // Positions are running sums of the lengths: the second chord starts at 512 and the return
    // value is the total.
    EXPECT_EQ(progression.UpdateChordPositions(), 1024);
    EXPECT_EQ(progression.GetChord(1)->start, 512);
}

// Inserting at 1 pushes the old second chord back, and an index past the end appends. The
// progression then holds four chords, so 4 is the first index for which GetChord gives null.
TEST(ChordProgression, GetChordAndInsertChordHandleIndexes)
{
    ChordProgression progression;
    SetLengths(progression, {1, 2});
    BasicChord chord;
    chord.length = 9;
    progression.InsertChord(chord, 1);
    progression.InsertChord(chord, 99);
    EXPECT_EQ(Lengths(progression), (std::vector<int>{1, 9, 2, 9}));
    EXPECT_EQ(progression.GetChord(-1), nullptr);
    EXPECT_EQ(progression.GetChord(4), nullptr);
}

TEST(ChordProgression, ChordListTextUsesTheSeparatorSettingAndShowsAtMost64)
{
    TestChordLibrary library;
    TheorySettingsForTest settings;
    ChordProgression progression(PString("C F G"));
    // The expected names come from the chords themselves, so the test depends on the separators
    // and not on how a chord is spelled. The ASSERT_NE below keeps it from passing with identical
    // names in the wrong order.
    const std::string c(progression.GetChord(0)->GetDisplayNamePlain(15, nullptr, true, false).String());
    const std::string f(progression.GetChord(1)->GetDisplayNamePlain(15, nullptr, true, false).String());
    const std::string g(progression.GetChord(2)->GetDisplayNamePlain(15, nullptr, true, false).String());
    ASSERT_FALSE(c.empty());
    ASSERT_NE(c, f);
    // 7 stands for a value outside the known settings and must fall back to a single space.
    const struct
    {
        int value;
        std::string separator;
    } cases[] = {{0, " - "}, {1, " "}, {2, ", "}, {7, " "}};
    for (const auto& item : cases)
    {
        settings.Set({"chord_list_separator", 0}, item.value);
        EXPECT_EQ(std::string(progression.GetChordListText(nullptr).String()),
                  c + item.separator + f + item.separator + g)
            << item.value;
    }

    settings.Set({"chord_list_separator", 0}, 1);
    std::string seventy = "C";
    for (int i = 1; i < 70; ++i)
        seventy += " C";
    ChordProgression many{PString(seventy.c_str())};
    ASSERT_EQ(many.CountChords(), 70);
    // One name plus 63 more makes 64; the last six of the 70 chords must vanish without an
    // ellipsis.
    std::string expected = c;
    for (int i = 1; i < 64; ++i)
        expected += " " + c;
    EXPECT_EQ(std::string(many.GetChordListText(nullptr).String()), expected);
    EXPECT_STREQ(ChordProgression().GetChordListText(nullptr).String(), "");
}

// The replacements are drawn at random, so a round can only be checked by bounds and by the chords
// that must not move. Twenty rounds are summed to show that replacement happens at all.
TEST(ChordProgression, BorrowedChordsReplaceOnlyChordsOnMaskedDegrees)
{
    TheorySettingsForTest settings;
    ChordDB db;
    ASSERT_EQ(db.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    Scale cMajor("Major", 0, nullptr);
    cMajor.UpdateDegreeTable();

    const RandomState saved = GetGlobalRandomState();
    int total = 0;
    for (int round = 0; round < 20; ++round)
    {
        ChordProgression progression(PString("I ii IV V"));
        ChordProgression before;
        before.CopyFrom(&progression, false);
        // The root of a chord given as a degree counts from 0, so ii is 1 and IV is 3. These are
        // the bit numbers used in the mask below.
        ASSERT_EQ(progression.GetChord(1)->root, 1);
        ASSERT_EQ(progression.GetChord(2)->root, 3);
        const int changed = progression.AddBorrowedChords(2, (1 << 1) | (1 << 3), &cMajor);
        EXPECT_GE(changed, 0);
        EXPECT_LE(changed, 2);
        EXPECT_TRUE(BasicChord::IsSameChord(*progression.GetChord(0), *before.GetChord(0), nullptr));
        EXPECT_TRUE(BasicChord::IsSameChord(*progression.GetChord(3), *before.GetChord(3), nullptr));
        int differing = 0;
        for (int i = 1; i <= 2; ++i)
            differing += progression.GetChord(i)->name.View() != before.GetChord(i)->name.View() ||
                         progression.GetChord(i)->root != before.GetChord(i)->root;
        // Only name and root are compared here, so this is a lower bound on the reported changes,
        // not an equality.
        EXPECT_LE(differing, changed);
        total += changed;
    }
    EXPECT_GT(total, 0) << "ii and IV have borrowed alternatives in C major";
    ChordProgression untouched(PString("I ii IV V"));
    // A limit of 0 changes nothing even with all mask bits set, and bit 6 selects the seventh
    // degree, on which this progression has no chord.
    EXPECT_EQ(untouched.AddBorrowedChords(0, -1, &cMajor), 0);
    EXPECT_EQ(untouched.AddBorrowedChords(4, 1 << 6, &cMajor), 0);
    // Puts the global generator back, so the draws made here don't shift the numbers that later
    // tests in the same process get.
    SetGlobalRandomState(saved);
}

} // namespace
