#pragma once

#include "framework/TArray.h"
#include "model/melody/BasicNote.h"
#include "model/melody/NoteListTicks.h"

#include <algorithm>
#include <cstdint>

namespace note_groups
{
// One event group of a sorted note array: the same figures as NoteList::event_info, with its notes as the
// index range first .. end, so walking every group of a long list allocates nothing.
struct EventGroupSpan
{
    int first = 0;
    int end = 0;
    int32_t start = 0;
    int32_t length = 0;
    int32_t minStart = 0;
    int32_t maxStart = 0;
    int32_t maxEnd = 0;
    int32_t prevLength = 0;
    bool hasFrozen = false;
    bool isFirst = false;
    bool isLast = false;
    bool prevHasFrozen = false;
    float avgVelocity = 0.0f;
};

// One past the last note whose start lies within tolerance of the start of note first.
inline int EventGroupEnd(const TArray<BasicNote>& notes, int first, int32_t tolerance)
{
    const int count = notes.CountItems();
    const BasicNote* items = notes.begin();
    const int64_t reference = items[first].start;
    int end = first + 1; // the first note belongs to its group whatever the tolerance
    while (end < count && int64_t{items[end].start} - reference <= tolerance)
        ++end;
    return end;
}

// Calls visit with every group of the sorted notes that is at least minLength long and, unless
// includeFrozen, holds no frozen note. The figures of a group before (prevLength, prevHasFrozen) count every
// group, visited or not.
template <typename Visit>
void ForEachEventGroup(const TArray<BasicNote>& notes, int32_t listLength, int32_t tolerance,
                       int32_t minLength, bool includeFrozen, Visit&& visit)
{
    const int count = notes.CountItems();
    const BasicNote* items = notes.begin();
    int64_t prevLength = 0;
    bool prevHasFrozen = false;
    for (int first = 0; first < count;)
    {
        const int end = EventGroupEnd(notes, first, tolerance);
        const int32_t reference = items[first].start;
        int32_t minStart = reference;
        int32_t maxStart = reference;
        int64_t maxEnd = reference;
        bool hasFrozen = false;
        float velocitySum = 0.0f;
        for (int i = first; i < end; ++i)
        {
            const BasicNote& note = items[i];
            minStart = std::min(minStart, note.start);
            maxStart = std::max(maxStart, note.start);
            maxEnd = std::max(maxEnd, note.End());
            hasFrozen = hasFrozen || note.IsFrozen();
            velocitySum += note.velocity;
        }
        const int64_t groupLength =
            end < count ? int64_t{items[end].start} - minStart : int64_t{listLength} - reference;

        if (groupLength >= minLength && (includeFrozen || !hasFrozen))
        {
            EventGroupSpan group;
            group.first = first;
            group.end = end;
            group.start = reference;
            group.length = SaturateTicks(groupLength);
            group.minStart = minStart;
            group.maxStart = maxStart;
            group.maxEnd = SaturateTicks(maxEnd);
            group.prevLength = SaturateTicks(prevLength);
            group.hasFrozen = hasFrozen;
            group.isFirst = first == 0;
            group.isLast = end == count;
            group.prevHasFrozen = prevHasFrozen;
            group.avgVelocity = velocitySum / static_cast<float>(end - first);
            visit(group);
        }
        prevLength = groupLength;
        prevHasFrozen = hasFrozen;
        first = end;
    }
}
} // namespace note_groups
