/*
 * Turns an absolute pitch into a note's stored description: a flags word plus index, scale steps,
 * semitones and octaves, measured from a scale degree, a bass or a chord tone. Both entry points
 * clamp the pitch, choose a helper by the requested type and write the resulting Description
 * through Store. A scale kind without a scale, or a chord or bass kind without a chord, falls back
 * to the plain pitch. The entry points differ in their chord: EncodePitch resolves a copy of its
 * own, while EncodePitchInChord uses the voiced notes it is handed.
 */
#include "model/phrase/PhraseNoteEvent.h"

#include "model/phrase/PitchResolution.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>

using namespace pitch_resolution;

namespace
{
// Pitches far outside MIDI would overflow the byte-sized octave counts; nothing musical lies out there.
constexpr int kEncodablePitchLimit = 1000;

struct Description
{
    uint32_t flags = PhraseNoteEvent::kAbsolute;
    int noteIndex = 0;
    int steps = 0;
    int semi = 0;
    int oct = 0;
};

// Saturates instead of wrapping: a plain cast would turn 130 into -126, this gives 127.
int8_t ToByte(int value)
{
    return static_cast<int8_t>(std::clamp(value, -128, 127));
}

// Each output is optional: a null pointer skips that part and the others are still written.
void Store(const Description& d, uint32_t* flags, int8_t* noteIndex, int8_t* steps, int8_t* semi, int8_t* oct)
{
    if (flags != nullptr) *flags = d.flags;
    if (noteIndex != nullptr) *noteIndex = ToByte(d.noteIndex);
    if (steps != nullptr) *steps = ToByte(d.steps);
    if (semi != nullptr) *semi = ToByte(d.semi);
    if (oct != nullptr) *oct = ToByte(d.oct);
}

Description Absolute(int pitch)
{
    Description d;
    d.noteIndex = pitch;
    return d;
}

bool IsScaleNote(const Scale* scale, int pitch)
{
    return scale != nullptr && scale->ContainsNote(pitch);
}

Description ScaleRelative(int pitch, const Scale& scale)
{
    int8_t offset = 0;
    int8_t octave = 0;
    const int degree = scale.FindNearestDegree(pitch, &offset, &octave);
    // A negative degree cannot serve as an index, so the pitch itself is stored.
    if (degree < 0) return Absolute(pitch);
    Description d;
    d.flags = PhraseNoteEvent::kScaleDegreeSemi;
    d.noteIndex = degree;
    d.semi = offset;
    d.oct = octave;
    return d;
}

Description BassRelative(bool semitoneOffset, int pitch, const Scale* scale, const BasicChord& chord)
{
    const int bass = chord.GetBassPitch(scale);
    // The bass's octave at or below the pitch, then the nearer of it and the one above (offset -6 … 5).
    const int difference = pitch - bass;
    // Division truncates toward zero, so a negative difference is rounded down by hand. A pitch 2
    // below the bass gives o = -1 and d = 10, which the step below turns into o = 0 and d = -2.
    int o = difference >= 0 ? difference / 12 : -((-difference + 11) / 12);
    int d = difference - 12 * o;
    if (d >= 6)
    {
        ++o;
        d -= 12;
    }
    Description result;
    // A null scale fails IsScaleNote and ends here, so the code below can dereference scale.
    if (semitoneOffset || !IsScaleNote(scale, pitch))
    {
        result.flags = PhraseNoteEvent::kBassSemi;
        result.semi = d;
        result.oct = o;
        return result;
    }
    result.flags = PhraseNoteEvent::kBassSteps;
    result.oct = o;
    result.steps = CountScaleSteps(*scale, bass + 12 * o, pitch);
    return result;
}

Description ChordRelative(bool semitoneOffset, int pitch, const Scale* scale, const BasicChord& resolved)
{
    Description d;
    // The index found below subscripts voicedNotes, so a chord without notes leaves early,
    // described as the bass with zero offsets whatever the pitch.
    if (resolved.voicedNotes.IsEmpty())
    {
        d.flags = PhraseNoteEvent::kBassSemi;
        return d;
    }
    int8_t offset = 0;
    int8_t octave = 0;
    const int index = resolved.FindNearestChordTone(pitch, &offset, &octave);
    d.noteIndex = index;
    d.oct = octave;
    if (semitoneOffset || !IsScaleNote(scale, pitch))
    {
        d.flags = PhraseNoteEvent::kChordToneSemi;
        d.semi = offset;
        return d;
    }
    d.flags = PhraseNoteEvent::kChordToneSteps;
    // Counted from the chord tone already moved by octave; otherwise the octave would enter both
    // steps and oct.
    d.steps = CountScaleSteps(*scale, resolved.voicedNotes[index] + 12 * octave, pitch);
    return d;
}

// The kinds both encoders share; chordResolved is the chord whose voiced notes the chord kinds use.
Description EncodeCommon(int type, int pitch, const Scale* scale, const BasicChord* chordResolved)
{
    using namespace pitch_encoding;
    if (type == kScaleRelative && scale != nullptr) return ScaleRelative(pitch, *scale);
    if (chordResolved != nullptr)
    {
        if (type == kChordToneSemitone) return ChordRelative(true, pitch, scale, *chordResolved);
        if (type == kChordRelative || type == kChordRelativeAlt)
            return ChordRelative(false, pitch, scale, *chordResolved);
    }
    return Absolute(pitch);
}
} // namespace

void PhraseNoteEvent::EncodePitch(int type, int pitch, const Scale* scale, const BasicChord* chord,
                                  uint32_t* flags, int8_t* noteIndex, int8_t* steps, int8_t* semi,
                                  int8_t* oct)
{
    using namespace pitch_encoding;
    pitch = std::clamp(pitch, -kEncodablePitchLimit, kEncodablePitchLimit);
    Description d;
    if ((type == kBassRelative || type == kBassSemitone) && chord != nullptr)
    {
        d = BassRelative(type == kBassSemitone, pitch, scale, *chord);
    }
    else if (type >= kChordToneSemitone && type <= kChordRelativeAlt && chord != nullptr)
    {
        // The chord kinds read voicedNotes, so these are worked out first, on a copy that leaves
        // the caller's chord as it was.
        BasicChord resolved(*chord);
        resolved.CalculateNotes(scale);
        d = EncodeCommon(type, pitch, scale, &resolved);
    }
    else
    {
        d = EncodeCommon(type, pitch, scale, nullptr);
    }
    Store(d, flags, noteIndex, steps, semi, oct);
}

// The chord's voiced notes must be filled in beforehand, as nothing here calls CalculateNotes.
void EncodePitchInChord(int type, int pitch, const Scale* scale, const BasicChord* chord, uint32_t* flags,
                        int8_t* noteIndex, int8_t* steps, int8_t* semi, int8_t* oct)
{
    using namespace pitch_encoding;
    pitch = std::clamp(pitch, -kEncodablePitchLimit, kEncodablePitchLimit);
    // Even kBassSemitone becomes kChordRelative, so a pitch in the scale is then described in
    // scale steps.
    if (type == kBassRelative || type == kBassSemitone) type = kChordRelative;
    Store(EncodeCommon(type, pitch, scale, chord), flags, noteIndex, steps, semi, oct);
}
