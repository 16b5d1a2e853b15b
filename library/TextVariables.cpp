#include "library/TextVariables.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
struct Table
{
    std::mutex mutex;
    // In the order the names were first set.
    std::vector<std::pair<std::string, std::string>> entries;
};

Table& TheTable()
{
    static Table table;
    return table;
}

auto FindEntry(std::vector<std::pair<std::string, std::string>>& entries, std::string_view name)
{
    return std::find_if(entries.begin(), entries.end(),
                        [&](const auto& entry) { return entry.first == name; });
}
} // namespace

namespace TextVariables
{
void Set(std::string_view name, std::optional<std::string_view> value)
{
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    auto found = FindEntry(table.entries, name);
    if (!value)
    {
        if (found != table.entries.end()) table.entries.erase(found);
        return;
    }
    if (found != table.entries.end())
        found->second.assign(*value);
    else
        table.entries.emplace_back(std::string(name), std::string(*value));
}

std::optional<std::string> Get(std::string_view name)
{
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    auto found = FindEntry(table.entries, name);
    if (found == table.entries.end()) return std::nullopt;
    return found->second;
}

void Clear()
{
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    table.entries.clear();
}
} // namespace TextVariables

PString ExpandVariables(const char* text)
{
    if (text == nullptr) return PString();
    const std::string_view input(text);
    std::string result;
    result.reserve(input.size());
    size_t pos = 0;
    while (pos < input.size())
    {
        const size_t open = input.find('{', pos);
        if (open == std::string_view::npos) break;
        const size_t close = input.find('}', open + 1);
        if (close == std::string_view::npos) break;
        // An inner opening brace starts the placeholder over: "{{name}" keeps its first brace.
        const size_t inner = input.find('{', open + 1);
        if (inner != std::string_view::npos && inner < close)
        {
            result.append(input.substr(pos, inner - pos));
            pos = inner;
            continue;
        }
        result.append(input.substr(pos, open - pos));
        const std::string_view name = input.substr(open + 1, close - open - 1);
        if (std::optional<std::string> value = TextVariables::Get(name))
            result.append(*value);
        else
            result.append(input.substr(open, close - open + 1));
        pos = close + 1;
    }
    result.append(input.substr(pos));
    return PString(result.c_str(), static_cast<int>(result.size()));
}
