// A JACK server of the test's own: jackd on its dummy backend (no sound card needed) under a server name
// nobody else uses, started by the test and stopped by its process id. While it runs, JACK_DEFAULT_SERVER
// names it, so every client the code under test opens without a server name reaches this one.
//
// JACK's registry of servers (in /dev/shm) holds eight, and gives the entry of a server that died without
// stopping (a test process killed at its time-out) back only to a server of the same name. So the tests'
// servers take their names from a few fixed slots, each held by a lock file while its server lives: a slot's
// next server reclaims whatever its last one left, and killed tests can never fill the registry for everyone.
#pragma once

#include "tests/support/JackClientName.h"

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace jack_test
{

class JackServer
{
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kPeriod = 256;

    JackServer() = default;
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;
    ~JackServer() { Stop(); }

    // False when jackd is missing or the server did not take clients within about five seconds; Why() says
    // which, for the test's skip message.
    // realTime: the server runs its cycle in the FIFO class where the system allows it, as a user's server
    // does; otherwise (and by default, so that no test depends on the privilege) at normal priority.
    // rate: the server's sample rate (the dummy backend keeps it until the server ends).
    bool Start(int period = kPeriod, bool realTime = false, int rate = kSampleRate)
    {
        Stop();
        if (!TakeSlot()) return false;
        fPeriod = period;
        fRealTime = realTime;
        fRate = rate;
        return Launch();
    }

    // The physical outputs of the servers started from now on (the dummy backend's own number is 2).
    void SetPlaybackPorts(int ports) { fPlaybackPorts = ports; }

    // Ends the server: SIGTERM, and SIGKILL when it has not gone after about two seconds.
    void Stop()
    {
        End(SIGTERM);
        ReleaseSlot();
    }
    // Ends the server at once, as a crash would: for the tests of a lost server.
    void Kill()
    {
        if (fPid <= 0) return;
        Crash();
        FreeCrashedEntry();
    }
    // Kill's two halves, for a test that looks at its clients between them: the next client a process opens
    // (the start below opens one to see the server up) first ends the threads of that process's clients
    // whose server died, waiting for any of their callbacks under way.
    void Crash() { End(SIGKILL); }
    // A server killed outright keeps its entry in JACK's registry of servers, which holds eight and gives
    // an entry back only to a server of the same name: one more start and a clean stop under that name free
    // it, or after a few such tests no server of anyone's would start on this machine.
    void FreeCrashedEntry()
    {
        if (Launch()) End(SIGTERM);
    }

    bool Running() const { return fPid > 0; }
    const std::string& Name() const { return fName; }
    const std::string& Why() const { return fWhy; }

private:
    static constexpr int kSlots = 6;

    // The first free slot's lock, waited for up to a minute (the programs that start servers run one at a
    // time, so a wait means a test of another pass is finishing).
    bool TakeSlot()
    {
        for (int attempt = 0; attempt < 1200; ++attempt)
        {
            for (int slot = 0; slot < kSlots; ++slot)
            {
                const std::string path = "/tmp/vqtest-jack-slot-" + std::to_string(slot) + ".lock";
                const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                if (fd < 0) continue;
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                {
                    fSlotFd = fd;
                    fName = "vqtest-" + std::to_string(slot);
                    EndLeftoverServer(fName);
                    return true;
                }
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        fWhy = "every JACK test server slot stayed taken for a minute";
        return false;
    }

    // A server of the slot's name that still runs while the slot is free outlived the test that started it
    // (a test process killed by hand or at its time-out leaves its jackd behind): it would refuse this
    // test's server its name. It is stopped as a server is stopped, and killed if it does not end.
    static void EndLeftoverServer(const std::string& name)
    {
        DIR* processes = ::opendir("/proc");
        if (processes == nullptr) return;
        std::vector<pid_t> leftovers;
        while (const dirent* entry = ::readdir(processes))
        {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0) continue;
            std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
            std::vector<std::string> args;
            for (std::string arg; std::getline(file, arg, '\0');)
                args.push_back(arg);
            const bool jackd = !args.empty() && (args[0] == "jackd" || args[0].ends_with("/jackd"));
            for (size_t i = 1; jackd && i + 1 < args.size(); ++i)
                if (args[i] == "-n" && args[i + 1] == name) leftovers.push_back(pid);
        }
        ::closedir(processes);
        for (const pid_t pid : leftovers)
        {
            ::kill(pid, SIGTERM);
            for (int i = 0; i < 40 && ::kill(pid, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
        }
    }

    void ReleaseSlot()
    {
        if (fSlotFd < 0) return;
        ::close(fSlotFd); // gives the lock back
        fSlotFd = -1;
    }

    bool Launch()
    {
        const int period = fPeriod;
        // The dummy backend's wait is one period in microseconds, so it runs at the pace of a real card.
        const int waitMicros = static_cast<int>(1000000LL * period / fRate);
        // A client slow to answer one cycle on a busy machine is waited for (5 s) rather than thrown out.
        std::vector<std::string> args{"jackd", "-n",
                                      fName,   fRealTime ? "-R" : "-r",
                                      "-t",    "5000",
                                      "-d",    "dummy",
                                      "-r",    std::to_string(fRate),
                                      "-p",    std::to_string(period),
                                      "-w",    std::to_string(waitMicros)};
        if (fPlaybackPorts != 0)
        {
            args.emplace_back("-P");
            args.push_back(std::to_string(fPlaybackPorts));
        }
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&fPid, "jackd", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
        {
            fPid = 0;
            fWhy = "jackd could not be started (is jackd2 installed?)";
            return false;
        }
        setenv("JACK_DEFAULT_SERVER", fName.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // Until the server answers, every probe makes libjack print its failure: keep that out of the log.
        void (*const printError)(const char*) = jack_error_callback;
        jack_set_error_function([](const char*) {});
        struct RestoreErrors
        {
            void (*print)(const char*);
            ~RestoreErrors() { jack_set_error_function(print); }
        } restore{printError};
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            jack_status_t status{};
            jack_client_t* probe =
                jack_client_open(OwnClientName("vqprobe").c_str(), JackNoStartServer, &status);
            if (probe != nullptr)
            {
                jack_client_close(probe);
                return true;
            }
            int exitStatus = 0;
            if (waitpid(fPid, &exitStatus, WNOHANG) == fPid)
            {
                fPid = 0;
                fWhy = "jackd exited at start";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        fWhy = "jackd took no clients within five seconds";
        Stop();
        return false;
    }

    void End(int signal)
    {
        if (fPid <= 0) return;
        kill(fPid, signal);
        int status = 0;
        for (int i = 0; i < 40; ++i)
        {
            if (waitpid(fPid, &status, WNOHANG) == fPid)
            {
                fPid = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (fPid > 0)
        {
            kill(fPid, SIGKILL);
            waitpid(fPid, &status, 0);
            fPid = 0;
        }
        unsetenv("JACK_DEFAULT_SERVER");
    }

    pid_t fPid = 0;
    int fSlotFd = -1;
    int fPeriod = kPeriod;
    int fRate = kSampleRate;
    int fPlaybackPorts = 0; // 0: the backend's own number
    bool fRealTime = false;
    std::string fName;
    std::string fWhy;
};

} // namespace jack_test

// A test that cannot start its server is skipped where JACK may be missing, but fails in CI, where the
// bootstrap installed it: a check that silently stopped running is no check.
#define VQ_SKIP_WITHOUT_JACK_SERVER(server)                                                                  \
    do                                                                                                       \
    {                                                                                                        \
        if (std::getenv("CI") != nullptr) FAIL() << "no JACK test server: " << (server).Why();               \
        GTEST_SKIP() << (server).Why();                                                                      \
    } while (false)
