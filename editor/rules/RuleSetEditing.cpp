/*
 * Changes one chord rule set in place and works out the names and scales that belong to it. A
 * start rule fills only its next chord, an end rule only its current chord and a transition rule
 * both, so the code tells the kinds apart by which text is empty. Adding, renaming and duplicating
 * end with SortRules, because TransitionGroups finds the rows by comparing neighbours. Edits that
 * can be refused return the refusal as text and null for success. The scale functions read and
 * rebuild a settings text that the caller passes in and stores.
 */
#include "editor/rules/RuleSetEditing.h"

#include "framework/PLock.h"
#include "framework/PString.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "theory/ScaleLibrary.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace rule_editing
{
namespace
{
// Chord names compare exactly, letter case included, so "IV" and "iv" are two chords. Rule set
// names go through CompareNoCase instead. Neither text may be null.
bool Same(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// The typed text as the rule keeps it: at most the typed-name limit of characters.
std::string Typed(const char* text)
{
    std::string typed(text != nullptr ? text : "");
    if (typed.size() > static_cast<size_t>(kTypedChordLimit)) typed.resize(kTypedChordLimit);
    return typed;
}

// False for an empty list. CurIs and NextIs below are the matches handed in here.
bool AnyRule(const TObjectList<cprule*>& list, bool (*match)(const cprule*, const char*), const char* text)
{
    for (const cprule* rule : list)
        if (match(rule, text)) return true;
    return false;
}

bool CurIs(const cprule* rule, const char* text)
{
    return Same(rule->cur, text);
}

bool NextIs(const cprule* rule, const char* text)
{
    return Same(rule->next, text);
}

// Valid UTF-8 only: a name becomes a file name, which must not hold broken sequences.
bool IsUtf8(const char* text)
{
    // Read as unsigned bytes, since with a signed char the bytes from 0x80 up would be negative
    // and pass the test below as plain ASCII.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0)
    {
        // The lead byte's high bits tell how many bytes follow: 0x41 none, 0xC3 one, 0xE2 two. A
        // continuation byte such as 0x80 cannot lead and gives -1.
        int follow = *p < 0x80             ? 0
                     : (*p & 0xE0) == 0xC0 ? 1
                     : (*p & 0xF0) == 0xE0 ? 2
                     : (*p & 0xF8) == 0xF0 ? 3
                                           : -1;
        // 0xC0 and 0xC1 could only start an overlong form of an ASCII character, so they are
        // refused too.
        if (follow < 0 || (follow == 1 && *p < 0xC2)) return false;
        ++p;
        // A text that ends inside a sequence fails here, because the terminating 0 is no
        // continuation byte; the loop therefore never reads past the end.
        for (; follow > 0; --follow, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}
} // namespace

// Each rule is compared only with the one before it, so equal rules that do not stand together
// would open two groups. Current chords I, I, V with equal previous chords give (0,1) and (2,2);
// no rules give no groups.
std::vector<std::pair<int, int>> TransitionGroups(const ChordProgressionRule& set)
{
    std::vector<std::pair<int, int>> groups;
    const TObjectList<cprule*>& rules = set.transition_rules;
    for (int i = 0; i < rules.CountItems(); ++i)
    {
        const cprule* rule = rules.ItemAt(i);
        const cprule* before = i > 0 ? rules.ItemAt(i - 1) : nullptr;
        if (before == nullptr || !Same(rule->cur, before->cur) || !Same(rule->prev1, before->prev1) ||
            !Same(rule->prev2, before->prev2))
            groups.emplace_back(i, i);
        else
            groups.back().second = i;
    }
    return groups;
}

cprule* AddRule(ChordProgressionRule& set, int kind, const cprule* from)
{
    auto* rule = new cprule;
    rule->weight = 0.5f;
    // The kind is clamped first: a negative one makes a start rule, and anything above 2 reaches
    // the default branch.
    switch (kind < kStartRow ? kStartRow : kind > kTransitionRow ? kNewSource : kind)
    {
    case kStartRow:
        // The current chord is not set: RenameChord takes a rule with only a next chord for a
        // start rule.
        cprule::SetText(rule->next, kUnnamedChord);
        set.start_rules.AddItem(rule);
        break;
    case kEndRow:
        cprule::SetText(rule->cur, kUnnamedChord);
        set.end_rules.AddItem(rule);
        break;
    case kTransitionRow:
        cprule::SetText(rule->cur, from != nullptr ? from->cur : kUnnamedChord);
        cprule::SetText(rule->next, kUnnamedChord);
        set.transition_rules.AddItem(rule);
        break;
    default:
        cprule::SetText(rule->cur, kUnnamedChord);
        cprule::SetText(rule->next, kUnnamedChord);
        set.transition_rules.AddItem(rule);
        break;
    }
    set.SortRules();
    // Sorting may have moved the rule, so callers get the pointer and not an index.
    return rule;
}

bool HoldsRule(const ChordProgressionRule& set, const cprule* rule)
{
    if (rule == nullptr) return false;
    // The cast only serves the lookups; the rule is not changed here.
    auto* held = const_cast<cprule*>(rule);
    return set.start_rules.HasItem(held) || set.transition_rules.HasItem(held) || set.end_rules.HasItem(held);
}

const char* ButtonChord(const cprule& rule, bool source)
{
    if (source) return rule.cur;
    return rule.next[0] != 0 ? rule.next : rule.cur;
}

// Written the other way round, but it picks the same field as ButtonChord in every case.
const char* CommandChord(const cprule& rule, bool source)
{
    return source || rule.next[0] == 0 ? rule.cur : rule.next;
}

bool IsValidChordName(const char* text)
{
    if (text == nullptr || *text == 0) return false;
    BasicChord chord;
    if (!chord.SetFromNameStrict(text)) return false;
    return chord.intervals.Count() > 0;
}

// A source or end rule held by the set finds itself in the search for a continuation, so with a
// valid name it is never a DeadEnd. That state is left for next chords.
ChordState ClassifyChord(const ChordProgressionRule& set, const cprule& rule, bool source)
{
    const char* text = ButtonChord(rule, source);
    // Only the first character counts, so "?m" is unnamed as well and is not reported as invalid.
    if (text[0] == '?') return ChordState::Unnamed;
    if (!IsValidChordName(text)) return ChordState::Invalid;
    if (AnyRule(set.transition_rules, CurIs, text) || AnyRule(set.end_rules, CurIs, text))
        return ChordState::Continues;
    return ChordState::DeadEnd;
}

const char* ChordTooltip(ChordState state, bool source)
{
    switch (state)
    {
    case ChordState::Unnamed:
        return source ? "Please name this source chord." : "Please name this chord and set the weight.";
    case ChordState::Invalid:
        return "Invalid chord name\nMake sure the 'note' is a roman numeral (the scale degree)\nand the "
               "'name' "
               "following it is a valid chord short name.";
    // The source text is the only one with a %s to be filled in; the others are plain texts.
    case ChordState::Continues:
        return source
                   ? "When the current chord is %s, the next possible chords\nare listed here with weights."
                   : "Possible next chord with weight.\nThe weight numbers control the likelihood of using a "
                     "given chord.";
    // Leaves the switch for the warning below, which also covers a value outside the enum.
    case ChordState::DeadEnd:
        break;
    }
    return "Warning: no source chord exists, neither among the 'end' rules:\nthere is no next rule to "
           "continue "
           "the progression with.\nMake sure you add the same chord as a 'source' or 'end' chord.";
}

float WeightFromSlider(float value)
{
    // 10 gives 0.5 and 0 counts as 1, giving 0.05; 30 would give 1.5 and is cut to 1 below.
    const float weight = (value > 0 ? value : 1.0f) * 0.05f;
    return weight > 1.0f ? 1.0f : weight;
}

float SliderFromWeight(float weight)
{
    // A slider at 0 was stored as 0.05 and so comes back as about 1.
    return weight * 20.0f;
}

// All refusals are decided before the first write, which is why a refused rename leaves the set
// untouched.
const char* RenameChord(ChordProgressionRule& set, cprule& rule, bool source, const char* typed)
{
    // Cut before the checks, so that duplicates are looked for with the text that would be stored.
    const std::string text = Typed(typed);
    const char* t = text.c_str();
    const bool hasCur = rule.cur[0] != 0;
    const bool hasNext = rule.next[0] != 0;
    if (source)
    {
        // The row's own rules are searched too, so giving a source chord its present name is also
        // refused.
        if (AnyRule(set.transition_rules, CurIs, t)) return "Chord already added";
    }
    else if (!hasCur && hasNext)
    {
        if (AnyRule(set.start_rules, NextIs, t)) return "Chord already added";
    }
    else if (hasCur && !hasNext)
    {
        if (AnyRule(set.end_rules, CurIs, t)) return "Chord already added";
    }
    else
    {
        if (set.FindTransition(rule.cur, t, nullptr, false)) return "Chord already added";
        if (Same(t, rule.cur)) return "Chord cannot be the same as the source chord";
    }

    if (source)
    {
        // A copy is needed because rule is itself one of the row: once its text changes, the rest
        // of the row would no longer match and would keep the old name.
        const std::string old(rule.cur);
        // Only the current chord is compared, so rules with different previous chords are renamed
        // together, even where TransitionGroups shows them as several groups.
        for (cprule* each : set.transition_rules)
            if (Same(each->cur, old.c_str())) cprule::SetText(each->cur, t);
    }
    else if (!hasNext)
        cprule::SetText(rule.cur, t);
    else
        cprule::SetText(rule.next, t);
    set.SortRules();
    return nullptr;
}

void DeleteChord(ChordProgressionRule& set, cprule* rule, bool source)
{
    // Checked before the rule is read, so a pointer the set no longer holds does nothing.
    if (!HoldsRule(set, rule)) return;
    if (source)
    {
        // Copied because the rule passed in belongs to this row and may be gone before the loop
        // ends.
        const std::string cur(rule->cur);
        // Runs backwards so that a removal does not shift the indices still to be visited. The
        // rules left keep their order, so no sorting follows.
        for (int i = set.transition_rules.CountItems() - 1; i >= 0; --i)
            if (Same(set.transition_rules.ItemAt(i)->cur, cur.c_str())) set.transition_rules.RemoveItemAt(i);
        return;
    }
    // Taken out of its list before it is freed, so the set keeps no dangling pointer. The caller's
    // pointer is invalid afterwards.
    set.RemoveRule(rule);
    delete rule;
}

void DuplicateChord(ChordProgressionRule& set, const cprule& rule, bool source)
{
    if (source)
    {
        const std::string cur(rule.cur);
        std::string renamed = cur + kUnnamedChord;
        if (renamed.size() > static_cast<size_t>(kTypedChordLimit)) renamed.resize(kTypedChordLimit);
        // The row is collected first, because adding copies to transition_rules while walking it
        // would disturb the loop. This list only borrows the rules.
        TList<cprule*> row;
        for (cprule* each : set.transition_rules)
            if (Same(each->cur, cur.c_str())) row.AddItem(each);
        for (const cprule* each : row)
        {
            auto* copy = new cprule(*each);
            cprule::SetText(copy->cur, renamed.c_str());
            set.transition_rules.AddItem(copy);
        }
    }
    else
    {
        auto* copy = new cprule(rule);
        // A next chord "IV" becomes "IV?". An end rule has no next chord, so its copy becomes a
        // transition from its chord to "?".
        const std::string next = std::string(rule.next) + kUnnamedChord;
        cprule::SetText(copy->next, next.c_str());
        set.transition_rules.AddItem(copy);
    }
    set.SortRules();
}

namespace
{
std::string LowerCase(const char* text)
{
    std::string lower(text != nullptr ? text : "");
    // tolower is undefined for negative values, hence the cast to unsigned char; IsWordCharacter
    // needs it for the same reason.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether word stands in text with no letter or digit joined to either end ("Minor" in "Pop Minor Rules",
// not in "Minority").
bool HoldsWord(const std::string& text, const std::string& word)
{
    // An empty word would be found at every position.
    if (word.empty()) return false;
    // The search goes on after a hit that is part of a longer word: in "minority minor" the hit at
    // 0 fails and the one at 9 counts.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    {
        const size_t end = at + word.size();
        if ((at == 0 || !IsWordCharacter(text[at - 1])) &&
            (end == text.size() || !IsWordCharacter(text[end])))
            return true;
    }
    return false;
}
} // namespace

Scale ScaleOfRuleSet(const char* name)
{
    Scale chosen;
    chosen.SetMajor();
    ScaleDB* scales = GetScaleDB();
    if (scales == nullptr || name == nullptr) return chosen;
    const std::string setName = LowerCase(name);
    size_t longest = 0;
    // Held until the function returns, since the loop reads the records by reference; the result
    // is a copy and outlives the lock.
    PAutoLock lock(scales->GetLock());
    for (int32_t i = 0; i < scales->CountRecords(); ++i)
    {
        const Scale& scale = *GetScaleOfRecord(scales->GetRecord(i));
        // "None" and other empty entries name no degrees.
        if (scale.intervals.Count() == 0) continue;
        const std::string scaleName = LowerCase(scale.name.String());
        // "harmonic minor" (14) beats "minor" (5) in whatever order the records come. Among equal
        // lengths the first record wins, and a scale without a name never passes.
        if (scaleName.size() <= longest || !HoldsWord(setName, scaleName)) continue;
        longest = scaleName.size();
        chosen = scale;
        // The record's own root is dropped, as a set's name tells no key.
        chosen.root = 0;
        chosen.UpdateDegreeTable();
    }
    return chosen;
}

namespace
{
// One entry of the chosen scales: root, scale name and set name, the line's end not included.
struct chosen_entry
{
    // The three views point into the text being read and hold only as long as that text does.
    std::string_view root;
    std::string_view scale;
    std::string_view set;
};

bool ReadEntry(std::string_view line, chosen_entry* entry)
{
    // Only the first two tabs split the line, so a set name may itself hold tabs. With tabs at 1
    // and 8, the root is character 0, the scale characters 2 to 7 and the set name all from 9 on.
    const size_t first = line.find('\t');
    const size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) return false;
    entry->root = line.substr(0, first);
    entry->scale = line.substr(first + 1, second - first - 1);
    entry->set = line.substr(second + 1);
    return true;
}

bool SameSet(std::string_view a, const char* b)
{
    // The view has no terminating 0 of its own, so it is copied before it is compared.
    return CompareNoCase(std::string(a).c_str(), b) == 0;
}

// Calls each(entry, line) for every entry, in order.
template <typename Each> void ForEachEntry(const PString& chosen, Each each)
{
    std::string_view rest = chosen.View();
    while (!rest.empty())
    {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without a line break empties the rest and ends the loop. Lines that
        // ReadEntry cannot split are passed over.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        chosen_entry entry;
        if (ReadEntry(line, &entry)) each(entry, line);
    }
}
} // namespace

bool ChosenScaleOfRuleSet(const PString& chosen, const char* set, Scale* out)
{
    if (set == nullptr || out == nullptr) return false;
    bool found = false;
    ForEachEntry(chosen,
                 [&](const chosen_entry& entry, std::string_view)
                 {
                     // This return leaves only the lambda; the walk goes on, and found keeps later
                     // entries from replacing the first usable one.
                     if (found || !SameSet(entry.set, set)) return;
                     ScaleLibrary* scales = GetScaleLibrary();
                     Scale scale;
                     const int root = std::atoi(std::string(entry.root).c_str());
                     // An entry that fails here leaves found and out as they were, so a later
                     // entry of the same set may still answer.
                     if (scales == nullptr || root < 0 || root > 11 ||
                         !scales->FindScale(std::string(entry.scale).c_str(), &scale) ||
                         scale.intervals.Count() == 0)
                         return;
                     scale.root = static_cast<int16_t>(root);
                     scale.UpdateDegreeTable();
                     scale.valid = 1;
                     *out = scale;
                     found = true;
                 });
    return found;
}

// The other entries are copied in order and the new one goes last, so a set chosen again moves to
// the end. Lines that are not entries are lost in the copy.
PString WithChosenScale(const PString& chosen, const char* set, const Scale* scale)
{
    std::string list;
    ForEachEntry(chosen,
                 [&](const chosen_entry& entry, std::string_view line)
                 {
                     if (set != nullptr && SameSet(entry.set, set)) return;
                     list.append(line);
                     list += '\n';
                 });
    const std::string name(set != nullptr ? set : "");
    // A tab or line break in the scale's name would split the entry in the wrong place. In that
    // case the old entry is still dropped and none is added.
    if (scale != nullptr && !name.empty() && name.find('\n') == std::string::npos && !scale->name.IsEmpty() &&
        scale->name.View().find_first_of("\t\n") == std::string_view::npos)
    {
        // Brings any root into 0 to 11, the range ChosenScaleOfRuleSet accepts: -1 gives 11 and 14
        // gives 2.
        list += std::to_string(((scale->root % 12) + 12) % 12);
        list += '\t';
        list.append(scale->name.View());
        list += '\t';
        list += name;
        list += '\n';
    }
    return PString(list.c_str(), static_cast<int>(list.size()));
}

Scale ShownScaleOfRuleSet(const PString& chosen, const char* set)
{
    Scale scale;
    // A null set name falls through to ScaleOfRuleSet, which answers with major.
    if (ChosenScaleOfRuleSet(chosen, set, &scale)) return scale;
    return ScaleOfRuleSet(set);
}

const char* RenameRefusal(ChordProgressionRuleDB* library, const ChordProgressionRule& set, const char* name)
{
    if (name == nullptr || *name == 0) return "A rule set needs a name.";
    if (!IsUtf8(name)) return "The name holds characters that cannot be read.";
    // One file name: most file systems keep at most 255 bytes.
    if (ChordProgressionRuleDB::RuleSetFileName(name).Length() > 255) return "The name is too long.";
    // The checks above need no library, so they apply even without one.
    if (library == nullptr) return nullptr;
    // The set itself is skipped, so it may take its own name in another letter case.
    for (int32_t i = 0; i < library->CountRecords(); ++i)
        if (const ChordProgressionRule* other = library->GetRuleSet(i);
            other != nullptr && other != &set && CompareNoCase(other->name.String(), name) == 0)
            return "Another rule set has this name already.";
    // Catches what the loop cannot: names that differ but lead to the same file.
    return FileClash(library, set, name);
}

const char* FileClash(ChordProgressionRuleDB* library, const ChordProgressionRule& set, const char* name)
{
    if (library == nullptr || name == nullptr) return nullptr;
    const ChordProgressionRule* other = library->SetInFileOf(name);
    // Staying in its own file is no clash for the set.
    return other != nullptr && other != &set ? "Another rule set is saved in the file this name gives."
                                             : nullptr;
}
} // namespace rule_editing
