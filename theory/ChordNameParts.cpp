#include "theory/ChordNameParts.h"

#include "theory/BasicChord.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include <array>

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

size_t Index(int degree)
{
    return static_cast<size_t>(PitchClassOf(degree));
}

} // namespace

namespace chord_name_parts
{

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

const char* UpperNumeral(int degree)
{
    return kUpperNumerals[Index(degree)];
}

const char* LowerNumeral(int degree)
{
    return kLowerNumerals[Index(degree)];
}

const char* CasedNumeral(int degree, int triadKind)
{
    const bool upper = triadKind == kTriadMajor || triadKind == kTriadAugmented;
    return upper ? UpperNumeral(degree) : LowerNumeral(degree);
}

const char* FunctionalSymbol(int degree, bool minorKey)
{
    return (minorKey ? kMinorFunctions : kMajorFunctions)[Index(degree)];
}

std::string_view FirstShortName(const BasicChord& chord)
{
    const std::string_view list = chord.shortNames.View();
    return list.substr(0, list.find(','));
}

void UpdateStatusBits(BasicChord& chord, const Scale& scale, bool functional)
{
    auto setBit = [&chord](int32_t bit, bool on)
    { chord.status = on ? (chord.status | bit) : (chord.status & ~bit); };
    setBit(1, !scale.ContainsChord(chord));
    setBit(4, scale.intervals.Count() != 7);
    if (functional) setBit(8, scale.GetTonality() == -1);
}

PString VoicingPatternName(const PString& pattern)
{
    const std::string_view view = pattern.View();
    const std::string_view name = view.substr(0, view.find('@'));
    return PString(name.data(), static_cast<int>(name.size()));
}

} // namespace chord_name_parts
