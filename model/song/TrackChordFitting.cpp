#include "model/song/FittedChords.h"
#include "model/song/Track.h"
#include "model/song/TrackNearestNoteFitting.h"

#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseChordDetection.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseSettings.h"
#include "model/phrase/PitchResolution.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/ChordLibrary.h"
#include "theory/GuitarVoicing.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr int32_t kFitQuarter = 256;
// The flags a note keeps through a new description: what the editors and the recaster set on it.
constexpr uint32_t kFitKeptFlags = PhraseNoteEvent::kFrozen | PhraseNoteEvent::kSelected;

// A note that starts within the anticipation window before a quarter belongs to that quarter's harmony.
void MarkAnticipatingNotes(PhraseInstance& p)
{
    const int32_t window = ReadPhraseSetting(phrase_settings::kAllowedImprecision);
    for (PhraseNoteEvent& note : p.definition.notes.events)
    {
        if (note.IsDeleted()) continue;
        const int64_t position = int64_t{p.start} + note.start;
        // The place within the quarter, also for a note before the song's start.
        static_assert((kFitQuarter & (kFitQuarter - 1)) == 0);
        const int64_t within = position & (kFitQuarter - 1);
        if (within > kFitQuarter - window) note.start_offset = static_cast<int32_t>(within - kFitQuarter);
    }
}

// The key of what a note's fitting reads besides the chord, the scale and the instance's transposition: its
// description and its classification, with kind (the encoding) and whether every note is coloured.
uint64_t FitDescriptionKey(const PhraseNoteEvent& note)
{
    return uint64_t{note.flags} | uint64_t{static_cast<uint8_t>(note.note_index)} << 32 |
           uint64_t{static_cast<uint8_t>(note.steps)} << 40 |
           uint64_t{static_cast<uint8_t>(note.semi)} << 48 | uint64_t{static_cast<uint8_t>(note.oct)} << 56;
}

uint64_t FitContextKey(const PhraseNoteEvent& note, int32_t kind, bool colourAll)
{
    return uint64_t{static_cast<uint8_t>(note.note_class)} |
           uint64_t{static_cast<uint8_t>(note.class_index)} << 8 |
           uint64_t{static_cast<uint8_t>(note.label_number)} << 16 |
           uint64_t{static_cast<uint8_t>(note.label_accidental)} << 24 |
           uint64_t{static_cast<uint32_t>(kind) & 0x7FFFFFFFu} << 32 | uint64_t{colourAll ? 1u : 0u} << 63;
}

// The common walk of the fittings: every note of p with the chord and scale in force at its harmony position
// and its current pitch; describe(note, pitch, chord, scale) writes the new description (a template, as it
// runs once per note of a whole imported track). False when a note met no chord.
// knownKind >= 0: describe is the encoding of that kind alone, a function of what the keys above hold, so a
// note that reads the same as one fitted before under the same chord takes its result.
template <typename Describe>
bool FitEachNote(Track& track, PhraseInstance& p, FittedChords& chords, const Describe& describe,
                 int32_t knownKind = -1)
{
    Song* song = track.GetSong();
    if (song == nullptr) return false;
    MarkAnticipatingNotes(p);
    const bool ownGuitarVoicing = pitch_resolution::TrackUsesOwnGuitarVoicing(&track);
    SongFragment* fragment = nullptr;
    // The chord as the notes use it, resolved once for each fragment: the pitch calculation and the
    // description only read it.
    BasicChord* chord = nullptr;
    FittedChords::Fitted* fitted = nullptr;
    const bool colourAll = pitch_resolution::ColourAllNotes();
    const int64_t transposition =
        static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(p.transpose_mode)) << 32 |
                             static_cast<uint32_t>(p.transpose_amount));
    // The scale in force, with the chord looked up again only when the notes reach another fragment.
    const Scale* scale = nullptr;
    size_t cursor = 0;
    for (PhraseNoteEvent& note : p.definition.notes.events)
    {
        if (note.IsDeleted()) continue;
        const int64_t position = int64_t{p.start} + note.start - note.start_offset;
        if (fragment == nullptr || position < fragment->start ||
            position >= int64_t{fragment->start} + fragment->length)
        {
            if (position < INT32_MIN || position > INT32_MAX) continue;
            // Notes come in start order: the next fragment is searched from the one they leave.
            const FittedChords::Innermost next =
                chords.InnermostAt(*song, static_cast<int32_t>(position), fragment, ownGuitarVoicing, cursor);
            fragment = next.fragment;
            if (fragment == nullptr) continue;
            const FittedChords::AtFragment& at = *next.at;
            if (at.inForce == nullptr || at.scale == nullptr) return false;
            scale = at.scale;
            fitted = at.fitted;
            chord = &fitted->chord;
        }
        FittedChords::FittedNote* known = nullptr;
        uint64_t description = 0, context = 0;
        if (knownKind >= 0)
        {
            description = FitDescriptionKey(note);
            context = FitContextKey(note, knownKind, colourAll);
            known = &(*fitted->notes)[static_cast<uint8_t>(note.note_index) & 127];
            if (known->used && known->description == description && known->context == context &&
                known->transposition == transposition)
            {
                note.flags = known->flags;
                note.note_index = known->noteIndex;
                note.steps = known->steps;
                note.semi = known->semi;
                note.oct = known->oct;
                note.note_class = known->noteClass;
                note.class_index = known->classIndex;
                note.label_number = known->labelNumber;
                note.label_accidental = known->labelAccidental;
                note.note_rendered = note.note_fixed = known->rendered;
                continue;
            }
        }
        const int pitch =
            note.CalculatePitch(chord, scale, true, false, p.transpose_mode, p.transpose_amount, false);
        note.note_rendered = static_cast<int16_t>(pitch);
        const uint32_t kept = note.flags & kFitKeptFlags;
        describe(note, pitch, *chord, *scale);
        note.flags = (note.flags & ~kFitKeptFlags) | kept | PhraseNoteEvent::kFixedPitch;
        note.note_fixed = note.note_rendered;
        if (known != nullptr)
            *known = {description,       context,
                      transposition,     true,
                      note.flags,        note.note_rendered,
                      note.note_index,   note.steps,
                      note.semi,         note.oct,
                      note.note_class,   note.class_index,
                      note.label_number, note.label_accidental};
    }
    return true;
}

void FinishFitting(Track& track, PhraseInstance& p)
{
    p.transpose_amount = 0;
    p.transpose_mode = PhraseInstance::kTransposePhrase;
    track.MarkAllDirty(true);
}
} // namespace

void Track::FitPhraseToChords(int32_t kind, PhraseInstance* p)
{
    FittedChords chords;
    ::FitPhraseToChords(*this, kind, p, chords);
}

void FitPhraseToChords(Track& track, int32_t kind, PhraseInstance* p, FittedChords& chords)
{
    if (p == nullptr || p->definition.IsGenerated()) return;
    const bool complete = FitEachNote(
        track, *p, chords,
        [kind](PhraseNoteEvent& note, int pitch, const BasicChord& chord, const Scale& scale)
        {
            // The walk hands over the chord resolved against the scale: the chord kinds encode
            // against it as it stands, instead of resolving a copy of it again for every note.
            if (kind >= pitch_encoding::kChordToneSemitone && kind <= pitch_encoding::kChordRelativeAlt)
                EncodePitchInChord(kind, pitch, &scale, &chord, &note.flags, &note.note_index, &note.steps,
                                   &note.semi, &note.oct);
            else
                PhraseNoteEvent::EncodePitch(kind, pitch, &scale, &chord, &note.flags, &note.note_index,
                                             &note.steps, &note.semi, &note.oct);
        },
        kind);
    if (complete) FinishFitting(track, *p);
}

void FitPhraseToNearestScaleOrChordNotes(Track& track, int32_t kind, PhraseInstance* p)
{
    if (p == nullptr || p->definition.IsGenerated()) return;
    FittedChords chords;
    const bool complete = FitEachNote(
        track, *p, chords,
        [kind](PhraseNoteEvent& note, int pitch, const BasicChord& chord, const Scale& scale)
        {
            int target = pitch;
            if (pitch >= 0 && pitch <= 127 && kind != pitch_encoding::kAbsolute)
            {
                int8_t scaleOffset = 0;
                int8_t octave = 0;
                scale.FindNearestDegree(pitch, &scaleOffset, &octave);
                int8_t chordOffset = 0;
                const bool haveChordTone = chord.FindNearestChordTone(pitch, &chordOffset, &octave) >= 0;
                if (haveChordTone && std::abs(chordOffset) <= std::abs(scaleOffset))
                    target = pitch - chordOffset;
                else
                    target = pitch - scaleOffset;
                target = std::clamp(target, 0, 127);
            }
            if (kind >= pitch_encoding::kChordToneSemitone && kind <= pitch_encoding::kChordRelativeAlt)
                EncodePitchInChord(kind, target, &scale, &chord, &note.flags, &note.note_index, &note.steps,
                                   &note.semi, &note.oct);
            else
                PhraseNoteEvent::EncodePitch(kind, target, &scale, &chord, &note.flags, &note.note_index,
                                             &note.steps, &note.semi, &note.oct);
            note.note_rendered = static_cast<int16_t>(target);
        });
    if (complete) FinishFitting(track, *p);
}

void Track::ApplyPhraseChords(int32_t kind, PhraseInstance* p, int32_t option)
{
    if (p == nullptr || song == nullptr) return;
    // The signature in force at the phrase: the first valid one up from the deepest fragment there.
    TimeSignature signature;
    song->UpdateStructure();
    for (const SongFragment* node = song->GetFragmentAtClamped(p->start, -1); node != nullptr;
         node = node->parent)
    {
        if (node->signature.IsValid())
        {
            signature = node->signature;
            break;
        }
    }
    if (!signature.IsValid()) signature = external_time::DefaultSignature();
    if (!signature.IsValid()) signature = TimeSignature::FourFour();
    const int32_t beat = (p->start / signature.TicksPerBeat()) % signature.numerator;

    TObjectList<BasicChord*> chords;
    DetectChordProgression(*p, static_cast<uint32_t>(signature.denominator) * 256 + signature.numerator, beat,
                           GetChordLibrary(), &chords, option);

    song->AssignPhrasesToFragments();
    const int32_t origin = QuantizeTicksDown(p->start, kFitQuarter);
    for (BasicChord* chord : chords)
    {
        if (chord->length <= 0) continue;
        auto* slot = new SongFragment;
        slot->chord.Assign(*chord, false);
        slot->length = chord->length;
        slot->level = 3;
        slot->signature = TimeSignature(0, 0);
        slot->tempo = -1.0f;
        if (!song->InsertFragmentAt(origin + chord->start, slot)) delete slot;
    }
    song->InvalidateAll();
    song->ApplyStructureToTracks();
    FitPhraseToChords(kind, p);
}
