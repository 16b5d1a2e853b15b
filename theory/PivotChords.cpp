#include "theory/ChordSubstitutions.h"

#include "theory/BasicChord.h"
#include "theory/ChordSuggestionNames.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace suggestion;

namespace
{

constexpr std::array<const char*, 12> kNumerals = {"I",   "II",   "III", "IV", "V",  "VI",
                                                   "VII", "VIII", "IX",  "X",  "XI", "XII"};

const char* AlterationPrefix(int alteration)
{
    switch (alteration)
    {
    case -2:
        return "bb";
    case -1:
        return "b";
    case 1:
        return "#";
    case 2:
        return "##";
    default:
        return "";
    }
}

struct Triads
{
    std::vector<BasicChord> degrees;
    std::vector<BasicChord> absolutes;
};

// The scale's major and minor triads in note order, major first where a note carries both.
Triads CollectTriads(const Scale& scale)
{
    Triads triads;
    for (int i = 0; i < scale.intervals.Count(); ++i)
    {
        const uint8_t flags = scale.GetTriadFlags(i);
        const ScaleDegree& entry =
            scale.DegreeTable()[static_cast<size_t>(PitchClassOf(scale.root + scale.intervals[i]))];
        const int numeral = std::clamp<int>(entry.degree, 0, static_cast<int>(kNumerals.size()) - 1);
        for (const bool minor : {false, true})
        {
            if ((flags & (minor ? 2 : 1)) == 0) continue;
            const std::string text = std::string(AlterationPrefix(entry.alteration)) +
                                     kNumerals[static_cast<size_t>(numeral)] + (minor ? "m" : "");
            BasicChord degree;
            degree.SetFromName(text.c_str());
            BasicChord absolute(degree);
            absolute.ResolveScaleDegree(&scale, false);
            triads.degrees.push_back(degree);
            triads.absolutes.push_back(absolute);
        }
    }
    return triads;
}

} // namespace

void GetPivotChords(const Scale* a, const Scale* b, TList<BorrowedChordInfo*>& out)
{
    if (a == nullptr || b == nullptr) return;
    const Triads ofA = CollectTriads(*a);
    const Triads ofB = CollectTriads(*b);
    for (size_t i = 0; i < ofA.absolutes.size(); ++i)
        for (size_t k = 0; k < ofB.absolutes.size(); ++k)
            if (ofA.absolutes[i].IsIdentical(ofB.absolutes[k]))
            {
                const PString inA = Symbol(ofA.degrees[i], 1, a);
                const PString inB = Symbol(ofB.degrees[k], 1, b);
                const std::string label = std::string(inA.View()) + " \u25B8 " + std::string(inB.View());
                const std::string description =
                    std::string(inA.View()) + " in " + std::string(a->GetName().View()) + "\u25B8 " +
                    std::string(inB.View()) + " in " + std::string(b->GetName().View());
                out.AddItem(new BorrowedChordInfo(Symbol(ofA.absolutes[i], 0, a).String(), 1.0f,
                                                  label.c_str(), description.c_str()));
                break;
            }
}
