#pragma once

#include "framework/PString.h"
#include "framework/TList.h"
#include "framework/TObjectList.h"

#include <cstdint>

class ChordProgression;
class Scale;

inline constexpr int kRuleTextSize = 32; // 31 characters and the terminating zero

// Result codes of ChordProgressionRule::GenerateProgression.
namespace rule_result
{
inline constexpr int kComplete = 0;
inline constexpr int kNoFollowerOfPrevious = -100; // started from a start rule instead
inline constexpr int kNoStartRule = -101;
inline constexpr int kNextChordUnreachable = -102; // or the pass limit was hit
inline constexpr int kUnassignedOrMissing = -110;
} // namespace rule_result

// One weighted rule of a rule set. Chords are roman-numeral texts relative to the scale ("IIm7", "bVII");
// a start rule has an empty `cur`, an end rule an empty `next`. The counters are the draw's bag (meaningful
// only after PrepareCounts or PrepareCountsForDegree); only a group head's `bag_total` is kept.
struct cprule
{
    cprule() = default;
    // Takes the texts, the weight, `bag_total` and `remaining`; the other counters start at 0, so a copy is
    // prepared again before it is drawn from.
    cprule(const cprule& other);
    cprule& operator=(const cprule& other);

    // Each text is cut to 31 characters and the rest of its field is zeroed; null reads as empty.
    static void SetText(char (&field)[kRuleTextSize], const char* text);

    char prev2[kRuleTextSize] = {};
    char prev1[kRuleTextSize] = {};
    char cur[kRuleTextSize] = {};
    char next[kRuleTextSize] = {};
    float weight = 0.0f;
    float group_average = 0.0f;
    int32_t initial_count = 0;
    int32_t bag_total = 0;
    int32_t remaining = 0;
    int32_t mark = 0;
};

// A named set of chord-progression rules: which chords may open a progression, which may follow which, and
// which may close one. Not tied to a key. Draws advance the process-wide random state and change the rules'
// counters, so generators work on their own copy of a library set; no operation is safe on one set from two
// threads at once.
class ChordProgressionRule
{
public:
    ChordProgressionRule() = default;
    ChordProgressionRule(const ChordProgressionRule& other);
    ChordProgressionRule& operator=(const ChordProgressionRule& other);
    ~ChordProgressionRule();

    // Appends a rule built from the texts and weight (the helper the builders and readers share).
    cprule* AddStartRule(const char* chord, float weight);
    cprule* AddTransitionRule(const char* cur, const char* next, float weight);
    cprule* AddEndRule(const char* chord, float weight);

    // Divides every weight by the largest of its group, so the heaviest rule of each group weighs 1.
    void NormalizeWeights();
    // Fills every rule's counts from its weight and the diversity (0 "Expected" … 1 "Unexpected").
    void PrepareCounts(float diversity);
    // The same, keeping only start and transition rules whose next chord has the scale degree.
    void PrepareCountsForDegree(float diversity, short degree);

    // A weighted draw of a rule that follows chord (null: a start rule); consume draws without replacement.
    // A chord without rules of its own is simplified ("IIm7" → "IIm" → "II") until one has. Null when
    // nothing follows.
    cprule* GetNextRule(const char* chord, bool consume);
    // The same restricted to rules whose next chord has the degree.
    cprule* GetNextRule2(const char* chord, bool consume, short degree);
    // Empties the rule's share of its bag.
    void ExcludeRule(cprule* rule);
    // Gives the rule n counts in its bag.
    void SetRemaining(cprule* rule, int n);
    // Takes the rule out of its list without deleting it; the caller owns it then.
    void RemoveRule(cprule* rule);
    // Whether a transition from → to exists; fuzzy also accepts one of the two simplified one step.
    bool FindTransition(const char* from, const char* to, cprule** found, bool fuzzy);
    // The transition rules that follow chord (exact), heaviest first; out does not own them.
    void CollectNextRules(const char* chord, TList<cprule*>& out);
    void CollectStartRules(TList<cprule*>& out);
    // Whether the rule is one of this set's start, transition or end rules.
    bool HoldsRule(const cprule* rule) const;
    // Sorts the three lists into their stored order (CompareRules).
    void SortRules();
    // Learns the progression's chords as rules, named by their numerals in the scale.
    void AddProgression(const ChordProgression& progression, const Scale& scale, bool reinforce);

    // Fills progression with length chords drawn from the rules; a rule_result code.
    //   avoid_return > 0: no return to the chord two places back (I-V-I);
    //   previous_chord / next_chord: numerals of the neighbours to connect to, or null;
    //   row_length >= 1: every chord follows a shuffled row of that many scale degrees.
    int GenerateProgression(ChordProgression& progression, int length, bool consume, float avoid_return,
                            float diversity, const char* previous_chord, const char* next_chord,
                            int row_length);

    PString name;
    TObjectList<cprule*> start_rules{true};
    TObjectList<cprule*> transition_rules{true};
    TObjectList<cprule*> end_rules{true};

private:
    cprule* DrawFromGroup(cprule* head, const TList<cprule*>& candidates, cprule* fallback, bool consume);
    TObjectList<cprule*>* ListHolding(const cprule* rule);
};

// One step of simplifying a chord name ("IVmaj7" → "IV", "IIm7" → "IIm", "VIm" → "VI"); false when none
// applies. text holds at most 63 characters.
bool SimplifyRuleChord(const char* text, char (&out)[64]);
// The stored order: by the numeral's rank of `cur` (flats just before, sharps just after, lower case after
// upper case, "?" last), then of `next`. Negative, 0 or positive.
int CompareRules(const cprule* a, const cprule* b);
// The candidate order: heavier first; on equal weights simpler chord kinds first.
int CompareByWeight(const cprule* a, const cprule* b);
// The scale degree of a chord text's leading numeral, 1 … 24; 0 without one ("bVII" has none).
int GetRomanDegree(const char* text);
