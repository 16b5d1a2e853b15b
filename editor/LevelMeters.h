#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class AudioRenderer;
class PThread;
class UIOutputLevelMeter;

// The "meterrenderer" thread and what it feeds: the master output's level meter, the song view's track
// meters, the hosted instruments' levels and the standalone's per-tick hook. Every 50 ms until it is asked to
// stop, the output peaks go into the level meter and the meters are redrawn. Its locks are its own and never
// held while it waits for the window, which is why it stands apart from the editor's window-thread state.
class LevelMeters
{
public:
    // renderer gives the output whose peaks the ticks read (null: none), asked at each tick.
    explicit LevelMeters(std::function<AudioRenderer*()> renderer);
    ~LevelMeters();

    // Makes the thread, suspended until the window build resumes it; it works for the editor of the calling
    // thread (its bus).
    void CreateMeterThread();
    PThread* GetMeterThread() const { return fMeterThread.get(); }
    bool MeterStopRequested() const { return fMeterStop.load(std::memory_order_acquire); }
    // Sleeps up to the meter period; false once the meter thread is asked to stop.
    bool WaitForMeterTick();
    // Asks the thread to stop and waits for it.
    void StopMeterThread();
    // The master output's level meter the meter thread feeds; null for none. Whoever shows a meter sets it,
    // and takes it back (ReleaseOutputLevelMeter) before the meter is deleted.
    void SetOutputLevelMeter(UIOutputLevelMeter* meter);
    void ReleaseOutputLevelMeter(UIOutputLevelMeter* meter);
    // Runs first in every meter tick, on the meter thread (the standalone's control surface lights and
    // hosted instrument meters).
    void SetMeterTickHook(std::function<void()> hook);
    // Reads a hosted plug-in instance's current left and right levels for the track meters; false when the
    // id is not a playing instance. The standalone installs it at start (the plug-in hosts nothing); null
    // takes it away.
    using HostedLevelsReader = std::function<bool(uint32_t instance, float& left, float& right)>;
    void SetHostedLevelsReader(HostedLevelsReader reader);
    // The levels through the installed reader: 0 and 0 without one or for an id it does not know.
    void ReadHostedLevels(uint32_t instance, float& left, float& right);
    // The song view's per-track meters, redrawn by the meter thread each tick while the Composition page is
    // shown (the hook decides); empty: none.
    void SetTrackMetersRedraw(std::function<void()> redraw);
    void RedrawTrackMeters();
    // One tick of the meter thread: the hook runs, then the output peaks raise the level meter, which is
    // redrawn when it is shown, and the peaks are cleared. A tick whose window lock is busy keeps its peaks
    // for the next tick instead of waiting (the window's thread may be the one waiting for this thread).
    void MeterTick();

private:
    static uint32_t MeterThreadEntry(void* meters);

    std::function<AudioRenderer*()> fRenderer;
    std::unique_ptr<PThread> fMeterThread;
    uint64_t fMeterBus = 0;
    std::atomic<bool> fMeterStop{false};
    std::mutex fMeterMutex;
    std::condition_variable fMeterWake;
    // Guards the meter and the hook; the meter thread never holds it while it waits for the window.
    std::mutex fOutputMeterMutex;
    UIOutputLevelMeter* fOutputMeter = nullptr;
    std::function<void()> fMeterTickHook;
    // Held while the reader runs, so it is never replaced under a draw.
    std::mutex fHostedLevelsMutex;
    HostedLevelsReader fHostedLevelsReader;
    std::mutex fTrackMetersLock;
    std::function<void()> fTrackMetersRedraw;
};
