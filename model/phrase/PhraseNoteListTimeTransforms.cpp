#include "model/phrase/PhraseNoteListTransforms.h"

#include "model/melody/NoteListTicks.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

constexpr int32_t kTimeQuarter = 256;
constexpr int32_t kOnsetGap = 64;
constexpr int kMaxOnsets = 16;
constexpr int32_t kClusterWidth = 32;

bool FrozenForTime(const Event& e)
{
    return (e.flags & Event::kFrozen) != 0;
}
bool SelectedForTime(const Event& e)
{
    return (e.flags & Event::kSelected) != 0;
}
bool TimeApplies(const Event& e, bool selectedOnly)
{
    return !FrozenForTime(e) && (!selectedOnly || SelectedForTime(e));
}

// Float products that leave the tick range (or are NaN) are held inside it.
int32_t TimeTruncTicks(double value)
{
    if (!(value == value)) return 0;
    return SaturateTicks(
        static_cast<int64_t>(std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                        static_cast<double>(std::numeric_limits<int32_t>::max()))));
}

int8_t ClampLevel(int32_t v, int32_t low)
{
    return static_cast<int8_t>(std::clamp(v, low, 127));
}

// Truncated toward zero, NaN to 0, held in int32.
int32_t TruncVelocity(float v)
{
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -1.0e6f, 1.0e6f));
}

int64_t NextStart(const PhraseNoteList& list, int i)
{
    return i + 1 < list.CountEvents() ? int64_t{list.EventAt(i + 1).start} : int64_t{list.length};
}

void CutAtListEnd(Event& e, int32_t listLength)
{
    if (PhraseNoteList::EndOf(e) > listLength) e.length = SaturateTicks(int64_t{listLength} - e.start);
}

// Mirrors the chosen events within the span from their smallest start to their largest end.
void MirrorWithinSpan(PhraseNoteList& list, bool skipFrozen)
{
    bool any = false;
    int64_t from = 0;
    int64_t to = 0;
    for (const Event& e : list.events)
    {
        if (!SelectedForTime(e) || e.IsDeleted() || (skipFrozen && FrozenForTime(e))) continue;
        from = any ? std::min<int64_t>(from, e.start) : e.start;
        to = any ? std::max(to, PhraseNoteList::EndOf(e)) : PhraseNoteList::EndOf(e);
        any = true;
    }
    if (!any) return;
    for (Event& e : list.events)
        if (SelectedForTime(e) && !e.IsDeleted() && !(skipFrozen && FrozenForTime(e)))
            e.start = SaturateTicks(to + from - e.length - e.start);
}
} // namespace

void Reverse(PhraseNoteList& list, bool keepStarts, bool selectedOnly)
{
    if (selectedOnly)
    {
        MirrorWithinSpan(list, false);
    }
    else
    {
        const int n = list.CountEvents();
        std::vector<int32_t> starts;
        for (const Event& e : list.events)
            starts.push_back(e.start);
        for (int i = 0; i < n / 2; ++i)
            std::swap(list.EventAt(i), list.EventAt(n - 1 - i));
        for (int i = 0; i < n; ++i)
        {
            Event& e = list.EventAt(i);
            e.start = keepStarts ? starts[static_cast<size_t>(i)]
                                 : SaturateTicks(int64_t{list.length} - e.start - e.length);
            // A long note that takes the place of a late one must still end inside the tick range.
            if (PhraseNoteList::EndOf(e) > std::numeric_limits<int32_t>::max())
                e.length = SaturateTicks(int64_t{std::numeric_limits<int32_t>::max()} - e.start);
        }
    }
    list.SortEvents();
}

void MirrorTime(PhraseNoteList& list, bool selectedOnly)
{
    if (selectedOnly)
    {
        MirrorWithinSpan(list, true);
    }
    else
    {
        for (Event& e : list.events)
            if (!FrozenForTime(e) && !e.IsDeleted())
                e.start = SaturateTicks(int64_t{list.length} - e.length - e.start);
    }
    list.SortEvents();
}

void LegatoAll(PhraseNoteList& list)
{
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        Event& e = list.EventAt(i);
        e.length = SaturateTicks(NextStart(list, i) - e.start);
    }
}

void Legato(PhraseNoteList& list, bool selectedOnly)
{
    if (!selectedOnly)
    {
        LegatoAll(list);
        return;
    }
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        Event& e = list.EventAt(i);
        if (e.IsDeleted() || !TimeApplies(e, true)) continue;
        e.length = SaturateTicks(NextStart(list, i) - e.start);
    }
}

void SetAllLengths(PhraseNoteList& list, int32_t length, bool noOverlap)
{
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        Event& e = list.EventAt(i);
        e.length = length;
        if (noOverlap && i + 1 < list.CountEvents() && NextStart(list, i) < PhraseNoteList::EndOf(e))
            e.length = SaturateTicks(NextStart(list, i) - e.start);
        CutAtListEnd(e, list.length);
    }
}

void SetLengths(PhraseNoteList& list, int32_t length, bool selectedOnly)
{
    for (Event& e : list.events)
        if (!e.IsDeleted() && TimeApplies(e, selectedOnly)) e.length = length;
    CleanupOverlaps(list, SameStartNotes::kKeepEvery);
}

void AdjustLengths(PhraseNoteList& list, int32_t delta, bool selectedOnly)
{
    for (Event& e : list.events)
        if (!e.IsDeleted() && TimeApplies(e, selectedOnly))
            e.length = std::max(SaturateTicks(int64_t{e.length} + delta), kMinimumAdjustedLength);
    CleanupOverlaps(list, SameStartNotes::kKeepEvery);
}

// A unit of 0 or below has no whole units to count: the lengths stay.
void RandomLengths(PhraseNoteList& list, int32_t unit, RandomState* random)
{
    if (unit <= 0) return;
    // A stored seed must give the same lengths every time: draw from a copy.
    RandomState copy = random ? *random : RandomState{};
    RandomState* state = random ? &copy : nullptr;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        Event& e = list.EventAt(i);
        const int64_t gap = NextStart(list, i) - e.start;
        const float u = RandomDouble(state);
        const float units = std::trunc(u * static_cast<float>(gap / unit - 1) + 1.0f);
        e.length = TimeTruncTicks(static_cast<double>(static_cast<float>(unit) * units));
    }
}

void ScaleVelocities(PhraseNoteList& list, float factor)
{
    for (Event& e : list.events)
        e.level = ClampLevel(TruncVelocity(static_cast<float>(DefaultLevelVelocity(e.level)) * factor), 0);
}

void SetVelocities(PhraseNoteList& list, int16_t velocity, bool selectedOnly)
{
    for (Event& e : list.events)
    {
        if (!TimeApplies(e, selectedOnly)) continue;
        e.level = ClampLevel(velocity, 0);
        e.expr = 1.0f;
    }
}

void AdjustVelocities(PhraseNoteList& list, int16_t delta, bool selectedOnly)
{
    for (Event& e : list.events)
    {
        if (!TimeApplies(e, selectedOnly)) continue;
        e.level = ClampLevel(DefaultLevelVelocity(e.level) + delta, kMinimumAdjustedVelocity);
        e.expr = 1.0f;
    }
}

float BeatAlignmentCost(const PhraseNoteList& list, int32_t offset)
{
    if (list.CountEvents() == 0) return kNoAlignmentCost;
    int64_t sum = 0;
    for (const Event& e : list.events)
    {
        const int32_t b =
            static_cast<uint8_t>(static_cast<uint32_t>(e.start) + static_cast<uint32_t>(offset));
        if (b < 64)
            sum += b * b;
        else if (b >= 192)
            sum += (256 - b) * (256 - b);
        else if (b >= 128)
            sum += 1024 + 3 * (b - 128) * (b - 128) / 4;
        else // the mirror image of the span after the off-beat keeps the cost continuous at 64 and 128
            sum += 1024 + 3 * (128 - b) * (128 - b) / 4;
    }
    return static_cast<float>(sum) / static_cast<float>(list.CountEvents());
}

int32_t ShiftByOffset(PhraseNoteList& list, int32_t offset)
{
    if (list.CountEvents() == 0) return 0;
    int32_t smallest = std::numeric_limits<int32_t>::max();
    for (Event& e : list.events)
    {
        e.start = SaturateTicks(int64_t{e.start} + offset);
        smallest = std::min(smallest, e.start);
    }
    int32_t correction = 0;
    if (smallest < 0)
        correction = -kTimeQuarter;
    else if (smallest >= kTimeQuarter)
        correction = kTimeQuarter;
    for (Event& e : list.events)
        e.start = SaturateTicks(int64_t{e.start} - correction);
    return correction;
}

void ScaleToDominantBeat(PhraseNoteList& list, bool selectedOnly)
{
    auto counts = [&](const Event& e) { return !e.IsDeleted() && (!selectedOnly || SelectedForTime(e)); };
    if (selectedOnly && std::count_if(list.events.begin(), list.events.end(), counts) < 3) return;

    std::vector<int64_t> onsets;
    int origin = -1;
    int64_t previous = 0;
    for (int i = 0; i < list.CountEvents() && static_cast<int>(onsets.size()) < kMaxOnsets; ++i)
    {
        const Event& e = list.EventAt(i);
        if (!counts(e)) continue;
        if (origin < 0)
        {
            origin = i;
            onsets.push_back(e.start);
        }
        else if (int64_t{e.start} - previous > kOnsetGap)
        {
            onsets.push_back(e.start);
        }
        previous = e.start;
    }
    if (onsets.size() < 2) return;

    struct Cluster
    {
        int64_t sum = 0;
        int64_t count = 0;
        int64_t Mean() const { return sum / count; }
    };
    std::vector<Cluster> clusters;
    for (size_t k = 1; k < onsets.size(); ++k)
    {
        const int64_t distance = onsets[k] - onsets[k - 1];
        auto fits = [&](const Cluster& c)
        { return c.Mean() - kClusterWidth < distance && distance < c.Mean() + kClusterWidth; };
        const auto found = std::find_if(clusters.begin(), clusters.end(), fits);
        if (found == clusters.end())
            clusters.push_back({distance, 1});
        else
        {
            found->sum += distance;
            ++found->count;
        }
    }
    const auto winner =
        std::max_element(clusters.begin(), clusters.end(),
                         [](const Cluster& a, const Cluster& b) { return a.count < b.count; });
    if (winner->count < 2) return;
    int64_t beat = winner->Mean();
    if (beat <= 0) return; // onsets only ever rise here; a broken list gives no beat to scale to
    while (beat > 512)
        beat /= 2;
    while (beat < 128)
        beat *= 2;
    const float x = static_cast<float>(kTimeQuarter) / static_cast<float>(beat);

    Event& first = list.EventAt(origin);
    const int64_t originStart = first.start;
    auto scale = [&](int32_t v) { return TimeTruncTicks(static_cast<double>(static_cast<float>(v) * x)); };
    for (int i = origin + 1; i < list.CountEvents(); ++i)
    {
        Event& e = list.EventAt(i);
        if (!counts(e)) continue;
        e.start = SaturateTicks(originStart + TimeTruncTicks(static_cast<double>(
                                                  static_cast<float>(int64_t{e.start} - originStart) * x)));
        e.length = scale(e.length);
        e.start_offset = scale(e.start_offset);
    }
    first.length = scale(first.length);
    first.start_offset = scale(first.start_offset);
}
