#include "library/ValidateTag.h"

#include <cstdio>
#include <string_view>

namespace
{

// Tested in this order; the first one present is reported.
constexpr std::string_view kKeyForbidden = ";,:<>/*+-&|";
constexpr std::string_view kValueForbidden = "=;,:<>/*+-&|";

thread_local char tMessage[96];

const char* Report(const char* format, char c)
{
    std::snprintf(tMessage, sizeof tMessage, format, c);
    return tMessage;
}

} // namespace

const char* ValidateTag(const char* tag)
{
    if (tag == nullptr) return nullptr;
    const std::string_view text(tag);
    const size_t equals = text.find('=');
    const std::string_view key = text.substr(0, equals);

    if (key.find(' ') != std::string_view::npos) return "Invalid tag: space character not allowed.";
    for (const char c : kKeyForbidden)
        if (key.find(c) != std::string_view::npos)
            return Report("Invalid tag: character '%c' not allowed.", c);

    if (equals == std::string_view::npos) return nullptr;
    const std::string_view value = text.substr(equals + 1);
    if (!value.empty() && value.front() == '"')
    {
        const size_t closing = value.rfind('"');
        if (closing == 0) return "Invalid tag: missing closing '\"'.";
        if (closing + 1 != value.size()) return "Invalid tag: unexpected character after closing '\"'.";
        return nullptr;
    }
    for (const char c : kValueForbidden)
        if (value.find(c) != std::string_view::npos)
            return Report("Invalid tag: character '%c' not allowed in value.", c);
    return nullptr;
}
