#pragma once

// What the recaster's operations share: a note's end and lock, setting its pitch, and the grouping of a
// phrase's notes into chords and the rests between them. The engine's own files only.

#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace recast_parts
{

using Event = PhraseNoteEvent;

inline int64_t RecastEnd(const Event& event)
{
    return PhraseNoteList::EndOf(event);
}

inline bool IsRecastLocked(const Event& event)
{
    return (event.flags & Event::kFrozen) != 0;
}

// The note becomes an absolute note of pitch, keeping its timing, loudness and marks.
inline void SetRecastPitch(Event& event, int pitch)
{
    constexpr uint32_t kDescription = Event::kKindMask | Event::kSemiOffset | Event::kStepOffset |
                                      Event::kNonExistent | Event::kFromTop | Event::kExtended;
    event.flags = (event.flags & ~kDescription) | Event::kAbsoluteNote;
    event.note_rendered = static_cast<int16_t>(pitch);
    event.note_fixed = static_cast<int16_t>(pitch);
    event.note_index = static_cast<int8_t>(std::clamp(pitch, -128, 127));
    event.steps = 0;
    event.semi = 0;
    event.oct = 0;
}

// One group of events starting within the tolerance of the group's first start, in a sorted list, and the
// silence that follows it.
struct RecastGroup
{
    int32_t start = 0;
    int32_t span = 0;      // from start to the end of its notes, at most to the next group's start
    int32_t restAfter = 0; // the silence up to the next group (or the phrase end)
    bool locked = false;
    std::vector<int> events;
};

struct RecastGroups
{
    int32_t leadingRest = 0; // silence before the first group
    std::vector<RecastGroup> groups;
};

RecastGroups GroupRecastEvents(const PhraseNoteList& list, int32_t tolerance);

} // namespace recast_parts
