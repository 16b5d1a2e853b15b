#include "editor/chords/GuitarFingeringUpdate.h"

#include "framework/PBuffer.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "theory/GuitarSetup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace
{

// A thread standing in for the window's: it runs what is handed to it, in order.
class WindowThread
{
public:
    WindowThread()
        : fThread(
              [this]
              {
                  std::unique_lock<std::mutex> lock(fMutex);
                  for (;;)
                  {
                      fWake.wait(lock, [this] { return fStop || !fQueue.empty(); });
                      // Leaves only when the queue is empty, so work queued before the stop is
                      // still run.
                      if (fQueue.empty()) return;
                      std::function<void()> next = std::move(fQueue.front());
                      fQueue.pop_front();
                      // The lock is released while the function runs, so that the function may
                      // itself call Run() and other threads can go on queueing.
                      lock.unlock();
                      next();
                      lock.lock();
                  }
              })
    {
    }
    // The flag is set under the lock, or the thread could test it, miss the wake-up and sleep on.
    // After the join, everything queued has run.
    ~WindowThread()
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fStop = true;
        }
        fWake.notify_all();
        fThread.join();
    }
    void Run(std::function<void()> function)
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fQueue.push_back(std::move(function));
        }
        fWake.notify_all();
    }

private:
    std::mutex fMutex;
    std::condition_variable fWake;
    std::deque<std::function<void()>> fQueue;
    bool fStop = false;
    // Declared last because the thread starts during construction and uses the members above at
    // once.
    std::thread fThread;
};

TEST(GuitarFingeringUpdate, TwoHundredChordsGetNewFingeringsWhileTheSongIsSaved)
{
    LoadShippedChords();
    const guitar_setup saved = CopyGlobalGuitarSetup();
    Song song;
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    const char* names[] = {"C", "G", "Am", "F", "Dm7", "E7", "Bb", "F#m"};
    for (int i = 0; i < 200; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        slot->chord.SetFromName(names[i % 8]);
        line->AddChild(slot);
    }
    guitar_setup dropD;
    // MIDI note 38 is D, two semitones below the usual low E at 40.
    dropD.tuning.notes[0] = 38;
    SetGlobalGuitarSetup(dropD);

    std::atomic<bool> saving{true};
    // Flattens the song over and over, so that reading the chords overlaps with the fingerings
    // being written.
    std::thread saver(
        [&]
        {
            while (saving.load())
            {
                PBuffer out;
                song.FlattenBinary(&out);
            }
        });
    {
        // Declared before the update and so destroyed after it: the thread is still there to run
        // work while the update shuts down.
        WindowThread window;
        GuitarFingeringUpdate update(&song, [&window](std::function<void()> f) { window.Run(std::move(f)); });
        ASSERT_TRUE(update.FindNewFingeringForAllChordsAsync());
        for (int wait = 0; wait < 2000 && update.CompletedRuns() < 1; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(update.CompletedRuns(), 1);
    }
    saving = false;
    saver.join();

    for (int i = 0; i < line->CountChildren(); ++i)
    {
        BasicChord& chord = line->ChildAt(i)->chord;
        ASSERT_GT(chord.fingering.count, 0) << i;
        // A copy with its fingering dropped is searched again and must give the same result. This
        // needs the drop D setup, so the saved one is restored only after the loop.
        BasicChord fresh = chord;
        fresh.ResetFingering();
        const guitar_fingering expected = fresh.GetGuitarFingering(false);
        ASSERT_EQ(GetFingeringText(chord.fingering), GetFingeringText(expected)) << i;
    }
    // Drop D: the low string of an open D major is the open D.
    GetGlobalGuitarSetup() = saved;
}

// The owner hears of a run on the window thread once the fingerings are in the chords, and not at all when
// the run wrote nothing.
TEST(GuitarFingeringUpdate, TheWrittenHandlerFollowsEachRunOnTheWindowThread)
{
    LoadShippedChords();
    const guitar_setup saved = CopyGlobalGuitarSetup();
    Song song;
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    auto* slot = new SongFragment;
    slot->length = 1024;
    slot->chord.SetFromName("G");
    line->AddChild(slot);
    SetGlobalGuitarSetup(guitar_setup());
    std::atomic<int> heard{0};
    std::atomic<bool> writtenFirst{false};
    std::atomic<bool> onWindowThread{false};
    {
        WindowThread window;
        std::thread::id windowId;
        // The queue keeps its order, so the id is stored before any work of the update runs.
        window.Run([&windowId] { windowId = std::this_thread::get_id(); });
        GuitarFingeringUpdate update(&song, [&window](std::function<void()> f) { window.Run(std::move(f)); });
        // Set before the run starts, so that the run cannot finish unheard.
        update.SetWrittenHandler(
            [&]
            {
                writtenFirst = slot->chord.fingering.count > 0;
                onWindowThread = std::this_thread::get_id() == windowId;
                // Counted last: the waiting loop watches this number, and the two flags must be
                // set by then.
                ++heard;
            });
        ASSERT_TRUE(update.FindNewFingeringForAllChordsAsync());
        for (int wait = 0; wait < 2000 && heard.load() < 1; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(heard.load(), 1);
    EXPECT_TRUE(writtenFirst.load());
    EXPECT_TRUE(onWindowThread.load());

    GetGlobalGuitarSetup().minNotes = 0;
    heard = 0;
    {
        // Work handed over would run at once on whichever thread hands it over, so no queue can
        // delay a call of the handler.
        GuitarFingeringUpdate update(&song, [](std::function<void()> f) { f(); });
        update.SetWrittenHandler([&heard] { ++heard; });
        update.FindNewFingeringForAllChordsAsync();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(heard.load(), 0) << "an unsearchable setup is no step";
    GetGlobalGuitarSetup() = saved;
}

TEST(GuitarFingeringUpdate, AnUnsearchableSetupChangesNothing)
{
    const guitar_setup saved = CopyGlobalGuitarSetup();
    Song song;
    auto* slot = new SongFragment;
    slot->chord.SetFromName("C");
    song.rootFragment->AddChild(slot);
    GetGlobalGuitarSetup().minNotes = 0;
    int runs = 0;
    {
        // Counts each hand-over to the window, so 0 shows that the update did not even ask for
        // one.
        GuitarFingeringUpdate update(&song, [&runs](std::function<void()> f) { ++runs, f(); });
        update.FindNewFingeringForAllChordsAsync();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(slot->chord.fingering.count, 0);
    GetGlobalGuitarSetup() = saved;
}

} // namespace
