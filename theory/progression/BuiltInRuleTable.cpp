/*
 * Turns the text tables of the built-in sets into ChordProgressionRule objects: ForEachPair cuts
 * each list into chords and weights, and BuildRuleSet feeds them to a new set as start, end and
 * transition rules, an empty list adding none.
 */
#include "theory/progression/BuiltInRuleTable.h"

#include "framework/LocaleFreeNumbers.h"
#include "theory/progression/ChordProgressionRule.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

// Calls add(chord, weight) for each "chord weight" pair of the text.
template <typename Add> void ForEachPair(std::string_view text, Add add)
{
    while (!text.empty())
    {
        // For "VIm 5, IV 15" the first pass cuts "VIm 5" into "VIm" and "5", then drops seven
        // characters and leaves "IV 15".
        const size_t comma = text.find(", ");
        const std::string_view pair = text.substr(0, comma);
        const size_t space = pair.rfind(' ');
        // The copies give c_str() a terminator; the view itself runs on into the next pair.
        const std::string chord(pair.substr(0, space));
        const std::string weight(pair.substr(space + 1));
        add(chord.c_str(), locale_free::ToFloat(weight.c_str(), nullptr));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 2);
    }
}

} // namespace

ChordProgressionRule* BuildRuleSet(const BuiltInRuleTable& table)
{
    auto* rules = new ChordProgressionRule;
    rules->name = table.name;
    ForEachPair(table.startRules,
                [rules](const char* chord, float weight) { rules->AddStartRule(chord, weight); });
    ForEachPair(table.endRules,
                [rules](const char* chord, float weight) { rules->AddEndRule(chord, weight); });
    for (const BuiltInRuleRow& row : table.rows)
        ForEachPair(row.rules, [rules, &row](const char* chord, float weight)
                    { rules->AddTransitionRule(row.chord, chord, weight); });
    // Runs last, when each group holds all its rules.
    if (table.normalize) rules->NormalizeWeights();
    return rules;
}
