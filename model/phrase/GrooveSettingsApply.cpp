#include "model/phrase/GrooveSettings.h"

#include "model/phrase/FeelTransforms.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListTimingTransforms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int32_t kMinimumExtent = 32;
constexpr int kMaskBits = 32;
constexpr int32_t kMaskStep = 32;
constexpr int32_t kEmptyMaskValue = 64;

using Groups = TArray<PhraseNoteGroup>;

int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int64_t Extent(const PhraseNoteGroup& g)
{
    return int64_t{g.end} - g.first_start;
}

float Draw(RandomState& state)
{
    return RandomDouble(&state);
}

int DrawIndex(int count, RandomState& state)
{
    return RandomIndexFromFraction(count, Draw(state));
}

// trunc(u * (value - 1) + 1) with a fresh draw; 0 (and no draw) for a value of 0.
int32_t DrawUpTo(int32_t value, RandomState& state)
{
    if (value == 0) return 0;
    return static_cast<int32_t>(Draw(state) * static_cast<float>(value - 1) + 1.0f);
}

void MoveLaterGroups(Groups& groups, int index, int64_t by)
{
    for (int i = index + 1; i < groups.CountItems(); ++i)
        groups.ItemAt(i)->start = Saturate(groups.ItemAt(i)->start + by);
}

// The groups a random stage may pick: no rest, no frozen note, and the first only when asked.
TArray<int> Eligible(const Groups& groups, bool skipFirst)
{
    TArray<int> out;
    for (int i = 0; i < groups.CountItems(); ++i)
    {
        const PhraseNoteGroup& g = *groups.ItemAt(i);
        if (g.is_rest != 0 || g.has_frozen || (skipFirst && i == 0)) continue;
        out.Add(i);
    }
    return out;
}

TArray<int> Choose(const Groups& groups, bool skipFirst, float amount, RandomState& state)
{
    const TArray<int> eligible = Eligible(groups, skipFirst);
    TArray<int> chosen;
    PickRandomSubset(eligible, static_cast<int>(static_cast<float>(eligible.CountItems()) * amount), chosen,
                     &state);
    return chosen;
}

// The previous group makes room for (or keeps its rest before) a group that moved from f to s.
void AdjustPrevious(Groups& groups, int index, int64_t s, int64_t grow, bool keepPreRest)
{
    if (index == 0) return;
    PhraseNoteGroup& prev = *groups.ItemAt(index - 1);
    if (keepPreRest)
    {
        prev.end = Saturate(prev.end + grow);
        prev.length = Saturate(prev.length + grow);
        return;
    }
    if (s < int64_t{prev.start} + prev.length)
    {
        prev.length = Saturate(s - prev.start);
        if (prev.length < Extent(prev)) prev.end = Saturate(int64_t{prev.first_start} + prev.length);
    }
}

void RandomOffsets(const GrooveSettings& x, Groups& groups)
{
    RandomState state = x.offset_random;
    const TArray<int> chosen = Choose(groups, x.include_first == 0, x.offset_amount, state);
    for (int c = 0; c < chosen.CountItems(); ++c)
    {
        const int index = *chosen.ItemAt(c);
        PhraseNoteGroup& g = *groups.ItemAt(index);
        if (Extent(g) == 0) continue;
        const int64_t f = g.start;
        int64_t h = DrawUpTo(x.offset_max, state);
        if (x.offset_direction == 0 || (x.offset_direction == 2 && Draw(state) > 0.5f)) h = -h;
        int64_t s = std::max<int64_t>(0, f + h);
        if (x.offset_snap > 0)
        {
            s = QuantizeTicksNearest(Saturate(s), x.offset_snap);
            if (s == f && x.offset_max != 0) s = h <= 0 ? s - x.offset_snap : s + x.offset_snap;
        }
        AdjustPrevious(groups, index, s, s - f, x.keep_pre_rest != 0);
        g.start = Saturate(s);
        if (x.shift_mode == 1)
            MoveLaterGroups(groups, index, s - f);
        else if (x.shift_mode == 2 || s < f || index == groups.CountItems() - 1)
            g.length = Saturate(g.length + f - s);
        else
        {
            const int64_t extent = Extent(g);
            const int64_t e = s + extent;
            const PhraseNoteGroup& next = *groups.ItemAt(index + 1);
            if (next.start < e)
            {
                const int64_t by = e - next.start;
                g.length = Saturate(extent);
                MoveLaterGroups(groups, index, by);
            }
            else
                g.length = Saturate(g.length + f - s);
        }
    }
}

std::vector<int32_t> OffsetChoices(uint32_t left, uint32_t right)
{
    std::vector<int32_t> values;
    for (int k = 0; k < kMaskBits; ++k)
    {
        if ((left >> k) & 1u) values.push_back(-kMaskStep * (k + 1));
        if ((right >> k) & 1u) values.push_back(kMaskStep * (k + 1));
    }
    if (values.empty()) values.push_back(kEmptyMaskValue);
    return values;
}

std::vector<int32_t> RestChoices(uint32_t mask)
{
    std::vector<int32_t> values;
    for (int k = 0; k < kMaskBits; ++k)
        if ((mask >> k) & 1u) values.push_back(kMaskStep * (k + 1));
    if (values.empty()) values.push_back(kEmptyMaskValue);
    return values;
}

void PickedOffsets(const GrooveSettings& x, Groups& groups)
{
    RandomState state = x.pick_offset_random;
    const std::vector<int32_t> values = OffsetChoices(x.left_offsets, x.right_offsets);
    const TArray<int> chosen = Choose(groups, x.include_first == 0, x.pick_offset_amount, state);
    for (int c = 0; c < chosen.CountItems(); ++c)
    {
        const int index = *chosen.ItemAt(c);
        PhraseNoteGroup& g = *groups.ItemAt(index);
        if (Extent(g) == 0) continue;
        const int64_t m = values[static_cast<size_t>(DrawIndex(static_cast<int>(values.size()), state))];
        const int64_t old = g.start;
        const int64_t s = std::max<int64_t>(0, old + m);
        AdjustPrevious(groups, index, s, old + m < 0 ? -old : m, x.keep_pre_rest != 0);
        g.start = Saturate(s);
        if (x.shift_mode == 1)
            MoveLaterGroups(groups, index, s - old);
        else
        {
            const int64_t before = g.length;
            g.length = Saturate(g.length + old - s);
            if (x.shift_mode == 0 && g.length < before && g.length < Extent(g))
                g.end = Saturate(int64_t{g.first_start} + g.length);
        }
    }
}

void Lengths(const GrooveSettings& x, Groups& groups, int32_t listLength)
{
    RandomState state = x.length_random;
    const TArray<int> chosen = Choose(groups, false, x.length_amount, state);
    for (int c = 0; c < chosen.CountItems(); ++c)
    {
        const int index = *chosen.ItemAt(c);
        PhraseNoteGroup& g = *groups.ItemAt(index);
        const int64_t e = g.end;
        const int64_t f = g.first_start;
        if (e == f) continue;
        if (x.length_mode == 1)
        {
            g.end = index + 1 < groups.CountItems() ? groups.ItemAt(index + 1)->start : listLength;
            continue;
        }
        int64_t d = 0;
        if (x.length_mode == 0)
            d = int64_t{x.length_value} + f - e;
        else if (x.length_mode == 2)
            d = x.length_value;
        else
            d = DrawUpTo(x.length_value, state);
        int64_t n = e + d;
        const int32_t grid = x.length_snap;
        if (grid > 0)
        {
            n = QuantizeTicksNearest(Saturate(n), grid);
            if (n == e && x.length_value != 0) n = d <= 0 ? n - grid : n + grid;
            if (n - f < grid) n = f + grid;
        }
        else if (n - f < kMinimumExtent)
            n = f + kMinimumExtent;
        d = n - e;
        g.end = Saturate(n);
        if (x.keep_rests != 0)
        {
            g.length = Saturate(g.length + d);
            MoveLaterGroups(groups, index, d);
        }
    }
}

void Rests(const GrooveSettings& x, Groups& groups)
{
    RandomState state = x.rest_random;
    const TArray<int> chosen = Choose(groups, false, x.rest_amount, state);
    for (int c = 0; c < chosen.CountItems(); ++c)
    {
        const int index = *chosen.ItemAt(c);
        PhraseNoteGroup& g = *groups.ItemAt(index);
        const int64_t r = int64_t{g.first_start} + g.length - g.end;
        int64_t t = 0;
        if (x.rest_mode == 0)
            t = x.rest_value;
        else if (x.rest_mode == 1)
            t = std::max<int64_t>(0, r + x.rest_value);
        else
            t = std::max<int64_t>(0, r + DrawUpTo(x.rest_value, state));
        if (x.rest_snap > 0)
        {
            t = QuantizeTicksNearest(Saturate(t), x.rest_snap);
            if (t == r && x.rest_value != 0) t -= x.rest_snap;
        }
        if (x.adjust_following != 0)
        {
            g.length = Saturate(g.length + t - r);
            MoveLaterGroups(groups, index, t - r);
        }
        else
            g.end = Saturate(int64_t{g.first_start} + std::max<int64_t>(kMinimumExtent, g.length - t));
    }
}

void PickedRests(const GrooveSettings& x, Groups& groups)
{
    RandomState state = x.pick_rest_random;
    const std::vector<int32_t> values = RestChoices(x.rest_choices);
    const TArray<int> chosen = Choose(groups, false, x.pick_rest_amount, state);
    for (int c = 0; c < chosen.CountItems(); ++c)
    {
        const int index = *chosen.ItemAt(c);
        PhraseNoteGroup& g = *groups.ItemAt(index);
        const int64_t m = values[static_cast<size_t>(DrawIndex(static_cast<int>(values.size()), state))];
        if (x.adjust_following != 0)
        {
            const int64_t d = m - (int64_t{g.first_start} + g.length - g.end);
            g.length = Saturate(g.length + d);
            MoveLaterGroups(groups, index, d);
        }
        else
            g.end = Saturate(int64_t{g.first_start} + std::max<int64_t>(kMinimumExtent, g.length - m));
    }
}

// The grid points strictly inside a group's notes, where it may be split.
std::vector<int32_t> SplitPoints(const PhraseNoteGroup& g, int32_t grid)
{
    std::vector<int32_t> points;
    if (g.is_rest != 0 || g.has_frozen) return points;
    const int32_t from = g.start;
    const int32_t to = Saturate(int64_t{g.start} + Extent(g));
    int32_t first = QuantizeTicksUp(from, grid);
    if (first == from) first = QuantizeTicksNearest(Saturate(int64_t{first} + grid), grid);
    int32_t last = QuantizeTicksDown(to, grid);
    if (last == to) last = QuantizeTicksNearest(Saturate(int64_t{last} - grid), grid);
    for (int32_t p = first; p <= last && p > from && p < to;)
    {
        points.push_back(p);
        const int32_t next = QuantizeTicksNearest(Saturate(int64_t{p} + grid), grid);
        if (next <= p) break;
        p = next;
    }
    return points;
}

void Splits(const GrooveSettings& x, Groups& groups, PhraseNoteList& list)
{
    const int32_t grid = x.split_division;
    if (grid <= 0) return;
    RandomState state = x.split_random;
    size_t total = 0;
    for (int i = 0; i < groups.CountItems(); ++i)
        total += SplitPoints(*groups.ItemAt(i), grid).size();
    const int splits = static_cast<int>(static_cast<float>(total) * x.split_amount);
    for (int n = 0; n < splits; ++n)
    {
        int64_t longest = 0;
        for (int i = 0; i < groups.CountItems(); ++i)
            longest = std::max(longest, Extent(*groups.ItemAt(i)));
        struct Candidate
        {
            int group;
            int32_t point;
        };
        std::vector<Candidate> candidates;
        for (int i = 0; i < groups.CountItems(); ++i)
        {
            if (x.split_choice == 0 && Extent(*groups.ItemAt(i)) < longest) continue;
            for (int32_t p : SplitPoints(*groups.ItemAt(i), grid))
                candidates.push_back({i, p});
        }
        if (candidates.empty()) continue;
        const Candidate pick =
            candidates[static_cast<size_t>(DrawIndex(static_cast<int>(candidates.size()), state))];
        PhraseNoteGroup added = SplitGroup(*groups.ItemAt(pick.group), pick.point, list);
        groups.Insert(std::move(added), pick.group + 1);
    }
}

void Joins(const GrooveSettings& x, Groups& groups)
{
    RandomState state = x.join_random;
    auto joinable = [&](int i)
    {
        const PhraseNoteGroup& prev = *groups.ItemAt(i);
        const PhraseNoteGroup& next = *groups.ItemAt(i + 1);
        return prev.is_rest == 0 && !prev.has_frozen && next.is_rest == 0;
    };
    int count = 0;
    for (int i = 0; i + 1 < groups.CountItems(); ++i)
        if (joinable(i)) ++count;
    const int joins = static_cast<int>(static_cast<float>(count) * x.join_amount);
    for (int n = 0; n < joins; ++n)
    {
        std::vector<int> pairs;
        for (int i = 0; i + 1 < groups.CountItems(); ++i)
            if (joinable(i) && !groups.ItemAt(i + 1)->has_frozen) pairs.push_back(i);
        if (x.join_choice == 0 && !pairs.empty())
        {
            int64_t limit = INT64_MAX;
            for (int i : pairs)
                limit = std::min(limit, int64_t{groups.ItemAt(i)->length} + groups.ItemAt(i + 1)->length);
            std::erase_if(pairs,
                          [&](int i) {
                              return int64_t{groups.ItemAt(i)->length} + groups.ItemAt(i + 1)->length > limit;
                          });
        }
        if (pairs.empty()) return;
        const int i = pairs[static_cast<size_t>(DrawIndex(static_cast<int>(pairs.size()), state))];
        PhraseNoteGroup& prev = *groups.ItemAt(i);
        PhraseNoteGroup& next = *groups.ItemAt(i + 1);
        if (Draw(state) > 0.5f)
        {
            next.start = prev.start;
            next.length = Saturate(int64_t{next.length} + prev.length);
            next.end = Saturate(int64_t{next.end} + prev.length);
            groups.RemoveAt(i);
        }
        else
        {
            const int64_t oldLength = prev.length;
            prev.length = Saturate(oldLength + next.length);
            prev.end = Saturate(int64_t{prev.first_start} + oldLength + Extent(next));
            groups.RemoveAt(i + 1);
        }
    }
}

int EffectiveVelocity(int8_t level)
{
    if (level >= 0) return level;
    if (level == -1) return 127;
    if (level == -3) return 76;
    return 100;
}

void Accents(const GrooveSettings& x, PhraseNoteList& list)
{
    if (x.accent_quarter == 0.0f && x.accent_eighth == 0.0f && x.accent_sixteenth == 0.0f) return;
    for (PhraseNoteEvent& note : list.events)
    {
        if (note.IsDeleted()) continue;
        const int b = ((note.start % 256) + 256) % 256;
        float factor = x.accent_other;
        if (b <= 8 || b >= 248)
            factor = x.accent_quarter;
        else if (b >= 120 && b <= 135)
            factor = x.accent_eighth;
        else if (b % 64 <= 8 || b % 64 >= 56)
            factor = x.accent_sixteenth;
        const int v = EffectiveVelocity(note.level);
        const int level = factor == 1.0f ? v : static_cast<int>(static_cast<float>(v) * factor);
        note.level = static_cast<int8_t>(std::clamp(level, 0, 127));
        note.expr = 1.0f;
    }
}

void Swing(const GrooveSettings& x, PhraseNoteList& list)
{
    const float a = x.swing;
    // Only a ratio strictly between 0 and 2 and a positive division give a curve.
    if (a == 1.0f || !(a > 0.0f && a < 2.0f) || x.swing_division <= 0) return;
    const float w = static_cast<float>(x.swing_division) / 256.0f;
    const float period = 2.0f * w;
    const double d = 0.5 / static_cast<double>(w);
    const double c = a <= 1.0f ? -std::log2(a / 2.0) : -std::log2((2.0 - a) / 2.0);
    for (PhraseNoteEvent& note : list.events)
    {
        if (note.IsDeleted()) continue;
        const float nominal = static_cast<float>(int64_t{note.start} - note.start_offset) / 256.0f;
        float h = std::fmod(nominal, period);
        // Before the phrase the position within the period is still counted forwards.
        if (h < 0.0f) h += period;
        const double position = static_cast<double>(h) * d;
        const double y = a <= 1.0f ? std::pow(position, c) : 1.0 - std::pow(1.0 - position, c);
        const double move = 256.0 * (static_cast<double>(period) * y - static_cast<double>(h));
        if (std::isfinite(move)) note.start = Saturate(int64_t{note.start} + static_cast<int64_t>(move));
    }
    RemoveDuplicates(list, SameStartNotes::kKeepEvery);
}
} // namespace

void PickRandomSubset(TArray<int> candidates, int k, TArray<int>& out, RandomState* state)
{
    if (k <= 0) return;
    if (k >= candidates.CountItems())
    {
        for (int i = 0; i < candidates.CountItems(); ++i)
            out.Add(*candidates.ItemAt(i));
        return;
    }
    for (int n = 0; n < k; ++n)
    {
        const int index = RandomIndex(candidates.CountItems(), state);
        out.Add(*candidates.ItemAt(index));
        candidates.RemoveAt(index);
    }
}

PhraseNoteGroup SplitGroup(PhraseNoteGroup& group, int t, PhraseNoteList& list)
{
    PhraseNoteGroup added;
    added.is_rest = group.is_rest;
    added.start = t;
    added.first_start = t;
    added.last_start = t;
    added.length = Saturate(int64_t{group.start} + group.length - t);
    added.end = group.end;
    added.prev_length = group.prev_length;
    added.has_frozen = group.has_frozen;
    added.is_first = false;
    added.is_last = group.is_last;
    added.prev_has_frozen = group.prev_has_frozen;
    added.velocity = group.velocity;

    // The notes the group plays: its own copies once it has been split, else the list's.
    auto split = [&](PhraseNoteEvent& note)
    {
        const int64_t end = PhraseNoteList::EndOf(note);
        if (end <= t) return; // over before the cut: nothing of it in the new group
        PhraseNoteEvent copy = note;
        copy.start = t;
        copy.length = Saturate(end - t);
        added.own_events.Add(copy);
        note.length = Saturate(int64_t{t} - note.start);
    };
    if (!group.own_events.IsEmpty())
    {
        for (int i = 0; i < group.own_events.CountItems(); ++i)
            split(*group.own_events.ItemAt(i));
    }
    else
    {
        for (int i = 0; i < group.events.CountItems(); ++i)
        {
            const int index = *group.events.ItemAt(i);
            if (index >= 0 && index < list.CountEvents()) split(list.EventAt(index));
        }
    }
    group.end = t;
    group.length = Saturate(int64_t{t} - group.start);
    group.is_last = false;
    return added;
}

void RebuildFromGroups(PhraseNoteList& list, const TArray<PhraseNoteGroup>& groups)
{
    PhraseNoteList rebuilt(PhraseNoteList::kEmpty);
    rebuilt.length = list.length;
    for (int i = 0; i < groups.CountItems(); ++i)
    {
        const PhraseNoteGroup& g = *groups.ItemAt(i);
        const int64_t extent = Extent(g);
        if (g.length <= 0 || extent <= 0) continue;
        const int64_t shift = int64_t{g.start} - g.first_start;
        auto place = [&](const PhraseNoteEvent& note)
        {
            PhraseNoteEvent copy = note;
            copy.start = Saturate(copy.start + shift);
            copy.length = Saturate(extent);
            rebuilt.AddEvent(copy);
        };
        if (!g.own_events.IsEmpty())
        {
            for (int k = 0; k < g.own_events.CountItems(); ++k)
                place(*g.own_events.ItemAt(k));
        }
        else
        {
            for (int k = 0; k < g.events.CountItems(); ++k)
            {
                const int index = *g.events.ItemAt(k);
                if (index >= 0 && index < list.CountEvents() && !list.EventAt(index).IsDeleted())
                    place(list.EventAt(index));
            }
        }
    }
    rebuilt.SortEvents();
    CleanupOverlaps(rebuilt, SameStartNotes::kKeepEvery);
    list.events = std::move(rebuilt.events);
}

void GrooveSettings::Apply(PhraseNoteList& list) const
{
    using Stage = void (*)(const GrooveSettings&, Groups&, PhraseNoteList&);
    struct GroupStage
    {
        float GrooveSettings::*amount;
        Stage run;
    };
    static constexpr GroupStage kGroupStages[] = {
        {&GrooveSettings::offset_amount,
         [](const GrooveSettings& x, Groups& g, PhraseNoteList&) { RandomOffsets(x, g); }},
        {&GrooveSettings::pick_offset_amount,
         [](const GrooveSettings& x, Groups& g, PhraseNoteList&) { PickedOffsets(x, g); }},
        {&GrooveSettings::length_amount,
         [](const GrooveSettings& x, Groups& g, PhraseNoteList& l) { Lengths(x, g, l.length); }},
        {&GrooveSettings::rest_amount,
         [](const GrooveSettings& x, Groups& g, PhraseNoteList&) { Rests(x, g); }},
        {&GrooveSettings::pick_rest_amount,
         [](const GrooveSettings& x, Groups& g, PhraseNoteList&) { PickedRests(x, g); }},
        {&GrooveSettings::split_amount,
         [](const GrooveSettings& x, Groups& g, PhraseNoteList& l) { Splits(x, g, l); }},
        {&GrooveSettings::join_amount,
         [](const GrooveSettings& x, Groups& g, PhraseNoteList&) { Joins(x, g); }},
    };
    for (const GroupStage& stage : kGroupStages)
    {
        if (!(this->*stage.amount > 0.0f)) continue;
        Groups groups;
        TArray<int> rests;
        GetNoteGroups(list, groups, rests, true);
        if (groups.IsEmpty()) continue;
        stage.run(*this, groups, list);
        RebuildFromGroups(list, groups);
    }
    Accents(*this, list);
    Swing(*this, list);
    if (humanize_position != 0.0f || humanize_length != 0.0f || humanize_velocity != 0.0f)
    {
        RandomState state = humanize_random;
        Humanize(list, humanize_position * 100.0f, humanize_length * 100.0f, humanize_velocity * 100.0f,
                 &state);
        RemoveDuplicates(list, SameStartNotes::kKeepEvery);
    }
}
