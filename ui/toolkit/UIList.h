#pragma once

#include "framework/PString.h"
#include "framework/PTimer.h"
#include "framework/Publisher.h"
#include "framework/TList.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/WheelInertia.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PFont;
class PMessage;
class UIList;

// The options of a list.
constexpr uint32_t UIL_SINGLE_SELECTION = 0x1;
constexpr uint32_t UIL_CLICK_EMPTY_DESELECTS = 0x2;
constexpr uint32_t UIL_DRAG_ROWS = 0x4;
constexpr uint32_t UIL_ACCEPT_ROW_DROPS = 0x8;
constexpr uint32_t UIL_DRAG_SELECTION = 0x20;
constexpr uint32_t UIL_ACCEPT_FOREIGN_DROPS = 0x40;
constexpr uint32_t UIL_REPORT_DESELECTION = 0x80;
constexpr uint32_t UIL_RIGHT_CLICK_SELECTS = 0x200;
constexpr uint32_t UIL_RIGHT_DOUBLE_CLICK_IS_RIGHT_CLICK = 0x400;
constexpr uint32_t UIL_DROP_ONTO_FOLDERS = 0x800;
constexpr uint32_t UIL_REPORT_SHOWN_ROWS = 0x1000;
constexpr uint32_t UIL_FLAT = 0x2000;
constexpr uint32_t UIL_PREFERRED_WIDTH_FROM_FIRST_ROW = 0x4000;
constexpr uint32_t UIL_PREFERRED_HEIGHT_FROM_FIRST_ROW = 0x8000;
constexpr uint32_t UIL_STRIPES = 0x10000;
constexpr uint32_t UIL_DROP_ONTO_MARKED_ROWS = 0x20000;
constexpr uint32_t UIL_AUTOSCROLL = 0x40000;
constexpr uint32_t UIL_SMOOTH_WHEEL = 0x80000;
constexpr uint32_t UIL_RUBBER_BAND = 0x100000;

// What the list callback and the subscribers hear.
namespace list_code
{
constexpr int kDoubleClick = 1;
constexpr int kSelected = 2;
constexpr int kDeselected = 3;
constexpr int kSecondaryClick = 4;
constexpr int kSelectedAgain = 5;
constexpr int kExpansion = 6;
constexpr int kEmptyClick = 7;
constexpr int kOther = 8;
} // namespace list_code
namespace list_mask
{
constexpr uint32_t kDoubleClick = 1;
constexpr uint32_t kSelected = 2;
constexpr uint32_t kDeselected = 4;
constexpr uint32_t kSecondaryClick = 8;
constexpr uint32_t kSelectedAgain = 16;
constexpr uint32_t kExpanded = 32;
constexpr uint32_t kCollapsed = 64;
constexpr uint32_t kEmptyClick = 128;
constexpr uint32_t kOther = 256;
} // namespace list_mask

using ListCallback = void (*)(UIList*, int code, int index);

// The toolkit's list and tree. The rows are its children, kept in display order in a flat array; a tree
// lives in that array through each row's level and parent, so a subtree is the run of deeper rows after
// its root. The list keeps the selection, the expanded states, a visibility mark from the expanded states
// and the filters, and an optional preview that follows the selection. It reports through its callback and
// through its Publisher side.
class UIList : public UIElement, public Publisher
{
public:
    UIList(uint32_t listFlags, ListCallback callback);
    explicit UIList(uint32_t listFlags);
    ~UIList() override;

    int CountItems() const { return items.CountItems(); }
    UIListItem* ItemAt(int index) const { return items.ItemAt(index); }
    int IndexOf(const UIListItem* item) const { return items.IndexOf(const_cast<UIListItem*>(item)); }
    int SelectedIndex(int n) const;
    UIListItem* SelectedItem(int n) const { return ItemAt(SelectedIndex(n)); }
    TList<UIListItem*> GetSelectedItems() const;

    UIListItem* AddItem(UIListItem* item, UIListItem* parent);
    UIListItem* AddElement(UIElement* content, UIListItem* parent);
    // A text row (UIStringItem) in the font (null: the default font).
    UIListItem* AddString(const char* text, UIListItem* parent, PFont* font = nullptr);
    void RemoveItem(UIListItem* item, bool removeDescendants);
    void RemoveAllItems();
    // A row of a whole tree and the row it goes under (null: the top level).
    struct placed_row
    {
        UIListItem* row;
        UIListItem* parent;
    };
    // Makes these rows the list's whole tree at once, in display order, each row before its children (their
    // parents, levels and child counts follow). Rows the list already holds stay its children as they are;
    // new ones (in no other element) are sized and added; rows of the list that are not among them leave it
    // undeleted, into dropped, for the caller to delete or keep. The visibility is updated; the layout is the
    // caller's. All or nothing: false, changing nothing, when the window's lock is refused or a new row
    // hangs in another element; the new rows are then still the caller's.
    bool SetRows(const std::vector<placed_row>& rows, std::vector<UIListItem*>* dropped);
    // The same with the whole tree of another list, one in no window (built away from any): its rows move
    // here as they are, already sized, and it is left empty. False, changing neither list, when this list's
    // window lock is refused.
    bool TakeRowsOf(UIList* source, std::vector<UIListItem*>* dropped);
    // SetRows for a tree that keeps most of the list's rows as they were laid out, in a window: the rows in
    // view before and after and the new ones are placed, and every other row keeps its frame (out of view)
    // while its place in the list moves by the heights put in or taken out above it; a scroll places it
    // when it comes into view. A list not laid out as it stands (or striped, or with rows of elements) is
    // laid out whole. False as SetRows.
    bool SpliceRows(const std::vector<placed_row>& rows, std::vector<UIListItem*>* dropped);
    // A row for ReplaceRows: the row (new to the list, in no element), the row it goes under (a row of the
    // list, or one put in before it by the same call; null: the top level) and its index once every row of
    // the call is in.
    struct inserted_row
    {
        UIListItem* row;
        UIListItem* parent;
        int index;
    };
    // Takes the rows at the indices removed (ascending) out of the list, undeleted, into taken, the rows
    // after them moved up, and then puts new rows in among the list's rows: the rows come in increasing index
    // (their indices those once all are in; a row taken out by the same call may come back elsewhere), each
    // where its parent's subtree takes it (the caller's to work out). In a list laid out as it stands the
    // table of the rows' places shifts by the heights taken out and put in: the rows in view before and after
    // and the new ones are placed, every other row keeps its frame out of view (as SpliceRows). Otherwise the
    // list is laid out whole. False, changing nothing, when the window's lock is refused, an index is out of
    // order or range or a row to put in hangs in an element.
    bool ReplaceRows(const std::vector<int>& removed, const std::vector<inserted_row>& rows,
                     std::vector<UIListItem*>* taken);
    // Changes whenever rows join the list, leave it or move in it: what a caller worked out about the rows'
    // order holds while it stays.
    uint64_t RowsVersion() const { return fRowsVersion; }
    // 0 when moved (or nothing to do); -1, changing nothing, for a destination inside the row's own subtree
    // or a row that is not in this list.
    int MoveItem(UIListItem* item, int destination);
    // -1, changing nothing, when a row is not in this list.
    int MoveItems(TList<UIListItem*>* rows, int destination);

    void SetExpanded(UIListItem* item, bool expanded);
    void ToggleChildrenExpanded(UIListItem* item);
    void ExpandAll();
    void CollapseAll();
    void SetFilterText(const char* text);
    void SetFilterFunction(std::function<bool(UIListItem*)> function);
    bool UpdateSubtreeVisibility(UIListItem* item);

    int SelectItem(UIListItem* item, bool toggle, bool startPreview, bool keepOthers);
    void SelectRange(int a, int b);
    void DeselectRange(int a, int b);
    void DeselectAll();
    void DeselectAllExcept(int keep);
    void SelectRangeTo(UIListItem* item);
    void FirePendingCallback();

    // Row layout and scrolling.
    void LayoutItems(bool force);
    void ScrollToItem(UIListItem* item);
    void ScrollItemToTop(UIListItem* item);
    int RowAtY(float y);
    int RowAt(PPoint p, UIListItem* parentFilter);
    PRect VisibleRowsBounds();
    // A row that changed height behind the list's back (resized by its owner, in view or out of it): the
    // rows after it move at once, and the scroll range follows. Called by UIElement::ResizeTo.
    void RowResized(UIElement* row);
    bool ApplyScrollStep();
    // The parent filter of RowAt that takes every row.
    static UIListItem* AnyParent() { return reinterpret_cast<UIListItem*>(~uintptr_t(0)); }

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void UpdateLayout() override;
    void Draw(PDrawSurface* renderer) override;
    void DrawAfterChildren(PDrawSurface* renderer) override;
    const std::vector<UIElement*>* ChildrenToDraw(const PRect& clip) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void MessageDropped(PPoint point, PMessage* message) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void Trackpad(PPoint point, float dx, float dy, int modifiers) override;
    void GlobalMouseMoved(PPoint point, PMessage* dragMessage) override;
    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;
    void Notify(uint32_t code) override;
    void UpdateMousePosition(PPoint position, bool clamp) override;

    void StopPreview();
    // The list's frame drawn at once (the window paints it before going on).
    void RepaintNow();
    void UpdateRubberBand(PPoint current);
    // The drag message of a row drag: "itemptr" per dragged row, "under_parent" when the row asks for it,
    // "old_index"; the data callback may rewrite it.
    void BuildDragMessage(UIListItem* pressed, PMessage* message);
    // A press on a row became a drag: the rows travel in the window's drag with the pressed row's picture,
    // and the click is reported afterwards while the row and the list are still there.
    void DragRows(UIListItem* pressed, PPoint where);
    // The row drawn on white into a new image of the list's width and the row's height.
    void DrawDragImage(UIListItem* row, PDrawSurface* image);
    // The row of a live list at that address, or null: dropped messages name rows by address, and an
    // address is only followed when a list that is still alive holds that row.
    static UIListItem* FindLiveRow(const void* address, UIList** owner);
    // The row under the point, retried 4 units lower and higher.
    int RowNear(PPoint point, UIListItem* parentFilter);
    // The row whose press is running; cleared when that row goes.
    static UIListItem* PressedRow();
    static void SetPressedRow(UIListItem* row);

    uint32_t listFlags;
    bool autoLayout = true;
    ListCallback callback = nullptr;
    TList<UIListItem*> items;
    uint32_t background = 0;
    PString filterText;
    std::function<bool(UIListItem*)> filterFunction;
    // Whether a row the filters keep also shows its ancestors; off, a hidden ancestor stays hidden (a list
    // filtered down to rows from several groups without their headings).
    bool filterKeepsPaths = true;
    float initialWidth = 1, initialHeight = 1;
    float expanderWidth = 0;
    float indent = 0;
    float rowOffsetX = 0;
    float rowGap = 2;
    int32_t dropIndicatorRow = -1;
    int32_t lastDropIndicatorRow = -1;
    bool dropAfter = false;
    void (*dragDataCallback)(UIList*, UIListItem*, PMessage*) = nullptr;
    // The drag image of a row when the row does not make its own.
    void (*dragImageCallback)(UIList*, UIListItem*, PDrawSurface* image, bool* ownsPixels, PPoint* hotSpot,
                              PPoint* where) = nullptr;
    // First choice for the dragged rows' message and image; the drag goes ahead.
    std::function<void(UIList*, TList<UIListItem*>* rows, PMessage*, PDrawSurface* image, bool* ownsPixels,
                       PPoint* hotSpot, PPoint where)>
        dragImageBuilder;
    // Second choice; may make two further images (the list deletes them after the drag). False: no drag.
    std::function<bool(UIList*, TList<UIListItem*>* rows, PMessage*, PDrawSurface* image,
                       PDrawSurface** secondImage, PDrawSurface** thirdImage, bool* ownsPixels,
                       PPoint* hotSpot, PPoint where)>
        dragImageBuilderEx;
    // Told, once the window's drag of rows from this list has ended, whether they were dropped (in any of our
    // windows, this list too); not called when the press ended before a drag began.
    std::function<void(UIList*, bool dropped)> onDragEnded;
    void (*foreignDropCallback)(UIList*, PPoint* dropPoint, TList<UIListItem*>* rows, PMessage*) = nullptr;
    bool (*moveFilter)(UIList*, UIListItem* first, int destination) = nullptr;
    int32_t pendingCode = -1;
    int32_t pendingIndex = 0;
    uint32_t (*startPreview)(UIList*, UIListItem*) = nullptr;
    void (*stopPreview)(UIList*, uint32_t handle) = nullptr;
    uint32_t previewHandle = 0;
    float previewScrollX = 0, previewScrollY = 0;
    UIListItem* previewItem = nullptr;
    float previewItemX = 0, previewItemY = 0;
    int32_t lastButtons = 0;
    PPoint lastMousePoint{0, 0};
    float lastReportedScrollX = 0;
    std::function<void(float)> onHorizontalScroll;
    int32_t dropTargetRow = -1;
    std::function<void(UIList*, int)> onRowShown;
    std::function<void(UIList*, PMessage*, UIListItem*)> onDrop;
    std::function<void(TList<UIListItem*>*, int)> onRowsMoved;
    std::recursive_mutex callbackLock;
    WheelInertia scrollAnimation;
    float rowWidth = -1;
    bool rubberBandActive = false;
    float rubberBand[4] = {0, 0, 0, 0};
    int64_t hoverDelay = 1000000;
    bool hoverExpand = false;
    UIListItem* hoveredItem = nullptr;
    // The one-shot timer that toggles an expandable row hovered during a drag (in the window's timers).
    PTimerHandle hoverTimer;
    PDrawSurface* collapsedIcon = nullptr;
    PDrawSurface* expandedIcon = nullptr;

private:
    void Construct(bool withCallback);
    static void NoteAlive(UIList* list, bool alive);
    // The per-frame step of the smooth wheel and of the scrolling at the edges during a drag.
    bool ScrollFrame();
    // The window's per-frame callbacks hold a weak copy: a motion still registered when the list goes ends
    // at its next frame instead of reaching a deleted list.
    std::function<bool(uint64_t)> MakeScrollStep();
    std::shared_ptr<int> fAliveToken = std::make_shared<int>(0);
    int32_t fBandAnchor = 0;
    int32_t fBandLast = 0;
    bool fBandOutside = true;
    // Every row's visibility in display order, then the rows laid out.
    void UpdateAllVisibility();
    void StartHoverTimer();
    void StopHoverTimer();
    void MarkAllExpanded(bool expanded);
    void ReportCallback(int code, int index);
    void StartPreviewFor(UIListItem* item);
    bool HiddenByFilters(UIListItem* item) const;
    // The end of the row's subtree: the first index after it that is not deeper.
    int SubtreeEnd(int index) const;
    void PlaceRow(UIListItem* item, float px, float y, bool resize, float* height);
    // Where every shown row sits in the content, from the last full layout: a scroll then places only the
    // rows that come into or leave the view. Rows out of view keep frames that lie outside it.
    struct row_table
    {
        bool valid = false;
        std::vector<int> shown;     // indices of the shown rows, in display order
        std::vector<float> tops;    // content top of each shown row
        std::vector<float> heights; // height of each shown row
        std::vector<int> slotOf;    // per row index: its place in shown, or -1
        float px = 0, py = 0;       // the scroll the rows' frames were placed for
        PRect frame;                // the list's frame then
        float rowWidth = 0, rowGap = 0, indent = 0, expanderWidth = 0, rowOffsetX = 0;
        float dataWidth = 0; // the rows' width, or the widest element row's where it is wider
        int count = 0;
        int placedBegin = 0, placedEnd = 0; // the shown rows in view at the last placement
    };
    row_table fRowTable;
    float fWidestRow = 0; // the right end of the widest element row of the layout under way
    // A scroll-only layout: true when the table served it.
    bool PlaceScrolledRows();
    // The shown rows whose content band meets [from, to).
    void ShownRange(float from, float to, int* begin, int* end) const;
    // The row's frame as the last layout placed it (the table's, where the row is out of view).
    PRect RowFrame(int index);
    bool fScrollOnly = false;
    bool fPlacingRows = false;           // the list sizes its rows itself: their resizes are its own
    std::vector<UIElement*> fRowsInView; // what ChildrenToDraw names
    void ReportShown(UIListItem* item, int index);
    ui_data_position* ScrollRecord() const;
    // The element the list holds for the row takes the size it prefers.
    static void SizeRowElement(UIElement* element);
    // The table over the rows as they now stand, where the last layout's table served the rows before a
    // splice: only the rows in view now and those of toPlace (the rows in view before and the new ones) are
    // placed. False, placing nothing, when the rows need the full layout.
    bool PlaceSplicedRows(const std::vector<UIListItem*>& toPlace);
    // Whether the last layout's table describes the rows as they stand, the list unchanged since but for
    // rows put in or taken out (SpliceRows, ReplaceRows).
    bool TableFitsTheList() const;
    // ReplaceRows's table: the last layout's shifted by the rows put in, which are placed with the rows in
    // view before and those in view now.
    // moving: rows of the list put in again elsewhere (sorted), which keep their size and their frame where
    // it lies out of view.
    void PlaceInsertedRows(const std::vector<inserted_row>& rows,
                           const std::vector<const UIListItem*>& moving = {});
    // The rows of the table's slots placed (the rows in view before a change, wherever they are now), then
    // those in view now, after the table was shifted.
    void PlaceShiftedRows(const std::vector<int>& placedSlots, float px);
    // The putting in and the removal of ReplaceRows, checked and under the window's lock. The removal leaves
    // the table shifted (laidOut) or marks it out of date, and places nothing.
    // The rows of moving (sorted) leave and come back as they are: their elements stay the list's children.
    void InsertRowsHeld(const std::vector<inserted_row>& rows, bool laidOut,
                        const std::vector<const UIListItem*>& moving = {});
    void RemoveRowsHeld(const std::vector<int>& removed, std::vector<UIListItem*>* taken, bool laidOut,
                        const std::vector<const UIListItem*>& moving = {});
    uint64_t fRowsVersion = 0;
    // SetRows under the window's lock, which the caller holds; new rows are sized when told.
    void SetRowsHeld(const std::vector<placed_row>& rows, std::vector<UIListItem*>* dropped, bool sizeNew);
};
