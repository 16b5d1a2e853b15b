#pragma once

#include "platform/os/ThreadPriority.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

// A system thread that is created held at a start gate and runs its body only once resumed: the stand-in for
// threads created suspended. There is no forced termination: Abandon lets go of the thread (a thread still
// at its gate leaves without running its body) and the thread's own code must stop cooperatively.
namespace vq::os
{

enum class ThreadCreateStatus
{
    Created,
    Refused,        // the system could not make a thread
    PriorityFailed, // the priority could not be set; the thread was let go without running
};

class OsThread
{
public:
    using Body = std::function<void()>;

    struct CreateResult
    {
        std::unique_ptr<OsThread> thread; // null unless status is Created
        ThreadCreateStatus status;
    };

    // Starts a thread named name (the system keeps 15 bytes of it) at the given priority and holds it at
    // its gate. Returns once the thread exists and its priority is set.
    static CreateResult Create(std::string_view name, ThreadPriority priority, Body body);

    // Lets go of the thread: one never resumed leaves its gate without running the body; a running one runs
    // on, detached.
    ~OsThread();

    OsThread(const OsThread&) = delete;
    OsThread& operator=(const OsThread&) = delete;

    // Opens the start gate. False when the thread was not waiting at it (already resumed, or abandoned).
    bool Resume();

    // Waits until the body has returned. A thread still at its gate is let go without running its body
    // rather than waited for. Called on the thread itself, or after Abandon, it returns at once.
    void Join();

    // Lets go of the thread as the destructor does; the object stays usable for Id().
    void Abandon();

    // The system's id of the thread (its tid).
    uint32_t Id() const { return fId; }

    static uint32_t CurrentThreadId();
    static uint32_t CurrentProcessId();
    // True while the thread of this process with that id sleeps in an interruptible wait (a lock, a
    // condition, a poll); false while it runs or is ready to, and when there is no such thread.
    static bool IsWaiting(uint32_t threadId);

private:
    struct Gate;

    OsThread(std::shared_ptr<Gate> gate, std::thread thread, uint32_t id);
    // A thread waiting at its gate leaves without running its body.
    void ReleaseFromGate();

    std::shared_ptr<Gate> fGate;
    std::thread fThread;
    uint32_t fId;
};

} // namespace vq::os
