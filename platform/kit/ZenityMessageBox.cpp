#include "platform/kit/ZenityMessageBox.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

int32_t ShowZenityMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                             const char* text)
{
    std::vector<std::string> args{"zenity"};
    const bool question = buttons != MessageBoxButtons::OK;
    if (question)
        args.emplace_back("--question");
    else if (icon == MessageBoxIcon::Error)
        args.emplace_back("--error");
    else if (icon == MessageBoxIcon::Warning)
        args.emplace_back("--warning");
    else
        args.emplace_back("--info");
    args.emplace_back("--no-markup");
    args.emplace_back(std::string("--title=") + (caption != nullptr ? caption : ""));
    args.emplace_back(std::string("--text=") + (text != nullptr ? text : ""));
    if (buttons == MessageBoxButtons::OKCancel)
    {
        args.emplace_back("--ok-label=OK");
        args.emplace_back("--cancel-label=Cancel");
    }
    else if (buttons == MessageBoxButtons::YesNo || buttons == MessageBoxButtons::YesNoCancel)
    {
        args.emplace_back("--ok-label=Yes");
        args.emplace_back("--cancel-label=No");
    }
    // The extra button prints its label and ends with the same status as "No": the label tells them apart.
    if (buttons == MessageBoxButtons::YesNoCancel) args.emplace_back("--extra-button=Cancel");

    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0)
    {
        close(output[0]);
        return -1;
    }
    std::string printed;
    char buffer[256];
    for (;;)
    {
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n > 0 && printed.size() < 4096)
            printed.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || (n < 0 && errno != EINTR))
            break;
    }
    close(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!WIFEXITED(status)) return -1;
    switch (WEXITSTATUS(status))
    {
    case 0:
        return 0;
    case 1:
        if (!question) return -1;
        if (buttons == MessageBoxButtons::YesNoCancel && printed.rfind("Cancel", 0) == 0) return 2;
        return 1;
    default:
        return -1;
    }
}
