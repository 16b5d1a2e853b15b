#pragma once

#include <array>

class ChordProgressionRule;

// The thirteen rule sets built in code. Each builder returns a new, filled set that the caller owns; every
// call builds a fresh one.
ChordProgressionRule* CreateDefaultMajorRules();
ChordProgressionRule* CreateDefaultMinorRules();
ChordProgressionRule* CreatePopMajorRules();
ChordProgressionRule* CreatePopMinorRules();
ChordProgressionRule* CreateBaroqueMajorRules();
ChordProgressionRule* CreateGalantMajorRules();
ChordProgressionRule* CreateBaroqueHarmonicMinorRules();
ChordProgressionRule* CreateGalantHarmonicMinorRules();
ChordProgressionRule* CreateAeolianMinorRulesV1();
ChordProgressionRule* CreateDorianRulesV1();
ChordProgressionRule* CreateLydianRulesV1();
ChordProgressionRule* CreateMixolydianRulesV1();
ChordProgressionRule* CreatePhrygianRulesV1();

struct BuiltInRuleSet
{
    const char* name;
    ChordProgressionRule* (*build)();
};

// In the order the rule library registers them.
inline constexpr std::array<BuiltInRuleSet, 13> kBuiltInRuleSets = {{
    {"Default Major Scale Rules", CreateDefaultMajorRules},
    {"Default Minor Scale Rules", CreateDefaultMinorRules},
    {"Pop Major Scale Rules", CreatePopMajorRules},
    {"Pop Minor Scale Rules", CreatePopMinorRules},
    {"Baroque Major Scale Rules", CreateBaroqueMajorRules},
    {"Galant Major Scale Rules", CreateGalantMajorRules},
    {"Baroque Harmonic Minor Scale Rules", CreateBaroqueHarmonicMinorRules},
    {"Galant Harmonic Minor Scale Rules", CreateGalantHarmonicMinorRules},
    {"Aeolian Minor Scale Rules v1", CreateAeolianMinorRulesV1},
    {"Dorian Scale Rules v1", CreateDorianRulesV1},
    {"Lydian Scale Rules v1", CreateLydianRulesV1},
    {"Mixolydian Scale Rules v1", CreateMixolydianRulesV1},
    {"Phrygian Scale Rules v1", CreatePhrygianRulesV1},
}};
