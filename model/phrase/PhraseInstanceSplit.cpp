#include "model/phrase/PhraseInstance.h"

#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListCleanupDetail.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace
{
bool CutsInside(int64_t tick, int64_t from, int64_t length)
{
    return from < tick && tick < from + length;
}

bool PitchInside(int pitch, const PhraseNoteList& notes)
{
    return notes.GetLowestPitch() < pitch && pitch < notes.GetHighestPitch();
}

// One part of a split: its notes, rendered notes and every length it keeps become partLength.
void SetPartLength(PhraseInstance& part, int32_t partLength)
{
    part.definition.notes.length = partLength;
    part.rendered_notes.length = partLength;
    part.rendered_notes.events = part.definition.notes.events;
    part.display_length = 0;
    part.length = partLength;
    part.definition.length = partLength;
    part.edit_notes.length = partLength;
}
} // namespace

void PhraseInstance::FreezeForSplit()
{
    // A ghost first becomes a phrase of its own, keeping its place, its transposition and the notes it
    // sounds here: freezing the definition it held as a ghost would freeze notes nobody hears, and the
    // source's generators would come back with the copy.
    const bool wasGhost = source != nullptr;
    if (wasGhost)
    {
        Track* keptTrack = track;
        const int32_t keptStart = start;
        const int32_t keptAmount = transpose_amount;
        const int32_t keptMode = transpose_mode;
        PhraseNoteList sounding = rendered_notes;
        CopyFrom(*source);
        source = nullptr;
        link_id = 0;
        track = keptTrack;
        start = keptStart;
        rendered_notes = std::move(sounding);
        SetTransposeAndInversion(keptAmount, keptMode, true);
    }

    if (definition.IsGenerated())
    {
        if ((definition.flags & PhraseDef::kGeneratorState1) != 0)
        {
            definition.notes = rendered_notes;
            definition.flags &= ~(PhraseDef::kGeneratorState1 | PhraseDef::kGeneratorState2);
        }
        ClearHistory();
        definition.RemoveGenerators();
        ConvertToRendered(false);
    }
    else
    {
        const PString name = definition.name;
        ConvertToRendered(false);
        definition.name = name;
    }

    // Rendered once the phrase is plain: rendering before would run the copied generators again.
    if (wasGhost && track != nullptr)
    {
        track->MarkAllDirty(true);
        if (Song* song = track->GetSong()) song->RenderPhrases();
    }
}

std::unique_ptr<PhraseInstance> PhraseInstance::SplitAtTick(int tick)
{
    if (!CutsInside(tick, start, GetLength())) return nullptr;
    FreezeForSplit();
    const int32_t whole = GetLength();
    if (!CutsInside(tick, start, whole)) return nullptr;

    auto right = std::make_unique<PhraseInstance>(*this, false);
    const int32_t cut = tick - start;

    // A note played a little early before the cut belongs to the beat it leads into: the right part keeps
    // it whole, and the left part must not keep a piece of it as well.
    cleanup_detail::RemoveWhere(definition.notes, [cut](const PhraseNoteEvent& note)
                                { return PhraseNoteList::NominalStartOf(note) >= cut; });
    RemoveOverlaps(definition.notes, cut, true);
    SetPartLength(*this, cut);

    const int32_t rest = whole - cut;
    right->definition.notes.MoveEvents(-cut);
    RemoveOverlaps(right->definition.notes, rest, true);
    SetPartLength(*right, rest);
    right->SetPosition(start + cut);

    if (right->definition.notes.CountEvents() == 0) return nullptr;
    return right;
}

std::unique_ptr<PhraseInstance> PhraseInstance::SplitAtPitch(int16_t pitch)
{
    if (!PitchInside(pitch, rendered_notes)) return nullptr;
    FreezeForSplit();
    if (!PitchInside(pitch, rendered_notes)) return nullptr;

    auto upper = std::make_unique<PhraseInstance>(*this, false);
    RemoveNotesBeyondPitch(definition.notes, pitch, true);
    rendered_notes = definition.notes;
    RemoveNotesBeyondPitch(upper->definition.notes, pitch, false);
    if (upper->definition.notes.CountEvents() == 0) return nullptr;
    return upper;
}
