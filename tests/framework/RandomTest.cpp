#include "framework/PRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// Expected values below were computed once with an independent Python model of the generator (step, both
// fractions, the index rule and the seed mix) and pasted here; they are not derived from this code.

namespace
{

// Tests that touch the global state put it back, so the order of tests does not matter.
class Random : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fSaved = GetGlobalRandomState();
        SetGlobalRandomState(kGlobalRandomStart);
    }
    void TearDown() override { SetGlobalRandomState(fSaved); }

private:
    RandomState fSaved;
};

struct GlobalDraw
{
    uint64_t output;
    float fraction31;
    float fraction15;
    int32_t indexOf7; // the global 15-bit pick among 7
};

// The first six steps of a fresh process.
constexpr GlobalDraw kGlobalDraws[] = {
    {0x396BDD73C16B6AECull, 0x1.cb5eecp-2f, 0x1.75ccp-1f, 5},
    {0xA5D7EF9A15CB79B9ull, 0x1.2ebf7cp-2f, 0x1.be68p-1f, 6},
    {0x80E773E093280263ull, 0x1.cee7c0p-8f, 0x1.cf80p-1f, 6},
    {0x817AB9B506D9FBC8ull, 0x1.7ab9b4p-7f, 0x1.cda8p-2f, 3},
    {0x66E845FEBD6A3443ull, 0x1.9ba118p-1f, 0x1.17f8p-1f, 3},
    {0x8900969588AFBFD3ull, 0x1.2012d2p-4f, 0x1.6950p-3f, 1},
};

RandomState Advanced(RandomState state, int steps)
{
    for (int i = 0; i < steps; ++i)
        RandomStep(state);
    return state;
}

TEST_F(Random, FirstGlobalDrawIsTheSumOfTheStartWords)
{
    EXPECT_EQ(kGlobalDraws[0].output, kGlobalRandomStart.s0 + kGlobalRandomStart.s1);
    RandomState copy = GetGlobalRandomState();
    EXPECT_EQ(RandomStep(copy), 0x396BDD73C16B6AECull);
    EXPECT_EQ(copy, (RandomState{0xD86A9E12E8C76B52ull, 0xCD6D51872D040E67ull}));
    EXPECT_EQ(Advanced(kGlobalRandomStart, 6), (RandomState{0xB40BB9EC6484E4FDull, 0xE5F7F5711FC2C80Cull}));
}

TEST_F(Random, GlobalDrawsFollowTheSequence)
{
    for (const GlobalDraw& draw : kGlobalDraws)
        EXPECT_EQ(RandomDouble(nullptr), draw.fraction31) << std::hex << draw.output;

    SetGlobalRandomState(kGlobalRandomStart);
    for (const GlobalDraw& draw : kGlobalDraws)
        EXPECT_EQ(RandomGlobalFraction15(), draw.fraction15) << std::hex << draw.output;

    SetGlobalRandomState(kGlobalRandomStart);
    for (const GlobalDraw& draw : kGlobalDraws)
        EXPECT_EQ(RandomIndex(7, nullptr), draw.indexOf7) << std::hex << draw.output;
}

TEST_F(Random, SavingAndRestoringTheGlobalStateRepeatsDraws)
{
    RandomDouble(nullptr);
    const RandomState saved = GetGlobalRandomState();
    const float a = RandomDouble(nullptr);
    const int32_t b = RandomIndex(1000, nullptr);
    SetGlobalRandomState(saved);
    EXPECT_EQ(RandomDouble(nullptr), a);
    EXPECT_EQ(RandomIndex(1000, nullptr), b);
}

struct OwnDraw
{
    uint64_t output;
    float fraction31;
};

TEST_F(Random, OwnStatesFollowTheSequenceAndLeaveTheGlobalStateAlone)
{
    struct Case
    {
        const char* label;
        RandomState start;
        OwnDraw draws[6];
        int32_t indexOf10[6]; // picks among 10 from the same start
    };
    const Case cases[] = {
        {"small words",
         {1, 2},
         {{0x0000000000000003ull, 0.0f},
          {0x0000006001030003ull, 0x1.8p-25f},
          {0x20C102C302000C03ull, 0x1.060816p-2f},
          {0x810180670D23AD61ull, 0x1.018068p-7f},
          {0x26D13A4941333A42ull, 0x1.3689d2p-2f},
          {0x538A501C02F58B2Eull, 0x1.4e294p-1f}},
         {0, 0, 2, 0, 3, 6}},
        // The first output is all ones: a fraction of exactly 1.0, picking the last index.
        {"mixed words",
         {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull},
         {{0xFFFFFFFFFFFFFFFFull, 1.0f},
          {0x6789ABCDEF01DCB9ull, 0x1.9e26bp-1f},
          {0x216FADC398A73130ull, 0x1.0b7d6ep-2f},
          {0x060B0BA313A13C59ull, 0x1.82c2e8p-5f},
          {0x4920437D8300EA80ull, 0x1.24810ep-1f},
          {0x2FB0D5BA5CAFCC5Aull, 0x1.7d86aep-2f}},
         {9, 8, 2, 0, 5, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        RandomState steps = c.start;
        RandomState doubles = c.start;
        RandomState picks = c.start;
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(RandomStep(steps), c.draws[i].output) << i;
            EXPECT_EQ(RandomDouble(&doubles), c.draws[i].fraction31) << i;
            EXPECT_EQ(RandomIndex(10, &picks), c.indexOf10[i]) << i;
        }
        EXPECT_EQ(doubles, steps);
        EXPECT_EQ(picks, steps);
    }
    EXPECT_EQ(GetGlobalRandomState(), kGlobalRandomStart);
}

TEST(RandomFraction, TakesTheDocumentedBits)
{
    // 15 bits: 32 to 46.
    EXPECT_EQ(RandomFraction15(0xFFFF8000FFFFFFFFull), 0.0f);
    EXPECT_EQ(RandomFraction15(uint64_t{1} << 46), 0.5f);
    EXPECT_EQ(RandomFraction15(0x00007FFF00000000ull), 32767.0f / 32768.0f);
    // 31 bits: 32 to 62; bit 63 and the low word do not count.
    EXPECT_EQ(RandomFraction31(0x80000000FFFFFFFFull), 0.0f);
    EXPECT_EQ(RandomFraction31(uint64_t{1} << 62), 0.5f);
    // Rounding to float: the 64 largest values give exactly 1.0, the next one below does not.
    EXPECT_EQ(RandomFraction31(0x7FFFFFFFull << 32), 1.0f);
    EXPECT_EQ(RandomFraction31(0x7FFFFFC0ull << 32), 1.0f);
    EXPECT_EQ(RandomFraction31(0x7FFFFFBFull << 32), 0x1.fffffep-1f);
}

TEST(RandomFraction, PicksAnIndex)
{
    struct Case
    {
        int32_t count;
        float fraction;
        int32_t index;
    };
    const Case cases[] = {
        {1000, 0.9995f, 999}, {1000, 0.5f, 500},
        {1000, 0.999f, 999}, // not above the cut: 1000 * 0.999f rounds to 999 in single precision
        {7, 0.999f, 6},       {10, 0.8999f, 8},
        {10, 1.0f, 9},        {10, 0.0f, 0},
        {10, -0.5f, 0},       {10, std::numeric_limits<float>::quiet_NaN(), 0},
        {1, 0.5f, 0},         {0, 0.5f, 0},
        {0, 1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RandomIndexFromFraction(c.count, c.fraction), c.index) << c.count << " " << c.fraction;
}

TEST_F(Random, SeedMixesTwoGlobalStepsWithTheTime)
{
    constexpr int64_t kMicros = 13350000000123456;
    RandomState first;
    EXPECT_EQ(RandomSeedAt(&first, kMicros), 0x5FF8BEFE71D384E5ull);
    EXPECT_EQ(first, (RandomState{0x79DE0D4C9A9ADC2Cull, 0x5FF8BEFE71D384E5ull}));
    EXPECT_EQ(GetGlobalRandomState(), (RandomState{0xC87ACD3DF22E0FABull, 0xB86CA6A2A0F9F2B8ull}));

    // Same microsecond: the global state has moved on, so the state differs.
    RandomState second;
    RandomSeedAt(&second, kMicros);
    EXPECT_EQ(second, (RandomState{0xC159A3B96C5773A3ull, 0x83171F86349E9E6Bull}));

    // Distinct bytes show the byte reversal (0x0807060504030201).
    SetGlobalRandomState(kGlobalRandomStart);
    RandomState reversed;
    RandomSeedAt(&reversed, 0x0102030405060708);
    EXPECT_EQ(reversed, (RandomState{0x4274E67CCA7473F5ull, 0xF053DC1BE442EFAFull}));
}

TEST_F(Random, SeedFromTheClockAdvancesTheGlobalStateTwoSteps)
{
    RandomState a;
    RandomState b;
    const uint64_t second = RandomSeed(&a);
    EXPECT_EQ(second, a.s1);
    RandomSeed(&b);
    EXPECT_NE(a, b);
    EXPECT_EQ(GetGlobalRandomState(), Advanced(kGlobalRandomStart, 4));

    EXPECT_EQ(RandomSeed(nullptr), 0u);
    EXPECT_EQ(GetGlobalRandomState(), Advanced(kGlobalRandomStart, 4));
}

TEST_F(Random, ArrayPicks)
{
    const TArray<float> values{10.0f, 20.0f, 30.0f, 40.0f, 50.0f};
    const float expected[] = {40.0f, 50.0f, 50.0f, 30.0f, 30.0f, 10.0f};
    for (float e : expected)
        EXPECT_EQ(GetRandom(values), e);

    SetGlobalRandomState(kGlobalRandomStart);
    for (const GlobalDraw& draw : kGlobalDraws)
        EXPECT_EQ(RandomIndex(TArray<int>{1, 2, 3, 4, 5, 6, 7}, nullptr), draw.indexOf7);

    RandomState own{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
    EXPECT_EQ(RandomIndex(values, &own), 4); // the 1.0 draw
}

TEST_F(Random, EmptyArraysGiveIndexZeroAndStillDraw)
{
    const TArray<float> empty;
    EXPECT_EQ(RandomIndex(empty, nullptr), 0);
    EXPECT_EQ(GetRandom(empty), 0.0f);
    EXPECT_EQ(GetGlobalRandomState(), Advanced(kGlobalRandomStart, 2));

    // The all-ones draw would pick count - 1 = -1 without the guard.
    RandomState own{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
    EXPECT_EQ(RandomIndex(empty, &own), 0);
    EXPECT_EQ(own, Advanced({0x0123456789ABCDEFull, 0xFEDCBA9876543210ull}, 1));
}

TEST_F(Random, ConcurrentGlobalDrawsLoseNoStep)
{
    constexpr int kThreads = 8;
    constexpr int kDraws = 5000;
    constexpr int64_t kTime = 42; // one fixed time: only the global steps make seeds differ
    std::vector<std::thread> threads;
    std::vector<std::vector<RandomState>> seeds(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &seeds]
            {
                for (int i = 0; i < kDraws; ++i)
                {
                    RandomDouble(nullptr);
                    RandomIndex(10, nullptr);
                    RandomState s;
                    RandomSeedAt(&s, kTime);
                    seeds[t].push_back(s);
                }
            });
    for (std::thread& thread : threads)
        thread.join();

    // Every draw was one whole step: 4 per round (one, one, two for the seed).
    constexpr int kSteps = kThreads * kDraws * 4;
    EXPECT_EQ(GetGlobalRandomState(), Advanced(kGlobalRandomStart, kSteps));

    // Each seed took two neighbouring steps of the global sequence: no other thread's draw came between them.
    std::unordered_map<uint64_t, int> stepOf;
    RandomState global = kGlobalRandomStart;
    for (int i = 0; i < kSteps; ++i)
        stepOf.emplace(RandomStep(global), i);
    const uint64_t t = static_cast<uint64_t>(kTime);
    const uint64_t mix = 0x2A00000000000000ull; // the time's bytes reversed
    int split = 0;
    std::set<std::pair<uint64_t, uint64_t>> distinct;
    for (const auto& perThread : seeds)
        for (const RandomState& seed : perThread)
        {
            distinct.emplace(seed.s0, seed.s1);
            const auto first = stepOf.find(seed.s0 - mix - t);
            const auto second = stepOf.find(seed.s1 - mix - seed.s0);
            if (first == stepOf.end() || second == stepOf.end() || second->second != first->second + 1)
                ++split;
        }
    EXPECT_EQ(split, 0) << "seeds whose two steps were not taken together";
    EXPECT_EQ(distinct.size(), size_t{kThreads * kDraws});
}

} // namespace
