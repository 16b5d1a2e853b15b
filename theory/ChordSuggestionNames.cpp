/*
 * Makes converted copies of chords and turns them into text, so that a chord can be named without
 * being altered.
 */
#include "theory/ChordSuggestionNames.h"

#include "theory/PitchClass.h"
#include "theory/Scale.h"

namespace suggestion
{
BasicChord DegreeCopy(const BasicChord& chord, const Scale* scale)
{
    BasicChord copy(chord);
    // A root that is already a degree must not be converted again as if it were a pitch class.
    if (copy.degreeMode == 0) copy.ConvertToScaleDegree(scale);
    return copy;
}

BasicChord AbsoluteCopy(const BasicChord& chord, const Scale* scale)
{
    BasicChord copy(chord);
    if (copy.degreeMode != 0) copy.ResolveScaleDegree(scale, false);
    return copy;
}

bool InScale(const char* text, const Scale* scale)
{
    return scale != nullptr && scale->ContainsChord(BasicChord(text));
}

PString Symbol(const BasicChord& chord, int style, const Scale* scale)
{
    // Any style other than 1 gets a pitch-class root.
    BasicChord shown = style == 1 ? DegreeCopy(chord, scale) : AbsoluteCopy(chord, scale);
    return shown.GetDisplayNamePlain(static_cast<uint32_t>(style), scale, true, false);
}

PString DegreeName(const BasicChord& chord, const Scale* scale)
{
    return Symbol(chord, 1, scale);
}

const char* SharpName(int pitchClass)
{
    // Wrapped before indexing, so 14 reads entry 2.
    return kSharpNoteNames[static_cast<size_t>(PitchClassOf(pitchClass))];
}

} // namespace suggestion
