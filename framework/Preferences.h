#pragma once

#include "framework/PString.h"
#include "framework/TList.h"

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

// Kinds of preference rows: what the value is and how the settings pages edit it.
namespace preference_kind
{
constexpr int32_t Switch = 0;               // int32, 0 or 1
constexpr int32_t IntegerRange = 1;         // int32 between minimum and maximum
constexpr int32_t IntegerChoice = 2;        // int32, one of the choice values
constexpr int32_t FloatRange = 3;           // float between minimum and maximum, shown with the format
constexpr int32_t BitSetChoice = 4;         // int32, the OR of the chosen values (one bit each)
constexpr int32_t IntegerRangeCallback = 5; // int32 range shown with the format, reported to the callback
constexpr int32_t Text = 6;                 // PString
constexpr int32_t ByteChoice = 7;           // int8, one of the choice values
} // namespace preference_kind

// One choice of a preference row: its text and the value it stands for.
struct PreferenceChoice
{
    PString text;
    int32_t value = 0;
};

// One user-editable option as the settings pages list it: which value it edits, under which group title and
// label, with its choices or range and its help text. The row only describes the option; the value lives in
// a variable that its owner's bound members persist. The settings window builds its controls from rows and
// keeps its per-control states in them.
class PreferenceCollectionItem
{
public:
    using Value = std::variant<std::monostate, int32_t*, int8_t*, float*, PString*>;

    PreferenceCollectionItem() = default;
    explicit PreferenceCollectionItem(const char* sectionName) : section(sectionName, -1) {}

    PString section; // group title the item is listed under; empty for an item placed by hand
    PString label;   // "nolabel": shown without a label
    int32_t kind = preference_kind::Switch;
    Value value;
    std::vector<PreferenceChoice> choices;
    double minimum = 0.0;
    double maximum = 0.0;
    PString format; // printf format of a range's shown value
    PString helpText;
    // Told the new value when the user changes it (integer range with callback, and rows given one).
    std::function<void(int32_t)> changed;
    std::vector<int32_t> controlStates;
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
