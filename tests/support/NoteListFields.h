#pragma once

#include "model/phrase/PhraseNoteList.h"

#include <vector>

// One field of every event of a note list, in list order: tables of expected results compare these. Owner is
// the event or the block of its plain values (PhraseNoteValues) that declares the field.
template <typename Value, typename Owner>
std::vector<int> EventField(const PhraseNoteList& list, Value Owner::*field)
{
    std::vector<int> values;
    for (const PhraseNoteEvent& event : list.events)
        values.push_back(static_cast<int>(event.*field));
    return values;
}

inline std::vector<int> Starts(const PhraseNoteList& list)
{
    return EventField(list, &PhraseNoteEvent::start);
}
inline std::vector<int> Lengths(const PhraseNoteList& list)
{
    return EventField(list, &PhraseNoteEvent::length);
}
inline std::vector<int> Levels(const PhraseNoteList& list)
{
    return EventField(list, &PhraseNoteEvent::level);
}
