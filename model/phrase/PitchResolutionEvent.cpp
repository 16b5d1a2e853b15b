/*
 * Resolves a single note's stored description back into a pitch and labels it against the chord
 * and scale. CalculatePitch finds a base pitch by the note's kind, then applies scale steps,
 * semitones, optional snapping and octaves in that order. The helpers in pitch_resolution do the
 * arithmetic and take the harmony as arguments, so a batch resolution can pass notes it has
 * already transposed. CalculatePitch returns the pitch without storing it in note_rendered, but it
 * does change the note's flags and classification fields.
 */
#include "model/phrase/PhraseNoteEvent.h"

#include "model/phrase/PitchResolution.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "theory/BasicChord.h"
#include "theory/IntervalLabel.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>

namespace pitch_resolution
{
// Needs at least one note, in ascending order: it divides by the count and takes the last minus
// the first as the span.
int ChordTonePitch(int i, uint32_t flags, std::span<const int16_t> notes, bool renderMissing, bool batch,
                   bool* extended)
{
    const int n = static_cast<int>(notes.size());
    const bool missing = (flags & PhraseNoteEvent::kNonExistent) != 0;
    // A missing note rendered an octave on is lifted once more when the chord spans an octave itself, so it
    // does not land inside the chord.
    const int spanLift = notes[static_cast<size_t>(n - 1)] - notes[0] >= 12 ? 12 : 0;
    auto note = [&](int index) { return static_cast<int>(notes[static_cast<size_t>(index)]); };

    if (i >= 0)
    {
        if (i < n) return note(i);
        // Past the top, the index wraps and gains an octave per lap: with 60, 64, 67, index 4
        // gives 12 + 64 = 76.
        const int wrapped = 12 * (i / n) + note(i % n);
        if (!missing) return wrapped;
        if (!renderMissing) return kSilent;
        *extended = true;
        return wrapped + spanLift;
    }
    if ((flags & PhraseNoteEvent::kFromTop) != 0)
    {
        // Index -1 is the top note here. With 60, 64, 67, index -4 runs off the bottom and gives
        // 67 - 12 = 55.
        const int c = i + n;
        if (c >= 0) return note(c);
        const int below = 12 * ((c + 1) / n) - 12 + note(TruncMod(i + 101 * n, n));
        if (!batch || !missing) return below;
        if (!renderMissing) return kSilent;
        *extended = true;
        return below + spanLift;
    }
    // Without kFromTop, -1 is already the top note an octave down, 55 in the same chord. Adding a
    // multiple of n makes the dividend positive without changing the remainder.
    return 12 * ((i + 1) / n) - 12 + note(TruncMod(i + 100 * n, n));
}

// Degree 0 is root + 60. Only degrees past the top look at kNonExistent; negative ones get a pitch
// either way.
int ScaleDegreePitch(int g, uint32_t flags, int root, std::span<const int16_t> intervals, bool renderMissing,
                     bool* extended)
{
    const int m = static_cast<int>(intervals.size());
    if (m == 0) return kSilent;
    auto interval = [&](int index) { return static_cast<int>(intervals[static_cast<size_t>(index)]); };

    if (g >= 0)
    {
        if (g < m) return root + 60 + interval(g);
        if ((flags & PhraseNoteEvent::kNonExistent) != 0)
        {
            if (!renderMissing) return kSilent;
            *extended = true;
        }
        // In a seven-note major scale, degree 8 gives root + 60 + 12 + 2.
        return root + 60 + 12 * (g / m) + interval(g % m);
    }
    if ((flags & PhraseNoteEvent::kFromTop) != 0)
    {
        const int c = g + m;
        if (c >= 0) return root + 60 + interval(c);
        return root + 48 + 12 * ((c + 1) / m) + interval(TruncMod(g + 101 * m, m));
    }
    return root + 48 + 12 * ((g + 1) / m) + interval(TruncMod(g + 100 * m, m));
}

int WalkScaleSteps(int pitch, int steps, const Scale& scale)
{
    // An empty scale contains no pitch to stop at, so the loop below would not end.
    if (steps == 0 || scale.intervals.IsEmpty()) return pitch;
    const int direction = steps > 0 ? 1 : -1;
    for (int s = 0; s != steps; s += direction)
    {
        do
            pitch += direction;
        while (!scale.ContainsNote(pitch));
    }
    return pitch;
}

int SnapToScale(int pitch, uint32_t flags, const Scale& scale)
{
    if (scale.intervals.IsEmpty() || scale.ContainsNote(pitch)) return pitch;
    const int s = PitchClassOf(pitch);
    // Distances stay inside the octave: B does not reach up to C.
    int up = 100;
    // 100 marks a side without a scale note. With C, D, E, G, A, a B has nothing above it in the
    // octave and drops two semitones to A.
    int down = 100;
    for (int16_t interval : scale.intervals)
    {
        const int t = PitchClassOf(scale.root + interval);
        if (t > s) up = std::min(up, t - s);
        if (t < s) down = std::min(down, s - t);
    }
    if (up < down) return pitch + up;
    if (down < up) return pitch - down;
    // Equal distances: in C major, 66 goes to 65, or to 67 with kSnapTieBreak.
    return (flags & PhraseNoteEvent::kSnapTieBreak) != 0 ? pitch + up : pitch - down;
}

bool ColourAllNotes()
{
    return ReadPhraseSetting(phrase_settings::kColorChordNotes) == phrase_settings::kColorAllNotes;
}

// The first matching case wins: a chord note, then any note when all are coloured, then the scale.
// With no match and no scale, the note keeps its earlier classification.
void Classify(PhraseNoteEvent& note, const BasicChord* chord, const Scale* scale, int pitch,
              bool colourAllNotes)
{
    const int s = PitchClassOf(pitch);
    auto setLabel = [&](int semitones)
    {
        char accidental = 0;
        note.label_number = static_cast<int8_t>(IntervalToDegree(semitones, &accidental));
        note.label_accidental = static_cast<int8_t>(accidental);
    };

    if (chord != nullptr && (note.flags & (PhraseNoteEvent::kChordTone | PhraseNoteEvent::kAbsolute)) != 0 &&
        std::any_of(chord->voicedNotes.begin(), chord->voicedNotes.end(),
                    [&](int16_t voiced) { return PitchClassOf(voiced) == s; }))
    {
        note.note_class = PhraseNoteEvent::kChordNote;
        const auto& base = chord->notes;
        int j = 0;
        while (j < base.Count() && PitchClassOf(base[j]) != s)
            ++j;
        // The class may occur among the voiced notes but not in chord->notes; the index and label
        // then keep their previous values.
        if (j == base.Count()) return;
        note.class_index = static_cast<int8_t>(j);
        int distance = base[j] - base[0];
        // Distances up to 21 semitones keep their compound degree; larger ones fold into one
        // octave, so 26 becomes 2.
        if (distance > 21) distance %= 12;
        setLabel(distance);
        return;
    }
    if (colourAllNotes && chord != nullptr && !chord->notes.IsEmpty())
    {
        setLabel(pitch - chord->notes[0]);
        note.note_class = PhraseNoteEvent::kChordNote;
        return;
    }
    if (scale == nullptr) return;
    // Scale notes are labelled by their degree (1 the root) and the alteration the scale's degree table
    // gives; a class without a degree nearby gets 0.
    const ScaleDegree& entry = scale->DegreeTable()[static_cast<size_t>(s)];
    note.label_number = static_cast<int8_t>(entry.degree + 1);
    note.label_accidental = entry.alteration;
    note.note_class = PhraseNoteEvent::kOutOfScaleNote;
    // Provisional: the loop below replaces this low byte of the pitch with the interval's index
    // when the note is in the scale.
    note.class_index = static_cast<int8_t>(pitch & 0xFF);
    for (int i = 0; i < scale->intervals.Count(); ++i)
        if (PitchClassOf(scale->root + scale->intervals[i]) == s)
        {
            note.note_class = PhraseNoteEvent::kScaleNote;
            note.class_index = static_cast<int8_t>(i);
            break;
        }
}
} // namespace pitch_resolution

using namespace pitch_resolution;

void PhraseNoteEvent::ClassifyPitch(const BasicChord* chord, const Scale* scale)
{
    Classify(*this, chord, scale, note_rendered, ColourAllNotes());
}

void PhraseNoteEvent::ClassifyPitch(const BasicChord* chord, const Scale* scale, int pitch)
{
    Classify(*this, chord, scale, pitch, ColourAllNotes());
}

int16_t PhraseNoteEvent::CalculatePitch(BasicChord* chord, const Scale* scale, bool applyTranspose,
                                        bool renderMissing, int mode, int amount, bool recalcChord)
{
    if (chord == nullptr || scale == nullptr) return kSilentPitch;
    // This updates the caller's chord. With recalcChord false, voicedNotes must already be filled
    // in.
    if (recalcChord) chord->CalculateNotes(scale);
    const int n = chord->voicedNotes.Count();
    if (n == 0) return kSilentPitch;

    // Transposition works on this copy, so chord->voicedNotes stays untransposed. Sorting
    // afterwards restores the ascending order ChordTonePitch counts on.
    std::array<int16_t, kChordMaxVoicedNotes> notes{};
    std::copy(chord->voicedNotes.begin(), chord->voicedNotes.end(), notes.begin());
    if (applyTranspose)
    {
        TransposeChordNotes(mode, amount, n, notes.data(), false);
        std::sort(notes.begin(), notes.begin() + n);
    }
    const std::span<const int16_t> voiced(notes.data(), static_cast<size_t>(n));

    // Cleared first so that a mark from an earlier resolution does not survive, even when the note
    // ends up silent.
    flags &= ~kExtended;
    bool extended = false;
    int p = kSilent;
    switch (KindOf(flags))
    {
    case NoteKind::kChordTone:
        p = ChordTonePitch(note_index, flags, voiced, renderMissing, false, &extended);
        break;
    case NoteKind::kSemitone:
        p = note_index;
        break;
    case NoteKind::kBass:
    {
        int16_t bass = static_cast<int16_t>(chord->GetBassPitch(scale));
        if (applyTranspose) TransposeChordNotes(mode, amount, 1, &bass, false);
        p = bass;
        break;
    }
    case NoteKind::kAbsolute:
        p = note_index;
        if (applyTranspose && (flags & kLocked) == 0) p += ClampAmount(amount);
        break;
    case NoteKind::kScaleDegree:
    {
        // Here the degree is transposed and the scale's intervals stay as they are; the result may
        // lie outside the scale's size, which ScaleDegreePitch wraps.
        const int degree =
            applyTranspose ? TransposeScaleDegree(note_index, scale, mode, amount) : note_index;
        p = ScaleDegreePitch(degree, flags, scale->root, scale->intervals.Items(), renderMissing, &extended);
        break;
    }
    // Without a kind there is no base pitch, so p stays kSilent and the offsets are not applied.
    case NoteKind::kNone:
        break;
    }
    if (p == kSilent) return kSilentPitch;
    if (extended) flags |= kExtended;

    // Steps come before semitones because a walk lands on scale notes. In C major, 60 with one
    // step and one semitone gives 62, then 63; the other order would end on 62.
    p = WalkScaleSteps(p, steps, *scale);
    p += semi;
    // The label describes the pitch before snapping and before the octave shift.
    ClassifyPitch(chord, scale, p);
    if ((flags & kSnapToScale) != 0) p = SnapToScale(p, flags, *scale);
    p += 12 * oct;
    return static_cast<int16_t>(p);
}
