#pragma once

#include "model/phrase/PhraseNoteList.h"
#include "tests/support/NoteListFields.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace phrase_note_list_test
{
using ::Lengths;
using ::Starts;
// One event of a table row. A pitch of kDeleted makes a deleted slot (its start still set, to show that a
// slot's start plays no part in the scans).
inline constexpr int kDeleted = -9999;

struct Ev
{
    int start = 0;
    int length = 128;
    int pitch = 60;
    int startOffset = 0;
};

inline PhraseNoteEvent MakeEvent(const Ev& ev)
{
    PhraseNoteEvent event(ev.start, ev.length, ev.pitch == kDeleted ? 0 : ev.pitch,
                          PhraseNoteEvent::kStrongAccent);
    event.start_offset = ev.startOffset;
    if (ev.pitch == kDeleted)
        event.flags = PhraseNoteEvent::kDeletedSlot;
    else
        event.note_rendered = static_cast<int16_t>(ev.pitch); // also values outside a byte (silent notes)
    return event;
}

inline PhraseNoteList MakeList(std::initializer_list<Ev> evs, int length = 4096)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const Ev& ev : evs)
        list.AddEvent(MakeEvent(ev));
    return list;
}

// The rendered pitch of each event, kDeleted for a deleted slot: pitches tell events with equal starts apart.
inline std::vector<int> Pitches(const PhraseNoteList& list)
{
    std::vector<int> pitches;
    for (const PhraseNoteEvent& event : list.events)
        pitches.push_back(event.IsDeleted() ? kDeleted : event.note_rendered);
    return pitches;
}

inline std::vector<int> ToVector(const TArray<int>& values)
{
    return {values.begin(), values.end()};
}
} // namespace phrase_note_list_test
