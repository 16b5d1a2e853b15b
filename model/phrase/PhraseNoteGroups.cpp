#include "model/phrase/PhraseNoteGroups.h"

#include "model/melody/NoteListTicks.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kDefaultTolerance = 16;
// A silence shorter than this after a group belongs to the group.
constexpr int64_t kJoinedSilence = 16;

std::vector<PhraseNoteGroup> BuildGroups(PhraseNoteList& list, TArray<int>& rests, bool startToStart,
                                         int tolerance)
{
    list.SortEvents();
    std::vector<int> live;
    for (int i = 0; i < list.CountEvents(); ++i)
        if (!list.EventAt(i).IsDeleted()) live.push_back(i);

    std::vector<PhraseNoteGroup> groups;
    const size_t count = live.size();
    int32_t prevLength = 0;
    bool prevFrozen = false;
    for (size_t first = 0; first < count;)
    {
        const PhraseNoteEvent& lead = list.EventAt(live[first]);
        size_t end = first + 1;
        while (end < count && int64_t{list.EventAt(live[end]).start} - lead.start <= tolerance)
            ++end;
        PhraseNoteGroup group;
        group.start = lead.start;
        group.first_start = lead.start;
        group.last_start = lead.start;
        int64_t groupEnd = PhraseNoteList::EndOf(lead);
        int32_t levels = 0;
        for (size_t k = first; k < end; ++k)
        {
            const PhraseNoteEvent& e = list.EventAt(live[k]);
            group.start = std::min(group.start, e.start);
            group.last_start = std::max(group.last_start, e.start);
            groupEnd = std::max(groupEnd, PhraseNoteList::EndOf(e));
            group.has_frozen = group.has_frozen || (e.flags & PhraseNoteEvent::kFrozen) != 0;
            levels += e.level;
            group.events.Add(live[k]);
        }
        group.first_start = group.start;
        group.end = SaturateTicks(groupEnd);
        const int64_t next = end < count ? int64_t{list.EventAt(live[end]).start} : int64_t{list.length};
        group.length = SaturateTicks(next - group.start);
        group.prev_length = prevLength;
        group.is_first = first == 0;
        group.is_last = end == count;
        group.prev_has_frozen = prevFrozen;
        group.velocity = static_cast<float>(levels) / static_cast<float>(end - first) * (1.0f / 127.0f);
        prevLength = group.length;
        prevFrozen = group.has_frozen;
        groups.push_back(std::move(group));
        first = end;
    }

    for (size_t k = 0; k < groups.size(); ++k)
    {
        PhraseNoteGroup& group = groups[k];
        if (k == 0)
        {
            if (group.start > 0) rests.Add(group.start);
            continue;
        }
        PhraseNoteGroup& previous = groups[k - 1];
        if (startToStart)
        {
            previous.length = SaturateTicks(int64_t{group.start} - previous.start);
        }
        else if (int64_t{group.start} - previous.end < kJoinedSilence)
        {
            previous.length = SaturateTicks(int64_t{group.start} - previous.start);
            previous.end = group.start;
        }
        else
        {
            rests.Add(SaturateTicks(int64_t{group.start} - previous.end));
            previous.length = SaturateTicks(int64_t{previous.end} - previous.start);
        }
    }
    if (!startToStart && !groups.empty())
    {
        PhraseNoteGroup& last = groups.back();
        if (int64_t{list.length} - last.end > kJoinedSilence - 1)
        {
            rests.Add(SaturateTicks(int64_t{list.length} - last.end));
            last.length = SaturateTicks(int64_t{last.end} - last.start);
        }
        else
        {
            last.length = SaturateTicks(int64_t{list.length} - last.start);
            last.end = list.length;
        }
    }
    return groups;
}
} // namespace

void GetNoteGroups(PhraseNoteList& list, TArray<PhraseNoteGroup>& groups, TArray<int>& rests,
                   bool startToStart)
{
    for (PhraseNoteGroup& group : BuildGroups(list, rests, startToStart, kDefaultTolerance))
        groups.Add(std::move(group));
}
