#include "model/melody/NoteList.h"

#include "framework/PRandom.h"
#include "model/melody/NoteListEventGroups.h"
#include "model/melody/NoteListTicks.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr int32_t kDisplacementTolerance = 8;
constexpr int32_t kDisplacedAway = -1;

// The offset an automatic amount takes from the room a group has: the largest of the steps whose threshold
// the room reaches, 0 when none does.
struct AutoStep
{
    int32_t room;
    int32_t offset;
};

constexpr AutoStep kMoveSteps[] = {{512, 256}, {256, 128}, {128, 64}};
constexpr AutoStep kOpenSteps[] = {{256, 256}, {128, 128}, {64, 64}};
constexpr AutoStep kCloseSteps[] = {{1024, 512}, {512, 256}, {256, 128}, {128, 64}};

template <size_t N> int32_t AutoOffset(const AutoStep (&steps)[N], int32_t room)
{
    for (const AutoStep& step : steps)
        if (room >= step.room) return step.offset;
    return 0;
}

// The single draw of a displacement: plain truncation, a fraction of exactly 1.0 taking the last candidate.
int PickCandidate(int count, RandomState* rnd)
{
    const float r = RandomDouble(rnd);
    const auto index = static_cast<int>(r * static_cast<float>(count));
    return std::min(index, count - 1);
}
} // namespace

bool NoteList::DoRhythmDisplacement(int direction, int singleGroup, int amount, RandomState* rnd)
{
    if (notes.IsEmpty()) return false;
    const bool right = direction != 0;
    const bool single = singleGroup != 0;
    const bool automatic = amount <= 0;
    // A stored amount can be anything: the room it needs saturates rather than overflows (no group has it).
    const int32_t roomNeeded =
        automatic ? 128 : static_cast<int32_t>(std::min<int64_t>(int64_t{3} * amount / 2, INT32_MAX));

    // The groups are walked in place rather than built as records: a displacement runs once per variation
    // of a whole phrase, and one allocation per group was most of its cost on long lists.
    Sort();
    std::vector<note_groups::EventGroupSpan> candidates;
    note_groups::ForEachEventGroup(notes, length, kDisplacementTolerance,
                                   !single && !right ? (automatic ? 256 : roomNeeded) : 0, false,
                                   [&](const note_groups::EventGroupSpan& group)
                                   {
                                       if (single)
                                       {
                                           if (group.isFirst || group.prevHasFrozen) return;
                                           if ((right ? group.length : group.prevLength) < roomNeeded) return;
                                       }
                                       else if (group.isLast)
                                       {
                                           return;
                                       }
                                       candidates.push_back(group);
                                   });
    if (candidates.empty()) return false;

    // A stored state must choose the same group every time: the draw comes from a copy of it.
    RandomState copy = rnd ? *rnd : RandomState{};
    const note_groups::EventGroupSpan& chosen = candidates[static_cast<size_t>(
        PickCandidate(static_cast<int>(candidates.size()), rnd ? &copy : nullptr))];
    if (chosen.length == 0 || chosen.first == chosen.end) return false;

    if (single && right)
    {
        const int32_t offset = automatic ? AutoOffset(kMoveSteps, chosen.length) : amount;
        if (offset == 0) return false;
        TArray<int32_t> indices;
        indices.SetCapacity(chosen.end - chosen.first);
        for (int i = chosen.first; i < chosen.end; ++i)
            indices.Add(i);
        DelayNotes(chosen.start, offset, indices);
        return true;
    }
    if (single)
    {
        const int32_t offset = automatic ? AutoOffset(kMoveSteps, chosen.prevLength) : amount;
        if (offset == 0) return false;
        ShiftStartsNear(chosen.start, -offset);
        return true;
    }
    if (!right)
    {
        const int32_t offset = automatic ? AutoOffset(kCloseSteps, chosen.length) : amount;
        if (offset == 0) return false;
        RemoveTime(SaturateTicks(int64_t{chosen.start} + offset), offset, true);
        return true;
    }

    // Opening time: the room is that of the last candidate, whichever group was drawn, so an offset that
    // would push the end of the list past its length is refused.
    const int32_t lastRoom = candidates.back().length;
    int32_t offset = 0;
    if (!automatic)
    {
        if (amount < lastRoom) offset = amount;
    }
    else
    {
        offset = AutoOffset(kOpenSteps, chosen.length);
        while (offset > 64 && lastRoom <= offset)
            offset /= 2;
        if (lastRoom <= offset) offset = 0;
    }
    if (offset == 0) return true;

    const int32_t pivot = chosen.maxStart;
    for (BasicNote& note : notes)
    {
        if (note.start > pivot)
            note.start = SaturateTicks(int64_t{note.start} + offset);
        else if (note.End() > pivot)
            note.length = SaturateTicks(int64_t{note.length} + offset);
        if (note.start >= length)
            note.length = kDisplacedAway;
        else if (note.End() > length)
            note.length = SaturateTicks(int64_t{length} - note.start);
    }
    PurgeRemoved();
    return true;
}
