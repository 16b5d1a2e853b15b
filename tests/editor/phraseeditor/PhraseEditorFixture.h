#pragma once

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "model/phrase/PhraseInstance.h"

#include <memory>
#include <vector>

// An instance of the given length at start, with absolute notes (start, length, pitch) in both its own and
// its rendered list, their pitch extents measured as rendering leaves them.
struct NoteSpec
{
    int start;
    int length;
    int pitch;
};

inline std::unique_ptr<PhraseInstance> MakeInstance(int start, int length, const std::vector<NoteSpec>& notes)
{
    auto instance = std::make_unique<PhraseInstance>();
    instance->start = start;
    instance->length = length;
    instance->definition.length = length;
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    int16_t lowest = PhraseInstance::kEmptyRangeLowest, highest = PhraseInstance::kEmptyRangeHighest;
    for (const NoteSpec& spec : notes)
    {
        list.AddEvent(PhraseNoteEvent(spec.start, spec.length, spec.pitch, 100));
        lowest = std::min<int16_t>(lowest, static_cast<int16_t>(spec.pitch));
        highest = std::max<int16_t>(highest, static_cast<int16_t>(spec.pitch));
    }
    instance->definition.notes = list;
    instance->edit_notes = list;
    instance->rendered_notes = list;
    instance->edit_lowest = instance->rendered_lowest = lowest;
    instance->edit_highest = instance->rendered_highest = highest;
    return instance;
}
