#include "editor/HostPlaybackSync.h"
#include "editor/TESKEditor.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/window/UIWindowBase.h"

#include <utility>

namespace
{
constexpr uint32_t kHostTransportCode = FourCC("XPRt");

void MuteMetronome(Song* song, bool metronomeOn)
{
    if (song == nullptr) return;
    if (Track* metronome = song->GetTrackByID(Track::kPreviewTrackId)) metronome->SetMute(!metronomeOn);
}

// Raises a flag for one scope and puts back what it was.
class ScopedFlag
{
public:
    explicit ScopedFlag(bool& flag) : fFlag(flag), fWas(std::exchange(flag, true)) {}
    ~ScopedFlag() { fFlag = fWas; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& fFlag;
    bool fWas;
};
} // namespace

void TESKEditor::HostPlayStateChanged(bool running)
{
    // The host's audio thread: the renderer's fields and atomics only; everything else waits for the window
    // thread. The editor's own playback is let go of here, before the host's first block, so that its notes
    // are released ahead of the host's and not cut by a stop that comes later from the window thread.
    const bool sync = GetSyncPlaybackToHost() != 0;
    // The same state again (the window opened once more) only tells the window: a second start would
    // restart the song under the host's feet.
    const bool changed = fHostRolling.exchange(running, std::memory_order_acq_rel) != running;
    if (RTSongRendererHandler* hub = fPlaybackLinks.hub; hub != nullptr && changed)
    {
        if (running && sync)
        {
            SetOwnClock(false);
            hub->ForHostSyncedRenderer(
                [](RTSongRenderer& main)
                {
                    if (main.IsPlaying()) main.Stop();
                    // From here the song plays where the host's blocks say; playing, it moves the cursor.
                    main.PlayForHost();
                });
        }
        else if (!running)
        {
            // The host's stop block releases the notes; the cursor stays where the host stopped.
            hub->ForHostSyncedRenderer(
                [this](RTSongRenderer& main)
                {
                    if (!main.IsPlaying()) return;
                    if (fHostDrives.load(std::memory_order_acquire))
                        main.StopForHost();
                    else
                        main.Stop();
                });
        }
    }
    if (changed && !running)
        fHostStopReleased.store(fHostDrives.load(std::memory_order_acquire), std::memory_order_release);
    if (changed) fHostDrives.store(running && sync, std::memory_order_release);
    fHostRunning.store(running, std::memory_order_release);
    fHostTransportChanges.fetch_add(1, std::memory_order_acq_rel);
    if (UIWindowBase* window = fPlaybackLinks.window)
    {
        // Inside the audio thread's real-time scope the post only tries the window's queue lock, so it can be
        // lost: ServicePlayback then catches the change from the atomics.
        PMessage message(kHostTransportCode);
        message.AddBool("running", running);
        window->PostMessage(message);
    }
}

bool TESKEditor::HostDrivesPlayback() const
{
    return fHostDrives.load(std::memory_order_acquire);
}

void TESKEditor::HostTransportPosted()
{
    // A stop taken in after the host's next roll has begun would put the song on the editor's own clock
    // under the roll, until the roll's own message came: the song would then jump back to the host's
    // position and release what it held. The state in force is the one to take in.
    HostTransportChanged(fHostRunning.load(std::memory_order_acquire));
}

void TESKEditor::HostTransportChanged(bool running)
{
    const ScopedFlag hostMoves(fHostMovesCursor);
    // Read the count before the state: a change that lands in between is taken up by the next poll.
    const uint32_t changes = fHostTransportChanges.load(std::memory_order_acquire);
    if (fHostRunning.load(std::memory_order_acquire) == running) fHostTransportHandled = changes;

    Song* song = PlaybackSong();
    if (running)
    {
        if (GetSyncPlaybackToHost() == 0 || fHostPlayShown) return;
        // What stopping the editor's own playback leaves for the window thread; the audio thread has already
        // stopped the renderer.
        if (fTransportModel.PlayState() != 0)
        {
            if (fPlaybackOptions.cursorJumpsToPlaybackStartWhenStopped != 0)
                fTransportModel.SetReturnPosition(fPlaybackStartPosition);
            if (fSongRecording.IsRecording()) fSongRecording.StopRecording();
            if (fTransportModel.RecordState() != 0) fTransportModel.SetRecordState(0);
            ReleasePlayButton();
            RunStopCallback();
        }
        MuteMetronome(song, fTransportModel.Metronome());
        SetOwnClock(false);
        fTransportModel.AnnounceOwnClock();
        // The song plays for the host: Play shows it, and the buttons that would drive the editor's own clock
        // wait until the host stops.
        fPlaybackStartPosition = fTransportModel.Cursor();
        fTransportModel.SetPlayState(1);
        fHostPlayShown = true;
        if (!fTransportModel.IsLiveMode()) fTransportModel.SetTransportEnabled(false);
        return;
    }
    // A song the host drove was released by the host's stop block itself: a panic on top would send the
    // stop a second time, and reset every controller of the instruments the host's tracks play. Also when
    // this thread never showed that roll (it came and went before the thread got to it).
    const bool hostDrove = fHostPlayShown || fHostStopReleased.load(std::memory_order_acquire);
    if (fHostPlayShown)
    {
        fHostPlayShown = false;
        ReleasePlayButton();
    }
    if (!hostDrove && fPlaybackLinks.output != nullptr) fPlaybackLinks.output->Panic(song);
    MuteMetronome(song, fTransportModel.Metronome());
    SetOwnClock(true);
    fTransportModel.AnnounceOwnClock();
    if (!fTransportModel.IsLiveMode()) fTransportModel.SetTransportEnabled(true);
}

void TESKEditor::HostPositionChanged(int64_t samplePosition, uint32_t locate)
{
    const ScopedFlag hostMoves(fHostMovesCursor);
    RTSongRenderer* main = GetMainRenderer();
    if (main == nullptr || main->IsPlaying()) return;
    UIWindowBase* window = fPlaybackLinks.window;
    if (window != nullptr && !window->LockWindow()) return;
    if (Song* song = PlaybackSong())
    {
        PAutoLock songLock(song->trackLock);
        if (songLock)
        {
            fTransportModel.SetCursor(song->TimeToTicks(samplePosition));
            if (locate != 0) fHostLocateApplied = locate;
        }
    }
    if (window != nullptr) window->UnlockWindow();
}

bool TESKEditor::EndOfPlaybackIsStale(const PMessage& message) const
{
    int32_t locates = 0;
    if (message.FindInt32("locates", &locates) != 0) return false;
    // By difference: the counts wrap.
    return static_cast<int32_t>(fHostLocateApplied - static_cast<uint32_t>(locates)) > 0;
}

void TESKEditor::ServicePlayback()
{
    if (fHostTransportChanges.load(std::memory_order_acquire) != fHostTransportHandled)
        HostTransportChanged(fHostRunning.load(std::memory_order_acquire));

    if (fPassRegenerated->exchange(false, std::memory_order_acq_rel) && fPlaybackLinks.window != nullptr)
        fPlaybackLinks.window->RedrawAll();

    // The song ran to its end on the editor's own clock: what the song view's renderer-stopped callback does.
    if (fTransportModel.PlayState() == 0 || !fTransportModel.OwnClock() || fTransportModel.IsLiveMode())
        return;
    RTSongRenderer* main = GetMainRenderer();
    if (main != nullptr && main->IsPlaying()) return;
    int32_t stoppedAt = fTransportModel.Cursor();
    if (Song* song = main != nullptr ? main->GetSong() : nullptr)
    {
        song->RegenerateOnPass(Song::kPassStop);
        stoppedAt = song->TimeToTicks(main->CurrentPosition());
    }
    ReleasePlayButton();
    fTransportModel.PlaybackEnded(stoppedAt);
    RunStopCallback();
}
