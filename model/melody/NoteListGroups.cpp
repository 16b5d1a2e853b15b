#include "model/melody/NoteList.h"

#include "model/melody/NoteListEventGroups.h"
#include "model/melody/NoteListTicks.h"

#include <algorithm>

int NoteList::EventGroupEnd(int first, int32_t tolerance) const
{
    return note_groups::EventGroupEnd(notes, first, tolerance);
}

void NoteList::BuildEventInfo(TObjectList<event_info*>& out, int32_t tolerance, int32_t minLength,
                              bool includeFrozen)
{
    Sort();
    note_groups::ForEachEventGroup(notes, length, tolerance, minLength, includeFrozen,
                                   [&out](const note_groups::EventGroupSpan& group)
                                   {
                                       auto* info = new event_info;
                                       info->start = group.start;
                                       info->length = group.length;
                                       info->minStart = group.minStart;
                                       info->maxStart = group.maxStart;
                                       info->maxEnd = group.maxEnd;
                                       info->prevLength = group.prevLength;
                                       info->hasFrozen = group.hasFrozen;
                                       info->isFirst = group.isFirst;
                                       info->isLast = group.isLast;
                                       info->prevHasFrozen = group.prevHasFrozen;
                                       info->avgVelocity = group.avgVelocity;
                                       info->noteIndices.SetCapacity(group.end - group.first);
                                       for (int i = group.first; i < group.end; ++i)
                                           info->noteIndices.Add(i);
                                       out.AddItem(info);
                                   });
}

NoteList NoteList::ToRhythm()
{
    Sort();
    NoteList rhythm(length);
    const int count = notes.CountItems();
    for (int first = 0; first < count;)
    {
        const int end = EventGroupEnd(first, 8);
        const BasicNote& lead = *notes.ItemAt(first);
        BasicNote beat;
        beat.start = lead.start;
        beat.length = lead.length;
        for (int i = first + 1; i < end; ++i)
            beat.length = std::max(beat.length, notes.ItemAt(i)->length);
        beat.note = 60;
        beat.velocity = lead.velocity;
        beat.source = lead.source;
        rhythm.notes.Add(beat);
        first = end;
    }
    return rhythm;
}

int NoteList::StartGroupEnd(int first) const
{
    const int count = notes.CountItems();
    int end = first + 1;
    while (end < count && notes.ItemAt(end)->start == notes.ItemAt(first)->start)
        ++end;
    return end;
}

int32_t NoteList::StartGroupDuration(int first, int end) const
{
    const int64_t start = notes.ItemAt(first)->start;
    const int64_t next = end < notes.CountItems() ? int64_t{notes.ItemAt(end)->start} : int64_t{length};
    return SaturateTicks(next - start);
}

bool NoteList::GroupSounds(int first, int end) const
{
    for (int i = first; i < end; ++i)
        if (!notes.ItemAt(i)->IsRest()) return true;
    return false;
}

int NoteList::CountStartGroups()
{
    Sort();
    const int count = notes.CountItems();
    if (count == 0) return 0;
    int groups = 1;
    for (int i = 1; i < count; ++i)
        if (notes.ItemAt(i)->start != notes.ItemAt(i - 1)->start) ++groups;
    return groups;
}

// The start groups that hold a sounding note and last at least minDuration. A group is judged by all its
// notes: which note of equal starts the unstable sort puts last does not matter.
int NoteList::CountSoundingGroups(int32_t minDuration)
{
    Sort();
    const int count = notes.CountItems();
    int sounding = 0;
    for (int first = 0, end = 0; first < count; first = end)
    {
        end = StartGroupEnd(first);
        if (GroupSounds(first, end) && StartGroupDuration(first, end) >= minDuration) ++sounding;
    }
    return sounding;
}
