#pragma once

#include "framework/PString.h"
#include "framework/TList.h"

#include <string>

class Database2;
class DatabaseRecord;

// The records a database browser shows and how it arranges them: the group template that places each record
// under a group node, the sort template that orders the database's record table, and the search text and
// filter expression that choose the visible records. The rows built from them belong to the browser's list;
// this half is the part that background loaders also run, so it holds no element of the interface.
class DatabaseBrowserRecords
{
public:
    explicit DatabaseBrowserRecords(Database2* database);

    // Recomputes every record's group node from the group template (null keeps the current one). The open
    // groups are saved first so that rebuilt nodes come back open. With resort, sorts and filters again.
    void Refresh(const char* groupTemplate, bool resort);
    // Sorts the database's records by the template (null makes it empty); with rebuild, filters again.
    void SetSortTemplate(const char* sortTemplate, bool rebuild);
    // Rebuilds the visible records; a null text keeps the current one. Records the search or the filter
    // leaves out lose their selected flag, so a selection never holds a record the browser does not show.
    void Filter(const char* searchText, const char* filterExpression);

    const TList<DatabaseRecord*>& VisibleRecords() const { return fVisibleRecords; }
    // The n-th selected record among the visible ones, or null.
    DatabaseRecord* GetSelectedRecord(int32_t n) const;

    const PString& DisplayTemplate() const { return fDisplayTemplate; }
    void SetDisplayTemplate(const char* text) { fDisplayTemplate.SetTo(text != nullptr ? text : ""); }
    const PString& GroupTemplate() const { return fGroupTemplate; }
    const PString& SortTemplate() const { return fSortTemplate; }
    const PString& FilterExpressionText() const { return fFilterExpression; }
    const PString& SearchText() const { return fSearchText; }

    // The text the sort compares for one record: the sort template expanded, the "Generators" and
    // "Generator Presets" groups pulled to the front, ordinals such as 7th made to sort below 11th, '\' read
    // as a blank, and letters folded to lower case.
    std::string SortKey(DatabaseRecord* record);

private:
    void SortNow();

    Database2* fDatabase;
    TList<DatabaseRecord*> fVisibleRecords;
    PString fDisplayTemplate{"{name}"};
    PString fGroupTemplate{"{group}"};
    PString fSortTemplate{"{group}/{name}"};
    PString fFilterExpression;
    PString fSearchText;
};
