/*
 * Shows a melody's sections as columns of a five-row grid and turns presses in it into edits.
 * Layout converts section lengths to pixel edges in fEdges; the rectangle helpers, HitTest and the
 * drawing work from those edges, so painted and clickable places agree. The mouse handlers act on
 * what HitTest reports and leave the changes to the context. The scale is shared both ways with
 * the piano roll: Layout picks up a zoom made there, then sets the roll's range, zoom and width.
 * The section menu is built and carried out by free functions that need no window.
 */
#include "editor/melody/UIMelodyEditorHeader.h"

#include "editor/melody/MelodyEditorContext.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
using Part = melody_header_hit::Part;

// The order is the row number that HitTest, Draw and MouseDown use as a literal. The last entry is
// not drawn from here, as DrawCaptions paints that row in three coloured pieces.
constexpr std::array<const char*, UIMelodyEditorHeader::kRows> kCaptions = {
    "ACTIONS:", "MOTIVE:", "RHYTHM:", "VARIATION:", "REST/HOLD:"};
constexpr uint32_t kBackgroundToken = 0xF00000;
constexpr uint32_t kCaptionToken = 0xF50000;
constexpr uint32_t kSelectedLetterToken = 0x600000;
constexpr uint32_t kDeselectedLetterToken = 0x610000;
constexpr uint32_t kIconToken = 0x640000;
constexpr uint32_t kHoverToken = 0x650000;
constexpr uint32_t kRestArrowToken = 0x660000;
constexpr uint32_t kHoldArrowToken = 0x670000;
constexpr uint32_t kNoLetterColour = 0xFFC0C0C0;
constexpr uint32_t kDeleteHoverColour = 0xFFFF0000;

struct action_icon
{
    uint32_t code;
    const char* help;
};
// The position in this table is the action's identity: ActionShown, DrawActionBar and MouseDown
// test for 0 to 3, so a reordering has to be made in all of them.
constexpr std::array<action_icon, 4> kActionIcons = {{
    {FourCC("clea"), "Delete section.\nThis will make the melody shorter."},
    {FourCC("rest"), "Rest (mute this section)"},
    {FourCC("(+)o"), "Create new motive for this section"},
    {FourCC("copy"), "Clone motive for editing"},
}};
constexpr const char* kBarHelp =
    "[b]Melody section[/b]\n\nRight-click for context menu where you can insert new sections.";
constexpr const char* kMotiveHelp =
    "[b]Select motive[/b]\n\nThe same letters for different sections mean the "
    "same motive.\nClicking on the selected motive will regenerate it.";
constexpr const char* kRhythmHelp =
    "[b]Select rhythm[/b]\n\nThe same letters for different sections mean the same rhythm.\nE.g. motive 'A' "
    "has "
    "rhythm 'A' but a section may use motive 'A'\nwith rhythm 'B' which is the rhythm of another motive.\n"
    "Clicking on the selected rhythm will regenerate it.";
constexpr const char* kAppendHelp = "Add melody section of one bar";

// Indexed by the number of earlier refusals. The last entry repeats from the fifth refusal on.
constexpr std::array<const char*, 5> kRefusals = {
    "Cannot add more motives",
    "The number of motives is limited to 8.\nThe best melodies use typically 2-3 different shapes and rhythm "
    "patterns.",
    "You are not giving up...",
    "Use only 2-3 with variations for the best results.",
    "Cannot add more motives",
};

// Scales each colour channel to three quarters and keeps alpha, which gives the cell borders their
// colour: 0xFF804020 becomes 0xFF603018.
uint32_t Darker(uint32_t colour)
{
    const auto channel = [colour](int shift) { return ((colour >> shift & 0xFF) * 192 / 256) << shift; };
    return (colour & 0xFF000000) | channel(16) | channel(8) | channel(0);
}

// Halves go up for negative values too (2.5 gives 3, -2.5 gives -2), so edges scrolled to the left
// of zero round in the same direction as the others.
int32_t Nearest(double value)
{
    return static_cast<int32_t>(std::floor(value + 0.5));
}

MelodyEditorSettings* SettingsOf(const MelodyEditorContext* context)
{
    return context != nullptr ? context->Settings() : nullptr;
}

// Decides both what is painted and what can be hit, so a hidden icon cannot be pressed. The last
// remaining section cannot be deleted, and a section with motive 0, a rest, can be neither muted
// nor cloned. The section index must be valid; it is not checked here.
bool ActionShown(const MelodyEditorSettings& settings, int32_t section, int32_t icon)
{
    const auto& segment = settings.segments[static_cast<size_t>(section)];
    switch (icon)
    {
    case 0:
        return settings.segments.size() > 1;
    case 1:
    case 3:
        return segment.motive != 0;
    default:
        return true;
    }
}

// Letters count from 1, so 1 gives 'A' and 8 gives 'H'. The value 0 stands for no letter and
// should not be passed.
std::string LetterText(int32_t letter)
{
    return std::string("'") + static_cast<char>(letter + 64) + "'";
}
} // namespace

// The counters are function statics, so all headers share them and they last as long as the
// program runs. New motives and clones are counted apart.
int32_t& UIMelodyEditorHeader::Refusals(bool clone)
{
    static int32_t newMotiveRefusals = 0;
    static int32_t cloneRefusals = 0;
    return clone ? cloneRefusals : newMotiveRefusals;
}

const char* UIMelodyEditorHeader::RefusalText(bool clone)
{
    // A reference, so the increment below reaches the static counter. The text is chosen before
    // counting, which makes the first refusal show entry 0; the stop at INT32_MAX avoids signed
    // overflow.
    int32_t& counter = Refusals(clone);
    const char* text = kRefusals[static_cast<size_t>(std::min<int32_t>(counter, 4))];
    if (counter < INT32_MAX) ++counter;
    return text;
}

UIMelodyEditorHeader::UIMelodyEditorHeader(MelodyEditorContext* context, float captionWidth)
    : UIElement(HORIZONTAL, "melodyheader", 0, 0), fContext(context), fCaptionWidth(captionWidth)
{
    AddFlags(UI_SHOW_HELP_TEXT | UI_WILL_DRAW | UI_REQUIRES_MOUSE_MOVED_EVENTS |
             UI_REQUIRES_MOUSE_DOWN_EVENTS);
    PFontManager* fonts = PFontManager::Get();
    fFont = fonts->GetFont("system", 0, PFontManager::ScaleSize(1.0f) + 2, 0);
    if (fFont != nullptr)
    {
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t gap = 0;
        fFont->GetAscentDescentGap(&ascent, &descent, &gap);
        // Ascent 12, descent 3 and gap 0 give 17 here, then a row height of 15; the min below
        // brings the icon down to 15 as well, so an icon never sticks out of its row.
        fIconSize = static_cast<float>(ascent + descent + std::max(gap, 2));
        fRowHeight = fIconSize - 2;
        fIconSize = std::min(fIconSize, fRowHeight);
    }
    SetSizeLimits(fCaptionWidth + 40, 64000, fRowHeight * kRows, fRowHeight * kRows, 0, 0);
    // The captions take the largest font in which the longest one fits the caption column.
    fCaptionFont = fonts->FitFontToBox("REST/HOLD:", static_cast<int32_t>(fCaptionWidth) - 2,
                                       static_cast<int32_t>(fRowHeight), "system", 0);
    // Needs the row height, icon size and caption width settled above, since the layout is
    // computed from them.
    Regenerate();
}

UIMelodyEditorHeader::~UIMelodyEditorHeader()
{
    if (fFont != nullptr) fFont->Release();
    if (fCaptionFont != nullptr) fCaptionFont->Release();
}

void UIMelodyEditorHeader::Regenerate()
{
    // The remembered hover names a section and an index that may no longer exist after a change.
    // Layout follows at once, so hit tests are right even before the next paint.
    fHover = {};
    Layout();
    Invalidate();
}

void UIMelodyEditorHeader::CalculateLimits()
{
    SetSizeLimits(fCaptionWidth + 40, 64000, fRowHeight * kRows, fRowHeight * kRows, 1, 0);
    UIElement::CalculateLimits();
}

// Finds the pixels per quarter at which the whole melody fills the free width. A quarter is 256
// ticks: 4096 ticks in 800 pixels give 256 / 4096 * 800 = 50. The result is at least 1, also for
// an empty melody. If noteLeft is given, it receives the x where tick 0 is placed for that fit.
float UIMelodyEditorHeader::FitScale(int64_t total, float* noteLeft) const
{
    float left = fFrame.left + fCaptionWidth;
    // Keeps room after the last section for the append icon and a small margin.
    const float right = fFrame.right - fIconSize - 6;
    PhraseEditorElement2* roll = fContext != nullptr ? fContext->PianoRoll() : nullptr;
    if (roll != nullptr && roll->GetFrame().Width() > 0)
    {
        // The grid and the piano roll under it show the same ticks at the same places.
        // The ruler's view sizes the roll to the melody at this scale, so the grid's own width decides.
        left = std::max(left, roll->NoteAreaLeft());
    }
    if (noteLeft != nullptr) *noteLeft = left;
    // Before the first layout right may lie left of left; the floor of 1 keeps the width positive.
    const double width = std::max(1.0, static_cast<double>(right - left));
    return total > 0 ? static_cast<float>(std::max(1.0, 256.0 / static_cast<double>(total) * width)) : 1;
}

// The fitted scale alone, without regard to a zoom kept in timelineZoom. It returns 0 when there
// are no settings.
float UIMelodyEditorHeader::FitScale() const
{
    MelodyEditorSettings* settings = SettingsOf(fContext);
    if (settings == nullptr) return 0;
    int64_t total = 0;
    for (const auto& section : settings->segments)
        total += section.length;
    return FitScale(total, nullptr);
}

void UIMelodyEditorHeader::Layout()
{
    // Cleared before the settings check, so without settings the rectangle helpers report nothing
    // instead of old places.
    fEdges.clear();
    MelodyEditorSettings* settings = SettingsOf(fContext);
    if (settings == nullptr) return;
    int64_t total = 0;
    for (const auto& section : settings->segments)
        total += section.length;

    float left = 0;
    // The fitted scale is only the starting value; a stored zoom and then the roll's own limits
    // may replace it below.
    fPixelsPerQuarter = FitScale(total, &left);
    PhraseEditorElement2* roll = fContext->PianoRoll();
    // Before the page's first layout the grid has no width to fit: the roll keeps its scale.
    if (roll != nullptr && roll->GetFrame().Width() > 0 && fFrame.Width() > fCaptionWidth + 40)
    {
        // The ruler or the roll zoomed since the last layout: the page keeps that scale from now on.
        if (fRollScale > 0 && roll->pixelsPerQuarter != fRollScale)
            fContext->timelineZoom = roll->pixelsPerQuarter;
        if (fContext->timelineZoom > 0) fPixelsPerQuarter = fContext->timelineZoom;
        const auto end = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
        roll->SetTickRange(0, end);
        roll->SetHorizontalZoom(fPixelsPerQuarter);
        // The roll keeps its scale inside its limits; the grid draws on the same one.
        fPixelsPerQuarter = roll->pixelsPerQuarter;
        // Has to be worked out before fRollEnd and fRollScale are overwritten further down, and
        // after the roll has settled on its scale.
        const bool moved = fRollEnd != end || fRollScale != fPixelsPerQuarter;
        // The width the ruler's view gives the roll at this scale, already now: the roll is drawn in the
        // frame it has before the view draws.
        const PRect box = roll->GetFrame();
        // Note area, plus the part of the roll left of the notes, plus 6 pixels: 4096 ticks at 50
        // pixels per quarter with 40 pixels on the left make 800 + 40 + 6 = 846.
        const float rollWidth =
            static_cast<float>(Nearest(static_cast<double>(total) * roll->pixelsPerQuarter / 256.0) +
                               (roll->NoteAreaLeft() - box.left) + 6);
        if (rollWidth != box.Width()) roll->ResizeTo(rollWidth, box.Height(), false);
        // Read after the zoom and the resize, so the grid starts exactly where the roll now puts
        // tick 0.
        left = roll->XForTick(0);
        // The roll may have been painted on the old scale already: all of it again.
        if (moved) roll->Invalidate();
        fRollEnd = end;
        fRollScale = fPixelsPerQuarter;
    }
    int64_t start = 0;
    // There is one edge more than there are sections: section i lies between edges i and i + 1.
    fEdges.push_back(static_cast<float>(Nearest(left)));
    for (const auto& section : settings->segments)
    {
        start += section.length;
        // Each edge comes from the running tick sum and not from the rounded edge before it, so
        // rounding does not pile up. Sections of 1024 ticks at 33.3 pixels per quarter, starting
        // at 0, end at 133, 266 and 400.
        fEdges.push_back(
            static_cast<float>(Nearest(left + static_cast<double>(start) * fPixelsPerQuarter / 256.0)));
    }
}

PRect UIMelodyEditorHeader::SectionRect(int32_t section) const
{
    // A right smaller than the left marks "no such section". CellRect, IconRect and the chords row
    // test for that, so the marker must stay inverted.
    if (section < 0 || section + 1 >= static_cast<int32_t>(fEdges.size())) return PRect(0, 0, -1, -1);
    return PRect(fEdges[static_cast<size_t>(section)], fFrame.top, fEdges[static_cast<size_t>(section + 1)],
                 fFrame.top + fRowHeight * kRows);
}

PRect UIMelodyEditorHeader::CellRect(int32_t section, int32_t row) const
{
    PRect rect = SectionRect(section);
    if (rect.right < rect.left || row < 0 || row >= kRows) return PRect(0, 0, -1, -1);
    rect.top = fFrame.top + static_cast<float>(row) * fRowHeight;
    rect.bottom = rect.top + fRowHeight;
    return rect;
}

// Slots stand side by side from the left margin and are not cut off at the cell's right edge, so
// in a narrow section they can reach beyond it. Callers check the cell or stop early themselves.
PRect UIMelodyEditorHeader::IconRect(int32_t section, int32_t row, int32_t index) const
{
    const PRect cell = CellRect(section, row);
    if (cell.right < cell.left) return cell;
    const float left = cell.left + kLeftMargin + static_cast<float>(index) * fIconSize;
    const float top = cell.top + std::floor((cell.Height() - fIconSize) / 2);
    return PRect(left, top, left + fIconSize, top + fIconSize);
}

PRect UIMelodyEditorHeader::AppendRect() const
{
    // Right after the last section, or beside the captions when there are no edges.
    const float left = fEdges.empty() ? fFrame.left + fCaptionWidth : fEdges.back();
    return PRect(left + 2, fFrame.top, left + 2 + fIconSize, fFrame.top + fIconSize);
}

// Sorts a point into one part of the grid, and the order of the tests sets the priority. Sections
// are read from the settings while their places come from the last Layout, so the two must
// describe the same number of sections.
melody_header_hit UIMelodyEditorHeader::HitTest(PPoint point) const
{
    melody_header_hit hit;
    MelodyEditorSettings* settings = SettingsOf(fContext);
    if (settings == nullptr || !fFrame.Contains(point)) return hit;
    // Tested before the cells because scrolled sections can lie under the caption column.
    if (point.x < fFrame.left + fCaptionWidth)
    {
        hit.part = Part::Caption;
        return hit;
    }
    if (AppendRect().Contains(point))
    {
        hit.part = Part::Append;
        return hit;
    }
    const int32_t row = static_cast<int32_t>((point.y - fFrame.top) / fRowHeight);
    if (row < 0 || row >= kRows) return hit;
    for (int32_t section = 0; section + 1 < static_cast<int32_t>(fEdges.size()); ++section)
    {
        const PRect cell = CellRect(section, row);
        // The right edge is excluded, so a point on a shared edge belongs to the next section
        // alone.
        if (point.x < cell.left || point.x >= cell.right) continue;
        hit.part = Part::Cell;
        hit.row = row;
        hit.section = section;
        // The resize zone wins over icons beneath it, and the early return leaves the part as a
        // plain cell. In a narrow section the edge can thus still be grabbed.
        hit.resizeZone = point.x >= cell.right - kResizeZone;
        if (hit.resizeZone) return hit;
        const auto& segment = settings->segments[static_cast<size_t>(section)];
        if (row == 0)
        {
            for (int32_t icon = 0; icon < 4; ++icon)
                if (ActionShown(*settings, section, icon) && IconRect(section, row, icon).Contains(point))
                {
                    hit.part = Part::Action;
                    hit.index = icon;
                }
        }
        else if (row == 3)
        {
            hit.index = VariationCellAt(section, point);
            if (hit.index >= 0) hit.part = Part::Variation;
        }
        else if (row == 1 || (row == 2 && segment.motive != 0))
        {
            for (int32_t letter = 1; letter <= static_cast<int32_t>(settings->motives.size()); ++letter)
                if (IconRect(section, row, letter - 1).Contains(point))
                {
                    hit.part = Part::Letter;
                    hit.index = letter;
                }
        }
        return hit;
    }
    return hit;
}

std::string UIMelodyEditorHeader::HelpTextAt(PPoint point) const
{
    const melody_header_hit hit = HitTest(point);
    switch (hit.part)
    {
    case Part::Append:
        return kAppendHelp;
    case Part::Action:
        return kActionIcons[static_cast<size_t>(hit.index)].help;
    case Part::Letter:
        return hit.row == 1 ? kMotiveHelp : kRhythmHelp;
    case Part::Variation:
        return VariationHelpText(hit.index);
    case Part::Cell:
        if (hit.row == 0) return kBarHelp;
        if (hit.row == 1) return kMotiveHelp;
        if (hit.row == 2) return kRhythmHelp;
        // With -1 instead of a cell index, as the point is in the row but on none of its cells.
        if (hit.row == 3) return VariationHelpText(-1);
        return {};
    default:
        return {};
    }
}

void UIMelodyEditorHeader::UpdateHelpText(PPoint point)
{
    SetHelpText(HelpTextAt(point).c_str());
}

// Here y is the top of a row, and the text is centred vertically in fRowHeight. The font manager's
// lock is held from measuring through drawing.
void UIMelodyEditorHeader::DrawText(PDrawSurface* surface, const char* text, float x, float y,
                                    uint32_t colour, PFont* font)
{
    if (font == nullptr || text == nullptr) return;
    PFontManager* fonts = PFontManager::Get();
    PAutoLock lock(fonts->Lock());
    int32_t width = 0;
    int32_t height = 0;
    const auto length = static_cast<int32_t>(std::strlen(text));
    fonts->MeasureText(text, length, font, &width, &height);
    fonts->DrawText(text, length, font, width, height, colour, surface, static_cast<int32_t>(x),
                    static_cast<int32_t>(y + std::floor((fRowHeight - static_cast<float>(height)) / 2)));
}

void UIMelodyEditorHeader::DrawIcon(PDrawSurface* surface, uint32_t code, uint32_t colourToken,
                                    const PRect& cell)
{
    const auto size = static_cast<int>(fIconSize);
    const PDrawSurface* icon = GetIconBitmap(code, colourToken, size, size);
    // An icon that is missing or has no pixels is left out without further notice.
    if (icon != nullptr && icon->HasPixels()) surface->DrawBitmap(icon, cell, pixel_mode::Blend);
}

void UIMelodyEditorHeader::DrawCaptions(PDrawSurface* surface)
{
    const uint32_t colour = ResolveColorToken(kCaptionToken);
    // Falls back to the general font when no caption font could be fitted.
    PFont* captionFont = fCaptionFont != nullptr ? fCaptionFont : fFont;
    for (int32_t row = 0; row < kRows; ++row)
    {
        const float top = fFrame.top + static_cast<float>(row) * fRowHeight;
        if (row == 4)
        {
            // "REST" in the rest arrow's colour, "HOLD" in the hold arrow's.
            PFontManager* fonts = PFontManager::Get();
            int32_t restWidth = 0;
            int32_t slashWidth = 0;
            int32_t h = 0;
            {
                // The inner block releases the lock before DrawText takes it for itself.
                PAutoLock lock(fonts->Lock());
                fonts->MeasureText("REST", 4, captionFont, &restWidth, &h);
                fonts->MeasureText("/", 1, captionFont, &slashWidth, &h);
            }
            float x = fFrame.left;
            DrawText(surface, "REST", x, top, ResolveColorToken(kRestArrowToken) | 0xFF000000, captionFont);
            x += static_cast<float>(restWidth);
            DrawText(surface, "/", x, top, colour, captionFont);
            x += static_cast<float>(slashWidth);
            DrawText(surface, "HOLD:", x, top, ResolveColorToken(kHoldArrowToken) | 0xFF000000, captionFont);
            continue;
        }
        DrawText(surface, kCaptions[static_cast<size_t>(row)], fFrame.left, top, colour, captionFont);
    }
}

void UIMelodyEditorHeader::DrawActionBar(PDrawSurface* surface, int32_t section, const PRect& cell)
{
    MelodyEditorSettings* settings = SettingsOf(fContext);
    const uint32_t background = ResolveColorToken(kBackgroundToken);
    surface->FillRect(cell, pixel_mode::Copy, background);
    // Icons keep their slots even when others are hidden: a rest among several sections shows
    // slots 0 and 2 with a gap between them. The settings are used unchecked, since Draw returns
    // earlier when there are none.
    for (int32_t icon = 0; icon < 4; ++icon)
    {
        if (!ActionShown(*settings, section, icon)) continue;
        const bool hovered = fHover.part == Part::Action && fHover.section == section && fHover.index == icon;
        uint32_t token = icon == 1 ? kSelectedLetterToken : kIconToken;
        if (hovered) token = icon == 0 ? kDeleteHoverColour : kHoverToken;
        DrawIcon(surface, kActionIcons[static_cast<size_t>(icon)].code, token, IconRect(section, 0, icon));
    }
}

void UIMelodyEditorHeader::DrawLetterSwitch(PDrawSurface* surface, int32_t section, bool motiveRow,
                                            const PRect& cell)
{
    MelodyEditorSettings* settings = SettingsOf(fContext);
    const auto& segment = settings->segments[static_cast<size_t>(section)];
    const int32_t current = motiveRow ? segment.motive : segment.rhythm;
    // Letters 1 to 8 have a motive colour; anything else, such as the 0 of a rest, gets the
    // neutral grey.
    const uint32_t background = current >= 1 && current <= 8
                                    ? ResolveColorToken(MelodyEditorContext::MotiveColourToken(current))
                                    : kNoLetterColour;
    surface->FillRect(cell, pixel_mode::Copy, background | 0xFF000000);
    const uint32_t edge = Darker(background | 0xFF000000);
    surface->FillRect(PRect(cell.right - 1, cell.top, cell.right, cell.bottom), pixel_mode::Copy, edge);
    surface->FillRect(PRect(cell.left, cell.bottom - 1, cell.right, cell.bottom), pixel_mode::Copy, edge);
    // The rhythm cell of a rest stays a plain coloured field. Its motive cell still shows the
    // letters, so a motive can be chosen for it.
    if (!motiveRow && segment.motive == 0) return;
    const int32_t row = motiveRow ? 1 : 2;
    const auto count = std::min<int32_t>(static_cast<int32_t>(settings->motives.size()), 8);
    for (int32_t letter = 1; letter <= count; ++letter)
    {
        const PRect icon = IconRect(section, row, letter - 1);
        // An icon may run into the resize zone by up to half its width, 8 pixels for a 16-pixel
        // icon. Later letters lie further right, so the loop can end here.
        if (icon.right > cell.right - kResizeZone + fIconSize / 2) break;
        const bool hovered = fHover.part == Part::Letter && fHover.section == section && fHover.row == row &&
                             fHover.index == letter;
        const uint32_t token = hovered             ? kHoverToken
                               : letter == current ? kSelectedLetterToken
                                                   : kDeselectedLetterToken;
        // The icon codes of the letters follow one another from a filled and an outlined first
        // letter, so letter 3 adds 2.
        const uint32_t code =
            (letter == current ? FourCC("filA") : FourCC("outA")) + static_cast<uint32_t>(letter - 1);
        DrawIcon(surface, code, token, icon);
    }
}

void UIMelodyEditorHeader::DrawSummaryCell(PDrawSurface* surface, int32_t section, int32_t row,
                                           const PRect& cell)
{
    const uint32_t background = ResolveColorToken(kBackgroundToken) | 0xFF000000;
    surface->FillRect(cell, pixel_mode::Copy, background);
    const uint32_t edge = Darker(background);
    surface->FillRect(PRect(cell.right - 1, cell.top, cell.right, cell.bottom), pixel_mode::Copy, edge);
    surface->FillRect(PRect(cell.left, cell.bottom - 1, cell.right, cell.bottom), pixel_mode::Copy, edge);
    // Row 4 shows the rest and hold marks; the caller passes only 3 besides, which gets the
    // variation cells.
    if (row == 4)
        DrawCaesura(surface, section, cell);
    else
        DrawVariationCells(surface, section, cell);
}

void UIMelodyEditorHeader::Draw(PDrawSurface* surface)
{
    // Recomputed at each paint, because a zoom or scroll of the roll changes the edges without
    // calling this element.
    Layout();
    MelodyEditorSettings* settings = SettingsOf(fContext);
    surface->FillRect(fFrame, pixel_mode::Copy, ResolveColorToken(kBackgroundToken) | 0xFF000000);
    DrawCaptions(surface);
    // Returns before the clip is changed, so nothing has to be restored on this path.
    if (settings == nullptr) return;
    // Scrolled sections never paint over the captions.
    const PRect saved = surface->Clip();
    PRect clip = saved;
    clip.left = std::max(clip.left, fFrame.left + fCaptionWidth);
    surface->SetClip(clip);
    for (int32_t section = 0; section + 1 < static_cast<int32_t>(fEdges.size()); ++section)
    {
        DrawActionBar(surface, section, CellRect(section, 0));
        DrawLetterSwitch(surface, section, true, CellRect(section, 1));
        DrawLetterSwitch(surface, section, false, CellRect(section, 2));
        DrawSummaryCell(surface, section, 3, CellRect(section, 3));
        DrawSummaryCell(surface, section, 4, CellRect(section, 4));
        const PRect column = SectionRect(section);
        // DrawActionBar paints no border of its own, so the first row gets its dividing line here.
        surface->FillRect(PRect(column.right - 1, column.top, column.right, fFrame.top + fRowHeight),
                          pixel_mode::Copy, Darker(ResolveColorToken(kBackgroundToken) | 0xFF000000));
    }
    DrawIcon(surface, FourCC("[+]f"), fHover.part == Part::Append ? kHoverToken : kIconToken, AppendRect());
    // The append icon above is still drawn inside the narrowed clip, so it cannot cover the
    // captions either. After it the caller's clip has to be put back.
    surface->SetClip(saved);
}

void UIMelodyEditorHeader::MouseMoved(PPoint point, UITransitMode transit, PMessage* dragged)
{
    // Leaving the element counts as an empty hit, which clears the highlight.
    const melody_header_hit hit = transit == UI_TRANSIT_EXITED ? melody_header_hit{} : HitTest(point);
    // Compared before fHover is replaced, so a repaint happens only when the highlight may differ.
    // The resize zone is left out, as it affects the cursor but no painting.
    const bool changed = hit.part != fHover.part || hit.section != fHover.section || hit.row != fHover.row ||
                         hit.index != fHover.index;
    fHover = hit;
    if (dragged == nullptr && Window() != nullptr)
        UICursor::SetTo(hit.resizeZone ? CURSOR_SIZE_WE : CaesuraCursorAt(hit, point.x), Window());
    if (changed) Invalidate();
}

void UIMelodyEditorHeader::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    MelodyEditorSettings* settings = SettingsOf(fContext);
    if (settings == nullptr) return;
    const melody_header_hit hit = HitTest(point);
    // Comes before the section test because the append icon belongs to no section. Other buttons
    // do nothing on it.
    if (hit.part == Part::Append)
    {
        if (buttons == 1) fContext->AppendSection();
        return;
    }
    if (hit.section < 0) return;
    // The caesura row: outside the resize zone every button edits the arrow.
    if (hit.row == 4 && !hit.resizeZone && hit.part != Part::Caption)
    {
        CaesuraPress(hit.section, point, buttons);
        return;
    }
    // This row uses up its presses even where no cell is hit, so the section menu does not open
    // from it.
    if (hit.row == 3 && !hit.resizeZone)
    {
        if (hit.part == Part::Variation)
            VariationPress(hit.section, hit.index, point, buttons, clicks, modifiers);
        return;
    }
    if (buttons != 1)
    {
        // At a section's edge another button offers a rest after it; elsewhere the section's menu.
        if (hit.resizeZone)
            fContext->ShowInsertMenu(point, hit.section);
        else
            OpenSectionMenu(hit.section, point);
        return;
    }
    if (hit.resizeZone)
    {
        DragEdge(point, hit.section);
        return;
    }
    if (hit.part == Part::Action)
    {
        // At the limit both the new-motive and the clone action are refused with a message, and
        // the settings are left alone.
        const bool full = static_cast<int32_t>(settings->motives.size()) >= MelodyEditorContext::kMaxMotives;
        switch (hit.index)
        {
        case 0:
            fContext->RemoveSection(hit.section);
            break;
        case 1:
            fContext->MakeRest(hit.section);
            break;
        case 2:
        case 3:
            if (full)
            {
                const char* text = RefusalText(hit.index == 3);
                if (fContext->showFeedback)
                    fContext->showFeedback(text, true);
                else
                    UIWindowBase::ShowErrorFeedback(dynamic_cast<UIWindowBase*>(Window()), text);
            }
            else if (hit.index == 2)
                fContext->NewMotiveForSection(hit.section);
            else
                fContext->CloneMotive(hit.section);
            break;
        default:
            break;
        }
        return;
    }
    // The selected letter is passed on like any other. Row 1 means the motive; the other row with
    // letters is the rhythm.
    if (hit.part == Part::Letter) fContext->ChooseLetter(hit.section, hit.row == 1, hit.index);
}

void UIMelodyEditorHeader::DragEdge(PPoint press, int32_t section)
{
    MelodyEditorSettings* settings = SettingsOf(fContext);
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    if (settings == nullptr || window == nullptr) return;
    // Length and scale are frozen at the press. Resizing changes the melody's total, and with it
    // fPixelsPerQuarter at the next Layout, so the live scale would shift under the mouse. Each
    // move is measured from the press and not from the previous move: 50 pixels at 25 per quarter
    // stand for 2 quarters.
    const int32_t lengthAtPress = settings->segments[static_cast<size_t>(section)].length;
    const float pixelsPerQuarter = fPixelsPerQuarter;
    UICursor::SetTo(CURSOR_SIZE_WE, window);
    // The lambda refers to locals by reference, so it must not be used after this function has
    // ended.
    window->TrackMouse(
        [&](PPoint now)
        { fContext->ResizeSection(section, lengthAtPress, now.x - press.x, pixelsPerQuarter); },
        false);
    // Called once after the tracking, also when the mouse did not move.
    fContext->FinishResize();
    UICursor::SetTo(CURSOR_ARROW, window);
}

void UIMelodyEditorHeader::OpenSectionMenu(int32_t section, PPoint where)
{
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    auto* menu = new UIPopUp();
    for (const melody_section_menu_item& item : MelodySectionMenu(*fContext, section))
    {
        // An empty label is the sign for a separator.
        if (item.label.empty())
            menu->AddSeparator();
        else
            menu->AddItem(new UIMenuItem(item.label.c_str(), item.command));
    }
    UIMenuItem* chosen = menu->Go(where, window, this);
    // The command is copied out before the menu is deleted, since the chosen item is one of the
    // menu's own. 0 means that nothing was chosen.
    const uint32_t command = chosen != nullptr && chosen->Message() != nullptr ? chosen->Message()->what : 0;
    delete menu;
    // Handled here and not in RunMelodySectionCommand, because the options open as a layer of the
    // window.
    if (command == FourCC("GenS"))
    {
        // Anchored on the section's column in the grid.
        if (auto* layers = dynamic_cast<UIWindowBase*>(window))
            layers->OpenStandardModalLayer(SectionRect(section), 1,
                                           fContext->PrepareSegmentOptionsMenu(section),
                                           "Generation Settings", 0, 0, {});
        return;
    }
    if (command != 0) RunMelodySectionCommand(*fContext, section, command);
}

// Returns the entries as plain data in display order, and an empty list when there are no settings
// or the section is out of range.
std::vector<melody_section_menu_item> MelodySectionMenu(const MelodyEditorContext& context, int32_t section)
{
    std::vector<melody_section_menu_item> items;
    MelodyEditorSettings* settings = context.Settings();
    if (settings == nullptr || section < 0 || section >= static_cast<int32_t>(settings->segments.size()))
        return items;
    const auto& segment = settings->segments[static_cast<size_t>(section)];
    const bool plays = segment.motive > 0;
    // Motive and rhythm carry the same letter. With motive 2 and rhythm 2 the entries name 'B' and
    // the combined one is offered; with motive 2 and rhythm 3 the rhythm entry names 'C' and the
    // combined one is missing.
    const bool same = segment.motive == segment.rhythm;
    if (plays)
    {
        items.push_back({"Generation Settings...", FourCC("GenS")});
        items.push_back({"Generate New Motive For " + LetterText(segment.motive), FourCC("GenM")});
        items.push_back({"Generate New Rhythm For " + LetterText(same ? segment.motive : segment.rhythm),
                         FourCC("GenR")});
        if (same)
            items.push_back(
                {"Generate New Motive And Rhythm For " + LetterText(segment.motive), FourCC("GenB")});
    }
    items.push_back({"Reset Variations", FourCC("RstV")});
    if (same)
    {
        items.push_back({"Render Motive With Variations", FourCC("RndV")});
        items.push_back({"Remove Unused Motives", FourCC("RmUn")});
    }
    items.push_back({"", 0});
    items.push_back({"Remove Selected Notes", FourCC("remo")});
    items.push_back({"Remove Section", FourCC("RmSc")});
    if (plays)
    {
        items.push_back({"Mute Section", FourCC("Mute")});
        items.push_back({"Clone Motive", FourCC("Clon")});
    }
    items.push_back({"Duplicate Section", FourCC("Dupl")});
    items.push_back({"Duplicate Melody", FourCC("DupM")});
    items.push_back({"Split Section At Playback Position", FourCC("Splt")});
    // The last section has no neighbour to be glued to.
    if (section + 1 < static_cast<int32_t>(settings->segments.size()))
        items.push_back({"Glue Section With Next", FourCC("Glue")});
    return items;
}

// Carries out a command from MelodySectionMenu; the codes must match the ones listed there. Codes
// without a case, the settings entry among them, do nothing.
void RunMelodySectionCommand(MelodyEditorContext& context, int32_t section, uint32_t command)
{
    switch (command)
    {
    case FourCC("GenM"):
        context.GenerateNewMotive(section);
        break;
    case FourCC("GenR"):
        context.GenerateNewRhythm(section);
        break;
    case FourCC("GenB"):
        context.GenerateMotiveAndRhythm(section);
        break;
    case FourCC("RstV"):
        context.ResetVariations(section);
        break;
    case FourCC("RndV"):
        context.RenderMotiveWithVariations(section);
        break;
    case FourCC("RmUn"):
        context.RemoveUnusedMotives();
        break;
    case FourCC("remo"):
        context.RemoveSelectedNotes();
        break;
    case FourCC("RmSc"):
        context.RemoveSection(section);
        break;
    case FourCC("Mute"):
        context.MakeRest(section);
        break;
    case FourCC("Clon"):
        context.CloneMotive(section);
        break;
    case FourCC("Dupl"):
        context.DuplicateSection(section);
        break;
    case FourCC("DupM"):
        context.DuplicateMelody();
        break;
    case FourCC("Splt"):
        // The split point is counted from the section's start: position 1500 in a section starting
        // at 1024 gives 476. It is negative when playback stands before the section.
        context.SplitSection(section, context.playPosition - context.SectionStart(section));
        break;
    case FourCC("Glue"):
        context.GlueSectionWithNext(section);
        break;
    default:
        break;
    }
}
