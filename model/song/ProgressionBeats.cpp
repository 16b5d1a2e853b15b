#include "model/song/ProgressionBeats.h"

#include "framework/PRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMaxRounds = 10000;
constexpr float kLowestStart = 100.0f;
constexpr float kLowestTaken = 1000.0f;
constexpr float kHighestStart = -100.0f;
constexpr float kHighestTaken = -1000.0f;

// One 15-bit draw v of the global state, as v × 32769 / 2^30: just below 1 at most.
double Draw()
{
    const auto v = static_cast<int32_t>(RandomGlobalFraction15() * 32768.0f);
    return static_cast<double>(v) * 32769.0 / 1073741824.0;
}

bool Coin()
{
    return Draw() >= 0.5;
}

// Picks among the chords not picked yet the one with the lowest (or highest) weight, ties at random, and
// marks it picked. 0 once every chord has been picked.
class WeightPicker
{
public:
    explicit WeightPicker(std::span<const float> weights) : fWeights(weights.begin(), weights.end()) {}

    int Lowest()
    {
        return Pick(kLowestStart, kLowestTaken, [](float a, float b) { return a < b; });
    }
    int Highest()
    {
        return Pick(kHighestStart, kHighestTaken, [](float a, float b) { return a > b; });
    }

private:
    template <typename Better> int Pick(float best, float taken, Better better)
    {
        std::vector<int> gathered;
        for (int i = 0; i < static_cast<int>(fWeights.size()); ++i)
        {
            const float w = fWeights[static_cast<size_t>(i)];
            if (better(w, best))
            {
                best = w;
                gathered.assign(1, i);
            }
            else if (w == best)
                gathered.push_back(i);
        }
        if (gathered.empty()) return 0;
        const int count = static_cast<int>(gathered.size());
        const int choice = std::min(static_cast<int>(std::floor(Draw() * count)), count - 1);
        const int index = gathered[static_cast<size_t>(choice)];
        fWeights[static_cast<size_t>(index)] = taken;
        return index;
    }

    std::vector<float> fWeights;
};

// The smallest unit × 2^k whose double count of chords exceeds the beats.
int64_t SmallestUnitAbove(int64_t unit, int64_t chords, int64_t beats)
{
    int64_t p = unit;
    while (p * 2 * chords <= beats)
        p *= 2;
    return p;
}

// Every chord gets p; the rest goes p at a time to the most consonant chords.
void Grow(std::vector<int32_t>& len, WeightPicker& picker, int64_t p, int64_t beats)
{
    const auto n = static_cast<int64_t>(len.size());
    std::fill(len.begin(), len.end(), static_cast<int32_t>(p));
    for (int64_t rest = beats - n * p; rest > 0; rest -= p)
        len[static_cast<size_t>(picker.Highest())] += static_cast<int32_t>(p);
}

// A chord that can give up `amount` beats: below `from` first (nearest first), then above it.
int FindDonor(const std::vector<int32_t>& len, int from, int32_t amount)
{
    const int n = static_cast<int>(len.size());
    if (from > 0)
    {
        for (int k = from - 1; k >= 0; --k)
            if (len[static_cast<size_t>(k)] > amount) return k;
    }
    for (int k = from + 1; k < n; ++k)
        if (len[static_cast<size_t>(k)] > amount) return k;
    return -1;
}

// Numerator 4: pairs of whole units become two halves, or a beat and the rest.
void ShrinkFour(BeatDistribution& d, WeightPicker& picker, int64_t p, int64_t beats)
{
    std::vector<int32_t>& len = d.beats;
    const auto u = static_cast<int32_t>(2 * p);
    std::fill(len.begin(), len.end(), u);
    int64_t excess = static_cast<int64_t>(len.size()) * u - beats;
    for (int round = 0; round < kMaxRounds && excess >= 1; ++round)
    {
        const int i = picker.Lowest();
        if (len[static_cast<size_t>(i)] < u) continue;
        const int j = i == 0 ? 1 : i - 1;
        if (len[static_cast<size_t>(j)] < u) continue;
        if (u == 2)
            len[static_cast<size_t>(i)] = len[static_cast<size_t>(j)] = 1;
        else if (Coin())
            len[static_cast<size_t>(i)] = len[static_cast<size_t>(j)] = static_cast<int32_t>(p);
        else
        {
            len[static_cast<size_t>(i)] = 1;
            len[static_cast<size_t>(j)] = u - 1;
        }
        excess -= u;
    }
    d.remaining = static_cast<int32_t>(std::max<int64_t>(excess, 0));
}

// Numerator 3 and the others: every chord starts with s beats, pairs are split into halves (the earlier of
// a pair of three-beat chords keeps two), single chords lend to a neighbour.
void ShrinkOther(BeatDistribution& d, WeightPicker& picker, int numerator, int32_t s, int64_t beats)
{
    std::vector<int32_t>& len = d.beats;
    std::fill(len.begin(), len.end(), s);
    int64_t excess = static_cast<int64_t>(len.size()) * s - beats;
    const int64_t r = excess % numerator;
    if (r > 0)
    {
        len.back() -= static_cast<int32_t>(r);
        excess -= r;
    }
    const int32_t h = s / 2;
    const int32_t k = s - h;
    for (int round = 0; round < kMaxRounds && excess >= 1; ++round)
    {
        const int i = picker.Lowest();
        if (len[static_cast<size_t>(i)] < s) continue;
        const int j = i == 0 ? 1 : i - 1;
        if (len[static_cast<size_t>(j)] >= s)
        {
            if (s % 2 == 0)
                len[static_cast<size_t>(i)] = len[static_cast<size_t>(j)] = h;
            else if (numerator == 3 && i > 0)
            {
                len[static_cast<size_t>(j)] = k; // the earlier chord of the pair keeps the longer part
                len[static_cast<size_t>(i)] = h;
            }
            else
            {
                len[static_cast<size_t>(i)] = k;
                len[static_cast<size_t>(j)] = h;
            }
            excess -= s;
            continue;
        }
        const int32_t m = s % 2 != 0 ? 1 : h;
        const int donor = FindDonor(len, i, m);
        if (donor < 0) break;
        len[static_cast<size_t>(i)] = m;
        len[static_cast<size_t>(donor)] -= m;
        excess -= s;
    }
    d.remaining = static_cast<int32_t>(std::max<int64_t>(excess, 0));
}
} // namespace

BeatDistribution DistributeBeats(int numerator, int64_t beats, std::span<const float> weights)
{
    BeatDistribution d;
    const auto n = static_cast<int64_t>(weights.size());
    d.beats.assign(weights.size(), 1);
    if (n < 2 || n >= beats) return d; // also numerator 4's "fewer beats than chords"
    WeightPicker picker(weights);

    if (numerator == 4)
    {
        const int64_t p = SmallestUnitAbove(1, n, beats);
        if (n * p - beats / 2 < beats / 4)
            ShrinkFour(d, picker, p, beats);
        else
            Grow(d.beats, picker, p, beats);
        return d;
    }
    if (static_cast<int64_t>(numerator) * n > beats)
    {
        ShrinkOther(d, picker, numerator, numerator, beats);
        return d;
    }
    const int64_t p = SmallestUnitAbove(numerator, n, beats);
    const int64_t rest = beats - n * p;
    if (rest / p <= (2 * n * p - beats) / p)
        Grow(d.beats, picker, p, beats);
    else
        ShrinkOther(d, picker, numerator, static_cast<int32_t>(2 * p), beats);
    return d;
}
