#pragma once

#include "framework/BackgroundWorker.h"
#include "framework/FourCC.h"

#include <atomic>
#include <functional>
#include <memory>

class BackgroundSongUse;
class Song;

// Sent to the master track inspector on the window thread once the fingerings of a run are in the song: it
// announces the change and records it as one undo step.
inline constexpr uint32_t kGuitarFingeringsWrittenCode = FourCC("GFup");

// Recomputes the guitar fingering of every master-track chord after the guitar setup changed, away from the
// window thread: the worker searches on copies of the chords with a copy of the setup taken under its guard,
// then hands the fingerings to the window thread, which writes them into the chords under the song's lock
// (those that still are the chords the search was made for). A setup no search can use changes nothing.
class GuitarFingeringUpdate
{
public:
    // Runs a function on the window thread.
    using WindowRunner = std::function<void(std::function<void()>)>;

    // The song the chords are read from, asked anew for each run (any thread).
    using SongSource = std::function<Song*()>;

    GuitarFingeringUpdate(Song* song, WindowRunner onWindowThread);
    // The editor's song: the run announces itself to use (when given), so the song is not replaced or the
    // editor torn down while it reads, and the fingerings are written only while the same song is current.
    GuitarFingeringUpdate(SongSource currentSong, BackgroundSongUse* use, WindowRunner onWindowThread);
    ~GuitarFingeringUpdate();
    GuitarFingeringUpdate(const GuitarFingeringUpdate&) = delete;
    GuitarFingeringUpdate& operator=(const GuitarFingeringUpdate&) = delete;

    // Queues a run; one already waiting is not queued again. False when the queue refused it.
    bool FindNewFingeringForAllChordsAsync();
    // Runs on the window thread after each run's fingerings were written (window thread; set it before the
    // first run).
    void SetWrittenHandler(std::function<void()> handler) { fShared->onWritten = std::move(handler); }
    // Runs completed on the worker and written back, for tests and the status line.
    int CompletedRuns() const { return fShared->written.load(); }

private:
    struct shared_state
    {
        std::atomic<bool> alive{true};
        std::atomic<int> written{0};
        std::function<void()> onWritten; // window thread only
    };
    static bool Run(const SongSource& source, BackgroundSongUse* use, const WindowRunner& runner,
                    const std::shared_ptr<shared_state>& shared);

    SongSource fSource;
    WindowRunner fOnWindowThread;
    std::shared_ptr<shared_state> fShared = std::make_shared<shared_state>();
    BackgroundWorker fWorker;
};
