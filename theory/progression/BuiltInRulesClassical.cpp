/*
 * Holds six rule sets as constant tables and builds a fresh set from one of them on request. Each
 * table joins a start list, an end list and a row array, which has to stand above the table
 * because its span points there. Each Create function passes its own table to BuildRuleSet. All
 * six tables ask for normalising, so a row need not add up to a fixed total.
 */
#include "theory/progression/BuiltInRuleSets.h"
#include "theory/progression/BuiltInRuleTable.h"

// clang-format off
// The classical (galant, baroque) and default sets. Weights are whole numbers, normalised per group after
// building: the classical rows read as percentages, the default ones on a scale of 1 to 10.
namespace
{

constexpr BuiltInRuleRow kGalantMajorRows[] = {
    {"I", "VIm 5, IV 15, IIm 13, VIIdim 5, V 52"},
    {"IIm", "VIIdim 18, V 77"},
    {"IIIm", "I 67, VIm 33"},
    {"IV", "I 50, IIm 19, VIIdim 10, V 21"},
    {"V", "I 94, VIm 4"},
    {"VIm", "I 9, IV 14, IIm 52, VIIdim 4, V 21"},
    {"VIIdim", "I 82, V 16"},
};
constexpr BuiltInRuleTable kGalantMajor = {
    "Galant Major Scale Rules",
    "I 20, IIm 2, IV 8, V 10, VIIdim 10, VIm 12",
    "V 20, IV 16, IVm 12, VIIdim 8, VIm 20",
    kGalantMajorRows,
    true,
};

constexpr BuiltInRuleRow kBaroqueMajorRows[] = {
    {"I", "VIm 9, IV 28, IIm 15, VIIdim 6, V 41"},
    {"IIm", "VIIdim 25, V 71"},
    {"IIIm", "VIm 32, IV 52, V 6"},
    {"IV", "I 22, IIm 13, VIIdim 23, V 39"},
    {"V", "I 82, VIm 9, IV 7"},
    {"VIm", "I 12, IV 11, IIm 30, VIIdim 9, V 33"},
    {"VIIdim", "I 91, V 4, VIm 3"},
};
// Start and end lists repeat those of kGalantMajor; apart from the name, the two sets differ in
// their rows alone.
constexpr BuiltInRuleTable kBaroqueMajor = {
    "Baroque Major Scale Rules",
    "I 20, IIm 2, IV 8, V 10, VIIdim 10, VIm 12",
    "V 20, IV 16, IVm 12, VIIdim 8, VIm 20",
    kBaroqueMajorRows,
    true,
};

// V is a major triad and VIIdim stands on the raised seventh degree, as the harmonic minor scale
// gives them.
constexpr BuiltInRuleRow kGalantHarmonicMinorRows[] = {
    {"Im", "VI 5, IVm 8, IIdim 9, VIIdim 11, V 67"},
    {"IIdim", "V 71, VIIdim 27"},
    {"III", "IVm 100"},
    {"IVm", "Im 43, IIdim 10, VIIdim 9, V 39"},
    {"V", "Im 81, VI 8, IVm 5, VIIdim 5"},
    {"VI", "IVm 19, IIdim 58, VIIdim 13, V 6"},
    {"VIIdim", "Im 74, V 25"},
};
constexpr BuiltInRuleTable kGalantHarmonicMinor = {
    "Galant Harmonic Minor Scale Rules",
    "Im 20, IIdim 2, IVm 16, V 10",
    "V 20, IVm 20, VIIdim 8",
    kGalantHarmonicMinorRows,
    true,
};

constexpr BuiltInRuleRow kBaroqueHarmonicMinorRows[] = {
    {"Im", "VI 9, IVm 20, IIdim 18, VIIdim 12, V 41"},
    {"IIdim", "V 89, VIIdim 7"},
    {"III", "Im 6, VI 31, IVm 25, IIdim 6, VIIdim 13, V 19"},
    {"IVm", "Im 22, IIdim 14, VIIdim 15, V 48"},
    {"V", "Im 80, VI 10, IVm 6"},
    {"VI", "IVm 14, IIdim 54, VIIdim 8, V 19"},
    {"VIIdim", "Im 81, V 15"},
};
// Start and end lists equal those of kGalantHarmonicMinor, so a change meant for both has to be
// made twice.
constexpr BuiltInRuleTable kBaroqueHarmonicMinor = {
    "Baroque Harmonic Minor Scale Rules",
    "Im 20, IIdim 2, IVm 16, V 10",
    "V 20, IVm 20, VIIdim 8",
    kBaroqueHarmonicMinorRows,
    true,
};

constexpr BuiltInRuleRow kDefaultMajorRows[] = {
    {"I", "IIm 5, IIIm 3, IV 10, V 10, VIm 9"},
    {"Imaj7", "IIm7 5, IVmaj7 5, VIm7 6"},
    {"IIm", "V 10, IIIm 5, IV 5, V7 6, VIIm7b5 3"},
    {"IIm7", "IV 5, IVmaj7 5, V7 10"},
    {"IIIm", "VIm 10, IV 10, IVmaj7 5, I 1"},
    {"IIIm7", "I 3, IVmaj7 5, VIm7 10"},
    {"IV", "IIm 5, V 10, I 9, V7 8, VIIm7b5 3"},
    {"IVmaj7", "IIIm7 1, V 5, V7 5, VIm7 5, VIIm7b5 10"},
    {"V", "I 10, IIIm 1, IV 8, VIm 4"},
    {"V7", "I 10, Imaj7 5, IIm7 1, IIIm7 1"},
    {"VIm", "IIIm 2, IV 10, V 5, I 8"},
    {"VIm7", "IIm7 8, IVmaj7 8"},
    {"VIIdim", "I 10"},
    {"VIIm7b5", "I 5, V7 10"},
};
constexpr BuiltInRuleTable kDefaultMajor = {
    "Default Major Scale Rules",
    "I 10, IIm 1, Imaj7 3, IV 4, IVmaj7 3, V 5, V7 5, VIm 6",
    "V 10, IV 8, IVm 6, V7 4, VIm 10",
    kDefaultMajorRows,
    true,
};

// Natural minor, with Vm and VII in place of V and VIIdim. From Im, IIdim has 1 of 51, about 2
// percent, against 10 for each other chord.
constexpr BuiltInRuleRow kDefaultMinorRows[] = {
    {"Im", "IIdim 1, III 10, IVm 10, Vm 10, VI 10, VII 10"},
    {"IIdim", "Vm 10, VII 3"},
    {"III", "IVm 4, VI 10"},
    {"IVm", "Vm 10, IIdim 5, VII 3, Im 10"},
    {"Vm", "Im 10, VI 4"},
    {"VI", "IIdim 10, Vm 4"},
    {"VII", "Im 10, Vm 4"},
};
constexpr BuiltInRuleTable kDefaultMinor = {
    "Default Minor Scale Rules",
    "Im 10, IIdim 1, IVm 8, Vm 5",
    "Vm 10, IVm 10, VII 4",
    kDefaultMinorRows,
    true,
};

} // namespace
// clang-format on

ChordProgressionRule* CreateGalantMajorRules()
{
    return BuildRuleSet(kGalantMajor);
}

ChordProgressionRule* CreateBaroqueMajorRules()
{
    return BuildRuleSet(kBaroqueMajor);
}

ChordProgressionRule* CreateGalantHarmonicMinorRules()
{
    return BuildRuleSet(kGalantHarmonicMinor);
}

ChordProgressionRule* CreateBaroqueHarmonicMinorRules()
{
    return BuildRuleSet(kBaroqueHarmonicMinor);
}

ChordProgressionRule* CreateDefaultMajorRules()
{
    return BuildRuleSet(kDefaultMajor);
}

ChordProgressionRule* CreateDefaultMinorRules()
{
    return BuildRuleSet(kDefaultMinor);
}
