/*
 * Small helpers that answer a generator's questions about chord size, note sets and phrase length,
 * and that split building a note in two: NoteAtHit supplies timing and level, SetNoteFields the
 * pitch.
 */
#include "generate/generators/PitchGeneratorSupport.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/AllowedNotes.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/BasicChord.h"

int32_t GeneratorChordNoteCount(const BasicChord* chord)
{
    if (chord == nullptr) return 3;
    if (chord->notes.Count() != 0) return chord->notes.Count();
    if (chord->intervals.Count() != 0) return chord->intervals.Count();
    return 3;
}

TArray<PhraseNoteEvent> ReadNoteSet(const PhraseController& controller, int32_t index)
{
    TArray<PhraseNoteEvent> notes;
    const int32_t count = controller.CountParameters();
    if (count == 0) return notes;
    // An index past the end falls back to the last parameter. The early return above keeps count -
    // 1 from becoming -1.
    const PhraseParameter* parameter = controller.ParameterAt(index < count ? index : count - 1);
    ParseAllowedNotes(notes, parameter->format);
    return notes;
}

std::vector<const PhraseNoteEvent*> LiveRhythmEvents(const PhraseNoteList& rhythm)
{
    // The pointers refer into rhythm itself, so they hold only while that list lives and its
    // events are not added to or removed.
    std::vector<const PhraseNoteEvent*> events;
    events.reserve(static_cast<size_t>(rhythm.CountEvents()));
    for (const PhraseNoteEvent& event : rhythm.events)
        if (!event.IsDeleted()) events.push_back(&event);
    return events;
}

PhraseNoteEvent NoteAtHit(const PhraseNoteEvent& hit)
{
    PhraseNoteEvent note;
    note.start = hit.start;
    note.start_offset = 0;
    note.length = hit.length;
    note.level = hit.level;
    note.expr = 1.0f;
    return note;
}

void SetNoteFields(PhraseNoteEvent& event, const PhraseNoteEvent& description, uint32_t extraFlags)
{
    // Replaces the event's old flags rather than adding to them; start, length and level are
    // untouched.
    event.flags = description.flags | extraFlags;
    event.note_index = description.note_index;
    event.steps = description.steps;
    event.semi = description.semi;
    event.oct = description.oct;
}

int32_t PitchGeneratorFillLength(const PhraseController& controller, PhraseInstance& instance,
                                 const RenderContext* context)
{
    // A length of exactly 0 counts as none; other values are passed on.
    const int32_t length = instance.GetLength();
    return GeneratorFillLength(controller, length != 0 ? length : instance.definition.notes.length, context);
}
