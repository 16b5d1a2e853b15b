// Drags that change the composition's time structure from the song view: the boundary between two chord
// sections, a run of selected chords stretched as a whole, and the end of the timeline.
#include "editor/songview/SongView.h"

#include "editor/TESKEditor.h"
#include "model/phrase/GridQuantisation.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"

#include <cmath>
#include <vector>

namespace
{

// Holds the horizontal-resize cursor for a drag and puts the previous one back.
class resize_cursor
{
public:
    // The cursor changes in the constructor and comes back in the destructor, so the drag's block
    // scope decides how long it is held.
    explicit resize_cursor(UIElementWindow* window) : fWindow(window)
    {
        UICursor::SetTo(CURSOR_SIZE_WE, fWindow);
    }
    ~resize_cursor() { UICursor::Restore(fWindow); }
    // Copying is deleted because a second object would call Restore again for a cursor that was
    // set once.
    resize_cursor(const resize_cursor&) = delete;
    resize_cursor& operator=(const resize_cursor&) = delete;

private:
    UIElementWindow* fWindow;
};

// Called after the slots' lengths have been written and before the layout is refreshed. The
// remembered current fragment is dropped and the whole song's tracks are invalidated before the
// structure is updated from the new lengths.
void StructureChanged(Song* song)
{
    song->SetStructureChanged(true);
    song->currentFragment = nullptr;
    song->InvalidateTracks(0, SongView::kWholeSongEnd, true);
    song->UpdateStructure();
}
} // namespace

// Turns a window x into ticks from the row's left edge, at 256 ticks to the beat. The 6 is the
// inset before the row's first tick, which ResizeTimeline adds back to its width. At 40 pixels per
// beat, 100 pixels into the row give 100 * 256 / 40 = 640 ticks, or 2.5 beats. The result is
// negative left of the row and leaves out row.start, which callers add.
int32_t SongView::RowOffsetAtX(const segmentinfo& row, float x) const
{
    const float scrollX = RoundedScroll().x;
    const auto pixels = static_cast<int32_t>(x - GetFrame().left - static_cast<float>(row.x) - 6 + scrollX);
    return static_cast<int32_t>(
        static_cast<float>(static_cast<int32_t>(static_cast<float>(pixels) * 256.0f)) / pixels_per_beat);
}

// The grid step for chord drags, in ticks. An explicit chord snap or Shift uses the general snap
// setting; otherwise the step is one note of the time signature's denominator.
int32_t SongView::ChordSnapUnit(SongFragment* fragment, bool shift) const
{
    if (chord_snap != 0 || shift) return SnapTicks();
    const TimeSignature signature =
        fragment != nullptr ? fragment->GetTimeSignature() : TimeSignature::FourFour();
    switch (signature.denominator)
    {
    // A whole note is 1024 ticks, so these denominators divide it without remainder: 4 gives 256
    // and 8 gives 128. Other denominators fall to the default of one 256-tick beat.
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        return 1024 / signature.denominator;
    default:
        return 256;
    }
}

// Moves the edge shared by two chord slots: what one gains the other loses, so the end of the
// right slot stays put. With Shift held the drag becomes a stretch that ends at the left slot.
void SongView::ResizeFragment(segmentinfo* row, segmentphrase* left, segmentphrase* right)
{
    last_press_handler = "chord resize";
    if (row == nullptr || left == nullptr || right == nullptr || song == nullptr) return;
    SongFragment* leftSlot = left->fragment;
    SongFragment* rightSlot = right->fragment;
    if (leftSlot == nullptr || rightSlot == nullptr || leftSlot == rightSlot) return;
    const bool shift = (CurrentModifiers() & SongView::kShiftKey) != 0;
    if (shift)
    {
        // StretchChords gathers selected slots to the left of this one. Clearing the old selection
        // first keeps slots selected earlier out of the run when the pressed slot was not among
        // them.
        if (!leftSlot->selected)
        {
            song->GetRootFragment()->ClearSelection();
            leftSlot->selected = true;
        }
        StretchChords(row, left);
        return;
    }
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    const int32_t unit = ChordSnapUnit(leftSlot, false);
    // Taken once at the press. Every later length of the right slot is measured back from this
    // fixed tick, so repeated moves cannot make the pair drift.
    const int32_t rightEnd = rightSlot->start + rightSlot->length;
    PPoint press;
    uint32_t buttons = 0;
    window->GetMouse(&press, &buttons);
    // The boundary under the press counts as already handled, so movement within the same grid
    // step changes nothing. Snapping applies to the offset inside the row, which anchors the grid
    // at the row's start.
    int32_t last = QuantizeTicksNearest(RowOffsetAtX(*row, press.x), unit) + row->start;
    {
        resize_cursor cursor(window);
        window->TrackMouse(
            [&](PPoint at)
            {
                const int32_t b = QuantizeTicksNearest(RowOffsetAtX(*row, at.x), unit) + row->start;
                // Each slot keeps at least one unit. With slots at 0 to 1024 and 1024 to 2048 and
                // a unit of 256, b may run from 256 to 1792. A position outside that is ignored,
                // not clamped, so the edge stays at its last accepted place.
                if (b == last || b < leftSlot->start + unit || b > rightEnd - unit) return;
                leftSlot->length = b - leftSlot->start;
                // The chord carries its own copy of the slot's length, and the two must be written
                // together.
                leftSlot->chord.length = leftSlot->length;
                rightSlot->length = rightEnd - b;
                rightSlot->chord.length = rightSlot->length;
                StructureChanged(song);
                const int32_t songLength = song->GetRootFragment()->length;
                // The song's length is read after the structure update; a timeline position beyond
                // it is pulled back to the end.
                if (songLength < timeline_position.load()) SetTimelinePosition(songLength, false, false);
                RebuildLayout();
                Invalidate();
                last = b;
            },
            false);
    }
    BroadcastChange("SongStructureChanged", nullptr);
    // Recorded once after release, so a whole drag is one undo step. The start is given in beats:
    // tick 640 reads as 2.50.
    RecordUndo("Chord resized at %.2f", static_cast<double>(leftSlot->start) / 256.0);
}

// The same edge drag for a caller that has only the left fragment: it finds the neighbour itself
// and measures movement from the fragment's width, with no row involved.
void SongView::ResizeFragment(SongFragment* fragment, UIElement*)
{
    last_press_handler = "chord resize";
    UIElementWindow* window = Window();
    if (fragment == nullptr || song == nullptr || window == nullptr) return;
    // The neighbour is looked up by tick, so starts and lengths must be current before the search.
    song->UpdateStructure();
    SongFragment* next =
        SongFragment::FindFragmentAt(fragment->start + fragment->length, song->GetRootFragment(), -1);
    // With nothing after the fragment there is no shared edge to move.
    if (next == nullptr || next == fragment) return;
    const int32_t unit = ChordSnapUnit(next, false);
    const int32_t nextEnd = next->start + next->length;
    // The fragment's width in pixels at the press. Adding the pointer's movement to it keeps the
    // edge from jumping when the press was slightly off it. At 40 pixels per beat, 1024 ticks are
    // 160 pixels; moving 50 right gives 210 pixels, 1344 ticks, which snaps to 1280 with a unit of
    // 256.
    const auto w0 =
        static_cast<int32_t>(std::floor(static_cast<float>(fragment->length) * pixels_per_beat / 256 + 0.5f));
    PPoint press;
    uint32_t buttons = 0;
    window->GetMouse(&press, &buttons);
    {
        resize_cursor cursor(window);
        window->TrackMouse(
            [&](PPoint at)
            {
                const auto pixels = static_cast<int32_t>(at.x + static_cast<float>(w0) - press.x);
                const int32_t c = QuantizeTicksNearest(
                    static_cast<int32_t>(static_cast<float>(pixels * 256) / pixels_per_beat), unit);
                const int32_t d = fragment->start + c;
                // The same rule as in the row version: both fragments keep at least one unit, and
                // moves beyond that are dropped.
                if (d < fragment->start + unit || d > nextEnd - unit) return;
                fragment->length = c;
                fragment->chord.length = c;
                next->length = nextEnd - d;
                next->chord.length = next->length;
                StructureChanged(song);
                UpdateLayout(true);
            },
            false);
    }
    BroadcastChange("SongStructureChanged", nullptr);
    RecordUndo("Chord resized at %.2f", static_cast<double>(fragment->start) / 256.0);
}

// Scales a run of neighbouring selected slots by one factor. The slot passed in is the last of the
// run; the others are collected leftwards from it.
void SongView::StretchChords(segmentinfo* row, segmentphrase* first)
{
    last_press_handler = "chord stretch";
    UIElementWindow* window = Window();
    if (row == nullptr || first == nullptr || first->fragment == nullptr || song == nullptr) return;
    SongFragment* root = song->GetRootFragment();
    std::vector<SongFragment*> run{first->fragment};
    while (run.front()->start > 0)
    {
        // One tick before a slot's start lies in the slot that precedes it. The walk ends at the
        // first one that is missing, unselected or not at level 3, so the run has no gaps.
        SongFragment* before = SongFragment::FindFragmentAt(run.front()->start - 1, root, 3);
        if (before == nullptr || before->level != 3 || !before->selected) break;
        run.insert(run.begin(), before);
    }
    const int32_t unit = ChordSnapUnit(first->fragment, (CurrentModifiers() & SongView::kShiftKey) != 0);
    std::vector<int32_t> lengths;
    for (SongFragment* slot : run)
        lengths.push_back(slot->length);
    // The divisor of the stretch factor, hence the refusal of a total of zero or less.
    const int32_t total = run.back()->start + run.back()->length - run.front()->start;
    if (window == nullptr || total <= 0) return;
    PPoint press;
    uint32_t buttons = 0;
    window->GetMouse(&press, &buttons);
    int32_t previous = 0;
    {
        resize_cursor cursor(window);
        window->TrackMouse(
            [&](PPoint at)
            {
                // The pointer's movement since the press in snapped ticks, negative to the left.
                const int32_t a = QuantizeTicksNearest(
                    static_cast<int32_t>(static_cast<float>(static_cast<int32_t>((at.x - press.x) * 256)) /
                                         pixels_per_beat),
                    unit);
                if (a == previous) return;
                // With a total of 2048 and a movement of 512 the factor is 2560 / 2048 = 1.25.
                // Dragging left by the full length or more gives zero or less, and such a move is
                // ignored.
                const double factor = static_cast<double>(a + total) / total;
                if (factor <= 0) return;
                previous = a;
                // Each step starts again from the lengths at the press.
                std::vector<int32_t> starts;
                int32_t sum = 0;
                for (size_t k = 0; k < run.size(); ++k)
                {
                    // The boundaries are scaled and snapped, not the lengths, so rounding does not
                    // add up along the run. Three slots of 256 stretched by 256 get boundaries at
                    // 0, 341 and 682, which snap to 0, 256 and 768, with the end at 1024: the
                    // lengths become 256, 512 and 256.
                    starts.push_back(QuantizeTicksNearest(static_cast<int32_t>(sum * factor), unit));
                    sum += lengths[k];
                }
                const int32_t end = QuantizeTicksNearest(static_cast<int32_t>(total * factor), unit);
                for (size_t k = 0; k < run.size(); ++k)
                {
                    const int32_t next = k + 1 < run.size() ? starts[k + 1] : end;
                    // When the run is squeezed, two boundaries can snap to the same tick. The slot
                    // between them keeps one tick so that no length reaches zero.
                    run[k]->length = next - starts[k] > 0 ? next - starts[k] : 1;
                    run[k]->chord.length = run[k]->length;
                }
                StructureChanged(song);
                RebuildLayout();
                Invalidate();
            },
            false);
    }
    UICursor::SetTo(CURSOR_ARROW, window);
    BroadcastChange("SongStructureChanged", nullptr);
    RecordUndo("Chords stretched");
}

// Moves the end of the timeline. While the button is down only the row's own length and width
// change as a preview; the song is edited after release, by comparing the new length with the old.
void SongView::ResizeTimeline(segmentinfo* row)
{
    last_press_handler = "timeline end";
    UIElementWindow* window = Window();
    if (row == nullptr || song == nullptr || window == nullptr) return;
    const int32_t oldLength = row->length;
    const int32_t rowStart = row->start;
    // A value no real position takes, so the first move is handled.
    int32_t previous = INT32_MIN;
    {
        resize_cursor cursor(window);
        window->TrackMouse(
            [&](PPoint at)
            {
                const int32_t offset = RowOffsetAtX(*row, at.x);
                const int32_t current = rowStart + offset;
                // Rounds to the nearest whole beat on both sides of zero: 600 gives 728 / 256 = 2
                // beats, or 512, and -200 gives -256. The half beat takes the offset's sign
                // because integer division truncates towards zero.
                const int32_t rounded = (offset + (offset < 0 ? -128 : 128)) / 256 * 256;
                if (current == previous) return;
                previous = current;
                row->length = rounded;
                // The second modulo keeps the place within the beat between 0 and 255 for negative
                // offsets too.
                const int32_t within = ((offset % 256) + 256) % 256;
                // Near a beat line the drawn edge sticks to it, and in the middle half of a beat
                // it follows the pointer. Offset 530 is 18 past a line and draws at 512; offset
                // 600 is 88 past and draws at 600. The stored length is a whole beat in both
                // cases.
                const int32_t d = within >= 64 && within <= 192 ? offset : rounded;
                row->width =
                    static_cast<int32_t>(std::floor(static_cast<float>(d) * pixels_per_beat / 256 + 0.5f)) +
                    6;
                Invalidate();
            },
            false);
    }
    const int32_t newLength = row->length;
    if (newLength < oldLength)
    {
        const int32_t removed = oldLength - newLength;
        const int32_t newEnd = rowStart + newLength;
        // The pointer can be released left of the row, even before tick 0, so the start of the cut
        // is held at 0.
        const int32_t from = newEnd > 0 ? newEnd : 0;
        bool windowLocked = false;
        const bool windowOk = TakeWindowLock(&windowLocked);
        // The window lock comes first and the track lock second, and they are released in the
        // opposite order. The song's time is cut only when both were obtained.
        if (windowOk && song->trackLock.TryLock())
        {
            for (Track* track : song->tracks)
            {
                // Phrases are split at both edges of the cut before time is removed, so none
                // straddles an edge.
                track->SplitPhrasesAt(from);
                track->SplitPhrasesAt(rowStart + oldLength);
            }
            // A new end before tick 0 would count ticks that do not exist. With a row at 0 of
            // length 1024 dragged to -256, the difference is 1280 but only the 1024 ticks up to
            // the old end are removed.
            song->RemoveTime(from, newEnd >= 0 ? removed : rowStart + oldLength);
            song->trackLock.Unlock();
            RebuildLayout();
        }
        if (windowOk) ReleaseWindowLock(windowLocked);
        BroadcastChange("SongStructureChanged", nullptr);
        RecordUndo("%d beats removed from the timeline", removed / 256);
    }
    else if (newLength > oldLength)
    {
        const int32_t added = newLength - oldLength;
        // The old end is the first tick past the row, so the search goes one tick back to find the
        // last slot. That slot takes up all the added time; without one, no time is inserted.
        SongFragment* last =
            SongFragment::FindFragmentAt(rowStart + oldLength - 1, song->GetRootFragment(), -1);
        if (last != nullptr)
        {
            last->length += added;
            last->chord.length = last->length;
            song->InsertTime(rowStart + oldLength, added);
            StructureChanged(song);
            RebuildLayout();
            BroadcastChange("SongStructureChanged", nullptr);
            RecordUndo("%d beats added to timeline", added / 256);
        }
    }
    BroadcastChange("SongStructureChanged", nullptr);
}
