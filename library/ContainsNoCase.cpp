#include "library/ContainsNoCase.h"

#include <string>
#include <string_view>

namespace
{
std::string ContainsLowerAsciiCopy(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}
} // namespace

const char* ContainsNoCase(const char* text, const char* part)
{
    if (text == nullptr || part == nullptr) return nullptr;
    const std::string_view whole(text), wanted(part);
    if (wanted.size() > whole.size()) return nullptr;
    // Folded copies let the library's search do the work: filters compare long expanded texts.
    const size_t at = ContainsLowerAsciiCopy(whole).find(ContainsLowerAsciiCopy(wanted));
    return at == std::string::npos ? nullptr : text + at;
}
