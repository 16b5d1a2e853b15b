#include "model/phrase/PhraseInstance.h"

#include "framework/TList.h"
#include "model/song/Track.h"

#include <algorithm>

void PhraseInstance::CopySnapshotFrom(const PhraseInstance& other)
{
    start = other.start;
    length = other.length;
    lock_to_scale = other.lock_to_scale;
    inhibit_copying_variations = other.inhibit_copying_variations;
    id = other.id;
    display_length = other.display_length;
    first_note_start = other.first_note_start;
    transpose_mode = other.transpose_mode;
    transpose_amount = other.transpose_amount;
    source = nullptr;

    if (&other != this) definition.name = other.definition.name;
    definition.flags = other.definition.flags & ~(PhraseDef::kRhythmGenerated | PhraseDef::kGenerated);
    definition.length = other.definition.length;
    definition.notes.length = other.definition.notes.length;
    if (other.muted != 0)
    {
        definition.notes.events.SetCount(0);
        return;
    }
    const bool alternative = track != nullptr && track->ghostApplyVariations != 0;
    definition.notes = alternative ? other.snapshot_notes_alt : other.snapshot_notes;
}

void PhraseInstance::ClearArticulations()
{
    definition.notes.ClearArticulation();
    edit_notes.ClearArticulation();
}

std::unique_ptr<PhraseInstance> MergeInstances(const TList<PhraseInstance*>* instances)
{
    if (instances == nullptr || instances->CountItems() == 0 || instances->ItemAt(0) == nullptr)
        return std::make_unique<PhraseInstance>();
    const PhraseInstance& first = *instances->ItemAt(0);
    auto merged = std::make_unique<PhraseInstance>(first, false);

    // The merged phrase lasts until the latest end among the instances, so that no note is cut off.
    int64_t span = merged->rendered_notes.length;
    for (int i = 1; i < instances->CountItems(); ++i)
    {
        const PhraseInstance* q = instances->ItemAt(i);
        if (q == nullptr) continue;
        const int offset = q->start - first.start;
        const int lastEnd = q->rendered_notes.GetLastNoteEnd();
        if (lastEnd != PhraseNoteList::kNoSoundingEnd)
            span = std::max<int64_t>(span, int64_t{offset} + lastEnd);
        const int32_t stored = static_cast<int32_t>(std::min<int64_t>(span, INT32_MAX));
        merged->definition.length = stored;
        merged->rendered_notes.length = stored;
        merged->rendered_notes.PasteSelected(q->rendered_notes, offset);
    }
    merged->definition.length = merged->rendered_notes.length;
    merged->length = merged->definition.length;
    return merged;
}
