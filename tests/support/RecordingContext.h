#pragma once

#include "framework/Context.h"
#include "framework/PMessage.h"
#include "platform/os/OsThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One message a RecordingContext received, with the thread it arrived on.
struct ReceivedMessage
{
    uint32_t what = 0;
    PMessage message;
    uint32_t thread = 0;

    std::string Name() const
    {
        const char* name = message.GetString("name");
        return name != nullptr ? name : "";
    }
};

// A context that keeps what it receives and lets a test wait for it. Hooks run on the delivering thread.
class RecordingContext : public Context
{
public:
    RecordingContext(Context* parent, const char* name, int32_t level = kContextDefaultLevel)
        : Context(parent, name, level)
    {
    }
    ~RecordingContext() override
    {
        if (onDestroy) onDestroy(this);
    }

    bool MessageReceived(PMessage* message) override
    {
        {
            std::lock_guard lock(fMutex);
            fReceived.push_back(
                ReceivedMessage{message->what, *message, vq::os::OsThread::CurrentThreadId()});
        }
        fArrived.notify_all();
        if (onReceive) onReceive(this, message);
        return true;
    }

    std::vector<ReceivedMessage> Received() const
    {
        std::lock_guard lock(fMutex);
        return fReceived;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const ReceivedMessage& received : Received())
            names.push_back(received.Name());
        return names;
    }
    int Count() const
    {
        std::lock_guard lock(fMutex);
        return int(fReceived.size());
    }
    // Waits until count messages have arrived; false when they have not after a generous while (a failing
    // test then reports instead of hanging).
    bool WaitForCount(int count) const
    {
        std::unique_lock lock(fMutex);
        return fArrived.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return int(fReceived.size()) >= count; });
    }

    std::function<void(RecordingContext*, PMessage*)> onReceive;
    std::function<void(RecordingContext*)> onDestroy;

private:
    mutable std::mutex fMutex;
    mutable std::condition_variable fArrived;
    std::vector<ReceivedMessage> fReceived;
};

// A one-shot gate between threads.
class Latch
{
public:
    // Notified under the mutex: the waiter may return and destroy the latch (it lives on a test's stack) as
    // soon as the mutex is free.
    void Open()
    {
        std::lock_guard lock(fMutex);
        fOpen = true;
        fOpened.notify_all();
    }
    bool Wait()
    {
        std::unique_lock lock(fMutex);
        return fOpened.wait_for(lock, std::chrono::seconds(20), [&] { return fOpen; });
    }

private:
    std::mutex fMutex;
    std::condition_variable fOpened;
    bool fOpen = false;
};
