#pragma once

#include "framework/PString.h"

#include <string>
#include <string_view>
#include <vector>

// The parsed form of one record line: its key=value items in line order. Every record carries one; keys a
// database does not read stay in it and are written back after the database's own keys.
//
// Keys compare without regard to case unless the list is made case-sensitive. Lookups by key take the first
// item whose key begins with the given key, and a stored user tag ('@' key) also answers its key without the
// '@'. A bare key has no value; an empty value is a value.
class TagList
{
public:
    TagList() = default;
    explicit TagList(std::string_view line);

    // Replaces the items by those of line (without its line break). A line longer than
    // library_format::kMaxRecordLineLength is refused: the list is left empty and the result is false.
    bool Parse(std::string_view line);
    bool Parse(const char* line) { return Parse(std::string_view(line != nullptr ? line : "")); }

    // Every item as key=value; or key; (each followed by a blank), so that parsing the text gives back the
    // same items.
    PString ToText() const;
    // ToText's items appended to out: all of them; only user tags ("{tags}"); all but hidden '_' keys and
    // the keys "name" and "group" ("{alltags}").
    void WriteItems(PString* out) const;
    void WriteUserTags(PString* out) const;
    void WriteShownTags(PString* out) const;

    int CountItems() const { return static_cast<int>(fItems.size()); }
    // Index of the first item whose key begins with key, or -1.
    int Find(const char* key) const;
    // The value of Find's item; empty when there is none or it is bare.
    PString Get(const char* key) const;
    // False when index is out of range; a bare key gives an empty value.
    bool GetItem(int index, PString* key, PString* value) const;
    bool IsBare(int index) const;

    // Sets the value of key's item when there is one (as Set with key as the new key), else appends an item;
    // a null or empty value appends a bare key. False when the edit would make the record's text too long.
    bool Add(const char* key, const char* value = nullptr);
    // Finds key's item, renames it to newKey and gives it value (a bare item becomes a valued one; an empty
    // value stays a value). Without such an item a non-empty value is added under newKey and an empty one
    // adds nothing. True when the list holds the item afterwards; false also for an edit refused because the
    // record's text would grow too long (the item then stays as it was).
    bool Set(const char* key, const char* newKey, const char* value);
    bool Set(const char* key, const char* value) { return Set(key, key, value); }
    // Removes Find's item; its former index, or -1.
    int Remove(const char* key);
    // Edits only items whose key is exactly key (no prefix match, no user-tag alias): with a value the first
    // such item takes it (appended when there is none) and any further ones go; with null all of them go.
    // False, nothing changed, when the record's text would grow too long.
    bool EditExact(const char* key, const char* value);
    void RemoveUserTags();

    bool IsCaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool caseSensitive) { fCaseSensitive = caseSensitive; }

private:
    struct Item
    {
        std::string key;
        std::string value;
        bool bare = true;
    };

    enum class Filter
    {
        All,
        UserTags,
        Shown
    };

    static void ParseInto(std::string_view line, std::vector<Item>* items);
    static void AppendItem(const Item& item, std::string* out);
    static std::string EncodeValue(std::string_view value);
    static bool ParsesBackTo(const std::string& written, std::string_view value);
    void Write(PString* out, Filter filter) const;
    // Bytes the stored text would take after an edit that changes the text by delta bytes.
    bool Fits(long delta) const;

    std::vector<Item> fItems;
    size_t fTextBytes = 0; // keys and values, as the compacted stored text holds them
    bool fCaseSensitive = false;
};
