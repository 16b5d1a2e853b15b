#pragma once

#include "framework/PDrawSurface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A colour surface of w x h pixels at (0, 0), every pixel set to `fill`.
inline PDrawSurface MakeSurface(int32_t w, int32_t h, uint32_t fill = 0)
{
    PDrawSurface s;
    EXPECT_TRUE(s.InitFromRect({0.0f, 0.0f, float(w), float(h)}));
    FillPixels(s.Pixels(), w * h, fill);
    return s;
}

// Compares the whole surface with a table of rows, top first, and prints both as hex grids on a mismatch.
inline ::testing::AssertionResult PixelsAre(const PDrawSurface& s, const std::vector<uint32_t>& expected)
{
    const size_t count = size_t(s.Width()) * size_t(s.Height());
    if (expected.size() != count)
        return ::testing::AssertionFailure()
               << "table has " << expected.size() << " pixels, surface " << count;
    bool same = true;
    for (size_t i = 0; i < count; ++i)
        same = same && s.Pixels()[i] == expected[i];
    if (same) return ::testing::AssertionSuccess();
    std::string text = "\n  actual / expected:\n";
    char cell[16];
    for (int32_t y = 0; y < s.Height(); ++y)
    {
        for (int32_t x = 0; x < s.Width(); ++x)
        {
            const size_t i = size_t(y) * size_t(s.Width()) + size_t(x);
            std::snprintf(cell, sizeof cell, " %08X%c", s.Pixels()[i],
                          s.Pixels()[i] == expected[i] ? ' ' : '*');
            text += cell;
        }
        text += "   |";
        for (int32_t x = 0; x < s.Width(); ++x)
        {
            std::snprintf(cell, sizeof cell, " %08X", expected[size_t(y) * size_t(s.Width()) + size_t(x)]);
            text += cell;
        }
        text += "\n";
    }
    return ::testing::AssertionFailure() << text;
}
