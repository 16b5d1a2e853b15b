#pragma once

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Files a loader can be pointed at that are not files: a named pipe nobody writes to, one whose writer is
// held open and never writes, and a device that never ends. A loader must refuse each (or read a bounded
// amount) and return; FinishesWithin runs it under a watchdog, so that a loader that blocks fails its test
// instead of hanging the suite.
class HostileFiles
{
public:
    struct Target
    {
        const char* name;
        std::string path;
    };

    explicit HostileFiles(const std::string& folder)
        : fSilentPipe(folder + "/silent-pipe"), fUnopenedPipe(folder + "/unopened-pipe")
    {
        fOk = ::mkfifo(fSilentPipe.c_str(), 0600) == 0 && ::mkfifo(fUnopenedPipe.c_str(), 0600) == 0;
        // Open for reading and writing, the pipe has a writer that never writes, and the open cannot block.
        if (fOk) fWriter = ::open(fSilentPipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        fOk = fOk && fWriter >= 0;
    }
    ~HostileFiles() { Release(); }
    HostileFiles(const HostileFiles&) = delete;
    HostileFiles& operator=(const HostileFiles&) = delete;

    bool Ok() const { return fOk; }

    std::vector<Target> Targets() const
    {
        std::vector<Target> targets = {{"a pipe whose writer never writes", fSilentPipe},
                                       {"a pipe nobody opened", fUnopenedPipe}};
        if (::access("/dev/zero", R_OK) == 0)
            targets.push_back({"the endless device /dev/zero", "/dev/zero"});
        return targets;
    }

    // Runs load on a thread of its own; true when it returned within the limit. A loader still blocked then
    // is let go (the silent writer closes, and the unopened pipe gets a writer that closes at once) and
    // waited for, so a failing test still ends.
    template <typename Load>
    bool FinishesWithin(Load load, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::future<void> done = std::async(std::launch::async, load);
        if (done.wait_for(limit) == std::future_status::ready)
        {
            done.get();
            return true;
        }
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        {
            Release();
            const int writer = ::open(fUnopenedPipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
        done.get();
        return false;
    }

private:
    void Release()
    {
        if (fWriter >= 0) ::close(fWriter);
        fWriter = -1;
    }

    std::string fSilentPipe;
    std::string fUnopenedPipe;
    int fWriter = -1;
    bool fOk = false;
};
