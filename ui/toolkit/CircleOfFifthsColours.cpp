#include "ui/toolkit/CircleOfFifthsColours.h"

#include "framework/TArray.h"

#include <array>

namespace
{
constexpr std::array<uint32_t, 12> kCircleOfFifthsColours = {0xFFFDFE04, 0xFFCBE077, 0xFFAECDAE, 0xFF8BBEAF,
                                                             0xFF7CC3E1, 0xFF90A5D4, 0xFFC39CC9, 0xFFEB9FBB,
                                                             0xFFFAA4A7, 0xFFF9A47B, 0xFFFAAE58, 0xFFFAE920};
}

const TArray<uint32_t>& CircleOfFifthsColours()
{
    static const TArray<uint32_t> colours = []
    {
        TArray<uint32_t> table;
        for (uint32_t colour : kCircleOfFifthsColours)
            table.Add(colour);
        return table;
    }();
    return colours;
}

uint32_t CircleOfFifthsColour(int segment)
{
    const TArray<uint32_t>& colours = CircleOfFifthsColours();
    const int count = colours.CountItems();
    if (count == 0) return 0;
    int index = segment < 0 ? 0 : segment % 12;
    if (index >= count) index = count - 1;
    return *colours.ItemAt(index);
}
