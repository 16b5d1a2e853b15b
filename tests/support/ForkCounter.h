// Counts the forks of this process while it lives, seen by the handler the C library runs before each fork.
// A child started by posix_spawn is no fork: it runs nothing of ours or of a library before its exec. A fork
// of a process of many threads that goes on running code could wait forever on a lock another thread held.
#pragma once

#include <atomic>
#include <pthread.h>

namespace test_support
{

class ForkCounter
{
public:
    ForkCounter()
    {
        static const bool registered = pthread_atfork(&OnFork, nullptr, nullptr) == 0;
        fRegistered = registered;
        Forks() = 0;
        Counting() = true;
    }
    ~ForkCounter() { Counting() = false; }
    ForkCounter(const ForkCounter&) = delete;
    ForkCounter& operator=(const ForkCounter&) = delete;

    bool Ok() const { return fRegistered; }
    int Count() const { return Forks().load(); }

private:
    static std::atomic<bool>& Counting()
    {
        static std::atomic<bool> counting{false};
        return counting;
    }
    static std::atomic<int>& Forks()
    {
        static std::atomic<int> forks{0};
        return forks;
    }
    static void OnFork()
    {
        if (Counting().load()) Forks().fetch_add(1);
    }

    bool fRegistered = false;
};

} // namespace test_support
