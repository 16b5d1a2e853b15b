#pragma once

#include <condition_variable>
#include <mutex>

// Jobs that use the editor's song off the window's thread (the drag-out renders) announce themselves here:
// the song is replaced, and the editor comes apart, only once none runs. Any thread.
class BackgroundSongUse
{
public:
    // Before a job starts: false once the editor is closing (the job must not start).
    bool Enter();
    // When the job has ended, as its last use of the editor.
    void Leave();
    // Waits until no job runs and keeps new ones out while the lock is held.
    std::unique_lock<std::mutex> Exclusive();
    // Waits for the running jobs and refuses every later one.
    void Close();
    int Running();

private:
    std::mutex fMutex;
    std::condition_variable fIdle;
    int fRunning = 0;     // guarded by fMutex
    bool fClosed = false; // guarded by fMutex
};
