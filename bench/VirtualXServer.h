// A virtual X server (Xvfb) of a benchmark's own, on a display number it picks itself, with the process's
// DISPLAY pointing at it while it runs and given back afterwards, so that SDL's X11 driver opens windows on
// it.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class VirtualXServer
{
public:
    VirtualXServer() = default;
    VirtualXServer(const VirtualXServer&) = delete;
    VirtualXServer& operator=(const VirtualXServer&) = delete;
    ~VirtualXServer()
    {
        if (fServer > 0)
        {
            kill(fServer, SIGTERM);
            int status = 0;
            waitpid(fServer, &status, 0);
        }
        if (fOldDisplay)
            setenv("DISPLAY", fOldDisplay->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // Starts the server with one screen of that size ("1920x1080x24"); false when Xvfb is missing or did not
    // say its display.
    bool Start(const std::string& screen)
    {
        int ready[2];
        if (pipe(ready) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&fServer, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (spawned != 0)
        {
            close(ready[0]);
            fServer = 0;
            return false;
        }
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    pid_t fServer = 0;
    std::optional<std::string> fOldDisplay = []
    {
        const char* value = getenv("DISPLAY");
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }();
};
