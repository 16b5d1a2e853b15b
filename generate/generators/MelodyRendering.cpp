#include "generate/generators/MelodyRendering.h"

#include "model/melody/NoteList.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>

namespace
{
constexpr int32_t kSwingDelay = 42;

int32_t ClampTicks(int64_t ticks)
{
    return static_cast<int32_t>(std::clamp<int64_t>(ticks, INT32_MIN, INT32_MAX));
}

bool IsEditedSection(const MelodyEditorSettings& settings, int index)
{
    return settings.edited_segment != nullptr && index >= 0 &&
           index < static_cast<int>(settings.segments.size()) &&
           &settings.segments[static_cast<size_t>(index)] == settings.edited_segment;
}
} // namespace

void AppendSectionNotes(const TArray<BasicNote>& section_notes, const MelodyEditorSettings& settings,
                        PhraseNoteList& out, int start_tick, int section_index)
{
    const bool edited = IsEditedSection(settings, section_index);
    const int first = out.CountEvents();
    for (const BasicNote& note : section_notes)
    {
        PhraseNoteEvent& event = out.AddEvent();
        event.start = ClampTicks(int64_t{start_tick} + note.start);
        event.length = note.length;
        event.start_offset = 0;
        event.expr = 1.0f;
        event.flags = PhraseNoteEvent::kScaleDegree;
        if (edited && (note.flags & kBasicNoteSelected) != 0) event.flags |= PhraseNoteEvent::kSelected;
        event.note_rendered = 0;
        event.note_fixed = 0;
        event.note_index = static_cast<int8_t>(note.note);
        event.steps = 0;
        event.semi = static_cast<int8_t>(note.semi);
        event.oct = static_cast<int8_t>(note.oct + settings.octave_offset);
        // A velocity outside 0..1 only comes from damaged data; the level byte must not wrap into an accent.
        event.level = static_cast<int8_t>(std::clamp(static_cast<int>(note.velocity * 127.0f), 0, 127));
        event.note_class = 0;
        event.articulation = PhraseNoteEvent::kNoArticulation;
        event.articulation2 = PhraseNoteEvent::kNoArticulation;
        event.articulation_hash = 0;
        event.articulation2_hash = 0;
        event.controller_set = 0;
        event.articulation_set = 0;
    }
    if (settings.rhythm_feel != 2) return;
    const int count = out.CountEvents();
    for (int i = first; i < count; ++i)
    {
        PhraseNoteEvent& event = out.EventAt(i);
        if (event.start % 256 == 128)
        {
            event.start = ClampTicks(int64_t{event.start} + kSwingDelay);
            event.length = ClampTicks(int64_t{event.length} - kSwingDelay);
        }
    }
    for (int i = first; i < count; ++i)
    {
        PhraseNoteEvent& event = out.EventAt(i);
        if ((int64_t{event.start} + event.length) % 256 == 128)
            event.length = ClampTicks(int64_t{event.length} + kSwingDelay);
    }
}
