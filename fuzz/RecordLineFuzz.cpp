// Any bytes as a record line and as the text of a library file. The tag list must read back what it writes
// (same keys, in order, and a second writing equal to the first), and the typed lookups must stay inside the
// bytes they were given.
#include "library/PropertyList.h"
#include "library/TagList.h"
#include "library/ValidateTag.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

std::vector<std::string> Keys(const TagList& tags)
{
    std::vector<std::string> keys;
    PString key;
    for (int i = 0; i < tags.CountItems(); ++i)
    {
        tags.GetItem(i, &key, nullptr);
        // An item of neither key nor value (a stray character) is not written.
        if (!key.IsEmpty() || !tags.IsBare(i)) keys.emplace_back(key.View());
    }
    return keys;
}

void CheckTagList(std::string_view line)
{
    TagList tags;
    if (!tags.Parse(line)) return;
    const PString first = tags.ToText();
    TagList again;
    if (!again.Parse(first.View())) return; // quoting may push a line just past the limit
    if (Keys(again) != Keys(tags)) std::abort();
    const PString second = again.ToText();
    TagList third;
    if (!third.Parse(second.View())) std::abort();
    if (third.ToText() != second) std::abort();
    for (const char* key : {"name", "group", "@fav", "_x", ""})
    {
        tags.Get(key);
        tags.Set(key, "renamed", "v;\"\\");
    }
    tags.RemoveUserTags();
    PString shown;
    tags.WriteShownTags(&shown);
}

void CheckPropertyList(const char* begin, size_t size)
{
    // A copy of exactly the input: the reader must not look past it.
    std::vector<char> bytes(begin, begin + size);
    const char* start = bytes.empty() ? nullptr : bytes.data();
    PropertyList reader(start, start + bytes.size());
    PropertyList line;
    for (int lines = 0; !reader.AtEnd() && lines < 64; ++lines)
    {
        line.SetToLine(&reader, lines % 2 == 0);
        PString text;
        int32_t value = 0;
        for (const char* key : {"name", "notes", "n", "a", "group2"})
        {
            line.FindKey(key);
            line.GetString(key, &text);
            for (int index = 0; index < 4; ++index)
            {
                line.GetListString(key, &text, index);
                line.GetInt32(key, &value, index);
            }
        }
        line.AddInt32("notes", 7);
        line.AddString("n", "Zo\xC3\xAB");
        if (reader.NextLine() < 0) break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    CheckTagList(std::string_view(text, size));
    CheckPropertyList(text, size);
    const std::string tag(text, size);
    ValidateTag(tag.c_str());
    return 0;
}
