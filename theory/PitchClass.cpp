#include "theory/PitchClass.h"

#include "theory/Scale.h"
#include "theory/ScaleNameLists.h"
#include "theory/TheorySettings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

const std::array<const char*, 12>& ChooseNames(const Scale* scale, bool symbolsAllowed,
                                               bool flatsWithoutScale)
{
    const bool unicode = symbolsAllowed && ReadTheorySetting(theory_settings::kUseUnicodeAccidentals) != 0;
    bool flats = false;
    switch (static_cast<ChordNotation>(ReadTheorySetting(theory_settings::kChordNotation)))
    {
    case ChordNotation::SharpsOnly:
        flats = false;
        break;
    case ChordNotation::FlatsOnly:
        flats = true;
        break;
    default:
        flats = scale != nullptr ? scale->PrefersFlats() == 1 : flatsWithoutScale;
        break;
    }
    if (unicode) return flats ? kUnicodeFlatNoteNames : kUnicodeSharpNoteNames;
    return flats ? kFlatNoteNames : kSharpNoteNames;
}

} // namespace

int DisplayedOctave(int pitch)
{
    return pitch / 12 + ReadTheorySetting(theory_settings::kBaseOctave);
}

PString GetNoteName(int pitch, bool withOctave, const Scale* scale, bool symbolsAllowed)
{
    const char* name = ChooseNames(scale, symbolsAllowed, false)[PitchClassOf(pitch)];
    if (!withOctave) return PString(name);
    return PString::Format("%s%d", name, DisplayedOctave(pitch));
}

const char* GetNoteNameWithOctave(int pitch, char* out, const Scale* scale, bool symbolsAllowed)
{
    if (out == nullptr) return nullptr;
    std::snprintf(out, kNoteNameBufferSize, "%s%d",
                  ChooseNames(scale, symbolsAllowed, true)[PitchClassOf(pitch)], DisplayedOctave(pitch));
    return out;
}

const char* GetNoteNameText(int pitch, char* out, const Scale* scale, bool symbolsAllowed)
{
    if (out == nullptr) return nullptr;
    std::snprintf(out, kNoteNameBufferSize, "%s",
                  ChooseNames(scale, symbolsAllowed, true)[PitchClassOf(pitch)]);
    return out;
}

int ParseRomanNumeral(const char* text)
{
    if (text == nullptr) return 0;
    char run[8] = {};
    int n = 0;
    for (const char* p = text; std::strchr("IVXivx", *p) != nullptr && *p != 0; ++p)
    {
        // No numeral of the list is longer than five characters.
        if (n == static_cast<int>(sizeof(run)) - 1) return 0;
        run[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    if (n == 0) return 0;
    for (size_t i = 0; i < kRomanNumerals.size(); ++i)
        if (std::strcmp(kRomanNumerals[i], run) == 0) return static_cast<int>(i) + 1;
    return 0;
}
