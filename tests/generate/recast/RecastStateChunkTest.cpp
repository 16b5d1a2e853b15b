#include "generate/recast/RecastStateChunk.h"

#include "framework/PBuffer.h"
#include "generate/recast/RecastEngine.h"
#include "tests/generate/recast/OldRecastState.h"
#include "theory/ChordProgression.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// A recaster with every option moved off its default, some notes, two chords, a minor scale and 3/4.
RecastEngine& FillRecastStateEngine(RecastEngine& engine)
{
    RecastOptions& o = engine.options;
    o.fTempo = 97.5f;
    o.fChordNoteLow = 40;
    o.fChordNoteHigh = 80;
    o.fAllowRepeatedChordNote = 1;
    o.fMinChordNoteDistance = 5;
    o.fVoicingDensity = 0.25f;
    o.fVoicingRange = 0.75f;
    o.fProgressionChordCount = 6;
    o.fDisplaceDirection = 2;
    o.fDisplaceScope = 1;
    o.fDisplaceCount = 3;
    o.fDisplaceOffset = 64;
    o.fPitchRandomCount = 0;
    o.fPitchChromatic = 1;
    o.fPitchOffsetsUp = 7;
    o.fPitchOffsetsDown = 1;
    o.fRhythmRandomness = 0.9f;
    o.fSubdivisionMode = 2;
    o.fEuclideanOffset = 3;
    o.fRhythmRepetition = 4;
    o.fEventLengthMode = 3;
    o.fRhythmSkip = 2;
    o.fAccentRandomAmount = 0.2f;
    o.fAccentRandomPerNote = 1;
    o.fAccentEvery = 3;
    o.fAccentUnit = 1;
    o.fStrongAccent = 99;
    o.fWeakAccent = 11;
    o.fConnectCount = 4;
    o.fConnectPosition = 3;
    o.fConnectLength = 128;
    o.fSliceCount = 5;
    o.fSliceBoundary = 256;
    o.fSliceSteps = 7;
    o.fSliceNoteMode = 2;
    o.fModernDivision = 3;
    o.fModernLengths = 12;
    o.fModernEventLength = 1;
    o.fOrderChange = 2;
    o.fOrderChangeCount = 5;
    o.fPairNoteAndRest = 1;
    o.fShortNoteThreshold = 4;
    o.fNewChordCount = 6;
    engine.SetContourFactor(-2.0f);
    engine.SetSignature(Signature{3, 4});
    engine.BeatTiming().SetSignature(3 | (4 << 8));
    engine.BeatTiming().positions[1] = 300;
    engine.Groove().offset_max = 48;
    BasicChord am("Am");
    am.start = 0;
    am.length = 768;
    BasicChord dm("Dm");
    dm.start = 768;
    dm.length = 768;
    engine.SetChords({am, dm});
    Scale minor;
    minor.SetMajorOrMinor(9, true);
    engine.SetScale(minor);
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 1536;
    notes.AddEvent(PhraseNoteEvent(0, 256, 57, 100));
    notes.AddEvent(PhraseNoteEvent(256, 512, 60, 90));
    notes.EventAt(1).flags |= PhraseNoteEvent::kFrozen;
    engine.LoadFromNoteList(notes);
    return engine;
}

PBuffer FlattenRecastStateOf(const RecastEngine& engine)
{
    PBuffer out;
    FlattenRecastState(engine, out);
    return out;
}

} // namespace

TEST(RecastStateChunk, RoundTripsEveryOptionTheNotesAndTheHarmony)
{
    RecastEngine source;
    FillRecastStateEngine(source);
    PBuffer bytes = FlattenRecastStateOf(source);
    EXPECT_EQ(std::memcmp(bytes.Data(), "scRM", 4), 0);

    RecastEngine target;
    RecastRestoredState restored;
    bytes.SetLength(0);
    ASSERT_EQ(UnflattenRecastState(target, bytes, restored), 0);
    ApplyRecastState(target, restored);
    // Written again, the state gives the same bytes: nothing was lost or changed on the way.
    const PBuffer again = FlattenRecastStateOf(target);
    ASSERT_EQ(again.Length(), FlattenRecastStateOf(source).Length());
    EXPECT_EQ(
        std::memcmp(again.Data(), FlattenRecastStateOf(source).Data(), static_cast<size_t>(again.Length())),
        0);
    EXPECT_EQ(target.GetNotes().CountEvents(), 2);
    EXPECT_NE(target.GetNotes().EventAt(1).flags & PhraseNoteEvent::kFrozen, 0u);
    EXPECT_EQ(target.GetChords().size(), 2u);
    EXPECT_EQ(target.GetSignature().numerator, 3);
    EXPECT_EQ(target.BeatTiming().positions[1], 300);
    EXPECT_FLOAT_EQ(target.GetContourFactor(), -2.0f);
    EXPECT_EQ(target.options.fNewChordCount, 6);
    EXPECT_EQ(target.GetAlgorithm(), recast_algorithm::kNone);
}

TEST(RecastStateChunk, RefusesWhatIsNoStateAndStopsAtDamage)
{
    RecastEngine source;
    FillRecastStateEngine(source);
    const PBuffer good = FlattenRecastStateOf(source);
    auto read = [](PBuffer bytes, RecastEngine& into)
    {
        RecastRestoredState restored;
        bytes.SetLength(0);
        return UnflattenRecastState(into, bytes, restored);
    };
    auto copyOf = [&](int32_t length)
    {
        PBuffer b;
        b.AddBytes(good.Data(), length);
        return b;
    };
    // Another version, another tag, a signature without its mark, and data cut before the accent block.
    PBuffer version = copyOf(good.Length());
    version.MutableData()[4] = 2;
    PBuffer tag = copyOf(good.Length());
    tag.MutableData()[0] = 'x';
    PBuffer signature = copyOf(good.Length());
    // The signature word follows the head and 140 bytes of options.
    signature.MutableData()[8 + 140 + 3] = 0;
    for (PBuffer* damaged : {&version, &tag, &signature})
    {
        RecastEngine target;
        EXPECT_EQ(read(*damaged, target), -1);
    }
    for (const int32_t cut : {0, 3, 7, 8, 40, 60, 8 + 140 + 2})
    {
        RecastEngine target;
        EXPECT_EQ(read(copyOf(cut), target), -1) << cut;
    }
    // Every shorter piece is read without a fault; the ones that hold the whole fixed part succeed.
    for (int32_t cut = 0; cut < good.Length(); ++cut)
    {
        RecastEngine target;
        const int32_t result = read(copyOf(cut), target);
        EXPECT_TRUE(result == 0 || result == -1);
    }
}

TEST(RecastStateChunk, MissingTailTakesDefaultsAndNoNotes)
{
    RecastEngine source;
    FillRecastStateEngine(source);
    // Cut the chunk right after the scale: no notes byte, no sections.
    int32_t afterScale = 0;
    {
        PBuffer b = FlattenRecastStateOf(source);
        b.SetLength(0);
        uint32_t tag;
        int32_t v;
        b.ReadUInt32(&tag);
        b.ReadInt32(&v);
        b.SetLength(8 + 140 + 4);
        ChordProgression chords;
        ASSERT_EQ(chords.Unflatten(&b), 0);
        Scale s;
        ASSERT_EQ(s.Unflatten(&b), 0);
        afterScale = b.Length();
    }
    PBuffer cut;
    cut.AddBytes(FlattenRecastStateOf(source).Data(), afterScale);
    RecastEngine target;
    target.BeatTiming().positions[1] = 5;
    target.Groove().offset_max = 12;
    RecastRestoredState tail;
    cut.SetLength(0);
    ASSERT_EQ(UnflattenRecastState(target, cut, tail), 0);
    EXPECT_FALSE(tail.hasNotes);
    EXPECT_EQ(target.BeatTiming().Numerator(), 3);
    EXPECT_EQ(target.BeatTiming().positions[1], 256);
    EXPECT_EQ(target.Groove(), GrooveSettings());
    ApplyRecastState(target, tail);
    EXPECT_EQ(target.GetNotes().CountEvents(), 0);
    EXPECT_EQ(target.GetNotes().length, RecastEngine::kEmptyLength);
}

TEST(RecastStateChunk, StoredZerosOfChoicesThatCannotBeZeroTakeTheirDefaults)
{
    RecastEngine source;
    source.options.fModernLengths = 0;
    source.options.fModernEventLength = 0;
    source.options.fOrderChange = 7; // past the three choices
    source.options.fOrderChangeCount = 0;
    source.options.fNewChordCount = 0;
    source.options.fPairNoteAndRest = 0;
    PBuffer bytes = FlattenRecastStateOf(source);
    bytes.SetLength(0);
    RecastEngine target;
    RecastRestoredState restored;
    ASSERT_EQ(UnflattenRecastState(target, bytes, restored), 0);
    EXPECT_EQ(target.options.fModernLengths, 30);
    EXPECT_EQ(target.options.fModernEventLength, 2);
    EXPECT_EQ(target.options.fOrderChange, 2);
    EXPECT_EQ(target.options.fOrderChangeCount, 1);
    EXPECT_EQ(target.options.fNewChordCount, 1);
    EXPECT_EQ(target.options.fPairNoteAndRest, 0);
    // A new recaster's empty phrase is stored as notes and restored as such.
    EXPECT_TRUE(restored.hasNotes);
    EXPECT_EQ(restored.notes.length, RecastEngine::kEmptyLength);
}

// The rhythm page offers these choices in a range; a state read back holds them in it, even one that fails
// part way, so that no recast runs from a number the page cannot show.
TEST(RecastStateChunk, RhythmChoicesComeBackInTheirRangeAlsoFromADamagedChunk)
{
    struct Case
    {
        int16_t RecastOptions::*field;
        int16_t stored;
        int16_t read;
    };
    const Case cases[] = {
        {&RecastOptions::fDisplaceCount, 5000, 4}, {&RecastOptions::fDisplaceCount, -3, 1},
        {&RecastOptions::fOrderChange, -1, 0},     {&RecastOptions::fOrderChangeCount, 32767, 10},
        {&RecastOptions::fPairNoteAndRest, 9, 1},  {&RecastOptions::fSliceSteps, 60, 50},
        {&RecastOptions::fSliceSteps, -8, 1},      {&RecastOptions::fModernDivision, 12, 3},
        {&RecastOptions::fModernDivision, -5, 0},  {&RecastOptions::fDisplaceCount, 3, 3},
        {&RecastOptions::fOrderChangeCount, 7, 7},
    };
    for (const Case& c : cases)
    {
        RecastEngine source;
        source.options.*c.field = c.stored;
        PBuffer bytes = FlattenRecastStateOf(source);
        bytes.SetLength(0);
        RecastEngine target;
        RecastRestoredState restored;
        ASSERT_EQ(UnflattenRecastState(target, bytes, restored), 0);
        EXPECT_EQ(target.options.*c.field, c.read) << c.stored;
        // The state it writes reads back the same.
        PBuffer again = FlattenRecastStateOf(target);
        again.SetLength(0);
        RecastEngine reread;
        ASSERT_EQ(UnflattenRecastState(reread, again, restored), 0);
        EXPECT_EQ(reread.options.*c.field, c.read) << c.stored << " read again";
    }

    // Cut inside the options, past the displacement count: the read fails, and the count it took stays in
    // range.
    RecastEngine source;
    source.options.fDisplaceCount = 5000;
    const PBuffer whole = FlattenRecastStateOf(source);
    PBuffer cut;
    cut.AddBytes(whole.Data(), 40);
    cut.SetLength(0);
    RecastEngine target;
    RecastRestoredState restored;
    ASSERT_EQ(UnflattenRecastState(target, cut, restored), -1);
    EXPECT_EQ(target.options.fDisplaceCount, 4);
}

// The Modern division's four choices, "1/32" (0) among them, come back as they were saved. A state from
// before the flags word (all its bits clear) still reads a division of 0 as "1/16", and keeps "1/16" once
// saved again; its other divisions read as stored.
TEST(RecastStateChunk, EveryModernDivisionComesBackAndAnOlderStatesZeroStillReadsAsTheDefault)
{
    struct Case
    {
        int16_t stored;
        int16_t readFromNew;
        int16_t readFromOld;
    };
    const Case cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    auto read = [](PBuffer bytes, RecastEngine& into, RecastRestoredState& restored)
    {
        bytes.SetLength(0);
        return UnflattenRecastState(into, bytes, restored);
    };
    for (const Case& c : cases)
    {
        RecastEngine source;
        source.options.fModernDivision = c.stored;
        const PBuffer written = FlattenRecastStateOf(source);
        RecastEngine fromNew;
        RecastRestoredState restored;
        ASSERT_EQ(read(written, fromNew, restored), 0);
        EXPECT_EQ(fromNew.options.fModernDivision, c.readFromNew) << c.stored;

        // The old form holds what the writer puts there for the same options, but for the flags word.
        const PBuffer old = old_recast_state::Bytes(c.stored);
        constexpr int32_t kFlags = old_recast_state::kOptionsEnd - 16;
        ASSERT_GT(old.Length(), old_recast_state::kOptionsEnd + 4);
        EXPECT_EQ(std::memcmp(old.Data(), written.Data(), kFlags), 0) << c.stored;
        EXPECT_EQ(std::memcmp(old.Data() + kFlags + 4, written.Data() + kFlags + 4,
                              old_recast_state::kOptionsEnd + 4 - kFlags - 4),
                  0)
            << c.stored;

        RecastEngine fromOld;
        ASSERT_EQ(read(old, fromOld, restored), 0);
        EXPECT_EQ(fromOld.options.fModernDivision, c.readFromOld) << c.stored;
        EXPECT_EQ(fromOld.options.fModernLengths, 30);
        EXPECT_EQ(restored.chords.size(), 1u);
        EXPECT_FALSE(restored.hasNotes);
        RecastEngine resaved;
        ASSERT_EQ(read(FlattenRecastStateOf(fromOld), resaved, restored), 0);
        EXPECT_EQ(resaved.options.fModernDivision, c.readFromOld) << c.stored << " saved again";
    }

    // Only the division's own bit makes its 0 a choice: an old state with other bits in the word reads
    // as before.
    PBuffer otherBits = old_recast_state::Bytes(0);
    otherBits.MutableData()[old_recast_state::kOptionsEnd - 16] = 0x6;
    RecastEngine target;
    RecastRestoredState restored;
    ASSERT_EQ(read(otherBits, target, restored), 0);
    EXPECT_EQ(target.options.fModernDivision, 1);
}
