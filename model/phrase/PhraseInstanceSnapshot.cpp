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
