// The rectangles every painter, hit test and editing loop of the element shares: phrase boxes, note
// rectangles and the square buttons of the phrase headers.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/GuitarPositionWord.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace editing_flags;

namespace
{
// Turns ticks, pitches and strings into the pixel rectangles of phrases, notes and header buttons.
// GetPhraseBox picks a shape by mode and phrase kind and hands tablature over to GetTabPhraseBox;
// the button rectangles are then measured from the corner of that box, so a change to a box moves
// its buttons too. PopupAnchorY repeats the same choice of cases for a single y, and has to be
// kept in step with the boxes. Note rectangles come straight from the note, using the same tick
// rounding.
constexpr int16_t kSilentBelow = -64;
// A phrase without notes shows the octave above middle C.
constexpr int16_t kEmptyLowest = 60;
constexpr int16_t kEmptyHighest = 71;
constexpr int kDefaultStringCount = 6;

// The answer for a button that is not shown: right and bottom lie before left and top, so it has
// no area. kNullBox answers a null instance instead.
const PRect kEmptyBox{0, 0, -1, -1};
const PRect kNullBox{0, 0, 0, 0};

bool IsTablatureMode(EditingMode2 mode)
{
    return mode == EM_TAB_DISPLAY || mode == EM_TAB_EDIT;
}

// Counts as switched on while there is no current editor to ask.
bool MutePreference()
{
    TESKEditor* editor = TESKEditor::Current();
    return editor == nullptr || editor->Preferences().phrase_editor_daw_display_mute != 0;
}
} // namespace

namespace
{
// px(t) of the geometry: a tick distance in whole pixels, rounded.
double GeometryPixels(double ticks, float pixelsPerQuarter)
{
    // Halves go to the right on both sides of zero, 2.5 to 3 and -2.5 to -2, so distances left of
    // the view's start round the same way as those inside it.
    return std::floor(ticks * pixelsPerQuarter / PhraseEditorElement2::kTicksPerQuarter + 0.5);
}
} // namespace

// The cases are tested in a fixed order: tablature, audio, rest generator, then notes. Each ends
// the search, so an audio phrase never reaches its note list.
PRect PhraseEditorElement2::GetPhraseBox(PhraseInstance* instance) const
{
    if (instance == nullptr) return kNullBox;
    if (IsTablatureMode(mode)) return GetTabPhraseBox(instance);

    const double x0 = NoteAreaLeft();
    const double bottomEdge = fFrame.bottom - margin;
    const double fromView = static_cast<double>(instance->start) - viewStartTick;
    const bool compact = (flags & EF_COMPACT) != 0;
    PRect box;

    // Audio has no pitch extent, so its box takes the full height between the margins and its
    // width from the instance's length.
    if (instance->definition.IsAudio())
    {
        box.left = static_cast<float>(std::floor(x0 + GeometryPixels(fromView, pixelsPerQuarter)));
        box.right = box.left + static_cast<float>(GeometryPixels(instance->GetLength(), pixelsPerQuarter));
        box.top = margin + fFrame.top;
        box.bottom = static_cast<float>(bottomEdge);
        return box;
    }

    const PhraseNoteList* list = GetNoteList(instance);
    const int32_t listLength = list != nullptr ? list->length : 0;
    const PhraseController* generator = instance->definition.note_generator.get();
    if (generator != nullptr && (generator->flags & PhraseControllerFlags::kRestGenerator) != 0)
    {
        box.left = static_cast<float>(std::floor(x0 + GeometryPixels(fromView, pixelsPerQuarter)));
        box.right = box.left + static_cast<float>(GeometryPixels(listLength, pixelsPerQuarter));
        if (compact)
        {
            box.top = CompactBandTop();
            box.bottom = box.top + static_cast<float>(CompactRowHeight() - 2);
        }
        else
        {
            // A band over the rows 58 to 62, whatever notes the rest holds.
            box.top = static_cast<float>(
                bottomEdge - std::floor((63.0 - bottomVisiblePitch) * rowHeight + verticalOffset));
            // A row reaches from its pitch up to the next, which is why the top edge uses 63 for
            // row 62. With the bottom edge at 400, rows of 10, bottomVisiblePitch 48 and no
            // offset, the band runs from 250 to 299.
            box.bottom = static_cast<float>(
                bottomEdge - std::floor((58.0 - bottomVisiblePitch) * rowHeight + verticalOffset) - 1);
        }
        return box;
    }

    int32_t lowest = kEmptyLowest, highest = kEmptyHighest;
    if (list != nullptr && list->CountEvents() > 0)
    {
        // Silent notes take no row: a phrase of them only has an extent whose top lies below its bottom.
        lowest = INT16_MAX;
        highest = INT16_MIN;
        for (const PhraseNoteEvent& note : list->events)
        {
            // Deleted and silent notes are passed over, so they cannot stretch the box beyond the
            // rows with visible notes.
            if (note.IsDeleted() || note.note_rendered < kSilentBelow) continue;
            lowest = std::min<int32_t>(lowest, note.note_rendered);
            highest = std::max<int32_t>(highest, note.note_rendered);
        }
    }
    // Only a negative first_note_start counts: -100 moves the box 100 ticks to the left, while 100
    // leaves it at the phrase's start.
    const double offset = std::min(instance->first_note_start, 0);
    // The margin counts twice for a box: boxes sit one pixel right of the notes under EF_MARGIN.
    box.left =
        static_cast<float>(std::floor(margin + x0 + GeometryPixels(offset + fromView, pixelsPerQuarter)));
    // The two editing modes measure the note list being edited; the other modes use the instance's
    // linked length.
    const int32_t length =
        mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT ? listLength : instance->GetLinkedLength();
    box.right = box.left + static_cast<float>(GeometryPixels(length, pixelsPerQuarter));
    if (compact)
    {
        box.top = CompactBandTop();
        box.bottom = box.top + static_cast<float>(CompactRowHeight() - 2);
    }
    else if (mode == EM_DISPLAY && (blockDisplay != 0 || rowHeight <= 1.0f))
    {
        // Rows of a pixel or less cannot show pitches, so the box fills the height just as in
        // block display.
        box.top = margin + fFrame.top;
        box.bottom = static_cast<float>(bottomEdge - 1);
    }
    else
    {
        // The 1 added to the highest pitch brings in its whole row. With the bottom edge at 400,
        // rows of 10, bottomVisiblePitch 48 and no offset, notes from 60 to 64 give a top of 230
        // and a bottom of 279.
        box.top = static_cast<float>(
            bottomEdge -
            std::floor((static_cast<double>(highest) - bottomVisiblePitch + 1) * rowHeight + verticalOffset));
        box.bottom = static_cast<float>(
            bottomEdge -
            std::floor((static_cast<double>(lowest) - bottomVisiblePitch) * rowHeight + verticalOffset) - 1);
    }
    return box;
}

// Follows the cases of GetPhraseBox, but only for the lower edge. A null instance gets the bottom
// of the area, and a phrase whose notes are all silent or deleted is anchored as if its lowest
// pitch were 60.
float PhraseEditorElement2::PopupAnchorY(PhraseInstance* instance) const
{
    const double bottomEdge = fFrame.bottom - margin;
    if (instance == nullptr) return static_cast<float>(bottomEdge);
    if (IsTablatureMode(mode)) return GetTabPhraseBox(instance).bottom;
    if (instance->definition.IsAudio()) return static_cast<float>(bottomEdge);
    if ((flags & EF_COMPACT) != 0) return CompactBandTop() + static_cast<float>(CompactRowHeight() - 2);
    // One pixel above the last pixel of the pitch's row.
    const auto aboveRowOf = [&](double pitch)
    {
        // With the bottom edge at 400, rows of 10, bottomVisiblePitch 48 and no offset, pitch 60
        // gives 278, one pixel above the 279 at which a box down to that pitch ends.
        return static_cast<float>(bottomEdge -
                                  std::floor((pitch - bottomVisiblePitch) * rowHeight + verticalOffset) - 2);
    };
    const PhraseController* generator = instance->definition.note_generator.get();
    if (generator != nullptr && (generator->flags & PhraseControllerFlags::kRestGenerator) != 0)
        return aboveRowOf(58);
    // Rows of a pixel or less show no pitch to point at.
    if (mode == EM_DISPLAY && rowHeight <= 1.0f) return static_cast<float>(bottomEdge - 1);
    // INT32_MAX stands for no visible note found, whether the list is missing, empty or holds only
    // silent and deleted notes.
    int32_t lowest = INT32_MAX;
    if (const PhraseNoteList* list = GetNoteList(instance))
        for (const PhraseNoteEvent& note : list->events)
            if (!note.IsDeleted() && note.note_rendered >= kSilentBelow)
                lowest = std::min<int32_t>(lowest, note.note_rendered);
    return aboveRowOf(lowest == INT32_MAX ? kEmptyLowest : lowest);
}

// Here the height comes from the strings in use, not from pitches, and the width follows the same
// choice of length as GetPhraseBox.
PRect PhraseEditorElement2::GetTabPhraseBox(PhraseInstance* instance) const
{
    if (instance == nullptr) return kNullBox;
    const PhraseNoteList* list = GetNoteList(instance);
    const int32_t listLength = list != nullptr ? list->length : 0;
    const int stringCount = kDefaultStringCount;
    int lowString = 0, highString = stringCount;
    if (list != nullptr && list->CountEvents() > 0)
    {
        lowString = INT16_MAX;
        highString = INT16_MIN;
        for (const PhraseNoteEvent& note : list->events)
        {
            const int string = guitar_word::String(note.guitar_position);
            // A negative string means that the note has no place in the tablature, so it does not
            // widen the range.
            if (note.IsDeleted() || string < 0) continue;
            lowString = std::min(lowString, string);
            highString = std::max(highString, string);
        }
        // The lowest still above the highest means that no note passed the test above, so the
        // default range is put back.
        if (lowString > highString)
        {
            lowString = 0;
            highString = stringCount;
        }
    }
    const double fromView =
        static_cast<double>(std::min(instance->first_note_start, 0)) + instance->start - viewStartTick;
    const double left0 = std::floor(margin + NoteAreaLeft() + GeometryPixels(fromView, pixelsPerQuarter));
    const int32_t length =
        mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT ? listLength : instance->GetLinkedLength();
    const double width = GeometryPixels(length, pixelsPerQuarter);
    const double spacing = stringSpacing;
    const double y0 = fFrame.top + tabTop;
    PRect box;
    // Reaches 0.4 of a string spacing to the left of the start, 4 pixels at a spacing of 10. The
    // right edge is counted from the start itself and gets no such extra.
    box.left = static_cast<float>(left0 - std::floor(0.4 * spacing));
    box.right = static_cast<float>(left0 + width);
    // String 0 is the lowest line. Strings 0 to 2 with spacing 10 and y0 100 give a top of 3 * 10
    // + 100 - 5 = 125 and a bottom of 5 * 10 + 100 + 5 = 155.
    box.top = static_cast<float>((stringCount - highString - 1) * spacing + y0 - std::floor(0.5 * spacing));
    box.bottom = static_cast<float>((stringCount - lowString - 1) * spacing + y0 + std::floor(0.5 * spacing));
    return box;
}

// Without an instance the note's start counts from tick 0. A width or height that comes out as
// zero is raised to one pixel, so that even a very short note can be seen and hit.
void PhraseEditorElement2::GetNoteRect(PhraseInstance* instance, const PhraseNoteEvent& note, float* left,
                                       float* top, float* right, float* bottom) const
{
    const double start = instance != nullptr ? instance->start : 0;
    const double x =
        std::floor(NoteAreaLeft() + GeometryPixels(start + note.start - viewStartTick, pixelsPerQuarter));
    double width, y, yEnd;
    if ((flags & EF_COMPACT) != 0)
    {
        // The compact band shows no pitch. Unless EF_COMPACT_KEEPS_LENGTHS is set, each note
        // becomes a mark half a band row wide, whatever its length.
        width = (flags & EF_COMPACT_KEEPS_LENGTHS) != 0 ? GeometryPixels(note.length, pixelsPerQuarter)
                                                        : static_cast<double>(CompactRowHeight() >> 1);
        y = CompactBandTop();
        yEnd = y + CompactRowHeight() - 2;
    }
    else if ((flags & EF_DRUMS) != 0)
    {
        // Drum notes are marks half a row wide; their length plays no part.
        width = std::floor(0.5 * rowHeight);
        y = RowTop(note.note_rendered);
        yEnd = y + std::floor(rowHeight);
    }
    else
    {
        width = GeometryPixels(note.length, pixelsPerQuarter);
        y = RowTop(note.note_rendered);
        yEnd = y + std::floor(rowHeight);
        const uint8_t layer = static_cast<uint8_t>(note.editor_marks[(flags & EF_ALT_SUBROW) != 0 ? 1 : 0]);
        // The upper four bits of the mark hold the number of overlapping layers, the lower four
        // this note's index: 0x32 is index 2 of 3 layers. No layers means that the note keeps its
        // full row.
        const int layers = layer >> 4;
        const int index = layer & 0x0F;
        if (layers > 0)
        {
            if (overlapStyle == 1)
            {
                // Style 1 gives each layer its own slice in the upper three quarters of the row.
                // With rows of 16 and 3 layers a slice is 4 pixels, so index 2 starts 8 down and
                // ends at 12.
                const double slice = std::floor(0.75 * rowHeight / layers);
                y += index * slice;
                yEnd = y + slice;
            }
            else
            {
                // The other style only lowers the top and keeps the bottom of the row: rows of 16
                // with 3 layers step by 3, so index 2 starts 6 down and the notes overlap like
                // stairs.
                y += index * std::floor(0.75 * rowHeight / (layers + 1));
            }
        }
    }
    *left = static_cast<float>(x);
    *top = static_cast<float>(y);
    *right = static_cast<float>(width == 0 ? x + 1 : x + width);
    *bottom = static_cast<float>(yEnd == y ? y + 1 : yEnd);
}

// The first of the squares standing on the top edge of the box, from its left corner. Without
// visible rows, or in tablature, there is no such header and the empty box comes back.
PRect PhraseEditorElement2::GetMagnetButtonRect(PhraseInstance* instance) const
{
    if (instance == nullptr) return kNullBox;
    if (IsTablatureMode(mode) || (mode == EM_DISPLAY && (blockDisplay != 0 || rowHeight <= 1.0f)))
        return kEmptyBox;
    const PRect box = GetPhraseBox(instance);
    const float s = static_cast<float>(iconSize);
    return PRect{box.left, box.top - s, box.left + s, box.top};
}

// The second square in the header. Drum phrases have a single slot, so there it shares the
// magnet's rectangle.
PRect PhraseEditorElement2::GetToggleButtonRect(PhraseInstance* instance) const
{
    if (instance == nullptr) return kNullBox;
    if (IsTablatureMode(mode) || (mode == EM_DISPLAY && (blockDisplay != 0 || rowHeight <= 1.0f)))
        return kEmptyBox;
    if ((flags & EF_DRUMS) != 0) return GetMagnetButtonRect(instance);
    const PRect box = GetPhraseBox(instance);
    const float s = static_cast<float>(iconSize);
    return PRect{box.left + s, box.top - s, box.left + 2 * s, box.top};
}

// The third square in the header: with icons of 12 and a box at left 100, top 50, it spans 124 to
// 136 and 38 to 50. Tablature and drum phrases use the first slot. The drum test comes before the
// display test, so drum phrases without visible rows get the empty box.
PRect PhraseEditorElement2::GetMuteButtonRect(PhraseInstance* instance) const
{
    if (instance == nullptr) return kNullBox;
    const float s = static_cast<float>(iconSize);
    if (IsTablatureMode(mode))
    {
        const PRect box = GetTabPhraseBox(instance);
        return PRect{box.left, box.top - s, box.left + s, box.top};
    }
    if ((flags & EF_DRUMS) != 0) return GetMagnetButtonRect(instance);
    const PRect box = GetPhraseBox(instance);
    if (mode != EM_DISPLAY || (blockDisplay == 0 && rowHeight > 1.0f))
        return PRect{box.left + 2 * s, box.top - s, box.left + 3 * s, box.top};
    // In block display the button sits inside the box's corner.
    if (!MutePreference()) return kEmptyBox;
    // One pixel taller than wide, and dependent on the preference, which the header slots do not
    // ask for.
    return PRect{box.left, box.top, box.left + s, box.top + s + 1};
}
