/*
 * Checks a guitar setup's defaults, its equality, its binary chunk form and the guard that keeps
 * unusable values out of a search. DropDWithCapo supplies the reference values; the chunk tests
 * compare them with a 26-byte fixture, and the guard tests use them as the fallback. Chunks pass
 * through FlattenGuitarSetup and UnflattenGuitarSetup, which advance a position in a PBuffer, so
 * several chunks can follow one another in one buffer. The global setup is state shared between
 * tests: one test reads its defaults, so the test that replaces it has to put the old value back.
 */
#include "theory/GuitarSetup.h"

#include "framework/PBuffer.h"

#include "tests/theory/GuitarTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Every field of the chunk set to something other than the defaults.
guitar_setup DropDWithCapo()
{
    // The string count stays at the constructor's 6, which the six notes below match. Sorting is
    // not set because the chunk does not hold it.
    guitar_setup setup;
    setup.tuning.name = "Drop D";
    const int8_t notes[] = {38, 45, 50, 55, 59, 64};
    // Copies six bytes, one per note, so the slots from 6 upwards keep what the constructor gave
    // them.
    std::memcpy(setup.tuning.notes, notes, sizeof notes);
    setup.tuning.capo = 2;
    setup.fromFret = 1;
    setup.toFret = 15;
    setup.maxSpread = 4;
    setup.maxFingers = 3;
    setup.minNotes = 4;
    setup.minInterval = 1;
    setup.updateAllChords = false;
    return setup;
}

// Leaves out the name and the sorting, which a chunk does not carry. It complements operator==,
// which ignores the capo and the update flag.
void ExpectSameChunkFields(const guitar_setup& a, const guitar_setup& b)
{
    EXPECT_EQ(a.tuning.stringCount, b.tuning.stringCount);
    // Goes through all slots, not just the tuning's strings, so a stale note beyond the last
    // string shows up here although operator== would pass it.
    for (int s = 0; s < kGuitarMaxStrings; ++s)
        EXPECT_EQ(a.tuning.notes[s], b.tuning.notes[s]) << s;
    EXPECT_EQ(a.tuning.capo, b.tuning.capo);
    EXPECT_EQ(a.fromFret, b.fromFret);
    EXPECT_EQ(a.toFret, b.toFret);
    EXPECT_EQ(a.maxSpread, b.maxSpread);
    EXPECT_EQ(a.maxFingers, b.maxFingers);
    EXPECT_EQ(a.minNotes, b.minNotes);
    EXPECT_EQ(a.minInterval, b.minInterval);
    EXPECT_EQ(a.updateAllChords, b.updateAllChords);
}

} // namespace

TEST(GuitarSetup, DefaultsAreThoseOfTheGlobalSetup)
{
    const guitar_setup fresh;
    // The cast gives both list elements the type pointer to const; the global is returned as a
    // mutable reference, and a braced list of two different pointer types would not compile.
    for (const guitar_setup* setup : {static_cast<const guitar_setup*>(&GetGlobalGuitarSetup()), &fresh})
    {
        const guitar_setup& s = *setup;
        EXPECT_TRUE(s.tuning.name.IsEmpty());
        EXPECT_EQ(s.tuning.stringCount, 6);
        EXPECT_EQ(s.tuning.notes[0], 40);
        EXPECT_EQ(s.tuning.notes[5], 64);
        EXPECT_EQ(s.tuning.capo, 0);
        EXPECT_EQ(s.fromFret, 0);
        EXPECT_EQ(s.toFret, 24);
        EXPECT_EQ(s.maxSpread, 3);
        EXPECT_EQ(s.maxFingers, 4);
        EXPECT_EQ(s.sorting, guitar_sort_by_position);
        EXPECT_EQ(s.minNotes, 3);
        EXPECT_EQ(s.minInterval, 2);
        EXPECT_TRUE(s.updateAllChords);
    }
    // Two calls must yield the same object, otherwise a change made through the reference would be
    // lost.
    EXPECT_EQ(&GetGlobalGuitarSetup(), &GetGlobalGuitarSetup());
}

TEST(GuitarSetup, SetupsDifferWhenTheySearchDifferently)
{
    const guitar_setup base;
    // One change to a default setup and whether it must make the setups unequal. Name, capo,
    // update flag and notes past the string count must not: with 6 strings, a new notes[9] leaves
    // the setups equal.
    struct Case
    {
        const char* what;
        void (*change)(guitar_setup&);
        bool differs;
    } const cases[] = {
        {"string count", [](guitar_setup& s) { s.tuning.stringCount = 5; }, true},
        {"a string's note", [](guitar_setup& s) { s.tuning.notes[0] = 38; }, true},
        {"a note beyond the strings", [](guitar_setup& s) { s.tuning.notes[9] = 70; }, false},
        {"from fret", [](guitar_setup& s) { s.fromFret = 2; }, true},
        {"to fret", [](guitar_setup& s) { s.toFret = 12; }, true},
        {"spread", [](guitar_setup& s) { s.maxSpread = 5; }, true},
        {"fingers", [](guitar_setup& s) { s.maxFingers = 3; }, true},
        {"sorting", [](guitar_setup& s) { s.sorting = guitar_sort_by_score; }, true},
        {"min notes", [](guitar_setup& s) { s.minNotes = 4; }, true},
        {"min interval", [](guitar_setup& s) { s.minInterval = 0; }, true},
        {"name", [](guitar_setup& s) { s.tuning.name = "Mine"; }, false},
        {"capo", [](guitar_setup& s) { s.tuning.capo = 3; }, false},
        {"update flag", [](guitar_setup& s) { s.updateAllChords = false; }, false},
    };
    for (const Case& c : cases)
    {
        // Starts from a new copy so that a case shows the effect of its own change alone.
        guitar_setup other = base;
        c.change(other);
        // Both operators are checked, so they cannot come to disagree with each other.
        EXPECT_EQ(other != base, c.differs) << c.what;
        EXPECT_EQ(other == base, !c.differs) << c.what;
    }
}

TEST(GuitarSetupChunk, GoldenBytesReadBackAndAreWrittenAgain)
{
    const std::vector<uint8_t> golden = FileBytes(TheoryFixture("DropD.GUIT"));
    // Tag 4, version 1, string count 1, six notes, eight one-byte fields and six closing bytes
    // make 26. Stopping here on a mismatch also protects the iterator arithmetic below.
    ASSERT_EQ(golden.size(), 26u);
    EXPECT_EQ(std::string(golden.begin(), golden.begin() + 4), "TIUG");

    PBuffer in = PBuffer::Borrow(golden.data(), static_cast<int32_t>(golden.size()));
    guitar_setup setup;
    // Name and sorting get values that differ from the defaults, so a reader that reset them would
    // be caught as well as one that overwrote them.
    setup.tuning.name = "kept";
    setup.sorting = guitar_sort_by_fingers;
    ASSERT_EQ(UnflattenGuitarSetup(setup, &in), 0);
    EXPECT_TRUE(in.AtEnd());
    ExpectSameChunkFields(setup, DropDWithCapo());
    EXPECT_STREQ(setup.tuning.name.String(), "kept") << "not in the chunk";
    EXPECT_EQ(setup.sorting, guitar_sort_by_fingers) << "not in the chunk";

    PBuffer out;
    // Writes from the reference values rather than from the setup just read, so an error shared by
    // reader and writer cannot cancel itself out.
    FlattenGuitarSetup(DropDWithCapo(), &out);
    EXPECT_EQ(WrittenBytes(out), golden);
}

TEST(GuitarSetupChunk, EveryTuningRoundTripsByteForByte)
{
    PBuffer all;
    std::vector<guitar_setup> written;
    for (const guitar_tuning& tuning : GetGuitarTunings())
    {
        guitar_setup setup = DropDWithCapo();
        setup.tuning = tuning;
        // Alternates the flag, true for the first tuning and false for the second, so both values
        // go through the chunk.
        setup.updateAllChords = written.size() % 2 == 0;
        FlattenGuitarSetup(setup, &all);
        written.push_back(setup);
    }
    // The chunks lie back to back without separators. Reading one byte too many or too few would
    // make the next chunk's tag fail.
    PBuffer in = all.ReadingView();
    PBuffer again;
    for (const guitar_setup& setup : written)
    {
        guitar_setup back;
        ASSERT_EQ(UnflattenGuitarSetup(back, &in), 0);
        ExpectSameChunkFields(back, setup);
        EXPECT_EQ(back, setup);
        FlattenGuitarSetup(back, &again);
    }
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(WrittenBytes(again), WrittenBytes(all));
}

TEST(GuitarSetupChunk, TruncatedChunksReadZerosForWhatIsMissing)
{
    const std::vector<uint8_t> golden = FileBytes(TheoryFixture("DropD.GUIT"));
    ASSERT_EQ(golden.size(), 26u);
    const guitar_setup full = DropDWithCapo();
    // Runs from an empty buffer up to and including the complete chunk.
    for (size_t length = 0; length <= golden.size(); ++length)
    {
        SCOPED_TRACE(length);
        // An exact-size copy, so that a read past the end is a heap over-read the sanitizer reports.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[std::max<size_t>(length, 1)]);
        std::memcpy(bytes.get(), golden.data(), length);
        PBuffer in = PBuffer::Borrow(bytes.get(), static_cast<int32_t>(length));
        guitar_setup setup;
        // 99 is neither the default 24 nor the fixture's 15, so it survives only if the reader
        // leaves the field alone.
        setup.toFret = 99;
        const int status = UnflattenGuitarSetup(setup, &in);
        EXPECT_LE(in.Length(), in.Capacity());
        // Four bytes hold the tag but no version. The missing version does not pass as 1, so the
        // chunk is refused before the setup is touched.
        if (length <= 4)
        {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(setup.toFret, 99) << "unchanged";
            continue;
        }
        ASSERT_EQ(status, 0);
        EXPECT_TRUE(in.AtEnd());
        // The count is the byte at offset 5. With five bytes it is missing and reads as 0,
        // replacing the default 6.
        EXPECT_EQ(setup.tuning.stringCount, length > 5 ? 6 : 0);
        // Field at byte offset o is there when o < length; else it reads 0.
        auto at = [&](size_t offset, int value) { return offset < length ? value : 0; };
        // With length 8, offsets 6 and 7 exist, so the notes are 38, 45 and then four zeros.
        for (int s = 0; length > 5 && s < 6; ++s)
            EXPECT_EQ(setup.tuning.notes[s], at(6 + static_cast<size_t>(s), full.tuning.notes[s])) << s;
        EXPECT_EQ(setup.tuning.capo, at(12, full.tuning.capo));
        EXPECT_EQ(setup.fromFret, at(13, full.fromFret));
        // With length 14 the last byte present is fromFret at offset 13, so toFret becomes 0 and
        // keeps neither 99 nor 24.
        EXPECT_EQ(setup.toFret, at(14, full.toFret));
        EXPECT_EQ(setup.maxSpread, at(15, full.maxSpread));
        EXPECT_EQ(setup.maxFingers, at(16, full.maxFingers));
        EXPECT_EQ(setup.minNotes, at(17, full.minNotes));
        EXPECT_EQ(setup.minInterval, at(18, full.minInterval));
        // The fixture stores false and a missing byte also reads as false, so the default true
        // must be gone at any accepted length.
        EXPECT_FALSE(setup.updateAllChords);
    }
}

TEST(GuitarSetupChunk, WrongTagOrVersionChangesNothing)
{
    const std::vector<uint8_t> golden = FileBytes(TheoryFixture("DropD.GUIT"));
    ASSERT_FALSE(golden.empty());
    // Offsets 0 and 3 are the ends of the tag, offset 4 is the version.
    for (size_t field : {0u, 3u, 4u})
    {
        std::vector<uint8_t> broken = golden;
        broken[field] ^= 0x20; // "tIUG", "TIUg", version 33
        PBuffer in = PBuffer::Borrow(broken.data(), static_cast<int32_t>(broken.size()));
        guitar_setup setup;
        EXPECT_EQ(UnflattenGuitarSetup(setup, &in), -1) << field;
        ExpectSameChunkFields(setup, guitar_setup());
        // The tag is consumed as a whole even if its first byte is wrong, giving 4; a wrong
        // version has been read too, giving 5.
        EXPECT_EQ(in.Length(), field == 4 ? 5 : 4) << "the read position stays after what was read";
    }
    guitar_setup setup;
    EXPECT_EQ(UnflattenGuitarSetup(setup, nullptr), -1);
}

TEST(GuitarSetupChunk, StringCountsBeyondTwelveAreClippedAndSkipped)
{
    PBuffer chunk;
    chunk.AddUInt32(kGuitarSetupChunkTag);
    chunk.AddUInt8(1);
    chunk.AddInt8(15);
    // Notes 30 to 44. The first twelve are kept, so notes[11] is 41; 42, 43 and 44 must still be
    // consumed, or the capo would read as 42.
    for (int s = 0; s < 15; ++s)
        chunk.AddInt8(static_cast<int8_t>(30 + s));
    // In chunk order: capo, from fret, to fret, spread, fingers, minimum notes, minimum interval.
    for (int8_t field : {1, 2, 20, 5, 3, 4, 0})
        chunk.AddInt8(field);
    chunk.AddUInt8(1);
    // These six bytes close the chunk after the update flag. The marker that follows is read
    // correctly only if the reader consumes them.
    chunk.AddInt32(0);
    chunk.AddInt16(0);
    chunk.AddUInt32(0xC0FFEE);

    PBuffer in = chunk.ReadingView();
    guitar_setup setup;
    ASSERT_EQ(UnflattenGuitarSetup(setup, &in), 0);
    EXPECT_EQ(setup.tuning.stringCount, 12);
    EXPECT_EQ(setup.tuning.notes[11], 41);
    EXPECT_EQ(setup.tuning.capo, 1);
    EXPECT_EQ(setup.fromFret, 2);
    EXPECT_EQ(setup.toFret, 20);
    EXPECT_EQ(setup.minInterval, 0);
    uint32_t after = 0;
    EXPECT_TRUE(in.ReadUInt32(&after));
    EXPECT_EQ(after, 0xC0FFEEu) << "the reader stops at the chunk's end";

    // A negative count holds no notes; a shorter tuning clears the notes beyond it.
    const uint8_t negative[] = {'T', 'I', 'U', 'G', 1, 0x80, 3, 0, 12};
    // As a signed byte 0x80 is -128, so the 3 right after it is already the capo, then come
    // fromFret 0 and toFret 12. The remaining fields are missing and read as zeros.
    PBuffer small = PBuffer::Borrow(negative, sizeof negative);
    guitar_setup g;
    ASSERT_EQ(UnflattenGuitarSetup(g, &small), 0);
    EXPECT_EQ(g.tuning.stringCount, 0);
    EXPECT_EQ(g.tuning.notes[0], 0);
    EXPECT_EQ(g.tuning.capo, 3);
    EXPECT_EQ(g.toFret, 12);
    EXPECT_TRUE(small.AtEnd());

    // A count beyond twelve in memory writes twelve notes.
    guitar_setup wide;
    wide.tuning.stringCount = 90;
    PBuffer out;
    FlattenGuitarSetup(wide, &out);
    // 32 bytes: the notes take 12, not 90.
    EXPECT_EQ(out.Length(), 4 + 1 + 1 + 12 + 8 + 6);
    // The stored count is clipped along with the notes; a stored 90 would make a reader take later
    // fields for notes.
    EXPECT_EQ(out.Data()[5], 12);
}

namespace
{

// A chunk whose every field is out of range, as a damaged or hostile file holds it.
TEST(GuitarSetupGuard, OutOfRangeFieldsKeepTheirOldValues)
{
    // Serves both as the setup to spoil and as the source of replacement values.
    const guitar_setup good = DropDWithCapo();
    struct Case
    {
        const char* what;
        void (*spoil)(guitar_setup&);
        bool (*kept)(const guitar_setup& out, const guitar_setup& good);
    };
    // Limits can depend on other fields. A capo of 15 fails because toFret is 15 too, and a range
    // of 20 to 10 is replaced as a pair, giving 1 to 15.
    const Case cases[] = {
        {"no strings", [](guitar_setup& s) { s.tuning.stringCount = 0; },
         [](const guitar_setup& o, const guitar_setup& g)
         { return o.tuning.stringCount == g.tuning.stringCount; }},
        {"thirteen strings", [](guitar_setup& s) { s.tuning.stringCount = 13; },
         [](const guitar_setup& o, const guitar_setup& g)
         { return o.tuning.stringCount == g.tuning.stringCount; }},
        {"a negative note", [](guitar_setup& s) { s.tuning.notes[2] = -5; },
         [](const guitar_setup& o, const guitar_setup& g) { return o.tuning.notes[2] == g.tuning.notes[2]; }},
        {"from above to", [](guitar_setup& s) { s.fromFret = 20, s.toFret = 10; },
         [](const guitar_setup& o, const guitar_setup& g)
         { return o.fromFret == g.fromFret && o.toFret == g.toFret; }},
        {"to past the neck", [](guitar_setup& s) { s.toFret = 100; },
         [](const guitar_setup& o, const guitar_setup& g) { return o.toFret == g.toFret; }},
        {"capo at the to fret", [](guitar_setup& s) { s.tuning.capo = 15; },
         [](const guitar_setup& o, const guitar_setup& g) { return o.tuning.capo == g.tuning.capo; }},
        {"negative capo", [](guitar_setup& s) { s.tuning.capo = -1; },
         [](const guitar_setup& o, const guitar_setup& g) { return o.tuning.capo == g.tuning.capo; }},
        {"spread", [](guitar_setup& s) { s.maxSpread = -1; },
         [](const guitar_setup& o, const guitar_setup& g) { return o.maxSpread == g.maxSpread; }},
        {"fingers", [](guitar_setup& s) { s.maxFingers = 99; },
         [](const guitar_setup& o, const guitar_setup& g) { return o.maxFingers == g.maxFingers; }},
        {"minimum notes", [](guitar_setup& s) { s.minNotes = 0; },
         [](const guitar_setup& o, const guitar_setup& g) { return o.minNotes == g.minNotes; }},
        {"minimum interval", [](guitar_setup& s) { s.minInterval = -128; },
         [](const guitar_setup& o, const guitar_setup& g) { return o.minInterval == g.minInterval; }},
    };
    for (const Case& c : cases)
    {
        guitar_setup bad = good;
        c.spoil(bad);
        // Confirms that the change alone makes the setup unusable, before checking that sanitising
        // repairs it.
        EXPECT_FALSE(IsSearchableGuitarSetup(bad)) << c.what;
        const guitar_setup out = SanitiseGuitarSetup(bad, good);
        EXPECT_TRUE(c.kept(out, good)) << c.what;
        EXPECT_TRUE(IsSearchableGuitarSetup(out)) << c.what;
    }
    // The unspoiled setup passes, so the rejections above come from the changes.
    EXPECT_TRUE(IsSearchableGuitarSetup(good));
}

TEST(GuitarSetupGuard, AChunkOfGarbageReachesTheGlobalSetupOnlyAsUsableValues)
{
    const guitar_setup saved = CopyGlobalGuitarSetup();
    // Drop D differs from the defaults in the values checked below, 38 against 40, 15 against 24
    // and 4 against 3, so falling back to defaults would not pass for keeping the old setup.
    SetGlobalGuitarSetup(DropDWithCapo());
    PBuffer chunk;
    chunk.AddUInt32(kGuitarSetupChunkTag);
    chunk.AddUInt8(1);
    chunk.AddInt8(6);
    for (int s = 0; s < 6; ++s)
        chunk.AddInt8(-100);
    // Eight bytes cover the seven numbers and the update flag. The six closing bytes are left out,
    // which the reader tolerates.
    for (int field = 0; field < 8; ++field)
        chunk.AddInt8(-77);
    PBuffer in = chunk.ReadingView();
    guitar_setup read = CopyGlobalGuitarSetup();
    // Status 0 vouches for tag and version, not for ranges, so the values still have to pass
    // through SetGlobalGuitarSetup.
    ASSERT_EQ(UnflattenGuitarSetup(read, &in), 0);
    SetGlobalGuitarSetup(read);
    const guitar_setup now = CopyGlobalGuitarSetup();
    EXPECT_TRUE(IsSearchableGuitarSetup(now));
    EXPECT_EQ(now.tuning.notes[0], 38) << "the old tuning stays";
    EXPECT_EQ(now.toFret, 15);
    EXPECT_EQ(now.minNotes, 4);
    // Without this the Drop D values would stay in the global, and the defaults test, if run later
    // in the same process, would find toFret 15 instead of 24.
    GetGlobalGuitarSetup() = saved;
}

} // namespace
