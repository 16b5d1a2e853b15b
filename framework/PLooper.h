#pragma once

#include "framework/FourCC.h"
#include "framework/MessageSpecs.h"
#include "framework/PEvent.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class Context;
class PThread;

// A handler registered with a looper, and a message's plain callback: (data, message) → true when it has
// dealt with the message.
using PLooperHandler = bool (*)(void* data, PMessage* message);

namespace looper_code
{
constexpr uint32_t kQuitRequest = FourCC("_QRQ"); // a quit request; its "quit" entry, when present, decides
constexpr uint32_t kAnyCode = FourCC("****");     // a handler code that matches every message
constexpr uint32_t kLambda = FourCC("temp");      // the code of PostLambda's messages
} // namespace looper_code

// A thread with a message queue. Any thread posts messages; the looper's own thread takes them one at a time
// in posting order and dispatches each, under the looper lock, to the message's handler, its callback, its
// target context, or the handlers registered for its code.
//
// A looper ends through Quit, called from any thread, or a granted quit request. Every looper but the
// application object ("APP") deletes itself at the end of Quit, so loopers are made with new.
class PLooper
{
public:
    static constexpr size_t kMaxNameLength = 63;

    // A null name is "unnamed looper"; longer names keep their first 63 bytes. Nothing runs yet.
    explicit PLooper(const char* name);
    // Stops a thread that is still running (the looper quits as through Quit and the thread is waited for),
    // unless called on the looper thread itself. This runs after a subclass's own destructor: subclasses
    // whose thread may still dispatch into them call Quit first.
    virtual ~PLooper();

    PLooper(const PLooper&) = delete;
    PLooper& operator=(const PLooper&) = delete;

    // Ends the looper: waits until a dispatch in progress has finished and refuses every later one, drops
    // the queued messages, and when called from another thread waits for the looper thread to end. Then
    // deletes the looper unless its name is "APP". Calling it again only waits for the thread (so the owner
    // of "APP" calls it before deleting the object, also after a granted quit request). Returns 0.
    virtual int32_t Quit();

    // Starts the looper thread (normal priority, named as the looper). Returns its thread id, or
    // thread_code::kFailedThreadId when it could not be made (messages then stay queued); once running,
    // further calls return 0.
    virtual uint32_t Run();

    // The looper lock, held by the looper thread for each dispatch. Other threads that share state with the
    // handlers bracket their access with it and skip their work when Lock fails: while quitting, or when the
    // lock is bound to another thread.
    virtual bool Lock();
    virtual void Unlock();
    // From now on only this thread's Lock succeeds.
    virtual void BindLockToThread(uint32_t threadId);

    // Dispatches one message on the looper thread with the looper lock held; true when the looper thread
    // must leave its loop (the looper may be gone by then). Subclasses pass on what they do not handle.
    virtual bool DispatchMessage(PMessage* message);

    // Registers a handler in front of the others, so the newest is asked first. An identical (code,
    // function, data) is not added again. Returns 0.
    int32_t AddHandler(uint32_t code, PLooperHandler function, void* data);
    // Whether a handler for exactly this code is registered (handlers of looper_code::kAnyCode do not count).
    bool HasHandler(uint32_t code) const;

    // Queues a deep copy of the message. 0; -1 for a null message.
    int32_t PostMessage(const PMessage* message);
    int32_t PostMessage(const PMessage& message) { return PostMessage(&message); }
    // An empty message with this code.
    int32_t PostMessage(uint32_t code);
    // An empty message for the target context (a null target posts a plain empty message).
    int32_t PostMessage(uint32_t code, Context* target);
    // A message whose callback and callback_data are function and data, carrying "file" = path.
    int32_t PostMessage(uint32_t code, PLooperHandler function, void* data, const char* path);
    // A message built with BuildMessageFromSpecs.
    int32_t PostMessage(uint32_t code, std::initializer_list<MessageSpec> specs);
    // A 'temp' message whose handler is the callable; it runs on the looper thread and gets a null data
    // pointer.
    int32_t PostLambda(std::function<bool(PMessage*, void*)> handler);
    // Queues a flat 'PMSG' block, read back on the looper thread; a block that cannot be read is dropped.
    int32_t PostFlattened(std::span<const uint8_t> block, PointerEntries pointers = PointerEntries::Drop);

    const char* Name() const { return fName.c_str(); }
    // The looper thread's id; 0 before Run.
    uint32_t ThreadId() const { return fThreadId.load(std::memory_order_acquire); }
    bool IsRunning() const { return fRunning.load(std::memory_order_acquire); }
    bool IsQuitting() const { return fQuitting.load(std::memory_order_acquire); }
    // Entries still queued (not counting the message being dispatched).
    int CountQueued();

private:
    struct QueueEntry
    {
        uint32_t kind;
        std::unique_ptr<PMessage> message; // 'MSGP'
        std::vector<uint8_t> block;        // 'MSGG'
        PointerEntries pointers = PointerEntries::Drop;
    };

    struct HandlerRecord
    {
        uint32_t code;
        void* data;
        PLooperHandler function;
    };
    using HandlerList = std::vector<HandlerRecord>;

    static uint32_t ThreadEntry(void* looper);
    void Loop();
    // Whether the entry ended the loop; the looper may be gone when it did.
    bool Process(QueueEntry& entry);
    int32_t Enqueue(QueueEntry entry);
    void StopQueue();
    bool GrantsQuitRequest(const PMessage& message) const;
    std::shared_ptr<const HandlerList> Handlers() const;

    std::string fName;
    PEvent fWake;
    PLock fQueueLock;
    std::deque<QueueEntry> fQueue; // guarded by fQueueLock
    PLock fLooperLock;

    std::mutex fThreadMutex;
    std::unique_ptr<PThread> fThread; // guarded by fThreadMutex
    std::atomic<uint32_t> fThreadId{0};
    std::atomic<bool> fQuitting{false};
    std::atomic<bool> fQuitCalled{false};
    std::atomic<bool> fRunning{false};

    // Copied on write, so a dispatch walks a stable list while handlers (or other threads) add more.
    mutable std::mutex fHandlersMutex;
    std::shared_ptr<const HandlerList> fHandlers;
};
