/*
 * Runs the song's time, structure and chord edits on one known composition and compares the
 * outcome as strings and tick lists. The base fixture builds the song; a test edits it and reads
 * back the chord lines, the melody's phrases and the curve points. A line reads as its start tick
 * and slot lengths, a phrase as name@start, with >source added for a link. The table tests rebuild
 * the song before each case, while the undo test keeps one song and relies on undo to bring it
 * back.
 */
#include "tests/model/song/SongEditFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;
using Ticks = std::vector<int32_t>;

// One table row: an edit and four views of the song after it. Each row states all four, so an edit
// that moves the phrases but forgets a curve still fails.
struct TimeEditCase
{
    const char* name;
    std::function<void(Song&)> edit;
    Strings lines;
    Strings melody;
    Ticks modulation;
    Ticks global;
};

class SongTimeEditsTest : public SongEditTest
{
protected:
    // Edits the song as it stands and does not rebuild it, so the caller must provide a fresh
    // fixture. The checks are not fatal: one wrong view does not hide the others.
    void ExpectCase(const TimeEditCase& c)
    {
        SCOPED_TRACE(c.name);
        c.edit(song);
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(Phrases(melody), c.melody);
        EXPECT_EQ(Modulation(), c.modulation);
        EXPECT_EQ(GlobalEnvelope(), c.global);
    }
};
} // namespace

// Pins the numbers the other expectations start from. The last slot runs from 8448 for 2048 ticks,
// so the composition ends at 10496.
TEST_F(SongTimeEditsTest, TheFixtureAsBuilt)
{
    EXPECT_EQ(Lines(), (Strings{"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"}));
    EXPECT_EQ(Phrases(melody), (Strings{"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "F@8448"}));
    EXPECT_EQ(Phrases(ghost).size(), 6u);
    EXPECT_EQ(ghost->ghostOf, melody);
    EXPECT_EQ(song.GetTempoAt(5200), 100.0f);
    EXPECT_EQ(song.GetTimeSignatureAt(6200), TimeSignature(3, 4));
}

// A bar inserted into the chord slot at the start, at a line boundary, at the end and inside a 3/4 slot:
// content at or after the tick moves, a curve point exactly at it stays, the slot there grows.
TEST_F(SongTimeEditsTest, InsertingABarIntoTheChordSlot)
{
    // In the last row tick 6528 lies in the slot 6144 to 6912, which grows from 768 to 1536. E
    // began at 6144 and stays, F moves from 8448 to 9216. No slot starts at 10496, so there the
    // last slot grows to 3072.
    const std::vector<TimeEditCase> cases = {
        {"start",
         [](Song& s) { s.InsertTimeInChordSlot(0, 1024); },
         {"0:2048,1024,1024,1024", "5120:1024,1024", "7168:768,768,768", "9472:2048"},
         {"A@1024", "B@2048>A", "C@3072", "D@5120", "E@7168", "F@9472"},
         {0, 2048, 3072, 5120, 7168, 10024},
         {0, 5120, 9472}},
        {"line boundary",
         [](Song& s) { s.InsertTimeInChordSlot(4096, 1024); },
         {"0:1024,1024,1024,1024", "4096:2048,1024", "7168:768,768,768", "9472:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@5120", "E@7168", "F@9472"},
         {0, 1024, 2048, 4096, 7168, 10024},
         {0, 4096, 9472}},
        {"end",
         [](Song& s) { s.InsertTimeInChordSlot(10496, 1024); },
         {"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:3072"},
         {"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "F@8448"},
         {0, 1024, 2048, 4096, 6144, 9000},
         {0, 4096, 8448}},
        {"inside a 3/4 slot",
         [](Song& s) { s.InsertTimeInChordSlot(6528, 768); },
         {"0:1024,1024,1024,1024", "4096:1024,1024", "6144:1536,768,768", "9216:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "F@9216"},
         {0, 1024, 2048, 4096, 6144, 9768},
         {0, 4096, 9216}},
    };
    for (const TimeEditCase& c : cases)
    {
        // ExpectCase leaves the song edited, but each row counts from the unedited one. The song
        // object is the same in every round, so tracks, lines and global points are cleared by
        // hand before SetUp fills it again.
        SongEditTest::TearDown();
        song.DeleteAllTracks();
        song.rootFragment->DeleteChildren();
        song.globalEnvelope.ParameterAt(0)->curve.RemoveAllPoints();
        SetUp();
        ExpectCase(c);
    }
}

TEST_F(SongTimeEditsTest, InsertTimeMovesContentOnlyAndKeepsStartedPhrasesWhole)
{
    song.InsertTime(2560, 1024); // inside C (2048 .. 4096)
    EXPECT_EQ(Lines(), (Strings{"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"}));
    EXPECT_EQ(Phrases(melody), (Strings{"A@0", "B@1024>A", "C@2048", "D@5120", "E@7168", "F@9472"}));
    // C begins before the inserted time, so it is neither moved nor split nor lengthened.
    EXPECT_EQ(melody->phrases.ItemAt(2)->GetLength(), 2048);
    EXPECT_EQ(Phrases(guitar), (Strings{"G@0"}));
    EXPECT_EQ(PhraseEnvelope(), (Ticks{512, 5632}));
}

// Removing time across a phrase start, curve points, a tempo change and into the 3/4 part, and over the
// whole composition.
TEST_F(SongTimeEditsTest, RemovingTime)
{
    // The first row removes 1536 to 2560: the slots at 1024 and 2048 lose 512 each, C starts
    // inside the range and goes, B starts before it and stays. The last row's length reaches far
    // past the end; one slot of 2048 and a point at 0 in each curve remain.
    const std::vector<TimeEditCase> cases = {
        {"across phrase ends",
         [](Song& s) { s.RemoveTime(1536, 1024); },
         {"0:1024,512,512,1024", "3072:1024,1024", "5120:768,768,768", "7424:2048"},
         {"A@0", "B@1024>A", "D@3072", "E@5120", "F@7424"},
         {0, 1024, 3072, 5120, 7976},
         {0, 3072, 7424}},
        {"across a tempo change into 3/4",
         [](Song& s) { s.RemoveTime(5632, 768); },
         {"0:1024,1024,1024,1024", "4096:1024,512", "5632:512,768,768", "7680:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@4096", "F@7680"},
         {0, 1024, 2048, 4096, 8232},
         {0, 4096, 7680}},
        {"the whole composition", [](Song& s) { s.RemoveTime(0, 0x7FFFFFFF); }, {"0:2048"}, {}, {0}, {0}},
    };
    for (const TimeEditCase& c : cases)
    {
        SongEditTest::TearDown();
        song.DeleteAllTracks();
        song.rootFragment->DeleteChildren();
        song.globalEnvelope.ParameterAt(0)->curve.RemoveAllPoints();
        SetUp();
        ExpectCase(c);
    }
}

TEST_F(SongTimeEditsTest, RemovingAcrossATempoChangeKeepsTheTempoOfWhatIsLeft)
{
    // Takes 5632 to 6400, the last 512 ticks of the second line and the first 256 of the 3/4 line.
    // Tick 5700 then lies in the 3/4 line, which must keep its own tempo.
    song.RemoveTime(5632, 768);
    EXPECT_EQ(song.GetTempoAt(5200), 100.0f);
    EXPECT_EQ(song.GetTempoAt(5700), 90.0f);
    EXPECT_EQ(song.GetTimeSignatureAt(5700), TimeSignature(3, 4));
}

TEST_F(SongTimeEditsTest, RemovingOutsideTheCompositionChangesNothing)
{
    song.RemoveTime(10496, 1024);
    song.RemoveTime(0, 0);
    EXPECT_EQ(Lines(), (Strings{"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"}));
    EXPECT_EQ(Phrases(melody).size(), 6u);
}

TEST_F(SongTimeEditsTest, CutAndPasteAtTheSameTickRestoresStructureAndContent)
{
    const Ticks global = GlobalEnvelope();
    // Cuts 1024 to 3072. C starts inside and leaves the song altogether, although it runs on to
    // 4096.
    song.CutTime(1024, 2048);
    EXPECT_EQ(Lines(), (Strings{"0:1024,1024", "2048:1024,1024", "4096:768,768,768", "6400:2048"}));
    EXPECT_EQ(Phrases(melody), (Strings{"A@0", "D@2048", "E@4096", "F@6400"}));

    EXPECT_EQ(song.PasteTime(1024), 2048);
    EXPECT_EQ(Lines(), (Strings{"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"}));
    // B comes back as a phrase of its own (its link source stayed outside the cut); of C, which reached past
    // the range, the part inside it.
    EXPECT_EQ(Phrases(melody), (Strings{"A@0", "B@1024", "C@2048", "D@4096", "E@6144", "F@8448"}));
    // Four notes show that B has content of its own, not just the right name and start.
    EXPECT_EQ(melody->phrases.ItemAt(1)->definition.notes.CountEvents(), 4);
    EXPECT_EQ(melody->phrases.ItemAt(2)->GetLength(), 1024);
    // The curves' points of the range come back with it, the global envelope's too.
    EXPECT_EQ(Modulation(), (Ticks{0, 1024, 2048, 4096, 6144, 9000}));
    EXPECT_EQ(PhraseEnvelope(), (Ticks{512, 4608}));
    EXPECT_EQ(GlobalEnvelope(), global);
}

TEST_F(SongTimeEditsTest, CopyingAndPastingStructure)
{
    song.CopyStructureRange(6144, 768, nullptr);
    ASSERT_EQ(song.structureClipboard.CountItems(), 1);
    song.PasteStructureAt(0, nullptr); // overwrites the start of slot A
    // The pasted 768 ticks leave 256 of the 1024 slot, so the later lines keep their ticks.
    EXPECT_EQ(Lines(),
              (Strings{"0:768,256,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"}));
    EXPECT_TRUE(Line(0, 0)->ChildAt(0)->selected);
    EXPECT_EQ(Phrases(melody).size(), 6u); // structure only

    song.CopyStructureRange(0, 1536, nullptr); // a slot and the first half of the next
    ASSERT_EQ(song.structureClipboard.CountItems(), 3);
    // Inserting pushes the rest back instead of overwriting it: the line at 6144 moves by 1536 to
    // 7680.
    EXPECT_EQ(song.InsertStructureAt(4096), 1536);
    EXPECT_EQ(Lines(), (Strings{"0:768,256,1024,1024,1024", "4096:768,256,512,1024,1024", "7680:768,768,768",
                                "9984:2048"}));

    // Into another song's clipboard, and pasted from there.
    Song other;
    song.CopyStructureRange(9984, 2048, &other);
    ASSERT_EQ(other.structureClipboard.CountItems(), 1);
    EXPECT_EQ(song.structureClipboard.CountItems(), 3);
    // 2048 ticks cover the slots of 768, 256 and 1024 exactly, so no remainder slot is left.
    song.PasteStructureAt(0, &other);
    EXPECT_EQ(Lines()[0], "0:2048,1024,1024");
}

TEST_F(SongTimeEditsTest, CopySelectedFragmentsGivesTheirSpan)
{
    Line(0, 1)->ChildAt(0)->selected = true;
    Line(0, 1)->ChildAt(1)->selected = true;
    int32_t start = -1;
    int32_t end = -1;
    song.CopySelectedFragments(&start, &end);
    EXPECT_EQ(start, 4096);
    EXPECT_EQ(end, 6144);
    EXPECT_EQ(song.clipboardLength, 2048);
    EXPECT_EQ(song.structureClipboard.ItemAt(1)->tempo, 100.0f);
}

TEST_F(SongTimeEditsTest, PlacingChords)
{
    BasicChord d;
    d.name = "Minor";
    d.root = 2;
    BasicChord g;
    g.name = "Major";
    g.root = 7;
    TList<BasicChord*> list;
    list.AddItem(&d);
    list.AddItem(&g);

    // The result is the tick after the last slot set: two slots of 1024 from tick 1024 end at
    // 3072.
    EXPECT_EQ(song.SetChordsFrom(1024, list), 3072); // lengths stay
    EXPECT_EQ(Line(0, 0)->ChildAt(1)->chord.root, 2);
    EXPECT_EQ(Line(0, 0)->ChildAt(2)->chord.root, 7);
    EXPECT_EQ(Lines()[0], "0:1024,1024,1024,1024");

    // New slots of 1024 ticks for chords without length, at the tick rounded down to 32.
    EXPECT_EQ(song.InsertChordsAt(6144, list, 0.0f, nullptr), 6144 + 2048);
    EXPECT_EQ(Lines()[2], "6144:1024,1024,256");
    EXPECT_EQ(Lines()[3], "8448:2048");
    EXPECT_EQ(song.SetChordsFrom(10496, list), 0);
}

// Each edit is one history step: undo loads a song that saves to the bytes saved before the edit.
TEST_F(SongTimeEditsTest, UndoingEachEditRestoresTheSavedFile)
{
    // The edits run in this order on one song, with no rebuild in between, and the paste entry
    // fills no clipboard itself but follows the cut. Line() is called when an edit runs, not when
    // the table is built, so no fragment from before an undo is kept.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"insert a bar at the start", [&] { song.InsertTimeInChordSlot(0, 1024); }},
        {"insert time in the middle", [&] { song.InsertTime(4096, 1024); }},
        {"remove across a tempo change", [&] { song.RemoveTime(5632, 768); }},
        {"cut", [&] { song.CutTime(1024, 2048); }},
        {"paste", [&] { song.PasteTime(1024); }},
        {"paste structure",
         [&]
         {
             song.CopyStructureRange(6144, 768, nullptr);
             song.PasteStructureAt(0, nullptr);
         }},
        {"duplicate a track range", [&] { melody->DuplicateRange(0, 2048); }},
        {"copy a track range", [&] { melody->CopyRange(0, 2048, 6144); }},
        {"split a line",
         [&]
         {
             // SplitLine works on the fragment, not through the song, so the edit has to
             // invalidate and update the structure itself; the rescale below does the same.
             Line(0, 0)->SplitLine(1536);
             song.InvalidateAll();
             song.UpdateStructure();
         }},
        {"delete a line, content following", [&] { Line(0, 1)->Delete(true); }},
        {"rescale to 3/4",
         [&]
         {
             song.rootFragment->RescaleToSignature(TimeSignature(4, 4), TimeSignature(3, 4), false);
             song.InvalidateAll();
             song.UpdateStructure();
         }},
    };
    for (const auto& [name, edit] : edits)
    {
        SCOPED_TRACE(name);
        ExpectUndoRestoresSavedFile(edit);
    }
}
