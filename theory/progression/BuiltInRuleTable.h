#pragma once

#include <span>

class ChordProgressionRule;

// The built-in rule sets as data: each list and each row of transitions is one text of "chord weight" pairs
// joined by ", ", in the order the rules are appended ("VIm 5, IV 15"). Weights are decimals; each stands
// for the float nearest to it.
struct BuiltInRuleRow
{
    const char* chord;
    const char* rules;
};

struct BuiltInRuleTable
{
    const char* name;
    const char* startRules;
    const char* endRules;
    std::span<const BuiltInRuleRow> rows;
    bool normalize;
};

// A new set with the table's rules (start rules, then end rules, then the rows in order), normalised when
// the table says so. The caller owns it.
ChordProgressionRule* BuildRuleSet(const BuiltInRuleTable& table);
