#include "library/DrumMap.h"

#include "framework/PBuffer.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drum_map_test
{

namespace
{

// "drm0" as the layout gives it: the map "Kit" with Kick (36, hidden), Snare (38, shown), Hat (42, shown).
const std::vector<uint8_t> kGoldenChunk = {
    '0', 'm', 'r', 'd',                                         // 'drm0'
    'K', 'i', 't', 0,                                           // name
    3,   0,   0,   0,                                           // count
    36,  0,   0,   0,   0, 0, 0, 0, 'K', 'i', 'c', 'k', 0,      // note 36, hidden, "Kick"
    38,  0,   0,   0,   1, 0, 0, 0, 'S', 'n', 'a', 'r', 'e', 0, // note 38, shown, "Snare"
    42,  0,   0,   0,   1, 0, 0, 0, 'H', 'a', 't', 0,           // note 42, shown, "Hat"
};

PBuffer Reading(const std::vector<uint8_t>& bytes)
{
    return PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
}

drummap KnownMap()
{
    drummap map;
    map.SetName("Known");
    map.AddEntry("Old", 50, 1);
    map.UpdateVisibleNotes();
    return map;
}

void ExpectUnchanged(const drummap& map)
{
    EXPECT_STREQ(map.name, "Known");
    ASSERT_EQ(map.entries.size(), 1u);
    EXPECT_EQ(map.entries[0].note, 50);
}

} // namespace

TEST(DrumMap, NewMapIsEmptyWithNoShownTableYet)
{
    const drummap map;
    EXPECT_STREQ(map.name, "");
    EXPECT_TRUE(map.entries.empty());
    EXPECT_EQ(map.shownCount, -1);
}

TEST(DrumMap, GoldenChunkReadsAndWritesBackByteForByte)
{
    PBuffer in = Reading(kGoldenChunk);
    drummap map;
    ASSERT_EQ(map.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_STREQ(map.name, "Kit");
    ASSERT_EQ(map.entries.size(), 3u);
    EXPECT_STREQ(map.entries[0].name, "Kick");
    EXPECT_EQ(map.entries[0].note, 36);
    EXPECT_EQ(map.entries[0].show, 0);
    EXPECT_STREQ(map.entries[2].name, "Hat");
    EXPECT_EQ(map.entries[2].note, 42);
    // Unflatten builds the table of shown entries.
    EXPECT_EQ(map.shownCount, 2);
    EXPECT_EQ(map.shownNotes[0], 38);
    EXPECT_EQ(map.shownNotes[1], 42);
    EXPECT_EQ(map.shownEntries[0], 1);
    EXPECT_EQ(map.shownEntries[1], 2);

    PBuffer out;
    map.Flatten(&out);
    EXPECT_EQ(WrittenBytes(out), kGoldenChunk);

    drummap made;
    made.SetName("Kit");
    made.AddEntry("Kick", 36, 0);
    made.AddEntry("Snare", 38, 1);
    made.AddEntry("Hat", 42, 1);
    EXPECT_EQ(made, map);
    made.entries[2].show = 0;
    EXPECT_FALSE(made == map);
}

TEST(DrumMap, AMapStoredUnderTheFormerGeneralMIDINameReadsUnderTheCurrentOne)
{
    for (const char* stored : {kFormerGeneralMIDIDrumMap, kGeneralMIDIDrumMap})
    {
        drummap old;
        old.SetName(stored);
        old.AddEntry("Kick", 36, 1);
        PBuffer out;
        old.Flatten(&out);
        const std::vector<uint8_t> bytes = WrittenBytes(out);
        PBuffer in = Reading(bytes);
        drummap read;
        ASSERT_EQ(read.Unflatten(&in), 0);
        EXPECT_STREQ(read.name, "GeneralMIDI") << stored;
        EXPECT_EQ(read.entries.size(), 1u);
    }
    // Only the exact former name is renamed.
    drummap other;
    other.SetName("General MIDI 2");
    PBuffer out;
    other.Flatten(&out);
    const std::vector<uint8_t> bytes = WrittenBytes(out);
    PBuffer in = Reading(bytes);
    drummap read;
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_STREQ(read.name, "General MIDI 2");
}

TEST(DrumMap, CopiesHoldTheirOwnEntries)
{
    drummap original = KnownMap();
    drummap copy = original;
    copy.entries[0].note = 60;
    copy.AddEntry("New", 61, 0);
    EXPECT_EQ(original.entries.size(), 1u);
    EXPECT_EQ(original.entries[0].note, 50);
}

TEST(DrumMap, ChunkWithoutEntriesOrEndingAfterTheName)
{
    const std::vector<uint8_t> countZero = {'0', 'm', 'r', 'd', 'E', 0, 0, 0, 0, 0};
    const std::vector<uint8_t> nameOnly = {'0', 'm', 'r', 'd', 'E', 0};
    const std::vector<uint8_t> shortCount = {'0', 'm', 'r', 'd', 'E', 0, 5, 0};
    for (const auto* bytes : {&countZero, &nameOnly, &shortCount})
    {
        PBuffer in = Reading(*bytes);
        drummap map = KnownMap();
        ASSERT_EQ(map.Unflatten(&in), 0);
        EXPECT_STREQ(map.name, "E");
        EXPECT_TRUE(map.entries.empty());
        EXPECT_EQ(map.shownCount, 0);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(DrumMap, BadChunksAreRefusedAndLeaveTheMapAsItWas)
{
    const std::vector<uint8_t> empty;
    std::vector<uint8_t> wrongTag = kGoldenChunk;
    wrongTag[3] = 'x';
    std::vector<uint8_t> negativeCount = kGoldenChunk;
    negativeCount[11] = 0x80;
    std::vector<uint8_t> hugeCount = kGoldenChunk;
    hugeCount[10] = 0x01; // 65539 entries in 40 bytes
    std::vector<uint8_t> countPastTheData = kGoldenChunk;
    countPastTheData[8] = 5; // five entries need at least 45 bytes; 40 are there
    const struct
    {
        const char* label;
        const std::vector<uint8_t>* bytes;
    } cases[] = {{"empty", &empty},
                 {"wrong tag", &wrongTag},
                 {"negative count", &negativeCount},
                 {"huge count", &hugeCount},
                 {"count past the data", &countPastTheData}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PBuffer in = Reading(*c.bytes);
        drummap map = KnownMap();
        EXPECT_EQ(map.Unflatten(&in), -1);
        ExpectUnchanged(map);
    }
}

TEST(DrumMap, TruncatedChunksReadTheirMissingValuesAsZeros)
{
    // Every cut either reads (what is missing as zeros) or is refused; none reads past its bytes.
    for (size_t cut = 5; cut < kGoldenChunk.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> part(kGoldenChunk.begin(), kGoldenChunk.begin() + static_cast<long>(cut));
        PBuffer in = Reading(part);
        drummap map = KnownMap();
        const int32_t result = map.Unflatten(&in);
        if (result == 0)
        {
            EXPECT_LE(map.entries.size(), 3u);
            EXPECT_TRUE(in.AtEnd());
        }
        else
            ExpectUnchanged(map);
    }
    // The last entry loses its name: the rest reads in full.
    const std::vector<uint8_t> cutName(kGoldenChunk.begin(), kGoldenChunk.end() - 4);
    PBuffer in = Reading(cutName);
    drummap map;
    ASSERT_EQ(map.Unflatten(&in), 0);
    ASSERT_EQ(map.entries.size(), 3u);
    EXPECT_EQ(map.entries[2].note, 42);
    EXPECT_STREQ(map.entries[2].name, "");
}

TEST(DrumMap, NamesLongerThan63BytesAreCutAndFullyConsumed)
{
    const std::string longName(80, 'x');
    PBuffer chunk;
    chunk.AddUInt32(drummap::kChunkTag);
    chunk.AddString(longName.c_str());
    chunk.AddInt32(1);
    chunk.AddInt32(40);
    chunk.AddInt32(1);
    chunk.AddString(longName.c_str());
    chunk.AddInt32(0x7777); // what follows the chunk

    PBuffer in = chunk.ReadingView();
    drummap map;
    ASSERT_EQ(map.Unflatten(&in), 0);
    EXPECT_EQ(std::string(map.name), std::string(63, 'x'));
    EXPECT_EQ(std::string(map.entries[0].name), std::string(63, 'x'));
    int32_t after = 0;
    ASSERT_TRUE(in.ReadInt32(&after));
    EXPECT_EQ(after, 0x7777);

    drumpreset entry;
    entry.SetName(longName);
    EXPECT_EQ(std::string(entry.name).size(), 63u);
}

TEST(DrumMap, ShownTableTakesTheFirst128ShownEntries)
{
    drummap map;
    map.AddEntry("a", 10, 0);
    map.AddEntry("b", 300, 1); // notes are kept by their low 8 bits
    for (int i = 0; i < 200; ++i)
        map.AddEntry("x", static_cast<int16_t>(i % 128), 1);
    map.UpdateVisibleNotes();
    EXPECT_EQ(map.shownCount, 128);
    EXPECT_EQ(map.shownNotes[0], 300 & 0xFF);
    EXPECT_EQ(map.shownEntries[0], 1);
    EXPECT_EQ(map.shownEntries[127], 128);

    map.entries[1].show = 0;
    map.UpdateVisibleNotes();
    EXPECT_EQ(map.shownNotes[0], 0);
    EXPECT_EQ(map.shownEntries[0], 2);
}
} // namespace drum_map_test
