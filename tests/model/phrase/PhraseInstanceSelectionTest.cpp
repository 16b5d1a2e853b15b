#include "model/phrase/NoteSelection.h"
#include "model/phrase/PhraseInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace phrase_instance_selection_test
{

namespace
{
namespace ns = note_selection;

struct Written
{
    int32_t start;
    int32_t start_offset;
    int32_t length;
};

// Two notes together on the downbeat, notes moved off their grid positions by 3 ticks (at 256, 640, 1024),
// one exactly at 512, three of the shortest length and one longest.
const std::vector<Written> kFixture{
    {0, 0, 256}, {0, 0, 128}, {259, 3, 128}, {512, 0, 64}, {643, 3, 64}, {768, 0, 512}, {1027, 3, 64},
};

std::unique_ptr<PhraseInstance> InstanceOf(const std::vector<Written>& notes, int32_t position = 0)
{
    auto instance = std::make_unique<PhraseInstance>();
    instance->start = position;
    instance->rendered_notes.length = 2048;
    for (const Written& w : notes)
    {
        PhraseNoteEvent event(w.start, w.length, 60, 100);
        event.start_offset = w.start_offset;
        instance->rendered_notes.AddEvent(event);
    }
    return instance;
}

std::vector<int> Select(const PhraseInstance& instance, int kind, int value, bool absolute = false,
                        RandomState* state = nullptr)
{
    TArray<int> indices;
    indices.Add(-7); // the selector appends behind what is there
    const int appended = instance.SelectNotes(kind, value, indices, absolute, state);
    EXPECT_EQ(appended, indices.CountItems() - 1);
    EXPECT_EQ(indices.begin()[0], -7);
    return {indices.begin() + 1, indices.end()};
}

struct SelectionCase
{
    int kind;
    int value;
    bool absolute;
    std::vector<int> chosen;
};

TEST(PhraseInstanceSelectionTest, KindsChooseTheseIndices)
{
    const auto at0 = InstanceOf(kFixture);
    const auto at256 = InstanceOf(kFixture, 256);
    const SelectionCase cases[] = {
        {ns::kAll, 0, false, {0, 1, 2, 3, 4, 5, 6}},
        {ns::kNthNote, 0, false, {0}},
        {ns::kNthNote, -1, false, {6}},
        {ns::kNthNote, -7, false, {0}},
        {ns::kNthNote, -8, false, {}},
        {ns::kNthNote, 7, false, {}},
        {ns::kNthEvent, 0, false, {0, 1}},
        {ns::kNthEvent, 1, false, {2}},
        {ns::kNthEvent, -1, false, {6}},
        {ns::kNthEvent, -6, false, {0, 1}},
        {ns::kNthEvent, 6, false, {}},
        {ns::kNthEvent, -7, false, {}},
        // The note exactly at 512 is neither before nor after time 2.
        {ns::kBeforeTime, 2, false, {0, 1, 2}},
        {ns::kAfterTime, 2, false, {4, 5, 6}},
        // Even beats test the start, odd beats the grid position: 1027 is no longer even, 259 still odd.
        {ns::kEvenBeats, 0, false, {0, 1, 3}},
        {ns::kOddBeats, 0, false, {2, 5}},
        {ns::kEvenBeats, 0, true, {5}},
        {ns::kOddBeats, 0, true, {0, 1, 3, 6}},
        {ns::kShortest, 0, false, {3}},
        {ns::kLongest, 0, false, {5}},
        {ns::kAllShortest, 0, false, {3, 4, 6}},
        {ns::kAllLongest, 0, false, {5}},
        {ns::kOnWholeBeats, 0, false, {0, 1, 2, 3, 5, 6}},
        {ns::kBetweenBeats, 0, false, {4}},
        {ns::kShorterThan, 128, false, {3, 4, 6}},
        {ns::kShorterThan, 0, false, {}},
        {ns::kShortestAtSameStart, 0, false, {1}},
        {ns::kRandomNotes, 0, false, {}},
        {ns::kRandomEvents, -1, false, {}},
        {17, 1, false, {}},
        {-1, 1, false, {}},
    };
    for (const SelectionCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << c.kind << " value " << c.value << " absolute " << c.absolute);
        EXPECT_EQ(Select(c.absolute ? *at256 : *at0, c.kind, c.value, c.absolute), c.chosen);
    }
}

TEST(PhraseInstanceSelectionTest, ExtremeLengthSearchesStartFromFixedBounds)
{
    // Longer than the shortest search's start: nothing is the shortest, and "Shortest note" falls back to
    // the first note. Negative lengths are never the longest.
    const auto huge = InstanceOf({{0, 0, 20'000'000}, {256, 0, 30'000'000}});
    EXPECT_EQ(Select(*huge, ns::kAllShortest, 0), std::vector<int>{});
    EXPECT_EQ(Select(*huge, ns::kShortest, 0), std::vector<int>{0});
    const auto negative = InstanceOf({{0, 0, -5}, {256, 0, -1}});
    EXPECT_EQ(Select(*negative, ns::kAllLongest, 0), std::vector<int>{});
    EXPECT_EQ(Select(*negative, ns::kLongest, 0), std::vector<int>{0});

    // Runs of equal starts: the first of the minimal length in each run of two or more.
    const auto chords =
        InstanceOf({{0, 0, 256}, {0, 0, 128}, {0, 0, 128}, {256, 0, 64}, {512, 0, 64}, {512, 0, 32}});
    EXPECT_EQ(Select(*chords, ns::kShortestAtSameStart, 0), (std::vector<int>{1, 5}));

    const auto empty = InstanceOf({});
    for (int kind = 0; kind <= 16; ++kind)
        EXPECT_EQ(Select(*empty, kind, 1), std::vector<int>{}) << kind;
}

// The draws written out again: 31 bits of the sum, the single pick's 0.99 cut-off, the shuffle's exchanges.
float Draw(RandomState& state)
{
    return static_cast<float>(static_cast<double>((RandomStep(state) >> 32) & 0x7FFFFFFFu) / 2147483648.0);
}

std::vector<int> ShuffledOrder(int n, RandomState& state)
{
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    for (int i = 0; i < n; ++i)
    {
        const float r = Draw(state);
        int e = r > 0.999f ? n - 1 : static_cast<int>(static_cast<float>(n) * r);
        if (e == i) e = i < n - 1 ? i + 1 : i - 1;
        std::swap(order[i], order[e]);
    }
    return order;
}

TEST(PhraseInstanceSelectionTest, RandomKindsFollowTheStateDraws)
{
    const auto owned = InstanceOf(kFixture);
    const PhraseInstance& instance = *owned;
    for (uint64_t seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE(seed);
        const RandomState start{seed * 0x9E3779B97F4A7C15ull, seed};

        RandomState state = start;
        RandomState reference = start;
        const float r = Draw(reference);
        const int single = r > 0.99f ? 6 : static_cast<int>(7 * r);
        EXPECT_EQ(Select(instance, ns::kRandomNotes, 1, false, &state), std::vector<int>{single});
        EXPECT_EQ(state, reference);

        state = start;
        reference = start;
        std::vector<int> order = ShuffledOrder(7, reference);
        order.resize(3);
        const std::vector<int> three = Select(instance, ns::kRandomNotes, 3, false, &state);
        EXPECT_EQ(three, order);
        EXPECT_EQ(std::set<int>(three.begin(), three.end()).size(), 3u);
        // More than there are: every note once.
        state = start;
        const std::vector<int> all = Select(instance, ns::kRandomNotes, 50, false, &state);
        EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 7u);

        // Random times: whole events (the two notes on the downbeat come together), in shuffled order.
        state = start;
        reference = start;
        const std::vector<int> events = ShuffledOrder(6, reference);
        std::vector<int> expected;
        for (int k = 0; k < 2; ++k)
        {
            if (events[k] == 0)
                expected.insert(expected.end(), {0, 1});
            else
                expected.push_back(events[k] + 1);
        }
        EXPECT_EQ(Select(instance, ns::kRandomEvents, 2, false, &state), expected);
    }

    // Two notes are exchanged without a draw.
    const auto two = InstanceOf({{0, 0, 128}, {256, 0, 128}});
    RandomState state{1234, 5678};
    const RandomState before = state;
    EXPECT_EQ(Select(*two, ns::kRandomNotes, 2, false, &state), (std::vector<int>{1, 0}));
    EXPECT_EQ(state, before);
}
} // namespace
} // namespace phrase_instance_selection_test
