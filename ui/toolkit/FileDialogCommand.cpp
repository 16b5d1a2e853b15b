#include "ui/toolkit/FileDialogCommand.h"

#include <sys/stat.h>
#include <unicode/utf8.h>

namespace
{

std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> SplitPatterns(const std::string& patterns)
{
    std::vector<std::string> list;
    size_t start = 0;
    while (start <= patterns.size())
    {
        const size_t end = patterns.find(';', start);
        std::string pattern =
            patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!pattern.empty() && pattern.front() == ' ')
            pattern.erase(pattern.begin());
        while (!pattern.empty() && pattern.back() == ' ')
            pattern.pop_back();
        // "*.*" means every file, also one without a dot in its name.
        if (pattern == "*.*") pattern = "*";
        if (!pattern.empty()) list.push_back(pattern);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return list;
}

} // namespace

FileDialogKind FileDialogKindForMode(int32_t mode)
{
    if ((mode & 6) == 4) return FileDialogKind::PickFolder;
    if ((mode & 1) != 0) return FileDialogKind::SaveFile;
    if ((mode & 8) != 0) return FileDialogKind::OpenFiles;
    return FileDialogKind::OpenFile;
}

std::vector<std::pair<std::string, std::string>> ParseFileFilter(std::string_view filter)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < filter.size())
    {
        const size_t end = filter.find(':', start);
        pieces.emplace_back(
            filter.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    for (size_t i = 0; i + 1 < pieces.size(); i += 2)
        pairs.emplace_back(pieces[i], pieces[i + 1]);
    return pairs;
}

std::vector<std::string> ZenityArguments(const FileDialogRequest& request)
{
    std::vector<std::string> args{"zenity", "--file-selection"};
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    switch (request.kind)
    {
    case FileDialogKind::PickFolder:
        args.emplace_back("--directory");
        break;
    case FileDialogKind::SaveFile:
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
        break;
    case FileDialogKind::OpenFiles:
        args.emplace_back("--multiple");
        args.emplace_back("--separator=\n");
        break;
    case FileDialogKind::OpenFile:
        break;
    }
    // zenity opens in the folder of --filename; a trailing slash names the folder itself.
    if (request.kind == FileDialogKind::SaveFile && !request.fileName.empty())
        args.push_back("--filename=" + JoinFolder(request.startFolder, request.fileName));
    else if (!request.startFolder.empty())
        args.push_back("--filename=" + JoinFolder(request.startFolder, ""));
    if (request.kind != FileDialogKind::PickFolder)
    {
        for (const auto& [name, patterns] : request.filters)
        {
            const std::vector<std::string> list = SplitPatterns(patterns);
            if (name.empty() || list.empty()) continue;
            std::string filter = "--file-filter=" + name + " |";
            for (const std::string& pattern : list)
                filter += " " + pattern;
            args.push_back(filter);
        }
    }
    return args;
}

std::vector<std::string> KdialogArguments(const FileDialogRequest& request)
{
    std::vector<std::string> args{"kdialog", "--title", request.title};
    // kdialog's filter: one "patterns|description" per line.
    std::string filter;
    for (const auto& [name, patterns] : request.filters)
    {
        std::string line;
        for (const std::string& pattern : SplitPatterns(patterns))
            line += (line.empty() ? "" : " ") + pattern;
        if (line.empty()) continue;
        filter += (filter.empty() ? "" : "\n") + line + "|" + name;
    }
    const std::string folder = request.startFolder.empty() ? std::string(".") : request.startFolder;
    switch (request.kind)
    {
    case FileDialogKind::PickFolder:
        args.insert(args.end(), {"--getexistingdirectory", folder});
        return args;
    case FileDialogKind::SaveFile:
        args.insert(args.end(), {"--getsavefilename", JoinFolder(folder, request.fileName)});
        break;
    case FileDialogKind::OpenFiles:
        args.insert(args.end(), {"--getopenfilename", folder});
        break;
    case FileDialogKind::OpenFile:
        args.insert(args.end(), {"--getopenfilename", folder});
        break;
    }
    if (!filter.empty()) args.push_back(filter);
    if (request.kind == FileDialogKind::OpenFiles)
        args.insert(args.end(), {"--multiple", "--separate-output"});
    return args;
}

std::vector<std::string> SplitDialogOutput(std::string_view printed)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < printed.size())
    {
        size_t end = printed.find('\n', start);
        if (end == std::string_view::npos) end = printed.size();
        std::string_view line = printed.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) paths.emplace_back(line);
        start = end + 1;
    }
    return paths;
}

namespace
{
bool IsWellFormedText(std::string_view text)
{
    int32_t at = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (at < length)
    {
        UChar32 c = 0;
        U8_NEXT(text.data(), at, length, c);
        if (c < 0) return false;
    }
    return true;
}

bool HasControlCharacter(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

enum class on_disk
{
    missing,
    folder,
    file,
    other
};

on_disk WhatIsAt(const std::string& path)
{
    struct stat info
    {
    };
    if (path.empty() || stat(path.c_str(), &info) != 0) return on_disk::missing;
    if (S_ISDIR(info.st_mode)) return on_disk::folder;
    return S_ISREG(info.st_mode) ? on_disk::file : on_disk::other;
}

// "/a//b/./c/../d" is "/a/b/d"; ".." at the root stays there. `endsInSlash` tells whether the text named a
// folder by its form.
std::string NormalisedPath(std::string_view absolute, bool& endsInSlash, bool& nameTooLong)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= absolute.size())
    {
        size_t end = absolute.find('/', start);
        if (end == std::string_view::npos) end = absolute.size();
        const std::string_view part = absolute.substr(start, end - start);
        if (part == "..")
        {
            if (!parts.empty()) parts.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            if (part.size() > kLongestPromptName) nameTooLong = true;
            parts.push_back(part);
        }
        start = end + 1;
    }
    const std::string_view last = absolute.substr(absolute.find_last_of('/') + 1);
    endsInSlash = last.empty() || last == "." || last == "..";
    std::string path;
    for (const std::string_view part : parts)
    {
        path += '/';
        path += part;
    }
    return path.empty() ? std::string("/") : path;
}
} // namespace

prompt_path CheckPromptPath(FileDialogKind kind, std::string_view typed, std::string_view base,
                            std::string_view home)
{
    prompt_path result;
    const size_t first = typed.find_first_not_of(" \t");
    if (first == std::string_view::npos)
    {
        result.refusal = "Type a path";
        return result;
    }
    const std::string_view text = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    if (HasControlCharacter(text))
    {
        result.refusal = "A path holds no control characters";
        return result;
    }
    if (!IsWellFormedText(text))
    {
        result.refusal = "The path is not valid UTF-8 text";
        return result;
    }
    // Checked before the text grows: a typed text far beyond the limit is not copied around.
    if (text.size() > kLongestPromptPath)
    {
        result.refusal = "The path is too long";
        return result;
    }
    std::string absolute;
    if (text == "~" || text.substr(0, 2) == "~/")
        absolute = std::string(home) + "/" + std::string(text.substr(1));
    else if (text.front() == '/')
        absolute = std::string(text);
    else
        absolute = std::string(base.empty() ? home : base) + "/" + std::string(text);
    if (absolute.front() != '/') absolute.insert(absolute.begin(), '/');
    bool endsInSlash = false;
    bool nameTooLong = false;
    result.path = NormalisedPath(absolute, endsInSlash, nameTooLong);
    const std::string& path = result.path;
    if (path.size() > kLongestPromptPath)
        result.refusal = "The path is too long";
    else if (nameTooLong)
        result.refusal = "A name in the path is too long";
    if (!result.refusal.empty()) return result;

    const on_disk found = WhatIsAt(path);
    switch (kind)
    {
    case FileDialogKind::PickFolder:
        if (found == on_disk::missing)
            result.refusal = "There is no folder " + path;
        else if (found != on_disk::folder)
            result.refusal = path + " is not a folder";
        break;
    case FileDialogKind::SaveFile:
    {
        if (endsInSlash || found == on_disk::folder)
        {
            result.refusal = "Type a file name after the folder";
            break;
        }
        const std::string folder = path.substr(0, path.rfind('/'));
        if (!folder.empty() && WhatIsAt(folder) != on_disk::folder)
            result.refusal = "There is no folder " + folder;
        else if (found != on_disk::missing && found != on_disk::file)
            result.refusal = path + " is not a file";
        break;
    }
    case FileDialogKind::OpenFile:
    case FileDialogKind::OpenFiles:
        if (found == on_disk::missing)
            result.refusal = "There is no file " + path;
        else if (found != on_disk::file)
            result.refusal = path + " is not a file";
        break;
    }
    return result;
}
