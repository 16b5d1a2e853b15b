// Clicks on the master track's chord cells: selecting chord slots, opening the chord tools, dragging the
// selected chords out, resizing by an edge, splitting and gluing with Alt, and the inspector's pop-up.
#include "editor/songview/SongView.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "model/phrase/GridQuantisation.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/Platform.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIElementWindow.h"

#include <cstdlib>

namespace
{
// Upper bound for the nearest-fragment search. A selected fragment this far away or farther is not
// picked, because a candidate has to beat it strictly.
constexpr int32_t kNoLimit = 16640000;
// In ticks: the grid code below takes 1024 ticks for a whole note, so an eighth is 1024 / 8 = 128.
constexpr int32_t kEighthNote = 128;

PRect CellRect(const segmentphrase& cell)
{
    return PRect{static_cast<float>(cell.x), static_cast<float>(cell.y),
                 static_cast<float>(cell.x + cell.width), static_cast<float>(cell.y + cell.height)};
}

// The right and bottom edges are exclusive, so a point on the border of two touching rectangles
// belongs to just one of them. A rectangle with right below left or bottom below top contains no
// point, which is how a caption that isn't shown gets rejected.
bool Inside(const PRect& r, PPoint p)
{
    return r.right >= r.left && r.bottom >= r.top && p.x >= r.left && p.x < r.right && p.y >= r.top &&
           p.y < r.bottom;
}

// Passes 3 as both lowest and highest level, so selected fragments of levels 4 to 6, which a Shift
// range also marks, don't add to the count.
int CountSelectedSlots(SongFragment* root)
{
    SongFragment::List selected;
    root->CollectSelected(selected, 3, 3);
    return selected.CountItems();
}

// Selects every fragment of levels 3 to 6 between the selected one nearest to the slot and the slot, both
// included (in structure order); the number of fragments in that range.
int SelectRangeTo(SongFragment* root, SongFragment* slot)
{
    SongFragment::List selected;
    root->CollectSelected(selected, 3, 6);
    SongFragment* nearest = nullptr;
    int32_t best = kNoLimit;
    for (SongFragment* candidate : selected)
    {
        // Distance is the gap between the facing ends. With the slot at 4096, a candidate covering
        // 0 to 1024 is 3072 ticks away; one covering 3072 to 4096 touches it and gives 0.
        int32_t distance = 0;
        if (candidate->start < slot->start)
            distance = slot->start - (candidate->start + candidate->length);
        else if (candidate->start > slot->start)
            distance = candidate->start - (slot->start + slot->length);
        // Overlapping or nested fragments give a negative gap. They count as touching, and on a
        // tie the first candidate collected stays, since the comparison is strict.
        if (distance < 0) distance = 0;
        if (distance < best)
        {
            best = distance;
            nearest = candidate;
        }
    }
    // With nothing selected the range shrinks to the slot itself.
    if (nearest == nullptr) nearest = slot;
    SongFragment::List all;
    root->CollectByLevel(all, 3, 6);
    // The anchor can lie on either side of the slot, so both positions are looked up in one list
    // and put in order before the loop. Fragments already selected outside the range stay
    // selected.
    const int a = all.IndexOf(nearest);
    const int b = all.IndexOf(slot);
    if (a < 0 || b < 0) return 0;
    const int from = a < b ? a : b;
    const int to = a < b ? b : a;
    for (int i = from; i <= to; ++i)
        all.ItemAt(i)->selected = true;
    return to - from + 1;
}

// The cell in force for the markers of a click: the nearest at or before it that shows a marker.
const segmentphrase* MarkerCell(const std::vector<segmentphrase>& cells, int index)
{
    // A caption counts as shown unless its rectangle is inverted, so one with zero width still
    // passes here although Inside finds no point in it.
    auto hasMarker = [](const segmentphrase& cell)
    {
        for (const PRect* r : {&cell.scale_caption, &cell.tempo_caption, &cell.signature_caption})
            if (r->right >= r->left && r->bottom >= r->top) return true;
        return false;
    };
    for (int i = index; i >= 0; --i)
        if (hasMarker(cells[static_cast<size_t>(i)])) return &cells[static_cast<size_t>(i)];
    // Reached when no cell up to the index shows a marker, or the index is -1. The first cell then
    // stands in, and its captions still have to pass Inside.
    return cells.empty() ? nullptr : &cells[0];
}

// Gives the bottom centre of a caption. The marker is relative to its cell, so cell position and
// frame are added and the horizontal scroll taken off: frame left 100, scroll 40, cell at 200 and
// caption 10 to 30 give x = 100 - 40 + 200 + 20 = 280.
PPoint MarkerAnchor(const segmentphrase& cell, const PRect& marker, const PRect& frame, PPoint scroll)
{
    return PPoint{frame.left - scroll.x + static_cast<float>(cell.x) + (marker.left + marker.right) / 2,
                  frame.top + static_cast<float>(cell.y) + marker.bottom};
}
} // namespace

// One press is tried in a fixed order: edge resize, double click, selection with its tools, drag,
// marker captions, and last the Alt split or glue. The first three steps that return early leave
// the later ones unrun, so moving a block changes which gesture wins.
void SongView::HandleMasterTrackLeftClick(segmentinfo* segment, PPoint point, int clicks)
{
    last_press_handler = "master left";
    if (segment == nullptr || song == nullptr || song->GetRootFragment() == nullptr) return;
    SongFragment* root = song->GetRootFragment();
    const int modifiers = static_cast<int>(CurrentModifiers());
    // Reduced to three modifiers so that the equality tests below mean "this key alone" whatever
    // other modifier bits are set.
    const int keys = modifiers & (kShiftKey | kCtrlKey | kAltKey);
    const auto x = static_cast<int>(point.x);
    const auto y = static_cast<int>(point.y);
    int index = -1;
    segmentphrase* cell = FindChordCellAt(segment, x, y, &index);
    const bool chordArea = cell != nullptr && y < cell->y + cell->height;
    if (chordArea && cell->fragment != nullptr)
    {
        SongFragment* slot = cell->fragment;
        const PRect rect = CellRect(*cell);
        if (clicks < 2 && (modifiers & kAltKey) == 0)
        {
            // The right edge is tested first, so it wins in a cell too narrow for both zones. Both
            // calls pass the left cell before the right one; the neighbour is found by probing
            // just past the shared edge.
            if (x >= cell->x + cell->width - kEdgeZone)
            {
                ResizeFragment(segment, cell, FindChordCellAt(segment, cell->x + cell->width + 1, y));
                return;
            }
            if (x < cell->x + kEdgeZone)
            {
                ResizeFragment(segment, FindChordCellAt(segment, cell->x - 2, y), cell);
                return;
            }
        }
        if (clicks >= 2)
        {
            fChordTools.OpenKeyboardLayer(slot, rect);
            return;
        }
        last_clicked_chord = slot;
        if (keys == kCtrlKey)
        {
            // A toggle, so Ctrl can also take the slot out of the selection; the drag test below
            // then skips it.
            slot->selected = !slot->selected;
            const int count = CountSelectedSlots(root);
            if (count > 1) fChordTools.OpenChordOptionsLayerForMultipleSelection(slot, rect, count);
        }
        else if (keys == kShiftKey)
        {
            const int count = SelectRangeTo(root, slot);
            fChordTools.OpenChordOptionsLayerForMultipleSelection(slot, rect, count);
        }
        else
        {
            // A slot that is already selected keeps the whole selection. Clearing it here would
            // make it impossible to press on one of several selected chords and drag them all.
            if (!slot->selected)
            {
                root->ClearSelection();
                slot->selected = true;
            }
            // Ctrl with Shift, and Alt combinations, also reach this branch; they select but open
            // no tools.
            if ((modifiers & (kCtrlKey | kAltKey)) == 0)
            {
                const int count = CountSelectedSlots(root);
                if (count < 2)
                    fChordTools.OpenChordToolsForSlot(slot, rect);
                else
                    fChordTools.OpenChordOptionsLayerForMultipleSelection(slot, rect, count);
            }
        }
        UIElementWindow* window = Window();
        // The selection has to be settled before this wait, because a drag takes whatever is
        // selected at that moment. A plain release goes on to the broadcast and the marker and Alt
        // steps.
        if (slot->selected && window != nullptr && window->WaitForDragOrRelease())
        {
            fChordTools.CloseChordLayers();
            // Where the dragged chords stood: a drop with Alt swaps the chords it replaces into these slots.
            SongFragment::List chosen;
            // Collected before ClearSelection below, which wipes the flags this reads.
            root->CollectSelected(chosen, 3, 3);
            fMasterChordDrops.chord_list_3.MakeEmpty();
            for (SongFragment* chord : chosen)
            {
                auto* origin = new BasicChord(chord->chord);
                origin->start = chord->start;
                origin->length = chord->length;
                fMasterChordDrops.chord_list_3.AddItem(origin);
            }
            for (int i = 0; i < 2; ++i)
            {
                // The view owns the progressions, so the raw pointer put in the drag message
                // outlives this method; the next chord drag replaces them.
                drag_progressions[i] = std::make_unique<ChordProgression>();
                for (SongFragment* chord : chosen)
                {
                    BasicChord copy = chord->chord;
                    // The length comes from the slot, as the section's length in the song is what
                    // the dragged chord should span.
                    copy.length = chord->length;
                    drag_progressions[i]->InsertChord(copy, -1);
                }
                drag_progressions[i]->UpdateChordPositions();
            }
            root->ClearSelection();
            BroadcastChange("FragmentSelectionChanged", nullptr);
            Invalidate();
            PMessage drag(FourCC("DRpr"));
            drag.AddPointer("chordprogression", drag_progressions[0].get());
            drag.AddBool("allow_swap", true);
            // Under the pointer the chords show as the progression browser's drags show theirs.
            PDrawSurface image;
            PPoint hot{0, 0};
            const bool pictured = drag_progressions[0]->CreateDragImage(&image, &hot);
            window->StartMessageDrag(&drag, pictured ? &image : nullptr, &hot, false);
            last_press_handler = "chord drag";
            // Leaving here keeps an Alt drag from also splitting or gluing the section.
            return;
        }
        BroadcastChange("FragmentSelectionChanged", slot);
    }
    if (cell != nullptr && clicks < 2 && (modifiers & (kCtrlKey | kAltKey)) == 0 && segment->phrases)
    {
        const segmentphrase* markers = MarkerCell(*segment->phrases, index);
        if (markers != nullptr && markers->fragment != nullptr)
        {
            // Captions are stored relative to the cell that shows them, so the click is moved into
            // that cell's coordinates, not those of the clicked cell.
            const PPoint local{point.x - static_cast<float>(markers->x),
                               point.y - static_cast<float>(markers->y)};
            const PRect frame = GetFrame();
            const PPoint scroll = RoundedScroll();
            // The popup edits the fragment that defines the value, which may lie above the cell's slot.
            SongFragment* slot = markers->fragment;
            // A null source means no fragment is named as defining the value, so the popup gets
            // the root fragment.
            auto owner = [root](SongFragment* source) { return source != nullptr ? source : root; };
            if (Inside(markers->scale_caption, local))
                fMarkerPopups.OpenScalePopup(owner(slot->scaleMarkerSource),
                                             MarkerAnchor(*markers, markers->scale_caption, frame, scroll));
            else if (Inside(markers->tempo_caption, local))
                fMarkerPopups.OpenTempoPopup(owner(slot->tempoMarkerSource),
                                             MarkerAnchor(*markers, markers->tempo_caption, frame, scroll));
            else if (Inside(markers->signature_caption, local))
                fMarkerPopups.OpenSignaturePopup(
                    owner(slot->signatureMarkerSource),
                    MarkerAnchor(*markers, markers->signature_caption, frame, scroll));
        }
    }
    // Comes last because gluing can call Delete on the clicked slot and rebuilds the layout;
    // neither cell nor slot is read afterwards.
    if ((modifiers & kAltKey) != 0 && cell != nullptr && y < cell->y + cell->height)
    {
        int split = 0;
        SplitOrGlueChordSection(TickAtLaneX(*segment, x), &split);
    }
    if (Window() != nullptr) Invalidate();
}

// In the chord area the press adjusts the selection and sends the inspector an "open" message.
// Elsewhere it opens an override popup for the caption hit, or the insert popup when none is.
void SongView::HandleMasterTrackRightClick(segmentinfo* segment, PPoint point)
{
    last_press_handler = "master right";
    if (segment == nullptr || song == nullptr || song->GetRootFragment() == nullptr) return;
    SongFragment* root = song->GetRootFragment();
    const int keys = static_cast<int>(CurrentModifiers()) & (kShiftKey | kCtrlKey | kAltKey);
    const auto x = static_cast<int>(point.x);
    const auto y = static_cast<int>(point.y);
    // Snapped relative to the segment's start, so the start has to be added back before comparing
    // with fragment positions.
    const int32_t tick = SnapToGrid(TickAtLaneX(*segment, x) - segment->start);
    int index = -1;
    segmentphrase* cell = FindChordCellAt(segment, x, y, &index);
    const bool chordArea = cell != nullptr && cell->fragment != nullptr && y < cell->y + cell->height;
    // A slot already selected leaves the selection as it is and sends no broadcast. Ctrl sets the
    // flag here instead of toggling it.
    if (chordArea && !cell->fragment->selected)
    {
        if (keys == kCtrlKey)
            cell->fragment->selected = true;
        else if (keys == kShiftKey)
            SelectRangeTo(root, cell->fragment);
        else
        {
            root->ClearSelection();
            cell->fragment->selected = true;
        }
        BroadcastChange("FragmentSelectionChanged", cell->fragment);
    }
    if (Window() != nullptr) Invalidate();
    const PRect frame = GetFrame();
    const PPoint scroll = RoundedScroll();
    if (chordArea)
    {
        last_press_handler = "master inspector";
        ContextRef inspector = Context::FindByName("MasterTrack");
        if (!inspector) return;
        PMessage open(FourCC("open"));
        open.AddPoint("pos", PPoint{frame.left - scroll.x + static_cast<float>(cell->x),
                                    frame.top + static_cast<float>(cell->y)});
        open.AddPointer("fragment", cell->fragment);
        open.AddPointer("window", Window());
        // An inspector with its own looper gets the message through that looper; otherwise its
        // handler is called directly.
        if (PLooper* looper = inspector->OwnLooper())
            looper->PostMessage(&open);
        else
            inspector->MessageReceived(&open);
        return;
    }
    if (cell == nullptr || !segment->phrases) return;
    const segmentphrase* markers = MarkerCell(*segment->phrases, index);
    // The captions are kept relative to the cell that shows them, which may lie left of the clicked one.
    const segmentphrase* shown = markers != nullptr ? markers : cell;
    const PPoint local{point.x - static_cast<float>(shown->x), point.y - static_cast<float>(shown->y)};
    // Unlike a left click, which edits the fragment defining the value, this passes the clicked
    // cell's fragment. Only the anchor comes from the cell showing the caption.
    if (markers != nullptr && Inside(markers->scale_caption, local))
        fMarkerPopups.OpenOverrideScalePopup(cell->fragment,
                                             MarkerAnchor(*markers, markers->scale_caption, frame, scroll));
    else if (markers != nullptr && Inside(markers->tempo_caption, local))
        fMarkerPopups.OpenOverrideTempoPopup(cell->fragment,
                                             MarkerAnchor(*markers, markers->tempo_caption, frame, scroll));
    else if (markers != nullptr && Inside(markers->signature_caption, local))
        fMarkerPopups.OpenOverrideSignaturePopup(
            cell->fragment, MarkerAnchor(*markers, markers->signature_caption, frame, scroll));
    else
    {
        // A new marker goes to the cell whose slot holds the click tick.
        const segmentphrase* target = cell;
        // Snapping can carry the tick out of the clicked cell. Slot ends are exclusive: with the
        // segment at 4096 and a snapped tick of 1024, position 5120 misses the slot 4096 to 5120
        // and picks the one starting at 5120. Without a match the clicked cell stays the target.
        for (const segmentphrase& other : *segment->phrases)
            if (other.fragment != nullptr && segment->start + tick >= other.fragment->start &&
                segment->start + tick < other.fragment->start + other.fragment->length)
                target = &other;
        fMarkerPopups.OpenInsertMarkerPopup(
            target->fragment, PPoint{frame.left - scroll.x + static_cast<float>(target->x),
                                     frame.top + static_cast<float>(target->y + target->height)});
    }
}

// Returns 1 after a split, 0 after a glue and -1 when neither was done. The split position is
// written only on a split, so a caller has to initialise it.
int SongView::SplitOrGlueChordSection(int tick, int* split_tick)
{
    if (song == nullptr || song->GetRootFragment() == nullptr) return -1;
    // Brings the structure up to date before the lookup, which depends on fragment positions.
    song->UpdateStructure();
    SongFragment* root = song->GetRootFragment();
    SongFragment* slot = SongFragment::FindFragmentAt(tick, root, 3);
    if (slot == nullptr || slot->level != 3) return -1;
    song->currentFragment = slot;
    int32_t grid = SnapTicks();
    // With chord snap at 0 the grid is one beat of the slot's time signature: 4/4 gives 1024 / 4 =
    // 256, 6/8 gives 128. Any other denominator falls back to 256.
    if (chord_snap == 0)
    {
        const TimeSignature signature = slot->GetTimeSignature();
        const int32_t denominator = signature.denominator;
        grid =
            denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16
                ? 1024 / denominator
                : 256;
    }
    const int32_t g = QuantizeTicksNearest(tick, grid);
    const int32_t d = std::abs(g - tick);
    const int32_t start = slot->start;
    const int32_t end = slot->start + slot->length;
    const bool shift = (CurrentModifiers() & kShiftKey) != 0;
    int32_t boundary = end - start >= kEighthNote ? end : start;
    // Passing this test puts g within start and end, both included. For a slot 0 to 1024 and grid
    // 256, tick 500 gives g = 512 and d = 12, so it splits at 512; tick 1000 gives g = 1024, which
    // is the end, so it glues there.
    if (tick - start >= d && end - tick >= d)
    {
        if (g != start && g != end)
        {
            if (!BeginStructureEdit()) return -1;
            SongFragment* second = nullptr;
            // The offset is relative to the slot and lies strictly between 0 and its length. On
            // failure the edit that was begun still has to be ended.
            if (!slot->SplitAt(g - start, &second) || second == nullptr)
            {
                EndStructureEdit();
                return -1;
            }
            // Both halves start with the same chord; Shift gives the second half the chord of the
            // section after it, if there is one.
            second->chord = slot->chord;
            if (shift)
            {
                // The new section needs its place in the structure before its start and length can
                // be used to find the one that follows.
                song->SetStructureChanged(true);
                song->UpdateStructure();
                SongFragment* following =
                    SongFragment::FindFragmentAt(second->start + second->length, root, 3);
                if (following != nullptr && following != second && following->level == 3)
                    second->chord = following->chord;
            }
            // Copying a chord copies its length too, so both are set again from their sections:
            // 1024 split at 256 leaves 256 and 768.
            slot->chord.length = slot->length;
            second->chord.length = second->length;
            song->SetStructureChanged(true);
            song->InvalidateTracks(0, kWholeSongEnd, true);
            song->UpdateStructure();
            EndStructureEdit();
            RebuildLayout();
            RecordUndo("Chord section split");
            BroadcastChange("SongStructureChanged", slot);
            if (split_tick != nullptr) *split_tick = g;
            return 1;
        }
        boundary = g;
    }
    SongFragment* earlier = nullptr;
    SongFragment* later = nullptr;
    if (boundary == end)
    {
        earlier = slot;
        later = SongFragment::FindFragmentAt(end, root, 3);
    }
    else
    {
        // A section starting at 0 has nothing before it, so the check below returns -1.
        earlier = start > 0 ? SongFragment::FindFragmentAt(start - 1, root, 3) : nullptr;
        later = slot;
    }
    // Both sides must be distinct level 3 sections; a lookup past the last one that yields nothing
    // usable ends here, before an edit is begun.
    if (earlier == nullptr || later == nullptr || earlier == later || earlier->level != 3 ||
        later->level != 3)
        return -1;
    // The survivor keeps its chord: the earlier one normally, the later one with Shift.
    SongFragment* survivor = shift ? later : earlier;
    SongFragment* absorbed = shift ? earlier : later;
    // A refused lock glues nothing, so there is nothing to announce or to undo.
    if (!BeginStructureEdit()) return -1;
    // Summed before either length changes, so 1024 and 512 leave one section of 1536 and what
    // follows keeps its place.
    const int32_t total = earlier->length + later->length;
    survivor->length = total;
    survivor->chord.length = total;
    // Starts follow from the order: with Shift the later section starts where the earlier one did.
    absorbed->Delete(false);
    song->SetStructureChanged(true);
    song->InvalidateTracks(0, kWholeSongEnd, true);
    song->UpdateStructure();
    EndStructureEdit();
    RebuildLayout();
    if (Window() != nullptr) Invalidate();
    // Names the survivor, as the absorbed section has been deleted by now.
    BroadcastChange("SongStructureChanged", survivor);
    RecordUndo("Chord sections glued");
    return 0;
}
