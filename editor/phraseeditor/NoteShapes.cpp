/*
 * Paints the note bodies of the piano roll row by row and works out their colours. The three
 * shapes with a cut end share DrawCutEnd and differ only in the length of their top row and in
 * whether the rows shrink again below the middle; the rectangle is five plain fills and the
 * diamond has its own loop. DrawNoteShape picks a body by number. The two colour functions take no
 * part in the drawing: they read the current editor's settings and fall back on built-in values
 * without one.
 */
#include "editor/phraseeditor/NoteShapes.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"
#include "framework/ColorConversion.h"
#include "framework/PDrawSurface.h"

#include <algorithm>
#include <cmath>

namespace
{
// The darkened copy loses 80/256 of each colour channel and keeps its alpha: a channel of 200
// becomes 200 - 62 = 138.
uint32_t ShadowOf(uint32_t fill, uint32_t outline)
{
    if (outline != fill) return outline;
    uint32_t out = outline & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t channel = (outline >> shift) & 0xFF;
        out |= (channel - channel * 80 / 256) << shift;
    }
    return out;
}

void FillSpan(PDrawSurface* surface, double left, double top, double right, double bottom, uint32_t colour)
{
    // Callers rely on this: in a row one pixel long the fill between the two edges comes out empty
    // or inverted.
    if (right <= left || bottom <= top) return;
    surface->FillRect(PRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                            static_cast<float>(bottom)},
                      pixel_mode::Copy, colour);
}

// The three shapes with a cut right end: the start length of the top row and whether the rows only grow.
void DrawCutEnd(PDrawSurface* surface, float leftF, float topF, float rightF, float bottomF, uint32_t fill,
                uint32_t outline, int startLength, bool growOnly)
{
    if (surface == nullptr) return;
    if (outline == 0) outline = fill;
    const uint32_t shadow = ShadowOf(fill, outline);
    const double left = std::floor(leftF), top = std::floor(topF), right = std::floor(rightF),
                 bottom = std::floor(bottomF);
    // The negated tests also turn away edges that are not a number, and the height limit bounds
    // the row loop below.
    if (!(right > left) || !(bottom > top) || bottom - top > 100000) return;
    const double mid = (top + bottom) / 2;
    double n = std::max(startLength, 1);
    // Moves n, the length of the current row, on to the row at nextTop: longer above the middle,
    // unchanged on it, shorter below it unless the shape only grows. Top 0, bottom 10 and a start
    // of 15 give rows of 15, 16, 17, 18, 19, 19, 18, 17, 16, 15.
    auto step = [&](double nextTop)
    {
        if (mid < nextTop)
            n -= growOnly ? 0 : 1;
        else if (mid > nextTop)
            n += 1;
        n = std::max(n, 1.0);
    };
    FillSpan(surface, left, top, std::min(left + n, right), top + 1, outline);
    step(top + 1);
    double y = top + 1;
    for (; y < bottom - 1; ++y)
    {
        FillSpan(surface, left, y, left + 1, y + 1, outline);
        // n may grow past the note's width; holding u at right - 1 keeps the end pixel inside the
        // note.
        const double u = std::min(right - 1, left + n - 1);
        FillSpan(surface, left + 1, y, u, y + 1, fill);
        FillSpan(surface, u, y, std::min(left + n, right), y + 1, outline);
        step(y + 1);
    }
    FillSpan(surface, left, y, std::min(left + n, right), y + 1, shadow);
    // Comes last so that the shadow covers the left outline pixels set by the loop.
    FillSpan(surface, left, top, left + 1, bottom, shadow);
}
} // namespace

// Unlike the cut shapes, this takes the coordinates unrounded and puts the right edge in the
// column past right. The top and bottom edges leave out the corner pixels, which stay unpainted.
void DrawNoteRectangle(PDrawSurface* surface, float left, float top, float right, float bottom, uint32_t fill,
                       uint32_t outline)
{
    if (surface == nullptr) return;
    if (outline == 0) outline = fill;
    const uint32_t shadow = ShadowOf(fill, outline);
    FillSpan(surface, left, top + 1, right, bottom - 1, fill);
    FillSpan(surface, left + 1, top, right, top + 1, outline);
    FillSpan(surface, left + 1, bottom - 1, right, bottom, shadow);
    FillSpan(surface, left, top + 1, left + 1, bottom - 1, shadow);
    FillSpan(surface, right, top + 1, right + 1, bottom - 1, outline);
}

void DrawNoteNarrowingEnd(PDrawSurface* surface, float left, float top, float right, float bottom,
                          uint32_t fill, uint32_t outline)
{
    const int width = static_cast<int>(std::floor(right) - std::floor(left));
    const int h = static_cast<int>(std::floor(bottom) - std::floor(top));
    // Starting half the height short lets the middle rows almost reach the right edge: 20 wide and
    // 10 high starts at 15 and peaks at 19.
    DrawCutEnd(surface, left, top, right, bottom, fill, outline, width - h / 2, false);
}

void DrawNoteNotchedEnd(PDrawSurface* surface, float left, float top, float right, float bottom,
                        uint32_t fill, uint32_t outline)
{
    const int width = static_cast<int>(std::floor(right) - std::floor(left));
    const int h = static_cast<int>(std::floor(bottom) - std::floor(top));
    // The quarter of the height given back makes the rows meet the right edge before the middle:
    // 20 by 10 starts at 20 - 5 + 2 = 17, is full width in rows 3 to 6 counted from 0, and ends at
    // 17, so both right corners are cut.
    DrawCutEnd(surface, left, top, right, bottom, fill, outline, width - h / 2 + h / 4, false);
}

void DrawNoteNotchedTop(PDrawSurface* surface, float left, float top, float right, float bottom,
                        uint32_t fill, uint32_t outline)
{
    const int width = static_cast<int>(std::floor(right) - std::floor(left));
    const int h = static_cast<int>(std::floor(bottom) - std::floor(top));
    // The same start, but as the rows never shrink only the upper right corner is cut.
    DrawCutEnd(surface, left, top, right, bottom, fill, outline, width - h / 2 + h / 4, true);
}

// The diamond is centred on left and spreads to both sides of it by an amount that follows from
// the height; right is ignored.
void DrawNoteMark(PDrawSurface* surface, float leftF, float topF, float, float bottomF, uint32_t fill,
                  uint32_t outline)
{
    if (surface == nullptr) return;
    const double centre = std::floor(leftF);
    const double top = std::floor(topF);
    // last is itself painted, so even the lowest note gets six rows, with half widths 0, 1, 2, 2,
    // 1, 0.
    const double last = std::max(top + 5, std::floor(static_cast<double>(bottomF)));
    if (!(last - top < 100000)) return;
    const double middle = std::floor((top + last) / 2);
    for (double y = top; y <= last; ++y)
    {
        const double half = y <= middle ? y - top : last - y;
        FillSpan(surface, centre - half, y, centre - half + 1, y + 1, outline);
        FillSpan(surface, centre + half, y, centre + half + 1, y + 1, outline);
        FillSpan(surface, centre - half + 1, y, centre + half, y + 1, fill);
    }
}

void DrawNoteShape(int32_t shape, PDrawSurface* surface, float left, float top, float right, float bottom,
                   uint32_t fill, uint32_t outline)
{
    switch (shape)
    {
    case note_shape::kNarrowingEnd:
        DrawNoteNarrowingEnd(surface, left, top, right, bottom, fill, outline);
        return;
    case note_shape::kNotchedEnd:
        DrawNoteNotchedEnd(surface, left, top, right, bottom, fill, outline);
        return;
    case note_shape::kNotchedTop:
        DrawNoteNotchedTop(surface, left, top, right, bottom, fill, outline);
        return;
    default:
        DrawNoteRectangle(surface, left, top, right, bottom, fill, outline);
    }
}

uint32_t ShadeColorByVelocity(uint32_t colour, float x)
{
    int sat0 = 128, sat64 = 64, sat128 = 255, bri0 = 90, bri64 = 200, bri128 = 230;
    if (TESKEditor* editor = TESKEditor::Current(); editor != nullptr)
    {
        const EditorOptionValues& options = editor->Options();
        sat0 = options.velocity0Saturation;
        sat64 = options.velocity64Saturation;
        sat128 = options.velocity128Saturation;
        bri0 = options.velocity0Brightness;
        bri64 = options.velocity64Brightness;
        bri128 = options.velocity128Brightness;
    }
    uint8_t h = 0, s = 0, v = 0;
    RGBToHSV(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
             static_cast<uint8_t>(colour), &h, &s, &v);
    // Only a value that is not a number differs from itself, and std::clamp would let it through.
    if (!(x == x)) x = 0;
    x = std::clamp(x, 0.0f, 1.0f);
    int satLow = sat0, satHigh = sat64, briLow = bri0, briHigh = bri64;
    // e is the position between two neighbouring anchors. With the built-in values x = 0.75 gives
    // e = 0.5, a saturation of 64 + 191 * 0.5, cut to 159, and a brightness of 200 + 30 * 0.5 =
    // 215.
    float e = 2 * x;
    if (x >= 0.5f)
    {
        satLow = sat64;
        satHigh = sat128;
        briLow = bri64;
        briHigh = bri128;
        e = 2 * x - 1;
    }
    const int sat = static_cast<int>(satLow + static_cast<float>(static_cast<int>(satHigh - satLow)) * e);
    const int bri = static_cast<int>(briLow + static_cast<float>(static_cast<int>(briHigh - briLow)) * e);
    uint8_t r = 0, g = 0, b = 0;
    // Clamped before the cast, since a result beyond 255 would wrap round in a byte.
    HSVToRGB(h, static_cast<uint8_t>(std::clamp(sat, 0, 255)), static_cast<uint8_t>(std::clamp(bri, 0, 255)),
             &r, &g, &b);
    return 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

uint32_t GetChordToneColor(int degree, int alteration)
{
    TESKEditor* editor = TESKEditor::Current();
    if (editor != nullptr && editor->Preferences().v47_color_chord_notes == 0)
        return phrase_theme::Colour(phrase_theme::kChordToneNote);
    const int column = alteration < 0 ? 0 : alteration == 0 ? 1 : 2;
    // The columns are lowered, natural and raised; the values are positions in the colour list. A
    // lowered fifth reads kIndex[3][0] = 6.
    static constexpr int kIndex[][3] = {
        {1, 2, 2},    // 2
        {3, 4, 4},    // 3
        {5, 5, 5},    // 4
        {6, 7, 8},    // 5
        {9, 9, 9},    // 6
        {10, 11, 11}, // 7
        {12, 12, 12}, // 8
        {13, 14, 15}, // 9
    };
    // Degrees without a row or branch, 10 and 12 among them, stay at 0. The raised 13th reaches
    // 21, so both colour lists need at least 22 entries.
    int index = 0;
    if (degree >= 2 && degree <= 9)
        index = kIndex[degree - 2][column];
    else if (degree == 11)
        index = 16 + column;
    else if (degree == 13)
        index = 19 + column;
    // The user's colours from the settings page; the defaults without an editor.
    if (editor != nullptr) return static_cast<uint32_t>(editor->Preferences().chord_note_colors_v5[index]);
    return kDefaultChordNoteColors[index];
}
