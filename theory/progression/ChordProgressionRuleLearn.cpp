/*
 * Learns rules from an existing progression: its first chord becomes a start rule, its last an end
 * rule, and each neighbouring pair a transition. Chords are first turned into rule names relative
 * to the scale, then looked up by text, so a known rule is strengthened or left alone and an
 * unknown one is added.
 */
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <cstring>

namespace
{

constexpr float kReinforcement = 0.1f;
constexpr float kReinforcedNewWeight = 0.1f;
constexpr float kPlainNewWeight = 0.5f;

// The chord as the rules name it: its numeral in the scale with its first short name ("IIm7").
PString RuleNameOf(BasicChord& chord, const Scale& scale)
{
    constexpr uint32_t kRomanNumeralStyle = 1;
    PString text = chord.GetDisplayNamePlain(kRomanNumeralStyle, &scale, false, false);
    // Cut as a rule's field cuts it, so that the lookups below compare what the rules hold.
    if (text.Length() > kRuleTextSize - 1) text = PString(text.String(), kRuleTextSize - 1);
    return text;
}

// Start rules are searched by next and end rules by cur, the sides on which they hold their chord.
cprule* FirstWith(const TObjectList<cprule*>& list, bool byCur, const PString& text)
{
    for (cprule* rule : list)
        if (std::strcmp(byCur ? rule->cur : rule->next, text.String()) == 0) return rule;
    return nullptr;
}

} // namespace

void ChordProgressionRule::AddProgression(const ChordProgression& progression, const Scale& scale,
                                          bool reinforce)
{
    const int count = progression.CountChords();
    if (count == 0) return;
    const float newWeight = reinforce ? kReinforcedNewWeight : kPlainNewWeight;
    // Without reinforce, a rule that already exists keeps its weight; just new rules are added.
    auto strengthen = [reinforce](cprule* rule)
    {
        if (reinforce) rule->weight += kReinforcement;
    };

    const PString firstName = RuleNameOf(*progression.GetChord(0), scale);
    if (cprule* start = FirstWith(start_rules, false, firstName); start != nullptr)
        strengthen(start);
    else
        AddStartRule(firstName.String(), newWeight);

    const PString lastName = RuleNameOf(*progression.GetChord(count - 1), scale);
    if (cprule* end = FirstWith(end_rules, true, lastName); end != nullptr)
        strengthen(end);
    else
        AddEndRule(lastName.String(), newWeight);

    PString previous = firstName;
    for (int i = 1; i < count; ++i)
    {
        const PString current = RuleNameOf(*progression.GetChord(i), scale);
        cprule* found = nullptr;
        if (FindTransition(previous.String(), current.String(), &found, false))
            strengthen(found);
        else
            AddTransitionRule(previous.String(), current.String(), newWeight);
        previous = current;
    }
    // Adding 0.1 to weights shifts their sum, so they are normalised once, after the last change.
    if (reinforce) NormalizeWeights();
    if (ChordProgressionRuleDB* database = GetChordProgressionRuleDB()) database->MarkRuleSetChanged(this);
}
