/*
 * Draws value scales against the right edge of a rectangle. The public functions differ only in
 * the tick pattern, the texts and whether empty texts are skipped, and each passes these to
 * DrawScale. That function derives the tick length from the font height, draws the marks, then
 * places up to three labels left of them through one shared text block.
 */
#include "editor/timeline/LaneScales.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"

#include <cmath>

namespace
{
enum class ScaleMarks
{
    TenthsFromBottom,
    SixteenthsFromMiddle,
    TwentiethsFromMiddle
};

void DrawMark(PDrawSurface* surface, const PRect& rect, float tick, float y, uint32_t colour)
{
    surface->FillRect(PRect(rect.right - tick, y, rect.right, y + 1), 0, colour);
}

// Right-aligns the text 2 units left of the ticks. `where` is 0 for bottom, 1 for middle and 2 for
// top; with a height of 100 and a text height of 13, the middle label starts at floor(43.5) = 43
// below the top.
void DrawScaleLabel(PDrawSurface* surface, PFormattedText& block, const PRect& rect, float tick,
                    const char* text, int where)
{
    block.SetText(text != nullptr ? text : "");
    int32_t width = 0, height = 0;
    block.GetSize(&width, &height);
    const float h = rect.bottom - rect.top;
    float y = rect.top;
    if (where == 1) y = rect.top + std::floor((h - static_cast<float>(height)) * 0.5f);
    if (where == 0) y = rect.bottom - static_cast<float>(height);
    const PPoint origin(rect.right - tick - 2 - static_cast<float>(width), y);
    block.Draw(surface, &origin);
}

void DrawScale(PDrawSurface* surface, PRect rect, uint32_t colour, ScaleMarks marks, const char* bottom,
               const char* middle, const char* top, bool skipEmpty)
{
    if (surface == nullptr) return;
    const float fontHeight = PFontManager::Get()->GetFontHeight();
    const float tick = std::floor(0.3f * fontHeight);
    const float h = rect.bottom - rect.top;
    const float centre = std::floor((rect.top + rect.bottom) * 0.5f + 0.5f);
    // Below two font heights the labels would crowd each other, so only the top and centre marks
    // are drawn.
    if (h < 2 * fontHeight)
    {
        DrawMark(surface, rect, tick, rect.top, colour);
        DrawMark(surface, rect, tick, centre, colour);
        return;
    }
    switch (marks)
    {
    case ScaleMarks::TenthsFromBottom:
        // Starts at 1, so the bottom edge gets no mark; k = 10 lands on the top edge. Adding 0.5
        // before floor rounds each offset to a whole unit.
        for (int k = 1; k <= 10; ++k)
            DrawMark(surface, rect, tick, rect.bottom - std::floor(0.1f * h * static_cast<float>(k) + 0.5f),
                     colour);
        break;
    case ScaleMarks::SixteenthsFromMiddle:
        // The range is uneven because k = 8 reaches the top while k = -8, the bottom edge, is left
        // out. A height of 160 puts the marks 10 apart.
        for (int k = -7; k <= 8; ++k)
            DrawMark(surface, rect, tick, centre - std::floor(0.0625f * h * static_cast<float>(k) + 0.5f),
                     colour);
        break;
    case ScaleMarks::TwentiethsFromMiddle:
        for (int k = -9; k <= 10; ++k)
            DrawMark(surface, rect, tick, centre - std::floor(0.05f * h * static_cast<float>(k) + 0.5f),
                     colour);
        break;
    }
    PFont* font = PFontManager::Get()->GetFont(nullptr, 0, 10, 0);
    PFormattedText block("", font, colour);
    if (font != nullptr) font->Release();
    const char* texts[3] = {bottom, middle, top};
    // Index and `where` are the same number, so the order of `texts` must match the cases in
    // DrawScaleLabel.
    for (int where = 2; where >= 0; --where)
    {
        const char* text = texts[where];
        if (skipEmpty && (text == nullptr || text[0] == 0)) continue;
        DrawScaleLabel(surface, block, rect, tick, text, where);
    }
}
} // namespace

void DrawLaneScaleLabels(PDrawSurface* surface, PRect rect, uint32_t colour, const char* bottom,
                         const char* middle, const char* top)
{
    DrawScale(surface, rect, colour, ScaleMarks::TenthsFromBottom, bottom, middle, top, true);
}

void DrawLaneScalePercent(PDrawSurface* surface, PRect rect, uint32_t colour)
{
    DrawScale(surface, rect, colour, ScaleMarks::TenthsFromBottom, "0%", "50%", "100%", true);
}

void DrawLaneScaleSixteenths(PDrawSurface* surface, PRect rect, uint32_t colour, const char* bottom,
                             const char* middle, const char* top)
{
    DrawScale(surface, rect, colour, ScaleMarks::SixteenthsFromMiddle, bottom, middle, top, false);
}

void DrawLaneScaleBipolar(PDrawSurface* surface, PRect rect, uint32_t colour)
{
    DrawScale(surface, rect, colour, ScaleMarks::TwentiethsFromMiddle, "-100%", "0%", "100%", true);
}
