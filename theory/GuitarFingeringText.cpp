#include "theory/GuitarFingering.h"

#include "framework/PString.h"

#include <array>
#include <string_view>

namespace
{

struct FlagText
{
    guitar_error_t mask;
    std::string_view text;
};

constexpr std::array<FlagText, 4> kFlagTexts = {{
    {kGuitarTransposedUpForTuning, "Some notes were too low for the tuning (notes were transposed up)"},
    {kGuitarTransposedUpForFromFret,
     "Some notes were too low for the 'from fret' option (notes were transposed up). "
     "Decrease the 'from fret' setting."},
    {kGuitarTransposedDownForTuning, "Some notes were too high for the tuning (notes were transposed down)"},
    {kGuitarTransposedDownForToFret,
     "Some notes were too high for the 'to fret' option (notes were transposed "
     "down). Increase the 'to fret' setting."},
}};

} // namespace

PString GetGuitarErrorText(guitar_error_t error)
{
    switch (error)
    {
    case kGuitarFingeringFound:
        return PString();
    case kGuitarConstraintsRelaxed:
        return PString("The guitar notes/chord is found, but the constraints are not met");
    case kGuitarTooManyNotes:
        return PString("Too many chord notes");
    case kGuitarNoFingering:
        return PString("No fingering found for these constraints!");
    default:
        break;
    }
    PString text;
    for (const FlagText& flag : kFlagTexts)
        if ((error & flag.mask) == flag.mask)
            text.Append(flag.text.data(), static_cast<int>(flag.text.size()));
    return text;
}

PString GetFingeringText(const guitar_fingering& fingering)
{
    const int used = fingering.Used();
    if (used == 0) return PString("X X X X X X");
    PString text;
    for (int i = 0; i < used; ++i)
    {
        const int fret = fingering.positions[i].fret;
        if (fret > 0)
            text += PString::Format("%d ", fret);
        else
            text += fret == 0 ? "O " : "X ";
    }
    return text;
}
