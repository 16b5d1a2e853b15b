#pragma once

#include <cstdint>
#include <memory>

namespace vq::os
{
class OsThread;
}

// Codes of thread records. The ids and statuses are the system's own numbers, kept as callers compare them.
namespace thread_code
{
constexpr uint32_t kFailedThreadId = 0x80001101;           // thread id of a record whose creation failed
constexpr int32_t kInvalidArguments = int32_t(0x80000006); // creation: null name or entry function
constexpr int32_t kCreateRefused = int32_t(0x80001102);    // creation: the system made no thread
constexpr int32_t kUnusable = int32_t(0x80000011);     // resume or kill of a record with a negative status
constexpr int32_t kKilled = int32_t(0x80000012);       // status of a killed record
constexpr int32_t kNotSuspended = int32_t(0x80001103); // resume of a thread that was not suspended
} // namespace thread_code

// Thread priority levels in use: 10 for one-shot jobs, 7 for background work.
constexpr int kThreadLevelNormal = 10;
constexpr int kThreadLevelBelowNormal = 7;

using PThreadEntry = uint32_t (*)(void* parameter);

// A thread record. Create makes the thread suspended; it runs its entry only after Resume. Threads are never
// terminated by force: Kill marks the record dead and lets the thread go, and a thread still suspended then
// never runs. Code that must stop a running thread asks it to, and waits with Wait.
class PThread
{
public:
    PThread();
    ~PThread(); // lets the thread go, as closing its handle would
    PThread(const PThread&) = delete;
    PThread& operator=(const PThread&) = delete;

    // Creates the thread suspended, with entry(parameter) as its body and the priority of level (the scale
    // 0 to 20; see vq::os::PriorityForLevel). The name must be non-null; it becomes the system's thread name.
    // Returns the status: 0, thread_code::kInvalidArguments, thread_code::kCreateRefused, or -1 when the
    // priority could not be set. On failure the thread id is thread_code::kFailedThreadId.
    int32_t Create(const char* name, PThreadEntry entry, int level, void* parameter);

    // Starts the suspended thread: 0, thread_code::kNotSuspended, thread_code::kUnusable for a dead or failed
    // record, -1 for a record of another process.
    int32_t Resume();

    // Marks the record dead (status thread_code::kKilled) and lets go of the thread: 0, or as Resume.
    int32_t Kill();

    // Waits until the thread's entry has returned; a thread never resumed is let go without running.
    // 0; thread_code::kUnusable for a dead or failed record; -1 on the thread itself (it cannot wait for
    // itself).
    int32_t Wait();

    uint32_t ThreadId() const { return fThreadId; }
    uint32_t ProcessId() const { return fProcessId; }
    int32_t Status() const { return fStatus; }

private:
    int32_t CheckUsable() const;

    uint32_t fThreadId = 0;
    std::unique_ptr<vq::os::OsThread> fHandle;
    uint32_t fProcessId = 0;
    int32_t fStatus = 0;
};
