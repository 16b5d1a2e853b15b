/*
 * Keeps weighted chord rules in three lists and draws from them like lots from a bag.
 * NormalizeWeights scales the weights per group, PrepareCounts or PrepareCountsForDegree then
 * turns them into whole counts, and only after that can GetNextRule and GetNextRule2 draw.
 * Transition rules with the same cur form a group; its first rule in list order is the head, whose
 * bag_total stands for the sum of the group's remaining counts. Draws, refills and SetRemaining
 * all change this shared state.
 */
#include "theory/progression/ChordProgressionRule.h"

#include "framework/PRandom.h"
#include "theory/PitchClass.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

constexpr int kMaxCount = 20;
constexpr float kNearlyOne = 0.99f;

bool SameText(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// The count of one rule: its weight pulled towards 0.5 (diversity 0.5) or turned round (diversity 1).
double PulledWeight(float weight, float diversity)
{
    // With x running from 0 to 2, diversity 0 leaves the weight alone, 0.25 turns a weight of 1
    // into 0.75, and 1 turns 0.9 into 0.1.
    const double x = 2.0 * static_cast<double>(diversity);
    const double w = static_cast<double>(weight);
    return w - x * (w - 0.5);
}

int32_t CountOf(float weight, float diversity)
{
    const double a = PulledWeight(weight, diversity);
    // The negated test is true for a NaN weight as well as a negative one. Such rules get 1, as do
    // those whose count is cut to 0, so every rule of an unfiltered group stays drawable.
    if (!(a >= 0.0)) return 1;
    if (a > 1.0) return kMaxCount;
    const auto count = static_cast<int32_t>(kMaxCount * a);
    return count == 0 ? 1 : count;
}

// Unlike CountOf this may answer 0: a weight of 0.04 at diversity 0 gives 0.8, cut to 0, and the
// rule drops out of the bag, where CountOf would give 1.
int32_t DegreeCountOf(float weight, float diversity)
{
    const double a = PulledWeight(weight, diversity);
    if (!(a >= 0.0)) return 0;
    return static_cast<int32_t>(kMaxCount * std::min(a, 1.0));
}

// The transition rules grouped by `cur`, groups in the order of their first rule and rules in list order.
// Built in one pass, so preparing a large set read from a file stays linear.
std::vector<std::vector<cprule*>> TransitionGroups(const TObjectList<cprule*>& list)
{
    std::vector<std::vector<cprule*>> groups;
    std::unordered_map<std::string_view, size_t> index;
    for (cprule* rule : list)
    {
        // The size before insertion is the index the new group is about to get, so the map entry
        // and the appended group agree. The keys are views into the rules' own cur fields, which
        // must not change during this pass.
        const auto [where, added] = index.try_emplace(std::string_view(rule->cur), groups.size());
        if (added) groups.emplace_back();
        groups[where->second].push_back(rule);
    }
    return groups;
}

// Gives every rule of the group its count, the head the sum.
template <typename CountFn> void PrepareGroup(std::span<cprule* const> group, CountFn count)
{
    // An empty group has no front rule to hold the total and would divide by zero in the average.
    if (group.empty()) return;
    int32_t total = 0;
    double weights = 0.0;
    for (cprule* rule : group)
    {
        rule->initial_count = count(*rule);
        rule->remaining = rule->initial_count;
        rule->mark = -1;
        total += rule->initial_count;
        weights += static_cast<double>(rule->weight);
    }
    const auto average = static_cast<float>(weights / static_cast<double>(group.size()));
    for (cprule* rule : group)
        rule->group_average = average;
    group.front()->bag_total = total;
}

cprule* FirstWithCur(const TObjectList<cprule*>& list, const char* cur)
{
    for (cprule* rule : list)
        if (SameText(rule->cur, cur)) return rule;
    return nullptr;
}

// Puts used-up counts back from initial_count without working out the weights again. With filter
// set, rules leading to another degree get 0. The head is the first rule with this cur, the same
// one PrepareGroup gave the total to.
void RefillGroup(TObjectList<cprule*>& list, const char* cur, int degree, bool filter)
{
    cprule* head = nullptr;
    int32_t total = 0;
    for (cprule* rule : list)
    {
        if (!SameText(rule->cur, cur)) continue;
        if (head == nullptr) head = rule;
        rule->remaining = (!filter || GetRomanDegree(rule->next) == degree) ? rule->initial_count : 0;
        total += rule->remaining;
    }
    if (head != nullptr) head->bag_total = total;
}

// Scaling keeps the ratios: 16 and 6 become 1 and 0.375. A second run changes nothing, because the
// largest weight is then 1. An empty group passes through untouched.
void NormalizeGroup(std::span<cprule* const> group)
{
    float largest = 0.0f;
    for (const cprule* rule : group)
        largest = std::max(largest, rule->weight);
    for (cprule* rule : group)
        rule->weight /= largest;
}

std::span<cprule* const> WholeList(const TObjectList<cprule*>& list)
{
    return {list.begin(), static_cast<size_t>(list.CountItems())};
}

// Longer numerals have to stand before their own beginnings in the table below, or "VII" would be
// taken for "V". Ranks lie at least 5 apart, so an accidental's step of 1 never reaches a
// neighbour: bIII is 29, III 30, #III 31 and iii 35.
struct NumeralRank
{
    std::string_view text;
    int rank;
};

// Tested in this order; the first the text begins with counts.
constexpr std::array<NumeralRank, 25> kNumeralRanks = {{
    {"viii", 85}, {"VIII", 80}, {"iii", 35}, {"III", 30}, {"vii", 75}, {"VII", 70}, {"xii", 125},
    {"XII", 120}, {"vi", 65},   {"VI", 60},  {"xi", 115}, {"XI", 110}, {"ix", 95},  {"IX", 90},
    {"iv", 45},   {"IV", 40},   {"ii", 25},  {"II", 20},  {"i", 15},   {"I", 10},   {"v", 55},
    {"V", 50},    {"x", 105},   {"X", 100},  {"?", 500},
}};

// The rank of a chord text and the text after its numeral (or after its accidental without one).
int RankOf(const char* text, const char** rest)
{
    std::string_view view(text);
    int accidental = 0;
    if (view.starts_with('b'))
        accidental = -1;
    else if (view.starts_with('#'))
        accidental = 1;
    if (accidental != 0) view.remove_prefix(1);
    *rest = view.data();
    // The empty test comes first because front() needs a character. Rank 0 puts texts without a
    // numeral ahead of all others, as the lowest numeral rank is 9, for bI.
    if (view.empty() || std::strchr("IVXivx?", view.front()) == nullptr) return 0;
    for (const NumeralRank& numeral : kNumeralRanks)
        if (view.starts_with(numeral.text))
        {
            *rest = view.data() + numeral.text.size();
            return numeral.rank + accidental;
        }
    return 0;
}

int CompareChordTexts(const char* a, const char* b)
{
    const char* restA = nullptr;
    const char* restB = nullptr;
    const int rankA = RankOf(a, &restA);
    const int rankB = RankOf(b, &restB);
    // The suffix only decides between equal ranks: "bIII7" (29) comes before "IIIm" (30), while
    // "IIm" and "IIm7" share 20 and are ordered by what follows the numeral.
    if (rankA != rankB) return rankA - rankB;
    return std::strcmp(restA, restB);
}

// Upper case only, since StartsWithNoCase raises the case of the text but not of the prefix. Here
// too a longer numeral must precede the shorter ones it begins with.
constexpr std::array<std::string_view, 12> kKindNumerals = {"VIII", "III", "VII", "XII", "VI", "IV",
                                                            "IX",   "XI",  "II",  "X",   "V",  "I"};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    // std::toupper is undefined for negative values other than EOF, which a plain char can hold;
    // hence the cast.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Simple chords first: major, minor, suspended, augmented or diminished, then sixths, sevenths and the
// extended chords.
int KindRank(const char* text)
{
    std::string_view suffix(text);
    for (std::string_view numeral : kKindNumerals)
        if (StartsWithNoCase(suffix, numeral))
        {
            suffix.remove_prefix(numeral.size());
            break;
        }
    if (suffix.empty()) return 6;
    if (suffix == "m") return 7;
    if (suffix.starts_with("sus")) return 8;
    if (suffix == "aug" || suffix == "dim") return 9;
    int rank = 10;
    // The first mark found wins, so "VIIm7b5" stops at the 7 with 14, and its leading m makes it
    // 15. "IVmaj7" also gets 15, because maj begins with m too, while "V7" stays at 14.
    for (auto [mark, value] :
         {std::pair<std::string_view, int>{"6", 12}, {"7", 14}, {"9", 16}, {"11", 18}, {"13", 20}})
        if (suffix.find(mark) != std::string_view::npos)
        {
            rank = value;
            break;
        }
    return rank + (suffix.starts_with('m') ? 1 : 0);
}

} // namespace

int GetRomanDegree(const char* text)
{
    return ParseRomanNumeral(text);
}

// out receives the text even when the answer is false, and FindTransition relies on that by
// ignoring the result. Chords such as "IIm9" or "VIIm7b5" match none of the endings and stay
// whole.
bool SimplifyRuleChord(const char* text, char (&out)[64])
{
    std::memset(out, 0, sizeof(out));
    if (text != nullptr) std::strncpy(out, text, sizeof(out) - 1);
    const std::string_view view(out);
    size_t cut = 0;
    // "maj7" has to be tested before the plain 7; otherwise "IVmaj7" would become "IVmaj", which
    // cannot be simplified further to reach "IV".
    if (view.size() >= 5 && view.ends_with("maj7"))
        cut = 4;
    else if (view.size() >= 2 && view.ends_with('7'))
        cut = 1;
    else if (view.size() >= 1 && view.ends_with('m') && !view.ends_with("dim"))
        cut = 1; // the m of a minor chord, not the end of "dim": "VIIdim" stays as it is
    if (cut == 0) return false;
    out[view.size() - cut] = 0;
    return true;
}

int CompareRules(const cprule* a, const cprule* b)
{
    const int byCur = CompareChordTexts(a->cur, b->cur);
    if (byCur != 0 || !SameText(a->cur, b->cur)) return byCur;
    return CompareChordTexts(a->next, b->next);
}

int CompareByWeight(const cprule* a, const cprule* b)
{
    // A weight that is not a number (a group normalised by a largest weight of 0) counts as the lightest, so
    // that the order stays consistent for the sort.
    const auto weightOf = [](const cprule* rule)
    { return std::isnan(rule->weight) ? -std::numeric_limits<float>::infinity() : rule->weight; };
    const float weightA = weightOf(a);
    const float weightB = weightOf(b);
    if (weightA > weightB) return -1;
    if (weightA < weightB) return 1;
    return KindRank(a->next) - KindRank(b->next);
}

// ---- cprule

void cprule::SetText(char (&field)[kRuleTextSize], const char* text)
{
    // strncpy writes no terminator when the text fills all 31 characters, so the last byte must
    // already be zero.
    std::memset(field, 0, sizeof(field));
    if (text != nullptr) std::strncpy(field, text, sizeof(field) - 1);
}

cprule::cprule(const cprule& other)
{
    *this = other;
}

cprule& cprule::operator=(const cprule& other)
{
    // Without this test SetText would clear each field before reading the text from that same
    // field.
    if (this == &other) return *this;
    SetText(prev2, other.prev2);
    SetText(prev1, other.prev1);
    SetText(cur, other.cur);
    SetText(next, other.next);
    weight = other.weight;
    bag_total = other.bag_total;
    remaining = other.remaining;
    group_average = 0.0f;
    // A refill takes its counts from initial_count, so a copy drawn from before being prepared
    // would refill to an empty bag.
    initial_count = 0;
    mark = 0;
    return *this;
}

// ---- ChordProgressionRule

ChordProgressionRule::ChordProgressionRule(const ChordProgressionRule& other)
{
    *this = other;
}

ChordProgressionRule& ChordProgressionRule::operator=(const ChordProgressionRule& other)
{
    // Assigning a set to itself would otherwise delete its rules in MakeEmpty before they could be
    // copied. Each rule is copied as a new object, so draws on one set leave the other's counters
    // alone.
    if (this == &other) return *this;
    name = other.name;
    for (auto [to, from] :
         {std::pair{&start_rules, &other.start_rules}, std::pair{&transition_rules, &other.transition_rules},
          std::pair{&end_rules, &other.end_rules}})
    {
        to->MakeEmpty();
        for (const cprule* rule : *from)
            to->AddItem(new cprule(*rule));
    }
    return *this;
}

ChordProgressionRule::~ChordProgressionRule()
{
    end_rules.MakeEmpty();
    transition_rules.MakeEmpty();
    start_rules.MakeEmpty();
}

// cur stays empty here, so all rules added this way share one text and form a single group, with
// the first one as its head.
cprule* ChordProgressionRule::AddStartRule(const char* chord, float weight)
{
    auto* rule = new cprule;
    cprule::SetText(rule->next, chord);
    rule->weight = weight;
    start_rules.AddItem(rule);
    return rule;
}

cprule* ChordProgressionRule::AddTransitionRule(const char* cur, const char* next, float weight)
{
    auto* rule = new cprule;
    cprule::SetText(rule->cur, cur);
    cprule::SetText(rule->next, next);
    rule->weight = weight;
    transition_rules.AddItem(rule);
    return rule;
}

cprule* ChordProgressionRule::AddEndRule(const char* chord, float weight)
{
    auto* rule = new cprule;
    cprule::SetText(rule->cur, chord);
    rule->weight = weight;
    end_rules.AddItem(rule);
    return rule;
}

// Run this before preparing counts: CountOf caps at 20, so raw weights of 16 and 6 would both
// count 20 at diversity 0 and lose their ratio.
void ChordProgressionRule::NormalizeWeights()
{
    // The start list and the end list are one group each.
    NormalizeGroup(WholeList(start_rules));
    NormalizeGroup(WholeList(end_rules));
    for (const std::vector<cprule*>& group : TransitionGroups(transition_rules))
        NormalizeGroup(group);
}

void ChordProgressionRule::PrepareCounts(float diversity)
{
    auto count = [diversity](const cprule& rule) { return CountOf(rule.weight, diversity); };
    PrepareGroup(WholeList(start_rules), count);
    PrepareGroup(WholeList(end_rules), count);
    for (const std::vector<cprule*>& group : TransitionGroups(transition_rules))
        PrepareGroup(group, count);
}

// If no rule of a group leads to the degree, its total is 0 and stays 0 after a filtered refill. A
// draw then answers with the group's head, whatever its degree.
void ChordProgressionRule::PrepareCountsForDegree(float diversity, short degree)
{
    auto filtered = [diversity, degree](const cprule& rule)
    { return GetRomanDegree(rule.next) == degree ? DegreeCountOf(rule.weight, diversity) : 0; };
    PrepareGroup(WholeList(start_rules), filtered);
    // The end list keeps its unfiltered counts.
    PrepareGroup(WholeList(end_rules),
                 [diversity](const cprule& rule) { return CountOf(rule.weight, diversity); });
    // PrepareGroup writes the total to the head alone, so totals left on the other rules are
    // cleared first.
    for (cprule* rule : transition_rules)
        rule->bag_total = 0;
    for (const std::vector<cprule*>& group : TransitionGroups(transition_rules))
        PrepareGroup(group, filtered);
}

// Walks the running sum of the counts until it passes a random index. With counts 20, 7 and 5 and
// a random value of 0.7, the index is 22; the sums are 20 and 27, so the second rule is chosen.
// With consume, a rule holding 7 counts can come up 7 times before the bag is refilled.
cprule* ChordProgressionRule::DrawFromGroup(cprule* head, const TList<cprule*>& candidates, cprule* fallback,
                                            bool consume)
{
    const int32_t total = head->bag_total;
    const float e = RandomDouble(nullptr);
    // Values close to 1 go straight to the last count, so the index cannot reach the total and run
    // past the candidates.
    const int32_t g = e > kNearlyOne ? total - 1 : static_cast<int32_t>(static_cast<double>(total) * e);
    cprule* chosen = fallback;
    int32_t sum = 0;
    for (cprule* candidate : candidates)
    {
        sum += candidate->remaining;
        if (g < sum)
        {
            chosen = candidate;
            break;
        }
    }
    // An empty bag (every count filtered to 0) still answers with its fallback; taking a count it does not
    // have would leave the bag below zero, where later draws could no longer refill it.
    if (consume && chosen != nullptr && chosen->remaining > 0)
    {
        --chosen->remaining;
        --head->bag_total;
    }
    return chosen;
}

cprule* ChordProgressionRule::GetNextRule(const char* chord, bool consume)
{
    if (chord == nullptr)
    {
        if (start_rules.IsEmpty()) return nullptr;
        cprule* head = start_rules.ItemAt(0);
        if (head->bag_total == 0) RefillGroup(start_rules, "", 0, false);
        TList<cprule*> candidates;
        for (cprule* rule : start_rules)
            candidates.AddItem(rule);
        return DrawFromGroup(head, candidates, head, consume);
    }
    char work[64];
    std::memset(work, 0, sizeof(work));
    std::strncpy(work, chord, sizeof(work) - 1);
    while (true)
    {
        // A plain TList, because it only borrows the rules; the set's own lists keep ownership.
        TList<cprule*> group;
        for (cprule* rule : transition_rules)
            if (SameText(rule->cur, work)) group.AddItem(rule);
        if (!group.IsEmpty())
        {
            cprule* head = group.ItemAt(0);
            if (head->bag_total == 0) RefillGroup(transition_rules, work, 0, false);
            return DrawFromGroup(head, group, head, consume);
        }
        char simpler[64];
        // Each successful step shortens the text, so the loop ends. "IIm7" tries "IIm", then "II",
        // and then gives up.
        if (!SimplifyRuleChord(work, simpler)) return nullptr;
        std::memcpy(work, simpler, sizeof(work));
    }
}

// Expects counts from PrepareCountsForDegree for this same degree. With other counts the bag's
// total would include start rules that are no candidates, and an index past the candidates' sum
// would return the fallback.
cprule* ChordProgressionRule::GetNextRule2(const char* chord, bool consume, short degree)
{
    if (chord == nullptr)
    {
        TList<cprule*> candidates;
        for (cprule* rule : start_rules)
            if (GetRomanDegree(rule->next) == degree) candidates.AddItem(rule);
        if (candidates.IsEmpty()) return nullptr;
        // The head is the first rule of the whole start list, even when it is no candidate itself,
        // because the total is kept there.
        cprule* head = start_rules.ItemAt(0);
        if (head->bag_total == 0) RefillGroup(start_rules, "", degree, true);
        return DrawFromGroup(head, candidates, head, consume);
    }
    TList<cprule*> group;
    for (cprule* rule : transition_rules)
        if (SameText(rule->cur, chord)) group.AddItem(rule);
    if (group.IsEmpty())
    {
        char simpler[64];
        if (!SimplifyRuleChord(chord, simpler)) return nullptr;
        return GetNextRule(simpler, consume);
    }
    cprule* head = group.ItemAt(0);
    if (head->bag_total == 0) RefillGroup(transition_rules, chord, degree, true);
    return DrawFromGroup(head, group, head, consume);
}

TObjectList<cprule*>* ChordProgressionRule::ListHolding(const cprule* rule)
{
    for (TObjectList<cprule*>* list : {&transition_rules, &start_rules, &end_rules})
        if (list->HasItem(const_cast<cprule*>(rule))) return list;
    return nullptr;
}

bool ChordProgressionRule::HoldsRule(const cprule* rule) const
{
    if (rule == nullptr) return false;
    for (const TObjectList<cprule*>* list : {&transition_rules, &start_rules, &end_rules})
        if (list->HasItem(const_cast<cprule*>(rule))) return true;
    return false;
}

// The exclusion lasts only until the bag is refilled. When the group's other counts are used up,
// or this rule held the last ones, the next draw gives it back its initial count.
void ChordProgressionRule::ExcludeRule(cprule* rule)
{
    SetRemaining(rule, 0);
}

void ChordProgressionRule::SetRemaining(cprule* rule, int n)
{
    if (rule == nullptr) return;
    TObjectList<cprule*>* list = ListHolding(rule);
    if (list == nullptr) return;
    cprule* head = FirstWithCur(*list, rule->cur);
    // The head's total moves by the change, so the bag stays the sum of its counts also when the rule still
    // held counts.
    head->bag_total += n - rule->remaining;
    rule->remaining = n;
}

void ChordProgressionRule::RemoveRule(cprule* rule)
{
    TObjectList<cprule*>* list = ListHolding(rule);
    if (list == nullptr) return;
    // TList's removal: the rule is handed over, not deleted.
    static_cast<TList<cprule*>*>(list)->RemoveAt(list->IndexOf(rule));
}

// An exact match wins wherever it stands in the list, since the loose ones are only remembered
// until the loop ends. For "IIm7" to "V7" the order of preference is "IIm" to "V7", "IIm7" to "V",
// then "IIm" to "V"; among equals the last in the list is taken.
bool ChordProgressionRule::FindTransition(const char* from, const char* to, cprule** found, bool fuzzy)
{
    if (found != nullptr) *found = nullptr;
    if (from == nullptr || to == nullptr) return false;
    char fromS[64];
    char toS[64];
    SimplifyRuleChord(from, fromS);
    SimplifyRuleChord(to, toS);
    cprule* a = nullptr;
    cprule* b = nullptr;
    cprule* c = nullptr;
    for (cprule* rule : transition_rules)
    {
        if (SameText(rule->cur, from) && SameText(rule->next, to))
        {
            if (found != nullptr) *found = rule;
            return true;
        }
        if (!fuzzy) continue;
        if (SameText(rule->cur, fromS) && SameText(rule->next, to)) a = rule;
        if (SameText(rule->cur, from) && SameText(rule->next, toS)) b = rule;
        if (SameText(rule->cur, fromS) && SameText(rule->next, toS)) c = rule;
    }
    for (cprule* rule : {a, b, c})
        if (rule != nullptr)
        {
            if (found != nullptr) *found = rule;
            return true;
        }
    return false;
}

void ChordProgressionRule::CollectNextRules(const char* chord, TList<cprule*>& out)
{
    // Emptied before the null test, so a null chord yields an empty list and not the previous
    // contents.
    out.MakeEmpty();
    if (chord == nullptr) return;
    for (cprule* rule : transition_rules)
        if (SameText(rule->cur, chord)) out.AddItem(rule);
    out.Sort([](const cprule* a, const cprule* b) { return CompareByWeight(a, b) < 0; });
}

void ChordProgressionRule::CollectStartRules(TList<cprule*>& out)
{
    out.MakeEmpty();
    for (cprule* rule : start_rules)
        out.AddItem(rule);
    out.Sort([](const cprule* a, const cprule* b) { return CompareByWeight(a, b) < 0; });
}

// Prepare counts after sorting, not before: another rule may become the first of its group, while
// the bag's total stays with the old head.
void ChordProgressionRule::SortRules()
{
    auto less = [](const cprule* a, const cprule* b) { return CompareRules(a, b) < 0; };
    start_rules.Sort(less);
    end_rules.Sort(less);
    transition_rules.Sort(less);
}
