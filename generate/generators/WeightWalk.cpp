#include "generate/generators/WeightWalk.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <utility>

namespace
{
// Below this many hits the plain walk is quicker than building the trees.
constexpr size_t kFewestForTrees = 256;
// A walk adds this many hits plainly before it searches: they pass the lowest levels, each of which a few
// hits cross, for less than the searches there cost, and those levels' trees are then seldom built (nor
// kept up to date as hits are drawn).
constexpr int kPlainSteps = 64;
// The levels are built as sums reach them; beyond this many a walk goes on plainly, rather than hold
// a tree for every power of two a pathological pattern's sums pass.
constexpr size_t kMostLevels = 40;
// Sums stay below the largest float: no addition overflows.
constexpr double kLargestTotal = 0x1p126;
// A level's steps lie below 2^24 (the grid steps of one power of two); a weight of more steps leaves the
// level at once, so this many stand for any larger count.
constexpr int64_t kStepCap = int64_t{1} << 25;
constexpr int64_t kStepsPerLevel = int64_t{1} << 24;

// The level of a positive sum: the exponent of its power of two, or that of the smallest normal float for
// every sum below it. Floats below 2^-125 all lie on the one grid of 2^-149 (the subnormal numbers, and the
// normal ones of the lowest exponent), so that level holds every such sum, and adds the weights there
// exactly.
int LevelExponent(float sum)
{
    return std::max(std::ilogb(sum), FLT_MIN_EXP - 1);
}

template <typename T> void FenwickAdd(std::vector<T>& tree, int index, T delta)
{
    for (size_t i = static_cast<size_t>(index) + 1; i <= tree.size(); i += i & (~i + 1))
        tree[i - 1] += delta;
}

// The sum of the values of the hits 0 .. index (none for -1).
template <typename T> int64_t FenwickPrefix(const std::vector<T>& tree, int index)
{
    int64_t sum = 0;
    for (size_t i = static_cast<size_t>(index + 1); i > 0; i -= i & (~i + 1))
        sum += tree[i - 1];
    return sum;
}

// The first hit whose prefix sum exceeds target (the values are not negative); the hit count when none.
template <typename T> int FenwickFirstAbove(const std::vector<T>& tree, int64_t target)
{
    size_t position = 0;
    size_t step = 1;
    while (step * 2 <= tree.size())
        step *= 2;
    for (; step > 0; step /= 2)
    {
        if (position + step <= tree.size() && tree[position + step - 1] <= target)
        {
            position += step;
            target -= tree[position - 1];
        }
    }
    return static_cast<int>(position);
}

template <typename T> std::vector<T> FenwickOf(std::vector<T> values)
{
    for (size_t i = 1; i <= values.size(); ++i)
    {
        const size_t parent = i + (i & (~i + 1));
        if (parent <= values.size()) values[parent - 1] += values[i - 1];
    }
    return values;
}
} // namespace

WeightWalk::WeightWalk(std::vector<float> weights, bool (*walked)(float))
    : fWeights(std::move(weights)), fWalked(walked)
{
    if (fWeights.size() < kFewestForTrees) return;
    double total = 0.0;
    float smallest = 0.0f;
    fAllWalked = true;
    for (const float weight : fWeights)
    {
        if (!fWalked(weight))
        {
            fAllWalked = false;
            continue;
        }
        if (!std::isfinite(weight) || weight < 0.0f) return;
        if (weight > 0.0f && (smallest == 0.0f || weight < smallest)) smallest = weight;
        total += weight;
    }
    if (smallest == 0.0f || total >= kLargestTotal) return;
    // The float sum may exceed the exact one by a rounding at every addition: a level more covers it.
    const double bound = total * (1.0 + static_cast<double>(fWeights.size()) * 0x1p-23);
    fLowest = LevelExponent(smallest);
    const int highest = std::max(std::ilogb(bound) + 1, fLowest);
    fLevels.resize(static_cast<size_t>(highest - fLowest + 1));

    std::vector<int32_t> positive(fWeights.size());
    fWalkedHits.resize(fWeights.size());
    for (size_t i = 0; i < fWeights.size(); ++i)
    {
        fWalkedHits[i] = fWalked(fWeights[i]) ? 1 : 0;
        positive[i] = fWeights[i] > 0.0f && fWalkedHits[i] != 0 ? 1 : 0;
    }
    fPositive = FenwickOf(std::move(positive));
    fFast = true;
}

int64_t WeightWalk::StepsOf(float weight, double scale, bool* tie)
{
    // The weight in grid steps of 2^(e - 23), scale being 2^(23 - e): a scaling by a power of two, exact in
    // double for every float weight and level.
    const double scaled = static_cast<double>(weight) * scale;
    const double whole = std::floor(scaled);
    *tie = scaled - whole == 0.5;
    if (whole >= static_cast<double>(kStepCap)) return kStepCap;
    return std::min(static_cast<int64_t>(whole) + (scaled - whole > 0.5 ? 1 : 0), kStepCap);
}

void WeightWalk::CatchUp(Level& level, int e)
{
    // Past this share of the hits, the level is built again from the weights as they are (one pass over them)
    // rather than each cleared hit taken off its trees (a search of each tree per hit).
    constexpr size_t kRebuildShare = 16;
    if ((fCleared.size() - level.applied) * kRebuildShare > fWeights.size())
    {
        Build(level, e);
        return;
    }
    const double scale = std::ldexp(1.0, 23 - e);
    for (; level.applied < fCleared.size(); ++level.applied)
    {
        const auto [index, weight] = fCleared[level.applied];
        bool tie = false;
        const int64_t steps = StepsOf(weight, scale, &tie);
        if (steps != 0) FenwickAdd<int64_t>(level.steps, index, -steps);
        if (tie)
        {
            FenwickAdd<int32_t>(level.ties, index, -1);
            --level.tieCount;
        }
    }
}

void WeightWalk::Build(Level& level, int e)
{
    const double scale = std::ldexp(1.0, 23 - e);
    // The level's own memory again when it is built anew.
    std::vector<int64_t> steps = std::move(level.steps);
    steps.assign(fWeights.size(), 0);
    // Only a level with a tie has a tree of them.
    std::vector<int32_t> ties = std::move(level.ties);
    ties.clear();
    level.tieCount = 0;
    for (size_t i = 0; i < fWeights.size(); ++i)
    {
        if (fWeights[i] == 0.0f || fWalkedHits[i] == 0) continue;
        bool tie = false;
        steps[i] = StepsOf(fWeights[i], scale, &tie);
        if (!tie) continue;
        if (ties.empty()) ties.resize(fWeights.size());
        ties[i] = 1;
        ++level.tieCount;
    }
    level.steps = FenwickOf(std::move(steps));
    level.ties = ties.empty() ? std::move(ties) : FenwickOf(std::move(ties));
    // Built from the weights as they are now: every hit cleared so far is in it.
    level.applied = fCleared.size();
}

WeightWalk::Level* WeightWalk::LevelOf(int e)
{
    if (e - fLowest >= static_cast<int>(fLevels.size())) return nullptr;
    Level& level = fLevels[static_cast<size_t>(e - fLowest)];
    if (level.built)
    {
        CatchUp(level, e);
        return &level;
    }
    if (fBuilt.size() >= kMostLevels) return nullptr;
    Build(level, e);
    level.built = true;
    fBuilt.push_back(e - fLowest);
    return &level;
}

void WeightWalk::Clear(int index)
{
    float& weight = fWeights[static_cast<size_t>(index)];
    if (weight == 0.0f) return;
    if (fFast && fWalked(weight))
    {
        // The levels take it when next searched: most of them a draw's walks never reach again.
        fCleared.emplace_back(index, weight);
        FenwickAdd<int32_t>(fPositive, index, -1);
        // The points at or after the hit no longer lie on the walk.
        fTrail.erase(std::lower_bound(fTrail.begin(), fTrail.end(), index,
                                      [](const Waypoint& point, int hit) { return point.done < hit; }),
                     fTrail.end());
    }
    weight = 0.0f;
}

int WeightWalk::PlainFrom(int next, float sum, float threshold) const
{
    const int count = static_cast<int>(fWeights.size());
    for (int i = next; i < count; ++i)
    {
        const float weight = fWeights[static_cast<size_t>(i)];
        if (!fWalked(weight)) continue;
        sum += weight;
        if (sum > threshold) return i;
    }
    return -1;
}

int WeightWalk::FirstAbove(float threshold)
{
    if (!fFast) return PlainFrom(0, 0.0f, threshold);
    // Nothing exceeds a threshold that is not a number.
    if (std::isnan(threshold)) return -1;
    // Below 0 the first walked hit is the one: its sum is its weight, never negative here.
    if (0.0f > threshold) return fAllWalked ? 0 : PlainFrom(0, 0.0f, threshold);

    const int count = static_cast<int>(fWeights.size());
    float sum = 0.0f; // the running sum after hit done
    int done = -1;
    int plain = kPlainSteps;
    // On from the furthest point of earlier walks that this one passes too: its sums increase with the hits.
    auto resume = std::upper_bound(fTrail.begin(), fTrail.end(), threshold,
                                   [](float value, const Waypoint& point) { return value < point.sum; });
    if (resume != fTrail.begin())
    {
        done = std::prev(resume)->done;
        sum = std::prev(resume)->sum;
        plain = 0;
    }
    for (;;)
    {
        if (sum == 0.0f)
        {
            // Zeros add nothing: on to the next positive weight, whose sum is that weight.
            const int next = FenwickFirstAbove(fPositive, FenwickPrefix(fPositive, done));
            if (next >= count) return -1;
            sum = fWeights[static_cast<size_t>(next)];
            done = next;
            if (sum > threshold) return next;
            continue;
        }
        for (; plain > 0 && done + 1 < count; --plain)
        {
            const float weight = fWeights[static_cast<size_t>(++done)];
            if (!fWalked(weight)) continue;
            sum += weight;
            if (sum > threshold) return done;
        }
        if (done + 1 >= count) return -1;
        // Every point a walk reaches without ending is a point of any later walk, until a hit up to it is
        // cleared: a draw's walk then goes over the lower levels of the last one at once.
        if (resume == fTrail.begin() || std::prev(resume)->done < done)
            resume = std::next(fTrail.insert(resume, Waypoint{done, sum}));
        const int e = LevelExponent(sum);
        Level* const built = LevelOf(e);
        if (built == nullptr) return PlainFrom(done + 1, sum, threshold);
        Level& level = *built;
        // The sum is a whole number of grid steps; so is every sum after it while it stays below 2^(e + 1).
        const auto at = static_cast<int64_t>(std::ldexp(static_cast<double>(sum), 23 - e));
        const double room =
            std::floor(std::ldexp(static_cast<double>(threshold), 23 - e)) - static_cast<double>(at);
        const int64_t below =
            std::min<int64_t>(static_cast<int64_t>(std::min(room, 0x1p62)), kStepsPerLevel - 1 - at);
        const int64_t before = FenwickPrefix(level.steps, done);
        const int passing = FenwickFirstAbove(level.steps, before + below);
        const int tie =
            level.tieCount > 0 ? FenwickFirstAbove(level.ties, FenwickPrefix(level.ties, done)) : count;
        const int next = std::min(passing, tie);
        if (next >= count) return -1;
        // The sums up to the hit before it lie on the grid; that hit's own addition is done in floats.
        const int64_t upTo = at + FenwickPrefix(level.steps, next - 1) - before;
        sum = std::ldexp(static_cast<float>(upTo), e - 23) + fWeights[static_cast<size_t>(next)];
        done = next;
        if (sum > threshold) return next;
    }
}
