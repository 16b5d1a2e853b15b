/*
 * Harmonises a melody by searching a tree of chord progressions, with one level for each note
 * section and a rule set naming the chords that may follow the previous one.
 * HarmonizeMelodyRuleBased finds and copies the rule set; HarmonizeMelodyWithRules runs the search
 * and gives its chords to the sections. The solver calls back into ExpandRuleCandidates,
 * FreeChordList and CopyChord, which get a shared RuleSearchContext. The order within a candidate
 * list carries the wishes for start, cadence and expectedness. A search that finds too few chords
 * is run once more with relaxed rules.
 */
#include "model/song/Harmonizer.h"
#include "model/song/RandomJump.h"

#include "framework/PLock.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace
{
// Degrees count from zero, as BasicChord's root does for chords written as scale degrees.
constexpr int kDegreeI = 0;
constexpr int kDegreeII = 1;
constexpr int kDegreeV = 4;

// The remainder of a negative value is negative in C++, so 12 is added before the second one: -1
// gives 11.
int PitchClassOfValue(int value)
{
    return ((value % 12) + 12) % 12;
}

// Compares without regard to octave. The chord's notes must have been calculated before.
bool HoldsPitchClass(const BasicChord& chord, int pitchClass)
{
    for (int16_t note : chord.notes)
        if (PitchClassOfValue(note) == pitchClass) return true;
    return false;
}

// Sixths and sevenths pass by the option's bits; ninths and beyond never do.
bool PassesExtensionFilter(const BasicChord& chord, int allowSixthSeventh)
{
    if (chord.HasDegree(9) || chord.HasDegree(11) || chord.HasDegree(13)) return false;
    // A value of 0 lets neither pass, 1 only sixths, 2 only sevenths and 3 both.
    if (chord.HasDegree(6) && (allowSixthSeventh & ~2) == 0) return false;
    if (chord.HasDegree(7) && allowSixthSeventh <= 1) return false;
    return true;
}

// The unaltered scale degree a rule chord stands on; -1 for altered or letter chords.
int DegreeOf(const BasicChord& chord)
{
    return chord.degreeMode != 0 && chord.rootAlteration == 0 ? chord.root : -1;
}

// Whether a rule's chord text can name a chord at all. The chord reader turns a text it cannot read into C
// major, which would put a C major chord wherever a set says "?" (a chord not assigned yet).
bool NamesAChord(const char* text)
{
    if (text == nullptr) return false;
    // An accidental before the numeral is skipped, so "bVII" is judged by its V, and a lone "b"
    // names nothing.
    if (*text == 'b' || *text == '#') ++text;
    return *text != 0 && std::string_view("IViv"
                                          "ABCDEFG")
                                 .find(*text) != std::string_view::npos;
}

// The spelling made here is what the rules are looked up by and what the dead-end keys begin with,
// so both must go through this function.
std::string RomanNameOf(BasicChord& chord, const Scale* scale)
{
    return chord.GetDisplayName(1, scale, false, false, nullptr, false, false, nullptr).String();
}

// The other chords keep their order. An index of 0 or below changes nothing.
void MoveToFront(TList<void*>* list, int index)
{
    if (index <= 0) return;
    void* item = list->RemoveAt(index);
    list->AddItem(item, 0);
}

// Each place is refilled before the next removal, so b still points at the same item.
void Swap(TList<void*>* list, int a, int b)
{
    void* first = list->ItemAt(a);
    void* second = list->ItemAt(b);
    list->RemoveAt(a);
    list->AddItem(second, a);
    list->RemoveAt(b);
    list->AddItem(first, b);
}

// Every random number of the search has to come through here. The count of draws is what lets a
// remembered dead end advance the random state by the right amount.
float Draw(RuleSearchContext* context)
{
    ++context->draws;
    return RandomDouble(context->random);
}

// The start and cadence flags put one chord first; false when none applies here.
bool ApplyStartAndCadence(RuleSearchContext* context, int level, TList<void*>* list, int firstI, int firstII,
                          int firstV)
{
    const int n = static_cast<int>(context->sections->size());
    const uint32_t f = context->flags;
    auto first = [list](int index)
    {
        if (index < 0) return false;
        MoveToFront(list, index);
        return true;
    };
    // The first level looks at the start flags only, even when it is also one of the last three.
    if (level == 0)
    {
        if ((f & harmonize::kStartWithI) != 0 && firstI >= 0) return first(firstI);
        if ((f & harmonize::kStartWithV) != 0 && firstV >= 0) return first(firstV);
        if ((f & harmonize::kStartWithIOrV) != 0)
        {
            // A number is drawn only when both chords are on offer.
            if (firstI >= 0 && firstV >= 0) return first(Draw(context) >= 0.5f ? firstV : firstI);
            if (firstI >= 0) return first(firstI);
            if (firstV >= 0) return first(firstV);
        }
        return false;
    }
    if (level == n - 1)
        return (f & (harmonize::kEndWithI | harmonize::kEndWithPerfectCadence |
                     harmonize::kEndWithImperfectCadence)) != 0 &&
               first(firstI);
    if (level == n - 2)
        return (f & (harmonize::kEndWithPerfectCadence | harmonize::kEndWithImperfectCadence)) != 0 &&
               first(firstV);
    if (level == n - 3)
    {
        if ((f & harmonize::kEndWithPerfectCadence) != 0 && firstI >= 0) return first(firstI);
        if ((f & harmonize::kEndWithImperfectCadence) != 0 && firstII >= 0) return first(firstII);
    }
    return false;
}

void ApplyExpectedness(RuleSearchContext* context, TList<void*>* list)
{
    // Drawn before the early return, so a call uses exactly one number however many candidates
    // there are.
    const float r = Draw(context);
    const int n = list->CountItems();
    const int e = context->expectedness;
    if (n <= 1 || e == 0) return;
    if (e == 1 || n == 2)
    {
        // The first two candidates trade places half the time; the rest keep the rules' order.
        if (r < 0.5f) Swap(list, 0, 1);
    }
    else if (e == 2 || n == 3)
    {
        // Brings the last candidate to the front, and half the time swaps it with the second: A B
        // C becomes C B A or B C A.
        Swap(list, 0, n - 1);
        if (r < 0.5f) Swap(list, 0, 1);
    }
    else if (e == 3)
    {
        // The first two go to the back and one of the others is chosen to lead. With A B C D E and
        // r at 0.5 the list turns to C D E A B, k is 1, and D comes first.
        for (int i = 0; i < 2; ++i)
            list->AddItem(list->RemoveAt(0));
        int k = static_cast<int>(std::floor(static_cast<float>(n - 2) * r));
        // Keeps the index in range should r reach 1.
        if (k >= n - 2) k = n - 3;
        if (k != 0) Swap(list, 0, k);
    }
    else if (e >= 4)
    {
        // Any candidate may lead: with 4 of them and r at 0.8, k is 3.
        int k = static_cast<int>(std::floor(static_cast<float>(n) * r));
        if (k >= n) k = n - 1;
        if (k >= 1 && k < n) Swap(list, 0, k);
    }
}

// What the candidates below a level depend on: the previous chord's numeral and its notes.
std::string DeadEndKey(void* user, int level, void* parent)
{
    (void)level;
    if (parent == nullptr) return {};
    auto* context = static_cast<RuleSearchContext*>(user);
    auto* chord = static_cast<BasicChord*>(parent);
    std::string key = RomanNameOf(*chord, context->scale);
    // Notes are worked out on a copy, so building a key leaves the search's own chord unchanged.
    BasicChord resolved(*chord);
    resolved.CalculateNotes(context->scale);
    // Each pitch class has one bit, with 0 at 0x800. Pitch classes 0, 4 and 7 give 0x890, which
    // goes into the key as 2192.
    int mask = 0;
    for (int16_t note : resolved.notes)
        mask |= 0x800 >> PitchClassOfValue(note);
    return key + '|' + std::to_string(mask);
}

// The mark reads the draw counter, from which the solver can tell how many numbers a subtree used.
TreeSolver::Memo DeadEndMemo()
{
    TreeSolver::Memo memo;
    memo.key = DeadEndKey;
    memo.mark = [](void* user) { return static_cast<RuleSearchContext*>(user)->draws; };
    // The draws the search below would have made are made all the same, so every later choice is the one the
    // full search gives.
    memo.replay = [](void* user, uint64_t count)
    {
        auto* context = static_cast<RuleSearchContext*>(user);
        // The random state and the counter move together; if the counter stayed behind, an
        // enclosing subtree would be remembered with too few draws.
        if (context->random != nullptr) RandomJump(*context->random, count);
        context->draws += count;
    };
    return memo;
}

// The solver is built in the caller's optional and so is still alive when the caller reads the
// result. Its limits have to be set before Solve.
void Search(RuleSearchContext& context, const RuleSearchLimits& limits, RuleSearchStats* stats,
            std::optional<TreeSolver>& solver, TList<void*>& result)
{
    solver.emplace(
        static_cast<int>(context.sections->size()),
        [](void* user, int level, void* parent, TList<void*>* out)
        {
            ExpandRuleCandidates(static_cast<RuleSearchContext*>(user), level,
                                 static_cast<BasicChord*>(parent), out);
        },
        [](void* user, TList<void*>* list) { FreeChordList(static_cast<RuleSearchContext*>(user), list); },
        [](void* user, void* item) -> void*
        { return CopyChord(static_cast<RuleSearchContext*>(user), static_cast<BasicChord*>(item)); },
        &context);
    solver->SetTimeLimit(limits.timeLimitMicros);
    if (limits.clock) solver->SetClock(limits.clock);
    solver->SetCancelFlag(limits.cancel);
    solver->SetLiveItemCap(limits.liveItemCap);
    if (limits.rememberDeadEnds) solver->SetMemo(DeadEndMemo());
    solver->Solve(&result);
    if (stats != nullptr)
    {
        // Figures gather over both runs: a stop in either one counts, the higher peak is kept and
        // the hits are summed.
        stats->stopped = stats->stopped || solver->Stopped();
        stats->peakLiveItems = std::max(stats->peakLiveItems, solver->PeakLiveItems());
        stats->memoHits += solver->MemoHits();
    }
}
} // namespace

// Fills out with the chords allowed at a level, in the order to be tried. An empty list means that
// the previous chord leads nowhere.
void ExpandRuleCandidates(RuleSearchContext* context, int level, BasicChord* previous, TList<void*>* out)
{
    if (context == nullptr || out == nullptr || context->sections == nullptr) return;
    if (level < 0 || level >= static_cast<int>(context->sections->size())) return;
    // Chords still in the list from an earlier use are deleted, not just dropped.
    FreeChordList(context, out);
    // A section without a main note has nothing to match and gets no candidates.
    const std::optional<note_desc> main = (*context->sections)[static_cast<size_t>(level)]->GetMainNote();
    if (!main || context->rules == nullptr) return;
    const int pitchClass = PitchClassOfValue(main->pitch);
    const Scale* scale = context->scale;

    TList<cprule*> entries;
    // The first level, or one without a previous chord, takes the set's start rules.
    if (level != 0 && previous != nullptr)
        context->rules->CollectNextRules(RomanNameOf(*previous, scale).c_str(), entries);
    else
        context->rules->CollectStartRules(entries);

    int firstI = -1;
    int firstII = -1;
    int firstV = -1;
    for (cprule* entry : entries)
    {
        if (!NamesAChord(entry->next)) continue;
        auto* chord = new BasicChord(entry->next);
        // The filters below read the chord's notes and intervals, so this has to come first.
        chord->CalculateNotes(scale);
        if (chord->intervals.Count() == 0 || !PassesExtensionFilter(*chord, context->allowSixthSeventh) ||
            !HoldsPitchClass(*chord, pitchClass))
        {
            delete chord;
            continue;
        }
        const int degree = DegreeOf(*chord);
        // This is the index the chord is about to get. Only the first chord of each degree is
        // noted, so the flags favour the earliest matching rule.
        const int at = out->CountItems();
        if (degree == kDegreeI && firstI < 0) firstI = at;
        if (degree == kDegreeII && firstII < 0) firstII = at;
        if (degree == kDegreeV && firstV < 0) firstV = at;
        out->AddItem(chord);
    }

    // A chord put first by a flag must stay there, so the expectedness shuffle is skipped and
    // draws nothing.
    if (ApplyStartAndCadence(context, level, out, firstI, firstII, firstV)) return;
    ApplyExpectedness(context, out);
    // Only the relaxed run gets here with relax set: when no rule fits, the previous chord may be
    // held if it contains the melody note.
    if (out->CountItems() == 0 && context->relax && previous != nullptr)
    {
        auto* again = new BasicChord(*previous);
        again->CalculateNotes(scale);
        if (HoldsPitchClass(*again, pitchClass))
            out->AddItem(again);
        else
            delete again;
    }
}

// Every item must be a BasicChord made with new, since each is deleted through that type.
void FreeChordList(RuleSearchContext* context, TList<void*>* list)
{
    (void)context;
    if (list == nullptr) return;
    for (void* item : *list)
        delete static_cast<BasicChord*>(item);
    list->MakeEmpty();
}

// The copy is a separate object that has to be freed by itself, for instance through
// FreeChordList.
BasicChord* CopyChord(RuleSearchContext* context, BasicChord* chord)
{
    (void)context;
    return chord != nullptr ? new BasicChord(*chord) : nullptr;
}

void HarmonizeMelodyWithRules(const ChordProgressionRule* rules, const Scale* scale, NoteSections& sections,
                              RandomState* random, uint32_t flags, int allowSecondary, int allowSixthSeventh,
                              int inversion, int expectedness, PString& report,
                              const RuleSearchLimits& limits, RuleSearchStats* stats)
{
    // Without a rule set every section's chord is emptied, which FindMelodyHarmony then sees as
    // unsolved. The random state is not touched.
    if (rules == nullptr)
    {
        report += harmonize::kRuleNotFoundText;
        for (auto& section : sections)
            section->chord.intervals.Clear();
        return;
    }
    // The search reads its own copy, so the library may change the set meanwhile.
    ChordProgressionRule own(*rules);
    // The search draws from a local copy that is written back once at the end, to the caller's
    // state or the global one.
    RandomState local = random != nullptr ? *random : GetGlobalRandomState();
    RuleSearchContext context;
    context.rules = &own;
    context.scale = scale;
    context.sections = &sections;
    context.random = &local;
    context.flags = flags;
    context.allowSecondary = allowSecondary;
    context.allowSixthSeventh = allowSixthSeventh;
    context.inversion = inversion;
    context.expectedness = expectedness;

    const int n = static_cast<int>(sections.size());
    std::optional<TreeSolver> first;
    std::optional<TreeSolver> second;
    TList<void*> result;
    Search(context, limits, stats, first, result);
    // The second run starts over with an empty result but continues the random sequence where the
    // first stopped. If it falls short as well, the chords it found are still used and the report
    // says so.
    if (result.CountItems() < n)
    {
        context.relax = true;
        result.MakeEmpty();
        if (stats != nullptr) stats->relaxed = true;
        Search(context, limits, stats, second, result);
        if (result.CountItems() < n) report += harmonize::kFewerChordsText;
    }
    if (random != nullptr)
        *random = local;
    else
        SetGlobalRandomState(local);

    for (int i = 0; i < n; ++i)
    {
        note_section_harm& section = *sections[static_cast<size_t>(i)];
        // Sections for which the search has no chord are emptied, so no chord from before remains.
        if (const auto* chord = static_cast<const BasicChord*>(result.ItemAt(i)))
            section.chord = *chord;
        else
            section.chord.intervals.Clear();
        // Voicing looks at the section before, so the sections must be handled from front to back,
        // each with its chord already set.
        VoiceSectionChord(section, i > 0 ? sections[static_cast<size_t>(i - 1)].get() : nullptr, inversion,
                          scale);
    }
}

void HarmonizeMelodyRuleBased(const Scale* scale, const char* ruleSetName, NoteSections& sections,
                              RandomState* random, uint32_t flags, int allowSecondary, int allowSixthSeventh,
                              int inversion, int expectedness, PString& report,
                              const RuleSearchLimits& limits, RuleSearchStats* stats)
{
    std::optional<ChordProgressionRule> found;
    if (ChordProgressionRuleDB* db = GetChordProgressionRuleDB(); db != nullptr && ruleSetName != nullptr)
    {
        // The lock covers only the lookup and the copy, so the database is not held during the
        // search. A missing database, name or record leaves found empty, and the call below
        // reports it.
        PAutoLock lock(db->GetLock());
        if (DatabaseRecord* record = db->FindRecord(ruleSetName, "");
            record != nullptr && record->payload != nullptr)
            found.emplace(*static_cast<const ChordProgressionRule*>(record->payload));
    }
    HarmonizeMelodyWithRules(found ? &*found : nullptr, scale, sections, random, flags, allowSecondary,
                             allowSixthSeventh, inversion, expectedness, report, limits, stats);
}
