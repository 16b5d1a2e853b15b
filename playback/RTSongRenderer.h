#pragma once

#include "playback/MIDIOutputEvent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class MIDIDeviceSink;
class RTSequencer;
class RTSongRendererHandler;
struct SequencerSlot;
class Song;
class Track;

// Plays one song (the composition, a section, a phrase or chord preview) as a run of event windows: the hub
// calls Render once per audio block, and the renderer turns the song's ticks into block positions through the
// tempo map, follows jumps, restarts, loops and the song's end, and sends each event that falls into the
// block to its track's output: MIDI tracks into the block's MIDIOutputEvent array, SF2/SFZ tracks into the
// synthesiser's timed queue, hosted-instrument tracks nowhere. RenderAudioTracks mixes the audio tracks with
// crossfades at jumps.
//
// Threads. Render and RenderAudioTracks run on the audio thread; everything else on a window thread. The two
// meet through atomics only: the window thread's calls leave flags and positions that the next block picks
// up, and nothing the audio thread does waits for a window thread or allocates. Songs the audio thread
// lets go of are handed to the hub, which frees them on a window thread
// (RTSongRendererHandler::Reclaim).
class RTSongRenderer
{
public:
    using ProgressCallback = void (*)(int32_t tick, float tempo, void* user);
    using StopCallback = void (*)(void* user);
    // Called on the audio thread at each loop in internal-clock mode; must not block or allocate.
    using LoopCallback = std::function<void(RTSongRenderer*)>;

    static constexpr int32_t kWindowLength = 256;
    static constexpr int32_t kTailFrames = 256;

    // ownsSong: the renderer deletes its songs (the destructor, song switches). removeWhenFinished: the
    // renderer marks itself finished when it ends, and the hub retires it.
    RTSongRenderer(Song* song, bool ownsSong, bool removeWhenFinished);
    virtual ~RTSongRenderer();
    RTSongRenderer(const RTSongRenderer&) = delete;
    RTSongRenderer& operator=(const RTSongRenderer&) = delete;

    void SetCallbacks(ProgressCallback progress, StopCallback stop, void* userData);
    // Set before playback starts.
    void SetLoopCallback(LoopCallback callback) { fLoopCallback = std::move(callback); }
    void EnableCallbacks(bool on) { fCallbacksEnabled.store(on); }
    bool CallbacksEnabled() const { return fCallbacksEnabled.load(); }
    // Whether the notes it sends reach the note monitor (the virtual keyboard lights them): not those of a
    // render to a file, which are no part of what the user hears. Set before playback starts.
    void SetReportsNotes(bool on) { fReportsNotes.store(on, std::memory_order_relaxed); }

    // Plays on the hub's clock from startTick (endTick -1: to the song's end).
    void Prepare(int32_t startTick, int32_t loopStartTick, int32_t endTick, bool loop);
    // Plays on the sequencer's clock; silenceFirst resets every track's held notes first. With the
    // standalone's MIDI devices attached to the hub, the song runs on the device sequencer's wall clock:
    // windows of kWallWindowMicros are rendered ahead into it, and the audio thread leaves the renderer
    // alone. Without them (the plug-in) the hub renders it per block on the sequencer's position.
    void Play(int32_t startTick, int32_t loopStartTick, int32_t endTick, bool loop, bool silenceFirst);
    void MoveTo(int32_t tick);
    void Seek(int32_t tick) { MoveTo(tick); }
    void Stop();
    // Ends playback, or starts the queued song. atEnd: the song reached its end. True when a
    // wall-clock renderer that removes itself when finished has handed itself to the hub to be freed.
    bool Finish(bool atEnd);
    void SetRange(int32_t startTick, int32_t endTick);
    void SetEnd(int32_t endTick, bool loop);
    // Window thread: the range [startTick, endTick) that plays on from the end of this one, on the hub's
    // clock, turning in the block where the end falls (live mode's queued section). The stop callback is
    // told at the turn, with the renderer still playing. A later call replaces one not yet taken; a start
    // (Prepare, Play) or a stop drops it.
    void SetNextRange(int32_t startTick, int32_t endTick);
    void ClearNextRange() { fNextRange.store(-1, std::memory_order_release); }
    bool HasNextRange() const { return fNextRange.load(std::memory_order_acquire) >= 0; }
    // Start, loop start, end (-1 or below: the song's end) and loop flag at once, with their sample positions
    // from the song's tempo map; the loop flag is stored last, so a block that sees it sees the range too.
    void SetPlayRange(int32_t startTick, int32_t loopStartTick, int32_t endTick, bool loop);
    void MarkPosition();
    void SeekToMark();
    // The host's transport starts: the loop and end positions follow the tempo map as it is now, and the next
    // block restarts at the host's position. Atomics and the published tempo map only, so the host's audio
    // thread may call it.
    void ReadyForHost();
    // The host's transport rolls and drives the song (its blocks give the position): readied as above and
    // playing, so that the editor's cursor and Play button follow it. Atomics only, for the host's audio
    // thread.
    void PlayForHost();
    // The host stopped: only the playing flag goes; the host's stop has released the notes already.
    void StopForHost() { fPlaying.store(false, std::memory_order_release); }
    // The host's loop in ticks (an end not after the start: none). Past its end the host plays the song on
    // from its start, so that is the window collected ahead there. The host's audio thread, before the block.
    void SetHostLoop(int32_t startTick, int32_t endTick)
    {
        fHostLoopStartTick = startTick;
        fHostLoopEndTick = endTick;
    }

    // Audio thread.
    virtual void Render(bool restart, bool seek, bool hostSynced, int64_t position, int32_t frames,
                        const MIDIOutputBlock& out, int32_t frameOffset);
    // Adds the block's audio-track output into mix (interleaved stereo). scratch: frames + kTailFrames stereo
    // frames the renderer may overwrite (the hub lends its own; without one nothing is mixed).
    virtual void RenderAudioTracks(int64_t position, int32_t frames, float* mix, float* scratch);

    // Window thread. The song that follows when this one ends (there or by Finish), playing from tick 0; a
    // song queued before and not yet played is let go (deleted when the renderer owns its songs), and null
    // leaves none queued. The renderer owns a queued song when it owns its song.
    void QueueSong(Song* song);
    // The song is replaced at the start of the hub's next block (played or not), which goes on from the
    // same position in the new song. releaseHeld: a different song takes over, and every note the replaced
    // one holds is released there; false for an edited copy of the same song, which goes on with the notes
    // held on its tracks of the same id and output that it has sounding there too (their note-offs are the
    // copy's); the others, those the edit took away and those of tracks it lacks, are released.
    void SetPendingSong(Song* song, bool releaseHeld = true);
    // Readies song's tracks to tell, at such a swap, which notes they hold (Track::PreparePitchOrder), under
    // its track lock: for the song an edited copy is about to replace (the copy itself is readied by
    // SetPendingSong). A track rendered again since then holds its notes on, as without it.
    static void PrepareHeldNoteLookup(Song& song);
    // The song that takes over when this pass ends: at the loop's return, or at the song's end, where it
    // plays from tick 0. A later call replaces one not yet taken (null: none); a stop from outside drops it.
    void SetNextPassSong(Song* song);

    Song* GetSong() const { return fSong.load(std::memory_order_acquire); }
    bool IsPlaying() const { return fPlaying.load(std::memory_order_acquire); }
    bool IsFinished() const { return fFinished.load(std::memory_order_acquire); }
    bool IsOnSequencerClock() const { return fOnSequencerClock.load(); }
    bool HasAllNotesOffPending() const { return fAllNotesOffPending.load(); }
    bool IsRestartPending() const { return fRestartPending.load(); }
    bool IsLooping() const { return fLoop.load(); }
    // The passes back to the loop start since playback started, and how many are allowed (kNoLoopLimit: no
    // limit). While the host drives playback the loop is active only while its flag is set and the count is
    // below the limit; past it the loop's end is where the song ends.
    static constexpr int32_t kNoLoopLimit = 0x7FFFFFFF;
    int32_t LoopCount() const { return fLoopCount.load(); }
    int32_t LoopLimit() const { return fLoopLimit.load(); }
    void SetLoopLimit(int32_t limit) { fLoopLimit.store(limit < 0 ? 0 : limit); }
    bool IsLoopActive() const { return fLoop.load() && fLoopCount.load() < fLoopLimit.load(); }
    // One more pass back to the loop start (the renderer's own loop); the host transport's follower sets the
    // count it has reached.
    void CountLoopPass() { fLoopCount.fetch_add(1); }
    void SetLoopCount(int32_t count) { fLoopCount.store(count); }
    int32_t StartTick() const { return fStartTick.load(); }
    int32_t LoopStartTick() const { return fLoopStartTick.load(); }
    int32_t EndTick() const { return fEndTick.load(); }
    int64_t EndPosition() const { return fEndPosition.load(); }
    int64_t LoopStartPosition() const { return fLoopStartPosition.load(); }
    int32_t MarkTick() const { return fMarkTick.load(); }
    bool IsMarkPending() const { return fMarkPending.load(); }
    // The song position of the last block's start.
    int64_t CurrentPosition() const { return fCurrentPosition.load(); }
    // Song position minus output position while the song renders per block.
    int64_t StartOffset() const { return fBasePosition.load() - fRestartPosition.load(); }
    // The song position now: on the wall clock the start position plus the time since the start clock (the
    // previous start clock while a new one still lies ahead); otherwise CurrentPosition.
    int64_t GetCurrentPosition();
    // Playing (or stopped after playing) on the MIDI devices' wall clock.
    bool IsOnWallClock() const { return fWallSequencer.load(std::memory_order_acquire) != nullptr; }
    int64_t StartClock() const { return fStartClock.load(); }
    int64_t NextWindow() const { return fNextWindow.load(); }
    // Changes with every start and stop on the wall clock.
    int32_t WallGeneration() const { return fWallGeneration.load(); }

    static constexpr int64_t kWallWindowMicros = 500000;
    // The window callback comes this long before the window it renders begins.
    static constexpr int64_t kWallWindowLeadMicros = 100000;
    // A window's piece before the song's end shorter than this is not rendered.
    static constexpr int64_t kWallMinimumSpan = 32;
    // A window the song's track lock refused is tried again this often until it goes out (late if need be).
    static constexpr int64_t kWallRetryMicros = 5000;
    // How far past each window the song is collected ahead while it is free: a window that comes due while
    // an edit holds the song plays on time from that collection.
    static constexpr int64_t kWallAheadMicros = 2000000;
    void* OwnerKey() const { return fOwnerKey.load(); }
    RTSongRendererHandler* Hub() const { return fHub.load(); }
    // Events that did not fit the block's array.
    uint64_t DroppedEvents() const { return fDropped.load(std::memory_order_relaxed); }

    // The hub: restart the next block at position (internal-clock renderer 0).
    void SetRestartPosition(int64_t position) { fRestartPosition.store(position); }

private:
    friend class RTSongRendererHandler;

    bool IsAudible(const Track& track) const;
    // The note monitor's calls, for a renderer that reports its notes.
    void MonitorNote(uint8_t status, uint8_t data1, uint8_t data2, int32_t trackId, int32_t value) const;
    void MonitorAllNotesOff(int32_t trackId) const;
    int64_t PositionOf(const Song& song, int32_t tick) const;
    int64_t SongEndPosition(const Song& song, int32_t endTick) const;
    float TempoAt(Song& song, int32_t tick, bool realTime) const;
    void CallProgress(int32_t tick, bool realTime);
    void ResetHeldNotes(Song& song);
    void StoreRange(Song& song, int32_t startTick, int32_t loopStartTick, int32_t endTick, bool loop);
    // The pending song takes over at the block's frameOffset, song position position, where the replaced
    // song's notes are released or handed over to it.
    void SwapInPendingSong(const MIDIOutputBlock& out, int32_t frameOffset, int64_t position);
    // The same on the MIDI devices' wall clock, at clock time t.
    void SwapInPendingSongOnWallClock(int64_t t);
    // The pending song, now the song (null: none was pending); old: the song it replaced, whose held notes
    // are still to be released or handed over (release: all of them), and then disposed.
    Song* TakePendingSong(Song*& old, bool& release);
    // The track of song that goes on with track's notes (same id, instrument and output), or null.
    static Track* SameTrackIn(const Song& song, const Track& track);
    // Releases what track holds at the block's frameOffset, as a loop's turn does; replaced: its song goes
    // for good, so the sustain pedal is let go and hosted instruments release their notes too.
    void ReleaseTrackNotes(Track& track, const MIDIOutputBlock& out, int32_t frameOffset, bool replaced);
    // An edited copy's track heir takes over from track at song position position: the notes track holds
    // that heir has sounding there go on (their counts move to heir, their note-offs are heir's), the others
    // get their note-off at frameOffset. lookUp: both songs' track locks are held, so their notes may be
    // read; without it every held note goes on.
    void HandTrackNotesOver(Track& track, Track& heir, int64_t position, bool lookUp,
                            const MIDIOutputBlock& out, int32_t frameOffset);
    // The first tick of song whose note-off the windows collected from position on send.
    static int32_t FirstTickFrom(const Song& song, int64_t position);
    // One note-off of track's at frameOffset, to its output; the sustain pedal stays as it is.
    void SendTrackNoteOff(const Track& track, uint8_t note, const MIDIOutputBlock& out, int32_t frameOffset);
    // Audio thread, at a loop's return: the next pass's song becomes the song, with the loop and end
    // positions of its own tempo map and length.
    void TakeNextPassSongAtLoop(Song*& song);
    void DisposeSong(Song* song);
    void HubAllNotesOff(int64_t position, const MIDIOutputBlock& out, int32_t frameOffset);
    void DoRestart(Song& song, int64_t p, bool hostSynced);
    // The song's end: the loop step, or Finish and, when a queued song took over, the restart. False
    // when playback ended.
    bool TurnAtEnd(Song*& song, int64_t p, int32_t n, const MIDIOutputBlock& out, int32_t frameOffset,
                   bool restart, bool& released, bool internalClock, int64_t& current);
    // pass: a pass of the loop (counted, its callbacks told); otherwise a turn into the next range.
    void LoopStep(Song& song, int64_t p, int32_t n, const MIDIOutputBlock& out, int32_t frameOffset,
                  bool pass = true);
    // At the end: takes the next range, if one is set, and turns into it. False when none is.
    bool TurnIntoNextRange(Song& song, int64_t p, int32_t n, const MIDIOutputBlock& out, int32_t frameOffset);
    // What asking the song for a window came to: its events, none, or nothing because the song was busy.
    enum class WindowLoad
    {
        kLoaded,
        kEmpty,
        kRefused
    };
    // Loads the window holding position; the next window when it follows the current one. An empty window
    // is kept with its bounds (and fWindowEmpty set); a refused one leaves no window.
    WindowLoad LoadWindow(Song& song, int64_t position, bool limitToEnd);
    // Has the window the renderer will want next collected ahead: by the song's render worker, or here
    // when the song is free at once (else fAheadWanted stays set and a later block tries again).
    void PrefetchNextWindow(Song& song);
    // Sends the window's events of the block span [p, p + n), and those from first on that a refused window
    // left unsent before it, at the span's first frame.
    void SendWindowEvents(Song& song, int64_t first, int64_t p, int32_t n, const MIDIOutputBlock& out,
                          int32_t frameOffset, bool computeAll);
    // Sends the events of the block span [p, p + n), whose song position is current.
    void RenderSpan(Song& song, int64_t p, int32_t n, int64_t current, const MIDIOutputBlock& out,
                    int32_t frameOffset);
    // Queues an event for the internal synthesiser delta frames after the block's first synthesiser frame.
    void QueueSynthEvent(int64_t delta, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2);

    // Wall-clock mode (RTSongRendererWallClock.cpp); the sequencer's timer thread runs the callbacks.
    static void WallWindowCallback(const SequencerSlot& slot);
    static void WallFinishCallback(const SequencerSlot& slot);
    // Queued one microsecond before a loop comes round: the progress callback gets the loop's start tick and
    // the tempo in force there.
    static void TempoReportCallback(const SequencerSlot& slot);
    static void WallRetryCallback(const SequencerSlot& slot);
    void PlayOnWallClock(Song& song, RTSequencer& sequencer, MIDIDeviceSink& sink, int32_t startTick,
                         int32_t loopStartTick, int32_t endTick, bool loop, bool silenceFirst);
    // The three work for the playback of one generation and stop (the last answering false) once it is over.
    void RenderWallWindow(int64_t a, int64_t w, int32_t generation);
    // False when the song's track lock stayed busy through lockAttempts tries a millisecond apart and no
    // collection made ahead holds the span (nothing was sent then).
    bool RenderWallSpan(Song& song, int64_t from, int64_t length, int64_t clockOffset, int32_t generation,
                        int32_t lockAttempts);
    // With the track lock held: the kWallAheadMicros after position from collected into the event buffer not
    // being read, so that an edit holding the song meanwhile does not hold those notes back.
    void CollectWallAhead(Song& song, int64_t from);
    // A span the track lock refused waits for the retry callback, which sends it once the lock is free.
    void QueueWallRetry(int64_t from, int64_t length, int64_t clockOffset, int32_t generation);
    // Starts the loop start again at clock time t; pass: a pass round the loop (its callback told), otherwise
    // a turn into the next range.
    bool RestartWallLoop(int64_t t, int32_t generation, bool pass = true);
    // At the end, at clock time t: takes the next range, if one is set, and turns into it there (the stop
    // callback is told at t, the renderer still playing). False when none is set.
    bool TurnWallIntoNextRange(int64_t t, int32_t generation);
    // Told at the turn's clock time, as the block where the end falls tells it on the audio clock.
    static void WallTurnCallback(const SequencerSlot& slot);
    // Sustain off and note-offs at once on every unmuted MIDI-device track, then an empty sequencer.
    void SilenceWallTracks(bool clear);
    void SendWallStopMessages(Song& song);
    // Hands the renderer to the hub to be freed (wall clock, remove when finished): true when it did.
    bool RetireFromWallClock();
    // The hub's MIDI devices go: a wall-clock song stops, and nothing of it stays on their sequencer.
    void LeaveWallClock();
    void CountDropped();

    std::atomic<RTSongRendererHandler*> fHub{nullptr};
    std::atomic<bool> fOnSequencerClock{false};

    // Wall-clock mode: positions and clocks in microseconds.
    std::atomic<RTSequencer*> fWallSequencer{nullptr};
    std::atomic<MIDIDeviceSink*> fWallSink{nullptr};
    std::atomic<int64_t> fStartClock{0};
    std::atomic<int64_t> fPreviousStartClock{0};
    std::atomic<int64_t> fStartPosition{0};
    std::atomic<int64_t> fPreviousStartPosition{0};
    std::atomic<int64_t> fNextWindow{0};
    std::atomic<bool> fFreshStart{false};
    std::atomic<int32_t> fWallCachedStart{-1}; // the tick range last collected
    std::atomic<int32_t> fWallCachedEnd{-1};
    // Each start on the wall clock and each stop makes a new generation; the sequencer's callbacks carry the
    // one they were queued in (as their port) and a callback of an older one does nothing, so no chain of
    // window callbacks outlives the playback that queued it.
    std::atomic<int32_t> fWallGeneration{0};
    // Turns into a next range on the wall clock (the low byte rides in each finish callback's first data
    // byte): a finish asked for before a turn is not the end of the range turned into.
    std::atomic<uint8_t> fWallTurns{0};
    // The spans waiting for the track lock, oldest first, and the generation of the retry callback queued for
    // them (-1: none). A stop's cleared sequencer drops that callback; the next refusal queues a new one.
    struct WallRetrySpan
    {
        int64_t from;
        int64_t length;
        int64_t clockOffset;
        int32_t generation;
    };
    std::mutex fWallRetryLock;
    std::vector<WallRetrySpan> fWallRetrySpans; // guarded by fWallRetryLock
    int32_t fWallRetryGeneration = -1;          // guarded by fWallRetryLock
    std::atomic<bool> fFinished{false};
    std::atomic<Song*> fSong{nullptr};
    // The pending song, its lowest bit set when it replaces a different song (SetPendingSong's releaseHeld):
    // one atomic word, so that the audio thread never takes a song with another one's flag.
    std::atomic<uintptr_t> fPendingSong{0};
    static constexpr uintptr_t kReleaseHeldBit = 1;
    static Song* PendingSongOf(uintptr_t pending)
    {
        return reinterpret_cast<Song*>(pending & ~kReleaseHeldBit);
    }
    std::atomic<Song*> fNextPassSong{nullptr};

    // The audio thread's own window state.
    int32_t fWindowStartTick = -1;
    int64_t fWindowStartPosition = -1;
    int64_t fWindowEndPosition = -1;
    bool fWindowNew = false;
    bool fWindowEmpty = false;
    // The song position from which no event has been sent because the song refused a window (a window
    // thread held its lock): a later block sends them late rather than never. -1 = nothing owed.
    int64_t fOwedPosition = -1;
    // The next window is still to be collected ahead (the song was busy when the current one loaded).
    bool fAheadWanted = false;
    // The host's loop (audio thread).
    int32_t fHostLoopStartTick = 0;
    int32_t fHostLoopEndTick = 0;

    std::atomic<int64_t> fBasePosition{0};
    std::atomic<int64_t> fCurrentPosition{0};
    std::atomic<int64_t> fLastBlockStart{0};
    std::atomic<int32_t> fLastBlockLength{0};
    std::atomic<int64_t> fSeekTarget{-1};
    std::atomic<int32_t> fMarkTick{0};
    std::atomic<bool> fMarkPending{false};
    std::atomic<int32_t> fStartTick{0};
    std::atomic<int32_t> fEndTick{-1};
    std::atomic<int64_t> fEndPosition{0};
    std::atomic<int64_t> fLoopStartPosition{0};
    std::atomic<int32_t> fLoopStartTick{0};
    std::atomic<bool> fLoop{false};
    std::atomic<int32_t> fLoopCount{0};
    std::atomic<int32_t> fLoopLimit{kNoLoopLimit};
    std::atomic<int64_t> fRestartPosition{0};
    int64_t fAudioBasePosition = 0; // audio thread
    std::atomic<int32_t> fAudioRestartTick{0};
    std::atomic<bool> fAudioJump{false};
    std::atomic<bool> fAudioRestart{false};
    std::atomic<bool> fRestartPending{false};
    std::atomic<bool> fJump{false};
    const bool fRemoveWhenFinished;
    std::atomic<bool> fPlaying{false};
    std::atomic<bool> fAllNotesOffPending{false};
    std::atomic<bool> fAudioStopFade{false};
    const bool fOwnsSong;

    std::atomic<Song*> fNextSong{nullptr};

    std::atomic<void*> fOwnerKey{nullptr};
    std::atomic<bool> fCallbacksEnabled{true};
    std::atomic<bool> fReportsNotes{true};
    std::atomic<ProgressCallback> fProgress{nullptr};
    std::atomic<StopCallback> fStop{nullptr};
    // The next range's start tick in the high half, its end in the low half; -1: none.
    std::atomic<int64_t> fNextRange{-1};
    std::atomic<void*> fUserData{nullptr};
    LoopCallback fLoopCallback;

    // The previous audio block's look-ahead, interleaved stereo.
    std::array<float, kTailFrames * 2> fAudioTail{};
    int32_t fAudioTailCount = kTailFrames;

    std::atomic<uint64_t> fDropped{0};
    // Set by the hub's audio pass when it takes the finished renderer out of play.
    std::atomic<bool> fRetiredByHub{false};
};
