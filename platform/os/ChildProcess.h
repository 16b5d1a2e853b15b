#pragma once

#include <cstddef>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

// Other programs started by ours (dialogs, the desktop's opener) always get their arguments as a vector,
// looked up on PATH: no shell ever reads them, so no text of the user's can become a command. Each starts as
// a fresh program would: no signal blocked and the signals that end a program at their default handling (the
// standalone blocks its quit signals in every thread, and a started program inherits the mask).
namespace vq::os
{

struct ChildResult
{
    bool started = false; // false: the program was not found or could not be started
    int exitStatus = -1;  // its exit status; -1 when it did not exit normally (a signal)
    std::string output;   // what it printed on its standard output, up to the cap
};

// Runs args[0] with its arguments, waits for it to end and returns what it printed (at most outputCap bytes
// are kept; the rest is read and dropped so the program never blocks on a full pipe). Its standard error is
// left alone.
ChildResult RunAndCapture(const std::vector<std::string>& args, size_t outputCap = 1 << 20);

// Starts args[0] with its arguments and returns at once; a thread of its own waits for it to end, so it
// leaves no zombie behind and the caller never waits. False when it could not be started.
bool StartDetached(const std::vector<std::string>& args);

// posix_spawn of a helper program of ours (path as given, this process's environment), started as above.
// Returns posix_spawn's result; actions may be null.
int SpawnHelper(pid_t* child, const char* path, const posix_spawn_file_actions_t* actions,
                char* const argv[]);

// True when a program of that name is on PATH and may be run.
bool IsOnPath(const char* program);

} // namespace vq::os
