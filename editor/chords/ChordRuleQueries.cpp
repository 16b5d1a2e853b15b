/*
 * Matches chords against a progression rule set by text alone: a chord is turned into its numeral
 * name against a scale and compared with the cur and next strings of the rules. Nothing is kept
 * between calls; rule set, scale and output list come from the caller. Collected rules are the
 * rule set's own pointers, so a filled list must not outlive them.
 */
#include "editor/chords/ChordRuleQueries.h"

#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRule.h"

#include <cstring>

namespace
{
bool HasRuleFrom(ChordProgressionRule& rules, const char* name)
{
    for (const cprule* rule : rules.transition_rules)
        if (std::strcmp(rule->cur, name) == 0) return true;
    return false;
}

void SortByProposedDegree(TList<cprule*>& out)
{
    out.Sort([](const cprule* a, const cprule* b)
             { return GetRomanDegree(a->next) < GetRomanDegree(b->next); });
}
} // namespace

PString RuleChordName(const BasicChord& chord, const Scale* scale)
{
    return BasicChord(chord).GetDisplayNamePlain(1, scale, true, false);
}

// Changes chord and name in place on failure too: they then hold the last form tried, so a caller
// that still needs the original passes a copy. Each round drops one interval, which ends the loop
// at three.
int FindRuleForm(BasicChord& chord, const Scale* scale, ChordProgressionRule& rules, PString& name)
{
    for (;;)
    {
        name = RuleChordName(chord, scale);
        if (HasRuleFrom(rules, name.String())) return rule_form::kFound;
        if (chord.intervals.Count() <= 3) return rule_form::kGivenUp;
        const int16_t root = chord.root;
        const int8_t alteration = chord.rootAlteration;
        const uint8_t degreeMode = chord.degreeMode;
        BasicChord reduced;
        bool found = false;
        if (ChordDB* database = GetChordDB())
        {
            const int count = chord.intervals.Count() - 1;
            // Only an exact match of the remaining intervals counts: from a, b, c, d the record
            // sought is a, b, c.
            found = database->CopyFirstChord(
                [&](const BasicChord& candidate)
                {
                    if (candidate.intervals.Count() != count) return false;
                    for (int i = 0; i < count; ++i)
                        if (candidate.intervals[i] != chord.intervals[i]) return false;
                    return true;
                },
                &reduced);
        }
        if (!found) return rule_form::kNotInDB;
        const int octave = chord.octave;
        chord = reduced;
        chord.octave = octave;
        // The record overwrote the whole chord, so the position goes back in. Root 26 becomes
        // octave 2, root 2; root 14 becomes root 2 with the octave kept.
        if (root > 23) chord.octave = root / 12;
        chord.root = static_cast<int16_t>(root > 11 ? root % 12 : root);
        chord.rootAlteration = alteration;
        chord.degreeMode = degreeMode;
    }
}

// Adds to out without emptying it; entries already there are sorted along.
void CollectNextChordsByDegree(ChordProgressionRule& rules, const char* name, TList<cprule*>& out)
{
    for (cprule* rule : rules.transition_rules)
        if (std::strcmp(rule->cur, name) == 0) out.AddItem(rule);
    SortByProposedDegree(out);
}

void CollectStartChordsByDegree(ChordProgressionRule& rules, TList<cprule*>& out)
{
    for (cprule* rule : rules.start_rules)
        out.AddItem(rule);
    SortByProposedDegree(out);
}

float SuggestionWeight(ChordProgressionRule& rules, const BasicChord& current, const BasicChord& next,
                       const Scale* scale)
{
    const PString from = RuleChordName(current, scale);
    const PString to = RuleChordName(next, scale);
    TList<cprule*> candidates;
    for (cprule* rule : rules.transition_rules)
        if (std::strcmp(rule->cur, from.String()) == 0) candidates.AddItem(rule);
    // When several rules lead to the same chord, the first in CompareRules order gives the weight.
    candidates.Sort([](const cprule* a, const cprule* b) { return CompareRules(a, b) < 0; });
    for (const cprule* rule : candidates)
        if (std::strcmp(rule->next, to.String()) == 0) return rule->weight;
    return 0;
}

PString RomanNumeralForRules(const BasicChord& chord, const Scale* scale, ChordProgressionRule& rules)
{
    // The search shortens form, so the fallback below names the untouched chord.
    BasicChord form(chord);
    PString name;
    if (FindRuleForm(form, scale, rules, name) == rule_form::kFound) return name;
    return RuleChordName(chord, scale);
}

bool IsTransitionAllowed(ChordProgressionRule& rules, const char* from, const char* to)
{
    cprule* found = nullptr;
    return rules.FindTransition(from, to, &found, true);
}
