// Moving a line or part in front of another: the structure, the phrases, curve points and envelopes of its
// time go with it, all or nothing under the song's lock, and undo restores the saved file.
#include "tests/model/song/SongEditFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;
using Ticks = std::vector<int32_t>;

class FragmentMoveTest : public SongEditTest
{
protected:
    // The built lines: 0 (four slots), 4096 (two), 6144 (three of 768, the 3/4 part), 8448 (one).
    const Strings kBuilt{"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"};
    const Strings kMelody{"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "F@8448"};
};

// A curve point belongs to the span it ends: a point on a line's first tick stays with the line before.
struct MoveCase
{
    const char* what;
    int part, line;             // the line moved
    int targetPart, targetLine; // the line it goes in front of
    bool intoPrevious;
    Strings lines;
    Strings melody;
    Ticks modulation;
};

class FragmentMoveCases : public FragmentMoveTest, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(FragmentMoveCases, ALineTakesItsPhrasesCurvePointsAndEnvelopesToItsNewPlace)
{
    const MoveCase& c = GetParam();
    SongFragment* moved = Line(c.part, c.line);
    SongFragment* target = Line(c.targetPart, c.targetLine);
    SongFragment* receiving = c.intoPrevious ? song.rootFragment->ChildAt(c.targetPart - 1) : target->parent;
    ASSERT_TRUE(SongFragment_MoveBefore(moved, target, c.intoPrevious));
    EXPECT_EQ(moved->parent, receiving);
    EXPECT_EQ(moved->colour, receiving->colour) << "the line keeps the colour of the part it left";
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Phrases(melody), c.melody);
    EXPECT_EQ(Modulation(), c.modulation);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FragmentMoveCases,
    ::testing::Values(MoveCase{"the 3/4 line to the front",
                               1,
                               0,
                               0,
                               0,
                               false,
                               {"0:768,768,768", "2304:1024,1024,1024,1024", "6400:1024,1024", "8448:2048"},
                               {"E@0", "A@2304", "B@3328>A", "C@4352", "D@6400", "F@8448"},
                               {0, 3328, 4352, 6400, 8448, 9000}},
                      MoveCase{"the first line forward, in front of the last part's line",
                               0,
                               0,
                               2,
                               0,
                               false,
                               {"0:1024,1024", "2048:768,768,768", "4352:1024,1024,1024,1024", "8448:2048"},
                               {"D@0", "E@2048", "A@4352", "B@5376>A", "C@6400", "F@8448"},
                               {0, 2048, 5376, 6400, 8448, 9000}},
                      MoveCase{"into the end of the previous part",
                               0,
                               1,
                               2,
                               0,
                               true,
                               {"0:1024,1024,1024,1024", "4096:768,768,768", "6400:1024,1024", "8448:2048"},
                               {"A@0", "B@1024>A", "C@2048", "E@4096", "D@6400", "F@8448"},
                               {0, 1024, 2048, 4096, 8448, 9000}}));

TEST_F(FragmentMoveTest, RefusedMovesChangeNothing)
{
    SongFragment* part = song.rootFragment->ChildAt(0);
    EXPECT_FALSE(SongFragment_MoveBefore(nullptr, Line(0, 0)));
    EXPECT_FALSE(SongFragment_MoveBefore(part, Line(0, 1))) << "in front of its own line";
    EXPECT_FALSE(SongFragment_MoveBefore(Line(0, 0), part)) << "a line among the parts";
    EXPECT_TRUE(SongFragment_MoveBefore(Line(0, 1), Line(0, 1))) << "in front of itself: done, nothing moved";
    EXPECT_EQ(Lines(), kBuilt);
    EXPECT_EQ(Phrases(melody), kMelody);

    // Another thread holds the song's lock: neither the structure nor a single track moves.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder(
        [&]
        {
            song.trackLock.Lock();
            held = true;
            while (!release)
                std::this_thread::yield();
            song.trackLock.Unlock();
        });
    while (!held)
        std::this_thread::yield();
    const bool moved = SongFragment_MoveBefore(Line(1, 0), Line(0, 0));
    release = true;
    holder.join();
    EXPECT_FALSE(moved);
    EXPECT_EQ(Lines(), kBuilt);
    EXPECT_EQ(Phrases(melody), kMelody);
    EXPECT_EQ(Modulation(), (Ticks{0, 1024, 2048, 4096, 6144, 9000}));
}

TEST_F(FragmentMoveTest, APartMovesWithItsLinesAndUndoRestoresTheFile)
{
    ExpectUndoRestoresSavedFile(
        [&] {
            ASSERT_TRUE(
                SongFragment_MoveBefore(song.rootFragment->ChildAt(2), song.rootFragment->ChildAt(0)));
        });
    EXPECT_EQ(Lines(), (Strings{"0:2048", "2048:1024,1024,1024,1024", "6144:1024,1024", "8192:768,768,768"}));
    EXPECT_EQ(Phrases(melody), (Strings{"F@0", "A@2048", "B@3072>A", "C@4096", "D@6144", "E@8192"}));
    EXPECT_EQ(GlobalEnvelope(), (Ticks{0, 0, 6144, 10496}));
}

TEST_F(FragmentMoveTest, ACopiedPartAndItsLinesAndSlotsStartWithoutColour)
{
    SongFragment* part = song.rootFragment->ChildAt(0);
    part->ForEach([](SongFragment* node) { node->colour = 0xFF112233; });
    SongFragment* copy = SongFragment_AddAfter(part);
    ASSERT_NE(copy, nullptr);
    // The structure update colours the copy anew; none of it keeps the original's colour.
    copy->ForEach([](SongFragment* node) { EXPECT_NE(node->colour, 0xFF112233u) << node->level; });
}
} // namespace
