#include "tests/model/song/SongStructureFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using SongChordSlots = StructureTest;

namespace
{
SongFragment* NewSlot(int32_t length, const char* chord = nullptr)
{
    auto* slot = new SongFragment;
    slot->length = length;
    if (chord != nullptr) slot->chord.SetFromName(chord);
    return slot;
}
} // namespace

TEST_F(SongChordSlots, InsertingInsideASlotSplitsIt)
{
    Build({{{1024}}});
    Slot(0, 0, 0)->name = "A";
    Slot(0, 0, 0)->chord.SetFromName("Am");
    SongFragment* slot = NewSlot(256, "F");
    ASSERT_TRUE(song.InsertFragmentAt(256, slot));
    SongFragment* line = Line(0, 0);
    EXPECT_EQ(SlotLengths(line), (std::vector<int32_t>{256, 256, 512}));
    EXPECT_EQ(SlotNames(line), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(line->ChildAt(1), slot);
    EXPECT_EQ(line->ChildAt(2)->start, 512);
    EXPECT_TRUE(line->ChildAt(2)->chord.IsIdentical(line->ChildAt(0)->chord));
    song.UpdateStructure();
    EXPECT_EQ(line->length, 1024);
    EXPECT_EQ(song.currentFragment, nullptr);
}

TEST_F(SongChordSlots, InsertingOverSlotsCutsReplacesAndShortens)
{
    struct Case
    {
        const char* label;
        int32_t tick;
        int32_t length;
        std::vector<int32_t> expected;
        int newIndex;
    };
    const Case cases[] = {
        {"at a slot's start, shorter", 512, 256, {512, 256, 256, 512}, 1},
        {"exactly over a slot", 512, 512, {512, 512, 512}, 1},
        {"from inside to a slot's end", 256, 256, {256, 256, 512, 512}, 1},
        {"over a slot and into the next", 256, 768, {256, 768, 512}, 1},
        {"over two whole slots", 0, 1024, {1024, 512}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Song local;
        auto* part = new SongFragment;
        local.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int32_t length : {512, 512, 512})
            line->AddChild(NewSlot(length));
        local.SetStructureChanged(true);
        SongFragment* slot = NewSlot(c.length);
        ASSERT_TRUE(local.InsertFragmentAt(c.tick, slot));
        EXPECT_EQ(SlotLengths(line), c.expected);
        EXPECT_EQ(line->IndexOfChild(slot), c.newIndex);
        local.UpdateStructure();
        EXPECT_EQ(line->length, 1536);
        EXPECT_EQ(slot->start, c.tick);
    }
}

TEST_F(SongChordSlots, ASlotPastItsLineSpillsIntoTheNextLine)
{
    Build({{{1024}, {1024}}, {{1024}}});
    SongFragment* slot = NewSlot(1024, "G");
    ASSERT_TRUE(song.InsertFragmentAt(512, slot));
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{512, 512}));
    EXPECT_EQ(SlotLengths(Line(0, 1)), (std::vector<int32_t>{512, 512}));
    SongFragment* rest = Slot(0, 1, 0);
    EXPECT_TRUE(rest->chord.IsIdentical(slot->chord));
    // A slot reaching past the last line is cut at the composition's end.
    ASSERT_TRUE(song.InsertFragmentAt(2816, NewSlot(4096, "D")));
    song.UpdateStructure();
    EXPECT_EQ(SlotLengths(Line(1, 0)), (std::vector<int32_t>{768, 256}));
    EXPECT_EQ(Root()->length, 3072);
}

TEST_F(SongChordSlots, LineWithoutSlotsGetsOneOverItsSpanFirst)
{
    Build({{{1024}}});
    SongFragment* bare = AddLine(Part(0), {});
    bare->length = 1024;
    song.SetStructureChanged(true);
    ASSERT_TRUE(song.InsertFragmentAt(1024 + 256, NewSlot(256)));
    EXPECT_EQ(SlotLengths(bare), (std::vector<int32_t>{256, 256, 512}));
    song.UpdateStructure();
    EXPECT_EQ(bare->length, 1024);
}

TEST_F(SongChordSlots, RefusedInsertLeavesTheSlotToTheCaller)
{
    Song empty;
    auto* part = new SongFragment;
    part->length = 1024;
    empty.rootFragment->AddChild(part); // a part without lines
    empty.SetStructureChanged(true);
    SongFragment slot;
    slot.length = 256;
    EXPECT_FALSE(empty.InsertFragmentAt(10, &slot));
    EXPECT_EQ(slot.parent, nullptr);

    Build({{{1024}}});
    EXPECT_FALSE(song.InsertFragmentAt(5000, &slot));
    slot.length = 0;
    EXPECT_FALSE(song.InsertFragmentAt(10, &slot));
    slot.length = 256;
    // Another thread about to destroy the song holds it: nothing happens.
    song.trackLock.SetBlockingThread(0xFFFF'FFF0u);
    EXPECT_FALSE(song.InsertFragmentAt(10, &slot));
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(Line(0, 0)->CountChildren(), 1);
}

TEST_F(SongChordSlots, InsertingManyAtOnceEndsAsInsertingThemOneByOne)
{
    struct Placed
    {
        int32_t tick;
        int32_t length;
        const char* chord;
    };
    // Splits, covers, spills into the next line and part, a slot past the end and one without length.
    const Placed placed[] = {{256, 256, "F"},   {0, 128, "C"},     {900, 900, "G"},
                             {2048, 256, "Am"}, {2900, 800, "Dm"}, {3000, 64, "E7"},
                             {9000, 256, "C"},  {100, 0, "D"},     {3500, 4096, "Bb"}};
    const auto build = [](Song& target)
    {
        auto* first = new SongFragment;
        target.rootFragment->AddChild(first);
        auto* second = new SongFragment;
        target.rootFragment->AddChild(second);
        for (auto [part, slots] :
             {std::pair{first, std::vector<int32_t>{1024, 1024}},
              std::pair{first, std::vector<int32_t>{1024}}, std::pair{second, std::vector<int32_t>{2048}}})
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int32_t length : slots)
                line->AddChild(NewSlot(length));
        }
        target.SetStructureChanged(true);
        target.UpdateStructure();
    };
    Song oneByOne;
    Song atOnce;
    build(oneByOne);
    build(atOnce);

    int32_t taken = 0;
    std::vector<std::pair<int32_t, SongFragment*>> slots;
    for (const Placed& p : placed)
    {
        SongFragment* slot = NewSlot(p.length, p.chord);
        if (oneByOne.InsertFragmentAt(p.tick, slot))
            ++taken;
        else
            delete slot;
        slots.emplace_back(p.tick, NewSlot(p.length, p.chord));
    }
    EXPECT_EQ(atOnce.InsertFragmentsAt(slots), taken);
    EXPECT_TRUE(slots.empty());
    oneByOne.UpdateStructure();
    atOnce.UpdateStructure();

    const auto describe = [](const SongFragment* node, auto&& self) -> std::string
    {
        std::string text = std::string(node->name.String()) + "@" + std::to_string(node->start) + "+" +
                           std::to_string(node->length) + ":" + node->chord.name.String();
        for (int i = 0; i < node->CountChildren(); ++i)
            text += " (" + self(node->ChildAt(i), self) + ")";
        return text;
    };
    EXPECT_EQ(describe(atOnce.rootFragment, describe), describe(oneByOne.rootFragment, describe));
    EXPECT_EQ(atOnce.rootFragment->length, 5120);
}

// An import's chords: hundreds in order into one line, past the 26 letters, cutting, covering and spilling
// out of the line's end. At once they must end as one by one, down to the colour each slot got from the place
// it took (later slots that cover those ahead of it move it, and it keeps its colour).
TEST_F(SongChordSlots, ManyChordsInOneLineGetTheNamesColoursAndSpansOfOneByOne)
{
    const auto build = [](Song& target)
    {
        auto* part = new SongFragment;
        target.rootFragment->AddChild(part);
        for (int32_t length : {96 * 256, 4 * 256})
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            line->AddChild(NewSlot(length));
        }
        target.SetStructureChanged(true);
        target.UpdateStructure();
    };
    Song oneByOne;
    Song atOnce;
    build(oneByOne);
    build(atOnce);
    std::vector<std::pair<int32_t, SongFragment*>> slots;
    int32_t taken = 0;
    static const char* const kChords[] = {"C", "Am", "F", "G7"};
    for (int i = 0; i < 300; ++i)
    {
        // Mostly a beat apart, some shorter (the rest of the beat is cut off) and some longer (over the
        // next).
        const int32_t tick = i * 80;
        const int32_t length = i % 7 == 0 ? 300 : i % 5 == 0 ? 40 : 80;
        SongFragment* slot = NewSlot(length, kChords[i % 4]);
        if (oneByOne.InsertFragmentAt(tick, slot))
            ++taken;
        else
            delete slot;
        slots.emplace_back(tick, NewSlot(length, kChords[i % 4]));
    }
    // One reaching out of the first line into the second.
    SongFragment* spilling = NewSlot(1024, "Dm");
    ASSERT_TRUE(oneByOne.InsertFragmentAt(96 * 256 - 256, spilling));
    slots.emplace_back(96 * 256 - 256, NewSlot(1024, "Dm"));
    EXPECT_EQ(atOnce.InsertFragmentsAt(slots), taken + 1);
    oneByOne.UpdateStructure();
    atOnce.UpdateStructure();

    const auto describe = [](const SongFragment* line)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < line->CountChildren(); ++i)
        {
            const SongFragment* slot = line->ChildAt(i);
            texts.push_back(std::string(slot->name.String()) + "@" + std::to_string(slot->start) + "+" +
                            std::to_string(slot->length) + ":" + slot->chord.name.String() + " " +
                            std::to_string(slot->chord.start) + "+" + std::to_string(slot->chord.length) +
                            " level " + std::to_string(slot->level) + " colour " +
                            std::to_string(slot->colour));
        }
        return texts;
    };
    for (int l = 0; l < 2; ++l)
    {
        SCOPED_TRACE(l);
        const std::vector<std::string> got = describe(atOnce.rootFragment->ChildAt(0)->ChildAt(l));
        const std::vector<std::string> expected = describe(oneByOne.rootFragment->ChildAt(0)->ChildAt(l));
        ASSERT_EQ(got.size(), expected.size());
        // The first slot that differs, not the whole line.
        const auto differs = std::mismatch(got.begin(), got.end(), expected.begin());
        if (differs.first != got.end())
        {
            EXPECT_EQ(*differs.first, *differs.second);
        }
    }
    const SongFragment* first = atOnce.rootFragment->ChildAt(0)->ChildAt(0);
    ASSERT_GT(first->CountChildren(), 300);
    // Past the letters the names go on numbered, none twice.
    std::set<std::string> names;
    for (int i = 0; i < first->CountChildren(); ++i)
        EXPECT_TRUE(names.insert(first->ChildAt(i)->name.String()).second)
            << first->ChildAt(i)->name.String();
    EXPECT_TRUE(names.contains("A250"));
}

TEST_F(SongChordSlots, PlaceChordsWritesOneSlotPerChord)
{
    Build({{{2048}, {2048}}});
    BasicChord am("Am"), f("F"), g("G");
    am.length = 512;
    f.length = 0; // no length: a whole bar
    g.length = 256;
    TList<BasicChord*> chords;
    chords.AddItem(&am);
    chords.AddItem(&f);
    chords.AddItem(&g);
    const Scale minor = ScaleOn("Minor", 9, {0, 2, 3, 5, 7, 8, 10});
    EXPECT_EQ(song.PlaceChordsAt(1024, chords, 96.0f, &minor), 1024 + 512 + 1024 + 256);

    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{1024, 512, 512}));
    EXPECT_EQ(SlotLengths(Line(0, 1)), (std::vector<int32_t>{512, 256, 1280}));
    EXPECT_TRUE(Slot(0, 0, 1)->chord.IsIdentical(am));
    EXPECT_TRUE(Slot(0, 1, 1)->chord.IsIdentical(g));
    EXPECT_EQ(Slot(0, 0, 1)->tempo, 96.0f);
    EXPECT_STREQ(Slot(0, 1, 1)->scale.name.String(), "Minor");
    EXPECT_EQ(Root()->length, 4096);

    // Without a scale the slots carry none.
    EXPECT_EQ(song.PlaceChordsAt(0, chords, -1.0f, nullptr), 1792);
    EXPECT_FALSE(Slot(0, 0, 0)->HasScale());
}

TEST_F(SongChordSlots, PlaceChordsRefusesWhatItCannotPlace)
{
    Build({{{1024}}});
    BasicChord c("C");
    TList<BasicChord*> none;
    TList<BasicChord*> one;
    one.AddItem(&c);
    EXPECT_EQ(song.PlaceChordsAt(0, none, -1.0f, nullptr), 0);
    EXPECT_EQ(song.PlaceChordsAt(-1, one, -1.0f, nullptr), 0);
    EXPECT_EQ(song.PlaceChordsAt(1024, one, -1.0f, nullptr), 0);
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{1024}));
}
