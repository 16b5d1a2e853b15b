// The notes described again against the recaster's harmony, as the composition's tracks fit a phrase to its
// chords: a scale-step move then acts on the note's scale degree and keeps a chromatic note chromatic.
#include "generate/recast/RecastEngine.h"

#include "model/phrase/PitchResolution.h"
#include "theory/BasicChord.h"

#include <algorithm>

namespace
{
using EncodedEvent = PhraseNoteEvent;

// The fields a description writes; every other flag (lock, selection, accents) stays with the note.
constexpr uint32_t kDescriptionFlags =
    EncodedEvent::kKindMask | EncodedEvent::kSemiOffset | EncodedEvent::kStepOffset |
    EncodedEvent::kNonExistent | EncodedEvent::kFromTop | EncodedEvent::kExtended | EncodedEvent::kFixedPitch;
} // namespace

const BasicChord* RecastEngine::ChordSourceAt(int32_t tick) const
{
    const BasicChord* found = nullptr;
    for (const BasicChord& chord : fChords)
    {
        // A note before the first chord or past the last one hears the nearest.
        if (found == nullptr || chord.start <= tick) found = &chord;
        if (tick >= chord.start && int64_t{tick} < int64_t{chord.start} + chord.length) break;
    }
    return found;
}

BasicChord RecastEngine::ResolveChord(const BasicChord* source) const
{
    BasicChord chord;
    if (source != nullptr)
        chord = *source;
    else
        fScale.GetTonicChord(&chord);
    chord.CalculateNotes(&fScale);
    // A chord that cannot be voiced (no chord library) still lets scale degrees and absolute notes resolve,
    // which only need the scale: the scale's root stands for it.
    if (chord.voicedNotes.IsEmpty()) chord.voicedNotes.Add(static_cast<int16_t>(60 + fScale.root));
    return chord;
}

BasicChord RecastEngine::ChordInForce(int32_t tick) const
{
    return ResolveChord(ChordSourceAt(tick));
}

int RecastEngine::PitchUnder(const PhraseNoteEvent& event, BasicChord& chord) const
{
    if ((event.flags & EncodedEvent::kKindMask) == EncodedEvent::kAbsolute) return event.note_index;
    PhraseNoteEvent copy(event);
    return copy.CalculatePitch(&chord, &fScale, false, true, 0, 0, false);
}

int RecastEngine::ResolvedPitch(const PhraseNoteEvent& event) const
{
    BasicChord chord = ChordInForce(PhraseNoteList::NominalStartOf(event));
    return PitchUnder(event, chord);
}

bool RecastEngine::MoveByScaleSteps(PhraseNoteEvent& event, int steps) const
{
    if ((event.flags & EncodedEvent::kKindMask) != EncodedEvent::kScaleDegree) return false;
    EncodedEvent moved(event);
    moved.note_index = static_cast<int8_t>(std::clamp(event.note_index + steps, -128, 127));
    const int pitch = ResolvedPitch(moved);
    // A note that would leave the keyboard keeps its pitch.
    if (pitch < 0 || pitch > 127) return false;
    event = moved;
    event.note_rendered = static_cast<int16_t>(pitch);
    return true;
}

void RecastEngine::EncodeNotes(int kind, bool fromDescription)
{
    // The notes are in time order: the chord is resolved again only where it changes.
    const BasicChord* source = nullptr;
    bool resolved = false;
    BasicChord chord;
    for (EncodedEvent& e : fEdit.events)
    {
        // A locked note stays as it is, description and all.
        if (e.IsDeleted() || !PhraseNoteList::IsSounding(e) || (e.flags & EncodedEvent::kFrozen) != 0)
            continue;
        const BasicChord* at = ChordSourceAt(PhraseNoteList::NominalStartOf(e));
        if (!resolved || at != source)
        {
            chord = ResolveChord(at);
            source = at;
            resolved = true;
        }
        const int pitch = fromDescription ? PitchUnder(e, chord) : e.note_rendered;
        // A description that sounds no pitch keeps the note where it was.
        if (pitch < 0 || pitch > 127) continue;
        uint32_t flags = 0;
        if (kind >= pitch_encoding::kChordToneSemitone && kind <= pitch_encoding::kChordRelativeAlt)
            EncodePitchInChord(kind, pitch, &fScale, &chord, &flags, &e.note_index, &e.steps, &e.semi,
                               &e.oct);
        else
            EncodedEvent::EncodePitch(kind, pitch, &fScale, &chord, &flags, &e.note_index, &e.steps, &e.semi,
                                      &e.oct);
        e.flags = (e.flags & ~kDescriptionFlags) | (flags & kDescriptionFlags) | EncodedEvent::kFixedPitch;
        e.note_rendered = static_cast<int16_t>(pitch);
        e.note_fixed = static_cast<int16_t>(pitch);
    }
}

void RecastEngine::EncodeNotesAsKind0()
{
    EncodeNotes(pitch_encoding::kScaleRelative, false);
}

void RecastEngine::EncodeNotesAsKind6()
{
    EncodeNotes(pitch_encoding::kAbsolute, true);
}
