/*
 * Turns presses, moves and drops over a list into selection changes, expansion, row drags and
 * reports to callbacks. A press on a row is recorded in one program-wide pointer, which the
 * handlers compare with their own row after calls that may have removed it. A drag carries row
 * addresses in a message; MouseMoved works out the target row or the insertion line, and
 * MessageDropped looks the addresses up among live lists before moving rows or passing them to a
 * callback. Rubber-band selection is tracked separately, from a press on the list itself.
 */
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr uint32_t kRowDragCode = 0x55496C69;     // 'UIli'
constexpr uint32_t kForeignDragCode = 0x5052445F; // 'PRD_'
constexpr int kShift = 0x1, kCtrl = 0x2, kAlt = 0x4;

// One pressed row for the whole program, not one per list. The code here compares it and does not
// follow it: once it differs from a handler's own row, that row may be gone and must not be
// touched. This holds only as long as removing a row also clears or replaces the pointer.
std::atomic<UIListItem*> gPressedRow{nullptr};

// Both outlive every list: lists owned by objects that go at the program's exit (the loaded libraries'
// browsers) are destroyed after any static made at their first use would be.
std::mutex& LiveListsMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<UIList*>& LiveLists()
{
    static auto* lists = new std::vector<UIList*>;
    return *lists;
}
} // namespace

UIListItem* UIList::PressedRow()
{
    return gPressedRow.load();
}

void UIList::SetPressedRow(UIListItem* row)
{
    gPressedRow.store(row);
}

// Shares its mutex with FindLiveRow, so a list cannot leave the registry in the middle of a
// search. Removing a list that is not registered changes nothing.
void UIList::NoteAlive(UIList* list, bool alive)
{
    std::lock_guard<std::mutex> lock(LiveListsMutex());
    auto& lists = LiveLists();
    if (alive)
        lists.push_back(list);
    else
        lists.erase(std::remove(lists.begin(), lists.end(), list), lists.end());
}

// Compares the address without reading through it, so a stale pointer from a message may be passed
// in. On a match the owner is filled in; otherwise null is returned and the owner is left as it
// was.
UIListItem* UIList::FindLiveRow(const void* address, UIList** owner)
{
    if (address == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(LiveListsMutex());
    for (UIList* list : LiveLists())
        for (UIListItem* row : list->items)
            if (row == address)
            {
                if (owner != nullptr) *owner = list;
                return row;
            }
    return nullptr;
}

void UIList::RepaintNow()
{
    if (fWindow == nullptr) return;
    PRect frame = fFrame;
    fWindow->Invalidate(frame, true);
}

// Tries the exact point, then 4 units below, then 4 above, to bridge narrow gaps. Between rows at
// 0 to 20 and 22 to 42, a point at 21 is tried again at 25 and gives the lower row. The result
// stays negative when all three tries miss.
int UIList::RowNear(PPoint point, UIListItem* parentFilter)
{
    int row = RowAt(point, parentFilter);
    if (row < 0) row = RowAt({point.x, point.y + 4}, parentFilter);
    if (row < 0) row = RowAt({point.x, point.y - 4}, parentFilter);
    return row;
}

void UIListItem::MouseDown(PPoint where, int buttons, int clicks, int modifiers)
{
    UIList* owner = list;
    if (owner == nullptr) return;
    UIList::SetPressedRow(this);
    owner->lastMousePoint = where;
    owner->lastButtons = buttons;
    // The expander box is relative to the row's indentation. With the list's left at 10, level 2
    // and an indent of 16, x is 42, so a box from 2 to 14 takes points from 44 up to, but not
    // including, 56.
    const float x = owner->GetFrame().left + float(level) * owner->indent;
    const float top = RowElement()->GetFrame().top;
    if ((childCount > 0 || expandable) && x + expanderBox[0] <= where.x && where.x < x + expanderBox[2] &&
        top + expanderBox[1] <= where.y && where.y < top + expanderBox[3])
    {
        if (modifiers & kCtrl)
            owner->ToggleChildrenExpanded(this);
        else
            owner->SetExpanded(this, !expanded);
        UIList::SetPressedRow(nullptr);
        return;
    }
    const int index = owner->IndexOf(this);
    // The button value is compared as a whole, so on a single click anything other than exactly 1
    // counts as secondary, including several buttons at once.
    bool secondary = clicks == 1 && buttons != 1;
    if (clicks == 2)
    {
        if (buttons == 2 && (owner->listFlags & UIL_RIGHT_DOUBLE_CLICK_IS_RIGHT_CLICK))
        {
            secondary = true;
        }
        else
        {
            // The mutex is recursive, so a callback that locks it again on this thread does not
            // deadlock. It stays held across both reports.
            std::lock_guard<std::recursive_mutex> lock(owner->callbackLock);
            if (owner->callback != nullptr) owner->callback(owner, list_code::kDoubleClick, index);
            owner->Publisher::Notify(list_mask::kDoubleClick, index);
            UIList::SetPressedRow(nullptr);
            return;
        }
    }
    if (secondary)
    {
        // A row that is already selected keeps the selection as it is, so a secondary click on one
        // of several selected rows can apply to them together.
        if ((owner->listFlags & UIL_RIGHT_CLICK_SELECTS) && !selected)
        {
            owner->SelectItem(this, (modifiers & kCtrl) != 0, false, false);
            owner->RepaintNow();
        }
        if (owner->callback != nullptr) owner->callback(owner, list_code::kSecondaryClick, index);
        // The callback may have removed this row. The test uses the pointer's value alone, and the
        // index was taken before the callback, so no member of the row is read here.
        if (UIList::PressedRow() == this) owner->Publisher::Notify(list_mask::kSecondaryClick, index);
        if (UIList::PressedRow() == this) UIList::SetPressedRow(nullptr);
        return;
    }
    // Third and later clicks of a quick series end here without a selection change or a report.
    if (clicks != 1)
    {
        UIList::SetPressedRow(nullptr);
        return;
    }
    const bool ctrl = (modifiers & kCtrl) != 0, alt = (modifiers & kAlt) != 0;
    bool wasSelected;
    // In a single-selection list Shift is ignored and the press is handled by the branches below.
    // The flag wasSelected becomes true only where the selection change has been put off.
    if (!(owner->listFlags & UIL_SINGLE_SELECTION) && (modifiers & kShift))
    {
        owner->SelectRangeTo(this);
        owner->RepaintNow();
        wasSelected = false;
    }
    else if (selected)
    {
        wasSelected = true;
    }
    else
    {
        owner->SelectItem(this, ctrl, true, alt);
        owner->RepaintNow();
        wasSelected = false;
    }
    UIElementWindow* window = fWindow;
    if ((owner->listFlags & UIL_DRAG_ROWS) && (dragFlags & 0x3) != list_drag::kNotDraggable &&
        window != nullptr)
    {
        // The wait can outlast the row, so each later step first checks that this row is still the
        // pressed one. The check is repeated after SelectItem, before the report goes out.
        if (!window->WaitForDragOrRelease())
        {
            // A press on a selected row narrows or toggles the selection only on release, so that a drag
            // from it carries the whole selection.
            if (UIList::PressedRow() == this && wasSelected)
            {
                owner->SelectItem(this, ctrl, true, alt);
                owner->RepaintNow();
            }
            if (UIList::PressedRow() == this) owner->FirePendingCallback();
        }
        else if (UIList::PressedRow() == this)
        {
            owner->RepaintNow();
            owner->DragRows(this, where);
        }
    }
    else
    {
        // With no drag possible there is no release to wait for: the change put off above is made
        // at once.
        if (wasSelected)
        {
            owner->SelectItem(this, ctrl, true, alt);
            owner->RepaintNow();
        }
        owner->FirePendingCallback();
    }
    // Cleared only if it still names this row, so a press that has meanwhile begun on another row
    // is not wiped out.
    if (UIList::PressedRow() == this) UIList::SetPressedRow(nullptr);
}

// Runs the drag from start to end within this call: RunDrag returns once it is over. By then the
// list, the row or both may be gone, which is why the checks after it come in that order, list
// first.
void UIList::DragRows(UIListItem* pressed, PPoint where)
{
    UIElementWindow* window = fWindow;
    if (window == nullptr) return;
    uint32_t buttons = 0;
    window->GetMouse(nullptr, &buttons);
    if (!(buttons & 1))
    {
        // Released as the drag began: nothing is dragged, the click is still reported.
        FirePendingCallback();
        return;
    }
    // These rows go to the image builders only. BuildDragMessage makes the same choice from the
    // same flag for the default message, so a change to one must be made in the other.
    TList<UIListItem*> rows;
    if (listFlags & UIL_DRAG_SELECTION)
        for (UIListItem* row : GetSelectedItems())
            rows.AddItem(row);
    else
        rows.AddItem(pressed);
    PMessage message;
    const PRect rowFrame = pressed->RowElement()->GetFrame();
    PDrawSurface image;
    bool ownsPixels = false;
    // The grab point is kept relative to the row: a press at (50, 130) on a row whose corner is at
    // (10, 120) gives (40, 10).
    PPoint hot(where.x - rowFrame.left, where.y - rowFrame.top);
    PPoint at = where;
    // The two further images a builder may make are the list's until the drag has ended.
    std::unique_ptr<PDrawSurface> second, third;
    // A builder has to fill the message as well as the image, since BuildDragMessage runs only in
    // the last branch. If both builders are set, the first one wins.
    if (dragImageBuilder)
    {
        dragImageBuilder(this, &rows, &message, &image, &ownsPixels, &hot, where);
    }
    else if (dragImageBuilderEx)
    {
        PDrawSurface* secondMade = nullptr;
        PDrawSurface* thirdMade = nullptr;
        const bool go = dragImageBuilderEx(this, &rows, &message, &image, &secondMade, &thirdMade,
                                           &ownsPixels, &hot, where);
        // Ownership is taken before the answer is looked at, so images from a builder that
        // declines are deleted too. They must have been made with new.
        second.reset(secondMade);
        third.reset(thirdMade);
        // A builder that declines ends the press quietly: no drag and no report.
        if (!go) return;
    }
    else
    {
        BuildDragMessage(pressed, &message);
        if (dragImageCallback != nullptr)
            dragImageCallback(this, pressed, &image, &ownsPixels, &hot, &at);
        else
            pressed->MakeDragImage(&image, &ownsPixels, &hot, &at);
    }
    // Whichever branch ran, an image still without pixels is replaced by a drawing of the pressed
    // row. If that yields none either, RunDrag gets a null image.
    if (!image.HasPixels()) DrawDragImage(pressed, &image);
    // A weak pointer does not keep the token alive, so it expires when the list lets go of it.
    // After that no member of the list may be used.
    const std::weak_ptr<int> alive = fAliveToken;
    const bool dropped =
        window->RunDrag(&message, image.HasPixels() ? &image : nullptr, hot, second.get(), third.get());
    // A drop may take the row away (into another list) while the list stays: the list hears first.
    if (alive.expired()) return;
    if (onDragEnded) onDragEnded(this, dropped);
    // The row may have gone during the drag (dropped into another list, or deleted by a callback).
    if (PressedRow() != pressed) return;
    if (fWindow != nullptr && fWindow->ContainsElement(this) && fWindow->ContainsElement(pressed))
        FirePendingCallback();
}

void UIList::DrawDragImage(UIListItem* row, PDrawSurface* image)
{
    UIElement* element = row->RowElement();
    const PRect rowFrame = element->GetFrame();
    const auto width = static_cast<int32_t>(fFrame.Width());
    const auto height = static_cast<int32_t>(rowFrame.Height());
    // The image is as wide as the list, not the row, and fractions are cut off: a row 18.7 high
    // gives 18. An empty size leaves the image without pixels.
    if (width <= 0 || height <= 0 || !image->Reset(PRect(0, 0, float(width), float(height)))) return;
    image->FillRect(image->Bounds(), pixel_mode::Copy, 0xFFFFFFFF);
    if (fWindow == nullptr || !fWindow->LockWindow()) return;
    // The row is drawn at the image's origin: its frame, and the list's with it, move there for the while.
    const float dx = -rowFrame.left;
    const float dy = -rowFrame.top;
    auto shifted = [dx, dy](const PRect& frame)
    { return PRect(frame.left + dx, frame.top + dy, frame.right + dx, frame.bottom + dy); };
    const PRect listFrame = fFrame;
    const PRect itemFrame = row->GetFrame();
    // For a row at (10, 120) the shift is (-10, -120), so a list at (10, 100) moves to (0, -20)
    // and the row keeps its place relative to it. The frames must be put back before the window is
    // unlocked, or others taking the lock would see them moved.
    SetFrame(shifted(listFrame));
    row->SetFrame(shifted(itemFrame));
    // The row may be its own element. It has then been moved already, and a second Draw would
    // paint it twice.
    if (element != row) element->SetFrame(shifted(rowFrame));
    row->Draw(image);
    if (element != row) element->Draw(image);
    if (element != row) element->SetFrame(rowFrame);
    row->SetFrame(itemFrame);
    SetFrame(listFrame);
    fWindow->UnlockWindow();
}

void UIList::BuildDragMessage(UIListItem* pressed, PMessage* message)
{
    if (pressed == nullptr || message == nullptr) return;
    message->MakeEmpty();
    message->what = kRowDragCode;
    if (listFlags & UIL_DRAG_SELECTION)
    {
        for (UIListItem* row : GetSelectedItems())
        {
            // The message holds bare addresses and keeps no row alive, so a receiver has to check
            // them with FindLiveRow before use. The data callback runs once per row, after its
            // address has been added.
            message->AddPointer("itemptr", row);
            if (dragDataCallback != nullptr) dragDataCallback(this, row, message);
        }
    }
    else
    {
        message->AddPointer("itemptr", pressed);
        if (dragDataCallback != nullptr) dragDataCallback(this, pressed, message);
    }
    // MouseMoved reads this field to look for rows under that parent at the pointer. Without it,
    // rows under any parent count.
    if ((pressed->dragFlags & 0x3) == list_drag::kUnderParent)
        message->AddPointer("under_parent", pressed->parent);
    // The index is that of the pressed row, even when the whole selection is dragged.
    message->AddInt32("old_index", IndexOf(pressed));
}

void UIList::MouseDown(PPoint where, int buttons, int, int modifiers)
{
    lastButtons = buttons;
    lastMousePoint = where;
    if ((listFlags & UIL_RUBBER_BAND) && buttons == 1)
    {
        // Shift or Ctrl keeps the earlier selection, so the band adds to it.
        if (!(modifiers & (kShift | kCtrl))) DeselectAll();
        rubberBand[0] = rubberBand[2] = where.x;
        rubberBand[1] = rubberBand[3] = where.y;
        rubberBandActive = true;
        // A press beside the rows anchors one past the last index: with 5 rows the anchor is 5,
        // and a band drawn upwards runs from there.
        const int row = RowAtY(where.y);
        fBandAnchor = row >= 0 ? row : CountItems();
        fBandLast = fBandAnchor;
        fBandOutside = true;
        // Tracking runs inside this call, with UpdateRubberBand called for the moves. The
        // selection is therefore reported once, after the band has ended, and not on each move.
        if (fWindow != nullptr) fWindow->TrackMouse([this](PPoint point) { UpdateRubberBand(point); }, false);
        rubberBandActive = false;
        if (fWindow != nullptr) Invalidate(false);
        FirePendingCallback();
        return;
    }
    if (listFlags & UIL_CLICK_EMPTY_DESELECTS) DeselectAllExcept(-1);
    StopPreview();
    if (callback != nullptr) callback(this, list_code::kEmptyClick, 0);
    // The callback above hears of an empty click for any button, while subscribers get that code
    // for button 1 and the general one for the others.
    Publisher::Notify(buttons == 1 ? list_mask::kEmptyClick : list_mask::kOther, 0);
}

void UIList::UpdateRubberBand(PPoint current)
{
    rubberBand[2] = current.x;
    rubberBand[3] = current.y;
    const PRect bounds = VisibleRowsBounds();
    // The band may be drawn in any direction, so its corners are sorted: from (100, 80) to (40,
    // 20) it becomes 40, 20, 100, 80.
    const PRect band{std::min(rubberBand[0], rubberBand[2]), std::min(rubberBand[1], rubberBand[3]),
                     std::max(rubberBand[0], rubberBand[2]), std::max(rubberBand[1], rubberBand[3])};
    const PRect overlap = band & bounds;
    if (!bounds.IsValid() || !overlap.IsValid() || overlap.Width() <= 0 || overlap.Height() <= 0)
    {
        // On leaving the rows the band gives up what it had selected. The flag makes this happen
        // once per exit, and on return the band starts afresh from the anchor.
        if (!fBandOutside) DeselectRange(fBandLast, fBandAnchor);
        fBandOutside = true;
        if (fWindow != nullptr) Invalidate(false);
        return;
    }
    if (fBandOutside)
    {
        fBandLast = fBandAnchor;
        fBandOutside = false;
    }
    int cur = RowAtY(current.y);
    if (cur >= 0)
    {
        const int anchor = RowAtY(lastMousePoint.y);
        fBandAnchor = anchor >= 0 ? anchor : CountItems();
    }
    else
    {
        // Below the rows the band reaches to the last one, otherwise to -1, just before the first:
        // with 5 rows that is 4 or -1.
        cur = current.y >= bounds.bottom ? CountItems() - 1 : -1;
    }
    // The first branch handles a band above the anchor, the second one below it. With the anchor
    // at 5 and the pointer going back from row 2 to row 4, rows 2 to 4 are deselected, then 4 to 5
    // selected. Both ranges name the current row, so selecting has to come second.
    if (cur < fBandAnchor || fBandLast < fBandAnchor)
    {
        if (fBandLast < cur) DeselectRange(fBandLast, cur);
        SelectRange(cur, fBandAnchor);
    }
    else
    {
        if (fBandLast > cur) DeselectRange(cur, fBandLast);
        SelectRange(fBandAnchor, cur);
    }
    fBandLast = cur;
    if (fWindow != nullptr) Invalidate(false);
}

void UIList::MouseMoved(PPoint where, UITransitMode mode, PMessage* message)
{
    const bool inside = mode == UI_TRANSIT_INSIDE || mode == UI_TRANSIT_ENTERED;
    UIListItem* hovered = inside ? ItemAt(RowNear(where, AnyParent())) : nullptr;
    // Acting only on a change of row keeps small moves within one row from starting the hover
    // timer again.
    if (hovered != hoveredItem)
    {
        hoveredItem = hovered;
        // Hovering over a row during a drag opens (or closes) it after a while.
        if (hoverExpand && message != nullptr) StartHoverTimer();
    }

    if (listFlags & (UIL_DROP_ONTO_FOLDERS | UIL_DROP_ONTO_MARKED_ROWS))
    {
        if (message == nullptr || !inside)
        {
            if (dropTargetRow != -1)
            {
                dropTargetRow = -1;
                if (fWindow != nullptr) Invalidate(false);
            }
            return;
        }
        // A row that cannot take the drop itself passes it to its parent: a plain row 7 under row
        // 5 gives 5. A plain row without a parent gives -1, no target.
        int target = -1;
        if (UIListItem* row = ItemAt(RowNear(where, AnyParent())))
        {
            const bool folder = row->childCount > 0 && (listFlags & UIL_DROP_ONTO_FOLDERS);
            const bool marked = (listFlags & UIL_DROP_ONTO_MARKED_ROWS) && (row->groupId & 1);
            if (folder || marked)
                target = IndexOf(row);
            else if (row->parent != nullptr)
                target = IndexOf(row->parent);
        }
        if (target == -1 && dropTargetRow == -1) return;
        dropTargetRow = target;
        if (fWindow != nullptr) Invalidate(false);
        return;
    }

    if (dropIndicatorRow >= 0 && (message == nullptr || !inside))
    {
        dropIndicatorRow = -1;
        if (fWindow != nullptr) Invalidate(false);
    }
    const bool rowCode = message != nullptr && message->what == kRowDragCode;
    const bool foreignCode = message != nullptr && message->what == kForeignDragCode &&
                             (listFlags & UIL_ACCEPT_ROW_DROPS) && (listFlags & UIL_ACCEPT_FOREIGN_DROPS);
    if ((rowCode || foreignCode) && inside && (listFlags & UIL_ACCEPT_ROW_DROPS))
    {
        UIListItem* parentFilter = AnyParent();
        void* under = nullptr;
        // The parent named by the message is only used to compare with rows' parents, never followed.
        if (message->FindPointer("under_parent", &under) == 0) parentFilter = static_cast<UIListItem*>(under);
        int t = RowAt(where, parentFilter);
        if (t < 0) t = RowAt({where.x, where.y + 4}, AnyParent());
        if (t < 0) t = RowAt({where.x, where.y - 4}, AnyParent());
        // Past the rows the last one is used. In an empty list this gives -1, which becomes row 0
        // below; MessageDropped then finds 0 is not less than the count and turns it into -1, the
        // end.
        if (t < 0) t = CountItems() - 1;
        bool after = false;
        if (const UIListItem* row = ItemAt(t))
        {
            const PRect frame = const_cast<UIListItem*>(row)->RowElement()->GetFrame();
            // The row's middle decides the side: for a row at 100 with height 20, 109 is before it
            // and 110 after.
            after = frame.top + frame.Height() * 0.5f <= where.y;
        }
        else
        {
            t = 0;
        }
        if (t != dropIndicatorRow || after != dropAfter)
        {
            dropIndicatorRow = t;
            dropAfter = after;
            if (fWindow != nullptr) Invalidate(false);
        }
    }
    // Leaving the list clears the indicator, but this copy keeps the last shown row, which
    // MessageDropped needs to place the rows.
    if (dropIndicatorRow >= 0) lastDropIndicatorRow = dropIndicatorRow;
}

void UIList::MessageDropped(PPoint where, PMessage* message)
{
    if (message == nullptr || IsHidden() || !fAttached || fWindow == nullptr) return;
    bool accepted = false;
    // A type of 0 marks an unused slot and matches no message. An accepted message goes to onDrop
    // if set, else to the hook; without either it is still tried as a row drag.
    for (int i = 0; i < 4; ++i)
        if (DropType(i) != 0 && DropType(i) == message->what) accepted = true;
    if (accepted && onDrop)
    {
        onDrop(this, message, ItemAt(RowAt(where, AnyParent())));
        dropTargetRow = -1;
        Invalidate(false);
        return;
    }
    if (accepted && fHooks && fHooks->messageDropped)
    {
        fHooks->messageDropped(this, message);
        dropTargetRow = -1;
        Invalidate(false);
        return;
    }
    const bool foreignCode = message->what == kForeignDragCode && (listFlags & UIL_ACCEPT_ROW_DROPS) &&
                             (listFlags & UIL_ACCEPT_FOREIGN_DROPS);
    if (message->what != kRowDragCode && !foreignCode) return;
    PPoint dropPoint;
    if (message->FindPoint("drop_point", &dropPoint) != 0) return;
    if (!(fFrame.left <= dropPoint.x && dropPoint.x < fFrame.right && fFrame.top <= dropPoint.y &&
          dropPoint.y < fFrame.bottom))
        return;

    // Every address is looked up among the rows of lists that are alive now: a row deleted during the
    // drag, or one of a list that has gone, drops out instead of being followed.
    TList<UIListItem*> rows;
    UIList* source = nullptr;
    bool mixed = false;
    void* address = nullptr;
    for (int i = 0; message->FindPointer("itemptr", &address, i) == 0; ++i)
    {
        UIList* owner = nullptr;
        UIListItem* row = FindLiveRow(address, &owner);
        // An address listed twice is taken once, so the move and the callbacks do not see a row
        // double.
        if (row == nullptr || rows.HasItem(row)) continue;
        if (source == nullptr) source = owner;
        if (owner != source) mixed = true;
        rows.AddItem(row);
    }
    if (foreignCode || (source != nullptr && source != this))
    {
        // Rows of one other list at a time; rows of this list in the same message stay where they are.
        if (mixed) rows.RemoveIf([this](UIListItem* row) { return row->list == this; });
        // The callback can read the position from the indicator, so it is restored first and
        // cleared only after the call. A foreign message is passed on even with no rows; one of
        // row addresses needs at least one live row.
        if (dropIndicatorRow < 0) dropIndicatorRow = lastDropIndicatorRow;
        if (foreignDropCallback != nullptr && (foreignCode || !rows.IsEmpty()))
            foreignDropCallback(this, &dropPoint, &rows, message);
        dropIndicatorRow = -1;
        Invalidate(false);
        return;
    }
    if (rows.IsEmpty() || lastDropIndicatorRow < 0) return;
    // The rows go where the line was shown: before the indicator row, or after it and its hidden
    // subtree, that is before the next visible row (the end when there is none).
    int destination = lastDropIndicatorRow;
    // With the line after row 3, rows 4 and 5 hidden and row 6 visible, the destination is 6. If
    // no visible row follows, it stays -1.
    if (dropAfter)
    {
        destination = -1;
        for (int i = lastDropIndicatorRow + 1; i < CountItems(); ++i)
            if (items.ItemAt(i)->visible)
            {
                destination = i;
                break;
            }
    }
    if (destination >= CountItems()) destination = -1;
    MoveItems(&rows, destination);
    dropIndicatorRow = -1;
    // The destination was worked out before the move, so it is an index in the old order, with -1
    // for the end.
    if (onRowsMoved) onRowsMoved(&rows, destination);
}
