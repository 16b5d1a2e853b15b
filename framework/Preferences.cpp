/*
 * Looks up an item by section, counting n down at each match: n = 1 passes over one match and
 * returns the next.
 */
#include "framework/Preferences.h"

PreferenceCollectionItem* PreferenceCollection::ItemAt(int n, const char* name) const
{
    if (n < 0) return nullptr;
    const PString wanted(name, -1);
    for (PreferenceCollectionItem* item : fItems)
    {
        if (item->section != wanted) continue;
        if (n-- == 0) return item;
    }
    return nullptr;
}
