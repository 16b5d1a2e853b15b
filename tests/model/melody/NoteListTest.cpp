#include "model/melody/NoteList.h"

#include "framework/PRandom.h"

#include "NoteListTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace note_list_test
{

namespace
{

using namespace notelist_test;

TEST(NoteList, SortOrdersByStartWhateverTheInsertionOrder)
{
    const std::vector<std::vector<int32_t>> orders = {
        {0, 256, 512, 768}, {768, 512, 256, 0}, {512, 0, 768, 256}, {-64, 300, -128, 0}, {5, 5, 1, 5}};
    for (const auto& starts : orders)
    {
        NoteList list(1024);
        for (size_t i = 0; i < starts.size(); ++i)
            list.AddNote(Note(starts[i], 10, static_cast<int32_t>(i)));
        list.Sort();
        std::vector<int32_t> sorted = starts;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t> got;
        for (const BasicNote& note : list.notes)
            got.push_back(note.start);
        EXPECT_EQ(got, sorted);
    }
}

TEST(NoteList, CopyIsDeep)
{
    NoteList original = ListOf(512, {Note(0, 100, 1), Note(256, 100, 2)});
    NoteList copy(original);
    copy.notes.ItemAt(0)->start = 99;
    copy.length = 1;
    EXPECT_EQ(original.notes.ItemAt(0)->start, 0);
    EXPECT_EQ(original.length, 512);
    NoteList assigned;
    assigned = original;
    EXPECT_EQ(SpansOf(assigned), SpansOf(original));
}

TEST(NoteList, PurgeRemovedDropsMarkedNotesAndRestsKeepingOrder)
{
    NoteList list = ListOf(1024, {Note(512, 10, 0), Note(0, -1, 1), Rest(100, 10, 2), Note(50, 0, 3),
                                  Note(20, 10, 4), Rest(0, -5, 5)});
    list.PurgeRemoved();
    EXPECT_EQ(SourcesOf(list), (std::vector<int32_t>{0, 3, 4}));
    list.PurgeRemoved();
    EXPECT_EQ(list.CountNotes(), 3);
}

TEST(NoteList, RestSurvivesEveryOperationThatDoesNotPurge)
{
    NoteList list = ListOf(1024, {Note(0, 512, 0), Rest(256, 256, 1)});
    list.Sort();
    list.SplitAt(128);
    list.ToRhythm();
    const auto rests = [&]
    {
        return std::count_if(list.notes.begin(), list.notes.end(),
                             [](const BasicNote& n) { return n.IsRest(); });
    };
    EXPECT_GE(rests(), 1);
    list.PurgeRemoved();
    EXPECT_EQ(rests(), 0);

    NoteList other = ListOf(1024, {Rest(300, 10, 1), Note(600, 10, 2)});
    other.RemoveTime(0, 64, false); // moves both, then purges
    EXPECT_EQ(SourcesOf(other), std::vector<int32_t>{2});
}

std::vector<float> Velocities(const NoteList& list)
{
    std::vector<float> v;
    for (const BasicNote& note : list.notes)
        v.push_back(note.velocity);
    return v;
}

TEST(NoteList, RandomizeVelocitiesFollowsTheSeedAndLeavesItUnchanged)
{
    const RandomState seed{0x0123456789ABCDEFull, 0x0F1E2D3C4B5A6978ull};
    NoteList list = ListOf(1024, {Note(0, 1), Note(1, 1), Note(2, 1), Note(3, 1), Note(4, 1)});

    RandomState state = seed;
    list.RandomizeVelocities(0.5f, 0.4f, &state);
    EXPECT_EQ(state, seed);

    // The same draws by hand: one step per note, in order.
    RandomState expectState = seed;
    std::vector<float> expected;
    for (int i = 0; i < list.CountNotes(); ++i)
        expected.push_back(0.5f - 0.4f / 2.0f + RandomFraction31(RandomStep(expectState)) * 0.4f);
    EXPECT_EQ(Velocities(list), expected);
    for (float v : Velocities(list))
    {
        EXPECT_GE(v, 0.3f);
        EXPECT_LE(v, 0.7f);
    }

    NoteList again = ListOf(1024, {Note(0, 1), Note(1, 1), Note(2, 1), Note(3, 1), Note(4, 1)});
    again.RandomizeVelocities(0.5f, 0.4f, &state);
    EXPECT_EQ(Velocities(again), Velocities(list));

    RandomState other{1, 2};
    again.RandomizeVelocities(0.5f, 0.4f, &other);
    EXPECT_NE(Velocities(again), Velocities(list));
}

TEST(NoteList, RandomizeVelocitiesClampsToTheUnitRange)
{
    RandomState seed{42, 4242};
    const struct
    {
        float center;
        float range;
        float low;
        float high;
    } cases[] = {
        {1.0f, 1.0f, 0.5f, 1.0f},  // the upper half clamps to 1
        {0.0f, 1.0f, 0.0f, 0.5f},  // the lower half clamps to 0
        {3.0f, 0.5f, 1.0f, 1.0f},  // wholly above
        {-2.0f, 0.5f, 0.0f, 0.0f}, // wholly below
        {0.25f, 0.0f, 0.25f, 0.25f},
    };
    for (const auto& c : cases)
    {
        NoteList list(1024);
        for (int i = 0; i < 64; ++i)
            list.AddNote(Note(i, 1));
        list.RandomizeVelocities(c.center, c.range, &seed);
        for (float v : Velocities(list))
        {
            EXPECT_GE(v, c.low) << c.center << " " << c.range;
            EXPECT_LE(v, c.high) << c.center << " " << c.range;
        }
    }
}

TEST(NoteList, RandomizeVelocitiesWithoutStateDrawsFromACopyOfTheGlobalState)
{
    const RandomState saved = GetGlobalRandomState();
    const RandomState fixed{0xDEADBEEFull, 0xC0FFEEull};
    SetGlobalRandomState(fixed);
    NoteList a = ListOf(1024, {Note(0, 1), Note(1, 1), Note(2, 1)});
    a.RandomizeVelocities(0.5f, 1.0f, nullptr);
    EXPECT_EQ(GetGlobalRandomState(), fixed);
    RandomState same = fixed;
    NoteList b = ListOf(1024, {Note(0, 1), Note(1, 1), Note(2, 1)});
    b.RandomizeVelocities(0.5f, 1.0f, &same);
    EXPECT_EQ(Velocities(a), Velocities(b));
    SetGlobalRandomState(saved);
}

TEST(NoteList, EmptyListOperationsDoNothing)
{
    NoteList list(1024);
    RandomState seed{1, 2};
    list.Sort();
    list.PurgeRemoved();
    list.SplitAt(10);
    list.RemoveTime(0, 256, true);
    list.ShiftStartsNear(0, 16);
    TArray<int32_t> indices{0, 1};
    list.DelayNotes(0, 16, indices);
    list.RandomizeVelocities(0.5f, 0.5f, &seed);
    EXPECT_EQ(list.CountNotes(), 0);
    EXPECT_EQ(list.length, 1024);
    EXPECT_EQ(list.CountStartGroups(), 0);
    EXPECT_EQ(list.CountSoundingGroups(0), 0);
    EXPECT_EQ(list.ToRhythm().CountNotes(), 0);
}

// A stand-in for the phrase note event: only the two fields the test compares.
struct StandInEvent
{
    int8_t note_index = 0;
    int8_t oct = 0;
    int8_t semi = 0;
};

TEST(NoteList, IsNoteUnmatchedInGroupComparesNoteIndexAndOctaveOnly)
{
    const TArray<StandInEvent> events{{0, 0, 0}, {2, 0, 0}, {4, 1, 0}, {2, 0, 5}, {4, 0, 0}, {7, 0, 0}};
    NoteList::event_info group;
    group.noteIndices = TArray<int32_t>{0, 1, 2};
    EXPECT_FALSE(IsNoteUnmatchedInGroup(events, 3, group)); // semi differs, still a match
    EXPECT_TRUE(IsNoteUnmatchedInGroup(events, 4, group));  // same index, other octave
    EXPECT_TRUE(IsNoteUnmatchedInGroup(events, 5, group));
    EXPECT_FALSE(IsNoteUnmatchedInGroup(events, 0, group));
    NoteList::event_info empty;
    EXPECT_TRUE(IsNoteUnmatchedInGroup(events, 0, empty));
}

} // namespace
} // namespace note_list_test
