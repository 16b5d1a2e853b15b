#pragma once

#include "framework/PRandom.h"
#include "theory/progression/ChordProgressionRule.h"

#include <cstdint>
#include <string>
#include <vector>

// A global random state whose next draw (RandomDouble) lies in [low, high): the draws of the rule sets take
// their one fraction from the global state, so a test picks the bag range it means.
inline RandomState StateDrawing(float low, float high)
{
    for (uint64_t i = 1;; ++i)
    {
        const RandomState state{i * 0x9E3779B97F4A7C15ull, 0x5DEECE66Dull + i};
        RandomState probe = state;
        const float fraction = RandomDouble(&probe);
        if (fraction >= low && fraction < high) return state;
    }
}

// Puts the global state back as it was, whatever the test drew.
class GlobalRandomGuard
{
public:
    GlobalRandomGuard() : fSaved(GetGlobalRandomState()) {}
    ~GlobalRandomGuard() { SetGlobalRandomState(fSaved); }
    GlobalRandomGuard(const GlobalRandomGuard&) = delete;
    GlobalRandomGuard& operator=(const GlobalRandomGuard&) = delete;

private:
    RandomState fSaved;
};

inline std::vector<std::string> NextTexts(const TObjectList<cprule*>& list)
{
    std::vector<std::string> texts;
    for (const cprule* rule : list)
        texts.emplace_back(rule->next);
    return texts;
}
