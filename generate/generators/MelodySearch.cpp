#include "generate/generators/MelodySearch.h"

#include "generate/generators/GeneratorConventions.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
int SearchPitchClass(int note)
{
    return ((note % 12) + 12) % 12;
}

// The note of pitch class pc nearest to note (the lower one of two equally near).
int NearestOfPitchClass(int pc, int note)
{
    const int base = note - SearchPitchClass(note) + pc;
    int best = base;
    for (const int candidate : {base - 12, base + 12})
        if (std::abs(candidate - note) < std::abs(best - note)) best = candidate;
    return best;
}
} // namespace

bool MelodyNoteSlot::Lists(int note) const
{
    for (const int16_t candidate : candidates)
        if (absolute ? candidate == note : candidate == SearchPitchClass(note)) return true;
    return false;
}

int32_t MelodyNoteSlot::CollectReachable(int previous, int ceiling, std::span<const int16_t> up,
                                         std::span<const int16_t> down, int low, int high)
{
    // Called at every visit of the search (tens of thousands for a rule set without a path): the notes go
    // straight into working, which keeps its room, and are ordered there without a buffer of their own.
    working.clear();
    // The pitch classes as bits, read once rather than searched for each interval.
    uint32_t classes = 0;
    if (!absolute)
        for (const int16_t pc : candidates)
            if (pc >= 0 && pc < 12) classes |= 1u << pc;
    auto consider = [&](int16_t interval)
    {
        const int note = previous + interval;
        if (ceiling != 0 && note >= ceiling) return;
        if (note < low || note > high) return;
        if (absolute ? !Lists(note) : ((classes >> SearchPitchClass(note)) & 1u) == 0) return;
        working.push_back(static_cast<int16_t>(note));
    };
    for (const int16_t interval : up)
        consider(interval);
    for (const int16_t interval : down)
        consider(interval);
    // Nearest first, and stable (an insertion sort over at most the 18 intervals), so of two intervals of one
    // size the upward one (listed first) comes first.
    for (size_t i = 1; i < working.size(); ++i)
    {
        const int16_t note = working[i];
        const auto interval = static_cast<int16_t>(note - previous);
        size_t j = i;
        for (; j > 0 && CompareIntervalSize(interval, static_cast<int16_t>(working[j - 1] - previous)) < 0;
             --j)
            working[j] = working[j - 1];
        working[j] = note;
    }

    if (working.empty())
    {
        auto add = [&](int note)
        {
            if (note >= low && note <= high && std::abs(note - previous) <= 11)
                working.push_back(static_cast<int16_t>(note));
        };
        if (absolute)
        {
            for (const int16_t note : candidates)
                add(note);
        }
        else
        {
            const int octave = previous - SearchPitchClass(previous);
            for (const int16_t pc : candidates)
                for (const int shift : {-12, 0, 12})
                    add(octave + pc + shift);
        }
    }
    return static_cast<int32_t>(working.size());
}

void MelodyIntervals(uint32_t mask, std::vector<int16_t>& up, std::vector<int16_t>& down)
{
    static constexpr int16_t kSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 12};
    up.clear();
    down.clear();
    for (int i = 0; i < 9; ++i)
    {
        if ((mask & (1u << (1 + i))) != 0) up.push_back(kSizes[i]);
    }
    for (int i = 0; i < 9; ++i)
    {
        if ((mask & (1u << (13 + i))) != 0) down.push_back(static_cast<int16_t>(-kSizes[i]));
    }
}

int SnapToScale(int note, const Scale* scale)
{
    if (scale == nullptr || scale->ContainsNote(note)) return note;
    for (int d = 1; d <= 6; ++d)
    {
        if (scale->ContainsNote(note + d)) return note + d;
        if (scale->ContainsNote(note - d)) return note - d;
    }
    return note;
}

int MoveIntoRange(int note, int low, int high, int climax)
{
    if (note < low)
    {
        while (note < low)
            note += 12;
        return note;
    }
    if (climax != 0)
    {
        while ((note > high || note > climax) && note - 12 >= low)
            note -= 12;
        return note;
    }
    // Bounded: far below any pitch the loop would be meaningless.
    while (note > high && note > -1000)
        note -= 12;
    return note;
}

int CompareIntervalSize(int16_t a, int16_t b)
{
    return std::abs(a) - std::abs(b);
}

float MelodySearch::Draw()
{
    return RandomDouble(fState);
}

int MelodySearch::Pick(int n)
{
    return PickIndex(n, Draw());
}

int MelodySearch::TakeAt(MelodyNoteSlot& slot, int index)
{
    const int note = slot.working[static_cast<size_t>(index)];
    slot.working[static_cast<size_t>(index)] = MelodyNoteSlot::kUsed;
    --slot.remaining;
    return note;
}

int MelodySearch::NearestAbove(const MelodyNoteSlot& slot, int note) const
{
    int best = -1;
    for (size_t i = 0; i < slot.working.size(); ++i)
    {
        const int candidate = slot.working[i];
        if (candidate == MelodyNoteSlot::kUsed || candidate <= note) continue;
        if (best < 0 || candidate < slot.working[static_cast<size_t>(best)]) best = static_cast<int>(i);
    }
    return best;
}

int MelodySearch::NearestBelow(const MelodyNoteSlot& slot, int note) const
{
    int best = -1;
    for (size_t i = 0; i < slot.working.size(); ++i)
    {
        const int candidate = slot.working[i];
        if (candidate == MelodyNoteSlot::kUsed || candidate >= note) continue;
        if (best < 0 || candidate > slot.working[static_cast<size_t>(best)]) best = static_cast<int>(i);
    }
    return best;
}

template <typename Accept> int MelodySearch::PickWhere(const MelodyNoteSlot& slot, Accept accept)
{
    // Counted, then walked again to the one drawn: the search asks at nearly every visit, and a list of the
    // matches would be an allocation each time.
    const auto matches = [&](size_t i)
    {
        const int candidate = slot.working[i];
        return candidate != MelodyNoteSlot::kUsed && accept(candidate);
    };
    int count = 0;
    for (size_t i = 0; i < slot.working.size(); ++i)
        if (matches(i)) ++count;
    if (count == 0) return -1;
    int skip = Pick(count);
    for (size_t i = 0; i < slot.working.size(); ++i)
        if (matches(i) && skip-- == 0) return static_cast<int>(i);
    return -1;
}

// The working index the after-leap rule takes from previous note p after q, or -1 when it finds none.
int MelodySearch::AfterLeap(const MelodyNoteSlot& slot, int p, int q)
{
    const bool downLeap = q - p >= 5;
    const int sign = downLeap ? 1 : -1; // the way back
    switch (fRules.afterLeap)
    {
    case 0:
    {
        const int index = downLeap ? NearestAbove(slot, p) : NearestBelow(slot, p);
        if (index < 0 || std::abs(slot.working[static_cast<size_t>(index)] - p) > 3) return -1;
        return index;
    }
    case 1:
    {
        const int near = PickWhere(slot, [p](int c) { return c != p && std::abs(c - p) <= 2; });
        if (near >= 0) return near;
        return PickWhere(slot, [p](int c) { return c != p && std::abs(c - p) <= 3; });
    }
    case 2:
        return PickWhere(slot,
                         [p, q, sign](int c) { return sign > 0 ? (c > p && c <= q) : (c >= q && c < p); });
    case 3:
        return PickWhere(slot, [p, sign](int c) { return sign > 0 ? c >= p + 5 : c <= p - 5; });
    default:
        return -1;
    }
}

// The note of the expected resolution of p's scale degree when it is still in the working list, else -1.
int MelodySearch::ExpectedMove(const MelodyNoteSlot& slot, int p)
{
    const Scale* scale = fRules.scale;
    if (scale == nullptr || !scale->ContainsNote(p)) return -1;
    int8_t offset = 0;
    int8_t octave = 0;
    const int degree = scale->FindNearestDegree(p, &offset, &octave);
    if (degree < 0 || offset != 0) return -1;
    int steps = 0;
    switch (degree)
    {
    case 1:
        steps = Draw() >= 0.5f ? 1 : -1;
        break;
    case 2:
        if (Draw() < 0.8f) steps = -1;
        break;
    case 3:
        steps = -1;
        break;
    case 4:
        if (Draw() < 0.6f) steps = Draw() >= 0.5f ? 3 : -4;
        break;
    case 5:
        if (Draw() < 0.8f) steps = Draw() >= 0.5f ? 2 : -1;
        break;
    case 6:
        steps = 1;
        break;
    default:
        break;
    }
    if (steps == 0) return -1;
    const int note = scale->TransposeByDegrees(p, steps);
    if (note == p || !scale->ContainsNote(note)) return -1;
    for (size_t i = 0; i < slot.working.size(); ++i)
        if (slot.working[i] == note) return static_cast<int>(i);
    return -1;
}

// Runs the step and leap choices from first with their fallbacks; the working index taken, or -1.
int MelodySearch::ChooseMove(MelodyNoteSlot& slot, int p, Move first, bool directionUp)
{
    bool triedStepUp = false;
    bool triedStepDown = false;
    bool triedLeapUp = false;
    bool triedLeapDown = false;
    Move move = first;
    // Each choice runs at most once, so the chain ends.
    while (move != Move::None)
    {
        switch (move)
        {
        case Move::StepUp:
        {
            if (triedStepUp) return -1;
            triedStepUp = true;
            const int index = NearestAbove(slot, p);
            if (index >= 0) return index;
            move = Move::StepDown;
            break;
        }
        case Move::StepDown:
        {
            if (triedStepDown) return -1;
            triedStepDown = true;
            const int index = NearestBelow(slot, p);
            if (index >= 0) return index;
            move = directionUp ? Move::LeapUp : Move::LeapDown;
            break;
        }
        case Move::LeapUp:
        {
            if (triedLeapUp) return -1;
            triedLeapUp = true;
            const int index = PickWhere(slot, [p](int c) { return c >= p + 5; });
            if (index >= 0) return index;
            move = !triedStepUp ? Move::StepUp : (!triedStepDown ? Move::StepDown : Move::LeapDown);
            break;
        }
        case Move::LeapDown:
        {
            if (triedLeapDown) return -1;
            triedLeapDown = true;
            const int index = PickWhere(slot, [p](int c) { return c <= p - 5; });
            if (index >= 0) return index;
            move = !triedStepDown ? Move::StepDown : (!triedStepUp ? Move::StepUp : Move::LeapUp);
            break;
        }
        case Move::None:
            break;
        }
    }
    return -1;
}

void MelodySearch::Reach(size_t next, std::span<MelodyNoteSlot> slots, int note)
{
    MelodyNoteSlot& slot = slots[next];
    const auto make = [&]
    {
        slot.CollectReachable(note, slot.absolute ? 0 : fRules.ceiling, fRules.up, fRules.down, fRules.low,
                              fRules.high);
    };
    // The search tries only notes inside low..high; a range too wide for rows goes without them.
    if (fReachSpan == 0 || note < fRules.low || note > fRules.high)
    {
        make();
        return;
    }
    if (fReachRowOf[next] < 0)
    {
        fReachRowOf[next] = static_cast<int32_t>(fReachRows.size());
        fReachRows.resize(fReachRows.size() + static_cast<size_t>(fReachSpan), -1);
    }
    int32_t& kept = fReachRows[static_cast<size_t>(fReachRowOf[next] + (note - fRules.low))];
    if (kept >= 0)
    {
        const int16_t* list = fReachable.data() + kept;
        slot.working.assign(list + 1, list + 1 + *list);
        return;
    }
    make();
    if (slot.working.size() > static_cast<size_t>(INT16_MAX)) return;
    kept = static_cast<int32_t>(fReachable.size());
    fReachable.push_back(static_cast<int16_t>(slot.working.size()));
    fReachable.insert(fReachable.end(), slot.working.begin(), slot.working.end());
}

void MelodySearch::RecordDeadEnd(int depth, std::span<MelodyNoteSlot> slots, int note)
{
    const MelodyNoteSlot& next = slots[static_cast<size_t>(depth) + 1];
    if (next.candidates.empty() || depth <= fDeepest) return;
    const int16_t lowest = *std::min_element(next.candidates.begin(), next.candidates.end());
    // A pitch-class slot ends the path on that pitch class's note nearest the note before it.
    const int end = next.absolute ? lowest : NearestOfPitchClass(lowest, note);
    const int gap = std::abs(note - end);
    if (gap >= fBestGap) return;
    fDeepest = depth;
    fBestGap = static_cast<int16_t>(gap);
    fFallback.clear();
    for (int i = 0; i <= depth; ++i)
        fFallback.push_back(slots[static_cast<size_t>(i)].Current());
    fFallback.push_back(static_cast<int16_t>(end));
}

void MelodySearch::InstallFallback(std::span<MelodyNoteSlot> slots)
{
    const std::vector<int16_t>& path = fFallback.empty() ? fLongest : fFallback;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i].tried.clear();
        if (i < path.size()) slots[i].tried.push_back(path[i]);
    }
}

bool MelodySearch::FindPath(std::span<MelodyNoteSlot> slots, const Rules& rules, RandomState* state)
{
    fRules = rules;
    fState = state;
    fBestGap = kNoGap;
    fDeepest = 0;
    fFallback.clear();
    fLongest.clear();
    fVisits = 0;
    fExhausted = false;
    fReachRowOf.assign(slots.size(), -1);
    fReachRows.clear();
    fReachable.clear();
    const int64_t span = static_cast<int64_t>(rules.high) - rules.low + 1;
    fReachSpan = span > 0 && span <= 1024 ? static_cast<int32_t>(span) : 0;
    if (slots.empty()) return true;

    MelodyNoteSlot& first = slots[0];
    first.working = first.candidates;
    // A first slot of pitch classes offers their notes inside the range.
    if (!first.absolute)
    {
        first.working.clear();
        for (int note = rules.low; note <= rules.high; ++note)
            if (first.Lists(note)) first.working.push_back(static_cast<int16_t>(note));
    }
    const MelodyNoteSlot& last = slots.back();
    fTarget = last.absolute && !last.candidates.empty()
                  ? *std::min_element(last.candidates.begin(), last.candidates.end())
                  : int16_t{0};
    if (SearchSlot(0, slots)) return true;
    InstallFallback(slots);
    return false;
}

bool MelodySearch::SearchSlot(int depth, std::span<MelodyNoteSlot> slots)
{
    if (fExhausted || ++fVisits > kMaxVisits)
    {
        fExhausted = true;
        return false;
    }
    const size_t at = static_cast<size_t>(depth);
    MelodyNoteSlot& slot = slots[at];
    slot.remaining = 0;
    for (const int16_t note : slot.working)
        if (note != MelodyNoteSlot::kUsed) ++slot.remaining;
    slot.tried.clear();
    const bool hasP = depth >= 1;
    const bool hasQ = depth >= 2;
    const int p = hasP ? slots[at - 1].Current() : 0;
    const int q = hasQ ? slots[at - 2].Current() : 0;
    const int slotsAfter = static_cast<int>(slots.size()) - 1 - depth;
    bool directionUp = true;

    while (static_cast<int32_t>(slot.tried.size()) < MelodyNoteSlot::kMaxTries)
    {
        int note = -1;
        bool taken = false;
        const bool leapBefore = hasQ && std::abs(q - p) >= 5;
        if (leapBefore && fRules.afterLeap != 4)
        {
            const int index = AfterLeap(slot, p, q);
            if (index < 0) return false;
            note = TakeAt(slot, index);
            taken = true;
        }
        if (!taken)
        {
            if (slot.remaining <= 0) return false;
            if (slot.remaining == 1)
            {
                for (size_t i = 0; i < slot.working.size() && !taken; ++i)
                    if (slot.working[i] != MelodyNoteSlot::kUsed)
                    {
                        note = TakeAt(slot, static_cast<int>(i));
                        taken = true;
                    }
            }
        }
        Move move = Move::None;
        bool general = false;
        if (!taken && fTarget != 0 && hasP && p != fTarget)
        {
            const float rate = static_cast<float>(std::abs(fTarget - p)) /
                               static_cast<float>(slotsAfter > 0 ? slotsAfter : 1);
            if (p < fTarget)
            {
                if (rate >= 12.0f)
                {
                    const int index = NearestBelow(slot, 1 << 20);
                    if (index >= 0)
                    {
                        note = TakeAt(slot, index);
                        taken = true;
                        for (int16_t& other : slot.working)
                            if (other != MelodyNoteSlot::kUsed && other <= note)
                            {
                                other = MelodyNoteSlot::kUsed;
                                --slot.remaining;
                            }
                    }
                }
                else if (rate > 6.0f)
                    move = Move::LeapUp;
                else if (rate > 2.5f)
                    move = Move::StepUp;
                else
                    general = true;
            }
            else
            {
                if (rate >= 12.0f)
                {
                    const int index = NearestAbove(slot, -(1 << 20));
                    if (index >= 0)
                    {
                        note = TakeAt(slot, index);
                        taken = true;
                    }
                }
                else if (rate > 6.0f)
                    move = Move::LeapDown;
                else if (rate > 2.0f)
                    move = Move::StepDown;
                else
                    general = true;
            }
        }
        else if (!taken)
            general = true;

        if (!taken && general)
        {
            const bool step = Draw() < fRules.stepProbability;
            const bool repeat = Draw() < fRules.repetitionProbability;
            const bool up = Draw() < 0.5f;
            directionUp = up;
            if (hasP)
            {
                bool repetitionTried = false;
                if (repeat)
                {
                    const int pc = ((p % 12) + 12) % 12;
                    const bool allowed = !fRules.modeFlag || std::find(slot.chordPitchClasses.begin(),
                                                                       slot.chordPitchClasses.end(),
                                                                       pc) != slot.chordPitchClasses.end();
                    if (allowed)
                    {
                        // A repeated note stays in the working list.
                        note = p;
                        taken = true;
                        repetitionTried = true;
                    }
                }
                if (!repetitionTried && fRules.expectedProbability > 0.0f &&
                    Draw() <= fRules.expectedProbability)
                {
                    const int index = ExpectedMove(slot, p);
                    if (index >= 0)
                    {
                        note = TakeAt(slot, index);
                        taken = true;
                    }
                }
                if (!taken)
                    move = step ? (up ? Move::StepUp : Move::StepDown) : (up ? Move::LeapUp : Move::LeapDown);
            }
            else
            {
                // No note before this one (a search starting on a slot of several notes): any of them.
                const int index = PickWhere(slot, [](int) { return true; });
                if (index >= 0)
                {
                    note = TakeAt(slot, index);
                    taken = true;
                }
            }
        }
        if (!taken && move != Move::None)
        {
            const int index = ChooseMove(slot, p, move, directionUp);
            if (index >= 0)
            {
                note = TakeAt(slot, index);
                taken = true;
            }
            else
            {
                // Every note left equals the one before: the melody repeats it.
                for (size_t i = 0; i < slot.working.size() && !taken; ++i)
                    if (slot.working[i] == p)
                    {
                        note = TakeAt(slot, static_cast<int>(i));
                        taken = true;
                    }
            }
        }
        if (!taken) return false;

        slot.tried.push_back(static_cast<int16_t>(note));
        if (note < fRules.low || note > fRules.high) continue;
        if (static_cast<size_t>(depth) + 1 > fLongest.size())
        {
            fLongest.clear();
            for (size_t i = 0; i <= at; ++i)
                fLongest.push_back(slots[i].Current());
        }
        if (at + 1 == slots.size()) return true;

        MelodyNoteSlot& next = slots[at + 1];
        if (slot.absolute && next.absolute)
            next.working = next.candidates;
        else
            Reach(at + 1, slots, note);
        if (next.working.empty())
        {
            RecordDeadEnd(depth, slots, note);
            continue;
        }
        if (SearchSlot(depth + 1, slots)) return true;
        if (fExhausted) return false;
    }
    return false;
}
