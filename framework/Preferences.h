#pragma once

#include "framework/PString.h"
#include "framework/TList.h"

// One user-editable option as the settings pages list it. The item only describes the option; the value
// lives in a variable that its owner's bound members persist. The settings-window code gives the item its
// further fields and its row builder; the section is what collections search by.
class PreferenceCollectionItem
{
public:
    PreferenceCollectionItem() = default;
    explicit PreferenceCollectionItem(const char* sectionName) : section(sectionName, -1) {}

    PString section; // heading the item is listed under; empty for an item placed by hand
};

// The items of one owner in the order they registered. The collection never owns its items.
class PreferenceCollection
{
public:
    void AddItem(PreferenceCollectionItem* item)
    {
        if (item != nullptr) fItems.AddItem(item);
    }
    bool RemoveItem(PreferenceCollectionItem* item) { return fItems.RemoveItem(item); }
    int CountItems() const { return fItems.CountItems(); }

    // The n-th item (from 0, in registration order) whose section equals name exactly (case-sensitive; null
    // is the empty text); null when there are fewer. Pages call it with n = 0, 1, 2, … until it gives null.
    PreferenceCollectionItem* ItemAt(int n, const char* name) const;

private:
    TList<PreferenceCollectionItem*> fItems;
};
