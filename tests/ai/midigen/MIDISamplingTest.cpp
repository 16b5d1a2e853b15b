/*
 * Checks the way from raw model scores to a drawn token id: MaskedSoftmax turns scores into
 * probabilities under a mask, and SampleToken draws an id from such a list after optional top-k
 * and top-p filtering. The caller passes the random generator in, so a fixed seed makes the draws
 * repeatable. The last test compares a draw with a script's reply to pin down how generator
 * outputs become a fraction.
 */
#include "ai/midigen/MIDISampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "MIDIGenTestModels.h"

TEST(MaskedSoftmax, OnlyAllowedPositionsGetProbability)
{
    std::vector<float> values = {1.0f, 2.0f, 3.0f, 100.0f};
    // A mask value of 0.4 blocks its position, and the blocked 100 must not count as the largest
    // score: with 3 subtracted, the others become exp(-2), exp(-1) and 1.
    MaskedSoftmax(values, {1.0f, 1.0f, 1.0f, 0.4f});
    const float e1 = std::exp(-2.0f), e2 = std::exp(-1.0f), sum = e1 + e2 + 1.0f;
    EXPECT_FLOAT_EQ(values[0], e1 / sum);
    EXPECT_FLOAT_EQ(values[1], e2 / sum);
    EXPECT_FLOAT_EQ(values[2], 1.0f / sum);
    EXPECT_EQ(values[3], 0.0f);

    std::vector<float> none = {1.0f, 2.0f};
    // A mask value of 0.5 still blocks, so no position is left and the result is zeros instead of
    // a division by a zero sum.
    MaskedSoftmax(none, {0.0f, 0.5f});
    EXPECT_EQ(none, (std::vector<float>{0.0f, 0.0f}));
    // Huge logits do not overflow: the largest allowed one is subtracted first.
    std::vector<float> huge = {1000.0f, 1000.0f};
    MaskedSoftmax(huge, {1.0f, 1.0f});
    EXPECT_EQ(huge, (std::vector<float>{0.5f, 0.5f}));
}

// Which ids can come out of SampleToken under each filter setting: drawn often, every id seen is collected.
TEST(SampleToken, FiltersKeepTheRightIds)
{
    const std::vector<float> p = {0.05f, 0.5f, 0.0f, 0.3f, 0.15f};
    struct Case
    {
        const char* label;
        std::vector<float> probabilities;
        float topP;
        int32_t topK;
        std::set<int64_t> possible;
    };
    // Best first, the running sums of p are 0.5, 0.8, 0.95 and 1. For topP 0.7 the sum 0.5 falls
    // short and 0.8 crosses it, so ids 1 and 3 stay.
    const Case cases[] = {
        {"no filter", p, 0.0f, 0, {0, 1, 3, 4}},
        {"k 0 is off", p, 1.0f, 0, {0, 1, 3, 4}},
        {"k at the size is off", p, 1.0f, 5, {0, 1, 3, 4}},
        {"k above the size is off", p, 1.0f, 9, {0, 1, 3, 4}},
        {"k 1", p, 0.0f, 1, {1}},
        {"k 2", p, 0.0f, 2, {1, 3}},
        {"p 0 is off", p, 0.0f, 0, {0, 1, 3, 4}},
        {"p 1 is off", p, 1.0f, 0, {0, 1, 3, 4}},
        {"p above 1 is off", p, 1.5f, 0, {0, 1, 3, 4}},
        {"p 0.5 takes the id that reaches it", p, 0.5f, 0, {1}},
        {"p 0.7 takes the id that crosses it", p, 0.7f, 0, {1, 3}},
        {"p 0.98 with a best id of 0.99", {0.99f, 0.005f, 0.005f}, 0.98f, 0, {0}},
        {"k then p", p, 0.8f, 3, {1, 3}},
        {"all masked gives 0", {0.0f, 0.0f, 0.0f}, 0.9f, 2, {0}},
    };
    for (const Case& c : cases)
    {
        // Reseeding here keeps a case's draws independent of the cases before it.
        std::mt19937 rng(3);
        std::set<int64_t> seen;
        for (int i = 0; i < 2000; ++i)
            seen.insert(SampleToken(c.probabilities, c.topP, c.topK, rng));
        EXPECT_EQ(seen, c.possible) << c.label;
    }
}

TEST(SampleToken, TakesEachIdInProportion)
{
    std::mt19937 rng(11);
    std::vector<int> counts(3);
    for (int i = 0; i < 30000; ++i)
        ++counts[static_cast<size_t>(SampleToken({0.2f, 0.5f, 0.3f}, 0.0f, 0, rng))];
    // At 30000 draws the standard deviation of a share is below 0.003, so 0.015 leaves about five
    // of them.
    EXPECT_NEAR(counts[0] / 30000.0, 0.2, 0.015);
    EXPECT_NEAR(counts[1] / 30000.0, 0.5, 0.015);
    EXPECT_NEAR(counts[2] / 30000.0, 0.3, 0.015);
}

// The draw is built from two raw Mersenne Twister outputs, so Python's own twister on the same seed must
// agree on the fraction and on the id it picks.
TEST(SampleToken, DrawMatchesAFractionComputedFromRawTwisterOutputs)
{
    constexpr const char* kScript = "midigen_draw.py";
    for (uint32_t seed : {5489u, 2024u, 77u})
    {
        std::vector<float> p(1000);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<float>(i % 7 + 1);
        const float sum = std::accumulate(p.begin(), p.end(), 0.0f);
        for (float& v : p)
            v /= sum;
        nlohmann::json reply =
            midigen_test::RunModelScript(kScript, nlohmann::json{{"seed", seed}, {"p", p}}.dump());
        ASSERT_TRUE(reply.is_object()) << reply.dump();
        std::mt19937 rng(seed);
        EXPECT_EQ(SampleToken(p, 0.0f, 0, rng), reply["id"].get<int64_t>()) << seed;
        std::mt19937 raw(seed);
        const uint64_t a = raw(), b = raw();
        // The second output gives the high 32 bits and the first its top 21, together a 53-bit
        // integer scaled into [0, 1).
        EXPECT_EQ(static_cast<double>((b << 21) + (a >> 11)) * 0x1.0p-53, reply["u"].get<double>()) << seed;
        // Exactly two outputs were taken.
        EXPECT_EQ(rng(), raw()) << seed;
    }
}
