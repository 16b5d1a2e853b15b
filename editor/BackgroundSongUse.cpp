/*
 * One mutex guards both counters and the closed flag, and each leave call wakes the waiters, which
 * test their own condition again.
 */
#include "editor/BackgroundSongUse.h"

bool BackgroundSongUse::Enter()
{
    std::lock_guard lock(fMutex);
    if (fClosed) return false;
    ++fRunning;
    return true;
}

void BackgroundSongUse::Leave()
{
    std::lock_guard lock(fMutex);
    if (fRunning > 0) --fRunning;
    fIdle.notify_all();
}

bool BackgroundSongUse::EnterJob()
{
    std::lock_guard lock(fMutex);
    if (fClosed) return false;
    ++fJobs;
    return true;
}

void BackgroundSongUse::LeaveJob()
{
    std::lock_guard lock(fMutex);
    if (fJobs > 0) --fJobs;
    fIdle.notify_all();
}

std::unique_lock<std::mutex> BackgroundSongUse::Exclusive()
{
    std::unique_lock lock(fMutex);
    // The wait frees the mutex while asleep, so Leave can get in. The returned lock then blocks
    // every other method here, so its holder must not call them.
    fIdle.wait(lock, [this] { return fRunning == 0; });
    return lock;
}

void BackgroundSongUse::Close()
{
    std::unique_lock lock(fMutex);
    // Set before waiting, so no new entry can prolong the wait.
    fClosed = true;
    fIdle.wait(lock, [this] { return fRunning == 0 && fJobs == 0; });
}

bool BackgroundSongUse::IsClosing()
{
    std::lock_guard lock(fMutex);
    return fClosed;
}

int BackgroundSongUse::Running()
{
    std::lock_guard lock(fMutex);
    return fRunning + fJobs;
}
