/*
 * Holds the chord data of two rule sets, one major and one minor, and passes each table to
 * BuildRuleSet when its create function is called. A row names a chord and lists the chords that
 * may follow it with their weights; the tables add weighted lists of opening and closing chords.
 * Chord texts link all of these: a drawn follower is looked up again as the next key, character by
 * character, so both places need the same spelling.
 */
#include "theory/progression/BuiltInRuleSets.h"
#include "theory/progression/BuiltInRuleTable.h"

// clang-format off
// The pop sets: triads, extended and chromatic chords, whole-number weights normalised per group. Chords a
// rule leads to without a row of their own are end chords.
namespace
{

constexpr BuiltInRuleRow kPopMajorRows[] = {
    {"I", "Imaj9 2, bII 1, bIIdim7 1, II7 2, IIm 6, IIm7 5, IIm9 1, bIII 4, bIII7 2, bIIImaj7 1, IIIm 13, IIIm7 10, IV 16, IVadd9 1, IVm 1, IVmaj7 4, V 6, V7 3, VI7 1, VIm 6, VIm7 5, VIm9 1, VImadd9 1, VIIm7b5 1"},
    {"I7", "bII7 1, bIII7 1, IV7 1"},
    {"I9", "bII9 1"},
    {"Idim", "I7 1"},
    {"Imaj7", "bIImaj7 1, IIm7 2, IIIm7 5, IIIm9 1, IV 6, IVmaj7 2, IVmaj9 1, V7 1, VIm7 2"},
    {"Imaj9", "IIm7 1, IIIm7 2, VIm7 1"},
    {"bII", "II 1"},
    {"bII7", "II7 1"},
    {"bII9", "II9 1"},
    {"bIIdim7", "IIm 1"},
    {"bIImaj7", "IImaj7 1"},
    {"II7", "V 1, V7 1"},
    {"IIm", "I 1, IIIm 1, IV 5, V 6, V7 3, VIIm 2, VIIm7b5 4"},
    {"IIm6", "V13 1, VIIm7b5 2"},
    {"IIm7", "I 1, IIIm7 1, IV 2, IVm7 1, IVmaj7 3, V7 5, V9 2, VIIm 1, VIIm7b5 3"},
    {"IIm9", "IIIm7 1, IVm7 1, IVmaj7 1, IVmaj9 1, VIm7 1, VIIm7b5 1"},
    {"IImadd9", "V 1"},
    {"bIII", "I 1, IV 2, IVadd9 1, V 2, V7 1"},
    {"bIII7", "IV 1, IV7 1, V7 1"},
    {"IIIm", "IIm 4, IV 2, IVmaj7 1, V 1, VIm 5"},
    {"IIIm7", "IIm 1, IIm7 3, IIm9 2, IVmaj7 1, IVmaj9 1, V7 1, VIm7 4, VIm9 5"},
    {"IIIm9", "IVmaj7 1"},
    {"IV", "I 3, IIm 4, IIm6 1, IIm7 2, IImadd9 1, bIII 4, bIII7 1, IIIm 1, #IVdim7 1, V 8, V7 4, VIIm 1, VIIm7b5 5"},
    {"IV7", "V7 1"},
    {"IVadd9", "IIm6 1, bIII7 1"},
    {"IVm", "Idim 1"},
    {"IVm7", "IIm9 1, VIIm7b5 2"},
    {"IVmaj7", "I 1, bIII 1, bIIImaj7 1, IIIm7 1, V7 3, V9 1, VIm7 2, VIIm7b5 5"},
    {"IVmaj9", "IIm9 1, V7 2, V9 1"},
    {"#IVdim7", "I 1"},
    {"V", "I 3, IIm 1, IIIm 2, IIIm9 1, IV 4, VIm 1, VIIm 1, VIIm7b5 2"},
    {"V7", "I 8, Imaj7 2, IIm7 1, bIIImaj7 1, IIIm7 2, IV 1"},
    {"V9", "I 1"},
    {"VI7", "IIm 1"},
    {"VIm", "IIm 4, IV 4, V 2, VIIm 1"},
    {"VIm7", "IIm7 4, IV 1, IVmaj7 3, IVmaj9 1, V7 2, VIIm7b5 2"},
    {"VIm9", "IIm7 1, IIm9 1, IVm7 1, V 1, V7 1, V9 1"},
    {"VImadd9", "IIm6 1"},
    {"VIIm", "I 2, Imaj7 1, V 1"},
    {"VIIm7b5", "I 3, Imaj7 2, V 1, V7 7, VIm7 1"},
};
constexpr BuiltInRuleTable kPopMajor = {
    "Pop Major Scale Rules",
    "I 92, I7 3, I9 1, Imaj7 16, Imaj9 2, IIm 3, IIm7 2, IV 3, V 3, V7 2, VIm 1, VIIm7b5 1",
    "I 23, I7 1, II 1, II7 1, II9 1, IIm 3, IIm7 2, IImaj7 1, bIII 2, bIII7 2, bIIImaj7 3, IIIm 4, IIIm7 4, IIIm9 1, IV 11, IV7 1, IVmaj7 3, V 18, V13 1, V7 23, V9 4, VIm 2, VIm7 1, VIIm 2, VIIm7b5 14",
    kPopMajorRows,
    true,
};

constexpr BuiltInRuleRow kPopMinorRows[] = {
    {"Im", "Im9 1, II7 1, IIdim 1, IIm7b5 6, III 27, IIImaj7 7, IVm 8, IVm7 6, V 1, V7 2, Vm 3, Vm7 2, VI 21, VIdim7 1, VImaj7 4, VII 8, VII7 2, VII9 1, #VIIdim7 1"},
    {"Im7", "Im 1, IIm7b5 1, IIImaj7 3, IIImaj9 1, IVm 1, IVm7 2, VII 1, VII7 2"},
    {"Im9", "VII7 1"},
    {"II7", "Vm 1"},
    {"IIdim", "V7 3, Vm 1, VII 3, VII7 1, #VIIdim7 3"},
    {"IIdim7", "Im 1, IVdim7 1"},
    {"IIm7b5", "IVm 1, V7 3, Vm 2, Vm7 2, VI 1, VImaj7 2, VII7 2, VIIm7b5 1, #VIIdim7 4"},
    {"III", "IIm7b5 3, IVm 2, V7 3, Vm 10, VI 5, VII 3, #VIIdim7 4"},
    {"IIImaj7", "IIm7b5 2, IVm7 1, Vm7 6, VImaj7 1, VII7 1, VIImaj7 1, #VIIdim7 1"},
    {"IIImaj9", "IVm7 1"},
    {"IVdim7", "Im 1"},
    {"IVm", "Im 1, IIm7b5 2, V7 4, V9 1, Vm 3, VI 2, VII 3, VII7 3, #VIIdim7 5"},
    {"IVm7", "Im 1, IIm7b5 2, V7 2, Vm7 1, VImaj7 3, VII7 2"},
    {"V7", "I 1, Im 3, IIm7b5 1, VII 2, #VIIdim7 2"},
    {"V9", "I 1"},
    {"Vm", "Im 2, IIm7b5 1, IVm 2, IVm7 1, VI 6, VII 2, #VIIdim7 2"},
    {"Vm7", "IIm7b5 1, IVm7 2, VImaj7 6"},
    {"VI", "IIdim 8, III 1, IVm 8, V7 6, Vm 5, VII 6, #VIIdim7 2"},
    {"VI7", "V7 1"},
    {"VI9", "V9 1"},
    {"VIdim7", "V7 1, VImaj7 1, #VIIdim7 1"},
    {"VImaj7", "IIdim 3, IIm7b5 2, III 1, IIImaj7 1, IVm 2, IVm7 1, V7 3, VIdim7 1, VII7 1"},
    {"VII", "III 4, IIImaj7 1, V7 2, Vm 2, VI 3"},
    {"VII7", "Im 3, IIImaj7 3, VI7 1, VImaj7 1"},
    {"VII9", "VI9 1"},
    {"VIIm7b5", "Im7 1"},
    {"#VIIdim7", "Im 3, IIdim7 2, V7 3, Vm 1"},
};
constexpr BuiltInRuleTable kPopMinor = {
    "Pop Minor Scale Rules",
    "Im 103, Im7 11, IIm7b5 5, IVm 4, IVm7 1, Vm 2, VIdim7 1, #VIIdim7 2",
    "I 2, Im 16, IIdim 1, IIm7b5 8, III 3, IIImaj7 2, IVm 4, IVm7 4, V 1, V7 24, V9 1, Vm 14, Vm7 2, VI 2, VImaj7 3, VII 16, VII7 7, VIImaj7 1, #VIIdim7 18",
    kPopMinorRows,
    true,
};

} // namespace
// clang-format on

ChordProgressionRule* CreatePopMajorRules()
{
    return BuildRuleSet(kPopMajor);
}

ChordProgressionRule* CreatePopMinorRules()
{
    return BuildRuleSet(kPopMinor);
}
