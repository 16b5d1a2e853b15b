#include "theory/Voicing.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

struct ExtensionPrefix
{
    std::string_view text;
    uint8_t headerClass;
    int extension;
};

constexpr std::array<ExtensionPrefix, 4> kExtensionPrefixes = {{
    {"+7:", kVoicing7th, 7},
    {"+9:", kVoicing9th, 9},
    {"+11:", kVoicing11th, 11},
    {"+13:", kVoicing13th, 13},
}};

constexpr int kMaxValuesPerEntry = 31;
// The last byte of a table is kept for its terminator.
constexpr int kTableRoom = kVoicingTableSize - 1;

std::string_view VariantsText(const PString& pattern)
{
    const std::string_view text = pattern.View();
    const size_t at = text.find('@');
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

PString ToPString(std::string_view text)
{
    return PString(text.data(), static_cast<int>(text.size()));
}

// One entry of a variant: its extension class and its octave offsets (none for a left-out tone).
struct VoicingEntry
{
    uint8_t headerClass = kVoicingPlain;
    std::vector<int8_t> values;
    bool leftOut = false;
};

int8_t ParseOffset(std::string_view piece)
{
    size_t i = 0;
    while (i < piece.size() && static_cast<unsigned char>(piece[i]) < '!')
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+'))
    {
        negative = piece[i] == '-';
        ++i;
    }
    int value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
        value = std::min(value * 10 + (piece[i] - '0'), 1000);
    return static_cast<int8_t>(std::clamp(negative ? -value : value, -128, 127));
}

std::vector<VoicingEntry> ParseVariant(const PString& variant)
{
    std::vector<VoicingEntry> entries;
    const std::string_view text = variant.View();
    size_t i = 0;
    if (i < text.size() && text[i] == '[') ++i;
    while (i < text.size() && text[i] != ']')
    {
        VoicingEntry entry;
        if (text[i] == ';')
        {
            entry.leftOut = true;
            entries.push_back(std::move(entry));
            ++i;
            continue;
        }
        for (const ExtensionPrefix& prefix : kExtensionPrefixes)
            if (text.substr(i, prefix.text.size()) == prefix.text)
            {
                entry.headerClass = prefix.headerClass;
                i += prefix.text.size();
                break;
            }
        size_t end = text.find_first_of(";]", i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view values = text.substr(i, end - i);
        while (true)
        {
            const size_t comma = values.find(',');
            if (entry.values.size() < kMaxValuesPerEntry)
                entry.values.push_back(ParseOffset(values.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            values.remove_prefix(comma + 1);
        }
        entries.push_back(std::move(entry));
        i = end;
        if (i < text.size())
        {
            const bool closing = text[i] == ']';
            ++i;
            if (closing) break;
        }
    }
    return entries;
}

int8_t PrimaryValue(const std::vector<int8_t>& values)
{
    for (int8_t preferred : {0, 1, -1})
        if (std::find(values.begin(), values.end(), preferred) != values.end()) return preferred;
    int8_t best = values.front();
    for (int8_t value : values)
        if (std::abs(value) < std::abs(best)) best = value;
    return best;
}

void JoinPattern(PString& pattern, const PString& patternName, const TArray<PString>& variants)
{
    PString result(patternName.String(), patternName.Length());
    result += "@";
    for (int i = 0; i < variants.CountItems(); ++i)
    {
        if (i > 0) result += "$";
        result += *variants.ItemAt(i);
    }
    pattern = result;
}

} // namespace

PString GetVoicingPatternName(const PString& pattern)
{
    const std::string_view text = pattern.View();
    const size_t at = text.find('@');
    return at == std::string_view::npos ? PString() : ToPString(text.substr(0, at));
}

TArray<PString> GetVoicingVariants(const PString& pattern)
{
    TArray<PString> variants;
    const std::string_view text = VariantsText(pattern);
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && text[i] == '$')
            ++i;
        if (i >= text.size()) break;
        const size_t start = i;
        if (text[i] == '"')
        {
            // A quoted variant may hold '$'; an escaped quote does not close it.
            ++i;
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
        }
        while (i < text.size() && text[i] != '$')
            ++i;
        variants.Add(ToPString(text.substr(start, i - start)));
    }
    return variants;
}

int CountVoicingNotes(const PString& variant)
{
    const std::string_view text = variant.View();
    return static_cast<int>(std::count(text.begin(), text.end(), ';')) + 1 -
           static_cast<int>(std::count(text.begin(), text.end(), '+'));
}

PString GetVoicingVariant(const PString& pattern, int size)
{
    const TArray<PString> variants = GetVoicingVariants(pattern);
    for (int i = 0; i < variants.CountItems(); ++i)
        if (CountVoicingNotes(*variants.ItemAt(i)) == size) return *variants.ItemAt(i);
    return PString();
}

void ReplaceVoicingVariant(PString& pattern, const PString& variant)
{
    TArray<PString> variants = GetVoicingVariants(pattern);
    const int size = CountVoicingNotes(variant);
    bool replaced = false;
    for (int i = 0; i < variants.CountItems() && !replaced; ++i)
        if (CountVoicingNotes(*variants.ItemAt(i)) == size)
        {
            *variants.ItemAt(i) = variant;
            replaced = true;
        }
    if (!replaced) variants.Add(variant);
    JoinPattern(pattern, GetVoicingPatternName(pattern), variants);
}

void RemoveExtensionFromVoicing(PString& pattern, int extension, int size)
{
    std::string_view prefix = kExtensionPrefixes[3].text;
    for (const ExtensionPrefix& candidate : kExtensionPrefixes)
        if (candidate.extension == extension) prefix = candidate.text;

    TArray<PString> variants = GetVoicingVariants(pattern);
    for (int i = 0; i < variants.CountItems(); ++i)
    {
        PString& variant = *variants.ItemAt(i);
        if (CountVoicingNotes(variant) != size) continue;
        const std::string_view text = variant.View();
        // The entry must start the variant or follow a ';'.
        size_t at = text.find(prefix);
        while (at != std::string_view::npos && at > 0 && text[at - 1] != ';' && text[at - 1] != '[')
            at = text.find(prefix, at + 1);
        if (at == std::string_view::npos) return;
        const size_t semicolon = text.find(';', at);
        std::string kept;
        if (semicolon != std::string_view::npos)
            kept = std::string(text.substr(0, at)) + std::string(text.substr(semicolon + 1));
        else
            kept = std::string(text.substr(0, at > 0 && text[at - 1] == ';' ? at - 1 : at));
        variant = PString(kept.c_str(), static_cast<int>(kept.size()));
        JoinPattern(pattern, GetVoicingPatternName(pattern), variants);
        return;
    }
}

void EncodeVoicingFull(const PString& variant, VoicingTable& table)
{
    table.fill(0);
    int at = 0;
    for (const VoicingEntry& entry : ParseVariant(variant))
    {
        if (entry.leftOut)
        {
            if (at + 1 > kTableRoom) break;
            table[static_cast<size_t>(at++)] = kVoicingLeftOut;
            continue;
        }
        const int count = static_cast<int>(entry.values.size());
        if (at + 1 + count > kTableRoom) break;
        table[static_cast<size_t>(at++)] = static_cast<uint8_t>(count | entry.headerClass);
        for (int8_t value : entry.values)
            table[static_cast<size_t>(at++)] = static_cast<uint8_t>(value);
    }
}

void EncodeVoicingPrimary(const PString& variant, VoicingTable& table, VoicingTable& extra)
{
    table.fill(0);
    extra.fill(0);
    int at = 0;
    int extraAt = 0;
    int index = 0;
    bool extraFull = false;
    for (const VoicingEntry& entry : ParseVariant(variant))
    {
        std::vector<int8_t> further = entry.values;
        if (entry.leftOut || entry.values.empty())
        {
            if (at + 1 > kTableRoom) break;
            table[static_cast<size_t>(at++)] = kVoicingLeftOut;
        }
        else
        {
            if (at + 2 > kTableRoom) break;
            const int8_t kept = PrimaryValue(entry.values);
            table[static_cast<size_t>(at++)] = static_cast<uint8_t>(1 | entry.headerClass);
            table[static_cast<size_t>(at++)] = static_cast<uint8_t>(kept);
            further.erase(std::find(further.begin(), further.end(), kept));
        }
        const int needed = 2 + static_cast<int>(further.size());
        if (!extraFull && extraAt + needed <= kTableRoom)
        {
            extra[static_cast<size_t>(extraAt++)] = static_cast<uint8_t>(index);
            extra[static_cast<size_t>(extraAt++)] = static_cast<uint8_t>(further.size());
            for (int8_t value : further)
                extra[static_cast<size_t>(extraAt++)] = static_cast<uint8_t>(value);
        }
        else
            extraFull = true;
        ++index;
    }
    extra[static_cast<size_t>(extraAt)] = kExtraPlacementsEnd;
}

void TerminateVoicingTable(VoicingTable& table)
{
    int at = 0;
    while (at < kTableRoom)
    {
        const uint8_t header = table[static_cast<size_t>(at)];
        if (header == 0) return;
        const int size = header == kVoicingLeftOut ? 1 : 1 + (header & 31);
        if (at + size > kTableRoom) break;
        at += size;
    }
    std::fill(table.begin() + at, table.end(), 0);
}

int EncodedVoicingSize(const VoicingTable& table)
{
    int at = 0;
    while (at < kVoicingTableSize)
    {
        const uint8_t header = table[static_cast<size_t>(at)];
        if (header == 0) return at + 1;
        at += header == kVoicingLeftOut ? 1 : 1 + (header & 31);
    }
    return kVoicingTableSize + 1;
}

PString VoicingTableToText(const VoicingTable& table)
{
    PString text;
    int at = 0;
    bool first = true;
    while (at < kVoicingTableSize && table[static_cast<size_t>(at)] != 0)
    {
        const uint8_t header = table[static_cast<size_t>(at++)];
        if (!first) text += ";";
        first = false;
        if (header == kVoicingLeftOut) continue;
        switch (header & 0xE0)
        {
        case kVoicing7th:
            text += "+7:";
            break;
        case kVoicing9th:
            text += "+9:";
            break;
        case kVoicing11th:
            text += "+11:";
            break;
        case kVoicing13th:
            text += "+13:";
            break;
        default:
            break;
        }
        const int count = header & 31;
        for (int v = 0; v < count && at < kVoicingTableSize; ++v)
        {
            if (v > 0) text += ",";
            text += PString::Format("%d", static_cast<int8_t>(table[static_cast<size_t>(at++)]));
        }
    }
    return text;
}
