#pragma once

#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// Helpers shared by the note-list cleanup sources; not part of the list's interface.
namespace cleanup_detail
{
inline int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Sets the length so that the event ends at end; an end before the start gives length 0, never a negative
// one.
inline void EndAt(PhraseNoteEvent& event, int64_t end)
{
    event.length = Saturate(std::max<int64_t>(end - event.start, 0));
}

// Shortens an event that ends after end; never lengthens.
inline void CutAt(PhraseNoteEvent& event, int64_t end)
{
    if (PhraseNoteList::EndOf(event) > end) EndAt(event, end);
}

// Removes the events whose mark is set in one pass, keeping the order of the rest.
inline void RemoveMarked(PhraseNoteList& list, const std::vector<char>& marked)
{
    const int count = list.CountEvents();
    PhraseNoteEvent* items = list.events.begin();
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        if (i < static_cast<int>(marked.size()) && marked[static_cast<size_t>(i)] != 0) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    for (int i = kept; i < count; ++i)
        items[i] = PhraseNoteEvent(); // let go of what the vacated slots still own
    list.events.SetCount(kept);
}

template <typename Doomed> void RemoveWhere(PhraseNoteList& list, Doomed doomed)
{
    std::vector<char> marked(static_cast<size_t>(list.CountEvents()), 0);
    for (int i = 0; i < list.CountEvents(); ++i)
        marked[static_cast<size_t>(i)] = doomed(list.events.begin()[i]) ? 1 : 0;
    RemoveMarked(list, marked);
}
} // namespace cleanup_detail
