#include "library/LibraryPaths.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace library_paths
{

namespace
{

struct Replacement
{
    const char* find;
    const char* with;
};

constexpr Replacement kTimeSignatureNames[] = {
    {"(1-2)", "(1/2)"},   {"1-2", "1/2"},     {"1~2", "1/2"},     {"(1-8)", "(1/8)"}, {"1-8", "1/8"},
    {"1~8", "1/8"},       {"(2-4)", "(2/4)"}, {"2-4", "2/4"},     {"2~4", "2/4"},     {"(3-4)", "(3/4)"},
    {"3-4", "3/4"},       {"3~4", "3/4"},     {"(3-8)", "(3/8)"}, {"3-8", "3/8"},     {"3~8", "3/8"},
    {"(3-16)", "(3/16)"}, {"3-16", "3/16"},   {"3~16", "3/16"},   {"(4-4)", "(4/4)"}, {"4-4", "4/4"},
    {"4~4", "4/4"},       {"(5-4)", "(5/4)"}, {"5-4", "5/4"},     {"5~4", "5/4"},     {"(6-8)", "(6/8)"},
    {"6-8", "6/8"},       {"6~8", "6/8"},
};

constexpr const char* kBackslashLookAlike = "\xE2\xA7\xB9"; // U+29F9
constexpr const char* kDotLeader = "\xE2\x80\xA4";          // U+2024

PString FromView(std::string_view text)
{
    return PString(text.data(), static_cast<int>(text.size()));
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string Resolved(const char* path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

} // namespace

PString Normalised(const char* path)
{
    std::string text(path != nullptr ? path : "");
    for (char& c : text)
        if (c == '\\') c = '/';
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return FromView(text);
}

std::string_view FileNameOf(std::string_view path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

PString FolderOf(std::string_view path)
{
    size_t separator = path.rfind('/');
    if (separator == std::string_view::npos) separator = path.rfind('\\');
    return separator == std::string_view::npos ? PString() : FromView(path.substr(0, separator));
}

void MakeSafeFileName(PString& text)
{
    std::string result;
    std::string_view rest = text.View();
    for (;;)
    {
        const size_t separator = rest.find('\\');
        result += FromView(rest.substr(0, separator)).ToSafeFileName().View();
        if (separator == std::string_view::npos) break;
        result += '\\';
        rest.remove_prefix(separator + 1);
    }
    text = FromView(result);
}

PString SafeNameComponent(std::string_view name)
{
    std::string text;
    for (const char c : name)
    {
        if (c == '/')
            text += '^';
        else if (c == '\\')
            text += kBackslashLookAlike;
        else
            text += c;
    }
    PString safe = FromView(text);
    MakeSafeFileName(safe);
    std::string_view view = safe.View();
    std::string result;
    while (!view.empty() && view.front() == '.')
    {
        result += kDotLeader;
        view.remove_prefix(1);
    }
    result += view;
    if (result.empty()) result += '_';
    return FromView(result);
}

PString GroupFolderPath(std::string_view groupPath)
{
    std::string result;
    size_t start = 0;
    while (start <= groupPath.size())
    {
        size_t stop = groupPath.find('\\', start);
        if (stop == std::string_view::npos) stop = groupPath.size();
        if (stop > start)
        {
            if (!result.empty()) result += '/';
            result += SafeNameComponent(groupPath.substr(start, stop - start)).View();
        }
        start = stop + 1;
    }
    return FromView(result);
}

PString FolderToGroupPath(std::string_view folder)
{
    std::string result(folder);
    for (char& c : result)
    {
        if (IsSeparator(c))
            c = '\\';
        else if (c == '^')
            c = '/';
    }
    return FromView(result);
}

PString WithTimeSignatureNames(const PString& groupPath)
{
    PString result(groupPath.String(), groupPath.Length());
    for (const Replacement& replacement : kTimeSignatureNames)
        result.Replace(replacement.find, replacement.with);
    return result;
}

bool RelativeFolder(std::string_view root, std::string_view path, PString* folder)
{
    while (root.size() > 1 && IsSeparator(root.back()))
        root.remove_suffix(1);
    if (root.empty() || path.size() <= root.size() || path.substr(0, root.size()) != root ||
        !IsSeparator(path[root.size()]))
        return false;
    const std::string_view inside = path.substr(root.size() + 1);
    const size_t separator = inside.find_last_of("/\\");
    *folder = separator == std::string_view::npos ? PString() : FromView(inside.substr(0, separator));
    return true;
}

bool ResolvesInside(const char* path, const char* folder)
{
    const std::string real = Resolved(path);
    const std::string base = Resolved(folder);
    if (real.empty() || base.empty()) return false;
    if (base == "/") return true;
    return real.size() > base.size() && real.compare(0, base.size(), base) == 0 && real[base.size()] == '/';
}

} // namespace library_paths
