// "Randomize progression": a progression formula of the scale's tonality under the recaster's notes.
#include "generate/recast/RecastEngine.h"

#include "framework/PRandom.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <vector>

namespace
{
using ProgressionFormula = RecastEngine::ProgressionFormula;

// The formulas of that tonality with wanted chords (below minimum), or with at least minimum; failing both,
// those with at least the smaller of the two.
std::vector<const ProgressionFormula*> RecastFormulasFor(const std::vector<ProgressionFormula>& formulas,
                                                         bool major, int wanted, int minimum)
{
    std::vector<const ProgressionFormula*> picked;
    for (const ProgressionFormula& formula : formulas)
    {
        const int count = static_cast<int>(formula.chords.size());
        if (formula.major != major || count == 0) continue;
        if (wanted < minimum ? count == wanted : count >= minimum) picked.push_back(&formula);
    }
    if (!picked.empty()) return picked;
    for (const ProgressionFormula& formula : formulas)
        if (formula.major == major && static_cast<int>(formula.chords.size()) >= std::min(wanted, minimum) &&
            !formula.chords.empty())
            picked.push_back(&formula);
    return picked;
}
} // namespace

bool RecastEngine::RandomizeProgression(const std::vector<ProgressionFormula>& formulas)
{
    ScopedRandomOverride random(fRandom);
    fMessage = PString();
    fMessageColour = 0;
    const int current = static_cast<int>(fChords.size());
    const int asked = options.fProgressionChordCount;
    const int wanted = asked != 0 ? asked : std::max(current, 1);
    const int minimum = asked != 0 ? 5 : 32767;
    const bool major = fScale.GetTonality() != 1;
    const std::vector<const ProgressionFormula*> candidates =
        RecastFormulasFor(formulas, major, wanted, minimum);
    if (candidates.empty())
    {
        ShowMessage(PString("No progression found."), kMessageColour);
        return false;
    }
    const ProgressionFormula& formula =
        *candidates[static_cast<size_t>(RandomIndex(static_cast<int32_t>(candidates.size()), nullptr))];

    // The chords named on the scale's degrees.
    std::vector<BasicChord> chords = formula.chords;
    for (BasicChord& chord : chords)
    {
        chord.ResolveScaleDegree(&fScale, false);
        chord.octave = -1;
    }

    const int32_t length = std::max(fEdit.length, 1);
    if (asked == 0 && current == static_cast<int>(chords.size()))
    {
        // "Same": the harmonic rhythm of the phrase stays.
        for (size_t i = 0; i < chords.size(); ++i)
        {
            chords[i].start = fChords[i].start;
            chords[i].length = fChords[i].length;
        }
    }
    else
    {
        // Spread over the phrase as the formula's lengths share it, each change on a beat; chords left
        // without a beat go.
        int64_t total = 0;
        for (const BasicChord& chord : chords)
            total += chord.length > 0 ? chord.length : 1024;
        constexpr int32_t kBeat = 256;
        std::vector<BasicChord> placed;
        int64_t running = 0;
        int32_t start = 0;
        for (size_t i = 0; i < chords.size(); ++i)
        {
            running += chords[i].length > 0 ? chords[i].length : 1024;
            int32_t end = static_cast<int32_t>((running * length / total + kBeat / 2) / kBeat * kBeat);
            if (i + 1 == chords.size()) end = length;
            end = std::min(end, length);
            if (end <= start) continue;
            chords[i].start = start;
            chords[i].length = end - start;
            placed.push_back(chords[i]);
            start = end;
        }
        if (placed.empty())
        {
            chords.front().start = 0;
            chords.front().length = length;
            placed.push_back(chords.front());
        }
        chords = placed;
    }
    RefitNotesToChords(chords);
    return true;
}
