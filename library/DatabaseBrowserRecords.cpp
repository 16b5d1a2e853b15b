#include "library/DatabaseBrowserRecords.h"

#include "framework/PLock.h"
#include "library/ContainsNoCase.h"
#include "library/Database2.h"

#include <string_view>
#include <unordered_map>

namespace
{
// The built-in generators first and their presets second, whatever the other group names.
struct BrowserLeadingGroup
{
    std::string_view prefix;
    char replacement[5];
};

constexpr BrowserLeadingGroup kBrowserLeadingGroups[] = {
    {"Generators\\", "0000"},
    {"Generators/", "0000"},
    {"Generator Presets\\", "0001"},
    {"Generator Presets/", "0001"},
};

bool IsRewrittenOrdinalDigit(char c)
{
    return c == '5' || c == '6' || c == '7' || c == '9';
}
} // namespace

DatabaseBrowserRecords::DatabaseBrowserRecords(Database2* database) : fDatabase(database)
{
    fVisibleRecords.SetCapacity(4096);
}

std::string DatabaseBrowserRecords::SortKey(DatabaseRecord* record)
{
    PString expanded;
    fDatabase->FormatRecordText(record, fSortTemplate.String(), &expanded, false);
    std::string key(expanded.View());
    for (const BrowserLeadingGroup& group : kBrowserLeadingGroups)
        if (std::string_view(key).starts_with(group.prefix))
        {
            key.replace(0, 4, group.replacement);
            break;
        }
    // "7th" reads "07h": single-digit ordinals then sort ahead of 11th and 13th. 8th is left as it is.
    for (size_t i = 1; i + 1 < key.size(); ++i)
        if (key[i] == 't' && key[i + 1] == 'h' && IsRewrittenOrdinalDigit(key[i - 1]))
        {
            key[i] = key[i - 1];
            key[i - 1] = '0';
        }
    for (char& c : key)
    {
        if (c == '\\')
            c = ' ';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

void DatabaseBrowserRecords::SortNow()
{
    // Each record's key is expanded once rather than at every comparison.
    std::unordered_map<const DatabaseRecord*, std::string> keys;
    for (DatabaseRecord* record : fDatabase->Records())
        keys.emplace(record, SortKey(record));
    fDatabase->SortRecords([&](const DatabaseRecord* a, const DatabaseRecord* b)
                           { return keys[a] < keys[b]; });
}

void DatabaseBrowserRecords::Refresh(const char* groupTemplate, bool resort)
{
    PAutoLock lock(fDatabase->GetLock());
    if (fDatabase->Extension() != "lua") fDatabase->SaveBrowserState(nullptr);
    fDatabase->FreeGroupNodes();
    if (groupTemplate != nullptr) fGroupTemplate.SetTo(groupTemplate);
    PString path;
    for (DatabaseRecord* record : fDatabase->Records())
    {
        fDatabase->FormatRecordText(record, fGroupTemplate.String(), &path, false);
        std::string_view text = path.View();
        if (text.starts_with('\\')) text.remove_prefix(1);
        if (text.ends_with('\\')) text.remove_suffix(1);
        record->browserNode = text.empty() ? -1 : fDatabase->FindOrAddGroupNode(std::string(text).c_str());
    }
    if (!resort) return;
    SortNow();
    Filter(nullptr, nullptr);
}

void DatabaseBrowserRecords::SetSortTemplate(const char* sortTemplate, bool rebuild)
{
    PAutoLock lock(fDatabase->GetLock());
    fSortTemplate.SetTo(sortTemplate != nullptr ? sortTemplate : "");
    SortNow();
    if (rebuild) Filter(nullptr, nullptr);
}

void DatabaseBrowserRecords::Filter(const char* searchText, const char* filterExpression)
{
    PAutoLock lock(fDatabase->GetLock());
    fVisibleRecords.MakeEmpty();
    if (filterExpression != nullptr) fFilterExpression.SetTo(filterExpression);
    if (searchText != nullptr) fSearchText.SetTo(searchText);
    PString result;
    for (DatabaseRecord* record : fDatabase->Records())
    {
        if (record->HasFlag(record_flag::kHidden)) continue;
        if (!fSearchText.IsEmpty() && ContainsNoCase(record->name.String(), fSearchText.String()) == nullptr)
        {
            record->SetFlag(record_flag::kSelected, false);
            continue;
        }
        if (!fFilterExpression.IsEmpty())
        {
            fDatabase->FormatRecordText(record, fFilterExpression.String(), &result, true);
            if (result.View().starts_with('0'))
            {
                record->SetFlag(record_flag::kSelected, false);
                continue;
            }
        }
        fVisibleRecords.AddItem(record);
    }
}

DatabaseRecord* DatabaseBrowserRecords::GetSelectedRecord(int32_t n) const
{
    for (DatabaseRecord* record : fVisibleRecords)
        if (record->HasFlag(record_flag::kSelected) && n-- == 0) return record;
    return nullptr;
}
