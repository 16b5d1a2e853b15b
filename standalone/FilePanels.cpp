#include "standalone/FilePanels.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// Longer answers are not paths the program could use.
constexpr size_t kMaxAnswerBytes = 16384;

std::vector<std::string_view> SplitFilterText(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t end = text.find(':', start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// "*.vqCOMP;*.mid" as zenity's blank-separated list; "*.*" means every file, with or without a dot.
std::string ZenityPatterns(std::string_view patterns)
{
    std::string list;
    size_t start = 0;
    while (start <= patterns.size())
    {
        const size_t end = patterns.find(';', start);
        std::string_view pattern =
            patterns.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (pattern == "*.*") pattern = "*";
        if (!pattern.empty())
        {
            if (!list.empty()) list += ' ';
            list += pattern;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return list;
}

} // namespace

std::vector<std::string> ZenityFilePanelArguments(const file_panel_request& request)
{
    std::vector<std::string> args{"zenity", "--file-selection"};
    if (request.kind == FilePanelKind::ChooseFolder) args.emplace_back("--directory");
    if (request.kind == FilePanelKind::SaveFile)
    {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    }
    if (!request.title.IsEmpty()) args.push_back("--title=" + std::string(request.title.View()));
    std::string start(request.folder.View());
    if (!start.empty() && start.back() != '/') start += '/';
    if (request.kind == FilePanelKind::SaveFile) start += std::string(request.fileName.View());
    if (!start.empty()) args.push_back("--filename=" + start);
    if (request.kind != FilePanelKind::ChooseFolder)
    {
        const std::vector<std::string_view> parts = SplitFilterText(request.filters.View());
        for (size_t i = 0; i + 1 < parts.size(); i += 2)
        {
            const std::string patterns = ZenityPatterns(parts[i + 1]);
            if (parts[i].empty() || patterns.empty()) continue;
            args.push_back("--file-filter=" + std::string(parts[i]) + " | " + patterns);
        }
    }
    return args;
}

PString RunZenityFilePanel(const file_panel_request& request)
{
    std::vector<std::string> args = ZenityFilePanelArguments(request);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return PString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0)
    {
        close(output[0]);
        return PString();
    }
    std::string printed;
    char buffer[512];
    for (;;)
    {
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n > 0)
        {
            if (printed.size() < kMaxAnswerBytes) printed.append(buffer, static_cast<size_t>(n));
        }
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || printed.size() >= kMaxAnswerBytes) return PString();
    while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r'))
        printed.pop_back();
    return PString(printed.c_str(), static_cast<int>(printed.size()));
}
