#include "model/phrase/PhraseNoteList.h"

#include "model/melody/NoteList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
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
