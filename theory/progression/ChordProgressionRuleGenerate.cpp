/*
 * Builds a progression by a random walk over rules: the next chord of one rule is the chord the
 * following rule must start from. Each drawn rule adds its chord and goes into chosen, so stepping
 * back pops both together. ExcludeRule keeps refused rules out of further draws, and the candidate
 * for the last place is tested against the target or the end rules. In row mode a shuffled row of
 * degrees also narrows the draw at each position.
 */
#include "framework/PRandom.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/progression/ChordProgressionRule.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int kMaxPasses = 200;

bool IsUnassigned(const char* text)
{
    return std::strcmp(text, "?") == 0;
}

// Every entry moves once, to a random place other than its own.
void ShuffleDegrees(std::vector<char>& row)
{
    const int n = static_cast<int>(row.size());
    if (n <= 1) return;
    // With two entries the loop below would swap them at i = 0 and swap them back at i = 1, so one
    // swap is done here instead.
    if (n == 2)
    {
        std::swap(row[0], row[1]);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float x = RandomGlobalFraction15();
        // The 0.999 test keeps a fraction of 1 from giving index n. With n = 7 and x = 0.5, j is
        // 3; if i is also 3, the next line moves j to 4, or one back when i is the last index.
        int j = x > 0.999f ? n - 1 : static_cast<int>(static_cast<float>(n) * x);
        if (j == i) j = i == n - 1 ? i - 1 : i + 1;
        std::swap(row[static_cast<size_t>(i)], row[static_cast<size_t>(j)]);
    }
}

int HighestDegree(const ChordProgressionRule& rules)
{
    int highest = 0;
    for (const cprule* rule : rules.transition_rules)
        highest = std::max({highest, GetRomanDegree(rule->cur), GetRomanDegree(rule->next)});
    for (const cprule* rule : rules.start_rules)
        highest = std::max(highest, GetRomanDegree(rule->next));
    for (const cprule* rule : rules.end_rules)
        highest = std::max(highest, GetRomanDegree(rule->cur));
    return highest;
}

bool SomeTransitionLeadsTo(const ChordProgressionRule& rules, const char* chord)
{
    for (const cprule* rule : rules.transition_rules)
        if (std::strcmp(rule->next, chord) == 0) return true;
    return false;
}

bool SomeEndRuleCloses(const ChordProgressionRule& rules, const char* chord)
{
    for (const cprule* rule : rules.end_rules)
        if (std::strcmp(rule->cur, chord) == 0) return true;
    return false;
}

// Callers read bag_total on the rule found here as the total for its whole group: 0 means that no
// further draw from this chord is tried.
cprule* FirstTransitionFrom(const ChordProgressionRule& rules, const char* chord)
{
    if (chord == nullptr) return nullptr;
    for (cprule* rule : rules.transition_rules)
        if (std::strcmp(rule->cur, chord) == 0) return rule;
    return nullptr;
}

} // namespace

int ChordProgressionRule::GenerateProgression(ChordProgression& progression, int length, bool consume,
                                              float avoid_return, float diversity, const char* previous_chord,
                                              const char* next_chord, int row_length)
{
    progression.chords.MakeEmpty();
    // Names the progression on the way out. The direct error returns below bypass it, leaving the
    // name unset and the chords added so far in place.
    auto finish = [&](int code)
    {
        progression.SetName(PString::Format("Generated from '%s'", name.String()).String());
        return code;
    };
    if (length <= 0) return finish(rule_result::kComplete);

    PrepareCounts(diversity);
    int code = rule_result::kComplete;
    std::vector<cprule*> chosen;
    cprule* last = nullptr;
    cprule* opening = nullptr;
    const bool rowMode = row_length >= 1;

    cprule* first = nullptr;
    if (!rowMode && previous_chord != nullptr)
    {
        first = GetNextRule(previous_chord, consume);
        if (first == nullptr) code = rule_result::kNoFollowerOfPrevious;
    }
    // Kept as text: the caller's string need not outlive anything, and a rule field holds at most 31.
    std::string target = !rowMode && next_chord != nullptr ? std::string(next_chord) : std::string();
    const bool hasTargetArgument = !rowMode && next_chord != nullptr;
    if (first == nullptr)
    {
        // In row mode this draw just proves that a start rule exists; its result is dropped, and
        // the loop draws the opening chord for the row's first degree.
        first = GetNextRule(nullptr, consume);
        if (first == nullptr) return rule_result::kNoStartRule;
        if (rowMode) first = nullptr;
    }
    if (!rowMode)
    {
        if (IsUnassigned(first->next)) return rule_result::kUnassignedOrMissing;
        // The opening rule is not put in chosen, so outside row mode the progression holds one
        // chord more than chosen, and stepping back cannot remove the opening chord.
        progression.InsertChord(BasicChord(first->next), -1);
        last = first;
        opening = first;
    }

    bool hasTarget = hasTargetArgument;
    if (hasTarget)
    {
        // The target is tried as given, then simplified. If no transition leads to either form, it
        // is dropped and the end rules judge the last chord instead.
        char simpler[64];
        const bool keep =
            SomeTransitionLeadsTo(*this, target.c_str()) ||
            (SimplifyRuleChord(target.c_str(), simpler) && SomeTransitionLeadsTo(*this, simpler));
        if (!keep)
        {
            hasTarget = false;
            if (code == rule_result::kComplete) code = rule_result::kNextChordUnreachable;
        }
    }

    std::vector<char> row;
    if (rowMode)
    {
        const int highest = HighestDegree(*this);
        for (int degree = 1; degree <= highest; ++degree)
            row.push_back(static_cast<char>(degree));
        ShuffleDegrees(row);
        // A row longer than the degrees the rules name is cut to them; rules that name no degree at all
        // leave one entry, degree 0, which only rules without a numeral match.
        row.resize(static_cast<size_t>(std::clamp(row_length, 1, std::max(highest, 1))));
    }
    auto degreeAt = [&row](int position)
    { return static_cast<short>(row[static_cast<size_t>(position) % row.size()]); };

    // The chord count is the index of the place about to be filled. Redraws within a pass leave
    // prepare off, so the counts ExcludeRule has just changed are not prepared afresh.
    auto draw = [&](const char* from, bool prepare) -> cprule*
    {
        if (!rowMode) return GetNextRule(from, consume);
        const short degree = degreeAt(progression.CountChords());
        if (prepare) PrepareCountsForDegree(diversity, degree);
        return GetNextRule2(from, consume, degree);
    };
    auto acceptable = [&](const cprule* rule)
    {
        if (rule == nullptr) return false;
        if (hasTarget) return FindTransition(rule->next, target.c_str(), nullptr, true);
        return SomeEndRuleCloses(*this, rule->next);
    };
    auto removeLastChord = [&progression] { progression.chords.RemoveItemAt(progression.CountChords() - 1); };
    auto topOrNone = [&chosen]() -> cprule* { return chosen.empty() ? nullptr : chosen.back(); };

    int passes = 0;
    while (progression.CountChords() < length)
    {
        if (++passes > kMaxPasses) return rule_result::kNextChordUnreachable;

        const char* from = last != nullptr ? last->next : nullptr;
        cprule* u = draw(from, true);
        if (u == nullptr)
        {
            // The rule that led to this dead end is excluded and, if chosen is not empty, its
            // chord is taken back, so the next pass can try another way.
            if (last != nullptr) ExcludeRule(last);
            if (!chosen.empty())
            {
                chosen.pop_back();
                removeLastChord();
            }
            last = topOrNone();
            continue;
        }

        // Refuses a step straight back, such as II to V followed by V to II. The size of
        // avoid_return does not matter, just whether it is above 0.
        if (avoid_return > 0.0f && !chosen.empty() && std::strcmp(u->next, chosen.back()->cur) == 0)
        {
            // The exclusion lasts for one redraw, then the count is put back. If that redraw finds
            // nothing, u is null and the call ends below.
            const int kept = u->remaining;
            ExcludeRule(u);
            cprule* redrawn = draw(from, false);
            SetRemaining(u, kept);
            u = redrawn;
        }

        // Applies to the last place. Refused rules are excluded one after another until a draw
        // from the same chord fits or the group has nothing left.
        if (u != nullptr && progression.CountChords() == length - 1 && !acceptable(u))
        {
            bool accepted = false;
            ExcludeRule(u);
            while (last != nullptr)
            {
                const cprule* head = FirstTransitionFrom(*this, last->next);
                if (head == nullptr || head->bag_total == 0) break;
                u = draw(last->next, false);
                if (u == nullptr) break;
                if (acceptable(u))
                {
                    accepted = true;
                    break;
                }
                ExcludeRule(u);
            }
            if (!accepted)
            {
                if (chosen.empty())
                {
                    // With no drawn chord to replace, a refused u still goes in as the last chord;
                    // a null one ends the call.
                    if (u == nullptr) return rule_result::kUnassignedOrMissing;
                }
                else
                {
                    // Steps back one chord and seeks a replacement. For length 5, the four chords
                    // present become three; an accepted u makes four again, and the next pass
                    // draws for the last place.
                    cprule* p = chosen.back();
                    chosen.pop_back();
                    removeLastChord();
                    ExcludeRule(p);
                    while (true)
                    {
                        const cprule* head = FirstTransitionFrom(*this, p->cur);
                        if (head == nullptr || head->bag_total == 0) break;
                        u = draw(p->cur, false);
                        last = u;
                        if (u == nullptr) break;
                        if (acceptable(u))
                        {
                            accepted = true;
                            break;
                        }
                        ExcludeRule(u);
                    }
                    if (!accepted)
                    {
                        if (chosen.empty())
                        {
                            // Nothing left to step back to: go on from the chord that now ends the
                            // progression, the opening one when it still stands.
                            last = progression.CountChords() > 0 ? opening : nullptr;
                            continue;
                        }
                        // No replacement fitted either, so a second chord goes. In the same
                        // example two remain, and the walk resumes from the rule now on top.
                        cprule* p2 = chosen.back();
                        chosen.pop_back();
                        removeLastChord();
                        ExcludeRule(p2);
                        last = topOrNone();
                        continue;
                    }
                }
            }
        }

        if (u == nullptr || IsUnassigned(u->next)) return rule_result::kUnassignedOrMissing;
        progression.InsertChord(BasicChord(u->next), -1);
        last = u;
        chosen.push_back(u);
    }
    return finish(code);
}
