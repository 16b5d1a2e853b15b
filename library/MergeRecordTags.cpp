#include "library/MergeRecordTags.h"

#include "library/DatabaseRecord.h"
#include "library/TagList.h"

#include <string_view>

namespace
{
// The value of the item whose key is exactly key (no prefix match: "b" must not answer for "bass").
bool FindExactTag(const TagList& tags, const PString& key, PString* value)
{
    PString candidate;
    for (int i = 0; tags.GetItem(i, &candidate, value); ++i)
        if (tags.IsCaseSensitive() ? candidate == key : CompareNoCase(candidate.String(), key.String()) == 0)
            return true;
    return false;
}
} // namespace

void MergeRecordTags(const TList<DatabaseRecord*>& records, TagList* out)
{
    out->Parse("");
    if (records.CountItems() == 0) return;
    const DatabaseRecord* first = records.ItemAt(0);
    if (first == nullptr || !first->tags) return;
    // Start from the first record's items, so that bare keys and quoting come through as they are, then drop
    // what the others lack and mark what they disagree on.
    PString text;
    first->tags->WriteItems(&text);
    out->Parse(text.View());
    PString key, value, other;
    for (int item = 0; first->tags->GetItem(item, &key, &value); ++item)
    {
        bool shared = true, differ = false;
        for (int32_t i = 1; i < records.CountItems() && shared; ++i)
        {
            const DatabaseRecord* record = records.ItemAt(i);
            shared = record != nullptr && record->tags && FindExactTag(*record->tags, key, &other);
            if (shared && other != value) differ = true;
        }
        if (!shared)
            out->EditExact(key.String(), nullptr);
        else if (differ)
            out->EditExact(key.String(), "<multiple values>");
    }
}
