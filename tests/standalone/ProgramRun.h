// The standalone program run as a child process, as the user starts it, with its diagnostics on stderr read
// line by line as they come.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace program_run
{

// The program's diagnostics on stderr, read as they come, and its exit.
class ProgramRun
{
public:
    // The arguments after the program's name.
    struct Arguments
    {
        std::vector<std::string> list;
    };

    // Starts the program with the current environment changed by the given variables (an empty value
    // removes one).
    explicit ProgramRun(const std::map<std::string, std::string>& changes,
                        std::string program = VQ_STANDALONE_PROGRAM)
    {
        Start(changes, std::move(program), {});
    }
    ProgramRun(const std::map<std::string, std::string>& changes, Arguments arguments)
    {
        Start(changes, VQ_STANDALONE_PROGRAM, std::move(arguments.list));
    }
    ~ProgramRun()
    {
        if (fPid > 0 && !fExited)
        {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        if (fErr >= 0) close(fErr);
    }

    bool Started() const { return fPid > 0; }
    pid_t Pid() const { return fPid; }

    // Reads stderr until a line equals line (true) or the program's output ends or the time is up (false).
    bool WaitForLine(const std::string& line, int seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::find(fLines.begin(), fLines.end(), line) == fLines.end())
            if (!ReadSome(until)) return false;
        return true;
    }

    // Waits for the exit, reading the rest of stderr: the exit status, or -1 when it did not end in time
    // (it is then killed).
    int WaitForExit(int seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (ReadSome(until))
        {
        }
        while (std::chrono::steady_clock::now() < until)
        {
            if (Reaped()) return WIFEXITED(fStatus) ? WEXITSTATUS(fStatus) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // What the program wrote on stderr since it was last read, and how it stands now: for the reader of a
    // failure that found its window gone (a program that ended on a signal or an error of its own, or one
    // still running whose window went). The output is read for up to `seconds` where it does not end.
    std::string Account(int seconds = 2)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (ReadSome(until))
        {
        }
        std::string state;
        if (fPid <= 0)
            state = "it did not start";
        else if (!Reaped())
            state = "it is still running";
        else if (WIFEXITED(fStatus))
            state = "it exited with status " + std::to_string(WEXITSTATUS(fStatus));
        else if (WIFSIGNALED(fStatus))
            state = "it ended on signal " + std::to_string(WTERMSIG(fStatus)) + " (" +
                    std::string(strsignal(WTERMSIG(fStatus))) + ")" +
                    (WCOREDUMP(fStatus) ? ", core dumped" : "");
        return state + "; it printed:\n" + Text() + fPartial;
    }

    void Signal(int number) { kill(fPid, number); }

    // Every thread's stack of a program that is still running, for the reader of a failure that waited on
    // it in vain (empty when gdb cannot attach or the program has ended).
    std::string Stacks() const
    {
        if (fPid <= 0 || fExited) return {};
        const std::string command = "gdb -p " + std::to_string(fPid) +
                                    " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt 30' 2>&1";
        std::string text;
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[4096];
            size_t n = 0;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                text.append(buffer, n);
            pclose(pipe);
        }
        return text;
    }
    const std::vector<std::string>& Lines() const { return fLines; }
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : fLines)
            text += line + "\n";
        return text;
    }

private:
    void Start(const std::map<std::string, std::string>& changes, std::string program,
               std::vector<std::string> arguments)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text(*entry);
            const std::string name = text.substr(0, text.find('='));
            if (changes.count(name) == 0) environment.push_back(text);
        }
        for (const auto& [name, value] : changes)
            if (!value.empty()) environment.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv{program.data()};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) fPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(err[1]);
        fErr = err[0];
    }

    // False at the end of the output or when the time is up.
    bool ReadSome(std::chrono::steady_clock::time_point until)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd readable{fErr, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(fErr, buffer, sizeof buffer);
        if (n <= 0) return n < 0 && errno == EINTR;
        fPartial.append(buffer, static_cast<size_t>(n));
        for (size_t end = fPartial.find('\n'); end != std::string::npos; end = fPartial.find('\n'))
        {
            fLines.push_back(fPartial.substr(0, end));
            fPartial.erase(0, end + 1);
        }
        return true;
    }

    // Whether the program has ended (its status then in fStatus), without waiting.
    bool Reaped()
    {
        if (fExited) return true;
        int status = 0;
        if (fPid <= 0 || waitpid(fPid, &status, WNOHANG) != fPid) return false;
        fExited = true;
        fStatus = status;
        return true;
    }

    pid_t fPid = 0;
    int fErr = -1;
    bool fExited = false;
    int fStatus = 0;
    std::string fPartial;
    std::vector<std::string> fLines;
};

} // namespace program_run
