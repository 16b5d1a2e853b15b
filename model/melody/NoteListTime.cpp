#include "model/melody/NoteList.h"

#include "model/melody/NoteListTicks.h"

#include <algorithm>
#include <vector>

namespace
{
// The removal mark that PurgeRemoved acts on.
constexpr int32_t kRemovedNote = -1;
} // namespace

void NoteList::SplitAt(int32_t tick)
{
    const int count = notes.CountItems();
    for (int i = 0; i < count; ++i)
    {
        BasicNote& note = *notes.ItemAt(i);
        if (note.start >= tick || note.End() <= tick) continue;
        BasicNote tail = note;
        tail.start = tick;
        tail.length = SaturateTicks(note.End() - tick);
        note.length = SaturateTicks(int64_t{tick} - note.start);
        notes.Add(tail); // may move the storage: note is not used after this
    }
    Sort();
}

// A negative amount is not a range: it would lengthen notes before from and move the notes around it.
void NoteList::RemoveTime(int32_t from, int32_t amount, bool keepTails)
{
    if (amount <= 0) return;
    const int64_t rangeEnd = int64_t{from} + amount;
    for (BasicNote& note : notes)
    {
        const int64_t end = note.End();
        if (note.start >= rangeEnd)
        {
            note.start -= amount;
        }
        else if (note.start < from)
        {
            if (end > rangeEnd)
                note.length -= amount;
            else if (end > from)
                note.length = SaturateTicks(int64_t{from} - note.start);
        }
        else if (keepTails && end > rangeEnd)
        {
            note.start = from;
            note.length = SaturateTicks(end - rangeEnd);
        }
        else
        {
            note.length = kRemovedNote;
        }
    }
    PurgeRemoved();
}

void NoteList::ShiftStartsNear(int32_t tick, int32_t delta)
{
    for (BasicNote& note : notes)
    {
        const int64_t end = note.End();
        if (std::abs(int64_t{note.start} - tick) <= 32)
        {
            note.start = SaturateTicks(int64_t{note.start} + delta);
            note.length = SaturateTicks(int64_t{note.length} - delta);
        }
        else if (end >= int64_t{tick} - 64 && end <= tick)
        {
            note.length = SaturateTicks(int64_t{note.length} + delta);
        }
    }
    PurgeRemoved();
}

void NoteList::DelayNotes(int32_t tick, int32_t delta, TArray<int32_t>& indices)
{
    const int count = notes.CountItems();
    std::vector<bool> listed(static_cast<size_t>(count), false);
    for (const int32_t index : indices)
        if (index >= 0 && index < count) listed[static_cast<size_t>(index)] = true;
    for (int i = 0; i < count; ++i)
    {
        BasicNote& note = *notes.ItemAt(i);
        const int64_t end = note.End();
        if (listed[static_cast<size_t>(i)])
        {
            note.start = SaturateTicks(int64_t{note.start} + delta);
            note.length = SaturateTicks(int64_t{note.length} - delta);
        }
        else if (end >= int64_t{tick} - 63 && end <= tick)
        {
            note.length = SaturateTicks(int64_t{note.length} + delta);
        }
    }
    PurgeRemoved();
    indices.MakeEmpty();
}
