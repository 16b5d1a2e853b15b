#pragma once

#include "framework/PString.h"
#include "framework/TList.h"
#include "library/BrowserRecordTexts.h"
#include "library/BrowserTextKeys.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class Database2;
class DatabaseRecord;

// The records a database browser shows and how it arranges them: the group template that places each record
// under a group node, the sort template that orders the database's record table, and the search text and
// filter expression that choose the visible records. The rows built from them belong to the browser's list;
// this half is the part that background loaders also run, so it holds no element of the interface.
//
// Each record keeps the texts made from it (its group path, sort key, filter result and display text) until
// the record is marked changed or the template changes; ForgetTexts drops them all, for changes no record
// shows. Everything here runs under the database's lock (which the calls take themselves).
//
// Several browsers may show one database (one per editor of a process). What a browser arranges in the
// database's shared tables (group nodes, selected flags, the record table's order, the expanded groups) is
// laid out for the browser that used it last: the others keep their arrangement aside and lay it out again
// when they next use the tables (Claim), the table in the order they left it, so that what they had worked
// out (and the rows built from it) still stands. With one browser nothing is ever put aside.
class DatabaseBrowserRecords
{
public:
    explicit DatabaseBrowserRecords(Database2* database);
    ~DatabaseBrowserRecords();
    DatabaseBrowserRecords(const DatabaseBrowserRecords&) = delete;
    DatabaseBrowserRecords& operator=(const DatabaseBrowserRecords&) = delete;

    // Lays the database's shared tables out for this browser, first putting aside the arrangement of the
    // browser that used them last. Takes the database's lock; every call below that reads or writes the
    // tables claims them itself.
    void Claim() const;

    // Recomputes every record's group node from the group template (null keeps the current one). The open
    // groups are saved first so that rebuilt nodes come back open. With resort, sorts and filters again.
    void Refresh(const char* groupTemplate, bool resort);
    // Sorts the database's records by the template (null makes it empty); with rebuild, filters again.
    void SetSortTemplate(const char* sortTemplate, bool rebuild);
    // Rebuilds the visible records; a null text keeps the current one. Records the search or the filter
    // leaves out lose their selected flag, so a selection never holds a record the browser does not show.
    void Filter(const char* searchText, const char* filterExpression);

    const TList<DatabaseRecord*>& VisibleRecords() const { return fVisibleRecords; }

    // Changes whenever the group nodes, the order or the visible records are worked out anew or records are
    // put in among them: rows built from one arrangement show it for as long as it lasts.
    uint64_t Arrangement() const { return fArrangement; }
    // Puts the records appended to the database's table since the last full arrangement (Refresh with
    // resort) where that Refresh would: under their group nodes, into their places in the order, through the
    // search and the filter, and works out nothing anew for the others. Records removed since leave the
    // visible records (removedAny then tells), and under a browser state other than 0 every group node opens
    // or closes by it, as at a refresh. The visible added ones go into added, in the order of the visible
    // records. False, changing nothing, when the others may have been arranged differently since (another
    // browser's arrangement, a sort without the filter after it, paths rewritten under them): Refresh is
    // then needed.
    // removedShown, when given, gets the visible records removed since (addresses, never to be read) and
    // removedKnown tells whether it holds them all.
    bool ArrangeAppended(std::vector<DatabaseRecord*>* added, bool* removedAny,
                         std::vector<const DatabaseRecord*>* removedShown = nullptr,
                         bool* removedKnown = nullptr);
    // Whether a sorts before b in the order of the last arrangement; the caller holds the lock.
    static bool SortsBefore(const DatabaseRecord* a, const DatabaseRecord* b);
    // Whether a stands before b in the sorted table: by the order, and by their places where they sort
    // alike. Null stands after every record. The caller holds the lock.
    bool ComesBefore(const DatabaseRecord* a, const DatabaseRecord* b) const;
    // The n-th selected record among the visible ones, or null.
    DatabaseRecord* GetSelectedRecord(int32_t n) const;

    const PString& DisplayTemplate() const { return fDisplayTemplate; }
    void SetDisplayTemplate(const char* text);
    // The record through the display template. The caller holds the database's lock; the text stays valid
    // until the next call for the same record.
    const std::string& DisplayText(DatabaseRecord* record);
    // Whether the record's display text may take more than one line: the text itself where it is made and
    // current, else the template's own text, the record's name and, when the template shows it, its group
    // path (the fields a database computes are one-line texts of its own around the name). The caller holds
    // the lock.
    bool DisplayMayTakeMoreThanOneLine(DatabaseRecord* record);
    // What the display texts are made from besides the record's revision and flags, read without making
    // any: a text made under the same key, revision and read flags is current. The caller holds the lock.
    uint64_t DisplayKey();
    // The record's flags the display template reads.
    uint8_t DisplayFlags(const DatabaseRecord* record) const;
    // Every text is made again on next use: what the templates read changed in a way no record shows (a
    // reload).
    void ForgetTexts();
    // The same after a setting changed, except for the texts of a template that reads nothing but the
    // record's own group and name, or of any template over a database whose computed fields read only the
    // record: no setting changes those, and they stay until the record changes.
    void ForgetSettingTexts();
    const PString& GroupTemplate() const { return fGroupTemplate; }
    const PString& SortTemplate() const { return fSortTemplate; }
    const PString& FilterExpressionText() const { return fFilterExpression; }
    const PString& SearchText() const { return fSearchText; }

    // The text the sort compares for one record: the sort template expanded, the "Generators" and
    // "Generator Presets" groups pulled to the front, ordinals such as 7th made to sort below 11th, '\' read
    // as a blank, and letters folded to lower case.
    std::string SortKey(DatabaseRecord* record) const;

private:
    // What a browser keeps of its arrangement while another one uses the tables.
    struct KeptArrangement
    {
        bool kept = false;
        std::unordered_set<const DatabaseRecord*> selected;
        std::vector<std::string> openNodes;
        std::vector<std::string> expandedGroups;
        int32_t browserState = 0;
        // The table's order then, and the database's append count: a record numbered past it joined since,
        // whatever address it took.
        std::vector<DatabaseRecord*> order;
        uint64_t appends = 0;
        // The records' sort and group texts then, beside order, where the next browser makes its own under
        // another key (empty where it shares this browser's): this browser's texts stay worked out between
        // its turns. Each is checked as ever when used, so a record changed since makes its texts again.
        std::vector<browser_record_text> sortTexts;
        std::vector<browser_record_text> groupTexts;
    };
    // next: the browser that takes the tables.
    void PutAside(const DatabaseBrowserRecords* next) const;
    void LayOutAgain() const;
    // The records of the table that were there when the arrangement was put aside, by address.
    std::vector<const DatabaseRecord*> KeptPresent() const;
    // The texts put aside given back to the records still there.
    void TakeBackTexts(const std::vector<const DatabaseRecord*>& present) const;
    // The table back in the order it was put aside in, less the records removed since and with those
    // appended since at its end, as if no other browser had used it. False, changing nothing, when that
    // order is no longer sorted by this browser's keys.
    bool RestoreOrder(const std::vector<const DatabaseRecord*>& present) const;
    // Every record's group node from the group template (the nodes freed first), and the arrangement marked
    // new.
    void AssignGroupNodes() const;
    void MakeGroupNodes() const;
    void AssignGroupNode(DatabaseRecord* record) const;
    // The search and the filter for one record; one they leave out loses its selected flag.
    bool Shows(DatabaseRecord* record);
    void SortNow() const;
    // The record's text in one of its slots, made through the template when the slot is out of date.
    const std::string& CachedText(DatabaseRecord* record, browser_record_text browser_record_texts::*slot,
                                  uint64_t key, const PString& templ, bool evaluate) const;
    const std::string& CachedSortKey(DatabaseRecord* record) const;
    bool ReadsOnlyTheRecord(const PString& templ) const;
    // Renews every key when the database rewrote paths the records point at (once for all the browsers
    // that share it).
    void CheckPathsEpoch();
    // The shared key of the template for that text.
    BrowserTextKeys::Key ShareKey(BrowserTextKeys::text which, const PString& templ) const;

    Database2* fDatabase;
    TList<DatabaseRecord*> fVisibleRecords;
    PString fDisplayTemplate{"{name}"};
    PString fGroupTemplate{"{group}"};
    PString fSortTemplate{"{group}/{name}"};
    PString fFilterExpression;
    PString fSearchText;
    // Shared with the database's other browsers that use the same template (BrowserTextKeys).
    BrowserTextKeys::Key fDisplayKey;
    BrowserTextKeys::Key fFilterKey;
    BrowserTextKeys::Key fGroupKey;
    BrowserTextKeys::Key fSortKey;
    uint64_t fPathsEpoch = 0;
    mutable KeptArrangement fKept; // under the database's lock
    // The table as the group nodes, the sort and the filter last saw it: its length and the database's
    // removal and append counts. Records appended since then are those numbered past that append count.
    struct table_mark
    {
        int32_t count = -1;
        uint64_t removals = 0;
        uint64_t appends = 0;
        bool operator==(const table_mark&) const = default;
    };
    table_mark Mark() const;
    mutable table_mark fGroupedAt;
    mutable table_mark fSortedAt;
    table_mark fFilteredAt;
    // Sorts so far, and how many there had been at the last filtering: the visible records follow the table's
    // order only while no sort came after it.
    mutable uint64_t fSorts = 0;
    uint64_t fSortsAtFilter = 0;
    mutable uint64_t fArrangement = NewBrowserTextStamp();
};
