#include "theory/BasicChord.h"

#include "framework/PBuffer.h"
#include "theory/Voicing.h"

#include "TheoryTestSupport.h"
#include "tests/support/BufferView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace chord_chunk_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.String());
}

std::vector<uint8_t> Flattened(const BasicChord& chord)
{
    PBuffer out;
    chord.Flatten(&out);
    return WrittenBytes(out);
}

// The fields after the version byte, as the chunk lays them out, for chunks the writer would never produce.
struct ChunkBuilder
{
    PBuffer out;
    ChunkBuilder()
    {
        out.AddUInt32(kChordChunkTag);
        out.AddUInt8(1);
        out.AddString("Minor");
        out.AddString("m");
        out.AddUInt8(0);  // kind
        out.AddUInt8(0);  // degree mode
        out.AddInt16(-1); // bass
        out.AddInt16(9);  // root
        out.AddInt8(0);
        out.AddInt8(0);
        out.AddInt32(-1);  // octave
        out.AddInt32(0);   // start
        out.AddInt32(768); // length
        out.AddUInt8(1);   // valid
        out.AddUInt8(0);   // reserved
        out.AddString(""); // voicing text
    }
    std::vector<uint8_t> Bytes() const { return WrittenBytes(out); }
};

TEST(ChordChunk, GoldenFixtureReadsBackAndWritesTheSameBytes)
{
    const std::vector<uint8_t> file = ReadStoredFileBytes(TheoryDataFile("CMajorOverE.chrd"));
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "drhc");

    PBuffer in = View(file);
    BasicChord chord;
    ASSERT_EQ(chord.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Str(chord.name), "Major");
    EXPECT_EQ(Str(chord.shortNames), ",M,Maj");
    EXPECT_EQ(chord.kind, 0);
    EXPECT_EQ(chord.degreeMode, 0);
    EXPECT_EQ(chord.bass, 4);
    EXPECT_EQ(chord.root, 0);
    EXPECT_EQ(chord.octave, 5);
    EXPECT_EQ(chord.start, 256);
    EXPECT_EQ(chord.length, 1024);
    EXPECT_EQ(chord.valid, 1);
    EXPECT_EQ(Str(chord.voicingPattern), "1ST INV@1;0;0");
    EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(Str(VoicingTableToText(chord.voicingTable)), "1;0;0");
    EXPECT_EQ(chord.savedOctave, -10);
    EXPECT_EQ(chord.secondaryVoicingTable[0], 0);
    EXPECT_EQ(chord.fingering.count, 6);
    EXPECT_EQ(chord.fingering.fingers, 3);
    EXPECT_EQ(chord.fingering.positions[1].fret, 3);
    EXPECT_EQ(chord.fingering.positions[1].note, 0);

    chord.CalculateNotes(nullptr);
    EXPECT_EQ(ListOf(chord.voicedNotes.Items()), (std::vector<int>{64, 67, 72}));
    EXPECT_EQ(Flattened(chord), file);
}

TEST(ChordChunk, DegreeChordFixture)
{
    const std::vector<uint8_t> file = ReadStoredFileBytes(TheoryDataFile("FlatSevenOverFive.chrd"));
    ASSERT_FALSE(file.empty());
    PBuffer in = View(file);
    BasicChord chord;
    ASSERT_EQ(chord.Unflatten(&in), 0);
    EXPECT_EQ(Str(chord.name), "Dominant 7th");
    EXPECT_EQ(chord.degreeMode, 1);
    EXPECT_EQ(chord.root, 6);
    EXPECT_EQ(chord.rootAlteration, -1);
    EXPECT_EQ(chord.bass, 4);
    EXPECT_EQ(chord.octave, -1);
    EXPECT_EQ(chord.length, 512);
    EXPECT_EQ(chord.fingering.count, 0);
    EXPECT_EQ(Flattened(chord), file);

    Scale c;
    c.SetMajor();
    chord.ResolveScaleDegree(&c, false);
    EXPECT_EQ(chord.root, 10) << "B♭";
    EXPECT_EQ(chord.bass, 7) << "over G";
}

TEST(ChordChunk, EveryFieldRoundTripsByteForByte)
{
    BasicChord chord("Cmaj7");
    chord.name.SetTo("My Chord \xE2\x99\xAF"); // UTF-8 passes unchanged
    chord.shortNames.SetTo("x, y");
    chord.kind = 1;
    chord.degreeMode = 1;
    chord.bass = 3;
    chord.root = 5;
    chord.rootAlteration = -2;
    chord.bassAlteration = 1;
    chord.octave = 3;
    chord.start = 123456;
    chord.length = -7;
    chord.valid = 0;
    chord.SetVoicingPattern(PString("Drop@0;-1,1;0;+9:1"));
    chord.savedOctave = 4;
    EncodeVoicingFull(PString("1;;+13:-1"), chord.secondaryVoicingTable);
    chord.fingering.count = 2;
    chord.fingering.fingers = 1;
    chord.fingering.positions[0] = {0, 5, -1, 9};
    chord.fingering.positions[1] = {3, -1, -1, 0};

    const std::vector<uint8_t> bytes = Flattened(chord);
    PBuffer in = View(bytes);
    BasicChord copy;
    ASSERT_EQ(copy.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Flattened(copy), bytes);
    EXPECT_EQ(copy.valid, 0);
    EXPECT_EQ(copy.secondaryVoicingTable, chord.secondaryVoicingTable);
    EXPECT_EQ(copy.voicingTable, chord.voicingTable);
}

TEST(ChordChunk, EmptyVoicingTableIsStoredWithSizeOne)
{
    BasicChord chord("tmp");
    const std::vector<uint8_t> bytes = Flattened(chord);
    // tag 4, version 1, "Major" 6, ",M,Maj" 7, 2 + 4 + 2 + 4 * 3 + 2 bytes of fields, "" 1, count 4, 3
    // intervals
    const size_t tableSize = 4 + 1 + 6 + 7 + 22 + 1 + 4 + 6;
    int32_t size = 0;
    std::memcpy(&size, bytes.data() + tableSize, 4);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(bytes[tableSize + 4], 0);
}

TEST(ChordChunk, WrongTagOrVersionLeavesTheChordUnchanged)
{
    std::vector<uint8_t> bytes = Flattened(BasicChord("tmp"));
    BasicChord chord;
    chord.SetTriad(9, true);
    const std::vector<uint8_t> before = Flattened(chord);

    std::vector<uint8_t> wrongVersion = bytes;
    wrongVersion[4] = 2;
    std::vector<uint8_t> wrongTag = bytes;
    wrongTag[0] = 'x';
    const std::vector<uint8_t> onlyTag(bytes.begin(), bytes.begin() + 4);
    for (const auto& broken : {wrongVersion, wrongTag, onlyTag, std::vector<uint8_t>{}})
    {
        PBuffer in = View(broken);
        EXPECT_EQ(chord.Unflatten(&in), -1);
        EXPECT_EQ(Flattened(chord), before);
    }
    EXPECT_EQ(chord.Unflatten(nullptr), -1);
}

TEST(ChordChunk, TruncatedChunksReadZerosAndNeverReadPastTheEnd)
{
    const std::vector<uint8_t> file = ReadStoredFileBytes(TheoryDataFile("CMajorOverE.chrd"));
    ASSERT_FALSE(file.empty());
    for (size_t cut = 5; cut < file.size(); ++cut)
    {
        // A copy of exactly the kept bytes, so that a read past them is an over-read the sanitizers catch.
        const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(cut));
        PBuffer in = View(part);
        BasicChord chord;
        chord.SetTriad(2, true);
        ASSERT_EQ(chord.Unflatten(&in), 0) << cut;
        EXPECT_TRUE(in.AtEnd()) << cut;
    }

    // Cut right after the name: every later field reads as zero or empty.
    const std::vector<uint8_t> afterName(file.begin(), file.begin() + 11);
    PBuffer in = View(afterName);
    BasicChord chord;
    chord.SetTriad(2, true);
    ASSERT_EQ(chord.Unflatten(&in), 0);
    EXPECT_EQ(Str(chord.name), "Major");
    EXPECT_EQ(Str(chord.shortNames), "");
    EXPECT_EQ(chord.bass, 0);
    EXPECT_EQ(chord.root, 0);
    EXPECT_EQ(chord.octave, 0);
    EXPECT_EQ(chord.valid, 0);
    EXPECT_EQ(chord.intervals.Count(), 0);
    EXPECT_EQ(chord.voicingTable[0], 0);
    EXPECT_EQ(chord.savedOctave, 0);
}

TEST(ChordChunk, TableSizesOutsideTheTableLeaveItEmpty)
{
    struct Case
    {
        const char* label;
        int32_t size;
        int32_t bytesGiven;
        bool rest; // whether the fields after the table are still read
    };
    const Case cases[] = {
        {"size 0", 0, 0, true},
        {"size 65 skips 65 bytes", 65, 65, true},
        {"size beyond the data skips to the end", 100000, 10, false},
        {"negative size ends the chunk", -8, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ChunkBuilder chunk;
        chunk.out.AddInt32(3);
        for (int16_t interval : {0, 3, 7})
            chunk.out.AddInt16(interval);
        chunk.out.AddInt32(c.size);
        for (int i = 0; i < c.bytesGiven; ++i)
            chunk.out.AddUInt8(0x21);
        chunk.out.AddInt32(2); // saved octave
        chunk.out.AddInt32(1);
        chunk.out.AddUInt8(0);
        chunk.out.AddUInt16(0);
        const std::vector<uint8_t> bytes = chunk.Bytes();

        PBuffer in = View(bytes);
        BasicChord chord;
        chord.voicingTable[0] = 0x01;
        chord.voicingTable[1] = 1;
        ASSERT_EQ(chord.Unflatten(&in), 0);
        EXPECT_EQ(chord.voicingTable[0], 0);
        EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 3, 7}));
        EXPECT_EQ(chord.savedOctave, c.rest ? 2 : 0);
        EXPECT_EQ(in.AtEnd(), true);
    }
}

TEST(ChordChunk, IntervalCountsBeyondThirtyTwoAreClipped)
{
    ChunkBuilder chunk;
    chunk.out.AddInt32(40);
    for (int16_t i = 0; i < 40; ++i)
        chunk.out.AddInt16(i);
    chunk.out.AddInt32(1);
    chunk.out.AddUInt8(0);
    chunk.out.AddInt32(-3); // saved octave: still read in step
    const std::vector<uint8_t> bytes = chunk.Bytes();
    PBuffer in = View(bytes);
    BasicChord chord;
    ASSERT_EQ(chord.Unflatten(&in), 0);
    EXPECT_EQ(chord.intervals.Count(), 32);
    EXPECT_EQ(chord.intervals[31], 31);
    EXPECT_EQ(chord.savedOctave, -3);

    ChunkBuilder huge;
    huge.out.AddInt32(0x7FFFFFFF);
    huge.out.AddInt16(0);
    const std::vector<uint8_t> hugeBytes = huge.Bytes();
    PBuffer hugeIn = View(hugeBytes);
    ASSERT_EQ(chord.Unflatten(&hugeIn), 0);
    EXPECT_EQ(chord.intervals.Count(), 32);
    EXPECT_TRUE(hugeIn.AtEnd());

    ChunkBuilder negative;
    negative.out.AddInt32(-5);
    negative.out.AddInt32(1);
    negative.out.AddUInt8(0);
    negative.out.AddInt32(7);
    const std::vector<uint8_t> negativeBytes = negative.Bytes();
    PBuffer negativeIn = View(negativeBytes);
    ASSERT_EQ(chord.Unflatten(&negativeIn), 0);
    EXPECT_EQ(chord.intervals.Count(), 0);
    EXPECT_EQ(chord.savedOctave, 7);
}

TEST(ChordChunk, AFullTableWithoutTerminatorIsWrittenWithOne)
{
    BasicChord chord("tmp");
    chord.voicingTable.fill(0x01); // 32 entries of one value 1, no terminator in 64 bytes
    EXPECT_EQ(EncodedVoicingSize(chord.voicingTable), 65);
    const std::vector<uint8_t> bytes = Flattened(chord);
    PBuffer in = View(bytes);
    BasicChord copy;
    ASSERT_EQ(copy.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(copy.voicingTable[0], 0) << "size 65 is no table";
    EXPECT_EQ(copy.fingering.count, chord.fingering.count);
}

TEST(ChordChunk, StoredVoicingTextIsDecodedAgainstTheIntervalsHeldBeforeReading)
{
    // The text is applied before the intervals are read: its extra placements follow the chord's old size.
    BasicChord written("tmp");
    written.SetVoicing(PString("X@0,1;0;0$0;0,1;0;0"));
    const std::vector<uint8_t> bytes = Flattened(written);

    BasicChord seventh("tmp");
    seventh.AddInterval(10);
    PBuffer in = View(bytes);
    ASSERT_EQ(seventh.Unflatten(&in), 0);
    EXPECT_EQ(seventh.voicingTable, written.voicingTable) << "the stored table wins";
    EXPECT_EQ(seventh.extraPlacements[0], 0);
    EXPECT_EQ(seventh.extraPlacements[1], 0) << "tone 0 has no further placement in the four-tone variant";
    EXPECT_EQ(seventh.extraPlacements[3], 1);
    EXPECT_EQ(seventh.extraPlacements[4], 1);
}

TEST(ChordChunk, StoredTableWithoutTerminatorIsCutAtItsLastWholeEntry)
{
    ChunkBuilder chunk;
    chunk.out.AddInt32(0);
    chunk.out.AddInt32(64);
    for (int i = 0; i < 32; ++i) // 32 entries of one value, the last one running into byte 64
    {
        chunk.out.AddUInt8(0x01);
        chunk.out.AddUInt8(1);
    }
    const std::vector<uint8_t> bytes = chunk.Bytes();
    PBuffer in = View(bytes);
    BasicChord chord;
    ASSERT_EQ(chord.Unflatten(&in), 0);
    EXPECT_EQ(EncodedVoicingSize(chord.voicingTable), 63);
    EXPECT_EQ(chord.voicingTable[62], 0);
}

// Mutated golden chunks: whatever a reader accepts it reads within the bytes and writes back so that a second
// reading gives the same bytes again.
TEST(ChordChunk, MutatedChunksReadWithinTheirBytesAndRoundTrip)
{
    const std::vector<uint8_t> chordFile = ReadStoredFileBytes(TheoryDataFile("CMajorOverE.chrd"));
    const std::vector<uint8_t> scaleFile = ReadStoredFileBytes(TheoryDataFile("DDorian.scal"));
    ASSERT_FALSE(chordFile.empty());
    ASSERT_FALSE(scaleFile.empty());
    uint32_t state = 12345;
    auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 3000; ++round)
    {
        const bool chordRound = round % 2 == 0;
        std::vector<uint8_t> bytes = chordRound ? chordFile : scaleFile;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = 5 + next() % (bytes.size() - 5);
            switch (next() % 3)
            {
            case 0:
                bytes[at] = static_cast<uint8_t>(next());
                break;
            case 1:
                bytes.resize(at);
                break;
            default:
                bytes[at] ^= 0x80;
                break;
            }
            if (bytes.size() <= 5) break;
        }
        PBuffer in = View(bytes);
        PBuffer first;
        PBuffer second;
        if (chordRound)
        {
            BasicChord chord;
            ASSERT_EQ(chord.Unflatten(&in), 0);
            chord.Flatten(&first);
            PBuffer again = first.ReadingView();
            BasicChord copy;
            ASSERT_EQ(copy.Unflatten(&again), 0);
            copy.Flatten(&second);
            chord.CalculateNotes(nullptr);
        }
        else
        {
            Scale scale;
            ASSERT_EQ(scale.Unflatten(&in), 0);
            scale.Flatten(&first);
            PBuffer again = first.ReadingView();
            Scale copy;
            ASSERT_EQ(copy.Unflatten(&again), 0);
            copy.Flatten(&second);
        }
        ASSERT_EQ(WrittenBytes(first), WrittenBytes(second)) << "round " << round;
    }
}

} // namespace
} // namespace chord_chunk_test
