/*
 * Keeps one entry per receiver call in progress, paired with the calling thread's id. End removes
 * an entry and wakes the waiters, which look again for entries of other threads.
 */
#include "platform/kit/ReceiverDeliveries.h"

#include "platform/os/OsThread.h"

#include <algorithm>

void ReceiverDeliveries::Begin(PlatformWindowEvents* receiver)
{
    if (receiver != nullptr) fCalls.emplace_back(receiver, vq::os::OsThread::CurrentThreadId());
}

void ReceiverDeliveries::End(std::mutex& mutex, PlatformWindowEvents* receiver)
{
    if (receiver == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A thread that is inside two nested calls of one receiver has two equal entries; erasing
        // just one keeps the outer call noted.
        const auto call = std::find(fCalls.begin(), fCalls.end(),
                                    std::make_pair(receiver, vq::os::OsThread::CurrentThreadId()));
        if (call != fCalls.end()) fCalls.erase(call);
    }
    fEnded.notify_all();
}

void ReceiverDeliveries::WaitForOtherThreads(std::unique_lock<std::mutex>& lock,
                                             const PlatformWindowEvents* receiver)
{
    if (receiver == nullptr) return;
    const uint32_t self = vq::os::OsThread::CurrentThreadId();
    // Entries of the waiting thread itself don't count: it would otherwise wait for a call that
    // cannot return before this does.
    fEnded.wait(lock, [&] { return !IsDeliveredElsewhere(receiver, self); });
}

bool ReceiverDeliveries::IsDeliveredElsewhere(const PlatformWindowEvents* receiver, uint32_t self) const
{
    return std::any_of(fCalls.begin(), fCalls.end(),
                       [&](const auto& call) { return call.first == receiver && call.second != self; });
}
