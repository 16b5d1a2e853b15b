#include "theory/ScaleNameLists.h"

#include "theory/PitchClass.h"

namespace
{

template <size_t N> TList<const char*> MakeList(const std::array<const char*, N>& names)
{
    TList<const char*> list;
    for (const char* name : names)
        list.AddItem(name);
    return list;
}

} // namespace

const TList<const char*>& GetRomanNumerals()
{
    static const TList<const char*> list = MakeList(kRomanNumerals);
    return list;
}

const char* DegreeAlterationPrefix(int alteration)
{
    switch (alteration)
    {
    case 1:
        return "\u266F";
    case 2:
        return "\u266F\u266F";
    case -1:
        return "\u266D";
    case -2:
        return "\u266D\u266D";
    default:
        return "";
    }
}

PString GetRomanNumeralText(int degree, int alteration)
{
    const auto low = static_cast<uint8_t>(degree & 0xFF);
    int index = (low & 0x80) != 0 ? 0 : low;
    if (index > 23) index = 23;
    PString text(DegreeAlterationPrefix(alteration));
    text += kUnicodeRomanNumerals[static_cast<size_t>(index)];
    return text;
}
