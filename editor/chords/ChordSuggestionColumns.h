#pragma once

#include "editor/chords/UIChordGroup.h"
#include "framework/PString.h"
#include "theory/BasicChord.h"
#include "theory/progression/ChordProgressionRule.h"

#include <array>
#include <functional>

class SongFragment;
class UIChordSettings;
class UIElement;

// What the chord suggestion popup keeps for its columns: the chord slots from the one it was opened for
// (a null slot ends the chain), one chord group per slot, the chord before the first slot, how many levels
// are shown and a copy of the composition's rule set. The popup element points at it (its second user
// data); the popup's owner keeps it alive as long as the popup.
struct chord_suggestion_state
{
    static constexpr int kMaxSlots = 17;
    static constexpr int kMaxLevels = 16;
    static constexpr int kMaxButtons = 15;
    // Levels past this one have no next-level arrow.
    static constexpr int kLastArrowLevel = 9;

    std::array<SongFragment*, kMaxSlots> slots{};
    std::array<UIChordGroup, kMaxSlots> groups;
    // Slots whose chord the suggestion chain shows now.
    std::array<bool, kMaxSlots> shown{};
    BasicChord previousChord;
    int levels = 0;
    ChordProgressionRule rules;
    UIElement* firstColumn = nullptr;
    UIChordSettings* settings = nullptr;
    // A pressed suggestion: its level, the popup and its display name.
    std::function<void(int, UIElement*, const PString&)> onPick;
};

// Rebuilds the popup's suggestion columns (in its child "allchords") from level on: for each level a column
// of the chords the rules propose after the chord before it, registered with the chord settings as 'Sug0'
// + level. Nothing happens without an "allchords" child or a state.
void RegenerateChordSuggestion(UIElement* popup, int level);
// The candidates a column offers after the previous chord (in rule order, at most kMaxButtons), or the
// message the column shows instead (empty when there are candidates or none are needed).
struct suggestion_candidates
{
    TList<cprule*> rules;
    PString message;
};
suggestion_candidates CollectSuggestionCandidates(ChordProgressionRule& rules, const BasicChord& previous,
                                                  const Scale* scale);
