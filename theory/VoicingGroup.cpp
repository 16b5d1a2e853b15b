/*
 * Parses, writes and edits one group of a voicing text, the entry list for chords of one size.
 * ReadVoicingGroup cuts the group at ';' and hands each field to ReadGroupOffsets, and
 * WriteVoicingGroup turns the fields back into text. SetVoicingGroup runs the reader first, purely
 * as a check, and touches the stored text after it passes. Finding and replacing variants in the
 * whole text is left to the functions of theory/Voicing.h.
 */
#include "theory/VoicingGroup.h"

#include "theory/Voicing.h"

#include <string>

namespace
{

// An index here is also the index into kVoicingExtensions, hasExtension and extensions, so the
// four must keep one order.
constexpr std::array<std::string_view, 4> kGroupExtensionPrefixes = {"+7:", "+9:", "+11:", "+13:"};
// Header bytes and offsets must fit the 64-byte table with its terminator.
constexpr int kGroupTableRoom = kVoicingTableSize - 1;

// A field's offsets; false for anything but integers within range separated by single commas.
bool ReadGroupOffsets(std::string_view field, std::vector<int>* offsets)
{
    offsets->clear();
    if (field.empty()) return true;
    size_t i = 0;
    while (true)
    {
        const bool negative = i < field.size() && field[i] == '-';
        if (negative) ++i;
        const size_t digits = i;
        int value = 0;
        // Stopping after three digits keeps value at 999 at most, so long input cannot overflow
        // it; "1000" is read as 100 and refused by the range check.
        while (i < field.size() && field[i] >= '0' && field[i] <= '9' && i - digits < 3)
            value = value * 10 + (field[i++] - '0');
        const size_t length = i - digits;
        if (length == 0 || (length > 1 && field[digits] == '0') || (negative && value == 0)) return false;
        if (value > kMaxVoicingOffset) return false;
        offsets->push_back(negative ? -value : value);
        if (i == field.size()) return true;
        // A comma must be followed by another number: "0," fails here, "0,,1" on the next pass for
        // want of digits.
        if (field[i] != ',' || i + 1 == field.size()) return false;
        ++i;
    }
}

void AppendGroupOffsets(std::string& text, const std::vector<int>& offsets)
{
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        if (i > 0) text += ',';
        text += std::to_string(offsets[i]);
    }
}

} // namespace

bool ReadVoicingGroup(std::string_view group, VoicingGroupFields* out)
{
    // An empty text is the missing group, not a group of one left-out tone.
    if (group.empty()) return false;
    VoicingGroupFields fields;
    int tableBytes = 0;
    size_t start = 0;
    int lastExtension = -1;
    while (true)
    {
        const size_t end = std::min(group.find(';', start), group.size());
        std::string_view field = group.substr(start, end - start);
        int extension = -1;
        for (size_t e = 0; e < kGroupExtensionPrefixes.size(); ++e)
            if (field.starts_with(kGroupExtensionPrefixes[e]))
            {
                extension = static_cast<int>(e);
                field.remove_prefix(kGroupExtensionPrefixes[e].size());
            }
        std::vector<int> offsets;
        if (!ReadGroupOffsets(field, &offsets)) return false;
        // One header byte plus one per offset: "0;-1,0;0;+9:1" takes 2 + 3 + 2 + 2 = 9 bytes.
        tableBytes += 1 + static_cast<int>(offsets.size());
        if (extension < 0)
        {
            // Chord tones come first: a tone after an extension would shift every later tone.
            if (lastExtension >= 0 || fields.tones.size() >= kMaxVoicingTones) return false;
            fields.tones.push_back(std::move(offsets));
        }
        else
        {
            // A repeated extension is refused, but the order is free: "0;+9:1;+7:0" is read, and
            // WriteVoicingGroup puts +7 first.
            if (fields.hasExtension[static_cast<size_t>(extension)]) return false;
            lastExtension = extension;
            fields.hasExtension[static_cast<size_t>(extension)] = true;
            fields.extensions[static_cast<size_t>(extension)] = std::move(offsets);
        }
        if (tableBytes > kGroupTableRoom) return false;
        // The loop ends after a field has been handled, so the ';' that closes "0;" still yields a
        // second, left-out tone.
        if (end == group.size()) break;
        start = end + 1;
    }
    if (fields.tones.empty()) return false;
    if (out != nullptr) *out = std::move(fields);
    return true;
}

PString WriteVoicingGroup(const VoicingGroupFields& fields)
{
    std::string text;
    for (size_t t = 0; t < fields.tones.size(); ++t)
    {
        if (t > 0) text += ';';
        AppendGroupOffsets(text, fields.tones[t]);
    }
    for (size_t e = 0; e < kGroupExtensionPrefixes.size(); ++e)
    {
        if (!fields.hasExtension[e]) continue;
        text += ';';
        text += kGroupExtensionPrefixes[e];
        AppendGroupOffsets(text, fields.extensions[e]);
    }
    return PString(text.c_str(), static_cast<int>(text.size()));
}

PString GetVoicingGroup(const PString& text, int size)
{
    return GetVoicingVariant(text, size);
}

bool SetVoicingGroup(PString& text, const PString& group)
{
    if (!ReadVoicingGroup(group.View(), nullptr)) return false;
    // Extensions do not count towards the size: "0;0;0;+9:1" has three ';' and one '+', so 3 + 1 -
    // 1 = 3.
    const int size = CountVoicingNotes(group);
    if (!GetVoicingVariant(text, size).IsEmpty())
    {
        ReplaceVoicingVariant(text, group);
        return true;
    }
    // Appending keeps the rest of the text as it stands, quoted groups and all.
    const std::string_view current = text.View();
    std::string joined(current);
    // A separator is added unless the text already ends in one: "X@0;0;0" gains a '$', "X@" does
    // not.
    if (!joined.empty() && joined.back() != '@' && joined.back() != '$') joined += '$';
    joined += group.View();
    text = PString(joined.c_str(), static_cast<int>(joined.size()));
    return true;
}

void RemoveVoicingExtension(PString& text, int extension, int size)
{
    // RemoveExtensionFromVoicing takes any number but 7, 9 and 11 for 13, so without this check a
    // 5 would strip the "+13:" entry.
    bool known = false;
    for (int candidate : kVoicingExtensions)
        known = known || candidate == extension;
    if (!known) return;
    RemoveExtensionFromVoicing(text, extension, size);
}
