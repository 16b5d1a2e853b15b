/*
 * Paints the song view as a stack of horizontal rows held in `segments`, each with a header cell
 * on the left and a lane on the right. DrawSegments first refreshes the shared colours and the
 * chord font, fills the area around the rows, then paints the pinned rows, which scroll sideways
 * only. The other rows follow, clipped to the space below the pinned ones, and the play cursor and
 * split marker come last. The row painters read `workspace_shade`, which DrawSegments sets, so
 * they have to run after that step. DrawAfterChildren adds the rubber band and the keyboard focus
 * frame on top.
 */
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/ChordVoicingEditorElement.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewTheme.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIStyledRect.h"

#include <algorithm>
#include <cmath>

using namespace segment_kind;

namespace
{
// These two have a partial alpha (0x30 and 0x50) and are painted through Blend, so the header
// colour shows through. The strip colours below are opaque and go through Fill.
constexpr uint32_t kHighlight = 0x30FFFFFF;
constexpr uint32_t kShadow = 0x50000000;
constexpr uint32_t kStripWhite = 0xFFFFFFFF;
constexpr uint32_t kStripEdge = 0xFF808080;
// The edge of the strip's boxes a lines drag holds, in units.
constexpr int kHeldEdge = 2;

// Restores the surface's clip when the painter returns.
class ClipScope
{
public:
    // The clip is saved on construction, so the scope must be declared before the painter's first
    // SetClip, and the surface must outlive it.
    explicit ClipScope(PDrawSurface* surface) : fSurface(surface), fSaved(surface->Clip()) {}
    ~ClipScope() { fSurface->SetClip(fSaved); }
    // A copy would put the same saved clip back a second time, at the end of its own lifetime, and
    // undo a clip set in between.
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    PDrawSurface* fSurface;
    PRect fSaved;
};

// Rectangles that merely touch give no overlap: spans 0..10 and 10..20 meet at left 10, right 10.
// Such results are replaced by one fixed empty rectangle, so callers never see an inverted one
// with stray coordinates.
PRect Intersect(const PRect& a, const PRect& b)
{
    PRect out{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (out.left >= out.right || out.top >= out.bottom) return PRect{0, 0, -1, -1};
    return out;
}

// Zero width or height counts as empty, and so does the {0, 0, -1, -1} that Intersect returns.
bool IsEmpty(const PRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Overwrites the pixels, so whatever was painted there earlier is gone; the painters rely on this
// to cover one layer with the next.
void Fill(PDrawSurface* s, float left, float top, float right, float bottom, uint32_t colour)
{
    s->FillRect(PRect{left, top, right, bottom}, pixel_mode::Copy, colour);
}

// Mixes the colour with what is already there, so the order matters: a Fill over the same pixels
// has to come first.
void Blend(PDrawSurface* s, float left, float top, float right, float bottom, uint32_t colour)
{
    s->FillRect(PRect{left, top, right, bottom}, pixel_mode::Blend, colour);
}

// Holds the two origins of a paint pass. `left` and `top` stay fixed to the frame and place
// headers and pinned rows; `ox` and `oy` have the scroll taken off and place scrolled content.
// With frame.left 100 and a scroll of 30, ox is 70, so a band at x 200 starts at pixel 270.
struct paint_origin
{
    float left; // frame.left
    float top;  // frame.top
    float ox;
    float oy;
};
} // namespace

// The chord font is as tall as the chord cell until the user's maximum, scaled by the font size
// offset, caps it. With a maximum of 48 and an offset of 3 the cap is 15 * 48 / 12 = 60; a cell
// height of 70 then gives 60, and a height of 40 stays 40. Without an editor the maximum is 48.
float SongView::MasterChordFontSize() const
{
    const float wanted = static_cast<float>(chord_cell_height);
    const float cap = static_cast<float>(12 + PFontManager::Get()->EffectiveSizeOffset()) *
                      (editor != nullptr ? editor->Preferences().master_track_maximum_font_size : 48.0f) /
                      12.0f;
    return wanted > cap ? std::floor(cap) : wanted;
}

void SongView::Draw(PDrawSurface* surface)
{
    // The window lays the view out as a leaf, so no layout call of its own tells it its width.
    fWidthFit.KeepZoomFitted();
    // In this mode no rows are painted: the view is a plain area in the header colour with a
    // one-pixel line along its top.
    if (editing_mode == 5)
    {
        const PRect frame = GetFrame();
        const uint32_t header = song_theme::Colour(song_theme::kTrackHeader);
        Fill(surface, frame.left, frame.top, frame.right, frame.bottom, header);
        const uint32_t r = (header >> 16) & 0xFF, g = (header >> 8) & 0xFF, b = header & 0xFF;
        // The weights add up to 256, so the result stays within 0 to 255 for any header colour.
        const uint32_t luminance = (76 * r + 152 * g + 28 * b) / 256;
        // Moves a channel 48/256 of the way towards white on a dark header and towards black on a
        // light one, so the line contrasts with either. A channel of 40 becomes 40 + 10320 / 256 =
        // 80; one of 200 becomes 200 - 9855 / 256 = 162. The darkening step cannot fall below
        // zero: 0 stays 0 and 1 becomes 0.
        auto shade = [&](uint32_t c)
        { return luminance < 120 ? c + (48 * (255 - c)) / 256 : c - (48 * c + 255) / 256; };
        const uint32_t line = (header & 0xFF000000) | shade(r) << 16 | shade(g) << 8 | shade(b);
        Fill(surface, frame.left, frame.top, frame.right, frame.top + 1, line);
        return;
    }
    DrawSegments(surface);
}

// Runs one full paint pass. The order is the layering: surroundings, pinned rows, scrolled rows,
// cursor, split marker. The caller's clip is put back at the end.
void SongView::DrawSegments(PDrawSurface* surface)
{
    // Returns before the lock is taken and the clip is changed, so there is nothing to undo.
    if (song == nullptr) return;
    // The result is kept because the pass may release the lock at the end only if this call took
    // it.
    const bool locked = segment_lock.Lock();
    // The LIVE rows are the view's children: only the headers painted below open their clips again.
    for (UIElement* group : live_groups)
        group->SetClipRect(kHiddenChildClip);
    // Kept apart from `clip`, which is narrowed below: the cursor and the marker start again from
    // this wider area, and the surface gets it back at the end.
    const PRect entryClip = surface->Clip();
    const PRect frame = GetFrame();
    PRect clip = Intersect(entryClip, frame);
    surface->SetClip(clip);
    const ui_data_position* position = DataPosition();
    // Rounds the scroll to whole pixels so that row edges stay sharp. An exact half goes down:
    // 10.5 gives 10, while 10.6 gives 11.
    const float sx = position != nullptr ? std::floor(position->scroll.x + 0.499f) : 0;
    const float sy = position != nullptr ? std::floor(position->scroll.y + 0.499f) : 0;
    const paint_origin origin{frame.left, frame.top, frame.left - sx, frame.top - sy};

    const uint32_t workspace = song_theme::Colour(song_theme::kWorkspace);
    // Stored in a member because the row painters called later in this pass fill their lanes with
    // it.
    workspace_shade = song_theme::Shade240(workspace);
    const uint32_t header = song_theme::Colour(song_theme::kTrackHeader);
    for (int i = 0; i < song_theme::kMasterColourCount; ++i)
        master_colors[i] = song_theme::Colour(song_theme::kMasterEntries[i]);
    // Has to follow the loop, which would otherwise overwrite the black chord text with the
    // theme's colour.
    if (editor != nullptr && editor->Preferences().master_track_color_option != 0)
        master_colors[song_theme::kMasterChordText] = 0xFF000000;

    const float wanted = MasterChordFontSize();
    // The font is looked up only when the size differs from the one in use, which spares a lookup
    // on repaints where nothing changed. A wanted size of zero or less leaves the current font
    // alone.
    if (chord_text && chord_text->Font() != nullptr && chord_text->Font()->Size() != wanted && wanted > 0)
    {
        PFontManager* fonts = PFontManager::Get();
        PFont* font = fonts->GetFont(fonts->GetChordFontName(), 0, wanted, 0);
        if (font == nullptr) font = fonts->GetSystemFont();
        chord_text->SetFont(font);
        if (font != nullptr) font->Release();
    }

    // Finds the right end of the shortest row and the bottom of the lowest one. With rows ending
    // at 900 and 1200 the fill below starts at 900; it also covers part of the longer row, which
    // is painted over it afterwards. These fills must therefore come before the rows.
    int32_t shortest = 4000;
    int32_t lowest = 0;
    for (const segmentinfo& band : segments)
    {
        shortest = std::min(shortest, band.x + band.width);
        lowest = std::max(lowest, band.y + band.height);
    }
    // The fills reach to the parent's edges, but the clip set above still keeps them inside this
    // view's frame.
    const PRect parent = Parent() != nullptr ? Parent()->GetFrame() : frame;
    Fill(surface, static_cast<float>(shortest) + origin.ox, origin.oy, parent.right,
         static_cast<float>(lowest) + origin.oy, workspace_shade);
    Fill(surface, frame.left + static_cast<float>(header_width), static_cast<float>(lowest) + origin.oy,
         parent.right, parent.bottom, workspace_shade);
    // Below the last row the header column continues in the header colour, while the lane side
    // took the workspace shade above.
    Fill(surface, frame.left, static_cast<float>(lowest) + origin.oy,
         frame.left + static_cast<float>(header_width), parent.bottom, header);

    // Pinned rows: the structure strip, the timeline, the master track and the voicing track stay on top.
    float pinnedBottom = clip.top;
    for (segmentinfo& band : segments)
    {
        if (band.kind != SEG_STRUCTURE_STRIP && band.kind != SEG_TIMELINE && band.kind != SEG_MASTER_TRACK &&
            band.kind != SEG_VOICING_TRACK)
            continue;
        // Passes the unscrolled top but the scrolled `ox`: a pinned row moves sideways with the
        // content and keeps its height on screen.
        DrawPinnedRow(surface, band, origin.left, origin.top, origin.ox);
        if (band.kind == SEG_MASTER_TRACK || band.kind == SEG_VOICING_TRACK)
        {
            // The bottom of the lowest pinned row becomes the top of the clip for scrolled rows.
            // With frame.top 100 and a master track at y 60 of height 40, scrolled rows are
            // painted from 200 down.
            pinnedBottom = std::max(pinnedBottom, frame.top + static_cast<float>(band.y + band.height));
            // The voicing track is the last pinned row; when it is not shown, the master track is,
            // so the search ends there.
            if (band.kind == SEG_VOICING_TRACK || show_voicing_track == 0) break;
        }
    }

    // Scrolled rows never paint over the pinned ones.
    clip.top = pinnedBottom;
    // The clip is empty when the pinned rows fill the whole view, and then no scrolled row needs
    // painting.
    if (!IsEmpty(clip) && !segments.empty())
    {
        surface->SetClip(clip);
        for (segmentinfo& band : segments)
        {
            if (band.kind == SEG_TRACK || band.kind == SEG_COMPOSITE_TRACK ||
                band.kind == SEG_CONTROLLER_LANE || band.kind == SEG_ENVELOPE_LANE ||
                band.kind == SEG_END_ROW)
                DrawScrolledRow(surface, band, origin.left, origin.ox, origin.oy);
        }
    }

    PRect cursorClip = entryClip;
    // Starts at the x of the last row without the scroll, so a cursor scrolled to the left is cut
    // off before it runs over the header column. The top is not limited to `pinnedBottom`, because
    // the cursor's head sits on the pinned timeline.
    if (!segments.empty())
        cursorClip.left = std::max(cursorClip.left, frame.left + static_cast<float>(segments.back().x));
    surface->SetClip(Intersect(cursorClip, frame));
    DrawPlayCursor(surface, origin.ox);
    surface->SetClip(Intersect(entryClip, frame));
    // The marker of a split or a boundary about to be made on the structure strip, dashed so that it shows on
    // any line colour (the master track draws its own).
    if (split_marker.bottom != 0 && split_marker.bottom > split_marker.top)
    {
        const float top = frame.top;
        const auto x = static_cast<float>(split_marker.x);
        const float end = top + static_cast<float>(split_marker.bottom);
        bool red = true;
        // Dashes are 4 pixels long and alternate red and white; the last is cut at the end. A
        // marker from 0 to 10 gives red 0 to 4, white 4 to 8 and red 8 to 10.
        for (float dash = top + static_cast<float>(split_marker.top); dash < end; dash += 4, red = !red)
            Fill(surface, x - 1, dash, x + 1, std::min(dash + 4, end), red ? 0xFFFF5555 : 0xFFFFFFFF);
    }
    surface->SetClip(entryClip);
    if (locked) segment_lock.Unlock();
}

// Paints the header cell with its controls, then the idea column in mode 4, then the lane. The
// clip is put back on each way out, including the early returns.
void SongView::DrawPinnedRow(PDrawSurface* surface, segmentinfo& band, float left, float top, float ox)
{
    ClipScope scope(surface);
    const uint32_t header = song_theme::Colour(song_theme::kTrackHeader);
    const float y = top + static_cast<float>(band.y);
    const float bottom = y + static_cast<float>(band.height);
    const float headerRight = left + static_cast<float>(header_width);
    // In mode 4 the idea column stands between the header and the lane, so the visible lane starts
    // after it.
    const float laneLeft =
        left + static_cast<float>(header_width) + (editing_mode == 4 ? idea_column_width : 0);
    // `rowLeft` includes the sideways scroll and can lie left of `laneLeft`; the lane's clip below
    // uses the larger of the two.
    const float rowLeft = static_cast<float>(band.x) + ox;
    const float rowRight = rowLeft + static_cast<float>(band.width);
    const PRect clip = surface->Clip();

    // Header cell.
    Fill(surface, left, y, headerRight, bottom, header);
    const float h = y + 1;
    const float g = PFontManager::ScaleSize(0.2f);
    switch (band.kind)
    {
    case SEG_STRUCTURE_STRIP:
        Blend(surface, left, y, headerRight, y + 1, kHighlight);
        if (editing_mode != 4) Blend(surface, headerRight - 1, y, headerRight, bottom, kShadow);
        break;
    case SEG_TIMELINE:
        if (!DisplaysStructure()) Blend(surface, left, y, headerRight, y + 1, kHighlight);
        Blend(surface, left, bottom - 1, headerRight, bottom, kShadow);
        // Uses the band's x without the scroll, so this edge stays with the header while the
        // timeline moves.
        Blend(surface, left + static_cast<float>(band.x) - 1, y, left + static_cast<float>(band.x), bottom,
              kShadow);
        // Items 0 and 1 are read by index below, so a shorter list is skipped.
        if (header_items_2.CountItems() >= 2)
        {
            mini_element_info* name = header_items_2.ItemAt(0);
            mini_element_info* structure = header_items_2.ItemAt(1);
            // The callback gets a null surface here, so this pass has nothing to paint on; its
            // result replaces `available`. It comes before the placement because the second
            // control's position is taken from the first one's width.
            for (mini_element_info* item : header_items_2)
                if (item->available != 0 && item->draw != nullptr)
                    item->available = item->draw(item, nullptr, this);
            name->x = left + 9;
            name->y = h;
            structure->x = left + 17 + name->width + g;
            structure->y = h;
            name->visible = structure->visible = 1;
            DrawHeaderControls(header_items_2, surface);
        }
        if (editing_mode == 7)
            DrawLiveChordName(surface, left, y, left + static_cast<float>(band.x) - 1, bottom);
        break;
    case SEG_MASTER_TRACK:
        if (editing_mode != 4) Blend(surface, headerRight - 1, y, headerRight, bottom, kShadow);
        Blend(surface, left, bottom - 1, headerRight, bottom, kShadow);
        Blend(surface, left, y, headerRight, y + 1, kHighlight);
        // This six-pixel strip lies between the header and the lane's content; the play cursor
        // adds the same 6 to its x.
        Fill(surface, headerRight, y, headerRight + 6, bottom, kStripWhite);
        Fill(surface, headerRight, y, headerRight + 6, y + 1, kStripEdge);
        LayoutMasterHeaderControls(header_items_1, left + 9, h, static_cast<float>(band.height));
        DrawHeaderControls(header_items_1, surface);
        break;
    case SEG_VOICING_TRACK:
        Fill(surface, headerRight - 1, y, headerRight, bottom,
             song_theme::Colour(song_theme::kTrackSeparatorLine));
        Blend(surface, left, y, headerRight, y + 1, kHighlight);
        Fill(surface, headerRight, y, headerRight + 6, bottom, kStripWhite);
        Fill(surface, headerRight, y, headerRight + 6, y + 1, kStripEdge);
        if (header_items_4.CountItems() >= 3)
        {
            mini_element_info* name = header_items_4.ItemAt(0);
            mini_element_info* view = header_items_4.ItemAt(1);
            mini_element_info* preview = header_items_4.ItemAt(2);
            for (mini_element_info* item : header_items_4)
            {
                if (item->available != 0 && item->draw != nullptr)
                    item->available = item->draw(item, nullptr, this);
                item->visible = 1;
            }
            // Two lines are used when the row can hold them, with the name above the two buttons.
            // With heights 16 and 18 and a gap of 2 the row must be at least 36 high.
            if (static_cast<float>(band.height) >= name->height + view->height + g)
            {
                name->x = left + 9;
                name->y = h;
                view->x = left + 9;
                view->y = preview->y = h + name->height + g;
                preview->x = left + 9 + g + view->width;
            }
            else
            {
                float x = left + 9;
                // On a single line the name comes last, so a narrow header cuts off the name
                // before it cuts off the buttons.
                for (mini_element_info* item : {view, preview, name})
                {
                    item->x = x;
                    item->y = h;
                    x += item->width + g;
                }
            }
            DrawHeaderControls(header_items_4, surface);
        }
        // The lane's keyboard at the header's right edge, row for row with the lane (not beside the Idea
        // Tool column, which covers it).
        fVoicingLane.voicing_keyboard_width = 0;
        if (fVoicingLane.voicing_lane && band.voicing_editor == fVoicingLane.voicing_lane.get() &&
            editing_mode != 4)
        {
            // The lane must be placed before its keyboard is painted, since the keys have to line
            // up with the lane's rows.
            fVoicingLane.PlaceVoicingLane(band);
            fVoicingLane.voicing_keyboard_width = PFontManager::ScaleSize(2.4f);
            // A scope of its own, so that the idea column and the lane below get the row's full
            // clip again. The clip leaves out one pixel at the top, bottom and right, which keeps
            // the header's border lines visible.
            ClipScope keys(surface);
            surface->SetClip(Intersect(clip, PRect{headerRight - 1 - fVoicingLane.voicing_keyboard_width,
                                                   y + 1, headerRight - 1, bottom - 1}));
            fVoicingLane.voicing_lane->DrawKeyboard(surface, headerRight - 1, y + 1,
                                                    fVoicingLane.voicing_keyboard_width);
        }
        break;
    default:
        break;
    }
    if (editing_mode == 4)
    {
        // The last argument is the vertical origin. Pinned rows do not scroll vertically, so it is
        // the plain `top` here, where DrawScrolledRow passes `oy`.
        switch (band.kind)
        {
        case SEG_STRUCTURE_STRIP:
            DrawIdeaColumnStrip(surface, band, left, top, ox, top);
            break;
        case SEG_TIMELINE:
            DrawIdeaColumnTimeline(surface, band, left, top, ox, top);
            break;
        case SEG_MASTER_TRACK:
            DrawIdeaColumnMasterTrack(surface, band, left, top, ox, top);
            break;
        case SEG_VOICING_TRACK:
            DrawIdeaColumnVoicingTrack(surface, band, left, top, ox, top);
            break;
        default:
            break;
        }
    }

    // The master track's lane clips itself: its guitar row and captions follow their own rules.
    if (band.kind == SEG_MASTER_TRACK)
    {
        surface->SetClip(clip);
        DrawMasterTrack(surface, band, left, top, ox);
        return;
    }
    // Row; the handle that ends the timeline reaches past the row's right edge.
    const float rowReach =
        band.kind == SEG_TIMELINE ? rowRight + std::trunc(PFontManager::ScaleSize(0.5f)) + 4 : rowRight;
    // Content scrolled to the left is cut at `laneLeft`, so it cannot cover the header cell
    // painted above.
    PRect row = Intersect(clip, PRect{std::max(laneLeft, rowLeft), y, rowReach, bottom});
    if (IsEmpty(row)) return;
    surface->SetClip(row);
    switch (band.kind)
    {
    case SEG_STRUCTURE_STRIP:
        DrawStructureStrip(surface, band, y, ox);
        break;
    case SEG_TIMELINE:
        DrawTimelineRow(surface, band, y, ox);
        break;
    case SEG_VOICING_TRACK:
        Fill(surface, rowLeft, y, rowRight, bottom, workspace_shade);
        if (fVoicingLane.voicing_lane && band.voicing_editor == fVoicingLane.voicing_lane.get())
        {
            fVoicingLane.PlaceVoicingLane(band);
            fVoicingLane.voicing_lane->Draw(surface);
        }
        // Painted after the lane, which would otherwise cover the separator.
        Fill(surface, rowLeft, bottom - static_cast<float>(SongView::SeparatorThickness()), rowRight, bottom,
             song_theme::Colour(song_theme::kTrackSeparatorLine));
        break;
    default:
        break;
    }
}

// Paints one box for each visible fragment collected from level 2, with a label made of the
// parent's name and its own.
void SongView::DrawStructureStrip(PDrawSurface* surface, segmentinfo& band, float y, float ox)
{
    const float bottom = y + static_cast<float>(band.height);
    const float rowLeft = static_cast<float>(band.x) + ox;
    Fill(surface, rowLeft, y, rowLeft + static_cast<float>(band.width), bottom,
         song_theme::Colour(song_theme::kTrackHeader));
    SongFragment::List lines;
    song->GetRootFragment()->CollectByLevel(lines, 2, 2);
    const float base = rowLeft + kEdgeZone;
    const float rowEnd = rowLeft + static_cast<float>(band.width) + kEdgeZone;
    const float half = std::floor(static_cast<float>(band.height) / 2);
    // The lane's visible left edge: the header column covers whatever lies left of it.
    const float viewLeft = GetFrame().left + static_cast<float>(LaneX());
    // Converts ticks to a whole pixel at 256 ticks per beat: 1024 ticks at 40 pixels per beat lie
    // 160 pixels from `base`. The 64-bit parameter lets a start and a length be added without
    // overflow.
    const auto pixelOf = [&](int64_t ticks)
    { return base + std::floor(static_cast<float>(ticks) * pixels_per_beat / 256.0f + 0.5f); };
    const PRect clip = surface->Clip();

    int first = 0;
    // Skips lines that end at or before the band's start. One ending exactly there has no width
    // inside the band. The sum is widened to 64 bits before the addition.
    while (first < lines.CountItems() &&
           int64_t{lines.ItemAt(first)->start} + lines.ItemAt(first)->length <= band.start)
        ++first;
    int64_t walked = band.start;
    for (int i = first; i < lines.CountItems() && walked < int64_t{band.start} + band.length; ++i)
    {
        SongFragment* line = lines.ItemAt(i);
        // Counts the length gone through so that the loop ends once the band is covered: a band of
        // 4096 ticks takes four lines of 1024. A negative length counts as zero, so it cannot move
        // the count backwards.
        walked += std::max(line->length, 0);
        const float l = pixelOf(int64_t{line->start} - band.start);
        const float r = pixelOf(int64_t{line->start} - band.start + line->length);
        // Boxes outside the clip are not painted, but their length has already been counted, so
        // the loop still ends at the right place.
        if (r > clip.left && l < clip.right)
        {
            // A colour of zero means none was chosen and gives the default; any other is made
            // fully opaque.
            const uint32_t colour = line->colour != 0 ? (line->colour | 0xFF000000) : 0xFF5C6A7A;
            PRect box{l, y, r, bottom};
            // Dragging a parent marks all of its lines as held, not just a single box.
            const bool held =
                structure_drag != nullptr && (line == structure_drag || line->parent == structure_drag);
            DrawStyledRect(surface, &box, held ? kHeldEdge : 0, held ? 0xFFFFFFFF : 0, static_cast<int>(half),
                           colour, 0, false, false, styled_corners::kAll);
            ui_text->SetColour(0xFFFFFFFF);
            PString label = line->parent != nullptr ? line->parent->GetName() : PString();
            label += "\xE2\x96\xB8";
            label += line->GetName();
            ui_text->SetText(label);
            // The width has to be measured with the full label set. The band's height is taken off
            // as the margin of both ends together: a box 100 wide in a band 20 high leaves 80, and
            // a longer label is cut down to the line's own name.
            if (static_cast<float>(ui_text->GetWidth()) > r - l - static_cast<float>(band.height))
                ui_text->SetText(line->GetName());
            float x = l + half;
            // The song's first label stays readable when its line starts left of the view: it slides
            // along, but never out of its own box.
            if (i == 0)
            {
                // With a box from 50 to 260, `half` 10, a view edge at 200 and a text width of 80,
                // x first becomes 200. The text would then end at 280, past the limit of 250, so x
                // is pulled back to 170.
                x = std::max(x, viewLeft);
                const auto width = static_cast<float>(ui_text->GetWidth());
                if (x + width > r - half) x = r - half - width;
            }
            ClipScope scope(surface);
            // Cuts a label that is still too long two pixels inside its box; the scope gives the
            // next box the full clip again.
            surface->SetClip(Intersect(surface->Clip(), PRect{l + 2, y, r - 2, bottom}));
            const PPoint at{x, y};
            ui_text->Draw(surface, &at);
        }
        if (r >= rowEnd) break;
    }
}

// Hands the row to the editor's timeline painter; without an editor it is a plain background.
void SongView::DrawTimelineRow(PDrawSurface* surface, segmentinfo& band, float y, float ox)
{
    const float bottom = y + static_cast<float>(band.height);
    const float left = static_cast<float>(band.x) + ox;
    const PRect row(left, y, left + static_cast<float>(band.width), bottom);
    if (editor == nullptr)
    {
        Fill(surface, row.left, y, row.right, bottom, song_theme::Colour(song_theme::kTimelineBackground));
        return;
    }
    // The formats come from the song editor's timeline settings; a view without its context shows the
    // defaults.
    auto* context = dynamic_cast<SongEditorContext*>(OwningContext());
    const TimelineSettings settings = context != nullptr ? context->Timeline() : TimelineSettings{};
    const bool live = editing_mode == 7;
    TimelinePort& port = editor->GetTimelinePort();
    // In live mode the selected range is not marked; the live sections are painted over the
    // timeline instead.
    const bool rangeShown = !live && port.HasSelectionFlag();
    editor->Timeline().DrawSongTimeline(surface, row, song, 0, band.start, band.length, pixels_per_beat,
                                        rangeShown, port.SelectionStart(), port.SelectionEnd(), ui_text.get(),
                                        settings.primaryFormat, settings.displayBarsOnly);
    if (live)
        editor->Timeline().DrawLiveSections(surface, row, song, 0, band.start, band.length, pixels_per_beat);
}

// Paints one row that scrolls both ways. The caller has already set the clip below the pinned
// rows, and each narrower clip set here ends with the scope.
void SongView::DrawScrolledRow(PDrawSurface* surface, segmentinfo& band, float left, float ox, float oy)
{
    ClipScope scope(surface);
    const PRect clip = surface->Clip();
    const float y = static_cast<float>(band.y) + oy;
    const float bottom = y + static_cast<float>(band.height);
    const float top = GetFrame().top;
    const bool ideaColumn = editing_mode == 4;
    // A row that only touches the clip's edge counts as out of view.
    if (bottom <= clip.top || y >= clip.bottom)
    {
        // A track's settings panel is placed with its row even when the row is out of view.
        if (ideaColumn && band.kind == SEG_TRACK) DrawIdeaColumnTrack(surface, band, left, top, ox, oy);
        return;
    }
    const float headerRight = left + static_cast<float>(header_width);
    const uint32_t header = song_theme::Colour(song_theme::kTrackHeader);
    const float rowLeft = static_cast<float>(band.x) + ox;
    const float rowRight = rowLeft + static_cast<float>(band.width);
    const float laneLeft = headerRight + (editing_mode == 4 ? idea_column_width : 0);
    const uint32_t separator = song_theme::Colour(song_theme::kTrackSeparatorLine);

    if (band.kind == SEG_END_ROW)
    {
        Fill(surface, left, y, headerRight, bottom, song_theme::Colour(song_theme::kWorkspace));
        Fill(surface, rowLeft, y, rowRight, bottom, workspace_shade);
        // Buttons are spaced by the first one's width plus a gap, or by 16 plus the gap when there
        // is no first button. A missing button leaves its place open, because the position comes
        // from `k`.
        const float step = PFontManager::ScaleSize(0.2f) +
                           (add_track_buttons[0] != nullptr ? add_track_buttons[0]->GetFrame().Width() : 16);
        for (size_t k = 0; k < add_track_buttons.size(); ++k)
            if (add_track_buttons[k] != nullptr)
                add_track_buttons[k]->MoveTo(PPoint{left + 2 + static_cast<float>(k) * step, y + 1}, false);
        if (band.controls) DrawHeaderControls(*band.controls, surface);
        Blend(surface, left, y, headerRight, y + 1, kHighlight);
        if (ideaColumn) DrawIdeaColumnCell(surface, band, left, top, ox, oy);
        return;
    }

    // Header cell: the band's colour stripe, the controls, the separator.
    Fill(surface, left, y, headerRight, bottom, header);
    const bool ownHeader = band.kind == SEG_TRACK || band.kind == SEG_CONTROLLER_LANE ||
                           band.kind == SEG_ENVELOPE_LANE || band.kind == SEG_COMPOSITE_TRACK;
    if (band.kind == SEG_TRACK) DrawTrackHeader(surface, band, left, ox, oy);
    if (band.kind == SEG_ENVELOPE_LANE)
        DrawEnvelopeLaneHeader(surface, band, left, ox, oy, PianoRollAbove(band));
    if (band.kind == SEG_CONTROLLER_LANE) DrawControllerLaneHeader(surface, band, left, ox, oy);
    if (band.kind == SEG_COMPOSITE_TRACK) DrawCompositeTrackHeader(surface, band, left, ox, oy);
    if (!ownHeader)
    {
        Blend(surface, left, y, headerRight, y + 1, kHighlight);
        Blend(surface, headerRight - 1, y, headerRight, bottom, kShadow);
        Fill(surface, left, bottom - static_cast<float>(SongView::SeparatorThickness()), headerRight, bottom,
             separator);
    }
    // Follows the header and comes before the lane's clip is set, since the column lies outside
    // that clip.
    if (ideaColumn)
    {
        if (band.kind == SEG_TRACK)
            DrawIdeaColumnTrack(surface, band, left, top, ox, oy);
        else
            DrawIdeaColumnCell(surface, band, left, top, ox, oy);
    }

    // Lane.
    if (band.kind == SEG_COMPOSITE_TRACK)
    {
        // Called with the row's clip unchanged, because this path leaves before the lane clip
        // below is made.
        DrawCompositeTrackLane(surface, band, left, ox, oy);
        return;
    }
    const PRect lane = Intersect(surface->Clip(), PRect{std::max(laneLeft, rowLeft), y, rowRight, bottom});
    if (IsEmpty(lane)) return;
    surface->SetClip(lane);
    Fill(surface, rowLeft, y, rowRight, bottom, workspace_shade);
    if (band.piano_roll != nullptr)
    {
        // The roll starts one pixel below the row's top and its frame is 6 pixels wider than the
        // band; the lane's clip still cuts it at the row's right edge. The frame is set on each
        // paint because `rowLeft` and `y` change with the scroll.
        band.piano_roll->SetFrame(
            PRect{rowLeft, y + 1, rowLeft + static_cast<float>(band.width + 6), bottom});
        band.piano_roll->Draw(surface);
        // A lane that found the song busy is painted again on the next frame.
        if (band.piano_roll->PaintRefused()) InvalidateRect(lane, false);
    }
    // Comes after the lane's fill, which would otherwise cover the curves.
    if (band.kind == SEG_CONTROLLER_LANE || band.kind == SEG_ENVELOPE_LANE)
        fLaneCurves.DrawLaneCurveEditor(surface, band, left, ox, oy);
    Fill(surface, rowLeft, bottom - static_cast<float>(SongView::SeparatorThickness()), rowRight, bottom,
         separator);
}

// Gives the rectangle around the cursor's head and line. Its x is worked out as in DrawPlayCursor,
// with the same 6-pixel offset, so a change to one has to be made in the other.
PRect SongView::GetCursorRect()
{
    const PRect frame = GetFrame();
    const ui_data_position* position = DataPosition();
    const float sx = position != nullptr ? std::floor(position->scroll.x + 0.499f) : 0;
    const float sy = position != nullptr ? std::floor(position->scroll.y + 0.499f) : 0;
    SongFragment* shown = ActiveViewFragment();
    // A fragment shown alone starts at the lane's left edge, so its start is taken off the song
    // position.
    const int32_t offset = timeline_position.load() - (shown != nullptr ? shown->start : 0);
    const float x = frame.left - sx + static_cast<float>(header_width) + idea_column_width + 6 +
                    static_cast<float>(TicksToPixels(offset));
    float top = frame.top - sy;
    if (!segments.empty())
    {
        top += static_cast<float>(segments[0].height);
        if (segments[0].kind != SEG_TIMELINE)
            top += static_cast<float>(segments.size() > 1 ? segments[1].height : segments[0].height);
    }
    const auto w = static_cast<float>(cursor_half_width);
    // The head reaches `w` pixels to either side of the one-pixel line and 2 * w above it. With w
    // 5 and x 300 the rectangle runs from 295 to 306, which is 11 pixels wide.
    return PRect{x - w, top - 2 * w, x + w + 1, top + static_cast<float>(GetCursorHeight())};
}

void SongView::DrawPlayCursor(PDrawSurface* surface, float ox)
{
    if (song == nullptr || song->GetRootFragment() == nullptr) return;
    const SongFragment* root = song->GetRootFragment();
    // A part or line shown alone bounds the cursor as well; the whole composition only by its length.
    const SongFragment* shown = ActiveViewFragment();
    if (shown == root) shown = nullptr;
    // In 64 bits: a damaged song's length or part may reach the end of the tick range.
    const int32_t p = timeline_position.load();
    // Lets the cursor run up to 64 ticks past the root's length, a quarter of a beat at 256 ticks
    // per beat. A fragment shown alone gets no such margin below, but its exact end still counts
    // as inside.
    if (p < root->start || p > int64_t{root->length} + 64) return;
    if (shown != nullptr && (p < shown->start || p > int64_t{shown->start} + shown->length)) return;
    const uint32_t focus = editor != nullptr && editor->GetFocusHandler() != nullptr
                               ? editor->GetFocusHandler()->CurrentArea()
                               : 0;
    const uint32_t marker = song_theme::Colour(focus == FourCC("time") ? song_theme::kTimelineRangeActive
                                                                       : song_theme::kTimelinePlayhead);
    // The second row's height may be read below, so at least two rows are required.
    if (segments.size() < 2) return;
    const float x0 = static_cast<float>(header_width) + ox + idea_column_width +
                     static_cast<float>(TicksToPixels(p - (shown != nullptr ? shown->start : 0)));
    const PRect frame = GetFrame();
    float b = frame.top + static_cast<float>(segments[0].height);
    // When the first row is not the timeline, the timeline is taken to be the second. With heights
    // 20 and 24 the line then starts 44 pixels below the frame's top.
    if (segments[0].kind != SEG_TIMELINE) b += static_cast<float>(segments[1].height);
    const uint32_t line = song_theme::Colour(focus == FourCC("work") ? song_theme::kTimelineBarSelected
                                                                     : song_theme::kTimelineBarUnselected);
    Fill(surface, x0 + 6, b, x0 + 7, b + static_cast<float>(GetCursorHeight()), line);
    const int32_t s = cursor_half_width;
    float l = x0 + 6, r = x0 + 7;
    // Builds the head upwards from the line's top, one pixel row at a time: it widens by two for
    // `s` rows, then keeps its width for another `s`. With s 3 the widths are 3, 5, 7, 7, 7 and 7.
    // Each row has black ends and the marker colour between them.
    for (int32_t k = 0; k < 2 * s; ++k)
    {
        if (k < s)
        {
            l -= 1;
            r += 1;
        }
        const float top = b - static_cast<float>(k) - 1;
        if (k < 2 * s - 1)
        {
            Blend(surface, l, top, l + 1, top + 1, 0xFF000000);
            Blend(surface, r - 1, top, r, top + 1, 0xFF000000);
            Blend(surface, l + 1, top, r - 1, top + 1, marker);
        }
        else
            Blend(surface, l + 1, top, r - 1, top + 1, 0xFF000000);
    }
}

void SongView::DrawAfterChildren(PDrawSurface* surface)
{
    if (editing_mode == 5) return;
    const PRect frame = GetFrame();
    // A negative first value means that no rubber band is being drawn.
    if (rubber_band[0] >= 0)
    {
        // The band is kept in content units: it stays over what it covers while the view scrolls.
        const PPoint scroll = RoundedScroll();
        const float left = frame.left - scroll.x;
        // The two corners may come in any order, since a drag can go in any direction; min and max
        // sort them.
        Blend(surface, left + std::min(rubber_band[0], rubber_band[2]),
              std::min(rubber_band[1], rubber_band[3]) - scroll.y,
              left + std::max(rubber_band[0], rubber_band[2]),
              std::max(rubber_band[1], rubber_band[3]) - scroll.y,
              song_theme::Colour(song_theme::kRubberBox));
    }
    // Checks that a remembered row index still points at a row of the wanted kind, and otherwise
    // looks for the first such row. The range is tested before the index is used.
    auto refind = [&](int32_t& index, int32_t kind)
    {
        if (index >= 0 && index < CountSegments() && segments[static_cast<size_t>(index)].kind == kind)
            return;
        for (int i = 0; i < CountSegments(); ++i)
            if (segments[static_cast<size_t>(i)].kind == kind)
            {
                index = i;
                return;
            }
    };
    refind(master_segment_index, SEG_MASTER_TRACK);
    refind(timeline_segment_index, SEG_TIMELINE);

    const uint32_t focus = editor != nullptr && editor->GetFocusHandler() != nullptr
                               ? editor->GetFocusHandler()->CurrentArea()
                               : 0;
    // Starts out empty, so no frame is painted when the focus is in none of the areas tested
    // below.
    PRect box{0, 0, -1, -1};
    auto bandBox = [&](int32_t index)
    {
        const segmentinfo* band = SegmentAt(index);
        // A missing row gives an empty box, which ends the painting at the IsEmpty test.
        if (band == nullptr) return PRect{0, 0, -1, -1};
        return PRect{frame.left + static_cast<float>(band->x), frame.top + static_cast<float>(band->y),
                     frame.left + static_cast<float>(band->x + band->width),
                     frame.top + static_cast<float>(band->y + band->height)};
    };
    if (focus == FourCC("trak"))
        box = PRect{frame.left, frame.top, frame.left + static_cast<float>(header_width), frame.bottom};
    else if (focus == FourCC("work"))
    {
        const segmentinfo* master = SegmentAt(master_segment_index);
        // The work area starts below the master track, or at the top of the frame when there is
        // none.
        box = PRect{frame.left + static_cast<float>(header_width),
                    frame.top + (master != nullptr ? static_cast<float>(master->y + master->height) : 0),
                    frame.right, frame.bottom};
    }
    else if (focus == FourCC("time"))
        box = bandBox(timeline_segment_index);
    else if (focus == FourCC("mast"))
        box = bandBox(master_segment_index);
    if (IsEmpty(box)) return;
    const uint32_t colour = song_theme::Colour(song_theme::kKeyboardFocus);
    // Paints a border two pixels thick as two nested one-pixel frames: for a box from 0 to 100 the
    // left edges are at 0 and 1, the right ones at 99 and 98. The upright sides leave out the
    // corner pixels, which the horizontal sides already cover; blended twice, a translucent colour
    // would look stronger there.
    for (int inset = 0; inset < 2; ++inset)
    {
        const auto i = static_cast<float>(inset);
        Blend(surface, box.left + i, box.top + i, box.right - i, box.top + i + 1, colour);
        Blend(surface, box.left + i, box.bottom - i - 1, box.right - i, box.bottom - i, colour);
        Blend(surface, box.left + i, box.top + i + 1, box.left + i + 1, box.bottom - i - 1, colour);
        Blend(surface, box.right - i - 1, box.top + i + 1, box.right - i, box.bottom - i - 1, colour);
    }
}
