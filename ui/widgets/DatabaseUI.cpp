#include "ui/widgets/DatabaseUI.h"

#include "framework/Context.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "model/song/TimeSignature.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "platform/os/OsThread.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/widgets/DatabaseRecordRow.h"
#include "ui/widgets/UIGenericValueController.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace
{
constexpr const char* kGeneratorLengthHelp = "Default length of the inserted phrase generator.";
constexpr const char* kGeneratorBeatHelp =
    "Default length of the inserted phrase generator.\n'Beat' is the time signature denominator.";

// The built-in groups whose names the program looks for: renaming them would cut that link.
constexpr std::string_view kFixedGroupNames[] = {"Generators", "Generator Presets", "\\Generators",
                                                 "\\Generator Presets"};

std::string_view RowText(const UIListItem* row)
{
    return row->text != nullptr ? std::string_view(row->text) : std::string_view();
}

void SetRowText(UIListItem* row, std::string_view text)
{
    if (row->ownsText) delete[] row->text;
    row->text = new char[text.size() + 1];
    std::memcpy(row->text, text.data(), text.size());
    row->text[text.size()] = 0;
    row->ownsText = true;
}

bool IsGroupRow(const UIListItem* row)
{
    return row->data == nullptr && row->text != nullptr;
}

DatabaseRecord* RecordOf(const UIListItem* row)
{
    return static_cast<DatabaseRecord*>(row->data);
}

// Holds a window's lock when it can be taken. Whatever changes the visible list and reads the database takes
// this first and the database's lock second, the order a rebuild in place takes them in.
class WindowLock
{
public:
    explicit WindowLock(UIElementWindow* window)
        : fWindow(window), fLocked(window != nullptr && window->LockWindow())
    {
    }
    ~WindowLock()
    {
        if (fLocked) fWindow->UnlockWindow();
    }
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;

private:
    UIElementWindow* fWindow;
    bool fLocked;
};

// Holds a window's lock and its redrawing for the length of a rebuild, when the lock can be taken. A window
// that refuses it is being taken apart by another thread: the rows must then stay as they are.
class HeldWindow
{
public:
    explicit HeldWindow(UIElementWindow* window) : fWindow(window)
    {
        if (fWindow == nullptr) return;
        fLocked = fWindow->LockWindow();
        if (fLocked) fWindow->SuspendDrawing();
    }
    ~HeldWindow()
    {
        if (!fLocked) return;
        fWindow->ResumeDrawing();
        fWindow->UnlockWindow();
    }
    HeldWindow(const HeldWindow&) = delete;
    HeldWindow& operator=(const HeldWindow&) = delete;

    // No window, or its lock held.
    bool Holds() const { return fWindow == nullptr || fLocked; }

private:
    UIElementWindow* fWindow;
    bool fLocked = false;
};
} // namespace

DatabaseUI::DatabaseUI(Database2* database) : fDatabase(database), fRecords(database)
{
    PFontManager* fonts = PFontManager::Get();
    fNormalFont = fonts->GetFont("system", 0, 0, 0);
    fBoldFont = fonts->GetSystemBoldFont();
    fList = new UIList(kListFlags, databaseui_item_hook_function);
    fList->SetSizeLimits(80, 2384, 80, 2540, 0, 0);
    fList->dragDataCallback = &DatabaseUI::AddDragData;
    fList->SetUserData(this);
    fScrollGroup = new UIScrollGroup(2, "scroller", 0, 2, fList);
}

DatabaseUI::~DatabaseUI()
{
    *fAlive = false;
    DeleteSpareRows();
    {
        std::lock_guard<std::mutex> lock(fOffScreenMutex);
        fOffScreenList.reset();
        fOffScreenSlots.clear();
        fAddedRows.reset();
    }
    if (fAttached)
    {
        if (UIElement* parent = fScrollGroup->Parent())
            parent->RemoveChild(fScrollGroup, true);
        else
            delete fScrollGroup;
    }
    else if (!fHandedOver)
    {
        delete fScrollGroup;
    }
    if (fNormalFont != nullptr) fNormalFont->Release();
    if (fBoldFont != nullptr) fBoldFont->Release();
}

void DatabaseUI::SetAttached(bool attached)
{
    fAttached = attached;
    if (attached) fHandedOver = true;
}

// ---- the records

void DatabaseUI::RefreshAfterChange()
{
    // Whatever changed may not show in any record's revision (a setting the texts read).
    fRecords.ForgetSettingTexts();
    RefreshAfterRecordChange();
}

void DatabaseUI::RefreshAfterRecordChange()
{
    // The record's new revision outdates its own texts and row only.
    Refresh(nullptr, true);
    RegenerateList();
}

void DatabaseUI::RefreshFromLoader()
{
    BuildFromLoader();
    ImportAllItemsFromList();
}

void DatabaseUI::BuildFromLoader()
{
    if (BuildAddedRows()) return;
    fRecords.ForgetTexts();
    Refresh(nullptr, true);
    RegenerateListOffScreen();
}

bool DatabaseUI::BuildAddedRows()
{
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    uint64_t rowsArrangement = 0;
    {
        std::lock_guard<std::mutex> waiting(fOffScreenMutex);
        if (fOffScreenList != nullptr || fAddedRows != nullptr) return false;
        rowsArrangement = fRowsArrangement;
    }
    if (rowsArrangement == 0 || rowsArrangement != fRecords.Arrangement()) return false;
    // As Refresh: the open groups as the rows show them. The window's lock is only tried, so that holding
    // the database first waits for nothing.
    KeepRowExpansion();
    std::vector<DatabaseRecord*> added;
    bool removed = false;
    auto build = std::make_unique<added_rows>();
    if (!fRecords.ArrangeAppended(&added, &removed, &build->gone, &build->goneKnown)) return false;
    // Nothing appended or removed: the rows shown are the rows of the records as they stand.
    if (fRecords.Arrangement() == rowsArrangement) return true;
    build->removed = removed;
    build->rowsArrangement = rowsArrangement;
    build->arrangement = fRecords.Arrangement();
    build->displayKey = fRecords.DisplayKey();
    build->rows.reserve(added.size());
    build->displayFlags.reserve(added.size());
    for (DatabaseRecord* record : added)
    {
        build->rows.push_back(MakeRecordRow(record, true));
        build->displayFlags.push_back(fRecords.DisplayFlags(record));
    }
    std::lock_guard<std::mutex> waiting(fOffScreenMutex);
    fAddedRows = std::move(build);
    return true;
}

UIWindowBase* DatabaseUI::ThreadWindow() const
{
    if (UIElementWindow* shown = fList->WindowFromAnyThread()) return dynamic_cast<UIWindowBase*>(shown);
    return HomeWindow();
}

bool DatabaseUI::RefreshElsewhere(BrowserRefresh what)
{
    UIWindowBase* window = ThreadWindow();
    if (window == nullptr) return false;
    const uint32_t thread = window->ThreadId();
    if (thread == 0 || thread == vq::os::OsThread::CurrentThreadId()) return false;
    std::weak_ptr<bool> alive = fAlive;
    const auto refresh = [this, alive, what, window](PMessage*, void*)
    {
        // The browser takes its model away on this thread, under the window's lock when it can.
        if (!window->LockWindow()) return true;
        if (!alive.expired())
        {
            switch (what)
            {
            case BrowserRefresh::Change:
                RefreshAfterChange();
                break;
            case BrowserRefresh::RecordChange:
                RefreshAfterRecordChange();
                break;
            case BrowserRefresh::Loader:
                RefreshFromLoader();
                break;
            }
        }
        window->UnlockWindow();
        return true;
    };
    // A window that takes no more messages is going, and its rows with it.
    window->PostLambda(refresh);
    return true;
}

void DatabaseUI::CollectOpenGroupPaths(TObjectList<PString*>* out)
{
    if (out == nullptr) return;
    for (const UIListItem* row : fList->items)
        if (IsGroupRow(row) && row->expanded)
            out->AddItem(new PString(static_cast<const char*>(row->text), -1));
}

void DatabaseUI::Refresh(const char* groupTemplate, bool resort)
{
    KeepRowExpansion();
    fRecords.Refresh(groupTemplate, resort);
}

void DatabaseUI::SetSortTemplate(const char* sortTemplate, bool rebuild)
{
    fRecords.SetSortTemplate(sortTemplate, rebuild);
}

void DatabaseUI::Filter(const char* searchText, const char* filterExpression)
{
    fRecords.Filter(searchText, filterExpression);
}

// ---- the rows

void DatabaseUI::RegenerateList()
{
    BuildRows(false);
}

void DatabaseUI::RegenerateListOffScreen()
{
    BuildRows(true);
}

bool DatabaseUI::HasOffScreenList()
{
    std::lock_guard<std::mutex> lock(fOffScreenMutex);
    return fOffScreenList != nullptr || fAddedRows != nullptr;
}

void DatabaseUI::BuildRows(bool offScreen)
{
    if (offScreen)
    {
        // Touches no window: a loader thread runs it while the window draws the rows it has. A list in no
        // window never refuses its rows.
        auto built = std::make_unique<UIList>(0x2);
        std::vector<record_row> slots;
        std::unique_ptr<added_rows> older;
        PAutoLock lock(fDatabase->GetLock());
        fRecords.Claim();
        built->autoLayout = false;
        FillRows(built.get(), false, &slots);
        built->autoLayout = true;
        // Still under the database's lock: a loader's build of added rows sees this one waiting.
        std::lock_guard<std::mutex> waiting(fOffScreenMutex);
        fOffScreenList = std::move(built);
        fOffScreenSlots = std::move(slots);
        fOffScreenArrangement = fRecords.Arrangement();
        // Rows made for records this build lists too.
        older = std::move(fAddedRows);
        return;
    }

    HeldWindow held(fList->Window());
    if (!held.Holds()) return;
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    const top_row top = TopRow();
    fList->autoLayout = false;
    const bool filled = FillRows(fList, true, nullptr);
    fList->autoLayout = true;
    if (!filled) return;
    // A loader's build still waiting for its swap shows the records as they were before this build: swapped
    // in later, it would bring back rows of records unloaded since.
    std::unique_ptr<UIList> outdated;
    std::unique_ptr<added_rows> outdatedRows;
    {
        std::lock_guard<std::mutex> waiting(fOffScreenMutex);
        outdated = std::move(fOffScreenList);
        fOffScreenSlots.clear();
        outdatedRows = std::move(fAddedRows);
        fRowsArrangement = fRecords.Arrangement();
    }
    outdated.reset();
    outdatedRows.reset();
    if (fList->Window() != nullptr) fList->LayoutItems(true);
    ScrollBackTo(top);
    if (fScrollGroup->Window() != nullptr) fScrollGroup->Invalidate(false);
}

DatabaseUI::top_row DatabaseUI::TopRow()
{
    top_row top;
    const int at = fList->RowAtY(fList->GetFrame().top);
    if (const UIListItem* row = fList->ItemAt(at))
    {
        top.index = at;
        top.row = const_cast<UIListItem*>(row);
        top.record = RecordOf(row);
        if (top.record == nullptr) top.path.SetTo(RowText(row).data(), int(RowText(row).size()));
    }
    return top;
}

void DatabaseUI::ScrollBackTo(const top_row& top)
{
    UIListItem* row = nullptr;
    if (top.record != nullptr)
        row = RowOfRecord(top.record);
    else if (!top.path.IsEmpty())
        row = RowOfGroup(top.path.String());
    if (row == nullptr) row = fList->ItemAt(top.index);
    if (row != nullptr) fList->ScrollItemToTop(row);
}

// The rows of one build: the group rows made so far and the group nodes, both by path, and each row's
// children in the order they came (the top level under null).
struct DatabaseUI::row_tree
{
    std::unordered_map<std::string, UIListItem*> rows;
    std::unordered_map<std::string_view, const DatabaseGroupNode*> nodes;
    std::unordered_map<UIListItem*, std::vector<UIListItem*>> children;
    // The rows this build made, until a list has taken them: a build the list refuses frees them here.
    std::vector<std::unique_ptr<UIListItem>> made;
    // Putting rows in among those of an earlier build (children then holds that build's tree): the record
    // whose rows are put in now. Each parent's children come in the order of the first record of each, as a
    // build makes them.
    const DatabaseRecord* placing = nullptr;
    // Set while the tree is changed in place: each parent's children as they were before its first change.
    std::unordered_map<UIListItem*, std::vector<UIListItem*>>* before = nullptr;

    // The parent's children, to be changed.
    std::vector<UIListItem*>& Change(UIListItem* parent)
    {
        std::vector<UIListItem*>& below = children[parent];
        if (before != nullptr && !before->contains(parent)) before->emplace(parent, below);
        return below;
    }
    void Add(UIListItem* row, UIListItem* parent)
    {
        if (placing == nullptr)
        {
            Change(parent).push_back(row);
            return;
        }
        row->parent = parent;
        PlaceAmong(row, parent);
    }
    // The row goes before the first child whose first record the placed record sorts before. Put first, it
    // gives its parent that first record: the parent moves up among its own siblings as far as that takes it
    // (a parent made for this record has been placed by it already).
    void PlaceAmong(UIListItem* row, UIListItem* parent)
    {
        for (;;)
        {
            std::vector<UIListItem*>& siblings = Change(parent);
            const auto at = std::partition_point(
                siblings.begin(), siblings.end(),
                [&](UIListItem* child)
                {
                    const DatabaseRecord* first = FirstRecord(child);
                    return first == nullptr || !DatabaseBrowserRecords::SortsBefore(placing, first);
                });
            const bool becameFirst = at == siblings.begin();
            siblings.insert(at, row);
            if (!becameFirst || parent == nullptr || siblings.size() == 1) return;
            UIListItem* above = parent->parent;
            std::vector<UIListItem*>& around = Change(above);
            around.erase(std::find(around.begin(), around.end(), parent));
            row = parent;
            parent = above;
        }
    }
    // The record of the first record row in the row's subtree (itself for a record row).
    const DatabaseRecord* FirstRecord(UIListItem* row) const
    {
        while (row != nullptr && row->data == nullptr)
        {
            const auto below = children.find(row);
            row = below != children.end() && !below->second.empty() ? below->second.front() : nullptr;
        }
        return row != nullptr ? RecordOf(row) : nullptr;
    }
    template <class Row> Row* Keep(std::unique_ptr<Row> row)
    {
        Row* kept = row.get();
        made.push_back(std::move(row));
        return kept;
    }
    // The list holds the rows made now.
    void HandOver()
    {
        for (std::unique_ptr<UIListItem>& row : made)
            static_cast<void>(row.release());
        made.clear();
    }
    // Parents before children, each row's children in the order they came.
    std::vector<UIList::placed_row> Flatten() const
    {
        std::vector<UIList::placed_row> order;
        size_t count = 0;
        for (const auto& [parent, below] : children)
            count += below.size();
        order.reserve(count);
        struct level
        {
            UIListItem* parent;
            const std::vector<UIListItem*>* rows;
            size_t next;
        };
        std::vector<level> stack;
        if (const auto top = children.find(nullptr); top != children.end())
            stack.push_back({nullptr, &top->second, 0});
        while (!stack.empty())
        {
            level& at = stack.back();
            if (at.next == at.rows->size())
            {
                stack.pop_back();
                continue;
            }
            UIListItem* row = (*at.rows)[at.next++];
            order.push_back({row, at.parent});
            if (const auto below = children.find(row); below != children.end())
                stack.push_back({row, &below->second, 0});
        }
        return order;
    }
};

struct DatabaseUI::shown_tree
{
    row_tree tree;
    // The rows of each group row's subtree, itself among them.
    std::unordered_map<const UIListItem*, int32_t> sizes;
    uint64_t version = 0;
    // The slot of each record row's record, by address, made from the slots when a load first removes
    // rows: a removed record is found by its address alone.
    std::unordered_map<const DatabaseRecord*, uint32_t> slots;
    bool slotsMade = false;
};

void DatabaseUI::shown_tree_free::operator()(shown_tree* tree) const
{
    delete tree;
}

void DatabaseUI::KeepRowExpansion()
{
    // The rows belong to the window's thread: a loader refreshing while the window is busy does not wait
    // for it (what the list reported stays in the nodes).
    UIElementWindow* window = fList->WindowFromAnyThread();
    const bool locked = window != nullptr && window->TryLockWindow();
    if (window != nullptr && !locked) return;
    struct unlock_at_end
    {
        UIElementWindow* window;
        ~unlock_at_end()
        {
            if (window != nullptr) window->UnlockWindow();
        }
    } unlock{locked ? window : nullptr};
    // Moved to another window (the browsers' own) before the lock was ours: that window's rows are not ours.
    if (fList->WindowFromAnyThread() != window) return;
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    // By path: rows built before an earlier refresh carry node ids that now name other nodes.
    std::unordered_multimap<std::string_view, DatabaseGroupNode*> byPath;
    byPath.reserve(static_cast<size_t>(fDatabase->GroupNodes().CountItems()));
    for (DatabaseGroupNode* node : fDatabase->GroupNodes())
        byPath.emplace(node->path.View(), node);
    const auto keep = [&byPath](const UIListItem* row)
    {
        const auto [from, to] = byPath.equal_range(RowText(row));
        for (auto at = from; at != to; ++at)
            at->second->expanded = row->expanded;
    };
    // The tree of the rows shown names the group rows without a walk over the list; it changes only under
    // the window's lock (a swap takes no other).
    if (locked && fShown != nullptr && fShown->version == fList->RowsVersion())
    {
        for (const auto& [path, row] : fShown->tree.rows)
            keep(row);
        return;
    }
    for (const UIListItem* row : fList->items)
        if (IsGroupRow(row)) keep(row);
}

void DatabaseUI::KeepShownTree(row_tree* built)
{
    std::unique_ptr<shown_tree, shown_tree_free> shown(new shown_tree);
    if (built != nullptr)
    {
        shown->tree.children = std::move(built->children);
        shown->tree.rows = std::move(built->rows);
    }
    else
    {
        // Children come in runs under one parent: the last one's list serves most rows.
        UIListItem* lastParent = nullptr;
        std::vector<UIListItem*>* below = &shown->tree.children[nullptr];
        for (UIListItem* row : fList->items)
        {
            if (row->parent != lastParent)
            {
                lastParent = row->parent;
                below = &shown->tree.children[lastParent];
            }
            below->push_back(row);
            if (IsGroupRow(row)) shown->tree.rows.emplace(std::string(RowText(row)), row);
        }
    }
    // A subtree is the run of deeper rows after its root.
    std::vector<std::pair<UIListItem*, int>> open;
    const int count = fList->CountItems();
    for (int i = 0; i <= count; ++i)
    {
        UIListItem* row = fList->ItemAt(i);
        const int level = row != nullptr ? row->level : -1;
        while (!open.empty() && open.back().first->level >= level)
        {
            shown->sizes[open.back().first] = i - open.back().second;
            open.pop_back();
        }
        if (row != nullptr && IsGroupRow(row)) open.emplace_back(row, i);
    }
    shown->version = fList->RowsVersion();
    fShown = std::move(shown);
}

namespace
{
// The places of rows in the list from a tree of its rows: a row's index is its parent's plus one plus the
// rows of the siblings before it, each sibling counting its whole subtree. Each parent's children are
// counted once, when one of them is first asked for.
class tree_indices
{
public:
    using children_of = std::function<const std::vector<UIListItem*>*(const UIListItem*)>;
    using size_of = std::function<int(const UIListItem*)>;
    tree_indices(children_of children, size_of size) : fChildren(std::move(children)), fSize(std::move(size))
    {
    }

    int IndexOf(const UIListItem* row)
    {
        if (const auto known = fIndex.find(row); known != fIndex.end()) return known->second;
        const UIListItem* parent = row->parent;
        const std::vector<UIListItem*>* below = fChildren(parent);
        if (below == nullptr) return -1;
        // Children that are all single rows (a group's records) stand at their places among them.
        if (parent != nullptr && fSize(parent) == 1 + static_cast<int>(below->size()))
        {
            const auto at = std::find(below->begin(), below->end(), row);
            if (at == below->end()) return -1;
            const int index = IndexOf(parent) + 1 + static_cast<int>(at - below->begin());
            fIndex.emplace(row, index);
            return index;
        }
        if (fCounted.insert(parent).second)
        {
            int index = parent != nullptr ? IndexOf(parent) + 1 : 0;
            for (const UIListItem* child : *below)
            {
                fIndex.emplace(child, index);
                index += fSize(child);
            }
        }
        const auto known = fIndex.find(row);
        return known != fIndex.end() ? known->second : -1;
    }

private:
    children_of fChildren;
    size_of fSize;
    std::unordered_map<const UIListItem*, int> fIndex;
    std::unordered_set<const UIListItem*> fCounted;
};

// The positions (into sequence) that lie outside one longest increasing run of it.
std::vector<size_t> OutsideLongestRun(const std::vector<int>& sequence)
{
    std::vector<size_t> tails;
    std::vector<size_t> previous(sequence.size(), SIZE_MAX);
    for (size_t i = 0; i < sequence.size(); ++i)
    {
        const auto at = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                         [&](size_t tail, int value) { return sequence[tail] < value; });
        if (at != tails.begin()) previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> inRun(sequence.size(), false);
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i])
        inRun[i] = true;
    std::vector<size_t> outside;
    for (size_t i = 0; i < sequence.size(); ++i)
        if (!inRun[i]) outside.push_back(i);
    return outside;
}
} // namespace

void DatabaseUI::MakeShownSlots()
{
    if (fShown->slotsMade) return;
    fShown->slotsMade = true;
    fShown->slots.reserve(fRecordRows.size());
    for (size_t i = 0; i < fRecordRows.size(); ++i)
    {
        const record_row& slot = fRecordRows[i];
        if (slot.row != nullptr && !slot.spare && slot.build == fBuild)
            fShown->slots[slot.record] = static_cast<uint32_t>(i);
    }
}

bool DatabaseUI::InsertAddedRows(added_rows* added, const top_row& top)
{
    if ((added->removed && !added->goneKnown) || fShown == nullptr || fShown->version != fList->RowsVersion())
        return false;
    row_tree& tree = fShown->tree;
    // Under a browser state that opens or closes every group, a group row it turns shows or hides the rows
    // below it: the whole list is then laid out anew.
    const int32_t state = fDatabase->BrowserState();
    if (state != 0)
        for (const auto& [path, row] : tree.rows)
            if (row->expanded != (state == 2)) return false;
    // The rows of the records removed since, by the records' addresses alone.
    std::vector<uint32_t> goneSlots;
    std::vector<UIListItem*> gone;
    if (added->removed)
    {
        MakeShownSlots();
        for (const DatabaseRecord* record : added->gone)
        {
            const auto found = fShown->slots.find(record);
            if (found == fShown->slots.end()) return false;
            goneSlots.push_back(found->second);
            gone.push_back(fRecordRows[found->second].row);
        }
    }
    std::unordered_map<int32_t, const DatabaseGroupNode*> nodes;
    for (const DatabaseGroupNode* node : fDatabase->GroupNodes())
    {
        nodes.emplace(node->id, node);
        tree.nodes.emplace(node->path.View(), node);
    }
    // Changed in place, each parent's children kept as they were before: the rows that leave the list and
    // those that move in it are told from the two.
    std::unordered_map<UIListItem*, std::vector<UIListItem*>> before;
    tree.before = &before;
    if (!gone.empty())
    {
        std::vector<UIListItem*> byParent(gone);
        std::sort(byParent.begin(), byParent.end(),
                  [](const UIListItem* a, const UIListItem* b)
                  { return std::less<const UIListItem*>()(a->parent, b->parent); });
        for (size_t from = 0; from < byParent.size();)
        {
            UIListItem* parent = byParent[from]->parent;
            size_t to = from;
            while (to < byParent.size() && byParent[to]->parent == parent)
                ++to;
            std::vector<UIListItem*> leaving(byParent.begin() + static_cast<std::ptrdiff_t>(from),
                                             byParent.begin() + static_cast<std::ptrdiff_t>(to));
            std::sort(leaving.begin(), leaving.end());
            std::vector<UIListItem*>& below = tree.Change(parent);
            std::erase_if(below, [&](UIListItem* row)
                          { return std::binary_search(leaving.begin(), leaving.end(), row); });
            from = to;
        }
        CloseUpAfterRemoval(gone, &tree);
    }
    PString path;
    for (std::unique_ptr<DatabaseRecordRow>& made : added->rows)
    {
        DatabaseRecordRow* row = tree.Keep(std::move(made));
        auto* record = static_cast<DatabaseRecord*>(row->data);
        tree.placing = record;
        UIListItem* parent = nullptr;
        if (record->browserNode > 0)
            if (const auto found = nodes.find(record->browserNode); found != nodes.end())
            {
                path.SetTo(found->second->path.String());
                parent = MakeGroupRows(path, &tree);
            }
        tree.Add(row, parent);
    }
    added->rows.clear();
    tree.placing = nullptr;
    tree.before = nullptr;
    tree.nodes.clear();

    // Of each changed parent's children in the list: those no longer there leave it, and those that stay
    // keep their order but for the ones outside a longest run in order, which move with their subtrees.
    std::vector<UIListItem*> leaving;
    std::vector<UIListItem*> moved;
    std::unordered_set<const UIListItem*> fresh;
    fresh.reserve(tree.made.size());
    for (const std::unique_ptr<UIListItem>& made : tree.made)
        fresh.insert(made.get());
    for (const auto& [parent, was] : before)
    {
        // Mostly the children as they were with new rows among them: one pass tells.
        if (const auto now = tree.children.find(parent); now != tree.children.end())
        {
            size_t next = 0;
            bool asTheyWere = true;
            for (const UIListItem* child : now->second)
            {
                if (next < was.size() && child == was[next])
                    ++next;
                else if (!fresh.contains(child))
                {
                    asTheyWere = false;
                    break;
                }
            }
            if (asTheyWere && next == was.size()) continue;
        }
        std::vector<std::pair<const UIListItem*, int>> oldAt;
        oldAt.reserve(was.size());
        for (size_t i = 0; i < was.size(); ++i)
            oldAt.emplace_back(was[i], static_cast<int>(i));
        std::sort(oldAt.begin(), oldAt.end());
        std::vector<bool> stays(was.size(), false);
        std::vector<int> order;
        std::vector<UIListItem*> staying;
        if (const auto now = tree.children.find(parent); now != tree.children.end())
            for (UIListItem* child : now->second)
            {
                const auto at = std::lower_bound(oldAt.begin(), oldAt.end(),
                                                 std::pair<const UIListItem*, int>{child, INT_MIN});
                if (at == oldAt.end() || at->first != child) continue;
                stays[static_cast<size_t>(at->second)] = true;
                order.push_back(at->second);
                staying.push_back(child);
            }
        for (size_t i = 0; i < was.size(); ++i)
            if (!stays[i]) leaving.push_back(was[i]);
        for (const size_t i : OutsideLongestRun(order))
            moved.push_back(staying[i]);
    }
    const auto sizeOf = [this](const UIListItem* row)
    {
        const auto found = fShown->sizes.find(row);
        return found != fShown->sizes.end() ? found->second : 1;
    };
    // Moving a large part of the list row by row costs more than one walk over it.
    size_t movedRows = 0;
    for (const UIListItem* row : moved)
        movedRows += static_cast<size_t>(sizeOf(row));
    if (movedRows > 256 && movedRows > static_cast<size_t>(fList->CountItems()) / 4)
    {
        for (std::unique_ptr<UIListItem>& kept : tree.made)
            if (kept->data != nullptr)
                added->rows.emplace_back(static_cast<DatabaseRecordRow*>(kept.release()));
        fShown.reset();
        return false;
    }
    // The indices the rows leave from, in the tree as the list holds it.
    tree_indices old(
        [&](const UIListItem* parent) -> const std::vector<UIListItem*>*
        {
            if (const auto kept = before.find(const_cast<UIListItem*>(parent)); kept != before.end())
                return &kept->second;
            const auto found = tree.children.find(const_cast<UIListItem*>(parent));
            return found != tree.children.end() ? &found->second : nullptr;
        },
        sizeOf);
    std::vector<int> removed;
    removed.reserve(leaving.size());
    for (const UIListItem* row : leaving)
        removed.push_back(old.IndexOf(row));
    for (const UIListItem* row : moved)
    {
        const int first = old.IndexOf(row);
        for (int i = 0; i < sizeOf(row); ++i)
            removed.push_back(first + i);
    }
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());

    // The subtree sizes as they now stand: the rows that left counted out of the groups above them, the new
    // ones in.
    for (const UIListItem* row : leaving)
        for (const UIListItem* above = row->parent; above != nullptr; above = above->parent)
            if (const auto size = fShown->sizes.find(above); size != fShown->sizes.end()) --size->second;
    for (const UIListItem* row : leaving)
        fShown->sizes.erase(row);
    for (const std::unique_ptr<UIListItem>& made : tree.made)
        if (IsGroupRow(made.get())) fShown->sizes[made.get()] = 1;
    for (const std::unique_ptr<UIListItem>& made : tree.made)
        for (const UIListItem* above = made->parent; above != nullptr; above = above->parent)
            ++fShown->sizes[above];
    // The rows put in: the new ones and every row of a moved subtree, each at its index once all are in.
    tree_indices now(
        [&](const UIListItem* parent) -> const std::vector<UIListItem*>*
        {
            const auto found = tree.children.find(const_cast<UIListItem*>(parent));
            return found != tree.children.end() ? &found->second : nullptr;
        },
        sizeOf);
    std::unordered_set<const UIListItem*> putIn;
    std::vector<UIList::inserted_row> inserted;
    // A subtree's rows follow its root in the order of the tree.
    for (UIListItem* root : moved)
    {
        int index = now.IndexOf(root);
        std::vector<UIListItem*> stack{root};
        while (!stack.empty())
        {
            UIListItem* row = stack.back();
            stack.pop_back();
            if (putIn.insert(row).second) inserted.push_back({row, row->parent, index});
            ++index;
            if (const auto below = tree.children.find(row); below != tree.children.end())
                stack.insert(stack.end(), below->second.rbegin(), below->second.rend());
        }
    }
    for (const std::unique_ptr<UIListItem>& made : tree.made)
        if (putIn.insert(made.get()).second)
            inserted.push_back({made.get(), made->parent, now.IndexOf(made.get())});
    std::sort(inserted.begin(), inserted.end(),
              [](const UIList::inserted_row& a, const UIList::inserted_row& b) { return a.index < b.index; });

    std::vector<UIListItem*> taken;
    if (!fList->ReplaceRows(removed, inserted, &taken))
    {
        // The tree no longer shows the list: the record rows wait in the build again, in their order, and the
        // group rows made for them go.
        for (std::unique_ptr<UIListItem>& kept : tree.made)
            if (kept->data != nullptr)
                added->rows.emplace_back(static_cast<DatabaseRecordRow*>(kept.release()));
        fShown.reset();
        return false;
    }
    fShown->version = fList->RowsVersion();
    std::vector<DatabaseRecordRow*> rows;
    rows.reserve(tree.made.size());
    for (const std::unique_ptr<UIListItem>& made : tree.made)
        if (made->data != nullptr) rows.push_back(static_cast<DatabaseRecordRow*>(made.get()));
    tree.HandOver();
    // The row at the top stays there; where it went, the group row of its path, else the row at its index.
    UIListItem* topRow = top.row;
    if (topRow != nullptr && topRow->list != fList)
    {
        const auto group =
            top.record == nullptr ? tree.rows.find(std::string(top.path.View())) : tree.rows.end();
        topRow = group != tree.rows.end() ? group->second : fList->ItemAt(top.index);
    }
    // The removed records' slots are never found again, and their rows and the groups they emptied go.
    for (const uint32_t at : goneSlots)
    {
        fShown->slots.erase(fRecordRows[at].record);
        fRecordRows[at] = record_row{nullptr, nullptr, 0, 0, 0, 0, true, true};
    }
    for (UIListItem* row : taken)
        if (!putIn.contains(row)) delete row;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* record = static_cast<DatabaseRecord*>(rows[i]->data);
        record->browserTexts.rowSlot = static_cast<uint32_t>(fRecordRows.size());
        if (fShown->slotsMade) fShown->slots[record] = static_cast<uint32_t>(fRecordRows.size());
        fRecordRows.push_back(record_row{record, rows[i], record->revision, added->displayKey,
                                         added->displayFlags[i], fBuild, false, true});
    }
    {
        std::lock_guard<std::mutex> waiting(fOffScreenMutex);
        fRowsArrangement = added->arrangement;
    }
    if (topRow != nullptr) fList->ScrollItemToTop(topRow);
    if (fScrollGroup->Window() != nullptr) fScrollGroup->Invalidate(false);
    fLastSwap = swap_way::inPlace;
    return true;
}

std::unique_ptr<DatabaseRecordRow> DatabaseUI::MakeRecordRow(DatabaseRecord* record, bool hook)
{
    auto row =
        std::make_unique<DatabaseRecordRow>(this, fAlive, record, fDatabase->RemovalCount(), fNormalFont);
    if (record->HasFlag(record_flag::kSelected)) row->Activate();
    // Before the row joins the list: what the hook adds to it is then sized and given the window with it.
    if (hook && itemHook) itemHook(row.get(), record);
    return row;
}

bool DatabaseUI::DisplayTextOf(DatabaseRecord* record, uint64_t removals, std::string* out)
{
    PAutoLock lock(fDatabase->GetLock());
    if (!lock || record == nullptr) return false;
    // The row's record may have gone before the rebuild that drops the row.
    if (fDatabase->RemovalCount() != removals && !fDatabase->Records().HasItem(record)) return false;
    *out = fRecords.DisplayText(record);
    return true;
}

bool DatabaseUI::DisplayMayBeTaller(DatabaseRecord* record, uint64_t removals)
{
    PAutoLock lock(fDatabase->GetLock());
    if (!lock || record == nullptr) return false;
    if (fDatabase->RemovalCount() != removals && !fDatabase->Records().HasItem(record)) return false;
    return fRecords.DisplayMayTakeMoreThanOneLine(record);
}

bool DatabaseUI::FillRows(UIList* target, bool reuse, std::vector<record_row>* madeSlots)
{
    std::unordered_map<int32_t, const DatabaseGroupNode*> nodes;
    row_tree tree;
    for (const DatabaseGroupNode* node : fDatabase->GroupNodes())
    {
        nodes.emplace(node->id, node);
        tree.nodes.emplace(node->path.View(), node);
    }
    // The slots change only once the list has taken the rows: the slots shown by this build, those of them
    // that get a new row and those whose kept row has its texts made anew.
    const uint32_t build = fBuild + 1;
    const uint64_t displayKey = fRecords.DisplayKey();
    std::vector<uint32_t> shownSlots;
    std::vector<uint32_t> retexted;
    struct renewed_slot
    {
        uint32_t slot;
        DatabaseRecordRow* row;
    };
    std::vector<renewed_slot> renewed;
    size_t shownRecords = 0;
    PString path;
    // Sorted records come group by group: the last parent usually serves the next record too.
    UIListItem* lastParent = nullptr;
    const TList<DatabaseRecord*>& visible = fRecords.VisibleRecords();
    if (madeSlots != nullptr) madeSlots->reserve(static_cast<size_t>(visible.CountItems()));
    for (int i = 0; i < visible.CountItems(); ++i)
    {
        // Records and rows lie apart in memory: the loads of the next few are asked for early, so that they
        // overlap (a kept row once its record is in).
        if (const DatabaseRecord* ahead = visible.ItemAt(i + 8))
            __builtin_prefetch(&ahead->browserTexts.rowSlot);
        if (const DatabaseRecord* near = visible.ItemAt(i + 4); near != nullptr && reuse)
            if (near->browserTexts.rowSlot < fRecordRows.size())
                __builtin_prefetch(fRecordRows[near->browserTexts.rowSlot].row);
        DatabaseRecord* record = visible.ItemAt(i);
        const uint8_t displayFlags = fRecords.DisplayFlags(record);
        DatabaseRecordRow* row = nullptr;
        if (reuse)
        {
            ++shownRecords;
            uint32_t at = record->browserTexts.rowSlot;
            if (at >= fRecordRows.size() || fRecordRows[at].record != record)
            {
                at = static_cast<uint32_t>(fRecordRows.size());
                record->browserTexts.rowSlot = at;
                fRecordRows.push_back(record_row{record});
            }
            record_row& slot = fRecordRows[at];
            if (slot.row != nullptr && slot.revision == record->revision)
            {
                row = slot.row;
                // As a new row starts out.
                row->expanded = true;
                row->shownReported = false;
                if (record->HasFlag(record_flag::kSelected))
                    row->Activate();
                else
                    row->Deactivate();
                if (slot.displayKey != displayKey || slot.displayFlags != displayFlags)
                    retexted.push_back(at);
            }
            else
            {
                // The hook (a picture holder) waits until the row is shown.
                row = tree.Keep(MakeRecordRow(record, false));
                renewed.push_back({at, row});
            }
            shownSlots.push_back(at);
        }
        else
        {
            row = tree.Keep(MakeRecordRow(record, true));
            record->browserTexts.rowSlot = static_cast<uint32_t>(madeSlots->size());
            madeSlots->push_back(
                record_row{record, row, record->revision, displayKey, displayFlags, 0, false, true});
        }

        // Records without a group path (an empty group template) stand at the top level with the ungrouped
        // ones rather than under a group row without a name.
        UIListItem* parent = nullptr;
        if (record->browserNode > 0)
        {
            const auto found = nodes.find(record->browserNode);
            if (found != nodes.end())
            {
                path.SetTo(found->second->path.String());
                if (lastParent != nullptr && RowText(lastParent) == path.View())
                    parent = lastParent;
                else
                    parent = MakeGroupRows(path, &tree);
                lastParent = parent;
            }
        }
        tree.Add(row, parent);
    }

    std::vector<UIListItem*> dropped;
    if (!target->SetRows(tree.Flatten(), &dropped)) return false;
    tree.HandOver();
    if (!reuse) return true;
    tree.nodes.clear();
    KeepShownTree(&tree);
    for (const renewed_slot& each : renewed)
    {
        record_row& slot = fRecordRows[each.slot];
        // Out of date: a row kept aside goes now, one in the list went with the rows that left it.
        if (slot.row != nullptr && slot.spare) delete slot.row;
        slot.row = each.row;
        slot.revision = slot.record->revision;
        slot.displayKey = displayKey;
        slot.displayFlags = fRecords.DisplayFlags(slot.record);
        slot.hooked = false;
    }
    for (const uint32_t at : retexted)
    {
        record_row& slot = fRecordRows[at];
        slot.row->RenewTexts();
        slot.displayKey = displayKey;
        slot.displayFlags = fRecords.DisplayFlags(slot.record);
    }
    for (const uint32_t at : shownSlots)
    {
        fRecordRows[at].build = build;
        fRecordRows[at].spare = false;
    }
    fBuild = build;
    HookShownRows();
    // The rows this build left out stay aside for a later one while they do not outnumber the records.
    std::vector<UIListItem*> aside;
    for (const record_row& slot : fRecordRows)
        if (slot.build != fBuild) aside.push_back(slot.row);
    if (shownRecords + aside.size() <= static_cast<size_t>(fDatabase->CountRecords()))
    {
        for (record_row& slot : fRecordRows)
            if (slot.build != fBuild) slot.spare = true;
        std::sort(aside.begin(), aside.end());
        for (UIListItem* row : dropped)
            if (!std::binary_search(aside.begin(), aside.end(), row)) delete row;
        return true;
    }
    // Every row that left the list goes, and the slots close up: only records shown now are read.
    for (UIListItem* row : dropped)
        delete row;
    std::vector<record_row> kept;
    kept.reserve(shownRecords);
    for (const record_row& slot : fRecordRows)
    {
        if (slot.build != fBuild)
        {
            if (slot.spare) delete slot.row;
            continue;
        }
        slot.record->browserTexts.rowSlot = static_cast<uint32_t>(kept.size());
        kept.push_back(slot);
    }
    fRecordRows.swap(kept);
    return true;
}

bool DatabaseUI::HookShownRows()
{
    bool any = false;
    for (record_row& slot : fRecordRows)
    {
        if (slot.hooked || slot.build != fBuild || !slot.row->visible) continue;
        slot.hooked = true;
        if (!itemHook) continue;
        // Sized again with what the hook added; the caller lays the rows out.
        itemHook(slot.row, slot.record);
        slot.row->CalculateLimits();
        UIElement::ResizeTo(slot.row, slot.row->PreferredWidth(), slot.row->PreferredHeight(), false);
        any = true;
    }
    return any;
}

void DatabaseUI::DeleteSpareRows()
{
    for (const record_row& slot : fRecordRows)
        if (slot.spare) delete slot.row;
    fRecordRows.clear();
}

UIListItem* DatabaseUI::MakeGroupRows(const PString& path, row_tree* tree)
{
    // One row per path; the nearest existing ancestor is the longest prefix that ends before a backslash.
    const std::string_view wanted = path.View();
    if (const auto same = tree->rows.find(std::string(wanted)); same != tree->rows.end()) return same->second;
    UIListItem* ancestor = nullptr;
    size_t ancestorLength = 0;
    for (size_t cut = wanted.rfind('\\'); cut != std::string_view::npos && cut > 0;
         cut = wanted.rfind('\\', cut - 1))
        if (const auto found = tree->rows.find(std::string(wanted.substr(0, cut))); found != tree->rows.end())
        {
            ancestor = found->second;
            ancestorLength = cut;
            break;
        }
    UIListItem* parent = ancestor;
    size_t start = ancestor != nullptr ? ancestorLength + 1 : 0;
    while (start <= wanted.size())
    {
        size_t end = wanted.find('\\', start);
        if (end == std::string_view::npos) end = wanted.size();
        const std::string segment(wanted.substr(start, end - start));
        const std::string_view upTo = wanted.substr(0, end);
        UIStringItem* row = tree->Keep(std::make_unique<UIStringItem>(segment.c_str(), fBoldFont));
        row->shortenToRoom = true;
        SetRowText(row, upTo);
        // A group row reports its clicks but never joins the selection of records.
        row->selectionMode = -2;
        row->selectable = false;
        row->expandable = true;
        row->groupId = -1;
        row->expanded = true;
        if (const auto node = tree->nodes.find(upTo); node != tree->nodes.end())
        {
            row->groupId = node->second->id;
            row->expanded = node->second->expanded;
        }
        if (row->expandedVariable != nullptr) *row->expandedVariable = row->expanded ? 1 : 0;
        if (segment == "Generators") AddGeneratorControls(row);
        tree->Add(row, parent);
        tree->rows.emplace(std::string(upTo), row);
        parent = row;
        start = end + 1;
    }
    return parent;
}

void DatabaseUI::AddGeneratorControls(UIStringItem* row)
{
    auto* group = new UIElement(HORIZONTAL, nullptr, 0, 0);
    auto* bars = new UIGenericValueController(0, 32, "%d Bar");
    bars->SetValue(generation_length::Bars());
    bars->SetHelpText(kGeneratorLengthHelp);
    bars->fOnChange = [](UIGenericValueController* control)
    { generation_length::Set(control->GetValue(), generation_length::Beats()); };
    auto* beats = new UIGenericValueController(0, 64, "%d Beat");
    beats->SetValue(generation_length::Beats());
    beats->SetHelpText(kGeneratorBeatHelp);
    beats->fOnChange = [](UIGenericValueController* control)
    { generation_length::Set(generation_length::Bars(), control->GetValue()); };
    group->AddChildren(bars, beats);
    int32_t width = 0, height = 0;
    PFontManager::Get()->StringWidth("Generatorsss", &width, &height, fBoldFont);
    row->accessory = group;
    row->accessoryOffsetX = static_cast<float>(width);
    row->accessoryOffsetY = 2;
    row->AddChild(group);
}

void DatabaseUI::ImportAllItemsFromList()
{
    HeldWindow held(fList->Window());
    // A window that refuses its lock is going (another thread has bound it): a build waits, whole, for a
    // later swap or goes with the model.
    if (!held.Holds()) return;
    std::unique_ptr<UIList> source;
    std::vector<record_row> slots;
    std::unique_ptr<added_rows> added;
    uint64_t arrangement = 0;
    uint64_t rowsArrangement = 0;
    {
        std::lock_guard<std::mutex> lock(fOffScreenMutex);
        source = std::move(fOffScreenList);
        slots = std::move(fOffScreenSlots);
        added = std::move(fAddedRows);
        arrangement = fOffScreenArrangement;
        rowsArrangement = fRowsArrangement;
    }
    if (added != nullptr && !PutInAddedRows(added.get(), rowsArrangement))
    {
        std::lock_guard<std::mutex> lock(fOffScreenMutex);
        if (fAddedRows == nullptr && fOffScreenList == nullptr) fAddedRows = std::move(added);
        return;
    }
    if (source == nullptr) return;
    const int topIndex = std::max(fList->RowAtY(fList->GetFrame().top), 0);
    std::vector<UIListItem*> dropped;
    fList->autoLayout = false;
    const bool taken = fList->TakeRowsOf(source.get(), &dropped);
    fList->autoLayout = true;
    if (!taken)
    {
        // Refused since the swap began; a build finished meanwhile is newer than this one.
        std::lock_guard<std::mutex> lock(fOffScreenMutex);
        if (fOffScreenList == nullptr)
        {
            fOffScreenList = std::move(source);
            fOffScreenSlots = std::move(slots);
        }
        return;
    }
    // The rows that left are the last build's; the rows kept aside are ours to delete.
    DeleteSpareRows();
    for (UIListItem* row : dropped)
        delete row;
    // The swapped-in rows serve the next rebuild in place: it makes only the rows of records changed since.
    ++fBuild;
    for (record_row& slot : slots)
        slot.build = fBuild;
    fRecordRows = std::move(slots);
    {
        std::lock_guard<std::mutex> lock(fOffScreenMutex);
        fRowsArrangement = arrangement;
    }
    fList->LayoutItems(true);
    KeepShownTree(nullptr);
    fLastSwap = swap_way::whole;
    if (UIListItem* top = fList->ItemAt(topIndex)) fList->ScrollItemToTop(top);
    if (fScrollGroup->Window() != nullptr) fScrollGroup->Invalidate(false);
}

void DatabaseUI::CloseUpAfterRemoval(const std::vector<UIListItem*>& gone, row_tree* tree)
{
    // Every group above a removed row may have lost its first record, or its last: deepest first, a group
    // left empty goes and the others take their places among their siblings again, by the first record of
    // each, as a build would give them.
    std::unordered_map<UIListItem*, int> touched;
    for (const UIListItem* row : gone)
        for (UIListItem* above = row->parent; above != nullptr; above = above->parent)
        {
            if (touched.contains(above)) break;
            touched.emplace(above, above->level);
        }
    std::vector<std::pair<int, UIListItem*>> deepestFirst;
    deepestFirst.reserve(touched.size() + 1);
    for (const auto& [row, level] : touched)
        deepestFirst.emplace_back(level, row);
    std::sort(deepestFirst.begin(), deepestFirst.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    deepestFirst.emplace_back(-1, nullptr);
    std::vector<std::pair<const DatabaseRecord*, UIListItem*>> byFirst;
    for (const auto& [level, parent] : deepestFirst)
    {
        std::vector<UIListItem*>& below = tree->Change(parent);
        if (below.empty() && parent != nullptr)
        {
            std::vector<UIListItem*>& around = tree->Change(parent->parent);
            around.erase(std::find(around.begin(), around.end(), parent));
            tree->rows.erase(std::string(RowText(parent)));
            // The tree then holds exactly the rows the list will: it is kept for the next load.
            tree->children.erase(parent);
            continue;
        }
        byFirst.clear();
        for (UIListItem* child : below)
            byFirst.emplace_back(tree->FirstRecord(child), child);
        std::stable_sort(byFirst.begin(), byFirst.end(),
                         [this](const auto& a, const auto& b)
                         { return fRecords.ComesBefore(a.first, b.first); });
        for (size_t i = 0; i < byFirst.size(); ++i)
            below[i] = byFirst[i].second;
    }
}

bool DatabaseUI::PutInAddedRows(added_rows* added, uint64_t rowsArrangement)
{
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    if (rowsArrangement != added->rowsArrangement || fRecords.Arrangement() != added->arrangement)
    {
        // The rows shown or the records changed since these rows were made: the records hold the added ones,
        // and the list is built from them.
        added->rows.clear();
        BuildRows(false);
        fLastSwap = swap_way::whole;
        return true;
    }
    top_row top = TopRow();
    if (InsertAddedRows(added, top)) return true;
    row_tree tree;
    std::unordered_map<int32_t, const DatabaseGroupNode*> nodes;
    for (const DatabaseGroupNode* node : fDatabase->GroupNodes())
    {
        nodes.emplace(node->id, node);
        tree.nodes.emplace(node->path.View(), node);
    }
    // The records whose rows stay: the visible ones but those added. A row of any other went with its
    // record, whose address only its row still holds (a record added since may have taken it).
    std::vector<const DatabaseRecord*> staying;
    std::vector<UIListItem*> gone;
    if (added->removed)
    {
        std::vector<const DatabaseRecord*> fresh;
        fresh.reserve(added->rows.size());
        for (const std::unique_ptr<DatabaseRecordRow>& made : added->rows)
            fresh.push_back(RecordOf(made.get()));
        std::sort(fresh.begin(), fresh.end());
        staying.reserve(static_cast<size_t>(fRecords.VisibleRecords().CountItems()));
        for (const DatabaseRecord* record : fRecords.VisibleRecords())
            if (!std::binary_search(fresh.begin(), fresh.end(), record)) staying.push_back(record);
        std::sort(staying.begin(), staying.end());
    }
    // The tree as it is shown, which every row of it keeps but those of records removed since.
    for (UIListItem* row : fList->items)
    {
        if (added->removed && row->data != nullptr &&
            !std::binary_search(staying.begin(), staying.end(), RecordOf(row)))
        {
            gone.push_back(row);
            if (top.record == RecordOf(row)) top.record = nullptr;
            continue;
        }
        tree.Add(row, row->parent);
        if (IsGroupRow(row)) tree.rows.emplace(std::string(RowText(row)), row);
    }
    if (!gone.empty()) CloseUpAfterRemoval(gone, &tree);
    PString path;
    std::vector<DatabaseRecordRow*> rows;
    rows.reserve(added->rows.size());
    for (std::unique_ptr<DatabaseRecordRow>& made : added->rows)
    {
        DatabaseRecordRow* row = tree.Keep(std::move(made));
        rows.push_back(row);
        auto* record = static_cast<DatabaseRecord*>(row->data);
        tree.placing = record;
        // As a build places it (FillRows).
        UIListItem* parent = nullptr;
        if (record->browserNode > 0)
            if (const auto found = nodes.find(record->browserNode); found != nodes.end())
            {
                path.SetTo(found->second->path.String());
                parent = MakeGroupRows(path, &tree);
            }
        tree.Add(row, parent);
    }
    added->rows.clear();
    tree.placing = nullptr;
    std::vector<UIListItem*> dropped;
    // Under a browser state that opens or closes every group the whole list shows anew and is laid out
    // whole; else only the rows in view and those put in are placed, and the others move in the list's
    // table by the heights put in or taken out above them.
    const int32_t state = fDatabase->BrowserState();
    fList->autoLayout = false;
    const bool taken =
        state == 0 ? fList->SpliceRows(tree.Flatten(), &dropped) : fList->SetRows(tree.Flatten(), &dropped);
    fList->autoLayout = true;
    if (!taken)
    {
        // The record rows wait in the build again, in their order; the group rows made for them go.
        for (std::unique_ptr<UIListItem>& kept : tree.made)
            if (kept->data != nullptr)
                added->rows.emplace_back(static_cast<DatabaseRecordRow*>(kept.release()));
        return false;
    }
    tree.HandOver();
    tree.nodes.clear();
    KeepShownTree(&tree);
    // As a refresh makes every node anew under a browser state that opens or closes them all (the group
    // rows made now took it from their nodes).
    if (state != 0)
    {
        for (UIListItem* row : fList->items)
        {
            if (!IsGroupRow(row)) continue;
            row->expanded = state == 2;
            if (row->expandedVariable != nullptr) *row->expandedVariable = row->expanded ? 1 : 0;
        }
        for (UIListItem* row : fList->items)
            fList->UpdateSubtreeVisibility(row);
    }
    if (!gone.empty())
    {
        // Their slots are never found again (no record points at them), and their rows go below.
        std::sort(gone.begin(), gone.end());
        for (record_row& slot : fRecordRows)
            if (std::binary_search(gone.begin(), gone.end(), static_cast<UIListItem*>(slot.row)))
                slot = record_row{nullptr, nullptr, 0, 0, 0, 0, true, true};
    }
    for (UIListItem* row : dropped)
        delete row;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* record = static_cast<DatabaseRecord*>(rows[i]->data);
        record->browserTexts.rowSlot = static_cast<uint32_t>(fRecordRows.size());
        fRecordRows.push_back(record_row{record, rows[i], record->revision, added->displayKey,
                                         added->displayFlags[i], fBuild, false, true});
    }
    {
        std::lock_guard<std::mutex> waiting(fOffScreenMutex);
        fRowsArrangement = added->arrangement;
    }
    if (state != 0 && fList->Window() != nullptr) fList->LayoutItems(true);
    ScrollBackTo(top);
    fLastSwap = swap_way::walked;
    if (fScrollGroup->Window() != nullptr) fScrollGroup->Invalidate(false);
    return true;
}

// ---- lookups

UIListItem* DatabaseUI::RowOfRecord(const DatabaseRecord* record) const
{
    if (record == nullptr) return nullptr;
    for (UIListItem* row : fList->items)
        if (row->data == record) return row;
    return nullptr;
}

UIListItem* DatabaseUI::RowOfGroup(const char* groupPath) const
{
    if (groupPath == nullptr) return nullptr;
    for (UIListItem* row : fList->items)
        if (IsGroupRow(row) && RowText(row) == groupPath) return row;
    return nullptr;
}

bool DatabaseUI::InGroupOrBelow(const DatabaseRecord* record, const PString& path) const
{
    const char* group = fDatabase->GetRecordGroup(record);
    const std::string_view text = group != nullptr ? group : "";
    const std::string_view wanted = path.View();
    return text == wanted ||
           (text.size() > wanted.size() && text.starts_with(wanted) && text[wanted.size()] == '\\');
}

// ---- selection

void DatabaseUI::SelectRecord(DatabaseRecord* record, bool reveal)
{
    WindowLock window(fList->Window());
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    for (DatabaseRecord* each : fDatabase->Records())
        each->SetFlag(record_flag::kSelected, false);
    UIListItem* row = RowOfRecord(record);
    if (row == nullptr) return;
    record->SetFlag(record_flag::kSelected);
    fList->DeselectAll();
    row->Activate();
    fList->Publisher::Notify(list_mask::kSelected, fList->IndexOf(row));
    if (!reveal) return;
    for (UIListItem* ancestor = row->parent; ancestor != nullptr; ancestor = ancestor->parent)
        fList->SetExpanded(ancestor, true);
    fList->ScrollToItem(row);
}

void DatabaseUI::SelectRecordByName(const char* name, const char* groupPath)
{
    WindowLock window(fList->Window());
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    if (DatabaseRecord* record = fDatabase->FindRecord(name, groupPath)) SelectRecord(record, true);
}

int32_t DatabaseUI::SelectGroupRecords(const char* name, const char* groupPath)
{
    WindowLock window(fList->Window());
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    if (name != nullptr)
    {
        if (DatabaseRecord* record = fDatabase->FindRecord(name, groupPath)) SelectRecord(record, false);
        return fRecords.VisibleRecords().CountItems();
    }
    const PString path(groupPath != nullptr ? groupPath : "", -1);
    for (DatabaseRecord* record : fRecords.VisibleRecords())
    {
        if (!InGroupOrBelow(record, path)) continue;
        record->SetFlag(record_flag::kSelected);
        if (UIListItem* row = RowOfRecord(record))
        {
            row->Activate();
            fList->Publisher::Notify(list_mask::kSelected, fList->IndexOf(row));
        }
    }
    return fRecords.VisibleRecords().CountItems();
}

int32_t DatabaseUI::DeselectGroupRecords(const char* groupPath)
{
    WindowLock window(fList->Window());
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    const PString path(groupPath != nullptr ? groupPath : "", -1);
    for (DatabaseRecord* record : fRecords.VisibleRecords())
    {
        if (!InGroupOrBelow(record, path)) continue;
        record->SetFlag(record_flag::kSelected, false);
        if (UIListItem* row = RowOfRecord(record))
        {
            row->Deactivate();
            fList->Publisher::Notify(list_mask::kDeselected, fList->IndexOf(row));
        }
    }
    return fRecords.VisibleRecords().CountItems();
}

// ---- open groups

void DatabaseUI::ScrollToGroup(const char* groupPath)
{
    if (UIListItem* row = RowOfGroup(groupPath)) fList->ScrollToItem(row);
}

void DatabaseUI::ExpandGroup(const char* groupPath)
{
    if (groupPath == nullptr) return;
    WindowLock window(fList->Window());
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    DatabaseGroupNode* found = nullptr;
    for (DatabaseGroupNode* node : fDatabase->GroupNodes())
        if (node->path.View() == groupPath)
        {
            found = node;
            break;
        }
    if (found == nullptr || found->expanded) return;
    found->expanded = true;
    if (UIListItem* row = RowOfGroup(groupPath))
    {
        fList->SetExpanded(row, true);
        fList->ScrollToItem(row);
    }
}

void DatabaseUI::ExpandAll()
{
    WindowLock window(fList->Window());
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    fList->ExpandAll();
    for (DatabaseGroupNode* node : fDatabase->GroupNodes())
        node->expanded = true;
    // The expanded-group list is written from the nodes, so it now names every group.
    fDatabase->SaveBrowserState(nullptr);
}

void DatabaseUI::CollapseAll()
{
    WindowLock window(fList->Window());
    PAutoLock lock(fDatabase->GetLock());
    fRecords.Claim();
    fList->CollapseAll();
    for (DatabaseGroupNode* node : fDatabase->GroupNodes())
        node->expanded = false;
    fDatabase->SaveBrowserState(nullptr);
}

// ---- lookups by editor

DatabaseUI* DatabaseUI::OfContextTree(Database2* library, Context* from)
{
    if (library == nullptr) return nullptr;
    Context* root = from != nullptr ? from->GetRoot() : nullptr;
    DatabaseUI* found = nullptr;
    DatabaseUI* only = nullptr;
    int32_t count = 0;
    library->ForEachBrowserModel(
        [&](DatabaseBrowserModel* model)
        {
            ++count;
            auto* shown = dynamic_cast<DatabaseUI*>(model);
            if (shown == nullptr) return;
            only = shown;
            if (found == nullptr && root != nullptr && shown->target != nullptr &&
                shown->target->GetRoot() == root)
                found = shown;
        });
    if (found != nullptr) return found;
    return count == 1 ? only : nullptr;
}

void DatabaseUI::SelectedInContextTree(Database2* library, Context* from, TList<DatabaseRecord*>* out)
{
    if (library == nullptr || out == nullptr) return;
    DatabaseUI* model = OfContextTree(library, from);
    PAutoLock lock(library->GetLock());
    // The records' flags hold the selection of the browser that used the library last.
    if (model != nullptr) model->ClaimDatabase();
    library->GetSelectedRecords(out);
}

// ---- item events

void DatabaseUI::AddDragData(UIList*, UIListItem* row, PMessage* message)
{
    if (row == nullptr || message == nullptr || row->data == nullptr) return;
    message->AddPointer("databaseui", row->data);
}

void databaseui_item_hook_function(UIList* list, int code, int index)
{
    if (list == nullptr) return;
    if (auto* model = static_cast<DatabaseUI*>(list->GetUserData())) model->OnItemEvent(code, index);
}

void DatabaseUI::SendToTarget(PMessage* message)
{
    if (target == nullptr) return;
    if (PLooper* looper = target->OwnLooper())
        looper->PostMessage(message);
    else
        target->MessageReceived(message);
}

void DatabaseUI::OnItemEvent(int code, int index)
{
    // The panel hears of the event once the database is free again: its handler may well wait for a loader.
    PMessage message;
    bool send = false;
    {
        // A loader may be refreshing the records and group nodes this reads.
        WindowLock window(fList->Window());
        PAutoLock lock(fDatabase->GetLock());
        fRecords.Claim();
        send = HandleItemEvent(code, index, &message);
    }
    if (send) SendToTarget(&message);
}

bool DatabaseUI::HandleItemEvent(int code, int index, PMessage* message)
{
    UIListItem* row = fList->ItemAt(index);
    int selectedCount = 0;
    if (code != list_code::kExpansion)
    {
        for (UIListItem* each : fList->items)
            if (DatabaseRecord* record = RecordOf(each))
            {
                record->SetFlag(record_flag::kSelected, each->selected);
                if (each->selected) ++selectedCount;
            }
        if (code == list_code::kSelectedAgain) code = list_code::kSelected;
        if (code == list_code::kSelected && row != nullptr && IsGroupRow(row))
            code = list_code::kSecondaryClick;
    }
    switch (code)
    {
    case list_code::kDoubleClick:
    case list_code::kSelected:
        if (row == nullptr) return false;
        if (IsGroupRow(row))
        {
            if (code == list_code::kDoubleClick) StartRename(row);
            return false;
        }
        if (messageCode == 0 || RecordOf(row) == nullptr) return false;
        {
            message->what = messageCode;
            message->AddPointer("record", RecordOf(row));
            const bool invoked = code == list_code::kDoubleClick;
            if (options & kSelectedFieldOption) message->AddBool("selected", !invoked);
            message->AddBool("invoked", invoked);
        }
        return true;
    case list_code::kDeselected:
        if (selectedCount != 0 || messageCode == 0) return false;
        message->what = messageCode;
        return true;
    case list_code::kSecondaryClick:
        if (row == nullptr) return false;
        if (IsGroupRow(row))
        {
            SelectOrDeselectGroup(row);
            return false;
        }
        if (RecordOf(row) == nullptr) return false;
        PropertiesMessage(row, RecordOf(row), message);
        return true;
    case list_code::kExpansion:
        // By path, as KeepRowExpansion: another browser's use of the database may have made the nodes
        // again since these rows were built, under other ids.
        for (const UIListItem* each : fList->items)
        {
            if (!IsGroupRow(each) || each->groupId < 0) continue;
            const std::string_view path = RowText(each);
            for (DatabaseGroupNode* node : fDatabase->GroupNodes())
                if (node->path.View() == path) node->expanded = each->expanded;
        }
        // The rows of the groups that opened get what they waited for.
        if (HookShownRows() && fList->Window() != nullptr) fList->LayoutItems(true);
        return false;
    default:
        return false;
    }
}

void DatabaseUI::PropertiesMessage(UIListItem* row, DatabaseRecord* record, PMessage* message)
{
    message->what = kPropertiesCode;
    message->AddPointer("record", record);
    const PRect frame = row->RowElement()->GetFrame();
    const float windowWidth = fList->Window() != nullptr ? fList->Window()->GetBounds().Width() : 0;
    const float middle = frame.top + std::floor(frame.Height() / 2);
    const bool openLeft = frame.left > windowWidth - frame.right;
    message->AddBool("openleft", openLeft);
    message->AddPoint("pos", openLeft ? PPoint(frame.left, middle) : PPoint(frame.right, middle));
}

void DatabaseUI::SelectOrDeselectGroup(UIListItem* row)
{
    const int index = fList->IndexOf(row);
    UIListItem* first = nullptr;
    for (int i = index; i < fList->CountItems(); ++i)
        if (fList->ItemAt(i)->childCount == 0)
        {
            first = fList->ItemAt(i);
            break;
        }
    const bool select = first != nullptr && !first->selected;
    const uint32_t held =
        GetModifiers() & (key_modifier::kShift | key_modifier::kControl | key_modifier::kAlt);
    if (held == 0)
    {
        for (DatabaseRecord* record : fRecords.VisibleRecords())
            record->SetFlag(record_flag::kSelected, false);
        fList->DeselectAll();
    }
    const PString path(static_cast<const char*>(row->text), -1);
    if (select)
        SelectGroupRecords(nullptr, path.String());
    else
        DeselectGroupRecords(path.String());
}

void DatabaseUI::StartRename(UIListItem* row)
{
    const std::string_view path = RowText(row);
    for (std::string_view fixed : kFixedGroupNames)
        if (path == fixed) return;
    if (fRecords.GroupTemplate().View() != "{group}") return;
    UIElementWindow* window = fList->Window();
    if (window == nullptr) return;
    const size_t slash = path.rfind('\\');
    const std::string last(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const std::string oldPath(path);
    std::weak_ptr<bool> alive = fAlive;
    window->StartEditing(
        row->RowElement()->GetFrame(), last.c_str(), nullptr,
        [this, alive, oldPath](const PString& text, bool accepted)
        {
            if (alive.expired() || !accepted || text.IsEmpty()) return;
            {
                // The group nodes it renames are this browser's.
                PAutoLock lock(fDatabase->GetLock());
                fRecords.Claim();
                fDatabase->RenameGroup(oldPath.c_str(), text.String());
            }
            Refresh(nullptr, true);
            RegenerateList();
            const size_t at = oldPath.rfind('\\');
            const std::string renamed =
                (at == std::string::npos ? std::string() : oldPath.substr(0, at + 1)) + text.String();
            ScrollToGroup(renamed.c_str());
        },
        nullptr, false, fNormalFont, false, 1);
}
