#include "generate/generators/WeightWalk.h"

#include "generate/generators/RhythmLabModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace weight_walk_test
{
namespace
{
bool Heavy(float weight)
{
    return !(weight < 1.0f);
}

bool Every(float)
{
    return true;
}

// The walk as the draw describes it: from the front, one float addition per walked hit.
int PlainFirstAbove(const std::vector<float>& weights, bool (*walked)(float), float threshold)
{
    float sum = 0.0f;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        if (!walked(weights[i])) continue;
        sum += weights[i];
        if (sum > threshold) return static_cast<int>(i);
    }
    return -1;
}

// The running sums of the plain walk, to aim thresholds at them and just beside them.
std::vector<float> PlainSums(const std::vector<float>& weights, bool (*walked)(float))
{
    std::vector<float> sums;
    float sum = 0.0f;
    for (const float weight : weights)
    {
        if (walked(weight)) sum += weight;
        sums.push_back(sum);
    }
    return sums;
}

std::vector<float> Pick(std::mt19937& random, size_t count, const std::vector<float>& values)
{
    std::uniform_int_distribution<size_t> index(0, values.size() - 1);
    std::vector<float> weights(count);
    for (float& weight : weights)
        weight = values[index(random)];
    return weights;
}

std::vector<float> Uniform(std::mt19937& random, size_t count, float low, float high, float zeros)
{
    std::uniform_real_distribution<float> value(low, high);
    std::bernoulli_distribution zero(zeros);
    std::vector<float> weights(count);
    for (float& weight : weights)
        weight = zero(random) ? 0.0f : value(random);
    return weights;
}
} // namespace

// Every hit the walk finds, through a whole draw of the pattern (each found hit cleared before the next
// search), is the plain walk's, for thresholds drawn as the Rhythm Lab draws them and aimed at the running
// sums themselves, where one rounding decides.
TEST(WeightWalk, FindsThePlainWalksHitThroughAWholeDraw)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 random(20270101);
    struct Case
    {
        const char* label;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {"preset and dropped-phrase weights", Pick(random, 3000, {0.01f, 0.2f, 0.5f, 0.8f, 0.9f, 1.0f})},
        {"short binary fractions, many halfway between two grid steps",
         Pick(random, 2000, {0.5f, 0.25f, 0.125f, 0.75f, 1.0f, 1.5f, 2.0f, 0.0f})},
        {"any weight below 1, a third of them 0", Uniform(random, 2500, 0.0f, 1.0f, 0.33f)},
        {"heavy weights beside light ones", Uniform(random, 2000, 0.0f, 3.0f, 0.1f)},
        {"weights of far apart sizes", Pick(random, 1500, {1e-6f, 3e-4f, 0.01f, 7.0f, 1000.0f, 0.0f})},
        {"sums passing more powers of two than the walk keeps levels for",
         [&]
         {
             std::vector<float> w;
             for (int e = -100; e < 20; ++e)
                 w.push_back(std::ldexp(1.0f, e));
             const std::vector<float> rest = Uniform(random, 400, 0.0f, 1.0f, 0.1f);
             w.insert(w.end(), rest.begin(), rest.end());
             return w;
         }()},
        {"weights near the top of the float range", Pick(random, 800, {3e19f, 1.9e30f, 7e33f, 0.01f, 1.0f})},
        {"a few hits: the plain walk", Uniform(random, 40, 0.0f, 2.0f, 0.2f)},
        {"a negative weight: the plain walk",
         [&]
         {
             std::vector<float> w = Uniform(random, 600, 0.0f, 1.5f, 0.0f);
             w[300] = -0.4f;
             return w;
         }()},
        {"weights that are not numbers or not finite: the plain walk",
         [&]
         {
             std::vector<float> w = Uniform(random, 600, 0.0f, 1.5f, 0.0f);
             w[100] = nan;
             w[400] = inf;
             return w;
         }()},
        {"a weight below the smallest normal float among ordinary ones",
         [&]
         {
             std::vector<float> w = Uniform(random, 600, 0.0f, 1.0f, 0.0f);
             w[10] = 1e-40f;
             return w;
         }()},
        {"weights below the smallest normal float, whose sums pass into the normal range",
         [&]
         {
             const float tiny = std::numeric_limits<float>::denorm_min();
             std::vector<float> w = Pick(random, 1500, {tiny, 3 * tiny, 1e-40f, 1e-39f, 0.0f});
             const std::vector<float> normal = Pick(random, 500, {1e-38f, 3e-37f, 0.01f, 0.7f});
             w.insert(w.end(), normal.begin(), normal.end());
             return w;
         }()},
        {"weights below the smallest normal float alone",
         Pick(random, 700, {std::numeric_limits<float>::denorm_min(), 5e-44f, 2e-42f, 0.0f})},
    };
    std::uniform_real_distribution<float> draw(0.0f, 1.0f);
    for (const Case& c : cases)
    {
        for (bool (*walked)(float) : {&Every, &Heavy})
        {
            const char* walk = walked == &Every ? "every hit" : "heavy hits";
            std::vector<float> plain = c.weights;
            WeightWalk fast(c.weights, walked);
            float total = 0.0f;
            for (const float weight : plain)
                if (walked(weight)) total += weight;
            for (size_t round = 0; round <= plain.size(); ++round)
            {
                const std::vector<float> sums = PlainSums(plain, walked);
                const float aimed = sums[round * 7919 % sums.size()];
                const float thresholds[] = {draw(random) * total,
                                            aimed,
                                            std::nextafter(aimed, 0.0f),
                                            std::nextafter(aimed, inf),
                                            -1.0f,
                                            nan,
                                            total * 2.0f};
                int found = -1;
                for (const float threshold : thresholds)
                {
                    const int expected = PlainFirstAbove(plain, walked, threshold);
                    const int got = fast.FirstAbove(threshold);
                    ASSERT_EQ(got, expected)
                        << c.label << ", " << walk << ", round " << round << ", threshold " << threshold;
                    if (found < 0) found = got;
                }
                if (found < 0) break;
                total -= plain[static_cast<size_t>(found)];
                plain[static_cast<size_t>(found)] = 0.0f;
                fast.Clear(found);
                ASSERT_EQ(fast.Weight(found), 0.0f);
            }
        }
    }
}

namespace
{
using Drawn = std::vector<std::pair<int16_t, float>>; // (the hit's mark, its weight when drawn)

// The Rhythm Lab's draw over a combined pattern as the plain walks make it, in the order the hits are drawn.
Drawn PlainDraw(PhraseNoteList pattern, int noteCount, RandomState state)
{
    Drawn taken;
    const int k = pattern.CountEvents();
    int draws = noteCount > 0 ? std::min(noteCount, k) : k;
    auto take = [&](PhraseNoteEvent& hit)
    {
        taken.emplace_back(hit.note_fixed, hit.expr);
        hit.expr = 0.0f;
    };
    if (pattern.EventAt(0).expr >= 1.0f)
    {
        take(pattern.EventAt(0));
        --draws;
    }
    float heavy = 0.0f;
    float light = 0.0f;
    for (const PhraseNoteEvent& hit : pattern.events)
        (hit.expr >= 1.0f ? heavy : light) += hit.expr;
    while (draws > 0)
    {
        const float u = RandomDouble(&state);
        const bool fromHeavy = heavy > 0.0f;
        PhraseNoteEvent* chosen = nullptr;
        float running = 0.0f;
        for (PhraseNoteEvent& hit : pattern.events)
        {
            if (fromHeavy && hit.expr < 1.0f) continue;
            running += hit.expr;
            if (running > u * (fromHeavy ? heavy : light))
            {
                chosen = &hit;
                break;
            }
        }
        if (chosen == nullptr) break;
        (fromHeavy ? heavy : light) -= chosen->expr;
        take(*chosen);
        if (light < 0.0f || draws == 1) break;
        --draws;
    }
    return taken;
}
} // namespace

// A long custom pattern with many hits to a tick renders the hits and weights of the plain walks, in their
// order: hits drawn for one tick keep the order they were drawn in through the result's stable sort.
TEST(WeightWalk, RhythmLabRendersWhatThePlainWalksDraw)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> weight(0.0f, 1.2f);
    struct Case
    {
        int noteCount;
        float expectedness;
    };
    for (const Case c : {Case{0, 0.5f}, Case{0, 0.9f}, Case{700, 0.1f}, Case{0, 0.3f}, Case{3, 0.5f}})
    {
        SuperRhythm model;
        model.SetLength(4096);
        PhraseNoteList pattern(PhraseNoteList::kEmpty);
        pattern.length = 4096;
        for (int i = 0; i < 1200; ++i)
        {
            PhraseNoteEvent& hit = pattern.AddEvent();
            hit.start = (i * 37) % 4096 / 64 * 64; // about nineteen hits to a tick
            hit.length = 100;
            hit.expr = i % 5 == 0 ? 0.5f : weight(random);
            hit.note_fixed = static_cast<int16_t>(i);
        }
        model.SetCustomPattern(0, pattern, 0);
        model.note_count = c.noteCount;
        model.expectedness = c.expectedness;
        model.random_state = RandomState{0x1234567890ABCDEFull, 0x0FEDCBA987654321ull};

        PhraseNoteList combined(PhraseNoteList::kEmpty);
        model.Combine(combined, true);
        // The combined pattern is the layer in a stable order by start.
        std::vector<int16_t> marks;
        for (const PhraseNoteEvent& hit : combined.events)
            marks.push_back(hit.note_fixed);
        std::vector<PhraseNoteEvent> byStart(pattern.events.begin(), pattern.events.end());
        std::stable_sort(byStart.begin(), byStart.end(),
                         [](const PhraseNoteEvent& a, const PhraseNoteEvent& b)
                         { return a.start < b.start; });
        std::vector<int16_t> expectedMarks;
        for (const PhraseNoteEvent& hit : byStart)
            expectedMarks.push_back(hit.note_fixed);
        ASSERT_EQ(marks, expectedMarks);
        std::vector<int32_t> startOf(1200);
        for (const PhraseNoteEvent& hit : combined.events)
            startOf[static_cast<size_t>(hit.note_fixed)] = hit.start;
        Drawn expected = PlainDraw(combined, c.noteCount, model.random_state);
        ASSERT_GT(expected.size(), 2u);
        std::stable_sort(
            expected.begin(), expected.end(),
            [&](const auto& a, const auto& b)
            { return startOf[static_cast<size_t>(a.first)] < startOf[static_cast<size_t>(b.first)]; });

        PhraseNoteList out;
        model.Render(out);
        Drawn rendered;
        for (const PhraseNoteEvent& hit : out.events)
            rendered.emplace_back(hit.note_fixed, hit.expr);
        EXPECT_EQ(rendered, expected) << "note count " << c.noteCount << ", expectedness " << c.expectedness;
    }
}
} // namespace weight_walk_test
