/*
 * Cuts small phrases into slices, has them put back in some order, and compares the slice count,
 * the order formula and the notes with written-out values. The formula goes into SlicePhrase and
 * comes back through one array, whose entries are slice indexes that may carry a mute or lock
 * flag. One table drives the cases that involve no chance; the random case checks counts and
 * repeatability instead. The SliceAndReorder cases have two movable slices at most, so their
 * outcome can still be spelled out.
 */
#include "model/phrase/PhraseSlicing.h"

#include "PhraseNoteListTransformsTestSupport.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <vector>

namespace phrase_slicing_test
{

namespace
{
using namespace transform_test;

constexpr int kMuted = static_cast<int>(slice_order::kMuted);
constexpr int kLocked = static_cast<int>(slice_order::kLocked);

// Four quarter notes of 128 ticks, pitches telling them apart.
PhraseNoteList Quarters()
{
    // Starts are 256 ticks apart and each note ends 128 ticks before the next, so a cut at a
    // multiple of 256 never goes through a note.
    return MakeList(1024, {Abs(0, 128, 60), Abs(256, 128, 62), Abs(512, 128, 64), Abs(768, 128, 65)});
}

std::vector<int> Vec(const TArray<int>& a)
{
    return {a.begin(), a.end()};
}

TEST(PhraseSlicing, SlicePhrase)
{
    struct Case
    {
        const char* label;
        PhraseNoteList list;
        int sliceCount;
        int boundary;
        int noteMode;
        int formulaMode;
        // SlicePhrase reads this and writes formulaOut over it. It is empty in the mode 0 rows,
        // kept in mode 1 if it has one entry per slice, and in mode 2 only its locked entries
        // survive.
        std::vector<int> formulaIn;
        int slices;
        std::vector<int> formulaOut;
        std::vector<N> result;
    };
    // With two slices of Quarters(), slice 1 holds pitches 64 and 65. The formula {kMuted, 1}
    // leaves them at 512 and 768, because a muted slice still takes its 512 ticks; {9, 1} brings
    // them to 0 and 256, because an unknown index takes none. In the row cut by notes the gap runs
    // from 400 to 500: the quarter and eighth before 500 are 256 and 384, both inside the first
    // note, so only the sixteenth at 448 can separate the slices.
    const std::vector<Case> cases = {
        {"four quarter slices reduced to two by merging the smallest pairs",
         Quarters(),
         2,
         4,
         0,
         0,
         {},
         2,
         {0, 1},
         {Abs(0, 128, 60), Abs(256, 128, 62), Abs(512, 128, 64), Abs(768, 128, 65)}},
        {"Never: a note from 200 to 300 keeps the boundary at 256 away",
         MakeList(1024, {Abs(0, 128, 60), Abs(200, 100, 62), Abs(512, 128, 64), Abs(768, 128, 65)}),
         10,
         4,
         0,
         0,
         {},
         3,
         {0, 1, 2},
         {Abs(0, 128, 60), Abs(200, 100, 62), Abs(512, 128, 64), Abs(768, 128, 65)}},
        {"a formula made for these slices is played as it stands",
         Quarters(),
         2,
         4,
         0,
         1,
         {1, 0},
         2,
         {1, 0},
         {Abs(0, 128, 64), Abs(256, 128, 65), Abs(512, 128, 60), Abs(768, 128, 62)}},
        {"a muted entry keeps its slice's time silent",
         Quarters(),
         2,
         4,
         0,
         1,
         {0 | kMuted, 1},
         2,
         {kMuted, 1},
         {Abs(512, 128, 64), Abs(768, 128, 65)}},
        {"a formula of another size is generated anew",
         Quarters(),
         2,
         4,
         0,
         1,
         {1, 0, 1},
         2,
         {0, 1},
         {Abs(0, 128, 60), Abs(256, 128, 62), Abs(512, 128, 64), Abs(768, 128, 65)}},
        {"locked entries stay, the others are filled from the generated order",
         Quarters(),
         4,
         4,
         0,
         2,
         {3 | kLocked, 7, 7, 0 | kLocked},
         4,
         {3 | kLocked, 1, 2, 0 | kLocked},
         {Abs(0, 128, 65), Abs(256, 128, 62), Abs(512, 128, 64), Abs(768, 128, 60)}},
        {"by notes: boundaries at the quarter, eighth or sixteenth before the next start",
         MakeList(1024, {Abs(0, 400, 60), Abs(100, 100, 62), Abs(500, 50, 64)}),
         10,
         0,
         0,
         0,
         {},
         2,
         {0, 1},
         {Abs(0, 400, 60), Abs(100, 100, 62), Abs(500, 50, 64)}},
        {"split mode: a note sounding into a repeated slice plays there from its start",
         MakeList(1024, {Abs(0, 700, 60)}),
         2,
         5,
         2,
         1,
         {1, 1},
         2,
         {1, 1},
         {Abs(0, 512, 60), Abs(512, 512, 60)}},
        {"an entry naming no slice plays nothing and takes no time",
         Quarters(),
         2,
         4,
         0,
         1,
         {9, 1},
         2,
         {9, 1},
         {Abs(0, 128, 64), Abs(256, 128, 65)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList result(PhraseNoteList::kEmpty);
        TArray<int> formula(c.formulaIn.begin(), c.formulaIn.end());
        // No random state is passed. With zero reorder steps and zero shares of repeats and
        // silences, the generated order is simply 0, 1, 2 and so on.
        EXPECT_EQ(SlicePhrase(c.list, c.sliceCount, c.boundary, 0, c.noteMode, 1024, nullptr, result,
                              c.formulaMode, formula, 0.0f, 0.0f),
                  c.slices);
        EXPECT_EQ(Vec(formula), c.formulaOut);
        EXPECT_EQ(Notes(result), c.result);
        EXPECT_EQ(result.length, c.list.length);
    }
}

TEST(PhraseSlicing, RandomOrderRepeatsWithAFixedState)
{
    PhraseNoteList list = MakeList(4096, {});
    // One note per slice, each with a pitch of its own, so the notes reveal the order.
    for (int i = 0; i < 16; ++i)
        list.AddEventCopy(MakeEvent(Abs(i * 256, 128, 40 + i)));
    const RandomState seed{0xDEADBEEF, 0x12345678};
    RandomState state = seed;
    PhraseNoteList first(PhraseNoteList::kEmpty);
    PhraseNoteList second(PhraseNoteList::kEmpty);
    TArray<int> formulaA;
    TArray<int> formulaB;
    EXPECT_EQ(SlicePhrase(list, 16, 4, 8, 0, 4096, &state, first, 0, formulaA, 0.25f, 0.25f), 16);
    // The call leaves the caller's state unchanged, which is why the second call below can pass
    // the same variable and must give the same result.
    EXPECT_EQ(state, seed);
    SlicePhrase(list, 16, 4, 8, 0, 4096, &state, second, 0, formulaB, 0.25f, 0.25f);
    EXPECT_EQ(Vec(formulaA), Vec(formulaB));
    EXPECT_EQ(Notes(first), Notes(second));
    int muted = 0;
    for (const int entry : formulaA)
        muted += (static_cast<uint32_t>(entry) & slice_order::kMuted) != 0 ? 1 : 0;
    // A silence share of 0.25 of 16 slices mutes exactly 4. Each slice has one note, so 12 are
    // left, repeats included.
    EXPECT_EQ(muted, 4);
    EXPECT_EQ(first.CountEvents(), 12);
    EXPECT_NE(Vec(formulaA), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(PhraseSlicing, SliceAndReorderLeavesFrozenSlicesInPlace)
{
    const PhraseNoteList list = MakeList(
        768,
        {{.start = 0, .flags = kAbsNote | kFrozen, .rendered = 50}, Abs(256, 128, 62), Abs(512, 128, 64)});
    PhraseNoteList result(PhraseNoteList::kEmpty);
    // The count includes the frozen slice. Only slices 1 and 2 may move and just one other order
    // exists for them, so the result is fixed although no random state is passed.
    EXPECT_EQ(SliceAndReorder(list, 4, 256, 3, 0, 768, result), 3);
    EXPECT_EQ(Notes(result), (std::vector<N>{{.start = 0, .flags = kAbsNote | kFrozen, .rendered = 50},
                                             Abs(256, 128, 64),
                                             Abs(512, 128, 62)}));

    const PhraseNoteList oneMovable =
        MakeList(512, {{.start = 0, .flags = kAbsNote | kFrozen}, Abs(256, 128, 62)});
    // One movable slice has nothing to change places with: the answer is 0, and the result, still
    // holding the notes of the call above, is overwritten with the source notes.
    EXPECT_EQ(SliceAndReorder(oneMovable, 4, 256, 3, 0, 512, result), 0);
    EXPECT_EQ(Notes(result), Notes(oneMovable));

    EXPECT_EQ(SliceAndReorder(list, 1, 256, 3, 0, 768, result), 0) << "one slice cannot be reordered";
}

TEST(PhraseSlicing, NeighbouringFrozenSlicesMergeFirst)
{
    // Slices 0 and 1 are both frozen and become one; the two movable ones then swap.
    const PhraseNoteList list = MakeList(1024, {{.start = 0, .flags = kAbsNote | kFrozen, .rendered = 50},
                                                {.start = 256, .flags = kAbsNote | kFrozen, .rendered = 51},
                                                Abs(512, 128, 64),
                                                Abs(768, 128, 65)});
    PhraseNoteList result(PhraseNoteList::kEmpty);
    // Four slices have to become three. Merging the frozen pair leaves 64 and 65 in slices of
    // their own; merging those two instead would leave nothing to swap.
    EXPECT_EQ(SliceAndReorder(list, 3, 256, 5, 0, 1024, result), 3);
    EXPECT_EQ(Notes(result), (std::vector<N>{{.start = 0, .flags = kAbsNote | kFrozen, .rendered = 50},
                                             {.start = 256, .flags = kAbsNote | kFrozen, .rendered = 51},
                                             Abs(512, 128, 65),
                                             Abs(768, 128, 64)}));
}

} // namespace
} // namespace phrase_slicing_test
