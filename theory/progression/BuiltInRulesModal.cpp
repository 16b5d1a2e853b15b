/*
 * Holds the rule sets of five modes as constant tables and builds a fresh set from one of them on
 * request. Each chord that a list names has a row under the same spelling, so a progression that
 * follows these rules has an onward rule wherever it lands; a chord added to a list needs a row
 * too. BuildRuleSet skips normalising for these tables, so a weight changed here reaches the set
 * as it stands and moves none of the others.
 */
#include "theory/progression/BuiltInRuleSets.h"
#include "theory/progression/BuiltInRuleTable.h"

// clang-format off
// The modal sets: the seven triads and seven seventh chords of each mode on its own degrees. Their weights
// are kept exactly as written (not normalised): the Mixolydian rows of IIIdim and IIIm7b5 top out at 0.66.
namespace
{

constexpr BuiltInRuleRow kAeolianRows[] = {
    {"Im", "Im7 0.5, IIdim 0.2, IIm7b5 0.2, III 0.5, IIImaj7 0.5, IVm 1, IVm7 1, Vm 0.33, Vm7 0.33, VI 0.8, VImaj7 0.8, VII 0.5, VII7 0.5"},
    {"Im7", "Im 0.5, IIdim 0.2, IIm7b5 0.2, III 0.5, IIImaj7 0.5, IVm 1, IVm7 1, Vm7 0.33, VI 0.33, VImaj7 0.8, VII 0.8, VII7 0.5"},
    {"IIdim", "Im 1, Im7 1, IVm 0.5, IVm7 0.5, VII 0.66, VII7 0.66"},
    {"IIm7b5", "Im 1, Im7 1, IVm 0.5, IVm7 0.5, VII 0.66, VII7 0.66"},
    {"III", "Im 0.8, Im7 0.8, IVm 1, IVm7 1, Vm 0.33, Vm7 0.33, VI 1, VImaj7 1, VII 0.33, VII7 0.33"},
    {"IIImaj7", "Im 0.8, Im7 0.8, IVm 1, IVm7 1, Vm 0.33, Vm7 0.33, VI 1, VImaj7 1, VII 0.33, VII7 0.33"},
    {"IVm", "Im 1, Im7 1, IIdim 0.33, IIm7b5 0.33, III 0.33, IIImaj7 0.33, Vm 0.8, Vm7 0.8, VI 0.66, VImaj7 0.66, VII 0.33, VII7 0.33"},
    {"IVm7", "Im 1, Im7 1, IIdim 0.33, IIm7b5 0.33, III 0.33, IIImaj7 0.33, Vm 0.8, Vm7 0.8, VI 0.66, VImaj7 0.66, VII 0.33, VII7 0.33"},
    {"Vm", "Im 1, Im7 1, IIdim 0.2, IIm7b5 0.2, IIImaj7 0.33, IVm 1, IVm7 1, VI 1, VImaj7 1"},
    {"Vm7", "Im 1, Im7 1, IIdim 0.2, IIm7b5 0.2, IIImaj7 0.33, IVm 1, IVm7 1, VI 1, VImaj7 1"},
    {"VI", "Im 1, Im7 1, IIdim 0.2, IIm7b5 0.2, III 0.2, IIImaj7 0.2, IVm 1, IVm7 1, Vm 1, Vm7 1, VII 0.33, VII7 0.33"},
    {"VImaj7", "Im 1, Im7 1, IIdim 0.2, IIm7b5 0.2, III 0.2, IIImaj7 0.2, IVm 1, IVm7 1, Vm 1, Vm7 0.93, VII 0.33, VII7 0.33"},
    {"VII", "Im 1, Im7 1, IIdim 0.2, IIm7b5 0.2, IVm 0.8, IVm7 0.8, Vm 0.5, Vm7 0.5, VI 0.8, VImaj7 0.8"},
    {"VII7", "Im 1, Im7 1, IIdim 0.2, IIm7b5 0.2, IVm 0.8, IVm7 0.8, Vm 0.5, Vm7 0.5, VI 0.8, VImaj7 0.8"},
};
// The tonic may end a progression, Im at 1 and Im7 at 0.75. IVm and Vm may start one as triads
// only, as their seventh chords stand in the end list alone; IIdim and IIm7b5 are in neither list.
constexpr BuiltInRuleTable kAeolian = {
    "Aeolian Minor Scale Rules v1",
    "Im 1, Im7 1, III 0.1, IIImaj7 0.1, IVm 0.4, Vm 0.2, VI 0.33, VImaj7 0.33",
    "Im 1, Im7 0.75, III 0.5, IVm 0.5, IVm7 0.5, Vm 0.33, Vm7 0.33, VI 0.5, VImaj7 0.5, VII 0.1, VII7 0.1",
    kAeolianRows,
    false,
};

// The raised sixth degree makes IV major, IV7 a dominant seventh and VIdim diminished: G, G7 and
// Bdim in D Dorian. Im and Im7 name each other at 0.5 and otherwise have equal rows; each later
// seventh chord repeats the row of its triad, so an edit has to be made in both to keep a pair
// alike. IV leads to neither VII nor VIImaj7.
constexpr BuiltInRuleRow kDorianRows[] = {
    {"Im", "Im7 0.5, IIm 1, IIm7 1, III 0.5, IIImaj7 0.5, IV 1, IV7 1, Vm 0.8, Vm7 0.8, VIdim 0.33, VIm7b5 0.33, VII 0.66, VIImaj7 0.8"},
    {"Im7", "Im 0.5, IIm 1, IIm7 1, III 0.5, IIImaj7 0.5, IV 1, IV7 1, Vm 0.8, Vm7 0.8, VIdim 0.33, VIm7b5 0.33, VII 0.66, VIImaj7 0.8"},
    {"IIm", "Im 1, Im7 1, III 0.2, IIImaj7 0.2, IV 0.8, IV7 0.8, Vm 0.5, Vm7 0.5, VIdim 0.33, VIm7b5 0.33, VII 0.8, VIImaj7 0.8"},
    {"IIm7", "Im 1, Im7 1, III 0.2, IIImaj7 0.2, IV 0.8, IV7 0.8, Vm 0.5, Vm7 0.5, VIdim 0.33, VIm7b5 0.33, VII 0.8, VIImaj7 0.8"},
    {"III", "Im 1, Im7 1, IIm 1, IIm7 1, IV 1, IV7 1, Vm 0.33, Vm7 0.33, VII 0.33, VIImaj7 0.33"},
    {"IIImaj7", "Im 1, Im7 1, IIm 1, IIm7 1, IV 1, IV7 1, Vm 0.33, Vm7 0.33, VII 0.33, VIImaj7 0.33"},
    {"IV", "Im 1, Im7 1, IIm 1, IIm7 1, III 0.33, IIImaj7 0.33, Vm 1, Vm7 1, VIdim 0.5, VIm7b5 0.5"},
    {"IV7", "Im 1, Im7 1, IIm 1, IIm7 1, III 0.33, IIImaj7 0.33, Vm 1, Vm7 1, VIdim 0.5, VIm7b5 0.5"},
    {"Vm", "Im 0.5, Im7 0.5, IIm 1, IIm7 1, III 0.5, IIImaj7 0.5, IV 1, IV7 1, VIdim 0.66, VIm7b5 0.66, VII 0.33, VIImaj7 0.33"},
    {"Vm7", "Im 0.5, Im7 0.5, IIm 1, IIm7 1, III 0.5, IIImaj7 0.5, IV 1, IV7 1, VIdim 0.66, VIm7b5 0.66, VII 0.33, VIImaj7 0.33"},
    {"VIdim", "Im 1, Im7 1, IIm 1, IIm7 1, IV 0.5, IV7 0.5, Vm 0.33, Vm7 0.33"},
    {"VIm7b5", "Im 1, Im7 1, IIm 1, IIm7 1, IV 0.5, IV7 0.5, Vm 0.33, Vm7 0.33"},
    {"VII", "Im 1, Im7 1, IIm 1, IIm7 1, III 0.33, IIImaj7 0.33, IV 1, IV7 1, Vm 0.5, Vm7 0.5, VIdim 0.66, VIm7b5 0.66"},
    {"VIImaj7", "Im 1, Im7 1, IIm 1, IIm7 1, III 0.33, IIImaj7 0.33, IV 1, IV7 1, Vm 0.5, Vm7 0.5, VIdim 0.66, VIm7b5 0.66"},
};
// Starts are limited to the first, third and fifth degrees, with III at 0.2 and Vm at 0.33 well
// below Im at 1. The end list has VIImaj7 at 0.15 without the triad VII.
constexpr BuiltInRuleTable kDorian = {
    "Dorian Scale Rules v1",
    "Im 1, Im7 1, III 0.2, IIImaj7 0.2, Vm 0.33, Vm7 0.33",
    "Im 1, Im7 0.75, IIm 0.5, IIm7 0.5, IV 0.4, IV7 0.4, Vm 0.25, Vm7 0.25, VIImaj7 0.15",
    kDorianRows,
    false,
};

constexpr BuiltInRuleRow kLydianRows[] = {
    {"I", "II 1, II7 1, IIIm 0.33, IIIm7 0.33, V 0.66, Vmaj7 1, VIm 0.33, VIm7 0.33, VIIm 1, VIIm7 1"},
    {"Imaj7", "II 1, II7 1, IIIm 0.33, IIIm7 0.33, V 0.66, Vmaj7 1, VIm 0.33, VIm7 0.33, VIIm 1, VIIm7 1"},
    {"II", "I 1, Imaj7 1, IIIm 0.5, IIIm7 0.5, IVdim 0.1, IVm7b5 0.1, VIm 0.2, VIm7 0.2, VIIm 0.66, VIIm7 0.66"},
    {"II7", "I 1, Imaj7 1, IIIm 0.5, IIIm7 0.5, IVdim 0.1, IVm7b5 0.1, VIm 0.2, VIm7 0.2, VIIm 0.66, VIIm7 0.66"},
    {"IIIm", "I 0.66, Imaj7 0.66, II 1, II7 1, IVdim 0.2, IVm7b5 0.2, V 1, Vmaj7 1, VIm 0.33, VIm7 0.33, VIIm 1, VIIm7 1"},
    {"IIIm7", "I 0.66, Imaj7 0.66, II 1, II7 1, IVdim 0.2, IVm7b5 0.2, V 1, Vmaj7 1, VIm 0.33, VIm7 0.33, VIIm 1, VIIm7 1"},
    {"IVdim", "II 1, II7 1, IIIm 0.5, IIIm7 0.5"},
    {"IVm7b5", "II 1, II7 1, IIIm 0.5, IIIm7 0.5"},
    {"V", "I 1, Imaj7 1, II 1, II7 1, IIIm 0.33, IIIm7 0.33, IVdim 0.2, IVm7b5 0.2, VIm 0.5, VIm7 0.5, VIIm 1, VIIm7 1"},
    {"Vmaj7", "I 1, Imaj7 1, II 1, II7 1, IIIm 0.33, IIIm7 0.33, IVdim 0.2, IVm7b5 0.2, VIm 0.5, VIm7 0.5, VIIm 1, VIIm7 1"},
    {"VIm", "I 1, Imaj7 1, II 0.33, II7 0.33, IIIm 0.5, IIIm7 0.5, IVdim 0.2, IVm7b5 0.2, V 1, Vmaj7 1, VIIm 1, VIIm7 1"},
    {"VIm7", "I 1, Imaj7 1, II 0.33, II7 0.33, IIIm 0.5, IIIm7 0.5, IVdim 0.2, IVm7b5 0.2, V 1, Vmaj7 1, VIIm 1, VIIm7 1"},
    {"VIIm", "I 1, Imaj7 1, II 1, II7 1, IIIm 0.66, IIIm7 0.66, V 1, Vmaj7 1, VIm 0.33, VIm7 0.33"},
    {"VIIm7", "I 1, Imaj7 1, II 1, II7 1, IIIm 0.66, IIIm7 0.66, V 1, Vmaj7 1, VIm 0.33, VIm7 0.33"},
};
// Progressions start on the first or fifth degree alone. The fifth weighs 0.33 there and 0.5 at
// the end, while Imaj7 drops from 1 to 0.75.
constexpr BuiltInRuleTable kLydian = {
    "Lydian Scale Rules v1",
    "I 1, Imaj7 1, V 0.33, Vmaj7 0.33",
    "I 1, Imaj7 0.75, II 0.5, II7 0.5, V 0.5, Vmaj7 0.5, VIIm 0.25, VIIm7 0.25",
    kLydianRows,
    false,
};

constexpr BuiltInRuleRow kMixolydianRows[] = {
    {"I", "IIm 0.66, IIm7 0.66, Vm 1, Vm7 1, VIm 0.5, VIm7 0.5, VII 1, VIImaj7 1"},
    {"I7", "IIm 0.66, IIm7 0.66, Vm 1, Vm7 1, VIm 0.5, VIm7 0.5, VII 1, VIImaj7 1"},
    {"IIm", "I 1, I7 1, IIIdim 0.33, IIIm7b5 0.33, IV 0.33, IVmaj7 0.33, Vm 1, Vm7 1, VIm 0.33, VIm7 0.33, VII 1, VIImaj7 1"},
    {"IIm7", "I 1, I7 1, IIIdim 0.33, IIIm7b5 0.33, IV 0.33, IVmaj7 0.33, Vm 1, Vm7 1, VIm 0.33, VIm7 0.33, VII 1, VIImaj7 1"},
    {"IIIdim", "Vm 0.66, Vm7 0.66"},
    {"IIIm7b5", "Vm 0.66, Vm7 0.66"},
    {"IV", "I 1, I7 1, IIm 0.5, IIm7 0.5, IIIdim 0.33, IIIm7b5 0.33, Vm 1, Vm7 1, VIm 0.33, VIm7 0.33, VII 1, VIImaj7 1"},
    {"IVmaj7", "I 1, I7 1, IIm 0.5, IIm7 0.5, IIIdim 0.33, IIIm7b5 0.33, Vm 1, Vm7 1, VIm 0.33, VIm7 0.33, VII 1, VIImaj7 1"},
    {"Vm", "I 1, I7 1, IIm 0.5, IIm7 0.5, IIIdim 0.2, IIIm7b5 0.2, IV 0.33, IVmaj7 0.33, VIm 0.66, VIm7 0.66, VII 1, VIImaj7 1"},
    {"Vm7", "I 1, I7 1, IIm 0.5, IIm7 0.5, IIIdim 0.2, IIIm7b5 0.2, IV 0.33, IVmaj7 0.33, VIm 0.66, VIm7 0.66, VII 1, VIImaj7 1"},
    {"VIm", "I 0.33, I7 0.33, IIm 0.33, IIm7 0.33, IV 0.2, IVmaj7 0.2, Vm 1, Vm7 1, VII 1, VIImaj7 1"},
    {"VIm7", "I 0.33, I7 0.33, IIm 0.33, IIm7 0.33, IV 0.2, IVmaj7 0.2, Vm 1, Vm7 1, VII 1, VIImaj7 1"},
    {"VII", "I 1, I7 1, IIm 0.2, IIm7 0.2, IV 0.5, IVmaj7 0.5, Vm 0.5, Vm7 0.5, VIm 0.33, VIm7 0.33"},
    {"VIImaj7", "I 1, I7 1, IIm 0.2, IIm7 0.2, IV 0.5, IVmaj7 0.5, Vm 0.5, Vm7 0.5, VIm 0.33, VIm7 0.33"},
};
// I7 keeps the full 1 in the end list, where the other four modes give the tonic's seventh chord
// 0.75. Vm 0.38 and Vm7 0.37 make 0.75 together, and the start list adds up to 2.75.
constexpr BuiltInRuleTable kMixolydian = {
    "Mixolydian Scale Rules v1",
    "I 1, I7 1, Vm 0.38, Vm7 0.37",
    "I 1, I7 1, IV 0.15, IVmaj7 0.15, Vm 0.5, Vm7 0.5, VII 0.33, VIImaj7 0.33",
    kMixolydianRows,
    false,
};

// The lowered second degree puts a major triad a semitone above the tonic: F over E in E Phrygian.
// Im and Im7 get the full 1 from each other degree but the third, whose chords give them 0.33. II
// and IImaj7 differ in one weight, IVm7 at 0.77 and 0.73; the other seventh chords repeat their
// triad's row.
constexpr BuiltInRuleRow kPhrygianRows[] = {
    {"Im", "II 1, IImaj7 1, III 0.5, III7 0.5, IVm 0.33, IVm7 0.33, Vdim 0.5, Vm7b5 0.5, VI 0.33, VImaj7 0.33, VIIm 1, VIIm7 1"},
    {"Im7", "II 1, IImaj7 1, III 0.5, III7 0.5, IVm 0.33, IVm7 0.33, Vdim 0.5, Vm7b5 0.5, VI 0.33, VImaj7 0.33, VIIm 1, VIIm7 1"},
    {"II", "Im 1, Im7 1, III 0.33, III7 0.33, IVm 0.72, IVm7 0.77, Vdim 0.5, Vm7b5 0.5, VI 0.33, VImaj7 0.33, VIIm 1, VIIm7 1"},
    {"IImaj7", "Im 1, Im7 1, III 0.33, III7 0.33, IVm 0.72, IVm7 0.73, Vdim 0.5, Vm7b5 0.5, VI 0.33, VImaj7 0.33, VIIm 1, VIIm7 1"},
    {"III", "Im 0.33, Im7 0.33, II 1, IImaj7 1, IVm 0.2, IVm7 0.2, Vdim 0.66, Vm7b5 0.66, VIIm 1, VIIm7 1"},
    {"III7", "Im 0.33, Im7 0.33, II 1, IImaj7 1, IVm 0.2, IVm7 0.2, Vdim 0.66, Vm7b5 0.66, VIIm 1, VIIm7 1"},
    {"IVm", "Im 1, Im7 1, II 1, IImaj7 1, III 0.33, III7 0.33, Vdim 0.5, Vm7b5 0.5, VI 0.33, VImaj7 0.33, VIIm 1, VIIm7 1"},
    {"IVm7", "Im 1, Im7 1, II 1, IImaj7 1, III 0.33, III7 0.33, Vdim 0.5, Vm7b5 0.5, VI 0.33, VImaj7 0.33, VIIm 1, VIIm7 1"},
    {"Vdim", "Im 1, Im7 1, II 1, IImaj7 1, III 0.33, III7 0.33, IVm 0.5, IVm7 0.5, VIIm 1, VIIm7 1"},
    {"Vm7b5", "Im 1, Im7 1, II 1, IImaj7 1, III 0.33, III7 0.33, IVm 0.5, IVm7 0.5, VIIm 1, VIIm7 1"},
    {"VI", "Im 1, Im7 1, II 1, IImaj7 1, III 0.33, III7 0.33, IVm 0.2, IVm7 0.2, Vdim 0.5, Vm7b5 0.5, VIIm 1, VIIm7 1"},
    {"VImaj7", "Im 1, Im7 1, II 1, IImaj7 1, III 0.33, III7 0.33, IVm 0.2, IVm7 0.2, Vdim 0.5, Vm7b5 0.5, VIIm 1, VIIm7 1"},
    {"VIIm", "Im 1, Im7 1, II 1, IImaj7 1, III 0.33, III7 0.33, IVm 0.5, IVm7 0.5, Vdim 0.2, Vm7b5 0.2"},
    {"VIIm7", "Im 1, Im7 1, II 1, IImaj7 1, III 0.33, III7 0.33, IVm 0.5, IVm7 0.5, Vdim 0.2, Vm7b5 0.2"},
};
// Tonic chords alone may start a progression, at equal weight. It may also end on the second or
// seventh degree, each chord there at 0.5.
constexpr BuiltInRuleTable kPhrygian = {
    "Phrygian Scale Rules v1",
    "Im 1, Im7 1",
    "Im 1, Im7 0.75, II 0.5, IImaj7 0.5, VIIm 0.5, VIIm7 0.5",
    kPhrygianRows,
    false,
};

} // namespace
// clang-format on

ChordProgressionRule* CreateAeolianMinorRulesV1()
{
    return BuildRuleSet(kAeolian);
}

ChordProgressionRule* CreateDorianRulesV1()
{
    return BuildRuleSet(kDorian);
}

ChordProgressionRule* CreateLydianRulesV1()
{
    return BuildRuleSet(kLydian);
}

ChordProgressionRule* CreateMixolydianRulesV1()
{
    return BuildRuleSet(kMixolydian);
}

ChordProgressionRule* CreatePhrygianRulesV1()
{
    // The table is constant, so changes made to a returned set do not reach later calls.
    return BuildRuleSet(kPhrygian);
}
