#include "theory/BasicChord.h"

#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/TheorySettings.h"

#include <array>
#include <string_view>

namespace
{

constexpr std::array<const char*, 12> kLowerNumerals = {"i",   "ii",   "iii", "iv", "v",  "vi",
                                                        "vii", "viii", "ix",  "x",  "xi", "xii"};
constexpr std::array<const char*, 12> kUpperNumerals = {"I",   "II",   "III", "IV", "V",  "VI",
                                                        "VII", "VIII", "IX",  "X",  "XI", "XII"};
constexpr std::array<const char*, 12> kMajorFunctions = {"T",   "Sp",    "Dp",  "S",  "D",   "Tp",
                                                         "D/7", "!VIII", "!IX", "!X", "!XI", "!XII"};
constexpr std::array<const char*, 12> kMinorFunctions = {"T",   "sP",    "dP",  "S",  "D",   "tP",
                                                         "D/7", "!VIII", "!IX", "!X", "!XI", "!XII"};

const char* PlainAccidental(int alteration)
{
    switch (alteration)
    {
    case -2:
        return "bb";
    case -1:
        return "b";
    case 1:
        return "#";
    case 2:
        return "##";
    default:
        return "";
    }
}

size_t NumeralIndex(int degree)
{
    return static_cast<size_t>(PitchClassOf(degree));
}

bool IsNumeralStyle(uint32_t style)
{
    return style == 1 || style == 2 || style == 3 || style == 15;
}

PString LetterWithOctave(int pitchClass, int octave, const Scale* scale)
{
    if (octave >= 0) return GetNoteName(12 * octave + pitchClass, true, scale, false);
    return GetNoteName(pitchClass, false, scale, false);
}

void UpdateStatusBits(BasicChord& chord, const Scale& scale, bool functional)
{
    auto setBit = [&chord](int32_t bit, bool on)
    { chord.status = on ? (chord.status | bit) : (chord.status & ~bit); };
    setBit(1, !scale.ContainsChord(chord));
    setBit(4, scale.intervals.Count() != 7);
    if (functional) setBit(8, scale.GetTonality() == -1);
}

} // namespace

PString BasicChord::GetName(uint32_t styleCode, const Scale* scale)
{
    if (intervals.IsEmpty()) return PString(name.String(), name.Length());
    const uint32_t style = styleCode & 0xF;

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

    PString text;
    const bool degree = degreeMode != 0 && scale != nullptr;
    if (degree)
    {
        switch (style)
        {
        case 0:
            text = LetterWithOctave(scale->GetPitchClassOfDegree(root, rootAlteration), octave, scale);
            break;
        case 1:
        case 15:
            text = PlainAccidental(rootAlteration);
            text += kUpperNumerals[NumeralIndex(root)];
            break;
        case 2:
        {
            UpdateStatusBits(*this, *scale, false);
            const int triad = GetTriadKind();
            const bool upper = triad == kTriadMajor || triad == kTriadAugmented;
            text = (upper ? kUpperNumerals : kLowerNumerals)[NumeralIndex(root)];
            break;
        }
        case 3:
            UpdateStatusBits(*this, *scale, true);
            text = (scale->GetTonality() == 1 ? kMinorFunctions : kMajorFunctions)[NumeralIndex(root)];
            break;
        default:
            break;
        }
        if (IsNumeralStyle(style) && (styleCode & 0x400) != 0 && octave >= 0)
            text += PString::Format("%d", octave + ReadTheorySetting(TheorySettings::kBaseOctave));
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
            text += kUpperNumerals[NumeralIndex(bass)];
        }
        else if (style == 2 || style == 3)
            text += kUpperNumerals[NumeralIndex(bass)];
    }

    if (voicingTable[0] != 0 || !voicingPattern.IsEmpty())
    {
        const PString voicing = VoicingNameText();
        const std::string_view view = voicing.View();
        const std::string_view patternName = view.substr(0, view.find('@'));
        text += " [";
        text += PString(patternName.data(), static_cast<int>(patternName.size()));
        text += "]";
    }
    return text;
}
