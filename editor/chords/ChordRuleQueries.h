#pragma once

#include "framework/PString.h"
#include "framework/TList.h"

class BasicChord;
class ChordProgressionRule;
class Scale;
struct cprule;

// What the chord tools ask of a rule set. Rule texts are chord names in roman numerals (name format 1).

// The chord's name as the rules write it, against the scale.
PString RuleChordName(const BasicChord& chord, const Scale* scale);

// The results of FindRuleForm.
namespace rule_form
{
inline constexpr int kFound = 0;
inline constexpr int kGivenUp = -1; // a triad or smaller that no rule starts from
inline constexpr int kNotInDB = -2; // a reduced form the chord database does not know
} // namespace rule_form

// The form of the chord a transition rule starts from: its own name, else the chord without its top
// interval, again and again down to a triad. On success the chord is that form and name its name.
int FindRuleForm(BasicChord& chord, const Scale* scale, ChordProgressionRule& rules, PString& name);

// The transition rules from the chord named, ordered by the degree of the chord they propose (rules of
// the same degree keep their stored order).
void CollectNextChordsByDegree(ChordProgressionRule& rules, const char* name, TList<cprule*>& out);
// The start rules in the same order.
void CollectStartChordsByDegree(ChordProgressionRule& rules, TList<cprule*>& out);

// The weight of the rule that leads from the current chord to the next one (0 without one), as the chord
// suggestion colouring reads it.
float SuggestionWeight(ChordProgressionRule& rules, const BasicChord& current, const BasicChord& next,
                       const Scale* scale);

// The numeral of the chord for the rules: its name, the top interval dropped while no rule starts from it
// and it has four notes or more.
PString RomanNumeralForRules(const BasicChord& chord, const Scale* scale, ChordProgressionRule& rules);
// Whether the rules lead from one numeral to the other, either simplified one step.
bool IsTransitionAllowed(ChordProgressionRule& rules, const char* from, const char* to);
