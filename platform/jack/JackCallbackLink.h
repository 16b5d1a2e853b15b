#pragma once

#include "platform/jack/JackClientOpen.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace vq::jack_client
{

// What a client's callbacks are given in place of the object they call. A client whose server died is not
// closed (libjack's close of it crashes once a server of the same name has run again), so its threads are
// stopped by nobody: a call under way when the loss was told (on another of libjack's threads) runs on
// past the object's stop, and the client's threads may call again after the object is gone. The link lets
// a call reach its object only until the object lets go of it, and the object waits for the calls under
// way before it goes.
template <typename Owner> class CallbackLink
{
public:
    explicit CallbackLink(Owner* owner) : fOwner(owner) {}
    CallbackLink(const CallbackLink&) = delete;
    CallbackLink& operator=(const CallbackLink&) = delete;

    // A callback's whole body, with cancellation held off around it (HoldCancellation).
    template <typename Call> static void Enter(void* link, Call call)
    {
        const int held = HoldCancellation();
        auto* to = static_cast<CallbackLink*>(link);
        // Counted before the owner is read, and the owner cleared before the count is read, both in one
        // order for every thread: a call either finds its owner gone or is waited for.
        to->fCalls.fetch_add(1);
        if (Owner* owner = to->fOwner.load()) call(*owner);
        to->fCalls.fetch_sub(1);
        ResumeCancellation(held);
    }

    // Lets no further call reach the owner and waits for those under way. One held up longer than the
    // limit (a host's buffer switch that never ends) is given up on with a line on stderr: the owner goes
    // anyway rather than hang its thread.
    void Detach(const char* clientName, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        fOwner.store(nullptr);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (fCalls.load() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (fCalls.load() != 0)
            std::fprintf(stderr, "JACK: a callback of client \"%s\" had not ended after %lld ms\n",
                         clientName, static_cast<long long>(limit.count()));
    }

    // The link's end once its owner has gone: freed with a closed client, whose threads have ended, and
    // kept for the rest of the process with one left open (a lost server's), whose threads may still call.
    static void Release(CallbackLink* link, bool clientClosed)
    {
        if (link == nullptr) return;
        if (clientClosed)
        {
            delete link;
            return;
        }
        static std::mutex lock;
        // Never destroyed: the process's exit must not free what such a client's threads may still read.
        static auto* kept = new std::vector<CallbackLink*>;
        const std::lock_guard hold(lock);
        kept->push_back(link);
    }

private:
    std::atomic<Owner*> fOwner;
    std::atomic<int> fCalls{0};
};

} // namespace vq::jack_client
