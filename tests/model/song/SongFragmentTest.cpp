#include "model/song/SongFragment.h"

#include "framework/LCHColor.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A composition with hand-set ranges: parts of lines of slots, each slot 1024 ticks, laid end to end.
class FragmentTree : public ::testing::Test
{
protected:
    void TearDown() override
    {
        external_time::SetTempo(120.0f);
        external_time::SetSignature(4, 4);
        SongFragment::SetLinesCanBeRenamed(false);
    }

    static SongFragment* Add(SongFragment* parent, const char* name = "")
    {
        auto* node = new SongFragment;
        node->name = name;
        parent->AddChild(node);
        return node;
    }

    // slotsPerLine[p][l]: slot count of line l of part p.
    void Build(const std::vector<std::vector<int>>& slotsPerLine)
    {
        int32_t tick = 0;
        for (size_t p = 0; p < slotsPerLine.size(); ++p)
        {
            SongFragment* part = Add(root.get(), PString::Format("Part %zu", p + 1).String());
            part->start = tick;
            int lineNumber = 0;
            for (int slots : slotsPerLine[p])
            {
                SongFragment* line = Add(part, PString::Format("Line %d", ++lineNumber).String());
                line->start = tick;
                for (int s = 0; s < slots; ++s)
                {
                    SongFragment* slot = Add(line);
                    slot->start = tick;
                    slot->length = 1024;
                    tick += 1024;
                }
                line->length = tick - line->start;
            }
            part->length = tick - part->start;
        }
        root->length = tick;
    }

    SongFragment* Part(int p) const { return root->ChildAt(p); }
    SongFragment* Line(int p, int l) const { return Part(p)->ChildAt(l); }
    SongFragment* Slot(int p, int l, int s) const { return Line(p, l)->ChildAt(s); }

    static std::vector<std::string> Names(const SongFragment::List& list)
    {
        std::vector<std::string> names;
        for (SongFragment* node : list)
            names.emplace_back(node->name.String());
        return names;
    }

    std::unique_ptr<SongFragment> root = []
    {
        auto node = std::make_unique<SongFragment>();
        node->name = "Composition";
        return node;
    }();
};

Scale MakeScale(const char* name, int root)
{
    Scale scale(name, 0, nullptr);
    scale.root = static_cast<int16_t>(root);
    scale.UpdateDegreeTable();
    return scale;
}

BasicChord MakeTriad(int root, bool minor)
{
    BasicChord chord;
    chord.SetTriad(root, minor);
    return chord;
}

uint32_t PartColour(float hue)
{
    return LCHColor{hue, 0.22f, 0.65f, 1.0f}.ToARGB() | 0xFF000000u;
}
} // namespace

// ---- inheritance

TEST_F(FragmentTree, WithoutOverridesASlotTakesTheDefaultsAndTheExternalValues)
{
    Build({{1}});
    external_time::SetTempo(96.0f);
    external_time::SetSignature(3, 8);
    SongFragment* slot = Slot(0, 0, 0);

    SongFragment* supplier = slot;
    const Scale* scale = slot->GetScale(0, &supplier);
    EXPECT_EQ(scale, &SongFragment::DefaultScale());
    EXPECT_EQ(supplier, nullptr);
    EXPECT_EQ(scale->name, "Major");
    EXPECT_EQ(scale->root, 0);
    EXPECT_EQ(scale->intervals.Count(), 7);
    const BasicChord* chord = slot->GetChord();
    EXPECT_EQ(chord->root, 0);
    ASSERT_EQ(chord->intervals.Count(), 3);
    EXPECT_EQ(chord->intervals[1], 4);
    EXPECT_EQ(chord->intervals[2], 7);
    EXPECT_FLOAT_EQ(slot->GetTempo(), 96.0f);
    EXPECT_EQ(slot->GetTimeSignature(), TimeSignature(3, 8));
    EXPECT_EQ(slot->GetInheritedValue(), -1);

    external_time::SetTempo(1.0f);
    external_time::SetSignature(0, 8);
    EXPECT_FLOAT_EQ(slot->GetTempo(), 120.0f);
    EXPECT_EQ(slot->GetTimeSignature(), TimeSignature(4, 4));
}

TEST_F(FragmentTree, TheNearestOverrideWinsAndNamesItsNode)
{
    Build({{2}});
    Part(0)->tempo = 90.0f;
    Part(0)->signature = TimeSignature(3, 4);
    Part(0)->scale = MakeScale("Minor", 2);
    Part(0)->chordNaming = 0;
    root->chordNaming = 1;
    Line(0, 0)->tempo = 0.0f; // 0 and any other non-positive value but -2 inherit
    Line(0, 0)->signature = TimeSignature(0, 0);
    Slot(0, 0, 1)->chord = MakeTriad(7, false);
    Slot(0, 0, 1)->tempo = -1.0f;

    SongFragment* supplier = nullptr;
    EXPECT_FLOAT_EQ(Slot(0, 0, 1)->GetTempo(&supplier), 90.0f);
    EXPECT_EQ(supplier, Part(0));
    EXPECT_EQ(Slot(0, 0, 1)->GetTimeSignature(&supplier), TimeSignature(3, 4));
    EXPECT_EQ(supplier, Part(0));
    // Not the default: the part's own member, which callers may recognise by address.
    EXPECT_EQ(Slot(0, 0, 0)->GetScale(0, &supplier), &Part(0)->scale);
    EXPECT_EQ(Slot(0, 0, 1)->GetChord(&supplier), &Slot(0, 0, 1)->chord);
    EXPECT_EQ(Slot(0, 0, 0)->GetChord(), &SongFragment::DefaultChord());
    EXPECT_EQ(Slot(0, 0, 0)->GetInheritedValue(), 0);
    EXPECT_EQ(Line(0, 0)->GetScale(1), &SongFragment::DefaultScale()); // nobody set the other master track
}

TEST_F(FragmentTree, ExternalMarkersStopTheWalk)
{
    Build({{1}});
    external_time::SetTempo(0.5f);
    external_time::SetSignature(5, 4);
    Part(0)->tempo = 90.0f;
    Part(0)->signature = TimeSignature(3, 4);
    Line(0, 0)->tempo = -2.0f;
    Line(0, 0)->signature = TimeSignature::ExternalMarker();

    // -2 gives the external tempo as it is, even one that a composition without tempo would replace by 120.
    EXPECT_FLOAT_EQ(Line(0, 0)->GetTempo(), 0.5f);
    EXPECT_FLOAT_EQ(Slot(0, 0, 0)->GetTempo(), 0.5f);
    EXPECT_EQ(Line(0, 0)->GetTimeSignature(), TimeSignature(5, 4));
    EXPECT_EQ(Slot(0, 0, 0)->GetTimeSignature(), TimeSignature(5, 4));
    EXPECT_FLOAT_EQ(Part(0)->GetTempo(), 90.0f);
}

TEST_F(FragmentTree, RuleSetNameFallsBackToTheRootAsSupplier)
{
    Build({{1}});
    PString out("stale");
    SongFragment* supplier = nullptr;
    EXPECT_TRUE(Slot(0, 0, 0)->GetRuleSetName(out, &supplier).IsEmpty());
    EXPECT_EQ(supplier, root.get());

    Part(0)->ruleSetName = "Jazz Rules";
    EXPECT_EQ(Slot(0, 0, 0)->GetRuleSetName(out, &supplier), "Jazz Rules");
    EXPECT_EQ(supplier, Part(0));
}

TEST_F(FragmentTree, AutoScaleFollowsTheChordInForceInAPerThreadSlot)
{
    TestScaleLibrary scales;
    Build({{2}});
    Part(0)->scale = MakeScale("Major", 0);
    Part(0)->scale.name = "Auto";
    Slot(0, 0, 0)->chord = MakeTriad(9, true);
    Slot(0, 0, 1)->chord = MakeTriad(2, true);

    SongFragment* supplier = nullptr;
    const Scale* first = Slot(0, 0, 0)->GetScale(0, &supplier);
    EXPECT_EQ(supplier, Part(0));
    EXPECT_EQ(first->name, "Minor");
    EXPECT_EQ(first->root, 9);
    EXPECT_EQ(Part(0)->scale.name, "Auto"); // the stored scale is not touched

    const Scale* second = Slot(0, 0, 1)->GetScale(0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->root, 2);

    Part(0)->secondaryScale = Part(0)->scale;
    EXPECT_NE(Slot(0, 0, 0)->GetScale(1), first);
    EXPECT_EQ(first->root, 2); // the other master track's slot did not overwrite this one
}

// ---- children, copies and search

TEST_F(FragmentTree, AddingAChildSetsParentLevelAndSongOfThatChildOnly)
{
    auto part = std::make_unique<SongFragment>();
    SongFragment* line = Add(part.get());
    SongFragment* slot = Add(line);
    part->song = reinterpret_cast<Song*>(0x1000);
    part->level = 5;

    SongFragment* moved = part.release();
    root->song = reinterpret_cast<Song*>(0x2000);
    root->AddChild(moved);
    EXPECT_EQ(moved->parent, root.get());
    EXPECT_EQ(moved->level, 1);
    EXPECT_EQ(moved->song, root->song);
    EXPECT_EQ(line->level, 1); // descendants keep theirs until AttachToSong
    EXPECT_EQ(line->song, nullptr);

    root->AttachToSong(nullptr, nullptr, 0);
    EXPECT_EQ(line->level, 2);
    EXPECT_EQ(slot->level, 3);
}

TEST_F(FragmentTree, InsertingBeforeAndAfterFallsBackForStrangers)
{
    SongFragment* b = Add(root.get(), "B");
    SongFragment stranger;
    auto insert = [&](const char* name, bool before, const SongFragment* at)
    {
        auto* node = new SongFragment;
        node->name = name;
        if (before)
            root->InsertChildBefore(node, at);
        else
            root->InsertChildAfter(node, at);
    };
    insert("A", true, b);
    insert("C", false, b);
    insert("End", true, &stranger);
    insert("Front", false, &stranger);
    insert("Last", false, root->ChildAt(root->CountChildren() - 1));
    insert("Tail", true, nullptr); // before nothing: appended
    EXPECT_EQ(Names(*root->children),
              (std::vector<std::string>{"Front", "A", "B", "C", "End", "Last", "Tail"}));

    root->RemoveChild(&stranger); // not a child: nothing happens
    EXPECT_EQ(root->CountChildren(), 7);
    root->RemoveChild(b);
    EXPECT_EQ(Names(*root->children), (std::vector<std::string>{"Front", "A", "C", "End", "Last", "Tail"}));
    root->DeleteChildren();
    EXPECT_EQ(root->CountChildren(), 0);
    EXPECT_NE(root->children, nullptr);
}

TEST_F(FragmentTree, CloneCopiesBothListsDeeplyAndClearsSelection)
{
    Build({{2, 1}});
    root->selected = true;
    Line(0, 0)->selected = true;
    Line(0, 0)->pendingFlag = true;
    Line(0, 0)->CopyToSecondary();
    Slot(0, 0, 1)->chord = MakeTriad(5, false);

    std::unique_ptr<SongFragment> copy(root->Clone());
    EXPECT_FALSE(copy->selected);
    SongFragment* line = copy->ChildAt(0)->ChildAt(0);
    EXPECT_FALSE(line->selected);
    EXPECT_FALSE(line->pendingFlag);
    EXPECT_NE(line, Line(0, 0));
    EXPECT_EQ(line->parent, copy->ChildAt(0));
    ASSERT_EQ(line->CountChildren(), 2);
    EXPECT_EQ(line->ChildAt(1)->chord.root, 5);
    ASSERT_NE(line->secondaryChildren, nullptr);
    ASSERT_EQ(line->secondaryChildren->CountItems(), 2);
    EXPECT_EQ(line->secondaryChildren->ItemAt(0)->parent, line);
    EXPECT_NE(line->secondaryChildren->ItemAt(0), Line(0, 0)->secondaryChildren->ItemAt(0));

    // The copy owns its own nodes: destroying the source leaves it whole.
    root.reset();
    EXPECT_EQ(line->ChildAt(1)->chord.root, 5);
    EXPECT_EQ(copy->ChildAt(0)->CountChildren(), 2);
}

TEST_F(FragmentTree, AssignmentCopiesFieldsButKeepsTheTargetsChildren)
{
    Build({{1}, {3}});
    Part(0)->tempo = 77.0f;
    *Part(1) = *Part(0);
    EXPECT_FLOAT_EQ(Part(1)->tempo, 77.0f);
    EXPECT_EQ(Part(1)->CountChildren(), 1);
    EXPECT_EQ(Line(1, 0)->CountChildren(), 3);
}

TEST_F(FragmentTree, TreeQueries)
{
    Build({{2}, {1}});
    SongFragment outside;
    EXPECT_EQ(root->FindInTree(root.get()), root.get());
    EXPECT_EQ(root->FindInTree(Slot(1, 0, 0)), Slot(1, 0, 0));
    EXPECT_EQ(Part(0)->FindInTree(Slot(1, 0, 0)), nullptr);
    EXPECT_EQ(root->FindInTree(&outside), nullptr);

    EXPECT_TRUE(Slot(0, 0, 1)->IsDescendantOf(root.get()));
    EXPECT_TRUE(Slot(0, 0, 1)->IsDescendantOf(Part(0)));
    EXPECT_FALSE(Slot(0, 0, 1)->IsDescendantOf(Slot(0, 0, 1)));
    EXPECT_FALSE(Slot(0, 0, 1)->IsDescendantOf(Part(1)));

    EXPECT_EQ(root->FindByName("Part 2"), Part(1));
    EXPECT_EQ(root->FindByName("Line 1"), Line(0, 0)); // positional names, first in pre-order
    EXPECT_EQ(root->FindByName("part 2"), nullptr);
}

TEST_F(FragmentTree, CollectingAndSelecting)
{
    Build({{2}, {1}});
    SongFragment::List lines;
    root->CollectByLevel(lines, 1, 2);
    EXPECT_EQ(lines.CountItems(), 4); // two parts and their lines, no slots
    EXPECT_EQ(lines.ItemAt(0), Part(0));
    EXPECT_EQ(lines.ItemAt(1), Line(0, 0));

    // Ranges overlap [from, to): slot 0 is [0, 1024), slot 1 [1024, 2048), part 2's slot [2048, 3072).
    root->SelectRange(1024, 1025);
    SongFragment::List selected;
    root->CollectSelected(selected, 3, 3);
    ASSERT_EQ(selected.CountItems(), 1);
    EXPECT_EQ(selected.ItemAt(0), Slot(0, 0, 1));
    EXPECT_TRUE(root->selected);
    EXPECT_FALSE(Part(1)->selected);

    root->SelectRange(2047, 2048); // never clears what was selected
    selected.MakeEmpty();
    root->CollectSelected(selected, 0, 3);
    EXPECT_EQ(selected.CountItems(), 4);

    root->ClearSelection(Part(0));
    EXPECT_TRUE(root->selected);
    EXPECT_FALSE(Slot(0, 0, 1)->selected);
}

// ---- names, paths, colours

TEST_F(FragmentTree, LinesAreNamedByPositionUnlessRenamingIsOn)
{
    Build({{1, 1, 1}});
    Line(0, 2)->name = "Chorus";
    EXPECT_EQ(Line(0, 2)->GetName(), "Line 3");
    Part(0)->RemoveChild(Line(0, 0));
    EXPECT_EQ(Line(0, 1)->GetName(), "Line 2");

    SongFragment::SetLinesCanBeRenamed(true);
    Line(0, 1)->name = "Chorus";
    EXPECT_EQ(Line(0, 1)->GetName(), "Chorus");
    Part(0)->name = "Verse"; // parts keep their names either way
    SongFragment::SetLinesCanBeRenamed(false);
    EXPECT_EQ(Part(0)->GetName(), "Verse");
}

TEST_F(FragmentTree, NextChildNameTakesTheFirstFreeDefault)
{
    Build({{26}});
    EXPECT_EQ(root->GetNextChildName(), "Part 2");
    SongFragment* line = Line(0, 0);
    for (int i = 0; i < 26; ++i)
    {
        const char letter[2] = {static_cast<char>('A' + i), 0};
        line->ChildAt(i)->name.SetTo(letter);
    }
    EXPECT_EQ(line->GetNextChildName(), "A1");
    line->ChildAt(7)->name = "A1";
    EXPECT_EQ(line->GetNextChildName(), "H");
    EXPECT_EQ(line->ChildAt(0)->GetNextChildName(), "");

    SongFragment::SetLinesCanBeRenamed(true);
    Add(Part(0), "Line 3");
    Line(0, 0)->name = "Line 1";
    EXPECT_EQ(Part(0)->GetNextChildName(), "Line 2");
}

TEST_F(FragmentTree, PathsLeadBackToTheirNodes)
{
    Build({{1, 1}});
    EXPECT_EQ(root->GetPath(), "/");
    EXPECT_EQ(Line(0, 1)->GetPath(), "/Part 1/Line 2");
    EXPECT_EQ(root->FindByPath("/"), root.get());
    EXPECT_EQ(root->FindByPath(""), root.get());
    EXPECT_EQ(root->FindByPath("/Part 1/Line 2"), Line(0, 1));
    EXPECT_EQ(root->FindByPath("Part 1/Line 2/"), Line(0, 1));
    EXPECT_EQ(root->FindByPath("/Part 1/Line 3"), nullptr);
    EXPECT_EQ(root->FindByPath("/Part 1/Line 2/X"), nullptr);
    EXPECT_EQ(Part(0)->FindByPath("/Line 1"), Line(0, 0));

    // Far beyond the working buffers of old: handled in full, nothing overrun.
    SongFragment::SetLinesCanBeRenamed(true);
    const std::string longName(3000, 'x');
    Line(0, 1)->name.SetTo(longName.c_str());
    const PString path = Line(0, 1)->GetPath();
    EXPECT_EQ(path.Length(), 8 + 3000);
    EXPECT_EQ(root->FindByPath(path.String()), Line(0, 1));
}

TEST_F(FragmentTree, DisplayPathQuotesTheRootAndJoinsWithTriangles)
{
    Build({{1, 1}});
    EXPECT_EQ(root->GetDisplayPath(), "\"Composition\"");
    EXPECT_EQ(Line(0, 1)->GetDisplayPath(), "\"Composition\"\xE2\x96\xB8Part 1\xE2\x96\xB8Line 2");
}

TEST_F(FragmentTree, PartsTakeHuesInStepsOf45AndLinesAlternateLighter)
{
    Build({{3}, {1}, {1}, {1}, {1}, {1}});
    const float hues[] = {160, 205, 250, 295, 340, 25};
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(Part(p)->colour, PartColour(hues[p])) << "part " << p;
    EXPECT_FLOAT_EQ(root->nextPartHue, 160.0f + 6 * 45.0f);

    // A line takes its part's colour; every odd one, and every slot at an odd index, is lightened.
    Part(0)->colour = 0xFF00FF80;
    Add(Part(0));
    Add(Part(0));
    ASSERT_EQ(Part(0)->CountChildren(), 3);
    EXPECT_EQ(Line(0, 0)->colour, PartColour(160)); // coloured nodes keep theirs without force
    EXPECT_EQ(Line(0, 1)->colour, 0xFF4FFFA7u);     // (176c + 20400) >> 8: 0 -> 79, 255 -> 255, 128 -> 167
    EXPECT_EQ(Line(0, 2)->colour, 0xFF00FF80u);

    root->AssignColours(Part(0), true);
    EXPECT_EQ(Part(0)->colour, PartColour(70)); // 160 + 6 x 45, modulo 360
    EXPECT_EQ(Line(0, 0)->colour, Part(0)->colour);
    EXPECT_NE(Line(0, 1)->colour, Part(0)->colour);
    EXPECT_EQ(Line(0, 2)->colour, Part(0)->colour);
    root->AssignColours(root.get(), true);
    EXPECT_EQ(Part(0)->colour, PartColour(160));
    EXPECT_EQ(Part(1)->colour, PartColour(205));
}

// ---- master tracks

TEST_F(FragmentTree, SwappingTwiceRestoresBothMasterTracks)
{
    Build({{2}});
    Part(0)->scale = MakeScale("Minor", 4);
    Part(0)->tempo = 80.0f;
    Line(0, 0)->signature = TimeSignature(6, 8);
    Part(0)->secondaryScale = MakeScale("Major", 7);
    SongFragment* firstSlot = Slot(0, 0, 0);
    auto other = std::make_unique<SongFragment>();
    Line(0, 0)->secondaryChildren = std::make_unique<SongFragment::List>();
    Line(0, 0)->secondaryChildren->AddItem(other.get());
    other->parent = Line(0, 0);
    SongFragment* otherSlot = other.release();

    root->SwapWithSecondary();
    EXPECT_EQ(Part(0)->scale.root, 7);
    EXPECT_FLOAT_EQ(Part(0)->tempo, -1.0f);
    EXPECT_EQ(Line(0, 0)->signature, TimeSignature(4, 4));
    EXPECT_EQ(Line(0, 0)->CountChildren(), 1);
    EXPECT_EQ(Slot(0, 0, 0), otherSlot);

    root->SwapWithSecondary();
    EXPECT_EQ(Part(0)->scale.root, 4);
    EXPECT_EQ(Part(0)->scale.name, "Minor");
    EXPECT_FLOAT_EQ(Part(0)->tempo, 80.0f);
    EXPECT_EQ(Line(0, 0)->signature, TimeSignature(6, 8));
    EXPECT_EQ(Slot(0, 0, 0), firstSlot);
    EXPECT_EQ(Part(0)->secondaryScale.root, 7);
}

TEST_F(FragmentTree, CopyThenSwapKeepsWhatIsInForce)
{
    Build({{2}, {1}});
    Part(0)->scale = MakeScale("Minor", 9);
    Part(1)->tempo = 140.0f;
    Line(0, 0)->signature = TimeSignature(3, 4);
    Slot(0, 0, 1)->chord = MakeTriad(2, true);
    Slot(0, 0, 1)->selected = true;

    root->CopyToSecondary();
    root->SwapWithSecondary();
    EXPECT_EQ(Slot(0, 0, 1)->GetScale()->root, 9);
    EXPECT_EQ(Slot(0, 0, 1)->GetChord()->root, 2);
    EXPECT_FALSE(Slot(0, 0, 1)->selected);
    EXPECT_EQ(Slot(0, 0, 1)->parent, Line(0, 0));
    EXPECT_EQ(Slot(0, 0, 0)->GetTimeSignature(), TimeSignature(3, 4));
    EXPECT_FLOAT_EQ(Slot(1, 0, 0)->GetTempo(), 140.0f);
}

TEST_F(FragmentTree, CopyFromSecondaryReplacesTheSlotsOrStoresTheActiveTrackFirst)
{
    Build({{2}});
    Part(0)->scale = MakeScale("Minor", 9);
    // The other master track was never stored: the active one is copied into it instead.
    root->CopyFromSecondary();
    EXPECT_EQ(Part(0)->scale.root, 9);
    EXPECT_EQ(Part(0)->secondaryScale.root, 9);
    ASSERT_NE(Line(0, 0)->secondaryChildren, nullptr);
    EXPECT_EQ(Line(0, 0)->secondaryChildren->CountItems(), 2);

    root->secondaryScale = MakeScale("Major", 0);
    Line(0, 0)->secondaryChildren->ItemAt(0)->chord = MakeTriad(4, true);
    SongFragment* oldSlot = Slot(0, 0, 0);
    root->CopyFromSecondary();
    EXPECT_EQ(root->scale.name, "Major");
    ASSERT_EQ(Line(0, 0)->CountChildren(), 2);
    EXPECT_EQ(Slot(0, 0, 0)->chord.root, 4);
    EXPECT_NE(Slot(0, 0, 0), Line(0, 0)->secondaryChildren->ItemAt(0));
    // The slots that left the tree stay readable until released.
    EXPECT_EQ(oldSlot->length, 1024);
    root->ReleaseRetired();
}
