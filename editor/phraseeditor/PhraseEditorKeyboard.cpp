// The strip left of the note area that labels the rows: piano keys, or drum names on percussion tracks.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/song/Track.h"
#include "theory/PitchClass.h"
#include "theory/ScaleNameLists.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace editing_flags;

namespace
{
constexpr uint32_t kBlackKey = 0xFF111111;
constexpr uint32_t kBlackKeyOutside = 0xFF884444;
constexpr uint32_t kBlackKeyLine = 0xFF999999;
constexpr uint32_t kWhiteKey = 0xFFFFFFFF;
constexpr uint32_t kWhiteKeyOutside = 0xFFFFAAAA;
constexpr uint32_t kMiddleC = 0xFF51FF68;
constexpr uint32_t kWhiteKeyLine = 0xFFBBBBBB;
constexpr uint32_t kDegreeBox = 0xFF84C1FF;
// Lies outside the 0 to 127 pitch range, so with the highlight off no valid key is coloured as
// middle C.
constexpr int kNoHighlight = -1000;

// Expects a pitch class from 0 to 11 with C as 0. Callers must fold negative pitches into that
// range first.
bool IsBlackKey(int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

void FillRow(PDrawSurface* surface, double left, double top, double right, double bottom, uint32_t colour)
{
    // Empty or inverted rectangles are dropped, which callers rely on: in a row 3 high, the degree
    // box would run from rowTop + 2 to rowTop + 0.
    if (right <= left || bottom <= top) return;
    surface->FillRect(PRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                            static_cast<float>(bottom)},
                      pixel_mode::Copy, colour);
}
} // namespace

template <typename RowFunction> void PhraseEditorElement2::WalkRows(float areaTop, RowFunction&& drawRow)
{
    // Written as a negation so that a NaN height is refused along with zero and negative ones.
    if (!(rowHeight > 0)) return;
    // Rows are walked upwards, starting one below bottomVisiblePitch so that a row partly scrolled
    // in at the bottom is covered too.
    const double start = static_cast<double>(fFrame.bottom) - margin - verticalOffset;
    // A strip is never taller than the largest surface; the bound keeps a hostile row height finite.
    for (int k = 0; k < PDrawSurface::kMaxDimension + 2; ++k)
    {
        // Each top is computed from the start rather than by repeated subtraction, so fractional
        // heights don't build up an error.
        const double top = start - k * static_cast<double>(rowHeight);
        if (top + rowHeight < areaTop) break;
        drawRow(bottomVisiblePitch - 1 + k, top);
        // The row that crosses the top edge is still drawn, and is the last. With start 100,
        // height 20 and areaTop 30 the tops are 100, 80, 60, 40 and 20.
        if (top < areaTop) break;
    }
}

void PhraseEditorElement2::DrawKeyboard(PDrawSurface* surface, float rightEdge, float top, float width,
                                        uint32_t labelColour)
{
    if ((flags & EF_DRUMS) != 0)
    {
        DrawDrumLabels(surface, rightEdge, top, labelColour);
        return;
    }
    // Rows under 3 high can't show keys, so the strip gives up its width altogether.
    if (rowHeight < 3)
    {
        keyboardLabelWidth = 0;
        return;
    }
    keyboardLabelWidth = width;
    // One label object serves all rows: SetRowLabelText changes its text, so each text must be set
    // before it is measured and drawn.
    PFormattedText& label = fPaint.SelectRowLabel(true, rowHeight);
    const double right = static_cast<double>(rightEdge) + margin;
    const double left = right - width;

    int highlighted = kNoHighlight;
    // Without an editor there is no preference to read, and the highlight is on unless
    // EF_NO_MIDDLE_C forbids it.
    TESKEditor* editor = TESKEditor::Current();
    if ((editor == nullptr || editor->Preferences().app_highlight_c_note != 0) &&
        (flags & EF_NO_MIDDLE_C) == 0)
        highlighted = 60;

    int32_t degreeWidth = 0, degreeHeight = 0;
    if (showDegrees != 0)
    {
        // The box is sized once from this numeral, so all degree boxes have the same width
        // whatever their own text.
        fPaint.SetRowLabelText("VII");
        label.GetSize(&degreeWidth, &degreeHeight);
    }

    WalkRows(
        top,
        [&](int pitch, double rowTopExact)
        {
            const double rowTop = std::floor(rowTopExact);
            // Both edges are floored from the exact position instead of adding a rounded height.
            // With a height of 10.5 the edges fall at 0, 10 and 21, giving rows of 10 and 11
            // without drift.
            const double rowBottom = std::floor(rowTopExact + rowHeight);
            // In C++ -1 % 12 is -1, so 12 is added and the remainder taken again, giving 11. Rows
            // below pitch 0 thus keep the right key colour.
            const int pitchClass = ((pitch % 12) + 12) % 12;
            const bool inside = pitch >= 0 && pitch <= 127;
            uint32_t textColour;
            if (IsBlackKey(pitchClass))
            {
                FillRow(surface, left, rowTop, right, rowBottom, inside ? kBlackKey : kBlackKeyOutside);
                FillRow(surface, left, rowBottom - 1, right, rowBottom, kBlackKeyLine);
                textColour = 0xFFFFFFFF;
            }
            else
            {
                const uint32_t key = pitch == highlighted ? kMiddleC : inside ? kWhiteKey : kWhiteKeyOutside;
                FillRow(surface, left, rowTop, right, rowBottom, key);
                FillRow(surface, left, rowBottom - 1, right, rowBottom, kWhiteKeyLine);
                textColour = 0xFF000000;
            }
            (void)labelColour;
            // With note names switched off, the C rows are still labelled to mark the octaves.
            if (showNoteNames != 0 || pitchClass == 0)
            {
                char name[kNoteNameBufferSize];
                fPaint.SetRowLabelText(GetNoteNameWithOctave(pitch, name, &currentScale, true));
                label.SetColour(textColour);
                int32_t textWidth = 0, textHeight = 0;
                label.GetSize(&textWidth, &textHeight);
                // The text ends 1 short of the right edge and is centred with rounding: a row 20
                // high and text 12 high give an offset of floor(3.5 + 0.5), which is 4.
                const PPoint at{
                    static_cast<float>(right - textWidth - 1),
                    static_cast<float>(rowTop + std::floor((rowHeight - 1 - textHeight) * 0.5 + 0.5))};
                label.Draw(surface, &at);
            }
            if (showDegrees != 0 && currentScale.ContainsNote(pitch))
            {
                int8_t alteration = 0;
                const int degree = currentScale.GetDegreeOfNote(pitch, &alteration);
                // Leaves the callback for this row only; the walk goes on with the next one.
                if (degree < 0 || degree > 11) return;
                std::string text = alteration == 1 ? "\u266F" : alteration == -1 ? "\u266D" : "";
                text += kRomanNumerals[static_cast<size_t>(std::min<int>(degree, kRomanNumerals.size() - 1))];
                const double boxLeft = right - keyboardLabelWidth + 1;
                // The body and two strips, each 1 high and inset by 1 at both sides, together make
                // a box with its corners cut off.
                FillRow(surface, boxLeft, rowTop + 2, boxLeft + degreeWidth, rowTop + rowHeight - 3,
                        kDegreeBox);
                FillRow(surface, boxLeft + 1, rowTop + 1, boxLeft + degreeWidth - 1, rowTop + 2, kDegreeBox);
                FillRow(surface, boxLeft + 1, rowTop + rowHeight - 3, boxLeft + degreeWidth - 1,
                        rowTop + rowHeight - 2, kDegreeBox);
                fPaint.SetRowLabelText(text.c_str());
                label.SetColour(0xFF000000);
                int32_t textWidth = 0, textHeight = 0;
                label.GetSize(&textWidth, &textHeight);
                PFont* previous = nullptr;
                if (textWidth > degreeWidth)
                {
                    // Too wide for the box: a bold font that fits, for this label only.
                    previous = label.Font();
                    // The old font is held by a reference of its own while the label uses another,
                    // so that it can be put back after drawing. Without the restoration, the rows
                    // that follow would inherit the narrow font.
                    previous->AddReference();
                    PFont* fitting =
                        PFontManager::Get()->FitFontToBox(text.c_str(), degreeWidth, 1000, "systembold", 0);
                    label.SetFont(fitting);
                    if (fitting != nullptr) fitting->Release();
                    label.GetSize(&textWidth, &textHeight);
                }
                const PPoint at{
                    static_cast<float>(boxLeft + ((degreeWidth - textWidth) >> 1)),
                    static_cast<float>(rowTop + std::floor((rowHeight - 1 - textHeight) * 0.5 + 0.5))};
                label.Draw(surface, &at);
                if (previous != nullptr)
                {
                    label.SetFont(previous);
                    previous->Release();
                }
            }
        });
}

void PhraseEditorElement2::DrawDrumLabels(PDrawSurface* surface, float rightEdge, float top, uint32_t colour)
{
    if (rowHeight < 1)
    {
        keyboardLabelWidth = 0;
        return;
    }
    // The width is six row heights up to 48: a height of 5 gives 30, and 8 or more gives 48. It is
    // set before the test below, so rows from 1 to 4 high keep the strip's width but show no text.
    keyboardLabelWidth = std::min(6 * rowHeight, 48.0f);
    PFormattedText& rowLabel = fPaint.SelectRowLabel(false, rowHeight);
    if (rowHeight <= 4) return;
    drummap& map =
        tracks.CountItems() != 0 && tracks.ItemAt(0) != nullptr ? tracks.ItemAt(0)->drumMap : drumMap;
    // A negative count means the table of shown notes has not been built. As map is a reference,
    // the result stays with the track or element and later draws reuse it.
    if (map.shownCount < 0) map.UpdateVisibleNotes();
    const double right = static_cast<double>(rightEdge) + margin;
    // Keeps the caller's red, green and blue but replaces its alpha with 0xA0, so the labels are
    // partly transparent.
    const uint32_t labelColour = (colour & 0x00FFFFFF) | 0xA0000000;
    WalkRows(top,
             [&](int pitch, double rowTopExact)
             {
                 std::string label;
                 for (int i = 0; i < map.shownCount && i < drummap::kTableSize; ++i)
                 {
                     if (static_cast<int8_t>(map.shownNotes[i]) != static_cast<int8_t>(pitch)) continue;
                     const size_t entry = map.shownEntries[i];
                     // An entry index beyond the map leaves the name empty, and the row then shows
                     // its note name or nothing.
                     if (entry < map.entries.size()) label = map.entries[entry].name;
                     break;
                 }
                 if (showNoteNames != 0)
                 {
                     char name[kNoteNameBufferSize];
                     // The separator is added only after a drum name, so a row without one shows
                     // the note name alone.
                     if (!label.empty()) label += ": ";
                     label += GetNoteNameWithOctave(pitch, name, &currentScale, true);
                 }
                 fPaint.SetRowLabelText(label.c_str());
                 rowLabel.SetColour(labelColour);
                 if (label.empty()) return;
                 int32_t textWidth = 0, textHeight = 0;
                 rowLabel.GetSize(&textWidth, &textHeight);
                 const double rowTop = std::floor(rowTopExact);
                 const PPoint at{
                     static_cast<float>(right - textWidth - 1),
                     static_cast<float>(rowTop + std::floor((rowHeight - 1 - textHeight) * 0.5 + 0.5))};
                 rowLabel.Draw(surface, &at);
             });
}
