#pragma once

#include "framework/PString.h"
#include "framework/TObjectList.h"

// What a database asks of the list model that shows it in a browser. The model itself lives with the
// browser; the database owns it once it is attached and deletes it with itself.
class DatabaseBrowserModel
{
public:
    virtual ~DatabaseBrowserModel() = default;

    // A record was added, removed or changed: rebuild the rows with the current template.
    virtual void RefreshAfterChange() = 0;
    // Appends, as new strings, the group paths of the rows that are open groups (the script browser keeps its
    // open groups in its rows).
    virtual void CollectOpenGroupPaths(TObjectList<PString*>* out) = 0;
};
