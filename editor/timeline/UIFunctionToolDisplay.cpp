/*
 * Draws a function as a bar graph over 8 quarter notes, one pixel column at a time. Draw calls the
 * public member level for each column and stores no results, so a replaced function shows at the
 * next drawing.
 */
#include "editor/timeline/UIFunctionToolDisplay.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"

#include <cmath>

UIFunctionToolDisplay::UIFunctionToolDisplay(std::function<float(float)> function)
    : UIElement(PRect(0, 0, PFontManager::ScaleSize(20), PFontManager::ScaleSize(4)), "fn", UI_WILL_DRAW,
                PFontManager::ScaleSize(20), PFontManager::ScaleSize(20), PFontManager::ScaleSize(4),
                PFontManager::ScaleSize(4), 0, 0),
      level(std::move(function))
{
    SetHelpText("The function is displayed for the first 8 quarter notes");
}

void UIFunctionToolDisplay::Draw(PDrawSurface* surface)
{
    const PRect frame = GetFrame();
    surface->FillRect(frame, 0, 0xFFDDDDDD);
    const float width = frame.Width();
    const float height = frame.Height();
    // The width is a divisor below and calling an empty std::function throws, so in both cases
    // just the background is left.
    if (width <= 0 || !level) return;
    for (int c = 0; c < static_cast<int>(width); ++c)
    {
        const float q = static_cast<float>(c) * 8 / width;
        const float x = frame.left + static_cast<float>(c);
        // True where a column enters a new quarter: at width 80, column 10 has q = 1 and its left
        // neighbour 0.9.
        if (std::floor(q - 8 / width) < std::floor(q))
        {
            // A new quarter note: a grid line instead of the column.
            const float m = level(q) * height;
            const float top = frame.bottom - std::floor(m) - 1;
            surface->FillRect(PRect(x, frame.top, x + 1, top), 0, 0xFF888888);
            surface->FillRect(PRect(x, top, x + 1, frame.bottom), 0, 0xFF88AACC);
            continue;
        }
        const float m = level(q) * height;
        const float r = std::floor(m);
        surface->FillRect(PRect(x, frame.bottom - r, x + 1, frame.bottom), 0, 0xFF6688AA);
        // The leftover part of a pixel becomes the alpha of the cell above the bar: m = 7.25 gives
        // r = 7 and alpha 63.
        const auto alpha = static_cast<uint32_t>((m - r) * 255) & 0xFF;
        surface->FillRect(PRect(x, frame.bottom - r - 1, x + 1, frame.bottom - r), 1, alpha << 24 | 0x6688AA);
    }
}
