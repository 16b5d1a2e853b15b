/*
 * Fills a pop-up with columns of chord suggestions, one column per level, with toggle arrows
 * between them. The column of level L proposes chords for slots[L] that may follow the chord in
 * the slot before it, or previousChord at level 0. The state hangs on the pop-up and is looked up
 * anew at a click: an arrow changes the number of levels and rebuilds from its own level on, a
 * chord button reports its name through onPick. A rebuild removes the old columns and unregisters
 * their button lists before it makes new ones.
 */
#include "editor/chords/ChordSuggestionColumns.h"

#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "model/song/SongFragment.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIString.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kMessageToken = 0xFF0000;
constexpr const char* kColumnName = "chdgroup#";
// Differs from kColumnName so that the row of the previous chord is not counted as a column when a
// rebuild looks for the place to cut.
constexpr const char* kPreviousName = "chdgroup0";
constexpr const char* kAllChords = "allchords";
constexpr const char* kNoRule = "No rule found.\nPlease check\nthe rules.";
constexpr const char* kNoRuleOrChord = "No rule found.\nPlease check the rules or\nthe previous chord.";
constexpr ChordButtonFlag kSuggestionFlags =
    CB_SELECTABLE | CB_EXCLUSIVE | CB_PREVIEW | CB_WEIGHT_BAR | CB_HELP_TEXT;

chord_suggestion_state* StateOf(UIElement* popup)
{
    return static_cast<chord_suggestion_state*>(popup->GetUserData2());
}

UIElement* FindAllChords(UIElement* popup)
{
    for (int i = 0; i < popup->CountChildren(); ++i)
        if (UIElement* child = popup->ChildAt(i);
            child->GetName() != nullptr && std::strcmp(child->GetName(), kAllChords) == 0)
            return child;
    return popup->FindIf([](UIElement* e)
                         { return e->GetName() != nullptr && std::strcmp(e->GetName(), kAllChords) == 0; });
}

bool Named(UIElement* element, const char* name)
{
    return element->GetName() != nullptr && std::strcmp(element->GetName(), name) == 0;
}

const Scale* SlotScale(SongFragment* slot)
{
    return slot != nullptr ? slot->GetScale() : nullptr;
}

// The chord-name format of the slot: the first value set on the way up its parents; -1 when none is.
int SlotNaming(const SongFragment* slot)
{
    for (const SongFragment* at = slot; at != nullptr; at = at->parent)
        if (at->chordNaming >= 0) return at->chordNaming;
    return -1;
}

// level is the column the arrow opens. Pressed on, the arrow of level 2 sets levels to 2, so
// columns 0 to 2 show; released, it sets 1.
UIElement* ArrowRow(UIElement* popup, int level, bool enabled, bool selected)
{
    auto* row = new UIElement(HORIZONTAL, "nextlevel", 0, 0.5f);
    auto* arrow = new UIButton("\u25B6",
                               [popup, level](UIButton* pressed)
                               {
                                   chord_suggestion_state* state = StateOf(popup);
                                   if (state == nullptr) return;
                                   // An arrow shows the level after it, or hides it and what follows.
                                   state->levels = pressed->GetState() != 0 ? level : level - 1;
                                   // Has to be the last step: the rebuild removes this very arrow
                                   // along with its handler and puts a new one in its place.
                                   RegenerateChordSuggestion(popup, level);
                               });
    arrow->SetBehaviour(arrow->Behaviour() | UIB_TOGGLE);
    arrow->SetState(selected ? 1 : 0);
    arrow->SetEnabled(enabled);
    arrow->Value() = PValue(static_cast<int32_t>(level));
    row->AddChild(arrow);
    return row;
}

PString NameOf(BasicChord chord, const Scale* scale)
{
    return chord.GetDisplayNamePlain(1, scale, true, false);
}
} // namespace

// Looks for rules from the previous chord and shortens it by one interval per round until some
// rule matches. A chord of five intervals gets three tries at most: with five, four and three.
suggestion_candidates CollectSuggestionCandidates(ChordProgressionRule& rules, const BasicChord& previous,
                                                  const Scale* scale)
{
    suggestion_candidates out;
    // A previous chord without intervals or a name counts as the start of a progression.
    if (previous.intervals.Count() < 1 || previous.name.IsEmpty())
    {
        for (cprule* rule : rules.start_rules)
            out.rules.AddItem(rule);
        out.rules.Sort([](const cprule* a, const cprule* b) { return CompareRules(a, b) < 0; });
        return out;
    }
    BasicChord tried(previous);
    while (true)
    {
        const PString name = NameOf(tried, scale);
        cprule* any = nullptr;
        for (cprule* rule : rules.transition_rules)
            if (std::strcmp(rule->cur, name.String()) == 0) any = rule;
        if (any != nullptr)
        {
            rules.CollectNextRules(name.String(), out.rules);
            return out;
        }
        // A chord no rule mentions is simplified by its last interval until one does.
        if (tried.intervals.Count() <= 3)
        {
            // A message does not mean an empty list: the rules are still asked for under the last
            // name tried, and the caller shows both.
            out.message = kNoRule;
            rules.CollectNextRules(name.String(), out.rules);
            return out;
        }
        std::vector<int16_t> reduced(tried.intervals.begin(), tried.intervals.end() - 1);
        BasicChord found;
        ChordDB* library = GetChordDB();
        const bool known = library != nullptr &&
                           library->CopyFirstChord(
                               [&reduced](const BasicChord& candidate)
                               {
                                   // The four-iterator std::equal also compares the lengths, so a
                                   // longer chord that merely begins with these intervals does not
                                   // match.
                                   return std::equal(candidate.intervals.begin(), candidate.intervals.end(),
                                                     reduced.begin(), reduced.end());
                               },
                               &found);
        if (!known)
        {
            out.message = kNoRuleOrChord;
            rules.CollectNextRules(name.String(), out.rules);
            return out;
        }
        // The record only supplies the shortened kind; root, bass and degree mode carry over,
        // since the next name is formed from them.
        found.root = tried.root;
        found.rootAlteration = tried.rootAlteration;
        found.degreeMode = tried.degreeMode;
        found.bass = tried.bass;
        found.bassAlteration = tried.bassAlteration;
        tried = found;
    }
}

// Level 0 rebuilds everything, a higher level keeps the columns before it. A level out of range is
// clamped, and without the state or the allchords element nothing happens.
void RegenerateChordSuggestion(UIElement* popup, int level)
{
    if (popup == nullptr) return;
    chord_suggestion_state* state = StateOf(popup);
    UIElement* all = FindAllChords(popup);
    if (state == nullptr || all == nullptr) return;
    level = std::clamp(level, 0, chord_suggestion_state::kMaxLevels - 1);

    UIElementWindow* window = popup->Window();
    // The result is kept because only a lock that was obtained may be released at the end.
    const bool locked = window != nullptr && window->LockWindow();
    if (window != nullptr) window->SuspendDrawing();
    UIChordSettings* settings = state->settings;

    if (level == 0)
    {
        if (settings != nullptr)
            for (int j = 0; j < chord_suggestion_state::kMaxLevels; ++j)
                settings->UnregisterButtonList(chord_list_code::kSuggestionLevel0 + static_cast<uint32_t>(j),
                                               nullptr);
        all->RemoveAllChildren(false, true);
        state->firstColumn = nullptr;
        const BasicChord& before = state->previousChord;
        if (!before.name.IsEmpty() && before.intervals.Count() > 0)
        {
            auto* row = new UIElement(HORIZONTAL, kPreviousName, 0, 0.5f);
            BasicChord named(before);
            const PString text =
                named.GetDisplayNamePlain(static_cast<uint32_t>(std::max(SlotNaming(state->slots[0]), 0)),
                                          SlotScale(state->slots[0]), true, false);
            row->AddChild(new UIString(text.String(), nullptr, kMessageToken, false));
            all->AddChild(row);
            all->AddChild(ArrowRow(popup, 0, false, true));
        }
    }
    else
    {
        // The columns of this level and above go, with the arrows after them.
        int columns = 0;
        // With children row, arrow 0, column 0, arrow 1, column 1, arrow 2, level 1 finds its
        // column at index 4 and then steps back to arrow 1 at index 3. Everything from there on is
        // removed; with no column found, cut is the last arrow.
        int cut = -1;
        for (int i = 0; i < all->CountChildren(); ++i)
            if (Named(all->ChildAt(i), kColumnName) && ++columns > level && cut < 0) cut = i;
        if (cut < 0)
        {
            // No column to take: the arrow after the last column is made again with the new state.
            for (int i = all->CountChildren() - 1; i >= 0 && cut < 0; --i)
                if (Named(all->ChildAt(i), "nextlevel")) cut = i;
        }
        else if (cut > 0 && Named(all->ChildAt(cut - 1), "nextlevel"))
        {
            --cut;
        }
        while (cut >= 0 && all->CountChildren() > cut)
        {
            // RemoveChild deletes the element.
            all->RemoveChild(all->ChildAt(all->CountChildren() - 1), false);
        }
        // Covers the levels that will not be built again as well, so the settings keep no list of
        // removed buttons.
        if (settings != nullptr)
            for (int j = level; j < chord_suggestion_state::kMaxLevels; ++j)
                settings->UnregisterButtonList(chord_list_code::kSuggestionLevel0 + static_cast<uint32_t>(j),
                                               nullptr);
        const bool exists = state->slots[static_cast<size_t>(level)] != nullptr;
        all->AddChild(ArrowRow(popup, level, level - 1 != chord_suggestion_state::kLastArrowLevel && exists,
                               level - 1 < state->levels));
    }

    BasicChord previous = level == 0 ? state->previousChord
                                     : (state->slots[static_cast<size_t>(level - 1)] != nullptr
                                            ? state->slots[static_cast<size_t>(level - 1)]->chord
                                            : BasicChord());
    int built = level - 1;
    // The first empty slot ends the row, so slots have to be filled without gaps.
    for (int L = level; L <= state->levels && L < chord_suggestion_state::kMaxLevels &&
                        state->slots[static_cast<size_t>(L)] != nullptr;
         ++L)
    {
        SongFragment* slot = state->slots[static_cast<size_t>(L)];
        auto* column = new UIElement(VERTICAL, kColumnName, 0, 0.5f);
        if (L == 0) state->firstColumn = column;
        state->shown[static_cast<size_t>(L)] = true;
        const Scale* scale = SlotScale(slot);

        suggestion_candidates candidates = CollectSuggestionCandidates(state->rules, previous, scale);
        if (!candidates.message.IsEmpty())
            column->AddChild(new UIString(candidates.message.String(), nullptr, kMessageToken, false));

        UIChordGroup& group = state->groups[static_cast<size_t>(L)];
        // The list can still hold the buttons of an earlier build, which were removed above, so it
        // is emptied before it is registered again.
        group.buttons.MakeEmpty();
        group.selected = nullptr;
        group.currentChord = slot->chord;
        group.scale = scale != nullptr ? *scale : Scale();
        if (scale == nullptr) group.scale.name = PString();
        group.settings = settings;
        if (settings != nullptr)
            settings->RegisterButtonList(chord_list_code::kSuggestionLevel0 + static_cast<uint32_t>(L),
                                         &group.buttons);

        const PString current = NameOf(slot->chord, scale);
        const int naming = SlotNaming(slot);
        int count = 0;
        for (cprule* rule : candidates.rules)
        {
            // Rules beyond kMaxButtons get no button, so their order decides which ones show.
            if (count++ >= chord_suggestion_state::kMaxButtons) break;
            BasicChord chord;
            chord.SetFromName(rule->next);
            if (naming == 0 && scale != nullptr) chord.ResolveScaleDegree(scale);
            auto* button = new UIChordButton(&chord, &group, kSuggestionFlags);
            button->UpdateColor();
            group.buttons.AddItem(button);
            // Taken after the degree may have been resolved, in the same format as current, so the
            // two can be compared as text.
            const PString name = NameOf(chord, scale);
            if (name == current) button->SetSelected(1);
            button->SetWeight(rule->weight);
            // Everything is captured by value, as chord and name are gone after this round; the
            // state is fetched at the click and may be null by then.
            button->onClick = [popup, L, name](UIChordButton*)
            {
                if (chord_suggestion_state* s = StateOf(popup); s != nullptr && s->onPick)
                    s->onPick(L, popup, name);
            };
            column->AddChild(button);
        }
        // The next column continues from the chord in this slot, not from a suggestion.
        previous = slot->chord;
        all->AddChild(column);
        const bool nextExists =
            L + 1 < chord_suggestion_state::kMaxSlots && state->slots[static_cast<size_t>(L + 1)] != nullptr;
        all->AddChild(ArrowRow(popup, L + 1, L != chord_suggestion_state::kLastArrowLevel && nextExists,
                               L < state->levels));
        built = L;
    }
    // built is the last level that has a column. Rebuilding from level 2 with levels at 1 builds
    // no column, so built stays 1 and shown is cleared from slot 2 on.
    for (int s = built + 1;
         s < chord_suggestion_state::kMaxSlots && state->slots[static_cast<size_t>(s)] != nullptr; ++s)
        state->shown[static_cast<size_t>(s)] = false;

    popup->CalculateGroupLimits();
    if (window != nullptr)
    {
        popup->RequestRelayout();
        window->ResumeDrawing();
    }
    if (locked) window->UnlockWindow();
}
