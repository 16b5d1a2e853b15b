// The structure strip's gestures: select a line or part on the timeline, zoom into it and back out, split and
// glue lines (Alt), drag the boundary between two lines, and drag lines or parts with their content.
#include "editor/TESKEditor.h"
#include "editor/TimelinePort.h"
#include "editor/TransportPort.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int32_t kQuarter = 256;
constexpr uint32_t kDimOverlay = 0x50000000;

// Whole quarter notes in ticks, rounded half away from zero.
int32_t RoundToQuarters(int32_t ticks)
{
    // The std::lround here rounds halves away from zero in both directions: 383 ticks give 1, 384
    // (one and a half quarters) give 2, and -384 give -2. The result counts quarters, so callers
    // multiply it by kQuarter to get ticks again.
    return static_cast<int32_t>(std::lround(static_cast<double>(ticks) / kQuarter));
}

// The fragment before (step -1) or after (+1) f among its level, crossing into the neighbouring parent; null
// at either end of the song.
SongFragment* Neighbour(SongFragment* f, int step)
{
    // The root has no parent and so has no neighbour. A part's parent is the root, whose own
    // parent is null, so a part at either end of the song stops at the grand check below.
    SongFragment* parent = f->parent;
    if (parent == nullptr) return nullptr;
    const int index = parent->IndexOfChild(f) + step;
    if (index >= 0 && index < parent->CountChildren()) return parent->ChildAt(index);
    SongFragment* grand = parent->parent;
    if (grand == nullptr) return nullptr;
    // Only the parent directly beside this one is tried. Stepping back from the first line of part
    // 2 gives the last line of part 1, and stepping forward from the last line of part 1 gives the
    // first line of part 2. If that neighbouring part has no lines, the answer is null and the
    // search goes no further.
    const int uncle = grand->IndexOfChild(parent) + step;
    if (uncle < 0 || uncle >= grand->CountChildren()) return nullptr;
    SongFragment* other = grand->ChildAt(uncle);
    const int count = other->CountChildren();
    if (count == 0) return nullptr;
    return other->ChildAt(step < 0 ? count - 1 : 0);
}
} // namespace

// Sorts a press into one gesture, and the order of the tests decides which: right button, then
// Ctrl, then double click, then closeness to a boundary, then Alt. Each branch returns, so a later
// gesture is reached only when the earlier tests have failed. StructureBarHoverCursor repeats the
// boundary and Alt tests to choose the cursor, so a change to those tests has to be made in both.
void SongView::HandleStructureBarPress(segmentinfo* segment, PPoint point, int buttons, int clicks,
                                       int modifiers)
{
    last_press_handler = "structure bar";
    if (segment == nullptr || song == nullptr || song->GetRootFragment() == nullptr) return;
    SetFocusArea(FourCC("time"));
    const auto vx = static_cast<int32_t>(point.x);
    const int32_t pixels = vx - LaneX() - kEdgeZone;
    const int32_t rowStart = segment->start;
    // The snapped tick is held at the row's start. A press left of the first tick, which a right
    // click may be since the lane check comes later, would otherwise give a tick that belongs to
    // the row before.
    const int32_t X = std::max(rowStart, rowStart + SnapToGrid(PixelsToTicks(pixels)));
    const bool shift = (modifiers & kShiftKey) != 0;
    SongFragment* root = song->GetRootFragment();
    song->UpdateStructure();

    if (buttons == kRightButton)
    {
        SongFragment* F = song->GetFragmentAt(X, 2);
        if (F == nullptr) return;
        last_press_handler = "structure select";
        // The lookup asks for a line and Shift climbs from it to its part. The level test stops
        // the climb below the root, so Shift cannot select the whole song when the fragment found
        // is already a part.
        if (shift && F->parent != nullptr && F->parent->level > 0) F = F->parent;
        if (editor != nullptr)
        {
            editor->GetTimelinePort().SetSelection(F->start, F->start + F->length);
            if (Context* owner = OwningContext())
                owner->Broadcast("TimelineRangeChanged", nullptr, nullptr, 0, nullptr, true);
        }
        root->ClearSelection();
        root->SelectRange(F->start, F->start + F->length);
        UpdateLayout(true);
        return;
    }
    if (vx < LaneX() || buttons != kLeftButton) return;
    if ((modifiers & kCtrlKey) != 0)
    {
        fRowSizing.ResizeSegment(segment, true, false);
        return;
    }
    if (clicks == 2)
    {
        ZoomStructureBar(segment, X, modifiers);
        return;
    }

    const int level = shift ? 1 : 2;
    SongFragment* Y = song->GetFragmentAt(X, level);
    // The lookup can return a fragment of another level than the one asked for, so the level is
    // checked as well as null. The neighbour and length arithmetic below counts on Y being a line,
    // or a part with Shift.
    if (Y == nullptr || Y->level != level) return;
    // The grab distance is fixed in pixels and converted to ticks, so it feels the same at any
    // zoom. If the scaled size were 10 pixels and a quarter note 40 pixels wide, t would be 64
    // ticks.
    const int32_t t = PixelsToTicks(static_cast<int32_t>(PFontManager::ScaleSize(0.5f)));
    // The start edge is tried first, so in a fragment so short that both edges lie within t, the
    // start wins. At the outer ends of the song Neighbour gives null, and a press there counts as
    // one inside the fragment. At most one of before and after is set.
    SongFragment* before = X - Y->start < t ? Neighbour(Y, -1) : nullptr;
    SongFragment* after = before == nullptr && Y->start + Y->length - X < t ? Neighbour(Y, 1) : nullptr;
    const bool alt = (modifiers & kAltKey) != 0;

    if (before == nullptr && after == nullptr)
    {
        if (alt)
        {
            // Lines split on whole quarter notes, whatever the snap grid.
            const int32_t tick = rowStart + RoundToQuarters(PixelsToTicks(pixels)) * kQuarter;
            // A tick on either edge would leave one half with no length, so only a tick strictly
            // inside the line is accepted. The tick comes from the raw pixels and not from X: 700
            // ticks into the row is 2.73 quarters, which rounds to 3 and splits at 768.
            if (Y->level != 2 || tick <= Y->start || tick >= Y->start + Y->length) return;
            if (!BeginStructureEdit()) return;
            const bool split = Y->SplitLine(tick);
            if (split)
            {
                song->InvalidateAll();
                song->SetStructureChanged(true);
                song->UpdateStructure();
            }
            // The edit is ended before the result is looked at, so a refused split also gives back
            // what BeginStructureEdit took. The layout, the broadcast and the undo step come after
            // it, outside the edit.
            EndStructureEdit();
            if (!split) return;
            last_press_handler = "line split";
            RebuildLayout();
            if (Window() != nullptr) Invalidate();
            BroadcastChange("SongStructureChanged", Y);
            RecordUndo("Line split");
            return;
        }
        UIElementWindow* window = Window();
        // A press released without movement does nothing here. Only when the wait reports a drag
        // does DragLines take over, and it returns when the button is let go.
        if (window != nullptr && window->WaitForDragOrRelease()) DragLines(segment, Y, level);
        return;
    }

    if (alt)
    {
        // The pair is put in song order whichever side was pressed, since JoinWithNext is called
        // on the earlier line. The two can belong to different parts, because Neighbour crosses
        // from one part to the next. With Shift both are parts, and the level test then refuses.
        SongFragment* first = before != nullptr ? before : Y;
        SongFragment* second = before != nullptr ? Y : after;
        if (first->level != 2 || second->level != 2) return;
        if (!BeginStructureEdit()) return;
        first->JoinWithNext(second);
        song->SetStructureChanged(true);
        song->currentFragment = nullptr;
        song->InvalidateTracks(0, Song::kWholeSongEnd, true);
        song->UpdateStructure();
        EndStructureEdit();
        last_press_handler = "lines glued";
        RebuildLayout();
        if (Window() != nullptr) Invalidate();
        UICursor::Restore(Window());
        BroadcastChange("SongStructureChanged", first);
        RecordUndo("Lines glued");
        return;
    }
    UIElementWindow* window = Window();
    if (window != nullptr && window->WaitForDragOrRelease())
    {
        if (before != nullptr)
            DragLineBoundary(segment, before, Y, Y);
        else
            DragLineBoundary(segment, Y, after, Y);
    }
}

// Works as a toggle. A double click on the fragment already shown returns to the root with the
// state kept in structure_zoom, and one on another fragment stores the present state and shows
// that fragment. structure_zoom holds a single state, so each zoom in replaces the one before.
void SongView::ZoomStructureBar(segmentinfo*, int32_t tick, int modifiers)
{
    const bool shift = (modifiers & kShiftKey) != 0;
    SongFragment* F = song->GetFragmentAt(tick, shift ? 1 : 2);
    if (F == nullptr || F->level == 0) return;
    SongFragment* root = song->GetRootFragment();
    TimelinePort* port = editor != nullptr ? &editor->GetTimelinePort() : nullptr;
    ui_data_position* position = DataPosition();
    Context* structure = nullptr;
    if (Context* owner = OwningContext())
        if (Context* top = owner->GetRoot()) structure = top->FindChild("Structure");
    auto announce = [this, structure](SongFragment* shown)
    {
        // The structure inspector tells every panel; without it the view follows on its own.
        if (structure != nullptr) structure->Broadcast("ActiveViewChanged", nullptr, shown, 0, nullptr, true);
        SetActiveViewFragment(shown);
    };

    if (F == ActiveViewFragment())
    {
        last_press_handler = "structure zoom out";
        // With 0 the range from before the zoom is put back, with 1 the selection is cleared, and
        // with 2 it is left as it is and no range change is broadcast. Without an editor the value
        // is 0, but there is then no port to restore and only the broadcast remains.
        const int32_t restoring = editor != nullptr ? editor->Preferences().action_when_restoring_line : 0;
        if (port != nullptr && restoring == 0)
        {
            port->SetSelection(structure_zoom.rangeStart, structure_zoom.rangeEnd);
            if (!structure_zoom.rangeActive) port->ClearSelection();
        }
        else if (port != nullptr && restoring == 1)
        {
            port->ClearSelection();
            root->ClearSelection();
        }
        if (restoring != 2)
            if (Context* owner = OwningContext())
                owner->Broadcast("TimelineRangeChanged", nullptr, nullptr, 0, nullptr, true);
        announce(root);
        // The scale is restored before the layout is rebuilt and the scroll after it, so that the
        // stored scroll is applied to a lane of the width it was taken from. The floor of one
        // pixel per quarter keeps the scale above zero.
        pixels_per_beat = std::max(structure_zoom.pixelsPerBeat, 1.0f);
        RebuildLayout();
        // Back where the zoom began, with the scroll bars' thumbs moved there too.
        ScrollShowingBars(structure_zoom.scroll);
        UpdateLayout(true);
        return;
    }

    last_press_handler = "structure zoom in";
    if (port != nullptr)
    {
        // Read before the selection is replaced below. Taken any later, it would hold the opened
        // line's own range, and zooming out would restore that instead of the user's.
        structure_zoom.rangeActive = port->HasSelectionFlag();
        structure_zoom.rangeStart = port->SelectionStart();
        structure_zoom.rangeEnd = port->SelectionEnd();
    }
    // With 0 the selection stays, from 1 upwards it becomes the opened fragment, and 2 also starts
    // looped playback. The editor is used unchecked inside the branch because port is only set
    // when there is an editor.
    const int32_t opening = editor != nullptr ? editor->Preferences().action_when_opening_line : 0;
    if (opening >= 1 && port != nullptr)
    {
        port->SetSelection(F->start, F->start + F->length);
        if (opening == 2)
        {
            // The line plays over and over: the transport's Loop goes on and playback starts (again) from
            // the line's start, looping over it.
            editor->GetTransportPort().SetLoop(true);
            editor->PlaySongSection(F->start, F->start + F->length, 1, true, {});
        }
        root->ClearSelection();
        root->SelectRange(F->start, F->start + F->length);
        if (Context* owner = OwningContext())
            owner->Broadcast("TimelineRangeChanged", nullptr, nullptr, 0, nullptr, true);
    }
    // The scroll and the scale are stored before announce switches the view and the lines below
    // overwrite them.
    structure_zoom.scroll = position != nullptr ? position->scroll : PPoint{0, 0};
    structure_zoom.pixelsPerBeat = pixels_per_beat;
    announce(F);
    // The lane shows the fragment alone, as wide as the view allows.
    const float lane = GetFrame().Width() - static_cast<float>(LaneX()) - 2 * kEdgeZone;
    // The length test also prevents a division by zero. A lane of 1024 pixels and a fragment of
    // 2048 ticks, eight quarters, give 1024 * 256 / 2048 = 128 pixels per quarter.
    if (F->length > 0 && lane > 0)
        pixels_per_beat = std::max(1.0f, lane * kQuarter / static_cast<float>(F->length));
    RebuildLayout();
    if (position != nullptr) ScrollShowingBars(PPoint{0, position->scroll.y});
    UpdateLayout(true);
}

// The pair keeps its total length whichever of the two was pressed.
void SongView::DragLineBoundary(segmentinfo* segment, SongFragment* first, SongFragment* second,
                                SongFragment*)
{
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    last_press_handler = "line boundary";
    const int32_t rowStart = segment->start;
    const int32_t firstStart = first->start;
    const int32_t end = second->start + second->length;
    const int32_t oldLength = first->length;
    // The longest first line that still leaves the second a quarter note: a pair of 2048 ticks
    // allows 256 to 1792. In a pair shorter than two quarters max falls below kQuarter, for
    // example 44 for 300 ticks, and since std::clamp needs its lower bound first, the bounds are
    // then swapped.
    const int32_t max = end - firstStart - kQuarter;
    int32_t length = oldLength;
    const PRect frame = GetFrame();
    UICursor::SetTo(CURSOR_SIZE_WE, window);
    window->TrackMouse(
        [&](PPoint where)
        {
            const int32_t x =
                static_cast<int32_t>(where.x - frame.left + RoundedScroll().x) - LaneX() - kEdgeZone;
            // The boundary lands on whole quarters counted from the row's start, not from the
            // first line's start. Tracking changes only length and the marker; the song itself is
            // edited once, after release.
            const int32_t tick = std::max(rowStart, rowStart + RoundToQuarters(PixelsToTicks(x)) * kQuarter);
            // Each keeps a quarter note while the pair has room for two.
            length = max > kQuarter ? std::clamp(tick - firstStart, kQuarter, max)
                                    : std::clamp(tick - firstStart, max, kQuarter);
            split_marker.top = segment->y;
            split_marker.bottom = segment->y + segment->height;
            split_marker.x = static_cast<int32_t>(frame.left - RoundedScroll().x) + segment->x + kEdgeZone +
                             TicksToPixels(firstStart + length - rowStart);
            Invalidate();
        },
        false);
    split_marker = {};
    UICursor::SetTo(CURSOR_ARROW, window);
    // A drag that ends where it began takes no edit and leaves no undo step. It still repaints, to
    // remove the marker.
    if (length == oldLength)
    {
        Invalidate();
        return;
    }
    if (!BeginStructureEdit())
    {
        Invalidate();
        return;
    }
    // The chord slots on the far side of the new boundary change lines.
    const int32_t boundary = firstStart + length;
    if (length > oldLength)
    {
        // The first line grows, so the second line's slots before the boundary go over to it. With
        // two lines of 1024 ticks from tick 0 and the boundary moved to 1280, those are the slots
        // from 1024 to 1280. They are gathered before any is moved, because removing a child
        // shifts the indices of the rest.
        SongFragment* c = second->SplitChordSlotAt(boundary);
        std::vector<SongFragment*> moving;
        for (int i = 0; i < second->CountChildren() && second->ChildAt(i) != c; ++i)
            moving.push_back(second->ChildAt(i));
        for (SongFragment* slot : moving)
        {
            second->children->RemoveItem(slot);
            first->AddChild(slot);
        }
    }
    else
    {
        // The first line shrinks, so the slot at the new boundary and everything after it go to
        // the second line.
        SongFragment* c = first->SplitChordSlotAt(boundary);
        std::vector<SongFragment*> moving;
        bool from = false;
        for (int i = 0; i < first->CountChildren(); ++i)
        {
            from = from || first->ChildAt(i) == c;
            if (from) moving.push_back(first->ChildAt(i));
        }
        // The second line's old first slot stays the reference for every insertion, which keeps
        // the order: A and then B put before X give A, B, X. Asking for child 0 again each time
        // would reverse them.
        SongFragment* front = second->ChildAt(0);
        for (SongFragment* slot : moving)
        {
            first->children->RemoveItem(slot);
            second->InsertChildBefore(slot, front);
        }
    }
    // All three values derive from firstStart and end, which were read before the drag, so the
    // pair's outer edges stay put and the lengths still add up.
    first->length = length;
    second->start = boundary;
    second->length = end - boundary;
    song->SetStructureChanged(false);
    song->InvalidateAll();
    song->UpdateStructure();
    EndStructureEdit();
    RebuildLayout();
    Invalidate();
    BroadcastChange("SongStructureChanged", nullptr);
    RecordUndo("Line length changed");
}

// Moves the fragment in the song while the mouse is still down, one edit each time the pointer
// reaches another fragment of the same level. The broadcast and the undo step wait for the
// release, so a drag across several lines is undone in one go.
void SongView::DragLines(segmentinfo* segment, SongFragment* dragged, int level)
{
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    last_press_handler = "lines drag";
    const int32_t rowStart = segment->start;
    const PRect frame = GetFrame();
    // The fragment the last move was made for. After a move the pointer may still be over it, and
    // without this test each further mouse move would swap the two again. It is reset once the
    // pointer is over the dragged fragment, so going back over the same neighbour counts anew.
    SongFragment* last = nullptr;
    bool moved = false;

    // The dragged fragment is dimmed while it moves; its colours come back on release whatever happened.
    std::vector<std::pair<SongFragment*, uint32_t>> saved;
    const uint32_t dim = BlendColors(dragged->colour, kDimOverlay);
    // For a part it is the colours of its lines that are saved and dimmed, not the part's own.
    if (dragged->level == 1)
        for (int i = 0; i < dragged->CountChildren(); ++i)
            saved.emplace_back(dragged->ChildAt(i), dragged->ChildAt(i)->colour);
    else
        saved.emplace_back(dragged, dragged->colour);
    for (auto& [fragment, colour] : saved)
        fragment->colour = dim;
    structure_drag = dragged;
    UICursor::SetTo(CURSOR_GRAB, window);
    Invalidate();

    window->TrackMouse(
        [&](PPoint where)
        {
            const int32_t x =
                static_cast<int32_t>(where.x - frame.left + RoundedScroll().x) - LaneX() - kEdgeZone;
            const int32_t tick = std::max(rowStart, rowStart + PixelsToTicks(x));
            SongFragment* T = song->GetFragmentAt(tick, level);
            if (T == nullptr || T->level != level) return;
            if (T == dragged)
            {
                last = nullptr;
                return;
            }
            if (T == last) return;
            const bool intoPrevious = (CurrentModifiers() & kShiftKey) != 0;
            // Restored before the move so that the copies the move makes carry the real colours.
            for (auto& [fragment, colour] : saved)
                fragment->colour = colour;
            SongFragment* target = T;
            // The move places the fragment before target, so a drag to the right must aim one
            // further. With lines A, B and C, dragging A over B makes C the target and A lands
            // between them. Over the last line there is nothing beyond, and target is null. A drag
            // to the left uses T itself.
            if (tick >= dragged->start)
            {
                const int32_t w2 = std::max(0, T->start + T->length);
                target = song->GetFragmentAt(w2, level);
                if (target != nullptr && target->level != level) target = nullptr;
            }
            bool done = false;
            if (BeginStructureEdit())
            {
                done = SongFragment_MoveBefore(dragged, target, intoPrevious);
                EndStructureEdit();
            }
            // A line takes the colour of the part it joined.
            if (done && dragged->level == 2) saved.front().second = dragged->colour;
            for (auto& [fragment, colour] : saved)
                fragment->colour = dim;
            // A refused edit leaves last as it was, so the next mouse move over the same fragment
            // tries again.
            if (!done) return;
            moved = true;
            last = T;
            // The move pasted new phrase instances: nothing may keep pointing at the old ones.
            ForgetHover();
            RebuildLayout();
            Invalidate();
        },
        false);

    for (auto& [fragment, colour] : saved)
        fragment->colour = colour;
    structure_drag = nullptr;
    UICursor::SetTo(CURSOR_ARROW, window);
    Invalidate();
    if (!moved) return;
    BroadcastChange("SongStructureChanged", nullptr);
    RecordUndo("Lines dragged");
}

// Reads the position with the same arithmetic as HandleStructureBarPress, so the cursor announces
// what a press would do. It also sets split_marker: cleared on entry and set again only for a glue
// or a split, so each other return leaves no marker behind.
int32_t SongView::StructureBarHoverCursor(const segmentinfo& row, int vx, uint32_t modifiers)
{
    split_marker = {};
    if (song == nullptr || song->GetRootFragment() == nullptr) return CURSOR_ARROW;
    // The spot as a press there reads it: the line or part under the snapped tick and its boundaries.
    const int32_t pixels = vx - LaneX() - kEdgeZone;
    const int32_t rowStart = row.start;
    const int32_t X = std::max(rowStart, rowStart + SnapToGrid(PixelsToTicks(pixels)));
    const int level = (modifiers & kShiftKey) != 0 ? 1 : 2;
    SongFragment* Y = song->GetFragmentAt(X, level);
    if (Y == nullptr || Y->level != level) return CURSOR_ARROW;
    const int32_t t = PixelsToTicks(static_cast<int32_t>(PFontManager::ScaleSize(0.5f)));
    SongFragment* before = X - Y->start < t ? Neighbour(Y, -1) : nullptr;
    SongFragment* after = before == nullptr && Y->start + Y->length - X < t ? Neighbour(Y, 1) : nullptr;
    const bool alt = (modifiers & kAltKey) != 0;
    const PRect frame = GetFrame();
    const auto mark = [&](int32_t tick)
    {
        split_marker.top = row.y;
        split_marker.bottom = row.y + row.height;
        split_marker.x = static_cast<int32_t>(frame.left - RoundedScroll().x) + row.x + kEdgeZone +
                         TicksToPixels(tick - rowStart);
    };
    if (before != nullptr || after != nullptr)
    {
        // Alt glues the two lines; without it the boundary between them moves.
        if (!alt) return CURSOR_SIZE_WE;
        // The same refusal as in the press: parts are not glued, so with Shift held the plain
        // arrow is shown and no marker is drawn.
        if ((before != nullptr ? before : Y)->level != 2 || (before != nullptr ? Y : after)->level != 2)
            return CURSOR_ARROW;
        mark(before != nullptr ? Y->start : Y->start + Y->length);
        return CURSOR_GLUE;
    }
    if (!alt || Y->level != 2) return CURSOR_ARROW;
    // Lines split on whole quarter notes, whatever the snap grid.
    const int32_t tick = rowStart + RoundToQuarters(PixelsToTicks(pixels)) * kQuarter;
    if (tick <= Y->start || tick >= Y->start + Y->length) return CURSOR_ARROW;
    mark(tick);
    return CURSOR_SCISSORS;
}
