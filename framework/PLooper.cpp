#include "framework/PLooper.h"

#include "framework/MessageTarget.h"
#include "framework/PThread.h"
#include "platform/os/OsThread.h"

#include <algorithm>

namespace
{

// Kinds of queue entries.
constexpr uint32_t kEntryQuit = FourCC("!XXX");
constexpr uint32_t kEntryMessage = FourCC("MSGP");
constexpr uint32_t kEntryFlat = FourCC("MSGG");

constexpr const char* kUnnamedLooper = "unnamed looper";
constexpr const char* kApplicationLooper = "APP";

uint32_t CurrentThreadId()
{
    return vq::os::OsThread::CurrentThreadId();
}

} // namespace

PLooper::PLooper(const char* name)
    : fName(name != nullptr ? std::string(name).substr(0, kMaxNameLength) : kUnnamedLooper),
      fHandlers(std::make_shared<const HandlerList>())
{
}

PLooper::~PLooper()
{
    std::unique_ptr<PThread> thread;
    {
        std::lock_guard lock(fThreadMutex);
        thread = std::move(fThread);
    }
    if (!thread || thread->ThreadId() == CurrentThreadId()) return;
    // Deleted while its thread still runs: stop the thread before the queue and locks go away.
    if (!IsQuitting())
    {
        fLooperLock.SetBlockingThread(CurrentThreadId());
        if (fLooperLock.Lock()) fLooperLock.Unlock();
        fQuitting = true;
        StopQueue();
    }
    thread->Wait();
}

int32_t PLooper::Quit()
{
    const uint32_t caller = CurrentThreadId();
    const bool first = !fQuitCalled.exchange(true);
    if (first)
    {
        // Waits for a dispatch in progress to end; from then on the looper thread's own Lock fails.
        BindLockToThread(caller);
        if (Lock()) Unlock();
        fQuitting = true;
        StopQueue();
    }

    // On the looper thread the loop ends once this dispatch returns; nothing waits for it. Another thread
    // waits, also when the quit came first through a request on the looper thread: the owner of the
    // application looper calls Quit again before deleting it.
    if (caller != ThreadId())
    {
        std::unique_ptr<PThread> thread;
        {
            std::lock_guard lock(fThreadMutex);
            thread = std::move(fThread);
        }
        if (thread)
        {
            thread->Resume();
            thread->Wait();
        }
    }

    if (!first || fName == kApplicationLooper) return 0;
    delete this;
    return 0;
}

void PLooper::StopQueue()
{
    {
        PAutoLock lock(fQueueLock);
        if (lock)
        {
            fQueue.clear();
            fQueue.push_back(QueueEntry{kEntryQuit, nullptr, {}});
        }
    }
    fWake.Signal();
}

uint32_t PLooper::Run()
{
    std::lock_guard lock(fThreadMutex);
    if (fRunning || IsQuitting()) return 0;
    auto thread = std::make_unique<PThread>();
    if (thread->Create(fName.c_str(), &PLooper::ThreadEntry, kThreadLevelNormal, this) != 0)
        return thread_code::kFailedThreadId;
    const uint32_t id = thread->ThreadId();
    fThreadId.store(id, std::memory_order_release);
    fThread = std::move(thread);
    fRunning = true;
    fThread->Resume();
    return id;
}

bool PLooper::Lock()
{
    return !IsQuitting() && fLooperLock.Lock();
}

void PLooper::Unlock()
{
    if (!IsQuitting()) fLooperLock.Unlock();
}

void PLooper::BindLockToThread(uint32_t threadId)
{
    fLooperLock.SetBlockingThread(threadId);
}

int32_t PLooper::AddHandler(uint32_t code, PLooperHandler function, void* data)
{
    std::lock_guard lock(fHandlersMutex);
    const bool present =
        std::any_of(fHandlers->begin(), fHandlers->end(),
                    [&](const HandlerRecord& record)
                    { return record.code == code && record.function == function && record.data == data; });
    if (!present)
    {
        auto handlers = std::make_shared<HandlerList>();
        handlers->reserve(fHandlers->size() + 1);
        handlers->push_back(HandlerRecord{code, data, function});
        handlers->insert(handlers->end(), fHandlers->begin(), fHandlers->end());
        fHandlers = std::move(handlers);
    }
    return 0;
}

std::shared_ptr<const PLooper::HandlerList> PLooper::Handlers() const
{
    std::lock_guard lock(fHandlersMutex);
    return fHandlers;
}

int32_t PLooper::Enqueue(QueueEntry entry)
{
    {
        PAutoLock lock(fQueueLock);
        // Refused: the entry (and its message) is freed as it goes out of scope.
        if (lock) fQueue.push_back(std::move(entry));
    }
    fWake.Signal();
    return 0;
}

int32_t PLooper::PostMessage(const PMessage* message)
{
    if (message == nullptr) return -1;
    return Enqueue(QueueEntry{kEntryMessage, std::make_unique<PMessage>(*message), {}});
}

int32_t PLooper::PostMessage(uint32_t code)
{
    return Enqueue(QueueEntry{kEntryMessage, std::make_unique<PMessage>(code), {}});
}

int32_t PLooper::PostMessage(uint32_t code, Context* target)
{
    auto message = std::make_unique<PMessage>(code);
    message->target = target;
    return Enqueue(QueueEntry{kEntryMessage, std::move(message), {}});
}

int32_t PLooper::PostMessage(uint32_t code, PLooperHandler function, void* data, const char* path)
{
    auto message = std::make_unique<PMessage>(code);
    message->callback = function;
    message->callback_data = data;
    message->AddString("file", path);
    return Enqueue(QueueEntry{kEntryMessage, std::move(message), {}});
}

int32_t PLooper::PostMessage(uint32_t code, std::initializer_list<MessageSpec> specs)
{
    auto message = std::make_unique<PMessage>();
    BuildMessageFromSpecs(this, message.get(), code, specs);
    return Enqueue(QueueEntry{kEntryMessage, std::move(message), {}});
}

int32_t PLooper::PostLambda(std::function<bool(PMessage*, void*)> handler)
{
    auto message = std::make_unique<PMessage>(looper_code::kLambda);
    message->handler = std::move(handler);
    return Enqueue(QueueEntry{kEntryMessage, std::move(message), {}});
}

int32_t PLooper::PostFlattened(std::span<const uint8_t> block, PointerEntries pointers)
{
    return Enqueue(
        QueueEntry{kEntryFlat, nullptr, std::vector<uint8_t>(block.begin(), block.end()), pointers});
}

int PLooper::CountQueued()
{
    PAutoLock lock(fQueueLock);
    return lock ? int(fQueue.size()) : 0;
}

uint32_t PLooper::ThreadEntry(void* looper)
{
    static_cast<PLooper*>(looper)->Loop();
    return 0;
}

void PLooper::Loop()
{
    while (!IsQuitting())
    {
        fWake.Wait();
        if (IsQuitting()) return;
        QueueEntry entry;
        {
            PAutoLock lock(fQueueLock);
            if (!lock || fQueue.empty()) continue;
            entry = std::move(fQueue.front());
            fQueue.pop_front();
        }
        if (Process(entry)) return; // the looper may be gone: touch nothing of it
    }
}

bool PLooper::Process(QueueEntry& entry)
{
    PMessage unflattened;
    PMessage* message = nullptr;
    switch (entry.kind)
    {
    case kEntryQuit:
        return true;
    case kEntryMessage:
        message = entry.message.get();
        break;
    case kEntryFlat:
        if (unflattened.Unflatten(entry.block.data(), entry.block.size(), entry.pointers) != 0) return false;
        message = &unflattened;
        break;
    default:
        return false;
    }
    // A refused Lock (quitting, or bound to another thread) drops the message.
    if (message == nullptr || !Lock()) return false;
    if (DispatchMessage(message)) return true;
    Unlock();
    return false;
}

bool PLooper::HasHandler(uint32_t code) const
{
    const auto handlers = Handlers();
    return std::any_of(handlers->begin(), handlers->end(),
                       [code](const HandlerRecord& record)
                       { return record.code == code && record.function != nullptr; });
}

bool PLooper::GrantsQuitRequest(const PMessage& message) const
{
    if (const message_entry* quit = message.FindEntry("quit", message_type::Bool); quit != nullptr)
        return quit->size > 0 && *static_cast<const uint8_t*>(quit->Data()) != 0;
    const auto handlers = Handlers();
    const auto found =
        std::find_if(handlers->begin(), handlers->end(),
                     [](const HandlerRecord& record)
                     { return record.code == looper_code::kQuitRequest && record.function != nullptr; });
    if (found == handlers->end()) return true;
    PMessage request(looper_code::kQuitRequest);
    return found->function(found->data, &request);
}

bool PLooper::DispatchMessage(PMessage* message)
{
    if (message == nullptr) return false;
    if (message->what == looper_code::kQuitRequest)
    {
        if (!GrantsQuitRequest(*message)) return false;
        BindLockToThread(CurrentThreadId());
        Unlock();
        Quit();
        return true;
    }
    if (message->handler && message->handler(message, message->callback_data)) return false;
    if (message->callback != nullptr && message->callback(message->callback_data, message)) return false;
    if (message->target != nullptr)
    {
        DeliverToTarget(message->target, message);
        return false;
    }
    const auto handlers = Handlers();
    for (const HandlerRecord& record : *handlers)
    {
        if (record.function == nullptr) continue;
        if (record.code != message->what && record.code != looper_code::kAnyCode) continue;
        if (record.function(record.data, message)) break;
    }
    return false;
}
