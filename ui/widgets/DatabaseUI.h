#pragma once

#include "framework/PString.h"
#include "framework/TList.h"
#include "library/DatabaseBrowserModel.h"
#include "library/DatabaseBrowserRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Context;
class Database2;
struct DatabaseGroupNode;
class DatabaseRecord;
class DatabaseRecordRow;
class PFont;
class PMessage;
class UIList;
class UIListItem;
class UIScrollGroup;
class UIStringItem;
class UIWindowBase;

// The list model behind a database browser: the records of one database as a tree of group rows and record
// rows in the toolkit's list, inside a scroll group the browser panel places in its layout.
//
// The record half (group nodes, sort, search, filter) is DatabaseBrowserRecords; this half makes the rows,
// keeps the selection in the records' selected flags and the open groups in the database's group nodes, so
// both survive every rebuild, and reports clicks to the panel as messages.
//
// A record's row works out its texts when it is first drawn or measured (DatabaseRecordRow), so a build makes
// rows without expanding the display template. A rebuild in place keeps the row of every record unchanged
// since the row was made (its picture holder with it), having its texts made anew when the template or what
// it reads changed, so that a search, a filter or a regrouping makes only the rows it has not made before;
// rows the rebuild leaves out are kept aside for the next one. The rows swapped in from an off-screen build
// serve the next rebuild in place alike. A loader that appended records has only their rows made, and the
// swap puts them in among the rows shown where a rebuild would place them, taking out the rows of records
// removed since; the list then places only the rows in view and those put in. Another editor's browser
// using the library between the load and the swap leaves this arrangement standing (the records lay the
// table out again as this browser left it), so each browser takes its own incremental path.
//
// Threads: everything runs on the window thread except the off-screen build, which a background loader runs
// (BuildFromLoader, then ImportAllItemsFromList on the window's thread to swap the rows in). Refreshing,
// filtering, building and the selection hold the database's lock; the visible list changes only under the
// window's lock. Lock order: window, then database, so a caller must not hold the database's lock when it
// asks for a rebuild in place or a swap. Each browser of the database (one per editor) has its own model on
// its own window's thread: a change told from another thread is posted there (RefreshElsewhere), so that no
// thread waits for another editor's window.
class DatabaseUI : public DatabaseBrowserModel
{
public:
    explicit DatabaseUI(Database2* database);
    ~DatabaseUI() override;
    DatabaseUI(const DatabaseUI&) = delete;
    DatabaseUI& operator=(const DatabaseUI&) = delete;

    // ---- DatabaseBrowserModel
    void RefreshAfterChange() override;
    void RefreshAfterRecordChange() override;
    void RefreshFromLoader() override;
    void CollectOpenGroupPaths(TObjectList<PString*>* out) override;
    // Posted to the list's window (its home window while the list is in none) when asked from another
    // thread than that window's.
    bool RefreshElsewhere(BrowserRefresh what) override;

    // ---- the records
    void Refresh(const char* groupTemplate, bool resort);
    void SetSortTemplate(const char* sortTemplate, bool rebuild);
    void Filter(const char* searchText, const char* filterExpression);
    void SetDisplayTemplate(const char* text) { fRecords.SetDisplayTemplate(text); }
    // Claims the database's shared tables for this browser (DatabaseBrowserRecords::Claim) first, so that the
    // caller reads this browser's selection in the records' flags.
    DatabaseBrowserRecords& Records()
    {
        fRecords.Claim();
        return fRecords;
    }
    void ClaimDatabase() const { fRecords.Claim(); }

    // ---- the rows
    // Rebuilds the visible list's rows from the visible records, keeping the row at the top in view; nothing
    // when the window refuses its lock.
    void RegenerateList();
    // Builds the rows into a list of their own, away from any window (a loader thread may call it).
    void RegenerateListOffScreen();
    // The loader's half of RefreshFromLoader, for the window's thread to swap in. When the rows shown are
    // those of the records as they last stood, only the records added since are placed and only their rows
    // are made (those of records removed since go with the swap); otherwise the records are refreshed and
    // every row is built off screen.
    void BuildFromLoader();
    // Moves the rows of the off-screen build into the visible list, or puts the rows made for added records
    // in among the rows shown, taking out those of removed ones and keeping every other row and the row at
    // the top; nothing without either. When
    // the window refuses its lock (another thread is taking it apart) the build stays, whole, for a later
    // swap or until the model goes; so does the visible list. A rebuild in place drops a build still
    // waiting: it is older.
    void ImportAllItemsFromList();
    // A loader's build, of every row or of the added records' rows, waits for its swap.
    bool HasOffScreenList();
    // How the last swap put a loader's rows in: in place by their indices, among the rows by a walk over
    // the list, or every row anew.
    enum class swap_way : uint8_t
    {
        none,
        inPlace,
        walked,
        whole,
    };
    swap_way LastSwap() const { return fLastSwap; }

    // ---- selection and open groups
    void SelectRecord(DatabaseRecord* record, bool reveal);
    void SelectRecordByName(const char* name, const char* groupPath);
    // With a name: selects that record (without reveal). Without: every visible record of the group and its
    // sub-groups. Both return the number of visible records.
    int32_t SelectGroupRecords(const char* name, const char* groupPath);
    int32_t DeselectGroupRecords(const char* groupPath);
    DatabaseRecord* GetSelectedRecord(int32_t n) const { return fRecords.GetSelectedRecord(n); }
    void ScrollToGroup(const char* groupPath);
    void ExpandGroup(const char* groupPath);
    void ExpandAll();
    void CollapseAll();

    // The row of the record, or of the group path; null when it has none.
    UIListItem* RowOfRecord(const DatabaseRecord* record) const;
    UIListItem* RowOfGroup(const char* groupPath) const;

    // The model of library whose browser lies in from's context tree (each editor has its own); the only
    // model when the library has one and the tree shows none; else null.
    static DatabaseUI* OfContextTree(Database2* library, Context* from);
    // The records selected in that model's browser, in the library's order: the selection of from's editor.
    static void SelectedInContextTree(Database2* library, Context* from, TList<DatabaseRecord*>* out);

    // The list's drag data: the dragged row's record as "databaseui".
    static void AddDragData(UIList* list, UIListItem* row, PMessage* message);

    UIList* List() const { return fList; }
    UIScrollGroup* ScrollGroup() const { return fScrollGroup; }
    Database2* GetDatabase() const { return fDatabase; }
    // The window whose thread the browser runs on while its list is in no window (its page not shown): the
    // editor's, which outlives the browser and its model. Null: none.
    void SetHomeWindow(UIWindowBase* window) { fHomeWindow.store(window, std::memory_order_release); }
    UIWindowBase* HomeWindow() const { return fHomeWindow.load(std::memory_order_acquire); }
    // The list's window, else the home window; any thread.
    UIWindowBase* ThreadWindow() const;
    // Expires when the model goes: work posted for it later finds out.
    std::weak_ptr<bool> AliveToken() const { return fAlive; }

    // The panel has placed the scroll group in its layout: the model deletes it with itself while this is
    // set. The plug-in's shutdown clears it before the editor deletes its element tree.
    void SetAttached(bool attached);
    bool Attached() const { return fAttached; }

    static constexpr uint8_t kSelectedFieldOption = 0x02;
    static constexpr uint32_t kPropertiesCode = 0x50726F70; // 'Prop'
    static constexpr uint32_t kListFlags = 0x606;
    static constexpr uint32_t kRightTextColour = 0xFFAAAAAA;

    uint8_t options = kSelectedFieldOption;
    // The "what" of the messages to the target; 0 sends none.
    uint32_t messageCode = 0;
    Context* target = nullptr;
    // Called for every record row once: in a build in place when the row is first shown (its groups open),
    // after it joined the list; off screen before it joins it.
    std::function<void(UIStringItem*, DatabaseRecord*)> itemHook;

    // The list's item callback.
    friend void databaseui_item_hook_function(UIList* list, int code, int index);
    friend class DatabaseRecordRow;

private:
    // The group nodes take the open state the rows show now: the list closes sub-groups (Ctrl on a group's
    // box, "Collapse All" of the list itself) without telling its model, and a refresh rebuilds the rows
    // from the nodes.
    void KeepRowExpansion();
    void BuildRows(bool offScreen);
    // The rows of one build, which owns the rows it makes until a list takes them.
    struct row_tree;
    struct record_row;
    // With reuse (the visible list only), the rows of records unchanged since are taken from the last
    // build; without, each row's slot goes into madeSlots for the swap. False, changing nothing, when the
    // list refused the rows (its window is going).
    bool FillRows(UIList* target, bool reuse, std::vector<record_row>* madeSlots);
    // With hook, the item hook has the row before it joins a list. Its texts wait until it is drawn.
    std::unique_ptr<DatabaseRecordRow> MakeRecordRow(DatabaseRecord* record, bool hook);
    // The record through the display template, for its row; false when the record was deleted since the
    // database's removal count was removals. Any thread; takes the database's lock.
    bool DisplayTextOf(DatabaseRecord* record, uint64_t removals, std::string* out);
    // Whether that text may take more than one line, told without making it where it is not made yet.
    bool DisplayMayBeTaller(DatabaseRecord* record, uint64_t removals);
    // The item hook for the rows of this build that are shown and have not had it (rows under closed
    // groups wait until their group opens); true when it ran for any.
    bool HookShownRows();
    UIListItem* MakeGroupRows(const PString& path, row_tree* tree);
    // Deletes the rows kept aside (none is in the list).
    void DeleteSpareRows();
    // BuildFromLoader's path for records appended and removed since the last arrangement; false when it
    // does not apply.
    bool BuildAddedRows();
    struct added_rows;
    // The swap of BuildAddedRows's rows, the window's lock held; a rebuild in place when the rows shown or
    // the records have changed since they were made. False, keeping the build, when the list refuses them.
    bool PutInAddedRows(added_rows* added, uint64_t rowsArrangement);
    // fShown taken anew for the rows the list now holds: from built, the tree a build just gave the list,
    // or else from the list.
    void KeepShownTree(row_tree* built);
    // Takes the rows of removed records (gone, left out of the tree already) out of the groups above them:
    // empty groups go, the others stand where their first records now place them.
    void CloseUpAfterRemoval(const std::vector<UIListItem*>& gone, row_tree* tree);
    // The row at the top of the view, for keeping it there: its record, else its group path, and its index.
    struct top_row
    {
        const DatabaseRecord* record = nullptr;
        PString path;
        int index = 0;
        UIListItem* row = nullptr;
    };
    top_row TopRow();
    void ScrollBackTo(const top_row& top);
    // PutInAddedRows's way when the rows shown are those of fShown: the rows of removed records taken out of
    // that tree (with the groups they empty) and the added rows placed in it, then the list changed by the
    // indices of the rows that leave, of those put in and of the subtrees of groups that move among their
    // siblings, with no walk over the list. False, changing nothing, when it does not apply (a group row
    // the browser state opens or closes, removed records not known by address).
    bool InsertAddedRows(added_rows* added, const top_row& top);
    // The slots of fShown's record rows by record, once.
    void MakeShownSlots();
    void AddGeneratorControls(UIStringItem* row);
    void SendToTarget(PMessage* message);
    void OnItemEvent(int code, int index);
    // The event's effect; true when it leaves a message for the panel.
    bool HandleItemEvent(int code, int index, PMessage* message);
    void StartRename(UIListItem* row);
    void PropertiesMessage(UIListItem* row, DatabaseRecord* record, PMessage* message);
    void SelectOrDeselectGroup(UIListItem* row);
    // Visible records whose database group is the path or lies below it.
    bool InGroupOrBelow(const DatabaseRecord* record, const PString& path) const;

    Database2* fDatabase;
    DatabaseBrowserRecords fRecords;
    UIList* fList = nullptr;
    // The swap takes the finished list under this lock alone, never the database's: a loader may call it
    // while it still holds the database, and the window thread takes the two the other way round.
    std::mutex fOffScreenMutex;
    // A finished build waiting for its swap, and one whose swap the window refused (it is going): either is
    // freed with the model if no swap takes it.
    // The record rows of the last build in place (or of the swapped-in one) and the rows kept aside, each
    // with its record, the record's revision when the row was made and the display key and read flags its
    // texts are made under; a record finds its slot through its browser texts and the slot's record confirms
    // it. A deleted record's slot is never found again: its row goes when the rows kept aside outnumber the
    // records.
    struct record_row
    {
        DatabaseRecord* record = nullptr;
        DatabaseRecordRow* row = nullptr;
        uint64_t revision = 0;
        uint64_t displayKey = 0;
        uint8_t displayFlags = 0;
        uint32_t build = 0;
        bool spare = false;
        bool hooked = false;
    };
    std::unique_ptr<UIList> fOffScreenList; // guarded by fOffScreenMutex
    // The slots of the off-screen build's rows, which become fRecordRows with its swap.
    std::vector<record_row> fOffScreenSlots; // guarded by fOffScreenMutex
    // The records' arrangement (DatabaseBrowserRecords::Arrangement) that the off-screen build and the rows
    // of the visible list show; 0 when the list's rows show none as a whole.
    uint64_t fOffScreenArrangement = 0; // guarded by fOffScreenMutex
    uint64_t fRowsArrangement = 0;      // guarded by fOffScreenMutex
    // The rows a loader made for the records it added, waiting to be put in among the rows shown: made
    // against the rows of one arrangement, they serve only while the list shows it. Builders take the
    // database's lock before fOffScreenMutex, so nothing else is built while a builder holds the database.
    struct added_rows
    {
        // Records were removed since the rows shown were made: their rows go with the swap. gone: the
        // visible ones by address (never to be read), when goneKnown.
        bool removed = false;
        bool goneKnown = false;
        std::vector<const DatabaseRecord*> gone;
        uint64_t rowsArrangement = 0;
        uint64_t arrangement = 0;
        uint64_t displayKey = 0;
        // In the order of the visible records, each with the flags its texts read.
        std::vector<std::unique_ptr<DatabaseRecordRow>> rows;
        std::vector<uint8_t> displayFlags;
    };
    std::unique_ptr<added_rows> fAddedRows; // guarded by fOffScreenMutex
    UIScrollGroup* fScrollGroup = nullptr;
    std::vector<record_row> fRecordRows;
    // The tree of the list's rows as it holds them while the list's rows version stays the one it was taken
    // at: each group row's children in order, the group rows by path and the rows in each group's subtree.
    // A load's rows are placed in it and put in by their indices, without a walk over every row.
    struct shown_tree;
    // Frees it where it is whole (the model's own file).
    struct shown_tree_free
    {
        void operator()(shown_tree* tree) const;
    };
    std::unique_ptr<shown_tree, shown_tree_free> fShown;
    uint32_t fBuild = 0;
    swap_way fLastSwap = swap_way::none;
    bool fAttached = false;
    // Once the panel has taken the scroll group, its element tree owns it unless the model is attached.
    bool fHandedOver = false;
    PFont* fNormalFont = nullptr;
    PFont* fBoldFont = nullptr;
    std::atomic<UIWindowBase*> fHomeWindow{nullptr};
    // Cleared when the model goes, for the in-place editor's answer that may come later.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};

void databaseui_item_hook_function(UIList* list, int code, int index);
