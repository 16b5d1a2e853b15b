#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The walk of a weighted draw: over the hits in order, adding in single precision the weight of each hit it
// walks (the others it passes over), up to the first hit whose running sum exceeds a threshold. The hit
// found is always the one that walk from the front finds, with the same rounding at every addition.
//
// A draw of every hit of a long pattern walked, for each hit, up to that hit: tens of thousands of hits took
// more than a thousand million additions. Between two powers of two every float sum lies on one grid, so
// each weight there adds a whole number of grid steps: those counts, kept in a Fenwick tree per power of
// two, find the hit where the sum leaves the span or passes the threshold by a search, and only that
// hit's addition, or one whose weight lies halfway between two steps (whose rounding depends on the sum),
// is done in floats. Sums below the smallest normal float share one level, whose grid is that of every float
// there. Short patterns, and weights that are negative or not finite, take the plain walk.
class WeightWalk
{
public:
    // walked tells from a hit's weight whether the walk adds it; a weight of 0 adds nothing either way.
    WeightWalk(std::vector<float> weights, bool (*walked)(float));

    // The first walked hit whose running sum exceeds threshold; -1 when none does.
    int FirstAbove(float threshold);
    // The hit's weight becomes 0, as a hit once drawn.
    void Clear(int index);
    float Weight(int index) const { return fWeights[static_cast<size_t>(index)]; }

private:
    struct Level
    {
        bool built = false;
        std::vector<int64_t> steps; // Fenwick tree of the grid steps each weight adds
        std::vector<int32_t> ties;  // Fenwick tree of the weights halfway between two steps
        int32_t tieCount = 0;       // most levels have none, and skip their tree
        size_t applied = 0;         // the cleared hits (in fCleared) taken off the trees so far
    };

    int PlainFrom(int next, float sum, float threshold) const;
    // The grid steps of a weight on the level of exponent e, and whether it lies halfway between two.
    // scale is 2^(23 - e).
    static int64_t StepsOf(float weight, double scale, bool* tie);
    // Takes the hits cleared since the level was last searched off its trees.
    void CatchUp(Level& level, int e);
    // The level's trees from the weights as they are now.
    void Build(Level& level, int e);
    // The level of exponent e, built when first reached; null past the most levels kept.
    Level* LevelOf(int e);

    std::vector<float> fWeights;
    bool (*fWalked)(float);
    bool fFast = false;
    bool fAllWalked = false; // every hit is walked (their first one is hit 0)
    int fLowest = 0;         // the exponent of the lowest level, that of the smallest positive weight
    std::vector<Level> fLevels;
    std::vector<int> fBuilt;                     // the levels built, as indices into fLevels
    std::vector<int32_t> fPositive;              // Fenwick tree of the walked hits of a positive weight
    std::vector<std::pair<int, float>> fCleared; // the walked hits cleared, with the weights they had
    std::vector<uint8_t> fWalkedHits; // whether each hit's weight as given is walked: levels are built by it
    // Points that walks passed: the running sum after a hit, in the order of the hits.
    struct Waypoint
    {
        int done;
        float sum;
    };
    std::vector<Waypoint> fTrail;
};
