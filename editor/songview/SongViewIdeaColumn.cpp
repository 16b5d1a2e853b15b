/*
 * Paints the Idea Tool column to the right of the row headers, one cell per band, and puts the
 * idea panels of timeline, master and track bands onto their cells. The drawing methods share one
 * course: IdeaCellRect gives the rectangle, IdeaCellClip narrows the surface's clip to it, and
 * idea_cell lays down a fill and then edge lines. The fill must come first, since it covers the
 * whole cell and would wipe out lines drawn before it. A panel or a hint text then completes some
 * cells; track rows place their panel before the clip test instead.
 */
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewTheme.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"

#include <algorithm>
#include <cmath>

using namespace segment_kind;

namespace
{
// This colour and kIdeaShadow are drawn with blending on in every call here, so the result depends
// on the fill already lying beneath them.
constexpr uint32_t kIdeaHighlight = 0x30FFFFFF;
constexpr uint32_t kIdeaShadow = 0x50000000;
constexpr uint32_t kIdeaLabelToken = 0xFF0000; // "Label color"

// Narrows the clip to the cell on entry and gives the painter's caller its clip back on return.
class IdeaCellClip
{
public:
    // The caller's clip is read into fSaved before the body replaces it. The surface is borrowed
    // and must outlive this object, because the destructor uses it again.
    IdeaCellClip(PDrawSurface* surface, const PRect& cell) : fSurface(surface), fSaved(surface->Clip())
    {
        // The overlap takes the larger of the two lefts and tops and the smaller of the rights and
        // bottoms. A clip from 0 to 100 and a cell from 80 to 280 meet at 80 to 100; a cell
        // starting at 120 gives left 120 and right 100, which counts as not visible.
        const PRect meet{std::max(fSaved.left, cell.left), std::max(fSaved.top, cell.top),
                         std::min(fSaved.right, cell.right), std::min(fSaved.bottom, cell.bottom)};
        fVisible = meet.left < meet.right && meet.top < meet.bottom;
        // A cell that misses the clip still gets a clip of its own, with right and bottom lying
        // before left and top, so the caller's wider clip is not left in force.
        surface->SetClip(fVisible ? meet : PRect{0, 0, -1, -1});
    }
    // Runs on the early returns too, so a method that leaves because nothing is visible still
    // restores the clip.
    ~IdeaCellClip() { fSurface->SetClip(fSaved); }
    IdeaCellClip(const IdeaCellClip&) = delete;
    IdeaCellClip& operator=(const IdeaCellClip&) = delete;
    bool Visible() const { return fVisible; }

private:
    PDrawSurface* fSurface;
    PRect fSaved;
    bool fVisible = false;
};

// The lines of one cell: left, right and the horizontal ones, each in its own colour and mode.
struct idea_cell
{
    PDrawSurface* surface;
    float left;  // L
    float right; // L + idea_column_width
    // The fill and the top and bottom lines run to this edge, while the right line ends at the
    // inner edge, 6 short of it.
    float reach; // L + idea_column_width + 6
    float top;
    float bottom;

    void Paint(float l, float t, float r, float b, uint32_t colour, bool blend) const
    {
        surface->FillRect(PRect{l, t, r, b}, blend ? pixel_mode::Blend : pixel_mode::Copy, colour);
    }
    void Fill(uint32_t colour) const { Paint(left, top, reach, bottom, colour, false); }
    void LeftLine(uint32_t colour, bool blend) const { Paint(left, top, left + 1, bottom, colour, blend); }
    void TopLine(uint32_t colour, bool blend, float thickness = 1) const
    {
        Paint(left, top, reach, top + thickness, colour, blend);
    }
    // Thickness grows upwards from the bottom edge, so a thicker line stays within the cell: with
    // bottom 200 and thickness 3 it covers 197 to 200.
    void BottomLine(uint32_t colour, bool blend, float thickness = 1) const
    {
        Paint(left, bottom - thickness, reach, bottom, colour, blend);
    }
    // Measured back from the inner edge, not from reach: with right 300 and thickness 2 it covers
    // 298 to 300 and leaves the strip from 300 to 306 to the fill.
    void RightLine(uint32_t colour, bool blend, float thickness = 1) const
    {
        Paint(right - thickness, top, right, bottom, colour, blend);
    }
};

void DrawIdeaHint(PDrawSurface* surface, const char* text, float x, float y)
{
    PFont* font = PFontManager::Get()->GetSystemFont();
    PFormattedText hint(text, font, UIColorManager::Get()->GetColor(kIdeaLabelToken));
    if (font != nullptr) font->Release();
    const PPoint at{x, y};
    hint.Draw(surface, &at);
}

// Called on each draw of a cell that shows its panel, so it has to be cheap when nothing changed:
// the move is made every time, the resize and layout only on a new size. A band without a panel is
// skipped.
void PlaceIdeaPanel(UIElement* panel, float x, float y, float width, float height)
{
    if (panel == nullptr) return;
    const PRect before = panel->GetFrame();
    panel->MoveTo(PPoint{x, y}, true);
    // The panel's controls are placed again only when its size changes.
    const float h = std::max(1.0f, height);
    // The wanted size is rounded to whole units before the comparison. A wanted width of 200.4
    // matches a frame 200 wide; compared unrounded, it would differ on every draw and lay the
    // panel out each time. The height is at least 1, so a band 12 high, less a margin of 12, asks
    // for 1 and not 0.
    if (std::floor(width + 0.5f) != before.Width() || std::floor(h + 0.5f) != before.Height())
    {
        panel->ResizeTo(width, h, true);
        panel->RecalculateLayout(width, h);
    }
}
} // namespace

// The rowTop passed in must already include the band's own offset, as only band.height is added
// here. The extra 6 in the width makes the right edge the reach of idea_cell; callers work out the
// inner edge again from left.
PRect SongView::IdeaCellRect(const segmentinfo& band, float left, float rowTop) const
{
    return PRect{left + static_cast<float>(header_width), rowTop,
                 left + static_cast<float>(header_width) + idea_column_width + 6,
                 rowTop + static_cast<float>(band.height)};
}

void SongView::DrawIdeaColumnStrip(PDrawSurface* surface, segmentinfo& band, float X, float Y, float, float)
{
    const PRect r = IdeaCellRect(band, X, Y + static_cast<float>(band.y));
    IdeaCellClip clip(surface, r);
    if (!clip.Visible()) return;
    const idea_cell cell{surface, r.left, r.left + idea_column_width, r.right, r.top, r.bottom};
    cell.Fill(song_theme::Colour(song_theme::kTrackHeader));
    cell.TopLine(kIdeaHighlight, true);
    cell.LeftLine(kIdeaHighlight, true);
    cell.RightLine(kIdeaShadow, true);
}

void SongView::DrawIdeaColumnTimeline(PDrawSurface* surface, segmentinfo& band, float X, float Y, float,
                                      float)
{
    const PRect r = IdeaCellRect(band, X, Y + static_cast<float>(band.y));
    IdeaCellClip clip(surface, r);
    if (!clip.Visible()) return;
    const idea_cell cell{surface, r.left, r.left + idea_column_width, r.right, r.top, r.bottom};
    cell.Fill(song_theme::Colour(song_theme::kTrackHeader));
    // With the structure shown, the cell gets no top line. Otherwise the line is painted directly
    // and not through TopLine, because it stops at the inner edge instead of running on to reach.
    if (!DisplaysStructure()) cell.Paint(r.left, r.top, cell.right, r.top + 1, kIdeaHighlight, true);
    cell.LeftLine(kIdeaHighlight, true);
    cell.BottomLine(kIdeaShadow, true);
    cell.RightLine(kIdeaShadow, true);
    // The panel starts 4 below the top and is 4 shorter than the band, so it ends level with the
    // cell's bottom.
    PlaceIdeaPanel(band.idea_panel, r.left + 8, r.top + 4, idea_column_width,
                   static_cast<float>(band.height) - 4);
}

void SongView::DrawIdeaColumnMasterTrack(PDrawSurface* surface, segmentinfo& band, float X, float Y, float,
                                         float)
{
    const PRect r = IdeaCellRect(band, X, Y + static_cast<float>(band.y));
    IdeaCellClip clip(surface, r);
    if (!clip.Visible()) return;
    const auto t = static_cast<float>(SeparatorThickness());
    const idea_cell cell{surface, r.left, r.left + idea_column_width, r.right, r.top, r.bottom};
    cell.Fill(song_theme::Colour(song_theme::kTrackHeader));
    cell.LeftLine(kIdeaHighlight, true);
    cell.BottomLine(kIdeaShadow, true, t);
    cell.TopLine(kIdeaHighlight, true);
    cell.RightLine(kIdeaShadow, true, t);
    // No song counts as included. That is also what allows the song to be read without a test
    // further down, since that part is reached only with a song present.
    const bool included = song == nullptr || song->generatorSettings.masterTrackGeneration != 0;
    if (included)
    {
        // With a band 100 high the panel is 88 high and starts at 4, which leaves 8 free at the
        // bottom, where the separator line runs.
        PlaceIdeaPanel(band.idea_panel, r.left + 8, r.top + 4, idea_column_width,
                       static_cast<float>(band.height) - 12);
        return;
    }
    const int32_t workflow = song->generatorSettings.workflow;
    DrawIdeaHint(surface,
                 workflow == 1 || workflow == 2
                     ? "Master track excluded from the Idea Tool. Melody harmonization is skipped."
                     : "Master track excluded from the Idea Tool.",
                 r.left + 8, r.top + 2);
    // The panel is a UI element of its own, and painting the cell does not remove it. It is moved
    // far above the view so that it doesn't cover the hint; including the master track again
    // brings it back through PlaceIdeaPanel.
    if (band.idea_panel != nullptr) band.idea_panel->MoveTo(PPoint{0, -1000}, true);
}

void SongView::DrawIdeaColumnVoicingTrack(PDrawSurface* surface, segmentinfo& band, float X, float Y, float,
                                          float)
{
    const PRect r = IdeaCellRect(band, X, Y + static_cast<float>(band.y));
    IdeaCellClip clip(surface, r);
    if (!clip.Visible()) return;
    const auto t = static_cast<float>(SeparatorThickness());
    const uint32_t separator = song_theme::Colour(song_theme::kTrackSeparatorLine);
    const idea_cell cell{surface, r.left, r.left + idea_column_width, r.right, r.top, r.bottom};
    cell.Fill(song_theme::Colour(song_theme::kTrackHeader));
    // The separator lines are copied, not blended, so they show their full colour whatever the
    // fill is. This cell has neither panel nor hint.
    cell.LeftLine(separator, false);
    cell.RightLine(separator, false, t);
    cell.BottomLine(separator, false, t);
}

void SongView::DrawIdeaColumnTrack(PDrawSurface* surface, segmentinfo& band, float X, float Y, float,
                                   float OY)
{
    // Track rows hang from OY, while the timeline and master cells hang from Y. The pinned edge
    // below is therefore worked out from Y.
    const PRect r = IdeaCellRect(band, X, OY + static_cast<float>(band.y));
    const Track* track = band.track;
    const bool takesPart = track != nullptr &&
                           (track->type == Track::kTypeMIDI || track->type == Track::kTypePercussion) &&
                           track->ideaEnabled != 0;
    // The panel follows its row also while the row is out of view, so that it never shows at a stale place.
    if (takesPart && band.idea_panel != nullptr)
    {
        PlaceIdeaPanel(band.idea_panel, r.left + 8, r.top + 4, idea_column_width,
                       static_cast<float>(band.height) - 12);
        const float pinned = Y + static_cast<float>(master_track_height) +
                             static_cast<float>(DisplaysStructure() ? triple_line_height : timeline_height);
        // Cuts off the part of the panel that would lie over the bands above the pinned edge. With
        // that edge at 120, a row from 60 to 300 shows its panel from 120 to 300. For a row ending
        // at 90 the max gives 120 to 120, an empty clip instead of an inverted one.
        band.idea_panel->SetClipRect(PRect{r.left, pinned, r.right, std::max(r.bottom, pinned)});
    }
    IdeaCellClip clip(surface, r);
    if (!clip.Visible()) return;
    const auto t = static_cast<float>(SeparatorThickness());
    const idea_cell cell{surface, r.left, r.left + idea_column_width, r.right, r.top, r.bottom};
    cell.Fill(song_theme::Colour(song_theme::kTrackHeader));
    cell.LeftLine(kIdeaHighlight, true);
    cell.BottomLine(song_theme::Colour(song_theme::kTrackSeparatorLine), false, t);
    cell.TopLine(kIdeaHighlight, true);
    cell.RightLine(kIdeaShadow, true, t);
    // The panel fills the cell of a track that takes part; the hint is for the others, including a
    // band whose track is null.
    if (takesPart) return;
    DrawIdeaHint(surface,
                 track != nullptr && track->type == Track::kTypeFolder
                     ? "\xE2\x97\x80 Press the 'lightning' button to generate all tracks in the folder..."
                     : "Track excluded from the Idea Tool.",
                 r.left + 8, r.top + 2);
}

void SongView::DrawIdeaColumnCell(PDrawSurface* surface, segmentinfo& band, float X, float, float, float OY)
{
    const PRect r = IdeaCellRect(band, X, OY + static_cast<float>(band.y));
    IdeaCellClip clip(surface, r);
    if (!clip.Visible()) return;
    const auto t = static_cast<float>(SeparatorThickness());
    const uint32_t separator = song_theme::Colour(song_theme::kTrackSeparatorLine);
    const idea_cell cell{surface, r.left, r.left + idea_column_width, r.right, r.top, r.bottom};
    cell.Fill(song_theme::Colour(song_theme::kTrackHeader));
    cell.LeftLine(separator, false);
    cell.BottomLine(separator, false, t);
    cell.RightLine(separator, false, t);
}
