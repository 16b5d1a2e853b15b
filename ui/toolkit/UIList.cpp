#include "ui/toolkit/UIList.h"

#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UITextListItems.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr uint32_t kListDropType = 0x55496C69;    // 'UIli'
constexpr uint32_t kForeignDropType = 0x5052445F; // 'PRD_'

uint32_t MaskOfCode(int code)
{
    static const uint32_t kMasks[] = {0, 1, 2, 4, 8, 16, 32, 128, 256};
    return code >= 1 && code <= 8 ? kMasks[code] : 0;
}
} // namespace

UIList::UIList(uint32_t listFlags_, ListCallback callback_)
    : UIElement(PRect(0, 0, 1, 1), nullptr, UI_WILL_DRAW | UI_REQUIRES_MOUSE_DOWN_EVENTS, 1, 64000, 1, 64000,
                0, 0),
      listFlags(listFlags_), callback(callback_)
{
    Construct(true);
}

UIList::UIList(uint32_t listFlags_)
    : UIElement(PRect(0, 0, 1, 1), nullptr, UI_WILL_DRAW | UI_REQUIRES_MOUSE_DOWN_EVENTS, 1, 64000, 1, 64000,
                0, 0),
      listFlags(listFlags_)
{
    Construct(false);
}

void UIList::Construct(bool withCallback)
{
    fFlags = UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW | UI_RESTRICT_CHILDREN_CLIPPING_RECT |
             UI_DRAW_AFTER_CHILDREN;
    if ((listFlags & UIL_ACCEPT_ROW_DROPS) || (withCallback && (listFlags & UIL_DROP_ONTO_FOLDERS)))
        fFlags |= UI_REQUIRES_MOUSE_MOVED_EVENTS;
    fGroupKind = ui_group_kind::kList;
    background = ResolveColorToken(0xF60000);
    initialWidth = fFrame.Width();
    initialHeight = fFrame.Height();

    PFontManager* fonts = PFontManager::Get();
    int32_t a = 0, d = 0, g = 0;
    if (PFont* font = fonts->GetSystemFont())
    {
        fonts->GetFontMetrics(font, &a, &d, &g);
        font->Release();
    }
    if (g < 2) g = 2;
    expanderWidth = indent = float(a + d + g);
    rowGap = withCallback ? std::max(2.0f, std::floor(PFontManager::ScaleSize(1.0f) * 0.2f + 0.5f)) : 2.0f;
    if (listFlags & UIL_FLAT) expanderWidth = indent = rowGap = 0;
    fSpacing = rowGap;
    SetDataRect({0, 0, 64000, 0}, true);

    int slot = 0;
    while (slot < 4 && DropType(slot) != 0)
        ++slot;
    SetDropType(slot, kListDropType);
    if (listFlags & 0x48)
    {
        while (slot < 4 && DropType(slot) != 0)
            ++slot;
        SetDropType(slot, kForeignDropType);
    }
    const int size = int(fonts->GetFontHeight());
    collapsedIcon = GetIconBitmap(FourCC("lst>"), 0xFC014E, size, 0);
    expandedIcon = GetIconBitmap(FourCC("lstv"), 0xFC014E, size, 0);
    NoteAlive(this, true);
}

UIList::~UIList()
{
    {
        // The frame callbacks run under the window lock: once the token is gone under it, none reaches us.
        bool taken = false;
        const bool locked = TakeWindowLock(&taken);
        fAliveToken.reset();
        if (locked) ReleaseWindowLock(taken);
    }
    NoteAlive(this, false);
    StopPreview();
    for (UIListItem* item : items)
    {
        const bool wrapper = item->content != nullptr;
        // A row whose adding a refused window lock cut short (AddItem goes on without it) is among the rows
        // but not among the children, which go with the element: it is still the list's.
        if (UIElement* element = item->RowElement(); element->Parent() == nullptr) delete element;
        if (wrapper) delete item;
    }
    // A wheel motion still registered with the window must not step a list that is gone: the step asks
    // the record and stops as soon as the record is clear.
    scrollAnimation.Clear();
    if (fWindow != nullptr) fWindow->RemoveListener(this);
}

void UIList::AttachedToWindow()
{
    UIElement::AttachedToWindow();
    if (fParent != nullptr && fParent->Window() != nullptr && (listFlags & UIL_AUTOSCROLL))
        if (!fWindow->fMouseMovedListeners.HasItem(this)) fWindow->fMouseMovedListeners.AddItem(this);
}

void UIList::DetachedFromWindow()
{
    StopHoverTimer();
    UIElement::DetachedFromWindow();
}

void UIList::StopHoverTimer()
{
    if (!hoverTimer) return;
    if (fWindow != nullptr)
        if (PTimer* timers = fWindow->GetTimers()) timers->RemoveTimer(hoverTimer);
    hoverTimer = PTimerHandle();
}

void UIList::StartHoverTimer()
{
    StopHoverTimer();
    if (hoveredItem == nullptr || fWindow == nullptr) return;
    PTimer* timers = fWindow->GetTimers();
    if (timers == nullptr) return;
    // The timer thread reaches the list only under the window lock and while the list is alive and still in
    // that window: the token goes under the same lock when the list is deleted, and a row deleted meanwhile
    // has cleared hoveredItem.
    std::weak_ptr<int> alive = fAliveToken;
    UIElementWindow* window = fWindow;
    hoverTimer = timers->AddTimer(
        [this, alive, window](int32_t)
        {
            if (!window->LockWindow()) return false;
            if (!alive.expired() && fWindow == window && hoveredItem != nullptr && hoveredItem->expandable)
                SetExpanded(hoveredItem, !hoveredItem->expanded);
            window->UnlockWindow();
            return false;
        },
        0x6F766532 /* 'ove2' */, hoverDelay, 0, 1);
}

int UIList::SelectedIndex(int n) const
{
    for (int i = 0; i < items.CountItems(); ++i)
        if (items.ItemAt(i)->selected && n-- == 0) return i;
    return -1;
}

TList<UIListItem*> UIList::GetSelectedItems() const
{
    return items.Filter([](UIListItem* item) { return item->selected; });
}

void UIList::SizeRowElement(UIElement* element)
{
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

UIListItem* UIList::AddItem(UIListItem* item, UIListItem* parent)
{
    fRowTable.valid = false;
    if (item == nullptr) return nullptr;
    ++fRowsVersion;
    int at = -1;
    if (parent != nullptr)
    {
        item->parent = parent;
        item->level = int16_t(parent->level + 1);
        // Trees are built parent first, children after: the parent is found fastest from the end.
        int parentIndex = items.CountItems() - 1;
        while (parentIndex >= 0 && items.ItemAt(parentIndex) != parent)
            --parentIndex;
        parent->childCount = int16_t(parent->childCount + 1);
        if (parentIndex >= 0)
        {
            int lastChild = -1;
            for (int i = parentIndex + 1; i < items.CountItems(); ++i)
                if (items.ItemAt(i)->parent == parent) lastChild = i;
            // After the last child's whole subtree, or straight under a parent without children.
            at = lastChild >= 0 ? SubtreeEnd(lastChild) : parentIndex + 1;
            if (at >= items.CountItems()) at = -1;
        }
    }
    item->list = this;
    UIElement* element = item->RowElement();
    SizeRowElement(element);
    if (at < 0)
        items.AddItem(item);
    else
        items.AddItem(item, at);
    AddChild(element);
    UpdateSubtreeVisibility(item);
    if (autoLayout && fWindow != nullptr) LayoutItems(false);
    return item;
}

UIListItem* UIList::AddElement(UIElement* content, UIListItem* parent)
{
    return AddItem(new UIListItem(this, content), parent);
}

UIListItem* UIList::AddString(const char* text, UIListItem* parent, PFont* font)
{
    return AddItem(new UIStringItem(text, font), parent);
}

int UIList::SubtreeEnd(int index) const
{
    const UIListItem* root = items.ItemAt(index);
    if (root == nullptr) return index;
    int end = index + 1;
    while (end < items.CountItems() && items.ItemAt(end)->level > root->level)
        ++end;
    return end;
}

void UIList::RemoveItem(UIListItem* item, bool removeDescendants)
{
    fRowTable.valid = false;
    const int index = IndexOf(item);
    if (index < 0) return;
    ++fRowsVersion;
    if (item == previewItem) previewItem = nullptr;
    items.RemoveAt(index);
    if (item->parent != nullptr && IndexOf(item->parent) >= 0)
        item->parent->childCount = int16_t(item->parent->childCount - 1);
    if (item == hoveredItem) hoveredItem = nullptr;
    // The children of the removed row, before the row itself goes.
    TList<UIListItem*> children = items.Filter([item](UIListItem* row) { return row->parent == item; });
    if (item->content != nullptr)
    {
        RemoveChild(item->content, false);
        delete item;
    }
    else
    {
        RemoveChild(item, false);
    }
    for (UIListItem* child : children)
    {
        if (removeDescendants)
            RemoveItem(child, true);
        else
            child->parent = nullptr;
    }
    if (autoLayout) LayoutItems(false);
}

void UIList::RemoveAllItems()
{
    fRowTable.valid = false;
    ++fRowsVersion;
    for (UIListItem* item : items)
    {
        if (!item->keepOnClear) continue;
        UIElement* element = item->RowElement();
        DetachChild(element);
        item->list = nullptr;
    }
    TList<UIListItem*> wrappers =
        items.Filter([](UIListItem* item) { return !item->keepOnClear && item->content != nullptr; });
    items.MakeEmpty();
    previewItem = nullptr;
    hoveredItem = nullptr;
    RemoveAllChildren(false, true);
    // A row that carries a content element is not a child itself: the content went with the children.
    for (UIListItem* item : wrappers)
        delete item;
}

bool UIList::SetRows(const std::vector<placed_row>& rows, std::vector<UIListItem*>* dropped)
{
    // The list's own rows hang in the list; any other row must hang nowhere, or adding it would fail halfway.
    for (const placed_row& place : rows)
    {
        const UIElement* owner = place.row->RowElement()->Parent();
        if (owner != nullptr && owner != this) return false;
    }
    bool taken = false;
    if (!TakeWindowLock(&taken)) return false;
    SetRowsHeld(rows, dropped, true);
    ReleaseWindowLock(taken);
    return true;
}

bool UIList::SpliceRows(const std::vector<placed_row>& rows, std::vector<UIListItem*>* dropped)
{
    for (const placed_row& place : rows)
    {
        const UIElement* owner = place.row->RowElement()->Parent();
        if (owner != nullptr && owner != this) return false;
    }
    bool taken = false;
    if (!TakeWindowLock(&taken)) return false;
    const row_table& t = fRowTable;
    const bool laidOut = TableFitsTheList();
    // The rows to place wherever they come: those in view now and those new to the list.
    std::vector<UIListItem*> toPlace;
    if (laidOut)
    {
        for (int slot = t.placedBegin; slot < t.placedEnd; ++slot)
            toPlace.push_back(items.ItemAt(t.shown[static_cast<size_t>(slot)]));
        for (const placed_row& place : rows)
            if (place.row->RowElement()->Parent() != this) toPlace.push_back(place.row);
    }
    const bool wasAuto = autoLayout;
    autoLayout = false;
    SetRowsHeld(rows, dropped, true);
    autoLayout = wasAuto;
    if (fWindow != nullptr && (!laidOut || !PlaceSplicedRows(toPlace))) LayoutItems(true);
    ReleaseWindowLock(taken);
    return true;
}

bool UIList::ReplaceRows(const std::vector<int>& removed, const std::vector<inserted_row>& rows,
                         std::vector<UIListItem*>* taken)
{
    const int count = items.CountItems();
    int last = -1;
    for (const int index : removed)
    {
        if (index <= last || index >= count) return false;
        last = index;
    }
    std::vector<const UIListItem*> leaving;
    leaving.reserve(removed.size());
    for (const int index : removed)
        leaving.push_back(items.ItemAt(index));
    std::sort(leaving.begin(), leaving.end());
    const int after = count - static_cast<int>(removed.size()) + static_cast<int>(rows.size());
    last = -1;
    for (const inserted_row& place : rows)
    {
        const UIElement* owner = place.row->RowElement()->Parent();
        if ((owner != nullptr &&
             (owner != this || !std::binary_search(leaving.begin(), leaving.end(), place.row))) ||
            place.index <= last || place.index >= after)
            return false;
        last = place.index;
    }
    if (removed.empty() && rows.empty()) return true;
    // Rows that come back elsewhere move as they are, without leaving the list's children.
    std::vector<const UIListItem*> moving;
    for (const inserted_row& place : rows)
        if (place.row->RowElement()->Parent() == this) moving.push_back(place.row);
    std::sort(moving.begin(), moving.end());
    bool locked = false;
    if (!TakeWindowLock(&locked)) return false;
    const bool laidOut = TableFitsTheList() && filterText.IsEmpty() && !filterFunction;
    RemoveRowsHeld(removed, taken, laidOut, moving);
    if (!rows.empty())
    {
        InsertRowsHeld(rows, laidOut, moving);
    }
    else if (laidOut)
    {
        // The rows in view before that stay, wherever they are now.
        std::vector<int> placedSlots;
        for (int slot = fRowTable.placedBegin; slot < fRowTable.placedEnd; ++slot)
            placedSlots.push_back(slot);
        const ui_data_position* record = ScrollRecord();
        const float px = record != nullptr ? std::floor(record->scroll.x + 0.499f) : 0.0f;
        if (px != fRowTable.px)
        {
            LayoutItems(true);
        }
        else
        {
            const bool placing = fPlacingRows;
            fPlacingRows = true;
            PlaceShiftedRows(placedSlots, px);
            fPlacingRows = placing;
        }
    }
    else if (fWindow != nullptr)
    {
        LayoutItems(true);
    }
    ReleaseWindowLock(locked);
    return true;
}

void UIList::RemoveRowsHeld(const std::vector<int>& removed, std::vector<UIListItem*>* taken, bool laidOut,
                            const std::vector<const UIListItem*>& moving)
{
    if (removed.empty()) return;
    row_table& t = fRowTable;
    ++fRowsVersion;
    const int count = items.CountItems();
    std::vector<UIListItem*> leaving;
    leaving.reserve(removed.size());
    for (const int index : removed)
        leaving.push_back(items.ItemAt(index));
    // The leaving rows are told from the others by their list pointer: a parent that stays counts one child
    // less for each.
    for (UIListItem* row : leaving)
        row->list = nullptr;
    for (UIListItem* row : leaving)
        if (row->parent != nullptr && row->parent->list == this)
            row->parent->childCount = int16_t(row->parent->childCount - 1);
    std::vector<UIElement*> elements;
    elements.reserve(leaving.size());
    for (UIListItem* row : leaving)
    {
        if (std::binary_search(moving.begin(), moving.end(), row)) continue;
        elements.push_back(row->RowElement());
        if (PressedRow() == row) SetPressedRow(nullptr);
        if (previewItem == row) previewItem = nullptr;
        if (hoveredItem == row) hoveredItem = nullptr;
    }
    std::sort(elements.begin(), elements.end());
    if (!elements.empty())
        DetachChildrenIfHeld([&](UIElement* child)
                             { return std::binary_search(elements.begin(), elements.end(), child); });
    // By index alone: the rows that stay are not read.
    int at = 0;
    size_t next = 0;
    items.RemoveIf(
        [&](UIListItem*)
        {
            const bool leaves = next < removed.size() && removed[next] == at;
            if (leaves) ++next;
            ++at;
            return leaves;
        });
    if (taken != nullptr) taken->insert(taken->end(), leaving.begin(), leaving.end());
    if (!laidOut)
    {
        t.valid = false;
        return;
    }
    // Every row that stays moves up by the shown rows taken out above it, read from the table alone.
    std::vector<int> shown, slotOf(static_cast<size_t>(count - static_cast<int>(removed.size())), -1);
    std::vector<float> tops, heights;
    shown.reserve(t.shown.size());
    tops.reserve(t.shown.size());
    heights.reserve(t.shown.size());
    int placedBegin = -1;
    int placedEnd = 0;
    float shift = 0;
    next = 0;
    for (int i = 0; i < count; ++i)
    {
        const int slot = t.slotOf[static_cast<size_t>(i)];
        if (next < removed.size() && removed[next] == i)
        {
            ++next;
            if (slot >= 0) shift += t.heights[static_cast<size_t>(slot)] + rowGap;
            continue;
        }
        if (slot < 0) continue;
        const int now = i - static_cast<int>(next);
        if (slot >= t.placedBegin && slot < t.placedEnd)
        {
            if (placedBegin < 0) placedBegin = static_cast<int>(shown.size());
            placedEnd = static_cast<int>(shown.size()) + 1;
        }
        slotOf[static_cast<size_t>(now)] = static_cast<int>(shown.size());
        shown.push_back(now);
        tops.push_back(t.tops[static_cast<size_t>(slot)] - shift);
        heights.push_back(t.heights[static_cast<size_t>(slot)]);
    }
    t.shown.swap(shown);
    t.tops.swap(tops);
    t.heights.swap(heights);
    t.slotOf.swap(slotOf);
    t.count = items.CountItems();
    t.placedBegin = std::max(placedBegin, 0);
    t.placedEnd = std::max(placedEnd, t.placedBegin);
}

void UIList::InsertRowsHeld(const std::vector<inserted_row>& rows, bool laidOut,
                            const std::vector<const UIListItem*>& moving)
{
    const row_table& t = fRowTable;
    const int before = items.CountItems();
    const int after = before + static_cast<int>(rows.size());
    ++fRowsVersion;
    // From the end: the rows after each new one move up by the new ones after them, each run in one move.
    items.SetCapacity(after);
    for (size_t i = 0; i < rows.size(); ++i)
        items.AddItem(nullptr);
    UIListItem** all = items.begin();
    int from = before;
    int to = after;
    for (size_t r = rows.size(); r-- > 0;)
    {
        const int at = rows[r].index;
        const int moved = to - at - 1;
        std::move_backward(all + from - moved, all + from, all + to);
        from -= moved;
        to = at;
        all[at] = rows[r].row;
    }
    const bool tableValid = t.valid;
    const bool wasAuto = autoLayout;
    autoLayout = false;
    for (const inserted_row& place : rows)
    {
        UIListItem* row = place.row;
        row->parent = place.parent;
        row->childCount = 0;
        row->level = row->parent != nullptr ? int16_t(row->parent->level + 1) : 0;
        if (row->parent != nullptr) row->parent->childCount = int16_t(row->parent->childCount + 1);
        row->list = this;
        laidOut = laidOut && row->content == nullptr;
        if (!std::binary_search(moving.begin(), moving.end(), row))
        {
            UIElement* element = row->RowElement();
            SizeRowElement(element);
            AddChildHeld(element);
            if (element->Window() != nullptr) element->Invalidate(false);
        }
        UpdateSubtreeVisibility(row);
    }
    autoLayout = wasAuto;
    fRowTable.valid = tableValid;
    if (laidOut)
        PlaceInsertedRows(rows, moving);
    else if (fWindow != nullptr)
        LayoutItems(true);
    else
        fRowTable.valid = false;
}

bool UIList::TakeRowsOf(UIList* source, std::vector<UIListItem*>* dropped)
{
    if (source == nullptr || source == this || source->Window() != nullptr) return false;
    bool taken = false;
    if (!TakeWindowLock(&taken)) return false;
    std::vector<placed_row> rows;
    std::vector<UIElement*> elements;
    rows.reserve(static_cast<size_t>(source->items.CountItems()));
    elements.reserve(rows.capacity());
    for (UIListItem* row : source->items)
    {
        rows.push_back({row, row->parent});
        elements.push_back(row->RowElement());
    }
    std::sort(elements.begin(), elements.end());
    // The source is in no window: its rows leave it without a lock, and from here on nothing can refuse.
    source->fRowTable.valid = false;
    ++source->fRowsVersion;
    source->previewItem = nullptr;
    source->hoveredItem = nullptr;
    source->items.MakeEmpty();
    source->DetachChildrenIfHeld([&](UIElement* child)
                                 { return std::binary_search(elements.begin(), elements.end(), child); });
    SetRowsHeld(rows, dropped, false);
    ReleaseWindowLock(taken);
    return true;
}

void UIList::SetRowsHeld(const std::vector<placed_row>& rows, std::vector<UIListItem*>* dropped, bool sizeNew)
{
    fRowTable.valid = false;
    ++fRowsVersion;
    // The list's own rows are told apart from the new ones by their element's parent, and the kept ones from
    // the leaving ones by their list pointer, cleared for all and set again for those that stay.
    for (UIListItem* item : items)
        item->list = nullptr;
    for (const placed_row& place : rows)
        if (place.row->RowElement()->Parent() == this) place.row->list = this;
    std::vector<UIListItem*> leaving;
    for (UIListItem* item : items)
        if (item->list == nullptr) leaving.push_back(item);
    if (!leaving.empty())
    {
        std::vector<UIElement*> elements;
        elements.reserve(leaving.size());
        for (UIListItem* item : leaving)
            elements.push_back(item->RowElement());
        std::sort(elements.begin(), elements.end());
        DetachChildrenIfHeld([&](UIElement* child)
                             { return std::binary_search(elements.begin(), elements.end(), child); });
        for (UIListItem* item : leaving)
            if (PressedRow() == item) SetPressedRow(nullptr);
        if (dropped != nullptr) dropped->insert(dropped->end(), leaving.begin(), leaving.end());
    }
    previewItem = nullptr;
    hoveredItem = nullptr;
    items.MakeEmpty();
    items.SetCapacity(static_cast<int>(rows.size()));
    for (const placed_row& place : rows)
    {
        UIListItem* row = place.row;
        row->parent = place.parent;
        row->childCount = 0;
        row->level = row->parent != nullptr ? int16_t(row->parent->level + 1) : 0;
        if (row->parent != nullptr) row->parent->childCount = int16_t(row->parent->childCount + 1);
        items.AddItem(row);
        if (row->list == this) continue;
        row->list = this;
        UIElement* element = row->RowElement();
        if (sizeNew) SizeRowElement(element);
        AddChildHeld(element);
        if (element->Window() != nullptr) element->Invalidate(false);
    }
    for (UIListItem* row : items)
        UpdateSubtreeVisibility(row);
}

int UIList::MoveItem(UIListItem* item, int destination)
{
    fRowTable.valid = false;
    ++fRowsVersion;
    const int idx = IndexOf(item);
    if (idx < 0) return -1;
    if (destination == idx) return 0;
    const int end = SubtreeEnd(idx);
    const int count = items.CountItems();
    // A row cannot go into its own subtree: checked before the destination is moved past deeper rows,
    // which would otherwise carry it out of the block and turn the refusal into a move.
    if (idx < destination && destination < end) return -1;
    if (destination > idx)
    {
        const UIListItem* target = items.ItemAt(destination);
        if (target != nullptr && target->level > item->level)
        {
            while (destination < count && items.ItemAt(destination)->level > item->level)
                ++destination;
        }
        else if (target != nullptr && target->level == item->level && target->childCount > 0)
        {
            destination = SubtreeEnd(destination) - 1;
        }
        if (idx <= destination && destination < end) return -1;
    }
    else if (destination >= 0 && idx <= destination && destination < end)
    {
        return -1;
    }
    if (destination < 0)
    {
        for (int k = idx; k < end; ++k)
            items.AddItem(items.RemoveAt(idx));
    }
    else if (destination > idx)
    {
        for (int k = idx; k < end; ++k)
            items.AddItem(items.RemoveAt(idx), std::min(destination, items.CountItems()));
    }
    else
    {
        for (int j = idx; j < end; ++j)
            items.AddItem(items.RemoveAt(j), destination + (j - idx));
    }
    LayoutItems(false);
    return 0;
}

int UIList::MoveItems(TList<UIListItem*>* rows, int destination)
{
    fRowTable.valid = false;
    ++fRowsVersion;
    if (rows == nullptr) return -1;
    for (UIListItem* row : *rows)
        if (IndexOf(row) < 0) return -1;
    for (UIListItem* r : *rows)
    {
        const int idx = IndexOf(r);
        const int end = SubtreeEnd(idx);
        if ((r->dragFlags & list_drag::kGroupConstraint) && destination >= 0)
        {
            int found = -1;
            for (int i = destination; i < items.CountItems(); ++i)
                if (items.ItemAt(i)->groupId == r->groupId)
                {
                    found = i;
                    break;
                }
            destination = found;
        }
        const int next = end + destination - idx;
        if (idx <= destination && destination < end)
        {
            destination = next;
            continue;
        }
        if (moveFilter != nullptr && !moveFilter(this, r, destination)) continue;
        const bool before = destination >= 0 && destination < idx;
        for (int k = idx; k < end; ++k)
        {
            if (destination < 0)
                items.AddItem(items.RemoveAt(idx));
            else if (before)
                items.AddItem(items.RemoveAt(k), destination + (k - idx));
            else
                items.AddItem(items.RemoveAt(idx), std::min(destination - 1, items.CountItems()));
        }
        if (before) destination = next;
    }
    LayoutItems(false);
    return 0;
}

bool UIList::HiddenByFilters(UIListItem* item) const
{
    if (!filterText.IsEmpty() && item->IsFilteredOut(filterText.String())) return true;
    return filterFunction && filterFunction(item);
}

bool UIList::UpdateSubtreeVisibility(UIListItem* item)
{
    fRowTable.valid = false;
    if (item->parent == nullptr)
    {
        item->visible = !HiddenByFilters(item);
        return item->visible;
    }
    for (UIListItem* a = item->parent; a != nullptr; a = a->parent)
        if (!a->expanded)
        {
            item->visible = false;
            return false;
        }
    item->visible = !HiddenByFilters(item);
    // A matching row keeps its path visible even where an ancestor does not match itself.
    if (item->visible && filterKeepsPaths)
        for (UIListItem* a = item->parent; a != nullptr; a = a->parent)
            a->visible = true;
    return item->visible;
}

void UIList::UpdateAllVisibility()
{
    fRowTable.valid = false;
    for (UIListItem* item : items)
        UpdateSubtreeVisibility(item);
    LayoutItems(false);
}

void UIList::MarkAllExpanded(bool expanded)
{
    for (UIListItem* item : items)
    {
        item->expanded = expanded;
        if (item->expandedVariable != nullptr) *item->expandedVariable = expanded ? 1 : 0;
    }
}

void UIList::ReportCallback(int code, int index)
{
    if (callback != nullptr) callback(this, code, index);
}

void UIList::SetExpanded(UIListItem* item, bool expanded)
{
    if (item == nullptr || item->expanded == expanded) return;
    StopPreview();
    item->expanded = expanded;
    if (item->expandedVariable != nullptr) *item->expandedVariable = expanded ? 1 : 0;
    UpdateAllVisibility();
    const int index = IndexOf(item);
    ReportCallback(list_code::kExpansion, index);
    Publisher::Notify(list_mask::kExpanded, index);
}

void UIList::ToggleChildrenExpanded(UIListItem* item)
{
    const int start = IndexOf(item);
    if (start < 0) return;
    bool collapse = false;
    for (int i = start; i < items.CountItems(); ++i)
    {
        const UIListItem* row = items.ItemAt(i);
        if (row->parent == item && row->childCount > 0 && row->expanded) collapse = true;
    }
    for (int i = start; i < items.CountItems(); ++i)
    {
        UIListItem* row = items.ItemAt(i);
        if (row->parent != item) continue;
        row->expanded = !collapse;
        if (row->expandedVariable != nullptr) *row->expandedVariable = collapse ? 0 : 1;
    }
    UpdateAllVisibility();
    if (collapse)
    {
        Publisher::Notify(list_mask::kCollapsed, start);
    }
    else
    {
        ReportCallback(list_code::kExpansion, start);
        Publisher::Notify(list_mask::kExpanded, start);
    }
}

void UIList::ExpandAll()
{
    MarkAllExpanded(true);
    UpdateAllVisibility();
    ReportCallback(list_code::kExpansion, 0);
    Publisher::Notify(list_mask::kExpanded, -1);
}

void UIList::CollapseAll()
{
    MarkAllExpanded(false);
    UpdateAllVisibility();
    Publisher::Notify(list_mask::kCollapsed, 0);
}

void UIList::SetFilterText(const char* text)
{
    filterText = text != nullptr ? text : "";
    if (!filterText.IsEmpty()) MarkAllExpanded(true);
    UpdateAllVisibility();
}

void UIList::SetFilterFunction(std::function<bool(UIListItem*)> function)
{
    filterFunction = std::move(function);
    if (filterFunction) MarkAllExpanded(true);
    UpdateAllVisibility();
}

void UIList::StopPreview()
{
    if (stopPreview != nullptr && previewHandle != 0) stopPreview(this, previewHandle);
    previewHandle = 0;
}

void UIList::StartPreviewFor(UIListItem* item)
{
    if (startPreview == nullptr) return;
    previewHandle = startPreview(this, item);
    previewItem = item;
    const PRect frame = item->RowElement()->GetFrame();
    previewItemX = frame.left;
    previewItemY = frame.top;
    const PPoint position = GetDataPosition();
    previewScrollX = position.x;
    previewScrollY = position.y;
}

void UIList::DeselectAllExcept(int keep)
{
    bool any = false;
    for (int i = 0; i < items.CountItems(); ++i)
    {
        UIListItem* row = items.ItemAt(i);
        if (i == keep || !row->selected) continue;
        row->Deactivate();
        any = true;
        ReportCallback(list_code::kDeselected, i);
    }
    if (any) Publisher::Notify(list_mask::kDeselected, -1);
}

void UIList::DeselectAll()
{
    for (UIListItem* row : items)
        row->Deactivate();
}

void UIList::SelectRange(int a, int b)
{
    if (items.IsEmpty()) return;
    const int from = std::clamp(std::min(a, b), 0, items.CountItems() - 1);
    const int to = std::clamp(std::max(a, b), 0, items.CountItems() - 1);
    for (int i = from; i <= to; ++i)
        items.ItemAt(i)->Activate();
}

void UIList::DeselectRange(int a, int b)
{
    if (items.IsEmpty()) return;
    const int from = std::clamp(std::min(a, b), 0, items.CountItems() - 1);
    const int to = std::clamp(std::max(a, b), 0, items.CountItems() - 1);
    for (int i = from; i <= to; ++i)
        items.ItemAt(i)->Deactivate();
}

int UIList::SelectItem(UIListItem* item, bool toggle, bool startPreviewToo, bool keepOthers)
{
    pendingCode = -1;
    pendingIndex = 0;
    if (item == nullptr) return -1;
    const int index = IndexOf(item);
    if (item->selected)
    {
        if (toggle)
        {
            item->Deactivate();
            StopPreview();
            pendingCode = list_code::kDeselected;
        }
        else
        {
            if (item->selectionMode != -2 && !keepOthers) DeselectAllExcept(index);
            StopPreview();
            if (startPreviewToo) StartPreviewFor(item);
            pendingCode = list_code::kSelectedAgain;
        }
        pendingIndex = index;
        return index;
    }
    const int mode = item->selectionMode;
    if (mode == -2)
    {
        pendingCode = list_code::kSelected;
        pendingIndex = index;
        return index;
    }
    if (mode < 0 || mode > 7) return -1;
    auto deselectIf = [&](auto&& which, bool report)
    {
        for (int i = 0; i < items.CountItems(); ++i)
        {
            UIListItem* row = items.ItemAt(i);
            if (row == item || !row->selected || !which(row)) continue;
            row->Deactivate();
            if (report) ReportCallback(list_code::kDeselected, i);
        }
    };
    auto all = [](UIListItem*) { return true; };
    auto sameGroup = [item](UIListItem* row) { return row->groupId == item->groupId; };
    auto otherGroup = [item](UIListItem* row) { return row->groupId != item->groupId; };
    auto sameParent = [item](UIListItem* row) { return row->parent == item->parent; };
    switch (mode)
    {
    case 0:
        if (!toggle || (listFlags & UIL_SINGLE_SELECTION))
            deselectIf(all, (listFlags & UIL_REPORT_DESELECTION) != 0);
        break;
    case 1:
        deselectIf(all, true);
        break;
    case 2:
        deselectIf(sameGroup, true);
        break;
    case 3:
        deselectIf(otherGroup, true);
        break;
    case 4:
        if (!toggle) deselectIf(sameParent, true);
        break;
    case 5:
        deselectIf(sameParent, true);
        break;
    case 6:
        deselectIf([&](UIListItem* row) { return sameParent(row) && sameGroup(row); }, true);
        break;
    case 7:
        deselectIf([&](UIListItem* row) { return sameParent(row) && otherGroup(row); }, true);
        break;
    default:
        break;
    }
    item->Activate();
    StopPreview();
    if (startPreviewToo) StartPreviewFor(item);
    pendingCode = list_code::kSelected;
    pendingIndex = index;
    return index;
}

void UIList::SelectRangeTo(UIListItem* item)
{
    const int idx = IndexOf(item);
    if (idx < 0) return;
    int anchor = -1;
    for (int i = 0; i < items.CountItems(); ++i)
        if (items.ItemAt(i)->selected && (anchor < 0 || std::abs(i - idx) < std::abs(anchor - idx)))
            anchor = i;
    if (anchor < 0)
    {
        if (!item->selected) SelectItem(item, true, true, false);
        return;
    }
    for (int i = std::min(anchor, idx); i <= std::max(anchor, idx); ++i)
    {
        UIListItem* row = items.ItemAt(i);
        if (row->visible && !row->selected) SelectItem(row, true, true, false);
    }
}

void UIList::FirePendingCallback()
{
    if (callback != nullptr && pendingCode >= 0) callback(this, pendingCode, pendingIndex);
    if (const uint32_t mask = MaskOfCode(pendingCode)) Publisher::Notify(mask, pendingIndex);
}

void UIList::Notify(uint32_t code)
{
    if (code == ui_notify::kDrag || code == ui_notify::kHide || code == ui_notify::kRemove) StopPreview();
}
