#include "theory/BasicChord.h"

#include "theory/ChordNameParts.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/TheorySettings.h"

using namespace chord_name_parts;

namespace
{

bool IsNumeralStyle(uint32_t style)
{
    return style == 1 || style == 2 || style == 3 || style == 15;
}

PString LetterWithOctave(int pitchClass, int octave, const Scale* scale)
{
    if (octave >= 0) return GetNoteName(12 * octave + pitchClass, true, scale, false);
    return GetNoteName(pitchClass, false, scale, false);
}

} // namespace

PString BasicChord::GetName(uint32_t styleCode, const Scale* scale)
{
    if (intervals.IsEmpty()) return PString(name.String(), name.Length());
    uint32_t style = styleCode & 0xF;

    if (degreeMode == 0 && style != 0 && style != 15 && scale != nullptr)
    {
        BasicChord degrees(*this);
        const ScaleDegree& rootEntry = scale->DegreeTable()[static_cast<size_t>(PitchClassOf(root))];
        if (rootEntry.degree >= 0)
        {
            degrees.root = rootEntry.degree;
            degrees.rootAlteration = rootEntry.alteration;
            if (bass >= 0)
            {
                const ScaleDegree& bassEntry = scale->DegreeTable()[static_cast<size_t>(PitchClassOf(bass))];
                degrees.bass = bassEntry.degree;
                degrees.bassAlteration = bassEntry.alteration;
            }
            degrees.degreeMode = 1;
            return degrees.GetName((styleCode & ~0xFu) | 1u, scale);
        }
        // A root without a degree in the scale keeps its letter.
    }

    const bool degree = degreeMode != 0;
    // Letters and the status bits need the scale; without one a degree chord still has its numeral.
    if (degree && scale == nullptr && (style == 0 || style == 2 || style == 3)) style = 1;

    PString text;
    if (degree)
    {
        switch (style)
        {
        case 0:
            text = LetterWithOctave(
                scale->GetPitchClassOfDegree(root, rootAlteration) + LeadingToneRaise(scale), octave, scale);
            break;
        case 1:
        case 15:
            text = PlainAccidental(rootAlteration);
            text += UpperNumeral(root);
            break;
        case 2:
            UpdateStatusBits(*this, *scale, false);
            text = CasedNumeral(root, GetTriadKind());
            break;
        case 3:
            UpdateStatusBits(*this, *scale, true);
            text = FunctionalSymbol(root, scale->GetTonality() == 1);
            break;
        default:
            break;
        }
        if (IsNumeralStyle(style) && (styleCode & 0x400) != 0 && octave >= 0)
            text += PString::Format("%d", octave + ReadTheorySetting(theory_settings::kBaseOctave));
    }
    else
        text = LetterWithOctave(PitchClassOf(root), octave, scale);

    const bool rootless = degree && style >= 4 && style <= 14;
    if (!rootless) text += " ";
    text += name;

    if (bass >= 0)
    {
        text += "/";
        if (!degree)
            text += GetNoteName(bass, false, scale, false);
        else if (style == 0)
            text += GetNoteName(scale->GetPitchClassOfDegree(bass, bassAlteration), false, scale, false);
        else if (style == 1 || style == 15)
        {
            text += PlainAccidental(bassAlteration);
            text += UpperNumeral(bass);
        }
        else if (style == 2 || style == 3)
            text += UpperNumeral(bass);
    }

    if (voicingTable[0] != 0 || !voicingPattern.IsEmpty())
    {
        text += " [";
        text += VoicingPatternName(VoicingNameText());
        text += "]";
    }
    return text;
}
