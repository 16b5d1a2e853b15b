#include "editor/TESKEditor.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/progression/ChordProgressionRule.h"

#include <cstring>

namespace
{
constexpr int32_t kWholeSong = 0x7FFFFF;

// The chord slot that starts where this one ends, or null.
SongFragment* FollowingSlot(SongFragment* slot)
{
    if (slot == nullptr || slot->song == nullptr) return nullptr;
    SongFragment* next = slot->song->GetFragmentAt(slot->start + slot->length, -1);
    return next != nullptr && next != slot && next->start == slot->start + slot->length ? next : nullptr;
}

void AssignNamed(SongFragment* slot, const char* name)
{
    BasicChord chord;
    chord.SetFromName(name);
    slot->chord.Assign(chord, true);
}
} // namespace

void MasterTrackChordTools::ChordChanged(SongFragment* slot)
{
    if (slot == nullptr) return;
    if (slot->song != nullptr) slot->song->InvalidateTracks(0, kWholeSong, true);
    if (fView.chord_context != nullptr) fView.chord_context->NotifyAsync("FragmentDataChanged", slot, true);
    if (fView.editor != nullptr)
    {
        BasicChord named(slot->chord);
        fView.editor->Do("Chord changed to '%s'", named.GetName(15, slot->GetScale()).String());
    }
}

PString MasterTrackChordTools::ChooseSuggestedChord(SongFragment* slot, const char* chordName)
{
    if (slot == nullptr || chordName == nullptr) return PString();
    // The chords are written under the window's lock, which every painting of the master track holds, on
    // whichever thread it runs. A window going away refuses the lock and paints no more: the choice goes on.
    bool windowLocked = false;
    fView.TakeWindowLock(&windowLocked);
    AssignNamed(slot, chordName);
    ChordProgressionRule rules;
    const bool haveRules = FindRulesForSlot(slot, rules, nullptr);
    PString previous =
        haveRules ? RomanNumeralForRules(slot->chord, slot->GetScale(), rules) : PString(chordName);

    // The following slots change until the rules allow the step into the next one: the rest of the
    // sequence is then reachable.
    for (SongFragment* current = haveRules ? FollowingSlot(slot) : nullptr; current != nullptr;
         current = FollowingSlot(current))
    {
        PString cur = RomanNumeralForRules(current->chord, current->GetScale(), rules);
        if (IsTransitionAllowed(rules, previous.String(), cur.String())) break;
        SongFragment* after = FollowingSlot(current);
        if (after == nullptr) break;
        const PString next = RomanNumeralForRules(after->chord, after->GetScale(), rules);
        // A rule from the previous chord straight to the next one's chord, when that chord leads on.
        bool bridged = false;
        TList<cprule*> onward;
        rules.CollectNextRules(next.String(), onward);
        if (!onward.IsEmpty())
            for (const cprule* rule : rules.transition_rules)
                if (std::strcmp(rule->cur, previous.String()) == 0 &&
                    std::strcmp(rule->next, next.String()) == 0)
                {
                    AssignNamed(current, rule->next);
                    cur = rule->next;
                    bridged = true;
                    break;
                }
        if (!bridged)
        {
            TList<cprule*> from;
            CollectNextChordsByDegree(rules, previous.String(), from);
            if (from.IsEmpty()) break;
            AssignNamed(current, from.ItemAt(0)->next);
            cur = from.ItemAt(0)->next;
        }
        previous = cur;
    }
    fView.ReleaseWindowLock(windowLocked);
    // One undo step holds the chosen chord and every repaired one.
    ChordChanged(slot);
    return previous;
}
