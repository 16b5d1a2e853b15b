#include "platform/os/OsThread.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vq::os
{

namespace
{

// Linux keeps 15 bytes of a thread name.
constexpr size_t kMaxThreadNameBytes = 15;

// gettid is a system call, and every lock taken asks for the caller's id: each thread asks once. A forked
// child's one thread is the forking one under a new id, so the child forgets the copied value.
thread_local uint32_t tCachedThreadId = 0;

void ForgetCachedThreadId()
{
    tCachedThreadId = 0;
}

} // namespace

struct OsThread::Gate
{
    enum class State
    {
        Starting,  // the thread has not reported yet
        Waiting,   // at the gate
        Running,   // resumed
        Abandoned, // let go before being resumed
    };

    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Starting;
    uint32_t id = 0;
    bool priorityOk = false;
};

bool OsThread::IsWaiting(uint32_t threadId)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    if (threadId == 0 || !std::getline(stat, line)) return false;
    // "tid (name) S ...": the name may hold spaces and parentheses; the state follows the last ')'.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

uint32_t OsThread::CurrentThreadId()
{
    static const int forgetInChild = pthread_atfork(nullptr, nullptr, &ForgetCachedThreadId);
    (void)forgetInChild;
    if (tCachedThreadId == 0) tCachedThreadId = uint32_t(gettid());
    return tCachedThreadId;
}

uint32_t OsThread::CurrentProcessId()
{
    return uint32_t(getpid());
}

OsThread::CreateResult OsThread::Create(std::string_view name, ThreadPriority priority, Body body)
{
    auto gate = std::make_shared<Gate>();
    std::string shortName(name.substr(0, kMaxThreadNameBytes));

    std::thread thread;
    try
    {
        thread = std::thread(
            [gate, shortName, priority, body = std::move(body)]() mutable
            {
                pthread_setname_np(pthread_self(), shortName.c_str());
                const uint32_t id = CurrentThreadId();
                const bool priorityOk = SetThreadPriority(id, priority);
                {
                    std::unique_lock lock(gate->mutex);
                    gate->id = id;
                    gate->priorityOk = priorityOk;
                    gate->state = Gate::State::Waiting;
                    gate->changed.notify_all();
                    gate->changed.wait(lock, [&] { return gate->state != Gate::State::Waiting; });
                    if (gate->state == Gate::State::Abandoned) return;
                }
                body();
            });
    }
    catch (const std::system_error&)
    {
        return {nullptr, ThreadCreateStatus::Refused};
    }

    uint32_t id = 0;
    bool priorityOk = false;
    {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->state != Gate::State::Starting; });
        id = gate->id;
        priorityOk = gate->priorityOk;
    }
    std::unique_ptr<OsThread> result(new OsThread(gate, std::move(thread), id));
    if (!priorityOk) return {nullptr, ThreadCreateStatus::PriorityFailed}; // the destructor releases the gate
    return {std::move(result), ThreadCreateStatus::Created};
}

OsThread::OsThread(std::shared_ptr<Gate> gate, std::thread thread, uint32_t id)
    : fGate(std::move(gate)), fThread(std::move(thread)), fId(id)
{
}

OsThread::~OsThread()
{
    Abandon();
}

bool OsThread::Resume()
{
    std::lock_guard lock(fGate->mutex);
    if (fGate->state != Gate::State::Waiting) return false;
    fGate->state = Gate::State::Running;
    fGate->changed.notify_all();
    return true;
}

void OsThread::Join()
{
    if (!fThread.joinable() || fThread.get_id() == std::this_thread::get_id()) return;
    // A thread still at its gate would wait there for ever.
    ReleaseFromGate();
    fThread.join();
}

void OsThread::Abandon()
{
    ReleaseFromGate();
    if (fThread.joinable()) fThread.detach();
}

void OsThread::ReleaseFromGate()
{
    std::lock_guard lock(fGate->mutex);
    if (fGate->state == Gate::State::Waiting)
    {
        fGate->state = Gate::State::Abandoned;
        fGate->changed.notify_all();
    }
}

} // namespace vq::os
