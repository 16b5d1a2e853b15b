#include "model/melody/NoteList.h"

#include "NoteListTestSupport.h"
#include "framework/PRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace note_list_displacement_test
{

namespace
{

using namespace notelist_test;

constexpr RandomState kSeed{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};

struct DisplacementCase
{
    const char* label;
    NoteList before;
    int direction;
    int singleGroup;
    int amount;
    bool result;
    Spans after; // array order
    bool draws;  // whether a group is drawn (the program-wide state then advances by one draw)
};

TEST(NoteListDisplacement, Cases)
{
    const std::vector<DisplacementCase> cases = {
        {"empty list", NoteList(1024), 1, 1, 0, false, {}, false},
        {"one group is first and last: no candidate in any case",
         ListOf(1024, {Note(0, 512), Note(4, 256)}),
         0,
         0,
         0,
         false,
         {{0, 512}, {4, 256}},
         false},
        {"delay, automatic, a group of 600 ticks moves by 256 and the note before absorbs it",
         ListOf(1000, {Note(0, 400), Note(400, 600)}),
         1,
         1,
         0,
         true,
         {{0, 656}, {656, 344}},
         true},
        {"delay, automatic, a group of 200 ticks moves by 64",
         ListOf(600, {Note(0, 400), Note(400, 200)}),
         1,
         1,
         0,
         true,
         {{0, 464}, {464, 136}},
         true},
        {"delay with an amount the group has no room for (3a/2): no candidate",
         ListOf(700, {Note(0, 400), Note(400, 300)}),
         1,
         1,
         256,
         false,
         {{0, 400}, {400, 300}},
         false},
        {"anticipation, automatic, from the room before the group",
         ListOf(1024, {Note(0, 512), Note(512, 256)}),
         0,
         1,
         0,
         true,
         {{0, 256}, {256, 512}},
         true},
        {"close time, automatic: only the 1024-tick group qualifies and loses 512 ticks behind its first "
         "half",
         ListOf(2048, {Note(0, 128), Note(128, 1024), Note(1152, 128)}),
         0,
         0,
         0,
         true,
         {{0, 128}, {128, 512}, {640, 128}},
         true},
        {"open time: the last candidate is only as long as the amount, nothing moves but a group was chosen",
         ListOf(1152, {Note(0, 100), Note(768, 100), Note(896, 128)}),
         1,
         0,
         128,
         true,
         {{0, 100}, {768, 100}, {896, 128}},
         true},
        {"open time: a note pushed across the end is cut there",
         ListOf(1024, {Note(0, 300), Note(800, 200)}),
         1,
         0,
         128,
         true,
         {{0, 428}, {928, 96}},
         true},
        {"open time: a note pushed to the end disappears",
         ListOf(1024, {Note(0, 300), Note(800, 200)}),
         1,
         0,
         256,
         true,
         {{0, 556}},
         true},
        {"open time, automatic: the offset steps down below the last candidate's room",
         ListOf(1024, {Note(0, 300), Note(256, 100)}),
         1,
         0,
         0,
         true,
         {{0, 428}, {384, 100}},
         true},
        {"frozen groups are never chosen",
         ListOf(1000, {Note(0, 400),
                       BasicNote{.start = 400, .length = 600, .note = 60, .flags = kBasicNoteFrozen}}),
         1,
         1,
         0,
         false,
         {{0, 400}, {400, 600}},
         false},
    };
    for (const DisplacementCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        NoteList list = c.before;
        RandomState state = kSeed;
        EXPECT_EQ(list.DoRhythmDisplacement(c.direction, c.singleGroup, c.amount, &state), c.result);
        EXPECT_EQ(SpansOf(list), c.after);
        EXPECT_EQ(state, kSeed) << "a stored state is not advanced";
        if (c.draws)
        {
            // The program-wide state advances by the one draw, and only when there was a candidate.
            const RandomState saved = GetGlobalRandomState();
            NoteList again = c.before;
            again.DoRhythmDisplacement(c.direction, c.singleGroup, c.amount, nullptr);
            RandomState stepped = saved;
            RandomStep(stepped);
            EXPECT_EQ(GetGlobalRandomState(), stepped);
        }
        else
        {
            const RandomState saved = GetGlobalRandomState();
            NoteList again = c.before;
            again.DoRhythmDisplacement(c.direction, c.singleGroup, c.amount, nullptr);
            EXPECT_EQ(GetGlobalRandomState(), saved);
        }
        EXPECT_EQ(list.length, c.before.length);
    }
}

TEST(NoteListDisplacement, SameStateChoosesTheSameGroup)
{
    NoteList source(4096);
    for (int i = 0; i < 16; ++i)
        source.AddNote(Note(i * 256, 256, i));
    for (const int direction : {0, 1})
        for (const int single : {0, 1})
        {
            NoteList first = source;
            NoteList second = source;
            RandomState a = kSeed;
            RandomState b = kSeed;
            EXPECT_EQ(first.DoRhythmDisplacement(direction, single, 0, &a),
                      second.DoRhythmDisplacement(direction, single, 0, &b));
            EXPECT_EQ(SpansOf(first), SpansOf(second));
            EXPECT_EQ(a, b);
        }
}

TEST(NoteListDisplacement, DifferentStatesReachDifferentGroups)
{
    NoteList source(4096);
    for (int i = 0; i < 16; ++i)
        source.AddNote(Note(i * 256, 256, i));
    std::vector<Spans> seen;
    RandomState state = kSeed;
    for (int i = 0; i < 20; ++i)
    {
        NoteList list = source;
        RandomStep(state);
        ASSERT_TRUE(list.DoRhythmDisplacement(1, 1, 64, &state));
        if (std::find(seen.begin(), seen.end(), SpansOf(list)) == seen.end()) seen.push_back(SpansOf(list));
    }
    EXPECT_GT(seen.size(), 3u);
}

} // namespace
} // namespace note_list_displacement_test
