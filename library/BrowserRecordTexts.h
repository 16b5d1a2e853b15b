#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// What a browser worked out from one record through its templates, kept with the record: a rebuilt list, a
// typed search character or a new grouping then expands only what changed. Each text holds the key it was
// made under: the browser's key for that template (renewed whenever the template, or anything outside the
// record that templates read, changes), with the record's revision and flags once it was made. Flags count
// since reading a stored payload changes them and a template may show them ({flags}); the selected flag
// counts only then.
struct browser_record_text
{
    uint64_t key = 0;
    uint64_t revision = 0;
    uint8_t flags = 0;
    // Renewed each time the text may have changed (its record did, or it came out differently).
    uint64_t made = 0;
    std::string text;
};

// The filter's text first: a search reads it for every record, next to the record's flags and revision.
struct browser_record_texts
{
    browser_record_text filter;
    browser_record_text display;
    browser_record_text group;
    browser_record_text sort;
    // Where the browser's list keeps the record's row (its own bookkeeping, checked before use).
    uint32_t rowSlot = UINT32_MAX;
};

// Revisions and template keys come from one counter: a record made where a deleted one lay, or a second
// browser over the same records, never takes texts that were made for another.
inline uint64_t NewBrowserTextStamp()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
