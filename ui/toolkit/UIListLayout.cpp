#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"

#include <algorithm>
#include <cmath>

namespace
{
uint32_t ListInsertionColour(uint32_t background)
{
    const uint32_t luma =
        76 * (background >> 16 & 0xFF) + 152 * (background >> 8 & 0xFF) + 28 * (background & 0xFF);
    return luma < 0x6000 ? 0xFFFFD800 : 0xFF000000;
}
} // namespace

ui_data_position* UIList::ScrollRecord() const
{
    return DataPosition();
}

void UIList::ReportShown(UIListItem* item, int index)
{
    if (!(listFlags & UIL_REPORT_SHOWN_ROWS) || item->shownReported) return;
    const PRect frame = item->RowElement()->GetFrame();
    if (!(frame & fFrame).IsValid()) return;
    item->shownReported = true;
    if (onRowShown) onRowShown(this, index);
}

void UIList::PlaceRow(UIListItem* item, float px, float y, bool resize, float* height)
{
    if (item->content != nullptr)
    {
        UIElement* c = item->content;
        const float inset = float(item->level) * indent + expanderWidth;
        MoveTo(c, {rowOffsetX - px + fFrame.left + inset, fFrame.top + y}, false);
        if (resize) c->RecalculateLayout(fFrame.Width() - inset, 10);
        *height = c->GetFrame().Height();
        // A row that cannot be squeezed to the list's width keeps its own: the list scrolls sideways to it.
        if (c->GetFrame().Width() > fFrame.Width() - inset + 0.5f)
            fWidestRow = std::max(fWidestRow, inset + c->GetFrame().Width());
    }
    else
    {
        MoveTo(item, {rowOffsetX - px + fFrame.left, fFrame.top + y}, false);
        if (resize)
        {
            const float width = rowWidth >= 0 ? rowWidth : fFrame.Width();
            const float h = item->GetFrame().Height();
            if (item->GetFrame().Width() != width) ResizeTo(item, width, h, false);
            if (item->GroupKind() != 0) item->LayoutChildren(width, h);
        }
        *height = item->GetFrame().Height();
    }
}

void UIList::ShownRange(float from, float to, int* begin, int* end) const
{
    const std::vector<float>& tops = fRowTable.tops;
    // The first shown row whose band (with the gap) reaches past from, up to the first that starts at to.
    auto first = std::upper_bound(tops.begin(), tops.end(), from);
    int b = static_cast<int>(first - tops.begin());
    if (b > 0 && tops[b - 1] + fRowTable.heights[b - 1] + rowGap > from) --b;
    const int e = static_cast<int>(std::lower_bound(tops.begin(), tops.end(), to) - tops.begin());
    *begin = b;
    *end = std::max(b, e);
}

PRect UIList::RowFrame(int index)
{
    UIListItem* item = ItemAt(index);
    if (item == nullptr) return PRect();
    PRect frame = item->RowElement()->GetFrame();
    if (!fRowTable.valid || index >= static_cast<int>(fRowTable.slotOf.size())) return frame;
    const int slot = fRowTable.slotOf[index];
    if (slot < 0) return frame;
    const float top = fRowTable.frame.top + fRowTable.tops[slot] - fRowTable.py;
    const float shift = top - frame.top;
    frame.top += shift;
    frame.bottom += shift;
    return frame;
}

bool UIList::PlaceScrolledRows()
{
    row_table& t = fRowTable;
    const float rowWidthNow = rowWidth >= 0 ? rowWidth : fFrame.Width();
    if (!t.valid || t.count != items.CountItems() || t.frame != fFrame || t.rowWidth != rowWidthNow ||
        t.rowGap != rowGap || t.indent != indent || t.expanderWidth != expanderWidth ||
        t.rowOffsetX != rowOffsetX)
        return false;
    // The data rect is the table's: clamp the position into it first.
    GetVisibleDataRect();
    const ui_data_position* record = ScrollRecord();
    const PPoint scroll = record != nullptr ? record->scroll : PPoint(0, 0);
    const float px = std::floor(scroll.x + 0.499f);
    const float py = std::floor(scroll.y + 0.499f);
    if (px != t.px) return false;
    if (onHorizontalScroll && -px != lastReportedScrollX)
    {
        lastReportedScrollX = -px;
        onHorizontalScroll(-px);
    }
    int begin = 0, end = 0;
    ShownRange(py, py + fFrame.Height(), &begin, &end);
    // The rows that were in view and are no longer move out with the rest; the new ones come in. A row whose
    // height changed behind the list's back needs the full layout.
    auto place = [&](int slot)
    {
        UIListItem* item = items.ItemAt(t.shown[slot]);
        float height = 0;
        PlaceRow(item, px, t.tops[slot] - py, true, &height);
        item->RowElement()->SetHideCount(fHideCount);
        return height == t.heights[slot];
    };
    for (int slot = t.placedBegin; slot < t.placedEnd; ++slot)
        if (slot < begin || slot >= end)
            if (!place(slot)) return false;
    for (int slot = begin; slot < end; ++slot)
    {
        if (!place(slot)) return false;
        ReportShown(items.ItemAt(t.shown[slot]), t.shown[slot]);
    }
    t.py = py;
    t.placedBegin = begin;
    t.placedEnd = end;
    return true;
}

void UIList::RowResized(UIElement* row)
{
    row_table& t = fRowTable;
    // The list's own sizing, and lists without a table of the rows as they are, wait for their next layout.
    if (fPlacingRows || !autoLayout || !t.valid || row == nullptr || row->Parent() != this ||
        t.count != items.CountItems())
        return;
    int index = -1;
    for (int i = 0; i < items.CountItems() && index < 0; ++i)
        if (items.ItemAt(i)->RowElement() == row) index = i;
    if (index < 0 || index >= static_cast<int>(t.slotOf.size())) return;
    const int slot = t.slotOf[static_cast<size_t>(index)];
    if (slot < 0) return; // a hidden row takes no room
    const float delta = row->GetFrame().Height() - t.heights[static_cast<size_t>(slot)];
    if (delta == 0) return;
    bool taken = false;
    const bool locked = TakeWindowLock(&taken);
    t.heights[static_cast<size_t>(slot)] += delta;
    for (size_t s = static_cast<size_t>(slot) + 1; s < t.tops.size(); ++s)
        t.tops[s] += delta;
    SetDataRect({0, 0, t.dataWidth, t.tops.back() + t.heights.back()}, true);
    // The rows in view (and those the change pushes out of it) are placed from the table; whatever the table
    // cannot serve takes the full layout.
    fScrollOnly = true;
    LayoutItems(false);
    fScrollOnly = false;
    if (locked) ReleaseWindowLock(taken);
}

bool UIList::TableFitsTheList() const
{
    const row_table& t = fRowTable;
    const float rowWidthNow = rowWidth >= 0 ? rowWidth : fFrame.Width();
    return fWindow != nullptr && t.valid && t.count == items.CountItems() && t.frame == fFrame &&
           t.rowWidth == rowWidthNow && t.rowGap == rowGap && t.indent == indent &&
           t.expanderWidth == expanderWidth && t.rowOffsetX == rowOffsetX && !(listFlags & UIL_STRIPES);
}

void UIList::PlaceInsertedRows(const std::vector<inserted_row>& rows,
                               const std::vector<const UIListItem*>& moving)
{
    row_table& t = fRowTable;
    const ui_data_position* record = ScrollRecord();
    const PPoint scroll = record != nullptr ? record->scroll : PPoint(0, 0);
    const float px = std::floor(scroll.x + 0.499f);
    if (px != t.px)
    {
        LayoutItems(true);
        return;
    }
    const bool placing = fPlacingRows;
    fPlacingRows = true;
    // The new rows' heights, sized to the list's width first (they are placed again below).
    std::vector<float> newHeights(rows.size(), 0.0f);
    // A moved row keeps its height; only one that was in view is placed again.
    std::vector<bool> place(rows.size(), true);
    for (size_t r = 0; r < rows.size(); ++r)
    {
        UIListItem* item = rows[r].row;
        if (!item->visible)
        {
            item->SetHideCount(fHideCount + 1);
            continue;
        }
        item->SetHideCount(fHideCount);
        if (std::binary_search(moving.begin(), moving.end(), item))
        {
            const PRect frame = item->GetFrame();
            newHeights[r] = frame.Height();
            place[r] = frame.bottom > fFrame.top && frame.top < fFrame.bottom;
            continue;
        }
        PlaceRow(item, px, -t.frame.Height() - 1, true, &newHeights[r]);
    }
    // The table shifted: every old row moves down by the shown rows put in above it, read from the table
    // alone.
    const int count = items.CountItems();
    std::vector<int> shown, slotOf(static_cast<size_t>(count), -1);
    std::vector<float> tops, heights;
    const size_t room = t.shown.size() + rows.size();
    shown.reserve(room);
    tops.reserve(room);
    heights.reserve(room);
    std::vector<int> placedSlots;
    placedSlots.reserve(static_cast<size_t>(t.placedEnd - t.placedBegin) + rows.size());
    float shift = 0;
    size_t next = 0;
    for (int i = 0; i < count; ++i)
    {
        if (next < rows.size() && rows[next].index == i)
        {
            const size_t r = next++;
            if (!rows[r].row->visible) continue;
            const float top = tops.empty() ? 0.0f : tops.back() + heights.back() + rowGap;
            slotOf[static_cast<size_t>(i)] = static_cast<int>(shown.size());
            if (place[r]) placedSlots.push_back(static_cast<int>(shown.size()));
            shown.push_back(i);
            tops.push_back(top);
            heights.push_back(newHeights[r]);
            shift += newHeights[r] + rowGap;
            continue;
        }
        const int slot = t.slotOf[static_cast<size_t>(i - static_cast<int>(next))];
        if (slot < 0) continue;
        if (slot >= t.placedBegin && slot < t.placedEnd)
            placedSlots.push_back(static_cast<int>(shown.size()));
        slotOf[static_cast<size_t>(i)] = static_cast<int>(shown.size());
        shown.push_back(i);
        tops.push_back(t.tops[static_cast<size_t>(slot)] + shift);
        heights.push_back(t.heights[static_cast<size_t>(slot)]);
    }
    t.shown.swap(shown);
    t.tops.swap(tops);
    t.heights.swap(heights);
    t.slotOf.swap(slotOf);
    t.count = count;
    PlaceShiftedRows(placedSlots, px);
    fPlacingRows = placing;
}

void UIList::PlaceShiftedRows(const std::vector<int>& placedSlots, float px)
{
    row_table& t = fRowTable;
    SetDataRect({0, 0, t.dataWidth, t.tops.empty() ? 0.0f : t.tops.back() + t.heights.back()}, true);
    GetVisibleDataRect();
    const ui_data_position* record = ScrollRecord();
    const float py = record != nullptr ? std::floor(record->scroll.y + 0.499f) : 0.0f;
    // The rows in view before and the new ones, wherever they are now: every row out of view then lies
    // outside it.
    for (const int slot : placedSlots)
    {
        float height = 0;
        PlaceRow(items.ItemAt(t.shown[static_cast<size_t>(slot)]), px, t.tops[static_cast<size_t>(slot)] - py,
                 true, &height);
    }
    int begin = 0, end = 0;
    ShownRange(py, py + fFrame.Height(), &begin, &end);
    for (int slot = begin; slot < end; ++slot)
    {
        const int i = t.shown[static_cast<size_t>(slot)];
        float height = 0;
        PlaceRow(items.ItemAt(i), px, t.tops[static_cast<size_t>(slot)] - py, true, &height);
        ReportShown(items.ItemAt(i), i);
    }
    t.valid = true;
    t.py = py;
    t.placedBegin = begin;
    t.placedEnd = end;
    if (fWindow != nullptr) Invalidate(false);
}

bool UIList::PlaceSplicedRows(const std::vector<UIListItem*>& toPlace)
{
    row_table& t = fRowTable;
    const ui_data_position* record = ScrollRecord();
    const PPoint scroll = record != nullptr ? record->scroll : PPoint(0, 0);
    const float px = std::floor(scroll.x + 0.499f);
    float py = std::floor(scroll.y + 0.499f);
    if (px != t.px) return false;
    const bool placing = fPlacingRows;
    fPlacingRows = true;
    // The rows in view before the splice and the new ones, wherever they are now: they are placed (into
    // view or out of it), as the rows now in view are, so that every row out of view lies outside it.
    std::vector<UIListItem*> placed(toPlace);
    std::sort(placed.begin(), placed.end());
    std::vector<int> placeAgain;
    std::vector<int> shown, slotOf(static_cast<size_t>(items.CountItems()), -1);
    std::vector<float> tops, heights;
    shown.reserve(t.shown.size() + 64);
    tops.reserve(shown.capacity());
    heights.reserve(shown.capacity());
    float y = 0;
    bool served = true;
    for (int i = 0; i < items.CountItems() && served; ++i)
    {
        UIListItem* item = items.ItemAt(i);
        // A row of an element may be wider than the list: the widest one sets the data width.
        if (item->content != nullptr)
        {
            served = false;
            break;
        }
        if (!item->visible)
        {
            item->SetHideCount(fHideCount + 1);
            continue;
        }
        item->SetHideCount(fHideCount);
        float height = item->GetFrame().Height();
        if (std::binary_search(placed.begin(), placed.end(), item))
        {
            // Sized to the list's width first: its height follows.
            PlaceRow(item, px, y - py, true, &height);
            placeAgain.push_back(i);
        }
        slotOf[static_cast<size_t>(i)] = static_cast<int>(shown.size());
        shown.push_back(i);
        tops.push_back(y);
        heights.push_back(height);
        y += height + rowGap;
    }
    if (!served)
    {
        fPlacingRows = placing;
        return false;
    }
    t.shown.swap(shown);
    t.tops.swap(tops);
    t.heights.swap(heights);
    t.slotOf.swap(slotOf);
    t.count = items.CountItems();
    SetDataRect({0, 0, t.dataWidth, t.tops.empty() ? 0.0f : y - rowGap}, true);
    GetVisibleDataRect();
    record = ScrollRecord();
    if (record != nullptr) py = std::floor(record->scroll.y + 0.499f);
    for (const int i : placeAgain)
    {
        const int slot = t.slotOf[static_cast<size_t>(i)];
        float height = 0;
        PlaceRow(items.ItemAt(i), px, t.tops[static_cast<size_t>(slot)] - py, true, &height);
    }
    int begin = 0, end = 0;
    ShownRange(py, py + fFrame.Height(), &begin, &end);
    for (int slot = begin; slot < end; ++slot)
    {
        const int i = t.shown[static_cast<size_t>(slot)];
        float height = 0;
        PlaceRow(items.ItemAt(i), px, t.tops[static_cast<size_t>(slot)] - py, true, &height);
        ReportShown(items.ItemAt(i), i);
    }
    t.valid = true;
    t.py = py;
    t.placedBegin = begin;
    t.placedEnd = end;
    if (fWindow != nullptr) Invalidate(false);
    fPlacingRows = placing;
    return true;
}

void UIList::LayoutItems(bool force)
{
    if (!force && !autoLayout) return;
    bool taken = false;
    const bool locked = TakeWindowLock(&taken);
    const bool placing = fPlacingRows;
    fPlacingRows = true;
    if (fScrollOnly && PlaceScrolledRows())
    {
        if (fWindow != nullptr) Invalidate(false);
        fPlacingRows = placing;
        if (locked) ReleaseWindowLock(taken);
        return;
    }
    ui_data_position* record = ScrollRecord();
    const PPoint scroll = record != nullptr ? record->scroll : PPoint(0, 0);
    float px = std::floor(scroll.x + 0.499f);
    float py = std::floor(scroll.y + 0.499f);
    if (onHorizontalScroll && -px != lastReportedScrollX)
    {
        lastReportedScrollX = -px;
        onHorizontalScroll(-px);
    }
    row_table& t = fRowTable;
    auto place = [&](bool resize)
    {
        float y = -py;
        int n = 0;
        if (resize)
        {
            t.shown.clear();
            t.tops.clear();
            t.heights.clear();
            t.slotOf.assign(static_cast<size_t>(items.CountItems()), -1);
        }
        for (int i = 0; i < items.CountItems(); ++i)
        {
            UIListItem* item = items.ItemAt(i);
            UIElement* element = item->RowElement();
            if (!item->visible)
            {
                if (resize) element->SetHideCount(fHideCount + 1);
                continue;
            }
            float height = 0;
            PlaceRow(item, px, y, resize, &height);
            if (resize)
            {
                element->SetHideCount(fHideCount);
                t.slotOf[static_cast<size_t>(i)] = static_cast<int>(t.shown.size());
                t.shown.push_back(i);
                t.tops.push_back(y + py);
                t.heights.push_back(height);
            }
            y += height + rowGap;
            ReportShown(item, i);
            item->striped = (listFlags & UIL_STRIPES) != 0 && (n & 1) != 0;
            ++n;
        }
        return y - rowGap;
    };
    fWidestRow = 0;
    const float y = place(true);
    const float width = rowWidth >= 0 ? rowWidth : fFrame.Width();
    t.dataWidth = std::max(width, std::floor(fWidestRow));
    SetDataRect({0, 0, t.dataWidth, py + y}, true);
    GetVisibleDataRect();
    record = ScrollRecord();
    if (record != nullptr && (record->scroll.x != scroll.x || record->scroll.y != scroll.y))
    {
        px = std::floor(record->scroll.x + 0.499f);
        py = std::floor(record->scroll.y + 0.499f);
        place(false);
    }
    t.valid = true;
    t.px = px;
    t.py = py;
    t.frame = fFrame;
    t.rowWidth = width;
    t.rowGap = rowGap;
    t.indent = indent;
    t.expanderWidth = expanderWidth;
    t.rowOffsetX = rowOffsetX;
    t.count = items.CountItems();
    ShownRange(py, py + fFrame.Height(), &t.placedBegin, &t.placedEnd);
    if (fWindow != nullptr) Invalidate(false);
    fPlacingRows = placing;
    if (locked) ReleaseWindowLock(taken);
}

void UIList::UpdateLayout()
{
    const bool placing = fPlacingRows;
    fPlacingRows = true;
    for (UIListItem* item : items)
    {
        UIElement* element = item->RowElement();
        if (element->GroupKind() != 0)
        {
            element->CalculateGroupLimits();
            element->LayoutChildren(element->PreferredWidth(), element->PreferredHeight());
        }
        else
        {
            element->CalculateLimits();
        }
        ResizeTo(element, element->PreferredWidth(), element->PreferredHeight(), false);
    }
    fPlacingRows = placing;
    LayoutItems(true);
}

bool UIList::LayoutChildren(float, float)
{
    if (fGroupKind == ui_group_kind::kList) LayoutItems(false);
    return false;
}

void UIList::CalculateGroupLimits()
{
    if (!autoLayout)
    {
        if (fPreferredWidth >= 0) SetPreferredSize(fFrame.Width(), fFrame.Height());
        return;
    }
    GatherChildLimits(false);
    if (fGroupKind == ui_group_kind::kList)
    {
        const UIElement* first = ChildAt(0);
        const bool unset = fPreferredWidth < 0;
        const float baseW = unset ? initialWidth : fFrame.Width();
        const float baseH = unset ? initialHeight : fFrame.Height();
        fPreferredWidth = (listFlags & UIL_PREFERRED_WIDTH_FROM_FIRST_ROW) && first != nullptr
                              ? first->PreferredWidth()
                              : baseW;
        fPreferredHeight = (listFlags & UIL_PREFERRED_HEIGHT_FROM_FIRST_ROW) && first != nullptr
                               ? first->PreferredHeight()
                               : baseH;
    }
    ApplyLimitsAndRules();
}

void UIList::UpdateMousePosition(PPoint position, bool clamp)
{
    UIElement::UpdateMousePosition(position, clamp);
    if (!autoLayout) return;
    fScrollOnly = true;
    LayoutItems(false);
    fScrollOnly = false;
}

void UIList::ScrollToItem(UIListItem* item)
{
    if (item == nullptr) return;
    const float t = RowFrame(IndexOf(item)).top;
    const PPoint scroll = GetDataPosition();
    UpdateMousePosition({scroll.x, t - fFrame.top + scroll.y - fFrame.Height() * 0.5f}, true);
    if (const ui_data_position* record = OwnDataPosition())
    {
        if (record->horizontalBar != nullptr) record->horizontalBar->Invalidate(false);
        if (record->verticalBar != nullptr) record->verticalBar->Invalidate(false);
    }
    if (fWindow != nullptr) Invalidate(false);
}

void UIList::ScrollItemToTop(UIListItem* item)
{
    if (item == nullptr) return;
    const float t = RowFrame(IndexOf(item)).top;
    const PPoint scroll = GetDataPosition();
    UpdateMousePosition({scroll.x, t - fFrame.top + scroll.y}, true);
    if (const ui_data_position* record = OwnDataPosition())
    {
        if (record->horizontalBar != nullptr) record->horizontalBar->Invalidate(false);
        if (record->verticalBar != nullptr) record->verticalBar->Invalidate(false);
    }
    if (fWindow != nullptr) Invalidate(false);
}

int UIList::RowAtY(float y)
{
    for (int i = 0; i < items.CountItems(); ++i)
    {
        UIListItem* item = items.ItemAt(i);
        if (!item->visible) continue;
        const PRect frame = RowFrame(i);
        if (frame.top <= y && y < frame.bottom + rowGap) return i;
    }
    return -1;
}

int UIList::RowAt(PPoint p, UIListItem* parentFilter)
{
    if (!(fFrame.left <= p.x && p.x < fFrame.right && fFrame.top <= p.y && p.y < fFrame.bottom)) return -1;
    const bool any = parentFilter == AnyParent();
    int nearest = -1;
    float best = 1000000;
    for (int i = 0; i < items.CountItems(); ++i)
    {
        UIListItem* item = items.ItemAt(i);
        if (!item->visible || (!any && item->parent != parentFilter)) continue;
        const PRect frame = RowFrame(i);
        if (frame.Contains(p)) return i;
        if (any || item->content != nullptr) continue;
        const float distance = p.y >= frame.top ? p.y - frame.bottom : frame.top - p.y;
        if (distance < best)
        {
            best = distance;
            nearest = i;
        }
    }
    return any ? -1 : nearest;
}

PRect UIList::VisibleRowsBounds()
{
    PRect bounds;
    bool first = true;
    for (int i = 0; i < items.CountItems(); ++i)
    {
        if (!items.ItemAt(i)->visible) continue;
        const PRect frame = RowFrame(i);
        if (first)
            bounds = frame;
        else
            bounds = {std::min(bounds.left, frame.left), std::min(bounds.top, frame.top),
                      std::max(bounds.right, frame.right), std::max(bounds.bottom, frame.bottom)};
        first = false;
    }
    return bounds;
}

void UIList::Draw(PDrawSurface* renderer)
{
    if (previewHandle != 0)
    {
        const PPoint scroll = GetDataPosition();
        bool stop = scroll.x != previewScrollX || scroll.y != previewScrollY;
        if (previewItem != nullptr)
        {
            const PRect frame = previewItem->RowElement()->GetFrame();
            stop = stop || frame.left != previewItemX || frame.top != previewItemY;
        }
        // A list in a layer that is fading out (a pop-up closing) stops its preview before it is gone.
        if (!stop && fWindow != nullptr)
        {
            UIElement* top = this;
            while (top->Parent() != nullptr)
                top = top->Parent();
            if (top != fWindow->GetRootElement())
                if (const uint32_t layer = fWindow->FindLayerOf(top); layer != 0)
                    stop = fWindow->GetLayerOpacity(layer) < 0.7f;
        }
        if (stop) StopPreview();
    }
    background = ResolveColorToken(0xF60000);
    if (renderer == nullptr) return;
    renderer->FillRect(fFrame & renderer->Clip(), pixel_mode::Copy, background);
    if (ItemAt(dropIndicatorRow) != nullptr)
    {
        const PRect frame = RowFrame(dropIndicatorRow);
        const PRect line = dropAfter ? PRect(fFrame.left, frame.bottom, fFrame.right, frame.bottom + rowGap)
                                     : PRect(fFrame.left, frame.top - rowGap, fFrame.right, frame.top);
        renderer->FillRect(line, pixel_mode::Copy, ListInsertionColour(background));
    }
}

const std::vector<UIElement*>* UIList::ChildrenToDraw(const PRect&)
{
    // Only while the table describes the rows as they are: every shown row out of view then has a frame
    // outside the list, and hidden rows are not drawn.
    const row_table& t = fRowTable;
    if (!t.valid || t.count != items.CountItems() || t.frame != fFrame ||
        CountChildren() != items.CountItems())
        return nullptr;
    fRowsInView.clear();
    for (int slot = t.placedBegin; slot < t.placedEnd; ++slot)
        fRowsInView.push_back(items.ItemAt(t.shown[static_cast<size_t>(slot)])->RowElement());
    return &fRowsInView;
}

void UIList::DrawAfterChildren(PDrawSurface* renderer)
{
    if (renderer == nullptr || !rubberBandActive) return;
    const PRect band{std::min(rubberBand[0], rubberBand[2]), std::min(rubberBand[1], rubberBand[3]),
                     std::max(rubberBand[0], rubberBand[2]), std::max(rubberBand[1], rubberBand[3])};
    const PRect area = band & fFrame;
    if (!area.IsValid() || area.Width() <= 0 || area.Height() <= 0) return;
    const PRect saved = renderer->Clip();
    renderer->SetClip(fFrame);
    renderer->FillRect(area, pixel_mode::Blend, (ResolveColorToken(0xF10000) & 0x00FFFFFF) | 0x60000000);
    renderer->SetClip(saved);
}

void UIList::MouseWheel(PPoint point, float delta, int modifiers)
{
    if (listFlags & UIL_SMOOTH_WHEEL)
    {
        // The push per event and the cap per frame are the wheel options' (4 and 50 by default).
        scrollAnimation.OnWheel(delta, fWindow, MakeScrollStep());
        return;
    }
    const ui_data_position* record = ScrollRecord();
    if (record == nullptr) return;
    UIElement* bar = record->verticalBar != nullptr ? record->verticalBar : record->horizontalBar;
    if (bar != nullptr) bar->MouseWheel(point, delta, modifiers);
}

void UIList::Trackpad(PPoint point, float dx, float dy, int modifiers)
{
    const ui_data_position* record = ScrollRecord();
    if (record == nullptr) return;
    if (record->verticalBar != nullptr) record->verticalBar->Trackpad(point, dx, dy, modifiers);
    if (record->horizontalBar != nullptr) record->horizontalBar->Trackpad(point, dx, dy, modifiers);
}

std::function<bool(uint64_t)> UIList::MakeScrollStep()
{
    std::weak_ptr<int> alive = fAliveToken;
    return [this, alive](uint64_t) { return !alive.expired() && ScrollFrame(); };
}

bool UIList::ScrollFrame()
{
    if (!scrollAnimation.Step() || !ApplyScrollStep())
    {
        scrollAnimation.Clear();
        return false;
    }
    return true;
}

void UIList::GlobalMouseMoved(PPoint where, PMessage* dragMessage)
{
    if (!(fFrame.left <= where.x && where.x <= fFrame.right) || dragMessage == nullptr || IsHidden() ||
        !fAttached || fWindow == nullptr)
    {
        scrollAnimation.mode = WheelInertia::kCoast;
        return;
    }
    bool taken = false;
    const bool locked = TakeWindowLock(&taken);
    const float line = PFontManager::Get()->GetLineHeight();
    int32_t direction = WheelInertia::kCoast;
    if (fFrame.top <= where.y && where.y < fFrame.top + line)
        direction = WheelInertia::kAccelerateNegative;
    else if (fFrame.bottom - line < where.y && where.y < fFrame.bottom)
        direction = WheelInertia::kAcceleratePositive;
    // Back in the middle, a running motion coasts to rest.
    if (direction != WheelInertia::kCoast || scrollAnimation.animation.load() != nullptr)
    {
        scrollAnimation.mode = direction;
        if (scrollAnimation.animation.load() == nullptr)
        {
            scrollAnimation.window = fWindow;
            scrollAnimation.animation = fWindow->AddTimer(0, MakeScrollStep());
        }
    }
    if (locked) ReleaseWindowLock(taken);
}

bool UIList::ApplyScrollStep()
{
    bool taken = false;
    const bool locked = TakeWindowLock(&taken);
    const ui_data_position* record = ScrollRecord();
    const PPoint scroll = record != nullptr ? record->scroll : PPoint(0, 0);
    const float top = record != nullptr ? record->dataRect.top : 0;
    const float bottom = record != nullptr ? record->dataRect.bottom : -1;
    const float remainder = scrollAnimation.remainder.load();
    float y = remainder + scrollAnimation.velocity.load() + scroll.y;
    bool goOn = true;
    bool move = true;
    if (y < top)
    {
        if (scroll.y + remainder == top) move = false;
        y = top;
        goOn = false;
    }
    else if (y > bottom - fFrame.Height())
    {
        y = bottom - fFrame.Height();
        goOn = false;
    }
    else
    {
        const float r = std::floor(y + 0.5f);
        scrollAnimation.remainder.store(y - r);
        y = r;
    }
    if (move)
    {
        UpdateMousePosition({scroll.x, y}, true);
        if (fWindow != nullptr)
        {
            UIElement* hover = fWindow->fHoverElement;
            if (hover != nullptr && (hover == this || HasDescendant(hover)))
                hover->MouseMoved(hover->GetFrame().LeftTop(), UI_TRANSIT_EXITED, nullptr);
        }
    }
    if (const ui_data_position* own = ScrollRecord())
    {
        if (own->horizontalBar != nullptr) own->horizontalBar->Invalidate(false);
        if (own->verticalBar != nullptr) own->verticalBar->Invalidate(false);
    }
    if (fWindow != nullptr) Invalidate(false);
    if (!goOn) scrollAnimation.Clear();
    if (locked) ReleaseWindowLock(taken);
    return goOn;
}
