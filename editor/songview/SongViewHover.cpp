// The pointer's shape over the song view: as the pointer moves, each spot shows what a press there would do.
// The header column's edges resize the rows and the column, the timeline's upper half draws or moves the loop
// range, the master track's chord edges resize chords and Alt splits or glues them (with a dashed line where
// the cut would go), the structure strip's boundaries move, and the add-track row's corner resizes the
// lanes. The lanes of notes and the curve editors set their own shapes; a drag keeps the one it has. The
// scale, tempo or signature caption under the pointer lights up, as a press there opens its popup.
#include "editor/songview/SongView.h"

#include "editor/TESKEditor.h"
#include "editor/TimelinePort.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"

#include <array>
#include <cmath>

namespace
{
constexpr int32_t kKeepCursor = -1;
constexpr int32_t kLiveEditingMode = 7;
} // namespace

void SongView::UpdateHoverCursor(PPoint point, UITransitMode mode, PMessage* message)
{
    if (editing_mode == 5) return;
    UIElementWindow* window = Window();
    const bool dragging = message != nullptr;
    if (mode == UI_TRANSIT_EXITED)
    {
        if (split_marker.bottom != 0 || chord_marker.bottom != 0)
        {
            split_marker = {};
            chord_marker = {};
            if (window != nullptr) Invalidate();
        }
        HoverMarkerCaptions({});
        hover_cursor = dragging ? kKeepCursor : CURSOR_ARROW;
        if (!dragging && UICursor::CurrentShape() != CURSOR_ARROW) UICursor::SetTo(CURSOR_ARROW, window);
        return;
    }
    if (mode != UI_TRANSIT_INSIDE && mode != UI_TRANSIT_ENTERED) return;
    const bool locked = window != nullptr && window->TryLockWindow();
    if (window != nullptr && !locked) return;
    const int32_t markerBefore = split_marker.bottom != 0 ? split_marker.x : INT32_MIN;
    const float chordMarkerBefore = chord_marker.bottom != 0 ? chord_marker.x : -1.0f;
    // Only the master track shows its chord marker; every other spot takes it away.
    bool overMaster = false;
    // The captions under the pointer; only the master track finds any (Alt's split keeps those shown).
    std::array<void*, 3> captions{};
    bool keepCaptions = false;
    int32_t shape = kKeepCursor;
    const PRect frame = GetFrame();
    if (point.x < frame.left + static_cast<float>(header_width))
    {
        split_marker = {};
        shape = HeaderHoverCursor(point);
    }
    else if (point.x >= frame.left + static_cast<float>(LaneX()))
    {
        PPoint hit = point;
        segmentinfo* row = nullptr;
        FindLaneSegmentAt(&hit, &row, nullptr, nullptr);
        const PPoint scroll = RoundedScroll();
        const auto vx = static_cast<int>(point.x + scroll.x - frame.left);
        const auto vy = static_cast<int>(point.y - frame.top);
        const auto cy = static_cast<int>(point.y + scroll.y - frame.top);
        const uint32_t modifiers = CurrentModifiers();
        if (row == nullptr)
        {
            split_marker = {};
            shape = CURSOR_ARROW;
        }
        else
            switch (row->kind)
            {
            case segment_kind::SEG_TRACK:
            case segment_kind::SEG_COMPOSITE_TRACK:
            case segment_kind::SEG_ENVELOPE_LANE:
            case segment_kind::SEG_CONTROLLER_LANE:
                // The lanes show their own shapes (phrase edges, the pencil of note editing).
                split_marker = {};
                break;
            case segment_kind::SEG_TIMELINE:
                split_marker = {};
                shape = TimelineHoverCursor(*row, vx, vy);
                break;
            case segment_kind::SEG_MASTER_TRACK:
                overMaster = true;
                split_marker = {};
                shape = MasterTrackHoverCursor(*row, vx, vy, modifiers, &captions);
                keepCaptions = chord_marker.bottom != 0;
                break;
            case segment_kind::SEG_STRUCTURE_STRIP:
                shape = StructureBarHoverCursor(*row, vx, modifiers);
                break;
            case segment_kind::SEG_VOICING_TRACK:
            {
                split_marker = {};
                int32_t tick = -1;
                fVoicingLane.VoicingBoundaryAt(point, &tick);
                shape = tick >= 0 ? CURSOR_SIZE_WE : CURSOR_ARROW;
                break;
            }
            default:
            {
                split_marker = {};
                // The corner a press drags to size the lanes' height and the time axis together.
                const int rowY = IsPinnedKind(row->kind) ? vy : cy;
                shape = vx >= row->x + row->width - kEdgeZone && rowY >= row->y + row->height - kEdgeZone
                            ? CURSOR_SIZE_ALL
                            : CURSOR_ARROW;
                break;
            }
            }
    }
    if (!keepCaptions) HoverMarkerCaptions(captions);
    if (!overMaster) chord_marker = {};
    const int32_t markerAfter = split_marker.bottom != 0 ? split_marker.x : INT32_MIN;
    const float chordMarkerAfter = chord_marker.bottom != 0 ? chord_marker.x : -1.0f;
    if ((markerAfter != markerBefore || chordMarkerAfter != chordMarkerBefore) && window != nullptr)
        Invalidate();
    hover_cursor = dragging ? kKeepCursor : shape;
    if (hover_cursor != kKeepCursor && UICursor::CurrentShape() != hover_cursor)
        UICursor::SetTo(static_cast<CursorShape>(hover_cursor), window);
    if (locked) window->UnlockWindow();
}

int32_t SongView::HeaderHoverCursor(PPoint point)
{
    PPoint hit = point;
    segmentinfo* row = nullptr;
    FindHeaderSegmentAt(&hit, &row, nullptr);
    if (row == nullptr) return CURSOR_ARROW;
    const PRect frame = GetFrame();
    const float x = point.x - frame.left;
    const float rowY = IsPinnedKind(row->kind) ? point.y - frame.top : hit.y - frame.top;
    const int32_t kind = row->kind;
    const bool bottomEdge = rowY >= static_cast<float>(row->y + row->height - kEdgeZone) &&
                            rowY < static_cast<float>(row->y + row->height) && x >= 0;
    const bool laneRow = (kind == segment_kind::SEG_TRACK && row->track != nullptr) ||
                         kind == segment_kind::SEG_COMPOSITE_TRACK ||
                         kind == segment_kind::SEG_ENVELOPE_LANE || kind == segment_kind::SEG_CONTROLLER_LANE;
    if (bottomEdge &&
        (laneRow || kind == segment_kind::SEG_MASTER_TRACK || kind == segment_kind::SEG_VOICING_TRACK))
        return CURSOR_SIZE_NS;
    // The border between the header column and the lanes, where the column's width is dragged.
    if ((kind == segment_kind::SEG_TIMELINE || kind == segment_kind::SEG_MASTER_TRACK ||
         kind == segment_kind::SEG_VOICING_TRACK) &&
        x >= static_cast<float>(row->x - kEdgeZone) && x < static_cast<float>(row->x))
        return CURSOR_SIZE_WE;
    return CURSOR_ARROW;
}

int32_t SongView::TimelineHoverCursor(const segmentinfo& row, int vx, int vy) const
{
    // LIVE mode's presses trigger, wherever they land on the timeline.
    if (editing_mode == kLiveEditingMode) return CURSOR_PLAY;
    const float s = PFontManager::ScaleSize(0.5f);
    const int right = row.x + row.width;
    if (static_cast<float>(vx) >= static_cast<float>(right - 8) && static_cast<float>(vx) <= right + s + 3)
        return CURSOR_SIZE_WE;
    if (vy < row.y || vy >= row.y + row.height / 2) return CURSOR_ARROW;
    TimelinePort* port = editor != nullptr ? &editor->GetTimelinePort() : nullptr;
    const int32_t start = port != nullptr ? port->SelectionStart() : 0;
    const int32_t end = port != nullptr ? port->SelectionEnd() : -1;
    if (port == nullptr || !port->HasSelectionFlag() || start >= end) return CURSOR_PENCIL;
    const auto edge = [&](int32_t tick)
    { return static_cast<float>(LaneX() + TicksToPixels(tick - row.start) + kEdgeZone); };
    const float a = edge(start);
    const float b = edge(end);
    const auto x = static_cast<float>(vx);
    if ((x >= a - s && x < a + s) || (x >= b - s && x < b + s)) return CURSOR_SIZE_WE;
    return x >= a && x < b ? CURSOR_GRAB : CURSOR_PENCIL;
}

void SongView::HoverMarkerCaptions(const std::array<void*, 3>& captions)
{
    const PRect frame = GetFrame();
    const segmentinfo* master = nullptr;
    for (const segmentinfo& band : segments)
        if (band.kind == segment_kind::SEG_MASTER_TRACK) master = &band;
    for (size_t i = 0; i < captions.size(); ++i)
    {
        void*& shown = hover[i + 1];
        if (shown == captions[i]) continue;
        // The strip of the cell that lost the light and of the one that got it, from the cell to the right
        // edge (a caption may reach past its cell) and down to the master track's bottom.
        for (const void* cell : {shown, captions[i]})
            if (cell != nullptr && master != nullptr && Window() != nullptr)
            {
                const auto* c = static_cast<const segmentphrase*>(cell);
                InvalidateRect(PRect{frame.left - RoundedScroll().x + static_cast<float>(c->x),
                                     frame.top + static_cast<float>(c->y), frame.right,
                                     frame.top + static_cast<float>(master->y + master->height)});
            }
        shown = captions[i];
    }
}

int32_t SongView::MasterTrackHoverCursor(segmentinfo& row, int vx, int vy, uint32_t modifiers,
                                         std::array<void*, 3>* captions)
{
    SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    if (root == nullptr || !row.phrases)
    {
        chord_marker = {};
        return CURSOR_ARROW;
    }
    const int32_t length = root->length;
    const int32_t tick = row.start + SnapToGrid(TickAtLaneX(row, vx) - row.start);
    const bool locked = segment_lock.TryLock();
    const std::vector<segmentphrase>& cells = *row.phrases;
    int32_t shape = CURSOR_ARROW;
    bool decided = false;
    if ((modifiers & kAltKey) != 0 && tick > 0 && tick < length)
    {
        // Splitting inside a chord; exactly on the boundary of two, gluing them.
        bool exact = false;
        int32_t bottom = row.y + row.height;
        for (const segmentphrase& cell : cells)
        {
            const SongFragment* slot = cell.fragment;
            if (slot == nullptr) continue;
            const bool holds = slot->length == 0 ? tick == slot->start
                                                 : tick >= slot->start && tick < slot->start + slot->length;
            if (!holds) continue;
            exact = tick == slot->start;
            bottom = cell.y + cell.height;
        }
        const PRect frame = GetFrame();
        chord_marker.tick = tick;
        chord_marker.top = row.y;
        chord_marker.bottom = bottom;
        chord_marker.x = static_cast<float>(static_cast<int32_t>(frame.left - RoundedScroll().x) + row.x +
                                            kEdgeZone + TicksToPixels(tick - row.start));
        shape = exact ? CURSOR_GLUE : CURSOR_SCISSORS;
        decided = true;
    }
    else
        chord_marker = {};
    // The caption under the pointer, of any cell (a later cell's caption lies over an earlier one's).
    if (!decided)
        for (segmentphrase& cell : *row.phrases)
        {
            const PPoint local{static_cast<float>(vx - cell.x), static_cast<float>(vy - cell.y)};
            const auto inside = [&](const PRect& r)
            {
                return r.right >= r.left && local.x >= r.left && local.x < r.right && local.y >= r.top &&
                       local.y < r.bottom;
            };
            if (inside(cell.scale_caption)) (*captions)[0] = &cell;
            if (inside(cell.tempo_caption)) (*captions)[1] = &cell;
            if (inside(cell.signature_caption)) (*captions)[2] = &cell;
        }
    for (size_t i = 0; i < cells.size() && !decided; ++i)
    {
        const segmentphrase& cell = cells[i];
        if (vy >= cell.y + cell.height) continue;
        if (vx >= cell.x + cell.width - kEdgeZone)
        {
            // The song's end is not dragged from here.
            if (i + 1 == cells.size())
            {
                shape = kKeepCursor;
                decided = true;
            }
            else if (vx < cells[i + 1].x)
            {
                shape = CURSOR_SIZE_WE;
                decided = true;
            }
        }
        else if (i > 0 && vx >= cell.x && vx < cell.x + kEdgeZone)
        {
            shape = CURSOR_SIZE_WE;
            decided = true;
        }
    }
    if (locked) segment_lock.Unlock();
    return shape;
}
