// Runs the test clipboard owner (tests/support/X11ClipboardOwner.cpp) on the current $DISPLAY for as long as
// the object lives.
#pragma once

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class X11ClipboardOwner
{
public:
    // `stopAfter` parts into a transfer it stops answering; a negative count sends them all.
    X11ClipboardOwner(size_t size, size_t part, int stopAfter = -1)
    {
        std::vector<std::string> args{VQ_TEST_CLIPBOARD_OWNER, std::to_string(size), std::to_string(part)};
        if (stopAfter >= 0) args.push_back(std::to_string(stopAfter));
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&fChild, argv[0], &actions, nullptr, argv.data(), environ) != 0) fChild = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // It prints its line once it owns the clipboard, or ends without one.
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        fReady = fChild > 0 && line == "ready";
    }
    ~X11ClipboardOwner()
    {
        if (fChild <= 0) return;
        kill(fChild, SIGTERM);
        int status = 0;
        waitpid(fChild, &status, 0);
    }
    X11ClipboardOwner(const X11ClipboardOwner&) = delete;
    X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

    bool Ready() const { return fReady; }

private:
    pid_t fChild = 0;
    bool fReady = false;
};
