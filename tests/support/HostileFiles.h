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
// amount) and return; AllTargets adds a folder and links that lead to no file. FinishesWithin runs it under a
// watchdog, so that a loader that blocks fails its test instead of hanging the suite.
class HostileFiles
{
public:
    struct Target
    {
        const char* name;
        std::string path;
        // What a reader's refusal says of it (FileReadErrorText's words).
        const char* fault = "is not a regular file";
    };

    explicit HostileFiles(const std::string& folder)
        : fFolder(folder), fSilentPipe(folder + "/silent-pipe"), fUnopenedPipe(folder + "/unopened-pipe")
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

    // Targets and, under names ending in extension, the other things that can stand where a file should: a
    // folder, a link to /dev/zero and a link that loops back to itself (made once in the folder given).
    std::vector<Target> AllTargets(const std::string& extension = "") const
    {
        std::vector<Target> targets = Targets();
        const std::string folder = fFolder + "/a-folder" + extension;
        const std::string device = fFolder + "/zero-link" + extension;
        const std::string loop = fFolder + "/loop" + extension;
        // Each is made when missing; one that cannot be made fails the test that reads it as a file.
        struct stat st;
        if (::lstat(folder.c_str(), &st) != 0) ::mkdir(folder.c_str(), 0700);
        if (::lstat(device.c_str(), &st) != 0 && ::symlink("/dev/zero", device.c_str()) != 0)
        {
        }
        if (::lstat(loop.c_str(), &st) != 0 && ::symlink(loop.c_str(), loop.c_str()) != 0)
        {
        }
        targets.push_back({"a folder", folder});
        if (::access("/dev/zero", R_OK) == 0) targets.push_back({"a link to /dev/zero", device});
        targets.push_back({"a link that loops", loop, "is a link that loops back on itself"});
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

    std::string fFolder;
    std::string fSilentPipe;
    std::string fUnopenedPipe;
    int fWriter = -1;
    bool fOk = false;
};
