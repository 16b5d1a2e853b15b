#pragma once

#include <condition_variable>
#include <mutex>

// Jobs that reach the editor off the window's thread announce themselves here. A job that only needs the
// editor to stay (a drag-out render of a copy of the song) holds a job entry for its whole run: the editor
// comes apart only once none runs. A use of the editor's song itself (reading it for a copy, recording what
// was rendered, the guitar fingering's update) holds a song entry, as short as it can be: the song is
// replaced only once none runs. Any thread.
class BackgroundSongUse
{
public:
    // Before a use of the song: false once the editor is closing (the song must not be touched).
    bool Enter();
    // When the use has ended.
    void Leave();
    // Before a job starts: false once the editor is closing (the job must not start).
    bool EnterJob();
    // When the job has ended, as its last use of the editor.
    void LeaveJob();
    // Waits until no use of the song runs and keeps new ones out while the lock is held.
    std::unique_lock<std::mutex> Exclusive();
    // Waits for the running uses and jobs and refuses every later one.
    void Close();
    // True from Close on: a running job gives up as soon as it can.
    bool IsClosing();
    // Uses of the song and jobs under way.
    int Running();

private:
    std::mutex fMutex;
    std::condition_variable fIdle;
    int fRunning = 0;     // guarded by fMutex
    int fJobs = 0;        // guarded by fMutex
    bool fClosed = false; // guarded by fMutex
};
