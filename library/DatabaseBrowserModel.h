#pragma once

#include "framework/PString.h"
#include "framework/TObjectList.h"

#include <cstdint>

// Which of a model's refreshes the database asks for: RefreshAfterChange, RefreshAfterRecordChange or
// RefreshFromLoader.
enum class BrowserRefresh : uint8_t
{
    Change,
    RecordChange,
    Loader,
};

// What a database asks of the list model that shows it in a browser. The model itself lives with the
// browser; the database owns it once it is attached and deletes it with itself. Every browser has a model of
// its own (two editors of one process show the same database side by side), and the database tells each.
class DatabaseBrowserModel
{
public:
    virtual ~DatabaseBrowserModel() = default;

    // A record was added, removed or changed: rebuild the rows with the current template.
    virtual void RefreshAfterChange() = 0;
    // One record was marked changed (its revision is new) and nothing else: what the model worked out from
    // the other records still holds.
    virtual void RefreshAfterRecordChange() { RefreshAfterChange(); }
    // The same from a loader thread that added records: the rows are built away from the window, which then
    // only waits for them to be swapped in. A model without such a build rebuilds as above.
    virtual void RefreshFromLoader() { RefreshAfterChange(); }
    // Appends, as new strings, the group paths of the rows that are open groups (the script browser keeps its
    // open groups in its rows).
    virtual void CollectOpenGroupPaths(TObjectList<PString*>* out) = 0;
    // Asked only while the database has several models, each on the thread of its own window: a model asked
    // from another thread takes the refresh there (it runs later) and answers true; false runs it now.
    virtual bool RefreshElsewhere(BrowserRefresh) { return false; }
};
