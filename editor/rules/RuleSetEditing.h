#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <utility>
#include <vector>

class ChordProgressionRule;
class ChordProgressionRuleDB;
class Scale;
struct cprule;

// What the rules editor page does to one rule set, kept apart from its elements so that every edit is the
// same whether it comes from a button, a menu or a test. The page rebuilds itself after each of them.
namespace rule_editing
{
// The kinds of a rule row and of an add button: start chords, end chords, the next chords of one source
// chord, and (add buttons only) a new source chord.
inline constexpr int kStartRow = 0;
inline constexpr int kEndRow = 1;
inline constexpr int kTransitionRow = 2;
inline constexpr int kNewSource = 3;

// The longest chord name the user may type; the rule record itself holds more.
inline constexpr int kTypedChordLimit = 11;

// The text a chord still to be named carries.
inline constexpr const char* kUnnamedChord = "?";

// The first and last index (inclusive) of each group of the sorted transition rules: a rule opens a group
// when its current chord or either previous chord differs from the rule before it.
std::vector<std::pair<int, int>> TransitionGroups(const ChordProgressionRule& set);

// A new rule for an add button of the kind (above 2 counts as a new source chord), weight 0.5, the chord
// to name "?"; a transition row's rule takes the current chord of from (which may be null only for the
// other kinds). The set is sorted afterwards. The new rule, held by the set.
cprule* AddRule(ChordProgressionRule& set, int kind, const cprule* from);

// Whether the rule is one of the set's (a pointer from a button or message that outlived a rebuild is not).
bool HoldsRule(const ChordProgressionRule& set, const cprule* rule);

// The text a chord button shows: the current chord for a source chord, else the next chord, or the current
// one when there is no next (end rules).
const char* ButtonChord(const cprule& rule, bool source);
// The text a chord command works on: the current chord for a source chord or an end rule, else the next.
const char* CommandChord(const cprule& rule, bool source);

// How a chord button warns, first match wins.
enum class ChordState
{
    Unnamed,   // begins with "?"
    Invalid,   // not a scale-degree chord name
    Continues, // some transition or end rule starts from it
    DeadEnd,   // nothing continues the progression from it
};
ChordState ClassifyChord(const ChordProgressionRule& set, const cprule& rule, bool source);
// The button's tooltip for that state (the source chord's text is put into its own tooltip).
const char* ChordTooltip(ChordState state, bool source);
// A chord name is valid when it reads as a chord with at least one interval.
bool IsValidChordName(const char* text);

// The weight a slider value stands for: value ÷ 20, a value of 0 or below giving the least weight 0.05.
float WeightFromSlider(float value);
float SliderFromWeight(float weight);

// Gives the chord the typed name (cut to 11 characters); a source chord renames its whole row. Null when
// done, else the refusal ("Chord already added", "Chord cannot be the same as the source chord") and nothing
// changed.
const char* RenameChord(ChordProgressionRule& set, cprule& rule, bool source, const char* typed);

// A source chord: every rule of its row, removed and deleted. Any other chord: that rule alone.
void DeleteChord(ChordProgressionRule& set, cprule* rule, bool source);

// A source chord: its row copied under the source chord followed by "?". Any other chord: the rule copied
// into the transition rules with "?" appended to its next chord.
void DuplicateChord(ChordProgressionRule& set, const cprule& rule, bool source);

// The scale a rule set is meant for, as its name tells ("Dorian Scale Rules v1", "AI 'Harmonic Minor'
// rules"): the library scale whose name stands in it as whole words, the longest when several do, so that
// "Harmonic Minor" wins over "Minor". Major on C when no scale name does (a set is not tied to a key, and a
// song without a scale plays in major).
Scale ScaleOfRuleSet(const char* name);

// The scales the user chose for rule sets (a set's file holds no scale), as the editor's settings keep them:
// one line per set with the scale's root (0-11), a tab, the library scale's name, a tab and the set's name,
// last so that it may hold anything but a line break. Set names compare in any letter case, as the library's.
// The scale chosen for the set; false when none is, or the scale library no longer holds it.
bool ChosenScaleOfRuleSet(const PString& chosen, const char* set, Scale* out);
// The list with the set's entry replaced by the scale, or dropped when scale is null. A name that cannot be
// kept (empty, or with a line break) gets no entry.
PString WithChosenScale(const PString& chosen, const char* set, const Scale* scale);
// The scale the page shows the set's chords in: the one chosen for it, else the one its name tells.
Scale ShownScaleOfRuleSet(const PString& chosen, const char* set);

// Why a rule set may not take the name: empty, unreadable, too long for a file name, held by another set of
// the library (any letter case), or giving the file another set is kept in. Null when it may.
const char* RenameRefusal(ChordProgressionRuleDB* library, const ChordProgressionRule& set, const char* name);
// Why a set of this name may not be stored beside the others: another set's file is the one the name gives
// ("A/B" is saved as "A^B"), and both sets would be written into it. Null when it may.
const char* FileClash(ChordProgressionRuleDB* library, const ChordProgressionRule& set, const char* name);
} // namespace rule_editing
