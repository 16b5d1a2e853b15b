// The "VARIATION:" row of the section grid: a section's offset, transposition, inversions and contour, and
// the icon that opens its variation list.
#include "editor/melody/MelodyEditorContext.h"
#include "editor/melody/UIMelodyEditorHeader.h"

#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kVariationBackgroundToken = 0xF00000;
constexpr uint32_t kVariationIconToken = 0x640000;
constexpr uint32_t kVariationHoverToken = 0x650000;
constexpr uint32_t kVariationSelectedToken = 0xF10000;
// A colour with its top byte set, not a token, although VariationListToken returns it in the same
// way as the tokens above.
constexpr uint32_t kVariationsNotShownColour = 0xFFFF0000;
constexpr int kCtrlModifier = 0x2;
// Sixteen sixteenth steps of 64 ticks either way. The limit is itself a multiple of kSixteenth, so
// clamping a snapped offset leaves it on the grid.
constexpr int32_t kOffsetLimit = 1024;
constexpr int32_t kTransposeLimit = 20;
constexpr float kContourLimit = 4.0f;
// Ticks in a 16th note, so a quarter note is 256.
constexpr int32_t kSixteenth = 64;

// Indexed by the kVariation cell constants, as are kCellHelp and the left edges in
// VariationCellRect. A cell that is added or moved must change in all three places.
constexpr std::array<uint32_t, kVariationCells> kCellIcons = {FourCC("lst1"), FourCC("arlr"), FourCC("artb"),
                                                              FourCC("mirH"), FourCC("mirV"), FourCC("curv")};

constexpr std::array<const char*, kVariationCells> kCellHelp = {
    "Select melody variations to use.\nVariations are temporarily disabled when you move the\nmouse over a "
    "section for editing.\nIn this case the original motive is shown, ready for editing.\n\nRight-click to "
    "disable variations.\nCtrl-right-click disables variations in all sections.",
    "Move melody horizontally in 16th note steps.\n[i]Hold Ctrl to affect all sections[/i]",
    "Transpose melody by scale steps.\n[i]Hold Ctrl to affect all sections[/i]",
    "Invert melody horizontally.\n[i]Ctrl-click to invert all sections[/i]",
    "Invert melody vertically.\n[i]Ctrl-click to invert all sections[/i]",
    "Contour transformation.\n[i]Hold Ctrl to affect all sections[/i]",
};
constexpr const char* kVariationRowHelp =
    "[b]Variations[/b]\n\nVariations often used in melodies.\nSome common variations are displayed:\n "
    "['arlr'] : horizontal offset (in 16th notes)\n ['artb'] : transposition (always in scale steps)\n "
    "['mirH'] : horizontal inversion\n ['mirV'] : vertical inversion\n ['curv'] : melody contour "
    "transformation\n ['lst1'] : menu with further variations\n\n[i]Hold Ctrl to affect all sections at "
    "once.[/i]";

// Whether the cell shows a value text after its icon (the others are an icon alone).
bool IsValueCell(int32_t cell)
{
    return cell == kVariationOffset || cell == kVariationTranspose || cell == kVariationContour;
}

int32_t RoundToSixteenth(int32_t ticks)
{
    // Integer division truncates toward zero, so half a step is added on the side of the sign to
    // round to the nearest multiple. For example 40 becomes 72 / 64 * 64 = 64, -40 becomes -64,
    // and 31 becomes 0. An exact half goes away from zero: 32 gives 64 and -32 gives -64.
    return ticks < 0 ? (ticks - kSixteenth / 2) / kSixteenth * kSixteenth
                     : (ticks + kSixteenth / 2) / kSixteenth * kSixteenth;
}

// The value text of a value cell, without its icon.
std::string CellValueText(const MelodyEditorSettings::MelodySegment& section, int32_t cell)
{
    char text[32] = {};
    // Ticks times 4, shifted down by 8 bits, is the count of sixteenths: 128 gives 512 >> 8 = +2,
    // and -64 gives -1.
    if (cell == kVariationOffset)
        std::snprintf(text, sizeof text, "%+d", (section.shift * 4) >> 8);
    else if (cell == kVariationTranspose)
        std::snprintf(text, sizeof text, "%+d", section.transpose);
    else if (cell == kVariationContour)
    {
        // One decimal with a point whatever the locale: the cells read alike in every language.
        const auto tenths =
            static_cast<int32_t>(std::lround(std::clamp(section.contour, -1.0e6f, 1.0e6f) * 10.0f));
        // The sign is printed apart from the digits, because integer division would lose it for
        // values between -1 and 0. A contour of -0.3 gives tenths = -3 and magnitude 3, printed as
        // "-0.3".
        const int32_t magnitude = tenths < 0 ? -tenths : tenths;
        std::snprintf(text, sizeof text, "%c%d.%d", tenths < 0 ? '-' : '+', magnitude / 10, magnitude % 10);
    }
    return text;
}
} // namespace

// Writes one absolute value into all sections, whatever they held before. The code picks the
// field: 0 offset, 1 transposition, 2 and 3 the two inversions, 4 contour, 5 variations off, where
// value is ignored. Other codes change nothing. It neither redraws nor updates the melody, so
// callers follow it with VariationChanged, and the editing limits are theirs to apply too.
void ApplyTransformToAllSections(MelodyEditorSettings& settings, int32_t code, float value)
{
    for (auto& section : settings.segments)
    {
        switch (code)
        {
        case 0:
            // The clamp keeps the float within what int32_t can hold, since converting an
            // out-of-range float is undefined.
            section.shift = static_cast<int32_t>(std::clamp(value, -1.0e6f, 1.0e6f));
            break;
        case 1:
            section.transpose = static_cast<int32_t>(std::clamp(value, -1.0e6f, 1.0e6f));
            break;
        case 2:
            // Any nonzero value sets the bit and zero clears it; the other flag bits are kept.
            section.flags = (section.flags & ~1) | (value != 0.0f ? 1 : 0);
            break;
        case 3:
            // The caller may pass the masked flag itself, which is 2 here and not 1, because only
            // zero or nonzero matters.
            section.flags = (section.flags & ~2) | (value != 0.0f ? 2 : 0);
            break;
        case 4:
            section.contour = value;
            break;
        case 5:
            // Entries are switched off and not removed, so their parameters and seeds are still
            // there when a variation is enabled again.
            for (auto& variation : section.variations)
                variation.enabled = 0;
            break;
        default:
            break;
        }
    }
}

// Turns a horizontal distance since the press into an offset on the sixteenth grid, at 5.12 ticks
// per unit, or 12.5 units per sixteenth. From 0, a move of 6 gives 30 ticks and stays at 0, while
// a move of 7 gives 35 and snaps to 64. The sum is rounded, not the distance, so a start off the
// grid is snapped as well. The editing limit is applied by VariationDragTo.
int32_t MelodyOffsetDragValue(int32_t start, float dx)
{
    const double moved = std::clamp(std::trunc(static_cast<double>(dx) * 5.12), -1.0e6, 1.0e6);
    return RoundToSixteenth(start + static_cast<int32_t>(moved));
}

// Ten units of movement make one scale step. Truncation toward zero makes both directions alike:
// 25 gives +2, -25 gives -2, and 9 either way gives 0. The result is not yet limited.
int32_t MelodyTransposeDragValue(int32_t start, float dy)
{
    return start + static_cast<int32_t>(std::clamp(std::trunc(static_cast<double>(dy) * 0.1), -1.0e6, 1.0e6));
}

// Continuous, with no snapping: 10 units up from 1.0 gives 1.3. The caller applies the limit.
float MelodyContourDragValue(float start, float dy)
{
    return start + dy * 0.03f;
}

// Three states: nothing enabled gives the plain icon, enabled and applied gives the selected
// token, and enabled but not applied gives the direct colour, which shows that the section
// currently appears without its variations.
uint32_t UIMelodyEditorHeader::VariationListToken(const melody_list_state& state)
{
    if (!state.anyEnabled) return kVariationIconToken;
    return state.applied ? kVariationSelectedToken : kVariationsNotShownColour;
}

// The width comes from a fixed sample and not from the current values, so cells keep their places
// while a value changes. Without a font it is just the icon size.
float UIMelodyEditorHeader::VariationValueWidth() const
{
    // The icon and the widest value the cells usually show.
    int32_t width = 0;
    if (fFont != nullptr)
    {
        // The lock is held for the measuring and released at the end of this block.
        PFontManager* fonts = PFontManager::Get();
        PAutoLock lock(fonts->Lock());
        int32_t height = 0;
        fonts->MeasureText("+33", 3, fFont, &width, &height);
    }
    return fIconSize + static_cast<float>(width);
}

PRect UIMelodyEditorHeader::VariationCellRect(int32_t section, int32_t cell) const
{
    const PRect row = CellRect(section, 3);
    // The returned rectangle has its right edge left of its left edge, so no point can lie in it
    // and VariationCellAt needs no check of its own.
    if (row.right < row.left || cell < 0 || cell >= kVariationCells) return PRect(0, 0, -1, -1);
    const float h = fIconSize;
    const float w = VariationValueWidth();
    // Left edges in cell order: list, offset, transposition, the two inversions, contour. Each is
    // the sum of the widths before it, h for an icon alone and w for an icon with a value. With h
    // = 20 and w = 45 they are 0, 20, 65, 110, 130 and 150.
    const std::array<float, kVariationCells> lefts = {0, h, h + w, h + 2 * w, 2 * h + 2 * w, 3 * h + 2 * w};
    const float left = row.left + kLeftMargin + lefts[static_cast<size_t>(cell)];
    // Centres the cell in the row, rounded down to a whole offset: a height of 25 and an icon of
    // 20 give 2.
    const float top = row.top + std::floor((row.Height() - h) / 2);
    return PRect(left, top, left + (IsValueCell(cell) ? w : h), top + h);
}

// The right and bottom edges are exclusive, so a point on the edge shared by two cells belongs to
// the right-hand one. Returns -1 when the point is in no cell.
int32_t UIMelodyEditorHeader::VariationCellAt(int32_t section, PPoint point) const
{
    for (int32_t cell = 0; cell < kVariationCells; ++cell)
    {
        const PRect rect = VariationCellRect(section, cell);
        if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom)
            return cell;
    }
    return -1;
}

std::string UIMelodyEditorHeader::VariationHelpText(int32_t cell) const
{
    // An index outside the cells, such as the -1 of VariationCellAt, gets the help of the whole
    // row.
    if (cell >= 0 && cell < kVariationCells) return kCellHelp[static_cast<size_t>(cell)];
    return kVariationRowHelp;
}

void UIMelodyEditorHeader::DrawVariationCells(PDrawSurface* surface, int32_t section, const PRect& cell)
{
    MelodyEditorSettings* settings = fContext != nullptr ? fContext->Settings() : nullptr;
    const auto& segment = settings->segments[static_cast<size_t>(section)];
    // A section whose motive is 0 gets no cells drawn.
    if (segment.motive == 0) return;
    // The clip is narrowed sideways so that cells too wide for the section do not run into the
    // next one. The early return below comes before SetClip, so it has nothing to restore; every
    // later path must reach the SetClip(saved) at the end.
    const PRect saved = surface->Clip();
    PRect clip = saved;
    clip.left = std::max(clip.left, cell.left);
    clip.right = std::min(clip.right, cell.right - 1);
    if (clip.right <= clip.left) return;
    surface->SetClip(clip);
    melody_list_state list;
    for (const auto& variation : segment.variations)
        list.anyEnabled = list.anyEnabled || variation.enabled != 0;
    list.applied = segment.variations_applied;
    for (int32_t index = 0; index < kVariationCells; ++index)
    {
        const PRect rect = VariationCellRect(section, index);
        const bool hovered = fHover.part == melody_header_hit::Part::Variation && fHover.section == section &&
                             fHover.index == index;
        // Hovering takes precedence over the state colours. Offset, transposition and contour have
        // no selected colour, as their text shows the state.
        uint32_t token = kVariationIconToken;
        if (hovered)
            token = kVariationHoverToken;
        else if (index == kVariationList)
            token = VariationListToken(list);
        else if (index == kVariationMirrorH && (segment.flags & 1) != 0)
            token = kVariationSelectedToken;
        else if (index == kVariationMirrorV && (segment.flags & 2) != 0)
            token = kVariationSelectedToken;
        // The icon gets a square at the left of the cell, because the rectangle of a value cell
        // also covers its text.
        DrawIcon(surface, kCellIcons[static_cast<size_t>(index)], token,
                 PRect(rect.left, rect.top, rect.left + fIconSize, rect.top + fIconSize));
        if (IsValueCell(index))
        {
            const std::string text = CellValueText(segment, index);
            // The text follows the icon's colour, hover included, with alpha forced to opaque.
            const uint32_t colour = ResolveColorToken(token) | 0xFF000000;
            DrawText(surface, text.c_str(), rect.left + fIconSize, cell.top, colour, fFont);
        }
    }
    surface->SetClip(saved);
}

// The common end of the edits in this row. Pass true for record when an edit is complete and false
// for the steps within a drag.
void UIMelodyEditorHeader::VariationChanged(bool record)
{
    Invalidate();
    if (fContext != nullptr) fContext->UpdateMelody(false, record);
}

// Inversions toggle on any press. The value cells and the list act on a single press of button 1,
// by dragging or opening, and treat any other press, a double click included, as a reset.
void UIMelodyEditorHeader::VariationPress(int32_t section, int32_t cell, PPoint point, int buttons,
                                          int clicks, int modifiers)
{
    MelodyEditorSettings* settings = fContext != nullptr ? fContext->Settings() : nullptr;
    if (settings == nullptr || section < 0 || section >= static_cast<int32_t>(settings->segments.size()))
        return;
    auto& segment = settings->segments[static_cast<size_t>(section)];
    const bool ctrl = (modifiers & kCtrlModifier) != 0;
    const bool plainClick = buttons == 1 && clicks == 1;
    switch (cell)
    {
    case kVariationMirrorH:
    case kVariationMirrorV:
    {
        const int32_t bit = cell == kVariationMirrorH ? 1 : 2;
        segment.flags ^= bit;
        // The other sections receive this section's new state instead of being toggled one by one,
        // so all end up alike.
        if (ctrl)
            ApplyTransformToAllSections(*settings, cell == kVariationMirrorH ? 2 : 3,
                                        static_cast<float>(segment.flags & bit));
        VariationChanged(true);
        return;
    }
    case kVariationOffset:
    case kVariationTranspose:
    case kVariationContour:
        if (plainClick)
        {
            // The whole drag runs inside this call: the start is stored first, TrackMouse feeds
            // positions to VariationDragTo, and the cursor and the drag state are put back after
            // it returns. VariationEndDrag therefore has to stay behind TrackMouse.
            auto* window = dynamic_cast<UIWindowBase*>(Window());
            VariationBeginDrag(section, cell, point, ctrl);
            if (window != nullptr)
            {
                UICursor::SetTo(cell == kVariationOffset ? CURSOR_SIZE_WE : CURSOR_SIZE_NS, window);
                window->TrackMouse([this](PPoint now) { VariationDragTo(now); }, false);
                UICursor::SetTo(CURSOR_ARROW, window);
            }
            VariationEndDrag();
            return;
        }
        // Resets touch this section only, Ctrl or not.
        if (cell == kVariationOffset) segment.shift = 0;
        if (cell == kVariationTranspose) segment.transpose = 0;
        // Contour resets to 1, shown as "+1.0", and not to 0 like the other two.
        if (cell == kVariationContour) segment.contour = 1.0f;
        VariationChanged(true);
        return;
    case kVariationList:
        if (plainClick)
        {
            // The list elements are allocated only once there is a window to take them.
            if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
                window->OpenStandardModalLayer(VariationCellRect(section, cell), 1,
                                               fContext->PrepareVariationsList(section), nullptr, 0, 0, {});
            return;
        }
        for (auto& variation : segment.variations)
            variation.enabled = 0;
        if (ctrl) ApplyTransformToAllSections(*settings, 5, 0);
        VariationChanged(true);
        return;
    default:
        return;
    }
}

void UIMelodyEditorHeader::VariationBeginDrag(int32_t section, int32_t cell, PPoint point, bool ctrl)
{
    // Cleared before the checks, so a refused start leaves no earlier drag active. VariationDragTo
    // and VariationEndDrag recognise this by a negative section, which the default value must
    // therefore have.
    fVariationDrag = {};
    MelodyEditorSettings* settings = fContext != nullptr ? fContext->Settings() : nullptr;
    if (settings == nullptr || section < 0 || section >= static_cast<int32_t>(settings->segments.size()) ||
        !IsValueCell(cell))
        return;
    const auto& segment = settings->segments[static_cast<size_t>(section)];
    fVariationDrag.section = section;
    fVariationDrag.cell = cell;
    fVariationDrag.press = point;
    fVariationDrag.ctrl = ctrl;
    // Later positions are measured from this value and the press point, not from the previous
    // step, so truncation does not add up during the drag.
    fVariationDrag.startValue = cell == kVariationOffset      ? static_cast<float>(segment.shift)
                                : cell == kVariationTranspose ? static_cast<float>(segment.transpose)
                                                              : segment.contour;
}

void UIMelodyEditorHeader::VariationDragTo(PPoint point)
{
    MelodyEditorSettings* settings = fContext != nullptr ? fContext->Settings() : nullptr;
    const variation_drag& drag = fVariationDrag;
    if (settings == nullptr || drag.section < 0 ||
        drag.section >= static_cast<int32_t>(settings->segments.size()))
        return;
    auto& segment = settings->segments[static_cast<size_t>(drag.section)];
    float applied = 0;
    if (drag.cell == kVariationOffset)
    {
        const int32_t value =
            MelodyOffsetDragValue(static_cast<int32_t>(drag.startValue), point.x - drag.press.x);
        if (value == segment.shift) return;
        // From 960, a move of 30 gives 153 ticks, snaps to 1088 and is limited to 1024. The
        // limited value is also the one passed on to the other sections.
        segment.shift = std::clamp(value, -kOffsetLimit, kOffsetLimit);
        applied = static_cast<float>(segment.shift);
    }
    else if (drag.cell == kVariationTranspose)
    {
        // The press comes first in the difference because y grows downward: moving the mouse up
        // raises the value.
        const int32_t value =
            MelodyTransposeDragValue(static_cast<int32_t>(drag.startValue), drag.press.y - point.y);
        if (value == segment.transpose) return;
        segment.transpose = std::clamp(value, -kTransposeLimit, kTransposeLimit);
        applied = static_cast<float>(segment.transpose);
    }
    else if (drag.cell == kVariationContour)
    {
        const float value = MelodyContourDragValue(drag.startValue, drag.press.y - point.y);
        if (value == segment.contour) return;
        segment.contour = std::clamp(value, -kContourLimit, kContourLimit);
        applied = segment.contour;
    }
    else
        return;
    // Ctrl counts as it was at the press; changing it during the drag has no effect. The other
    // sections take over the value itself, not the distance moved, so their own differences are
    // lost.
    if (drag.ctrl)
        ApplyTransformToAllSections(*settings,
                                    drag.cell == kVariationOffset      ? 0
                                    : drag.cell == kVariationTranspose ? 1
                                                                       : 4,
                                    applied);
    // Each step is heard and seen; the release records the one undo step of the drag.
    VariationChanged(false);
}

void UIMelodyEditorHeader::VariationEndDrag()
{
    // With no drag active there is nothing to record.
    if (fVariationDrag.section < 0) return;
    fVariationDrag = {};
    VariationChanged(true);
}

// Only the sign of delta counts, so one call is one step however far the wheel turned. A step that
// changes nothing returns before VariationChanged, and turning on at a limit thus records no
// edits.
void UIMelodyEditorHeader::VariationWheel(int32_t section, int32_t cell, float delta)
{
    MelodyEditorSettings* settings = fContext != nullptr ? fContext->Settings() : nullptr;
    if (settings == nullptr || section < 0 || section >= static_cast<int32_t>(settings->segments.size()) ||
        delta == 0.0f)
        return;
    auto& segment = settings->segments[static_cast<size_t>(section)];
    const bool up = delta > 0;
    switch (cell)
    {
    case kVariationMirrorH:
    case kVariationMirrorV:
    {
        const int32_t bit = cell == kVariationMirrorH ? 1 : 2;
        // Up switches the inversion on and down switches it off, unlike a press, which toggles.
        const int32_t flags = up ? (segment.flags | bit) : (segment.flags & ~bit);
        if (flags == segment.flags) return;
        segment.flags = flags;
        break;
    }
    case kVariationOffset:
    {
        // Steps from the stored value without snapping: 40 becomes 104. At 1024 a further step up
        // is clamped back to 1024 and dropped below.
        const int32_t shift =
            std::clamp(segment.shift + (up ? kSixteenth : -kSixteenth), -kOffsetLimit, kOffsetLimit);
        if (shift == segment.shift) return;
        segment.shift = shift;
        break;
    }
    case kVariationTranspose:
    {
        const int32_t transpose =
            std::clamp(segment.transpose + (up ? 1 : -1), -kTransposeLimit, kTransposeLimit);
        if (transpose == segment.transpose) return;
        segment.transpose = transpose;
        break;
    }
    case kVariationContour:
    {
        const float contour =
            std::clamp(segment.contour + (up ? 0.1f : -0.1f), -kContourLimit, kContourLimit);
        // Exact comparison works here, since at a limit the clamp returns that very limit.
        if (contour == segment.contour) return;
        segment.contour = contour;
        break;
    }
    default:
        // The list cell has no wheel action, but MouseWheel still treats the event as handled.
        return;
    }
    VariationChanged(true);
}

// Wheel events over a variation cell stop here; all others go on to the base class with their
// modifiers.
void UIMelodyEditorHeader::MouseWheel(PPoint point, float delta, int modifiers)
{
    const melody_header_hit hit = HitTest(point);
    if (hit.part == melody_header_hit::Part::Variation)
    {
        VariationWheel(hit.section, hit.index, delta);
        return;
    }
    UIElement::MouseWheel(point, delta, modifiers);
}
