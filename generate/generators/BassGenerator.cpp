/*
 * Gives every hit of the phrase's rhythm a note from a list of allowed ones, following a movement
 * over the whole phrase. RunBassGenerator first filters the list against the chord at the phrase
 * start, then works out one list index per event, writes the notes, and last applies alternation
 * and octave transposition. Rising lines come from RisingIndices, which joins neighbouring events
 * on one note when there are more events than notes and thins the notes out when there are fewer.
 * Falling lines are the same indices mirrored. Levels stay in non-decreasing order without gaps,
 * and the merging helpers depend on that.
 */
#include "generate/generators/BassGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/PitchGeneratorSupport.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseRhythmSections.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bass_generator_detail
{
namespace
{
constexpr int32_t kAllowedNotes = 0;
constexpr int32_t kGlobalMovement = 1;
constexpr int32_t kNoteMovement = 2;
constexpr int32_t kTranspose = 3;

enum Movement : int32_t
{
    kUp = 0,
    kDown = 1,
    kUpDown = 2,
    kDownUp = 3,
    kRandom = 4,
};

// A "Random" walk with alternation redraws until the note changes; past this many draws it steps to the
// next note instead, so no state can keep it drawing for long.
constexpr int kMaxRedraws = 1000;

// Total length of the events on level and on the one above it, the two that a merge would join.
int64_t LevelWeight(const std::vector<int32_t>& levels, const std::vector<int32_t>& lengths, int32_t level)
{
    int64_t weight = 0;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] == level || levels[i] == level + 1) weight += lengths[i];
    return weight;
}

int32_t FirstEventOfLevel(const std::vector<int32_t>& levels, int32_t level)
{
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] == level) return static_cast<int32_t>(i);
    return -1;
}

// True for three different levels in a row in any order: 4, 2, 3 passes, 2, 2, 4 does not.
bool Consecutive(int32_t a, int32_t b, int32_t c)
{
    const int32_t lo = std::min({a, b, c});
    const int32_t hi = std::max({a, b, c});
    return hi - lo == 2 && a != b && b != c && a != c;
}

// Joins the level of event first with the next one by lowering everything above it, which also
// closes the gap: levels 0 1 2 3 with first = 1 become 0 1 1 2.
void MergeLevelPair(std::vector<int32_t>& levels, int32_t first)
{
    const int32_t level = levels[static_cast<size_t>(first)];
    const int32_t highest = levels.empty() ? 0 : levels.back();
    if (level != highest)
    {
        for (int32_t& l : levels)
            if (l > level) --l;
    }
    else
    {
        for (size_t i = static_cast<size_t>(first); i < levels.size(); ++i)
            --levels[i];
    }
}

// Which of the two lightest pairs to merge when they start at neighbouring events.
int32_t ChooseNeighbourPair(const std::vector<int32_t>& levels, const std::vector<int32_t>& lengths,
                            int32_t p1, int32_t p2)
{
    const int32_t lower = std::min(p1, p2);
    const int32_t upper = std::max(p1, p2);
    const int32_t upperLevel = levels[static_cast<size_t>(upper)];
    bool higherAfter = false;
    for (size_t i = static_cast<size_t>(upper) + 1; i < levels.size(); ++i)
        higherAfter = higherAfter || levels[i] > upperLevel + 1;
    // No level lies above the upper pair, so the second lightest is merged.
    if (!higherAfter) return p2;
    if (lower == 0) return p1;
    const int32_t lowerLevel = levels[static_cast<size_t>(lower)];
    // w4 sums four levels from the lower pair's level up, w3 the four that begin one level below
    // it. Three are common to both, so the test really weighs the level just under the pairs
    // against the one just above them; a tie goes to p1, the lightest.
    int64_t w4 = 0;
    for (size_t i = static_cast<size_t>(lower); i < levels.size(); ++i)
        if (levels[i] <= lowerLevel + 3) w4 += lengths[i];
    int64_t w3 = 0;
    const int32_t from = FirstEventOfLevel(levels, lowerLevel - 1);
    if (from >= 0)
        for (size_t i = static_cast<size_t>(from); i < levels.size(); ++i)
            if (levels[i] <= lowerLevel + 2) w3 += lengths[i];
    return w3 >= w4 ? p1 : p2;
}

// Up over k events with n notes: the note index of each event.
std::vector<int32_t> RisingIndices(int32_t k, const std::vector<int32_t>& lengths, int32_t n,
                                   RandomState* state)
{
    // Equal counts need neither grouping nor a draw: event i takes note i.
    if (k > n) return GroupEventsIntoLevels(k, lengths, n);
    if (k < n) return PickSpreadNotes(k, n, state);
    std::vector<int32_t> levels(static_cast<size_t>(std::max(k, 0)));
    for (int32_t i = 0; i < k; ++i)
        levels[static_cast<size_t>(i)] = i;
    return levels;
}
} // namespace
} // namespace bass_generator_detail

// Returns the first event of the pair's lower level, not the level itself, and -1 when no pair is
// left. exclude holds such event indices too. Levels 0 1 2 with lengths 4 1 2 weigh 5 and 3, so
// the answer is 1. On a tie the lower pair wins, since only a smaller weight replaces it.
int32_t FindLightestLevelPair(const std::vector<int32_t>& levels, const std::vector<int32_t>& lengths,
                              const std::vector<int32_t>& exclude)
{
    using namespace bass_generator_detail;
    if (levels.empty()) return -1;
    const int32_t highest = levels.back();
    int32_t best = -1;
    int64_t bestWeight = 0;
    for (int32_t level = levels.front(); level < highest; ++level)
    {
        const int32_t first = FirstEventOfLevel(levels, level);
        if (first < 0 || std::find(exclude.begin(), exclude.end(), first) != exclude.end()) continue;
        const int64_t weight = LevelWeight(levels, lengths, level);
        if (best < 0 || weight < bestWeight)
        {
            best = first;
            bestWeight = weight;
        }
    }
    return best;
}

// Starts with every event on a level of its own and merges k - n times, each merge removing one
// level. Four events of lengths 256 64 64 256 on three notes: the pairs weigh 320, 128 and 320,
// the middle one is joined, and the result is 0 1 1 2. Long events thus tend to keep a note to
// themselves.
std::vector<int32_t> GroupEventsIntoLevels(int32_t k, const std::vector<int32_t>& lengths, int32_t n)
{
    using namespace bass_generator_detail;
    std::vector<int32_t> levels(static_cast<size_t>(std::max(k, 0)));
    for (int32_t i = 0; i < k; ++i)
        levels[static_cast<size_t>(i)] = i;
    if (k <= n || n < 1) return levels;
    std::vector<int32_t> weights(lengths);
    // A lengths list shorter than k counts its missing events as 0.
    weights.resize(levels.size(), 0);

    const int32_t merges = k - n;
    for (int32_t merge = 0; merge < merges; ++merge)
    {
        const int32_t p1 = FindLightestLevelPair(levels, weights, {});
        if (p1 < 0) break;
        int32_t chosen = p1;
        // The last merge takes the lightest pair outright; earlier ones look at the next two,
        // because joining one pair can use up a level another pair needs.
        if (merge + 1 < merges)
        {
            const int32_t p2 = FindLightestLevelPair(levels, weights, {p1});
            const int32_t p3 = p2 < 0 ? -1 : FindLightestLevelPair(levels, weights, {p1, p2});
            const auto level = [&](int32_t event) { return levels[static_cast<size_t>(event)]; };
            if (p2 >= 0 && p3 >= 0 && Consecutive(level(p1), level(p2), level(p3)))
            {
                // With p1 on level 3 and the others on 2 and 4, joining 3 and 4 would break into
                // both other pairs. Joining 2 and 3 instead leaves 4 and 5 whole for a later
                // merge.
                const bool between =
                    std::min(level(p2), level(p3)) < level(p1) && level(p1) < std::max(level(p2), level(p3));
                chosen = between ? p2 : p1;
            }
            else if (p2 < 0 || std::abs(p1 - p2) != 1)
                chosen = p1;
            else
                chosen = ChooseNeighbourPair(levels, weights, p1, p2);
        }
        MergeLevelPair(levels, chosen);
    }
    return levels;
}

// Thins n notes down to k by deleting one drawn entry at a time, so the result stays in rising
// order. At least one note is kept even for k = 0, provided n is at least 1.
std::vector<int32_t> PickSpreadNotes(int32_t k, int32_t n, RandomState* state)
{
    using namespace bass_generator_detail;
    std::vector<int32_t> kept(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i)
        kept[static_cast<size_t>(i)] = i;
    while (static_cast<int32_t>(kept.size()) > std::max(k, 1))
    {
        const auto count = static_cast<int32_t>(kept.size());
        const float r = RandomDouble(state);
        int32_t q = 0;
        // Tested first because converting NaN to an integer is undefined.
        if (std::isnan(r))
            q = 0;
        else if (r > kPickCutoff)
            q = count - 2;
        else
            q = std::clamp(static_cast<int32_t>(static_cast<float>(count - 1) * r), 0, count - 2);
        // q is at most count - 2, so q + 1 is a valid entry and never 0: the first note always
        // survives. With 5 left and r = 0.5, q is 2 and entry 3 goes.
        kept.erase(kept.begin() + q + 1);
    }
    return kept;
}

void RunBassGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    using namespace bass_generator_detail;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t duration = instance->GetLength();
    const int32_t start = instance->GetPosition();
    const int32_t chordSize = GeneratorChordNoteCount(context.GetChordAt(start));

    std::vector<PhraseNoteEvent> allowed;
    for (const PhraseNoteEvent& note : ReadNoteSet(controller, kAllowedNotes))
    {
        // Only chord tones are held to the chord's size. With 3 chord notes, indices -3 to 2 stay,
        // while 3 and -4 are dropped; other notes stay whatever their index.
        const bool chordTone = (note.flags & PhraseNoteEvent::kChordTone) != 0;
        const bool outside =
            note.note_index >= 0 ? note.note_index >= chordSize : note.note_index < -chordSize;
        if (!(chordTone && outside)) allowed.push_back(note);
    }
    const int32_t movement = ReadGeneratorInt(controller, kGlobalMovement, start, 0, kRandom);
    const bool alternating = ReadGeneratorInt(controller, kNoteMovement, start, 0, 1) == 1;
    const int32_t transpose = ReadGeneratorInt(controller, kTranspose, start, 0, 5);
    RandomState random = GeneratorDrawState(controller, kAllowedNotes);

    // The notes begin as a copy of the rhythm and are given pitches in place, so timing carries
    // over. If no allowed note is left, the return below leaves this copy as the result.
    def.notes = def.rhythm;
    def.notes.PurgeDeletedEvents();
    ConvertToRhythm(def.notes);
    const auto b = static_cast<int32_t>(allowed.size());
    const int32_t count = def.notes.CountEvents();
    if (b == 0) return;

    // Zeros stand when there is only one allowed note or one event: everything then plays the
    // first allowed note.
    std::vector<int32_t> entry(static_cast<size_t>(count), 0);
    const auto lengthsOf = [&](int32_t from, int32_t to)
    {
        std::vector<int32_t> lengths;
        for (int32_t i = from; i < to; ++i)
            lengths.push_back(def.notes.EventAt(i).length);
        return lengths;
    };

    if (b > 1 && count > 1)
    {
        // Finds the event starting nearest half the phrase, the turning point of the two-part
        // movements. On equal distance the earlier one stays.
        int32_t middle = -1;
        int64_t nearest = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            const int64_t distance = std::llabs(int64_t{def.notes.EventAt(i).start} - duration / 2);
            if (middle < 0 || distance < nearest)
            {
                middle = i;
                nearest = distance;
            }
        }
        if (movement == kUp || movement == kDown)
        {
            const std::vector<int32_t> levels = RisingIndices(count, lengthsOf(0, count), b, &random);
            for (int32_t i = 0; i < count; ++i)
                entry[static_cast<size_t>(i)] =
                    movement == kUp ? levels[static_cast<size_t>(i)] : b - 1 - levels[static_cast<size_t>(i)];
        }
        else if (movement == kUpDown || movement == kDownUp)
        {
            // The turning event belongs to the first part. Starts 0, 256, 512, 768 in a length of
            // 1024 turn at 512, which gives parts of 3 and 1 events.
            const int32_t first = middle + 1;
            const int32_t second = count - first;
            const std::vector<int32_t> rise = RisingIndices(first, lengthsOf(0, first), b, &random);
            for (int32_t i = 0; i < first; ++i)
                entry[static_cast<size_t>(i)] =
                    movement == kUpDown ? rise[static_cast<size_t>(i)] : b - 1 - rise[static_cast<size_t>(i)];
            // The second part walks back through the notes the first part left on the far side of its
            // turning note.
            const int32_t turn = entry[static_cast<size_t>(middle)];
            // Number of notes left beyond the turn. With 3 notes and the 3 + 1 events above,
            // up-down rises 0 1 2, turns at 2 with span 2, and the last event gets 2 - 1 - 0 = 1.
            const int32_t span = movement == kUpDown ? turn : b - 1 - turn;
            std::vector<int32_t> back;
            if (span >= 1)
                back = RisingIndices(second, lengthsOf(first, count), span, &random);
            else
                back.assign(static_cast<size_t>(second), 0);
            for (int32_t i = 0; i < second; ++i)
            {
                const int32_t step = back[static_cast<size_t>(i)];
                entry[static_cast<size_t>(first + i)] =
                    movement == kUpDown ? turn - 1 - step : turn + 1 + step;
            }
        }
        else
        {
            // The random walk leaves event 0 on the first allowed note and draws from event 1 on.
            for (int32_t i = 1; i < count; ++i)
            {
                const int32_t previous = entry[static_cast<size_t>(i - 1)];
                int32_t pick = PickIndex(b, RandomDouble(&random));
                // b is above 1 here, so the step to the next note differs from the previous one
                // and ends the loop.
                for (int redraw = 0; alternating && pick == previous; ++redraw)
                    pick = redraw < kMaxRedraws ? PickIndex(b, RandomDouble(&random)) : (previous + 1) % b;
                entry[static_cast<size_t>(i)] = pick;
            }
        }
    }
    for (int32_t i = 0; i < count; ++i)
    {
        // The clamp matters when the turn leaves no notes: an up-down turn on 0 yields -1 for the
        // second part, which becomes 0 and stays on the turning note.
        const int32_t index = std::clamp(entry[static_cast<size_t>(i)], 0, b - 1);
        SetNoteFields(def.notes.EventAt(i), allowed[static_cast<size_t>(index)], 0);
    }

    if (alternating && movement != kRandom && b > 1 && count > 1)
    {
        // Runs of equal notes after the first are swapped in pairs; the run that reaches the end stays.
        const auto runEnd = [&](int32_t from)
        {
            int32_t to = from + 1;
            while (to < count && def.notes.EventAt(to).IsSameNote(def.notes.EventAt(from)))
                ++to;
            return to;
        };
        // The first run is skipped. A A B B C C D becomes A A C C B B D: B and C trade places, and
        // D, reaching the end, stays.
        int32_t at = runEnd(0);
        while (at < count)
        {
            const int32_t firstEnd = runEnd(at);
            if (firstEnd >= count) break;
            const int32_t secondEnd = runEnd(firstEnd);
            if (secondEnd >= count) break;
            // These must be copies, since the loops below overwrite the events they are read from.
            const PhraseNoteEvent firstNote = def.notes.EventAt(at);
            const PhraseNoteEvent secondNote = def.notes.EventAt(firstEnd);
            for (int32_t i = at; i < firstEnd; ++i)
                SetNoteFields(def.notes.EventAt(i), secondNote, 0);
            for (int32_t i = firstEnd; i < secondEnd; ++i)
                SetNoteFields(def.notes.EventAt(i), firstNote, 0);
            at = secondEnd;
        }
    }

    // Lowers the finished notes by whole octaves, clamped to what the 8-bit field holds.
    if (transpose > 0)
        for (PhraseNoteEvent& note : def.notes.events)
            note.oct = static_cast<int8_t>(std::clamp(note.oct - transpose, -128, 127));
}
