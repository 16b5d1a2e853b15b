#include "ui/toolkit/FileDialogCommand.h"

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
