/*
 * Checks edits of a song's tree of parts, lines and chord slots by comparing the tree with text: a
 * line reads as its start tick, a colon and its slot lengths, so "4096:1024,1024" is a line of two
 * 1024-tick bars. Line(p, l) picks line l of part p, and the song starts each test as kBuilt. Some
 * edits bring the positions up to date themselves; after others the test calls Settle before it
 * reads Lines() again. The tests on deleted and moved lines also follow phrases, envelope points
 * and controller moves.
 */
#include "tests/model/song/SongEditFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;
using Ticks = std::vector<int32_t>;

class FragmentStructureEditsTest : public SongEditTest
{
protected:
    // What the editor does after an edit that leaves positions to the structure update.
    void Settle()
    {
        song.InvalidateAll();
        song.UpdateStructure();
    }
    // The lines of the unedited song, 4096 + 2048 + 2304 + 2048 = 10496 ticks in all. Part 0 has
    // the first two lines; parts 1 and 2 have one line each. The bars of 768 are in 3/4, three
    // quarters of 256 ticks.
    const Strings kBuilt{"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"};
};
} // namespace

TEST_F(FragmentStructureEditsTest, AddAfterASlotAddsABarOfItsSignatureAndAfterAPartAFullCopy)
{
    // This line is in 3/4, so the new slot gets 768 ticks and not the 1024 of a 4/4 bar.
    SongFragment* slot = SongFragment_AddAfter(Line(1, 0)->ChildAt(1));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->length, 768);
    EXPECT_EQ(Lines()[2], "6144:768,768,768,768");
    EXPECT_EQ(slot->name, PString("A"));

    // The copy of part 0 is 6144 ticks long, so the 3/4 line moves from 6144 to 12288. The last
    // line also has the added bar before it: 8448 + 768 + 6144 = 15360.
    SongFragment* part = SongFragment_AddAfter(song.rootFragment->ChildAt(0));
    ASSERT_EQ(song.rootFragment->IndexOfChild(part), 1);
    EXPECT_EQ(part->name, PString("Part 4"));
    EXPECT_EQ(Lines(), (Strings{"0:1024,1024,1024,1024", "4096:1024,1024", "6144:1024,1024,1024,1024",
                                "10240:1024,1024", "12288:768,768,768,768", "15360:2048"}));
    EXPECT_NE(part->colour, 0u); // coloured afresh
}

TEST_F(FragmentStructureEditsTest, SplitAtRefusesOffsetsOutsideTheFragment)
{
    SongFragment* slot = Line(0, 0)->ChildAt(0);
    // Both ends, 0 and 1024, are refused as well, since a split there would leave one piece empty.
    // A refused split must also leave the out pointer untouched.
    for (int32_t offset : {0, -1, 1024, 2000})
    {
        SongFragment* out = nullptr;
        EXPECT_FALSE(slot->SplitAt(offset, &out)) << offset;
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_FALSE(song.rootFragment->SplitAt(10, nullptr)); // no parent
    SongFragment* rest = nullptr;
    ASSERT_TRUE(slot->SplitAt(256, &rest));
    EXPECT_EQ(Lines()[0], "0:256,768,1024,1024,1024");
    EXPECT_EQ(rest->start, 256);
    EXPECT_FALSE(rest->selected);
}

TEST_F(FragmentStructureEditsTest, SplitLine)
{
    struct Case
    {
        int32_t tick;
        bool result;
        Strings lines;
    };
    // Tick 1536 falls inside the second bar, which is cut into 512 and 512; 2048 is a bar border,
    // so no slot is cut. 4096 is the line's end: the call succeeds but the structure stays as
    // built. 4097 lies past the end and fails.
    const std::vector<Case> cases = {
        {1536, true, {"0:1024,512", "1536:512,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"}},
        {2048, true, {"0:1024,1024", "2048:1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"}},
        {4096, true, kBuilt},
        {4097, false, kBuilt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tick);
        // SetUp builds into the same song object again, so the tracks, parts and global points are
        // cleared first; otherwise a case would start from what the case before it left behind.
        SongEditTest::TearDown();
        song.DeleteAllTracks();
        song.rootFragment->DeleteChildren();
        song.globalEnvelope.ParameterAt(0)->curve.RemoveAllPoints();
        SetUp();
        EXPECT_EQ(Line(0, 0)->SplitLine(c.tick), c.result);
        Settle();
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST_F(FragmentStructureEditsTest, SplittingASlotMarksTheFirstHalfForMerging)
{
    // Tick 1536 halves the second slot. The half returned starts at that tick, so asking a second
    // time finds it and cuts nothing.
    SongFragment* rest = Line(0, 0)->SplitChordSlotAt(1536);
    ASSERT_NE(rest, nullptr);
    EXPECT_TRUE(Line(0, 0)->ChildAt(1)->mergeCandidate);
    EXPECT_EQ(Line(0, 0)->SplitChordSlotAt(1536), rest); // at a slot's start: that slot
    EXPECT_EQ(Line(0, 0)->SplitChordSlotAt(5000), nullptr);
    // The halves are equal: the next update joins them again.
    Settle();
    EXPECT_EQ(Lines()[0], "0:1024,1024,1024,1024");

    Line(0, 1)->ChildAt(1)->length = 0; // a slot of no length is found at its start only
    Line(0, 1)->ChildAt(1)->start = 5120;
    EXPECT_EQ(Line(0, 1)->SplitChordSlotAt(5120), Line(0, 1)->ChildAt(1));
}

// A join works only with the line that follows directly in song order, even across a part border.
// For other pairs, a line further on or an earlier one, the call leaves the structure alone.
TEST_F(FragmentStructureEditsTest, JoiningLines)
{
    // Not adjacent: another line lies between, or another part.
    Line(0, 0)->JoinWithNext(Line(1, 0));
    Line(0, 1)->JoinWithNext(Line(2, 0));
    Line(1, 0)->JoinWithNext(Line(0, 1));
    Settle();
    EXPECT_EQ(Lines(), kBuilt);

    // The first line of the next part moves into this line's part.
    Line(0, 1)->JoinWithNext(Line(1, 0));
    Settle();
    EXPECT_EQ(Lines(), (Strings{"0:1024,1024,1024,1024", "4096:1024,1024,768,768,768", "8448:2048"}));
    EXPECT_EQ(song.rootFragment->CountChildren(), 2); // the emptied part is gone
    // The moved slots must point to their new line, not to the one that was dissolved.
    EXPECT_EQ(Line(0, 1)->ChildAt(2)->parent, Line(0, 1));
}

TEST_F(FragmentStructureEditsTest, RescalingToAnotherSignature)
{
    struct Case
    {
        const char* name;
        int part;
        TimeSignature from;
        TimeSignature to;
        bool keepLength;
        Strings slots;
    };
    // Without keepLength the slots take the new bar length and the line changes its size. With it,
    // the last slot takes up what is left of the old length: 4096 - 3 * 768 = 1792, 2048 - 768 =
    // 1280 and 2304 - 2 * 1024 = 256.
    const std::vector<Case> cases = {
        {"4/4 to 3/4", 0, TimeSignature(4, 4), TimeSignature(3, 4), false, {"768,768,768,768", "768,768"}},
        {"4/4 to 3/4 keeping length",
         0,
         TimeSignature(4, 4),
         TimeSignature(3, 4),
         true,
         {"768,768,768,1792", "768,1280"}},
        {"3/4 to 4/4", 1, TimeSignature(3, 4), TimeSignature(4, 4), false, {"1024,1024,1024"}},
        {"3/4 to 4/4 keeping length", 1, TimeSignature(3, 4), TimeSignature(4, 4), true, {"1024,1024,256"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SongEditTest::TearDown();
        song.DeleteAllTracks();
        song.rootFragment->DeleteChildren();
        song.globalEnvelope.ParameterAt(0)->curve.RemoveAllPoints();
        SetUp();
        // Fetched after SetUp, because the rebuild above deleted the fragments of the previous
        // case.
        SongFragment* part = song.rootFragment->ChildAt(c.part);
        part->RescaleToSignature(c.from, c.to, c.keepLength);
        Settle();
        Strings slots;
        for (int i = 0; i < part->CountChildren(); ++i)
        {
            std::string text;
            for (int j = 0; j < part->ChildAt(i)->CountChildren(); ++j)
                text += (j > 0 ? "," : "") + std::to_string(part->ChildAt(i)->ChildAt(j)->length);
            slots.push_back(text);
        }
        EXPECT_EQ(slots, c.slots);
    }
}

TEST_F(FragmentStructureEditsTest, RescalingWithKeepLengthCutsSlotsThatWouldStartPastTheLine)
{
    SongFragment* line = Line(1, 0);
    line->ChildAt(0)->length = 256;
    line->ChildAt(1)->length = 256;
    line->ChildAt(2)->length = 256; // three beats of 3/4
    Settle();
    // A bar of 3/4 and a bar of 6/8 both last 768 ticks, so the slots must come through unchanged.
    line->RescaleToSignature(TimeSignature(3, 4), TimeSignature(6, 8), true);
    Settle();
    EXPECT_EQ(Lines()[2], "6144:256,256,256");
    // In 4/4 the slots would start at 0, 256 and 768 of a 1024-tick line: the one at 768 leaves it.
    line->RescaleToSignature(TimeSignature(6, 8), TimeSignature(4, 4), true);
    Settle();
    // The second slot runs on to the old end of the line: 256 + 512 = 768.
    EXPECT_EQ(Lines()[2], "6144:256,512");
}

// Deleting a line moves everything after it left with its lines: phrases and envelope points follow, those
// of the deleted line go with it, and every track is marked for a full regeneration.
TEST_F(FragmentStructureEditsTest, DeletingALineMovesTheContentOfTheLinesAfterIt)
{
    // Cleared first, so that a flag found set below comes from the deletion.
    for (Track* track : song.tracks)
        track->dirty = 0;
    // The line spans 4096 to 6144, so what lies behind it moves 2048 ticks to the left: E from
    // 6144 to 4096 and F from 8448 to 6400. D, which started at 4096, goes with the line.
    Line(0, 1)->Delete(true);
    EXPECT_EQ(Lines(), (Strings{"0:1024,1024,1024,1024", "4096:768,768,768", "6400:2048"}));
    EXPECT_EQ(Phrases(melody), (Strings{"A@0", "B@1024>A", "C@2048", "E@4096", "F@6400"}));
    EXPECT_EQ(Phrases(guitar), (Strings{"G@0"}));
    EXPECT_EQ(PhraseEnvelope(), (Ticks{512}));
    EXPECT_EQ(GlobalEnvelope(), (Ticks{0, 6400}));
    EXPECT_EQ(Modulation(), (Ticks{0, 1024, 2048, 4096, 6952})); // controller moves stay under their notes
    for (Track* track : song.tracks)
    {
        EXPECT_TRUE(track->dirty) << track->GetName().String();
        EXPECT_TRUE(track->dirtyForce);
    }
    // The anchors are spent.
    for (const PhraseInstance* p : melody->phrases)
        EXPECT_EQ(p->line, nullptr);
}

TEST_F(FragmentStructureEditsTest, ContentFollowsAMovedLine)
{
    // The 3/4 part goes to the front: its line, phrase E and the global point at 8448 move with it.
    song.AssignPhrasesToFragments();
    SongFragment* waltz = song.rootFragment->ChildAt(1);
    // The phrases had to be tied to their lines while these still lay in the old order. The part
    // is only taken out of the list and put back, not deleted, so those ties stay valid.
    song.rootFragment->children->RemoveItem(waltz);
    song.rootFragment->children->AddItem(waltz, 0);
    song.InvalidateAll();
    song.ApplyStructureToTracks();
    // The 2304 ticks of the 3/4 part push A from 0 to 2304. F stays at 8448, since the same 2304 +
    // 6144 ticks still lie before it.
    EXPECT_EQ(Lines(), (Strings{"0:768,768,768", "2304:1024,1024,1024,1024", "6400:1024,1024", "8448:2048"}));
    EXPECT_EQ(Phrases(melody), (Strings{"E@0", "A@2304", "B@3328>A", "C@4352", "D@6400", "F@8448"}));
    EXPECT_EQ(PhraseEnvelope(), (Ticks{2816, 6912}));
    EXPECT_EQ(GlobalEnvelope(), (Ticks{2304, 6400, 8448}));
    EXPECT_EQ(Modulation(), (Ticks{0, 2304, 3328, 4352, 6400, 9000}));
}

// The structure shrinks just as it does with true, but D keeps its tick 4096, where the 3/4 line
// now begins.
TEST_F(FragmentStructureEditsTest, DeletingWithoutContentFollowingLeavesTheTicks)
{
    Line(0, 1)->Delete(false);
    EXPECT_EQ(Lines(), (Strings{"0:1024,1024,1024,1024", "4096:768,768,768", "6400:2048"}));
    EXPECT_EQ(Phrases(melody), (Strings{"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "F@8448"}));
}

TEST_F(FragmentStructureEditsTest, TheLastChordSlotIsNeverDeleted)
{
    // 10496 is the length of the whole song, yet one slot of 2048 ticks remains. The ASSERT makes
    // sure that Delete below really meets the last slot.
    song.RemoveTime(0, 10496);
    ASSERT_EQ(Lines(), (Strings{"0:2048"}));
    SongFragment* last = Line(0, 0)->ChildAt(0);
    last->Delete(true);
    EXPECT_EQ(Lines(), (Strings{"0:2048"}));
    EXPECT_EQ(Line(0, 0)->ChildAt(0), last);
}

TEST_F(FragmentStructureEditsTest, DetachIntoHandsTheFragmentOver)
{
    TList<SongFragment*> out;
    SongFragment* part = song.rootFragment->ChildAt(2);
    part->DetachInto(out);
    ASSERT_EQ(out.CountItems(), 1);
    EXPECT_EQ(out.ItemAt(0), part);
    EXPECT_EQ(part->parent, nullptr);
    EXPECT_EQ(Lines(), (Strings{"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768"}));
    // The detached part has no parent any more that would free it, so the test has to.
    delete part;
}
