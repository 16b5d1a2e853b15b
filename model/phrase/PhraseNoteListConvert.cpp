#include "model/phrase/PhraseNoteList.h"

#include "model/melody/NoteList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// velocity x 127 truncated toward zero and cut to the level's byte: 0..1 gives the velocities 0..127, and
// what lies beyond is cut like any other narrow field. NaN and values past the 32-bit range (which a float
// cannot convert) are settled first.
int8_t LevelFromVelocity(float velocity)
{
    const double scaled = std::trunc(velocity * 127.0f);
    if (std::isnan(scaled)) return 0;
    const double saturated = std::clamp(scaled, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                        static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int8_t>(static_cast<int32_t>(saturated));
}
} // namespace

BasicNote PhraseNoteList::ToBasicNote(const PhraseNoteEvent& event, int32_t source)
{
    BasicNote note;
    note.start = event.start;
    note.length = event.length;
    note.note = event.note_index;
    note.semi = event.semi;
    note.oct = event.oct;
    note.velocity = static_cast<float>(DefaultLevelVelocity(event.level)) * (1.0f / 127.0f);
    note.source = source;
    if ((event.flags & PhraseNoteEvent::kSelected) != 0) note.flags |= kBasicNoteSelected;
    if ((event.flags & PhraseNoteEvent::kFrozen) != 0) note.flags |= kBasicNoteFrozen;
    return note;
}

NoteList PhraseNoteList::ToNoteList() const
{
    NoteList notes(length);
    notes.notes.SetCapacity(events.CountItems());
    const int count = events.CountItems();
    const PhraseNoteEvent* items = events.begin();
    for (int i = 0; i < count; ++i)
        notes.notes.Add(ToBasicNote(items[i], i));
    return notes;
}

void PhraseNoteList::FromNoteList(const NoteList& notes)
{
    events.MakeEmpty();
    length = notes.length;
    events.SetCapacity(notes.notes.CountItems());
    for (const BasicNote& note : notes.notes)
    {
        PhraseNoteEvent event;
        event.start = note.start;
        event.length = note.length;
        event.note_rendered = static_cast<int16_t>(note.note);
        event.note_fixed = static_cast<int16_t>(note.note);
        event.note_index = static_cast<int8_t>(note.note);
        event.level = LevelFromVelocity(note.velocity);
        event.flags = PhraseNoteEvent::kAbsolute | PhraseNoteEvent::kFixedPitch;
        if ((note.flags & kBasicNoteSelected) != 0) event.flags |= PhraseNoteEvent::kSelected;
        if ((note.flags & kBasicNoteFrozen) != 0) event.flags |= PhraseNoteEvent::kFrozen;
        events.Add(std::move(event));
    }
}
