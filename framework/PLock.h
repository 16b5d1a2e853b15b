#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// The shared lock: a recursive mutex that can be told to refuse every thread but one. Once a blocking
// thread is recorded (a looper that quits, an owner about to destroy what others lock), every other thread's
// Lock fails at once instead of waiting, and the caller skips its work.
class PLock
{
public:
    PLock() = default;
    PLock(const PLock&) = delete;
    PLock& operator=(const PLock&) = delete;

    // False, without waiting, when another thread is recorded as the blocking thread; otherwise locks
    // (waiting while another thread holds the lock) and returns true. A thread may lock again while it holds
    // the lock, and unlocks as often. Inside a RealTimeScope (the audio thread) it is TryLock.
    bool Lock();
    // As Lock, but false at once when another thread holds the lock: for the real-time thread, which must
    // never wait for the editor.
    bool TryLock();
    void Unlock();

    // 0 lifts the restriction. Recording oneself and then locking and unlocking once waits for any thread
    // inside the lock to leave it; from then on other threads are refused.
    void SetBlockingThread(uint32_t threadId) { fBlockingThread.store(threadId, std::memory_order_release); }
    uint32_t BlockingThread() const { return fBlockingThread.load(std::memory_order_acquire); }

    // While it lives, the constructing thread counts as holding lock, which another thread holds on its
    // behalf: that thread hands it work and waits for it, and itself touches nothing the lock guards
    // meanwhile. Lock and TryLock pass at once on it and Unlock leaves the mutex alone.
    class HeldForThisThread
    {
    public:
        explicit HeldForThisThread(PLock& lock);
        ~HeldForThisThread();
        HeldForThisThread(const HeldForThisThread&) = delete;
        HeldForThisThread& operator=(const HeldForThisThread&) = delete;

    private:
        const PLock* fOuter;
    };

private:
    bool RefusesCaller() const;
    bool HeldForCaller() const;

    std::recursive_mutex fMutex;
    std::atomic<uint32_t> fBlockingThread{0};
};

// Holds a PLock for its scope. Holds nothing when given null or when the lock refused.
class PAutoLock
{
public:
    explicit PAutoLock(PLock* lock) : fLock(lock != nullptr && lock->Lock() ? lock : nullptr) {}
    explicit PAutoLock(PLock& lock) : PAutoLock(&lock) {}
    ~PAutoLock()
    {
        if (fLock != nullptr) fLock->Unlock();
    }
    PAutoLock(const PAutoLock&) = delete;
    PAutoLock& operator=(const PAutoLock&) = delete;

    bool IsLocked() const { return fLock != nullptr; }
    explicit operator bool() const { return IsLocked(); }

private:
    PLock* fLock;
};
