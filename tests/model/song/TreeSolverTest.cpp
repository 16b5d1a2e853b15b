#include "model/song/TreeSolver.h"
#include "model/song/RandomJump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// A toy tree: items are ints; level d's candidates after parent p come from a function of the test, and
// the search's bookkeeping is watched from outside.
struct Toy
{
    std::function<std::vector<int>(int level, int parent)> children;
    int64_t live = 0;
    int64_t expansions = 0;
    int64_t clockCalls = 0;
};

void ToyExpand(void* user, int level, void* parent, TList<void*>* out)
{
    auto* toy = static_cast<Toy*>(user);
    ++toy->expansions;
    for (int value : toy->children(level, parent != nullptr ? *static_cast<int*>(parent) : -1))
    {
        out->AddItem(new int(value));
        ++toy->live;
    }
}

void ToyFree(void* user, TList<void*>* list)
{
    for (void* item : *list)
    {
        delete static_cast<int*>(item);
        --static_cast<Toy*>(user)->live;
    }
    list->MakeEmpty();
}

void* ToyCopy(void* user, void* item)
{
    ++static_cast<Toy*>(user)->live;
    return new int(*static_cast<int*>(item));
}

std::vector<int> Values(const TList<void*>& list)
{
    std::vector<int> out;
    for (void* item : list)
        out.push_back(item != nullptr ? *static_cast<int*>(item) : -1);
    return out;
}

// A clock that moves one microsecond each time it is read.
TreeSolver::Clock TickingClock(Toy& toy)
{
    return [&toy] { return toy.clockCalls++; };
}

// A tree of depth `levels` with `width` children everywhere and no way past `wall`: every path dies there.
std::vector<int> Wall(int level, int wall, int width)
{
    if (level == wall) return {};
    std::vector<int> out;
    for (int i = 0; i < width; ++i)
        out.push_back(level * 10 + i);
    return out;
}

std::string ToyKey(void*, int, void* parent)
{
    return parent != nullptr ? std::to_string(*static_cast<int*>(parent) % 10) : std::string();
}
} // namespace

// The first path in candidate order wins; a level without candidates makes the search back up, except the
// last, which ends the search with no item there.
TEST(TreeSolverTest, BacktracksToTheFirstCompletePath)
{
    struct Case
    {
        const char* what;
        int levels;
        std::function<std::vector<int>(int, int)> children;
        bool solved;
        std::vector<int> result;
    };
    const Case cases[] = {
        {"straight through",
         3,
         [](int level, int) {
             return std::vector<int>{level * 10, level * 10 + 1};
         },
         true,
         {0, 10, 20}},
        {"a dead end under the first choice",
         4,
         [](int level, int parent)
         {
             if (level == 0) return std::vector<int>{0, 5};
             if (level == 1) return std::vector<int>{parent == 0 ? 10 : 15};
             if (level == 2) return parent == 10 ? std::vector<int>{} : std::vector<int>{25};
             return std::vector<int>{35};
         },
         true,
         {5, 15, 25, 35}},
        {"backing up two levels",
         4,
         [](int level, int parent)
         {
             if (level == 0) return std::vector<int>{1, 2};
             if (level == 1) return std::vector<int>{parent * 10, parent * 10 + 1};
             if (level == 2) return parent / 10 == 2 ? std::vector<int>{99} : std::vector<int>{};
             return std::vector<int>{3};
         },
         true,
         {2, 20, 99, 3}},
        {"an empty last level still solves",
         2,
         [](int level, int) { return level == 0 ? std::vector<int>{7} : std::vector<int>{}; },
         true,
         {7, -1}},
        {"no way through gives the longest partial path",
         4,
         [](int level, int parent)
         {
             if (level == 0) return std::vector<int>{1, 2};
             if (level == 1) return parent == 2 ? std::vector<int>{21} : std::vector<int>{};
             return level == 2 ? std::vector<int>{} : std::vector<int>{3};
         },
         false,
         {2, 21}},
        {"no levels at all", 0, [](int, int) { return std::vector<int>{1}; }, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Toy toy;
        toy.children = c.children;
        {
            TreeSolver solver(c.levels, ToyExpand, ToyFree, ToyCopy, &toy);
            TList<void*> out;
            EXPECT_EQ(solver.Solve(&out), c.solved);
            EXPECT_EQ(Values(out), c.result);
            EXPECT_FALSE(solver.Stopped());
        }
        EXPECT_EQ(toy.live, 0) << "every item goes back through the free callback";
    }
}

// No solution and many levels: the full search is exponential, so the budget ends it (a fake clock proves
// it), and the memo of dead ends makes it linear.
TEST(TreeSolverTest, TheBudgetAndTheMemoBoundAHopelessSearch)
{
    Toy toy;
    toy.children = [](int level, int) { return Wall(level, 30, 3); };
    {
        TreeSolver solver(40, ToyExpand, ToyFree, ToyCopy, &toy);
        solver.SetClock(TickingClock(toy));
        solver.SetTimeLimit(5000);
        TList<void*> out;
        EXPECT_FALSE(solver.Solve(&out));
        EXPECT_TRUE(solver.TimedOut());
        EXPECT_EQ(solver.DeepestLevel(), 30);
        EXPECT_EQ(out.CountItems(), 30) << "the longest partial path, levels 0 to 29";
        EXPECT_LE(toy.expansions, 5001);
        EXPECT_LE(solver.PeakLiveItems(), 30 * 3 + 30) << "level lists and the partial path only";
    }
    EXPECT_EQ(toy.live, 0);

    Toy memoToy;
    memoToy.children = [](int level, int) { return Wall(level, 30, 3); };
    TreeSolver solver(40, ToyExpand, ToyFree, ToyCopy, &memoToy);
    solver.SetClock(TickingClock(memoToy));
    solver.SetTimeLimit(5000);
    TreeSolver::Memo memo;
    memo.key = ToyKey;
    solver.SetMemo(memo);
    TList<void*> out;
    EXPECT_FALSE(solver.Solve(&out));
    EXPECT_FALSE(solver.Stopped()) << "the search ends by exhaustion, well inside the budget";
    EXPECT_EQ(Values(out).size(), 30u);
    EXPECT_LT(memoToy.expansions, 200);
    EXPECT_GT(solver.MemoHits(), 0);
}

// Without a budget of its own a search is given a minute: on a clock that moves a second at each read, a
// hopeless search enters about sixty levels before it stops with its partial path.
TEST(TreeSolverTest, ASearchIsGivenAMinuteByDefault)
{
    Toy toy;
    toy.children = [](int level, int) { return Wall(level, 30, 3); };
    TreeSolver solver(40, ToyExpand, ToyFree, ToyCopy, &toy);
    solver.SetClock([&toy] { return toy.clockCalls++ * 1'000'000; });
    TList<void*> out;
    EXPECT_FALSE(solver.Solve(&out));
    EXPECT_TRUE(solver.TimedOut());
    EXPECT_GE(toy.clockCalls, 61);
    EXPECT_LE(toy.clockCalls, 62);
    EXPECT_EQ(Values(out).size(), 30u) << "the deepest path reached in that minute";
}

// The memo answers a dead end as the search would have, side effects included: a small search gives the same
// path and the same count of side effects with it as without it.
TEST(TreeSolverTest, TheMemoChangesNothingButTheWork)
{
    // Candidates depend on the parent's last digit only, which is what the key says.
    auto children = [](int level, int parent)
    {
        if (level == 7 && parent % 10 != 2) return std::vector<int>{};
        if (level == 6 && parent % 10 != 2) return std::vector<int>{60, 61};
        return std::vector<int>{level * 10 + 0, level * 10 + 1, level * 10 + 2};
    };
    struct Counted
    {
        Toy toy;
        uint64_t effects = 0;
    };
    auto run = [&](bool withMemo, int64_t& expansions, uint64_t& effects)
    {
        Counted counted;
        counted.toy.children = children;
        auto expand = [](void* user, int level, void* parent, TList<void*>* out)
        {
            ++static_cast<Counted*>(user)->effects;
            ToyExpand(&static_cast<Counted*>(user)->toy, level, parent, out);
        };
        auto free = [](void* user, TList<void*>* list) { ToyFree(&static_cast<Counted*>(user)->toy, list); };
        auto copy = [](void* user, void* item) { return ToyCopy(&static_cast<Counted*>(user)->toy, item); };
        TreeSolver solver(9, expand, free, copy, &counted);
        if (withMemo)
        {
            TreeSolver::Memo memo;
            memo.key = ToyKey;
            memo.mark = [](void* user) { return static_cast<Counted*>(user)->effects; };
            memo.replay = [](void* user, uint64_t n) { static_cast<Counted*>(user)->effects += n; };
            solver.SetMemo(memo);
        }
        TList<void*> out;
        EXPECT_TRUE(solver.Solve(&out));
        expansions = counted.toy.expansions;
        effects = counted.effects;
        return Values(out);
    };
    int64_t plainExpansions = 0;
    int64_t memoExpansions = 0;
    uint64_t plainEffects = 0;
    uint64_t memoEffects = 0;
    const std::vector<int> plain = run(false, plainExpansions, plainEffects);
    const std::vector<int> remembered = run(true, memoExpansions, memoEffects);
    EXPECT_EQ(plain, (std::vector<int>{0, 10, 20, 30, 40, 52, 62, 70, 80}));
    EXPECT_EQ(remembered, plain);
    EXPECT_EQ(memoEffects, plainEffects);
    EXPECT_LT(memoExpansions, plainExpansions);
    EXPECT_GT(plainExpansions, 0);
}

TEST(TreeSolverTest, CancelAndTheItemCapStopWithThePartialPath)
{
    Toy toy;
    toy.children = [](int level, int) { return Wall(level, 12, 4); };
    std::atomic<bool> cancel{true};
    {
        TreeSolver solver(20, ToyExpand, ToyFree, ToyCopy, &toy);
        solver.SetCancelFlag(&cancel);
        TList<void*> out;
        EXPECT_FALSE(solver.Solve(&out));
        EXPECT_TRUE(solver.Stopped());
        EXPECT_FALSE(solver.TimedOut());
        EXPECT_EQ(toy.expansions, 0);
        EXPECT_EQ(out.CountItems(), 0);
    }
    {
        TreeSolver solver(20, ToyExpand, ToyFree, ToyCopy, &toy);
        solver.SetLiveItemCap(10);
        TList<void*> out;
        EXPECT_FALSE(solver.Solve(&out));
        EXPECT_TRUE(solver.Stopped());
        EXPECT_EQ(Values(out), (std::vector<int>{0, 10})) << "stopped on entering level 2";
    }
    EXPECT_EQ(toy.live, 0);
}

TEST(RandomJumpTest, EqualsSteppingOneByOne)
{
    for (uint64_t steps : {0ull, 1ull, 256ull, 257ull, 1000ull, 65537ull, 1234567ull})
    {
        RandomState stepped = kGlobalRandomStart;
        for (uint64_t i = 0; i < steps; ++i)
            RandomStep(stepped);
        RandomState jumped = kGlobalRandomStart;
        RandomJump(jumped, steps);
        EXPECT_EQ(jumped, stepped) << steps;
    }
}
