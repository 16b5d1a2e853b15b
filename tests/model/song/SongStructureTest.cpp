#include "tests/model/song/SongStructureFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using SongStructure = StructureTest;

TEST_F(SongStructure, UnnamedNodesGetPositionalDefaultNames)
{
    Build({{{256}, {256}, {256}}, {{256}}, {{256}}});
    EXPECT_STREQ(Part(0)->name.String(), "Part 1");
    EXPECT_STREQ(Part(1)->name.String(), "Part 2");
    EXPECT_STREQ(Part(2)->name.String(), "Part 3");
    EXPECT_STREQ(Line(0, 0)->name.String(), "Line 1");
    EXPECT_STREQ(Line(0, 2)->name.String(), "Line 3");
    // A line's slots take the line's name with its last character moved on by their index.
    EXPECT_STREQ(Slot(0, 1, 0)->name.String(), "Line 2");

    SongFragment* verse = AddLine(Part(1), {256, 256, 256});
    verse->name = "Verse";
    Root()->ChildAt(1)->ChildAt(0)->ChildAt(0)->name = "Kept"; // a named slot keeps its name
    song.SetStructureChanged(true);
    EXPECT_EQ(SlotNames(verse), (std::vector<std::string>{"Verse", "Versf", "Versg"}));
    EXPECT_STREQ(Slot(1, 0, 0)->name.String(), "Kept");
}

TEST_F(SongStructure, SlotNameFromANonAsciiLineNameStaysValidText)
{
    Build({{{256}}});
    SongFragment* line = AddLine(Part(0), {256, 256});
    line->name = "Refrain \xC3\xA9"; // ends in the second byte of "é"
    song.SetStructureChanged(true);
    EXPECT_STREQ(line->ChildAt(0)->name.String(), "Refrain \xC3\xA9 1");
    EXPECT_STREQ(line->ChildAt(1)->name.String(), "Refrain \xC3\xA9 2");
}

TEST_F(SongStructure, PositionsComeFromTheLeaves)
{
    Build({{{1024, 512}, {2048}}, {{256}}});
    EXPECT_EQ(Root()->length, 1024 + 512 + 2048 + 256);
    EXPECT_EQ(Part(0)->length, 3584);
    EXPECT_EQ(Line(0, 1)->start, 1536);
    EXPECT_EQ(Part(1)->start, 3584);
    EXPECT_EQ(Slot(1, 0, 0)->start, 3584);
    EXPECT_EQ(Slot(0, 0, 1)->level, 3);
    EXPECT_EQ(Slot(0, 0, 1)->song, &song);
    // Leaves stamp their chord with their own span.
    EXPECT_EQ(Slot(0, 0, 1)->chord.start, 1024);
    EXPECT_EQ(Slot(0, 0, 1)->chord.length, 512);
    // Parts get colours; lines alternate between their part's colour and a lighter one.
    EXPECT_NE(Part(0)->colour, 0u);
    EXPECT_NE(Line(0, 0)->colour, Line(0, 1)->colour);
}

// A slot takes its line's colour, lightened at every odd place in the line; a slot of the other master track
// has no place among the line's children and is lightened too. The places hold along a long line.
TEST_F(SongStructure, SlotsAlternateLighterByTheirPlaceInTheLine)
{
    Build({{{256}}});
    SongFragment* line = AddLine(Part(0), std::vector<int32_t>(41, 256));
    auto* other = new SongFragment;
    other->length = 256;
    other->parent = line;
    line->secondaryChildren = std::make_unique<SongFragment::List>();
    line->secondaryChildren->AddItem(other);
    song.SetStructureChanged(true);
    song.UpdateStructure();

    ASSERT_EQ(line->CountChildren(), 41);
    ASSERT_NE(line->colour, 0u);
    const uint32_t lighter = line->ChildAt(1)->colour;
    EXPECT_NE(lighter, line->colour);
    for (int i = 0; i < line->CountChildren(); ++i)
        EXPECT_EQ(line->ChildAt(i)->colour, i % 2 == 0 ? line->colour : lighter) << "slot " << i;
    EXPECT_EQ(other->colour, lighter);
}

TEST_F(SongStructure, OtherMasterTrackIsPlacedButDoesNotCount)
{
    Build({{{512, 512}}});
    SongFragment* line = Line(0, 0);
    line->secondaryChildren = std::make_unique<SongFragment::List>();
    for (int32_t length : {256, 768, 4096})
    {
        auto* slot = new SongFragment;
        slot->length = length;
        slot->parent = line;
        line->secondaryChildren->AddItem(slot);
    }
    line->name = "Verse";
    song.SetStructureChanged(true);
    EXPECT_EQ(line->length, 1024);
    const SongFragment::List& other = *line->secondaryChildren;
    EXPECT_EQ(other.ItemAt(1)->start, 256);
    EXPECT_EQ(other.ItemAt(2)->start, 1024);
    EXPECT_EQ(other.ItemAt(2)->level, 3);
    // Named as by the count of the main slots, so all alike.
    EXPECT_STREQ(other.ItemAt(0)->name.String(), "Versg");
    EXPECT_STREQ(other.ItemAt(2)->name.String(), "Versg");
}

TEST_F(SongStructure, EmptiedPartDisappearsAtTheNextUpdate)
{
    Build({{{1024}}, {{512}, {512}}, {{256}}});
    Line(1, 0)->DeleteChildren();
    Line(1, 1)->DeleteChildren();
    song.mergePending = 1;
    song.SetStructureChanged(false);
    EXPECT_EQ(song.PruneEmptyFragments(Part(0)), 1024);
    song.UpdateStructure();
    ASSERT_EQ(Root()->CountChildren(), 2);
    EXPECT_EQ(Part(1)->ChildAt(0)->ChildAt(0)->length, 256);
    EXPECT_EQ(Root()->length, 1280);
    // Part names are kept once given.
    EXPECT_STREQ(Part(1)->name.String(), "Part 3");
}

TEST_F(SongStructure, MergeJoinsAnEqualNextSlotOnce)
{
    struct Case
    {
        const char* label;
        bool candidate;
        const char* secondChord;
        float secondTempo;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        // The absorbed second slot is not compared again with the third.
        {"equal slots merge", true, "C", 0.0f, {1024, 256}},
        // The second slot, a candidate too, takes the equal third.
        {"first not a candidate", false, "C", 0.0f, {512, 768}},
        {"other chord", true, "Am", 0.0f, {512, 512, 256}},
        {"other tempo", true, "C", 90.0f, {512, 768}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Song local;
        SongFragment* part = new SongFragment;
        local.rootFragment->AddChild(part);
        SongFragment* line = new SongFragment;
        part->AddChild(line);
        const char* chordNames[] = {"C", c.secondChord, "C"};
        const int32_t lengths[] = {512, 512, 256};
        for (int i = 0; i < 3; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = lengths[i];
            slot->chord.SetFromName(chordNames[i]);
            line->AddChild(slot);
        }
        line->ChildAt(0)->mergeCandidate = c.candidate;
        line->ChildAt(1)->tempo = c.secondTempo;
        line->ChildAt(1)->mergeCandidate = true;
        line->ChildAt(2)->tempo = c.secondTempo;
        local.mergePending = 1;
        local.UpdateStructure();
        EXPECT_EQ(SlotLengths(line), c.expected);
    }
}

TEST_F(SongStructure, LookupsFindTheLevelAskedFor)
{
    Build({{{1024, 1024}, {2048}}, {{1024}}});
    struct Case
    {
        int32_t tick;
        int level;
        SongFragment* expected;
    };
    const Case cases[] = {
        {1500, 1, Part(0)}, {1500, 2, Line(0, 0)},     {1500, -1, Slot(0, 0, 1)}, {1500, 3, Slot(0, 0, 1)},
        {1500, 0, Root()},  {4096, -1, Slot(1, 0, 0)}, {5120, -1, nullptr},       {-1, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "tick " << c.tick << " level " << c.level);
        EXPECT_EQ(song.GetFragmentAt(c.tick, c.level), c.expected);
        EXPECT_EQ(song.currentFragment, c.expected);
    }
    EXPECT_EQ(song.GetFragmentAtClamped(99999, -1), Slot(1, 0, 0));
    EXPECT_EQ(song.GetFragmentAtClamped(-50, 2), Line(0, 0));
    // A level below the leaves gives the deepest fragment.
    EXPECT_EQ(SongFragment::FindFragmentAt(2100, Root(), 7, false), Slot(0, 1, 0));
    Line(0, 1)->DeleteChildren();
    EXPECT_EQ(SongFragment::FindFragmentAt(2100, Root(), 3, false), Line(0, 1));
    EXPECT_EQ(SongFragment::FindFragmentAt(2100, nullptr, -1, false), nullptr);
}

// A line of many chords, some of no length: every tick finds the one slot that holds it (never a slot of no
// length), by halving as by passing them one by one.
TEST_F(SongStructure, ALongLineFindsTheSlotThatHoldsATick)
{
    const std::vector<int32_t> lengths = {256, 0, 512, 0, 0, 128, 1, 255, 1024, 0, 64, 64, 192, 0};
    Build({{{256}}});
    // Added after the merge that the first build makes, which would join equal slots and drop empty ones.
    Root()->DeleteChildren();
    AddLine(AddNode(Root()), lengths);
    AddLine(AddNode(Root()), {256});
    song.SetStructureChanged(true);
    ASSERT_EQ(song.positionsStale, 0);
    ASSERT_EQ(song.mergePending, 0);
    ASSERT_EQ(Line(0, 0)->CountChildren(), static_cast<int>(lengths.size()));
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "positions up to date" : "positions said to be stale");
        if (pass == 1) song.positionsStale = 1; // the one-by-one pass, over the same positions
        int32_t start = 0;
        for (size_t i = 0; i < lengths.size(); ++i)
        {
            SongFragment* slot = Slot(0, 0, static_cast<int>(i));
            ASSERT_EQ(slot->start, start);
            if (lengths[i] > 0)
            {
                for (int32_t tick : {start, start + lengths[i] / 2, start + lengths[i] - 1})
                    EXPECT_EQ(SongFragment::FindFragmentAt(tick, Root(), -1, false), slot) << "tick " << tick;
            }
            start += lengths[i];
        }
        EXPECT_EQ(SongFragment::FindFragmentAt(start, Root(), -1, false), Slot(1, 0, 0));
        EXPECT_EQ(SongFragment::FindFragmentAt(start, Line(0, 0), -1, false), nullptr) << "past the line";
        EXPECT_EQ(SongFragment::FindFragmentAt(-1, Root(), -1, false), nullptr);
    }
}

// A lookup that starts from a fragment found before finds what one from the top finds, from every fragment it
// may start at and for every tick, in the song or outside it, with slots of no length among them.
TEST_F(SongStructure, ALookupNearAFragmentFindsWhatOneFromTheTopFinds)
{
    Build({{{256}}});
    Root()->DeleteChildren();
    SongFragment* part = AddNode(Root());
    AddLine(part, {256, 0, 512, 0, 0, 128, 1, 255, 1024, 0, 64, 64, 192, 0});
    AddLine(part, {480, 32});
    AddLine(AddNode(Root()), {256});
    song.SetStructureChanged(true);
    ASSERT_EQ(song.positionsStale, 0);
    std::vector<SongFragment*> nears = {nullptr};
    Root()->ForEach([&](SongFragment* node) { nears.push_back(node); });
    const int32_t end = Root()->start + Root()->length;
    for (SongFragment* near : nears)
        for (int32_t tick = -2; tick <= end + 2; ++tick)
            ASSERT_EQ(SongFragment::FindDeepestNear(tick, Root(), near),
                      SongFragment::FindFragmentAt(tick, Root(), -1, false))
                << "tick " << tick << " from " << (near != nullptr ? near->start : -1);
}

TEST_F(SongStructure, SecondaryLookupCopiesTheActiveMasterTrackFirst)
{
    Build({{{1024, 1024}}});
    Slot(0, 0, 1)->chord.SetFromName("Am");
    SongFragment* found = SongFragment::FindFragmentAt(1500, Root(), -1, true);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(Line(0, 0)->secondaryChildren);
    EXPECT_EQ(Line(0, 0)->secondaryChildren->ItemAt(1), found);
    EXPECT_NE(found, Slot(0, 0, 1));
    EXPECT_TRUE(found->chord.IsIdentical(Slot(0, 0, 1)->chord));
}

TEST_F(SongStructure, ScaleAndChordAtClampIntoTheComposition)
{
    Song empty;
    EXPECT_EQ(empty.GetScaleAt(0), nullptr);
    EXPECT_EQ(empty.GetChordAt(100), nullptr);

    Build({{{1024, 1024}}});
    Part(0)->scale = ScaleOn("Minor", 9, {0, 2, 3, 5, 7, 8, 10});
    Slot(0, 0, 1)->chord.SetFromName("Dm");
    EXPECT_EQ(song.GetScaleAt(1500), &Part(0)->scale);
    EXPECT_EQ(song.GetScaleAt(-100), &Part(0)->scale);
    EXPECT_EQ(song.GetChordAt(5000), &Slot(0, 0, 1)->chord);
    // No chord of its own: the default C major triad.
    EXPECT_EQ(song.GetChordAt(0), &SongFragment::DefaultChord());
}

TEST_F(SongStructure, NextFragmentAndPreviousChord)
{
    Build({{{1024, 512}, {256}}});
    Slot(0, 0, 0)->chord.SetFromName("Am");
    EXPECT_EQ(song.GetNextFragment(Slot(0, 0, 0), 0), Slot(0, 0, 0));
    EXPECT_EQ(song.GetNextFragment(Slot(0, 0, 0), 2), Slot(0, 1, 0));
    EXPECT_EQ(song.GetNextFragment(Slot(0, 0, 0), 3), nullptr);
    EXPECT_EQ(song.GetNextFragment(Line(0, 0), 1), Slot(0, 1, 0));

    BasicChord out("G");
    out.length = 77;
    song.GetPreviousChord(Slot(0, 0, 1), out);
    EXPECT_TRUE(out.IsIdentical(Slot(0, 0, 0)->chord));
    song.GetPreviousChord(Slot(0, 0, 0), out);
    EXPECT_TRUE(out.name.IsEmpty());
    EXPECT_EQ(out.length, 0);
    // The fragment before has no chord of its own: out stays empty.
    song.GetPreviousChord(Slot(0, 1, 0), out);
    EXPECT_TRUE(out.name.IsEmpty());
}

TEST_F(SongStructure, UpdateAppliesOnlyWhatIsPending)
{
    Build({{{1024}}});
    EXPECT_FALSE(song.tempoMap.IsEmpty());
    song.chordCacheStale = 0;
    Slot(0, 0, 0)->length = 2048;
    song.UpdateStructure(); // nothing pending: the old positions stay
    EXPECT_EQ(Root()->length, 1024);
    EXPECT_EQ(song.chordCacheStale, 0);

    song.GetFragmentAt(10, -1);
    song.mergePending = 1;
    song.UpdateStructure();
    EXPECT_EQ(song.currentFragment, nullptr);
    EXPECT_EQ(song.chordCacheStale, 1);
    EXPECT_EQ(song.mergePending, 0);
    song.SetStructureChanged(true);
    EXPECT_EQ(Root()->length, 2048);
}

TEST_F(SongStructure, SetNameNamesSongAndRoot)
{
    song.SetName("Night Drive");
    EXPECT_STREQ(song.GetName().String(), "Night Drive");
    EXPECT_STREQ(Root()->name.String(), "Night Drive");
    song.SetName(nullptr);
    EXPECT_TRUE(song.GetName().IsEmpty());
    EXPECT_TRUE(Root()->name.IsEmpty());
}
