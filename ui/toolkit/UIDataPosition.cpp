/*
 * Keeps an element's scroll position, data extent and scroll bar links in a ui_data_position
 * record made on first need, and routes trackpad moves to the bars. Two scroll models share the
 * record type. In SetDataRect and UpdateMousePosition, dataRect is the whole data and the frame is
 * the view; in SetContentDataRect and SetContentScroll, dataRect is the viewport and the frame is
 * the whole content. The first pair can work on the parent's record, while the second uses the
 * element's own.
 */
#include "framework/PTime.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementWindow.h"

#include <atomic>
#include <cmath>

// The flag reaches one level up only: the parent's own flag is not followed. The result is null
// until a record has been made.
ui_data_position* UIElement::DataPosition() const
{
    if ((fFlags & UI_USE_PARENTS_DATAPOSITION) && fParent != nullptr) return fParent->fDataPosition.get();
    return fDataPosition.get();
}

ui_data_position* UIElement::MakeDataPosition()
{
    UIElement* owner = ((fFlags & UI_USE_PARENTS_DATAPOSITION) && fParent != nullptr) ? fParent : this;
    if (!owner->fDataPosition) owner->fDataPosition = std::make_unique<ui_data_position>();
    return owner->fDataPosition.get();
}

// The bars go into the element's own record even when it uses its parent's data position, and
// Trackpad looks for them there.
void UIElement::SetScrollBars(UIElement* horizontal, UIElement* vertical)
{
    if (!fDataPosition) fDataPosition = std::make_unique<ui_data_position>();
    fDataPosition->horizontalBar = horizontal;
    fDataPosition->verticalBar = vertical;
}

void UIElement::SetDataInsets(const PRect& insets)
{
    MakeDataPosition()->insets = insets;
}

// Not a plain getter: it also pulls the stored scroll back into the data. With data from 0 to
// 1000, a view 200 wide and a scroll of 900, the right edge would be 1100, so the scroll drops to
// 800 and the edge to 1000.
PRect UIElement::GetVisibleDataRect()
{
    ui_data_position* record = DataPosition();
    if (record == nullptr) return PRect();
    const PRect& data = record->dataRect;
    if (!data.IsValid()) return data;
    const float w = (fFrame.Width() - (record->insets.left + record->insets.right)) / record->zoom.x;
    const float h = (fFrame.Height() - (record->insets.top + record->insets.bottom)) / record->zoom.y;
    float right = record->scroll.x + w;
    if (right > data.right)
    {
        record->scroll.x -= right - data.right;
        right = data.right;
    }
    float bottom = record->scroll.y + h;
    if (bottom > data.bottom)
    {
        record->scroll.y -= bottom - data.bottom;
        bottom = data.bottom;
    }
    // This comes after the right and bottom limits so that left and top win when the view is
    // larger than the data: data 100 wide in a view of 200 turns a scroll of 0 into -100 above,
    // and it returns to 0 here.
    record->scroll.x = std::max(record->scroll.x, data.left);
    record->scroll.y = std::max(record->scroll.y, data.top);
    return {record->scroll.x, record->scroll.y, right, bottom};
}

PPoint UIElement::GetDataPosition() const
{
    const ui_data_position* record = DataPosition();
    return record != nullptr ? record->scroll : PPoint();
}

namespace
{
void InvalidateBar(UIElement* bar)
{
    if (bar != nullptr && bar->Window() != nullptr) bar->Invalidate(false);
}

// Tells the bars which of their extents changed.
void InvalidateBarsFor(const ui_data_position& record, const PRect& old)
{
    if (old.left != record.dataRect.left || old.right != record.dataRect.right)
        InvalidateBar(record.horizontalBar);
    if (old.top != record.dataRect.top || old.bottom != record.dataRect.bottom)
        InvalidateBar(record.verticalBar);
}
} // namespace

void UIElement::SetDataRect(const PRect& rect, bool invalidate)
{
    ui_data_position* record = MakeDataPosition();
    const PRect old = record->dataRect;
    record->dataRect = rect;
    // The zoom is reset before the call below, which divides by it. That call is made only to
    // clamp the scroll to the new extent; its result is not needed.
    record->zoom = PPoint(1, 1);
    GetVisibleDataRect();
    if (invalidate && fWindow != nullptr)
    {
        if (old != rect) Invalidate(false);
    }
    InvalidateBarsFor(*record, old);
}

// Stores a scroll position rounded to whole units, with the lost fraction in remainder: 10.6 gives
// 11 and -0.4. Clamping leaves the remainder alone. Only the bars are invalidated here, not the
// element itself.
void UIElement::UpdateMousePosition(PPoint position, bool clamp)
{
    ui_data_position* record = MakeDataPosition();
    const PPoint old = record->scroll;
    record->scroll = PPoint(std::floor(position.x + 0.5f), std::floor(position.y + 0.5f));
    record->remainder = PPoint(position.x - record->scroll.x, position.y - record->scroll.y);
    if (clamp) GetVisibleDataRect();
    // Compared after clamping, so pushing on against the end of the data redraws nothing.
    if (record->scroll.x != old.x || record->scroll.y != old.y)
    {
        InvalidateBar(record->horizontalBar);
        InvalidateBar(record->verticalBar);
    }
}

// The furthest scroll here is the content's size minus the viewport's: a frame 1000 wide with a
// viewport of 300 stops at 700. Content smaller than the viewport gives a negative limit, and a
// scroll of 0 or more then becomes 0.
void UIElement::ClampContentScroll()
{
    ui_data_position* record = fDataPosition.get();
    if (record == nullptr || !record->dataRect.IsValid()) return;
    const float maxX = fFrame.Width() - record->dataRect.Width();
    if (record->scroll.x > maxX) record->scroll.x = std::max(maxX, 0.0f);
    const float maxY = fFrame.Height() - record->dataRect.Height();
    if (record->scroll.y > maxY) record->scroll.y = std::max(maxY, 0.0f);
}

void UIElement::SetContentDataRect(const PRect& viewport)
{
    if (!fDataPosition) fDataPosition = std::make_unique<ui_data_position>();
    const PRect old = fDataPosition->dataRect;
    fDataPosition->dataRect = viewport;
    fDataPosition->zoom = PPoint(1, 1);
    ClampContentScroll();
    if (fWindow != nullptr) Invalidate(false);
    InvalidateBarsFor(*fDataPosition, old);
}

void UIElement::SetContentScroll(PPoint position, bool clamp)
{
    if (!fDataPosition) fDataPosition = std::make_unique<ui_data_position>();
    fDataPosition->scroll = PPoint(std::floor(position.x + 0.5f), std::floor(position.y + 0.5f));
    fDataPosition->remainder =
        PPoint(position.x - fDataPosition->scroll.x, position.y - fDataPosition->scroll.y);
    if (clamp) ClampContentScroll();
}

// ---- Trackpad routing -------------------------------------------------------------------------------------

namespace
{
// One wheel step from a trackpad per 12 ms for the whole program. Window threads of several windows read and
// write it, so it is atomic.
std::atomic<int64_t> gLastTrackpadStep{0};

// Each linked bar gets both deltas. True means that there was at least one bar, which ends the
// search in Trackpad.
bool RouteToBars(const ui_data_position* record, PPoint point, float dx, float dy, int modifiers)
{
    if (record == nullptr || (record->horizontalBar == nullptr && record->verticalBar == nullptr))
        return false;
    if (record->horizontalBar != nullptr) record->horizontalBar->Trackpad(point, dx, dy, modifiers);
    if (record->verticalBar != nullptr) record->verticalBar->Trackpad(point, dx, dy, modifiers);
    return true;
}
} // namespace

// Tries the element's own bars, then those of up to five ancestors, and stops at the first record
// with a bar. Without one the move becomes a mouse wheel step that uses dy alone.
void UIElement::Trackpad(PPoint point, float dx, float dy, int modifiers)
{
    if (RouteToBars(fDataPosition.get(), point, dx, dy, modifiers)) return;
    UIElement* ancestor = fParent;
    for (int level = 0; level < 5 && ancestor != nullptr; ++level, ancestor = ancestor->fParent)
        if (RouteToBars(ancestor->fDataPosition.get(), point, dx, dy, modifiers)) return;
    const int64_t now = SystemTimeMicros() / 1000;
    int64_t last = gLastTrackpadStep.load(std::memory_order_relaxed);
    if (now - last < 12) return;
    // Two window threads may have read the same last time; the exchange lets just one of them make
    // the step. Moves that come too early are dropped, not added up: after a step at 1000 ms, one
    // at 1008 is lost and one at 1012 counts.
    if (!gLastTrackpadStep.compare_exchange_strong(last, now)) return;
    MouseWheel(point, dy, modifiers);
}
