#include "model/song/Track.h"

#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TrackLineWalk.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Definition flags of a phrase generated with hints about the phrase that follows it.
constexpr uint32_t kNextNoteHints = 0x2100;
constexpr int16_t kUnsetRangePitch = 255;

void Widen(int16_t& lowest, int16_t& highest, int16_t low, int16_t high)
{
    if (low > high) return;
    if (lowest == kUnsetRangePitch || lowest > low) lowest = low;
    if (highest == kUnsetRangePitch || highest < high) highest = high;
}
} // namespace

void Track::RenderPhrases(bool keep)
{
    if (type == kTypeAudio) return;
    const bool locked = song == nullptr || song->trackLock.Lock();
    if (!locked) return;

    lowestNote = kUnsetRangePitch;
    highestNote = kUnsetRangePitch;
    PreparePhraseList();

    const bool guitar = pitch_resolution::TrackUsesOwnGuitarVoicing(this);
    int32_t rangeStart = dirtyStart;
    int32_t rangeEnd = dirtyEnd;
    BasicChord chord;
    Scale scale;
    for (int index = 0; index < phrases.CountItems(); ++index)
    {
        PhraseInstance* p = phrases.ItemAt(index);
        if (p == nullptr) continue;
        const int64_t start = p->start;
        const int64_t end = start + p->GetLength();
        if (start >= kWholeTrackEnd || end < 0) continue;
        if (start > dirtyEnd || end < dirtyStart) continue;
        SongFragment* line = FindRenderLine(p->start, false);
        if (line == nullptr) continue;

        if (!keep)
        {
            const bool hints = (p->definition.flags & kNextNoteHints) == kNextNoteHints;
            PrepareContextWithHints(line, p, index, hints, false, rangeStart, rangeEnd);
            p->Regenerate(&renderContext);
            p->PrepareEditNotes(&renderContext);
        }

        p->rendered_highest = PhraseInstance::kEmptyRangeHighest;
        p->rendered_lowest = PhraseInstance::kEmptyRangeLowest;
        p->edit_highest = PhraseInstance::kEmptyRangeHighest;
        p->edit_lowest = PhraseInstance::kEmptyRangeLowest;
        track_lines::ForEachLineOf(
            *this, *p, false,
            [&](SongFragment& at, int from, int length)
            {
                // Neither list has a note to resolve here: the line's harmony need not be copied.
                if (!pitch_resolution::HasNoteInWindow(p->rendered_notes, from, length, p->start) &&
                    !pitch_resolution::HasNoteInWindow(p->edit_notes, from, length, p->start))
                    return;
                chord = *at.GetChord();
                scale = *at.GetScale(0);
                if (guitar) VoiceChordForGuitar(chord, scale);
                chord.ClearVoicing();
                pitch_resolution::CalculateBothListsPitches(*p, from, length, &chord, &scale, true, false);
            });
        for (PhraseNoteEvent& note : p->edit_notes.events)
            if (!note.IsDeleted()) note.expr = PhraseNoteEvent::DisplayLevel(note.level);

        p->UpdatePitchRange(&lowestNote, &highestNote);
        if (p->rendered_lowest > p->rendered_highest)
            Widen(lowestNote, highestNote, p->edit_lowest, p->edit_highest);
    }

    if (song != nullptr) song->trackLock.Unlock();
}
