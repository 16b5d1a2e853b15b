#pragma once

#include "framework/PLock.h"
#include "framework/ZeroedArray.h"
#include "playback/MIDIOutputEvent.h"
#include "playback/MpscRing.h"
#include "playback/OutputValues.h"
#include "playback/RTSequencer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MIDIDeviceSink;
class HostedInstrumentSink;
class RTSongRenderer;
class SF2Roster;
class Song;

// The playback hub: every song that sounds (the composition, a section, a phrase or chord preview) is a song
// renderer added here under an owner key. Once per host block the audio thread calls RenderMIDI, which
// renders every active renderer into the block's 32-byte MIDI events and the synthesiser's queue and appends
// the sequencer's due events, and RenderAudio, which renders the internal synthesiser and the audio tracks
// into the stereo output. It owns the sequencer and keeps the output position, the hub's own clock.
//
// Call RenderMIDI before RenderAudio for the same block: the synthesiser's events of a block are then queued
// before the frames they fall in are rendered, so they sound on their frame (to the 64-frame step). The other
// order works too, but those events sound up to one block late.
//
// Threads. The audio thread never waits for a window thread, never allocates and never frees. The active list
// is an immutable snapshot that window threads replace (under a mutex of their own) and the audio thread
// reads; a window thread that takes a renderer out waits until the audio thread has left any pass that could
// still use it. The audio thread marks finished renderers as retired and hands the songs it lets
// go of to a ring; window threads free both, no sooner than 3 s later, in Reclaim (which AddRenderer also
// runs).
class RTSongRendererHandler
{
public:
    static constexpr int32_t kMaxFrames = 192000;
    static constexpr int32_t kMaxEvents = 500;
    static constexpr int32_t kMaxRenderers = 64;
    static constexpr int64_t kRetireDelayMicros = 3000000;
    static constexpr int32_t kDueEvents = 1024;

    // synth: the internal synthesiser the SF2/SFZ tracks play on (null: the process-wide roster, if any).
    explicit RTSongRendererHandler(SF2Roster* synth = nullptr, int32_t sampleRate = 48000);
    ~RTSongRendererHandler();
    RTSongRendererHandler(const RTSongRendererHandler&) = delete;
    RTSongRendererHandler& operator=(const RTSongRendererHandler&) = delete;

    // ---- window threads
    // Appends the renderer; a renderer of the same key that is still playing is taken out of play and
    // retired. Returns the renderer (unregistered when the hub is closing or holds kMaxRenderers already).
    RTSongRenderer* AddRenderer(RTSongRenderer* renderer, void* ownerKey);
    // As AddRenderer; false when the renderer was not registered (it is still the caller's then).
    bool TryAddRenderer(RTSongRenderer* renderer, void* ownerKey);
    // For a thread that added a renderer under a key of its own and does not hold the window's thread (an
    // offline render): whether that renderer is still active, and whether it plays, read under the list's
    // lock, under which RemoveAllRenderers deletes it; and taking it out of play and retiring it by its key.
    // A pointer kept meanwhile may name another renderer made at the same address since.
    bool IsKeyActive(void* ownerKey, bool* playing);
    bool RemoveRendererOf(void* ownerKey);
    RTSongRenderer* FindRenderer(void* ownerKey);
    // The song tick the renderer of this key plays at; fallback without one. For a thread other than the
    // window's (a ruler that follows a preview): the renderer is read under the list's lock, under which
    // RemoveAllRenderers deletes, so it cannot go while it is read.
    int32_t PlayingTickOf(void* ownerKey, int32_t fallback);
    // An offline render that plays through the hub holds it: whatever else starts meanwhile would sound in
    // its file, so until it lets go renderers of other keys are refused and IsHeldForOfflineRender tells the
    // other ways in (song start, previews, live input) to make no sound. A refused renderer runs the latest
    // hold's refused, for the feedback, on the refused caller's thread and under the list's lock: it only
    // posts. Holds nest; each is let go by its key.
    void HoldForOfflineRender(void* ownerKey, std::function<void()> refused = {});
    // What the user is told of a start refused meanwhile.
    static constexpr const char* kHeldText = "The composition is busy: try again.";
    void ReleaseOfflineRender(void* ownerKey);
    bool IsHeldForOfflineRender() const { return fOfflineHolds.load(std::memory_order_acquire) > 0; }
    // Takes the renderer out of play and retires it (freed like a finished one); false when it is not active.
    bool RemoveRenderer(RTSongRenderer* renderer);
    bool StopRenderer(void* ownerKey);
    bool IsAnyPlaying();
    // The active renderer at index (retired ones do not count), or null.
    RTSongRenderer* GetRenderer(int32_t index);
    bool HasRenderer(const RTSongRenderer* renderer);
    int32_t CountRenderers();
    // Deletes every active renderer at once (the composition is replaced or closed).
    void RemoveAllRenderers();
    // How often the renderers were taken down at once (RemoveAllRenderers, Close): a render of a copy on a
    // chain of its own ends when it changes, since the composition the copy was taken from has gone. Any
    // thread.
    uint64_t TakeDownCount() const { return fTakeDowns.load(std::memory_order_acquire); }
    // Takes the renderers the audio thread retired out of the list, and frees what was retired more than 3 s
    // ago. A window timer calls it; AddRenderer does too.
    void Reclaim();
    void PurgeRetired() { Reclaim(); }
    // Renderers and songs waiting to be freed.
    int32_t CountRetired();
    // The clock of the retire delay, in µs (the monotonic clock unless a test sets its own; null: back to
    // it).
    using RetireClock = int64_t (*)();
    void SetRetireClock(RetireClock clock);
    // From now on every list operation is refused and the audio thread renders no renderer (teardown).
    void Close();
    // The lock the editor holds around every start and stop of a renderer and around replacing them. It is
    // only ever tried: a thread that tears the playback objects down records itself as its blocking thread,
    // and every other thread then skips its start or stop instead of waiting. Never the audio thread's.
    PLock& RendererLock() { return fRendererLock; }

    // ---- the host's audio thread
    // capacity: the events array's size; events that do not fit are dropped and counted.
    void RenderMIDI(bool playing, int64_t songPosition, int32_t frameOffset, int32_t frames,
                    int32_t* eventCount, MIDIOutputEvent* events, int32_t capacity = kMaxEvents);
    void RenderAudio(bool playing, int32_t frames, float* left, float* right);
    // The host's transport changed (between blocks): fn runs on the renderer the host drives, the first
    // active one, while no window thread can free it. Nothing without one.
    template <typename Fn> void ForHostSyncedRenderer(Fn&& fn)
    {
        const RendererList* list = BeginPass();
        RTSongRenderer* renderer = list != nullptr ? HostSyncedRenderer(*list) : nullptr;
        if (renderer != nullptr) fn(*renderer);
        EndPass();
    }
    // The first active renderer (GetRenderer(0), the song's) read while no window thread can free it: false
    // without one, else whether it plays in *playing.
    bool ReadFirstRenderer(bool* playing);
    // Whether renderer, or with none the renderer of ownerKey, is active and plays, read as
    // ReadFirstRenderer.
    bool ReadPlaying(const RTSongRenderer* renderer, const void* ownerKey);
    // Releases everything every active renderer holds: MIDI tracks get sustain off and a note-off for each
    // held note at frameOffset, SF2/SFZ tracks controller 123 in the synthesiser's queue.
    void AllNotesOff(int64_t position, int32_t frameOffset, const MIDIOutputBlock& out);

    // ---- what the output interface and the host glue set and read
    RTSequencer& Sequencer() { return *fSequencer; }
    SF2Roster* Synth() const;
    // The output interface's values replace the hub's own (null: back to the hub's own), carrying on from the
    // current output position; the sequencer follows them. Returns once the audio thread has left any block
    // that could still read the values replaced. Window threads.
    void LinkOutput(OutputValues* values);
    // -1 before the first block.
    int64_t OutputPosition() const { return Values().outputPosition.load(std::memory_order_acquire); }
    // Appends the output's stretches without device callbacks that ended after micros (OutputValues).
    void OutputGapsEndingAfter(int64_t micros, std::vector<output_gap>& gaps) const
    {
        Values().gaps.CopyEndingAfter(micros, gaps);
    }
    int32_t SampleRate() const { return Values().sampleRate.load(std::memory_order_relaxed); }
    // Sets the linked values' rate and the synthesiser's.
    void SetSampleRate(int32_t rate);
    void SetMasterGain(float gain) { Values().masterGain.store(gain, std::memory_order_relaxed); }
    float MasterGain() const { return Values().masterGain.load(std::memory_order_relaxed); }
    float Peak(int32_t side) const
    {
        return Values().peaks[static_cast<size_t>(side & 1)].load(std::memory_order_relaxed);
    }
    // The editor plays on the hub's own clock while the host is stopped.
    void SetInternalClock(bool on) { fInternalClock.store(on, std::memory_order_release); }
    bool IsInternalClock() const { return fInternalClock.load(std::memory_order_acquire); }
    // The host's tempo changed: the next block's renderers take it as a seek.
    void SetTempoChanged() { fTempoChanged.store(true, std::memory_order_release); }
    // The host song position RenderAudio uses when it runs before RenderMIDI of its block.
    void SetHostPosition(int64_t position) { fHostPosition.store(position, std::memory_order_relaxed); }
    // The host's song position of the last block (frames at the output rate): the host-synchronised time.
    int64_t HostPosition() const { return fHostPosition.load(std::memory_order_relaxed); }
    // Events refused because the caller's array was full.
    uint64_t DroppedEvents() const { return fDroppedEvents.load(std::memory_order_relaxed); }
    void CountDroppedEvent() { fDroppedEvents.fetch_add(1, std::memory_order_relaxed); }

    // Runs in every block after the renderers' audio tracks and before the master gain, adding into the
    // interleaved stereo mix at the block's output position (the audio preview). Null removes it; returns
    // once the audio thread has left a block that could still call the one replaced. Window threads.
    using AudioCallback = void (*)(int64_t position, int32_t frames, float* mix, void* data);
    void SetAudioCallback(AudioCallback callback, void* data);
    bool HasAudioCallback() const { return fAudioCallback.load(std::memory_order_acquire) != nullptr; }

    // ---- the standalone's MIDI devices
    // MIDI tracks and previews of kind 0 go to the devices through sequencer (its own timer thread, on the
    // output's clock and rate from now on) instead of into the blocks' event arrays, and songs started with
    // RTSongRenderer::Play run on its wall clock. Both stay until detached with nulls; set before playback.
    void AttachMIDIDevices(MIDIDeviceSink* sink, RTSequencer* sequencer);
    MIDIDeviceSink* MIDIDevices() const { return fDeviceSink.load(std::memory_order_acquire); }
    // The standalone's hosted instruments; null in the plug-in. Set before playback starts.
    void AttachHostedInstruments(HostedInstrumentSink* sink)
    {
        fHostedSink.store(sink, std::memory_order_release);
    }
    HostedInstrumentSink* HostedInstruments() const { return fHostedSink.load(std::memory_order_acquire); }
    RTSequencer* DeviceSequencer() const { return fDeviceSequencer.load(std::memory_order_acquire); }

    // ---- for the renderers (audio thread)
    // The synthesiser frame at which the block being rendered begins.
    int64_t SynthBlockFrame() const { return fSynthBlockFrame; }
    void RetireSong(Song* song);

private:
    struct RendererList
    {
        int32_t count = 0;
        std::array<RTSongRenderer*, kMaxRenderers> items{};
    };
    struct Garbage
    {
        Song* song = nullptr;
    };
    struct Retired
    {
        int64_t time = 0; // µs, system time
        RTSongRenderer* renderer = nullptr;
        Song* song = nullptr;
    };

    OutputValues& Values() const { return *fValues.load(std::memory_order_acquire); }

    // Window side. Caller holds fListMutex.
    const RendererList& CurrentList() const { return *fPublished.load(std::memory_order_acquire); }
    void PublishList(const RendererList& list);
    void WaitForAudioPass();
    void RetireLocked(RTSongRenderer* renderer, int64_t now);
    void ReclaimLocked();
    static bool IsRetiredByHub(const RTSongRenderer* renderer);

    // Audio side.
    const RendererList* BeginPass();
    void EndPass();
    void RenderBlockMIDI(bool playing, int64_t songPosition, int32_t frameOffset, int32_t frames,
                         const MIDIOutputBlock& out);
    RTSongRenderer* HostSyncedRenderer(const RendererList& list) const;
    void DeliverDueEvents(int32_t frameOffset, int32_t frames, const MIDIOutputBlock& out);
    void MixBlock(int64_t songPosition, int64_t outputPosition, bool playing, int32_t frames, float* left,
                  float* right);

    std::unique_ptr<RTSequencer> fSequencer;
    SF2Roster* fSynth;
    std::atomic<HostedInstrumentSink*> fHostedSink{nullptr};
    std::atomic<MIDIDeviceSink*> fDeviceSink{nullptr};
    std::atomic<AudioCallback> fAudioCallback{nullptr};
    std::atomic<void*> fAudioCallbackData{nullptr};
    std::atomic<RTSequencer*> fDeviceSequencer{nullptr};

    std::mutex fListMutex; // window threads only
    PLock fRendererLock;
    std::array<RendererList, 2> fLists{};
    int32_t fFreeList = 1;
    std::atomic<const RendererList*> fPublished{nullptr};
    // Odd while the audio thread is inside a pass over the list.
    std::atomic<uint64_t> fPass{0};
    int32_t fPassDepth = 0; // audio thread
    const RendererList* fPassList = nullptr;
    std::atomic<bool> fClosing{false};
    std::atomic<uint64_t> fTakeDowns{0};
    std::vector<Retired> fRetired; // window side
    struct OfflineHold
    {
        void* key = nullptr;
        std::function<void()> refused;
    };
    std::vector<OfflineHold> fOfflineHoldList; // under fListMutex
    std::atomic<int32_t> fOfflineHolds{0};
    std::atomic<RetireClock> fRetireClock;

    MpscRing<Garbage, 256> fGarbage;
    std::atomic<uint64_t> fGarbageLost{0};

    // Audio thread. The host played the last block: its first playing block starts the song there.
    bool fHostWasPlaying = false;
    // Audio thread. Something may sound that a host stop must release (a release on the way clears it).
    bool fWasPlaying = false;
    std::atomic<bool> fTempoChanged{false};
    std::atomic<bool> fInternalClock{false};
    // Ours until an output interface links its own; the audio thread reads them inside a pass only.
    OutputValues fOwnValues;
    std::atomic<OutputValues*> fValues{&fOwnValues};
    std::atomic<int64_t> fHostPosition{0};
    std::atomic<uint64_t> fDroppedEvents{0};

    // The audio thread's block bookkeeping: whether RenderMIDI of the block ran first, and where it began.
    int32_t fMIDIDepth = 0;
    int64_t fSynthBlockFrame = 0;
    bool fMIDIBlockPending = false;
    int64_t fBlockSongPosition = 0;
    int64_t fBlockOutputPosition = 0;
    bool fBlockPlaying = false;
    int32_t fAudioAhead = 0; // frames RenderAudio rendered before RenderMIDI of their block

    // Sized for the largest block but taken zeroed from the system, so that only what blocks reach is ever
    // resident (about 5 MB otherwise, for a program that may never play); the sizes devices use are touched
    // at once, so that the audio thread finds them in memory.
    static ZeroedArray<float> MakeZeroedFloats(size_t count);
    ZeroedArray<float> fMix;     // interleaved stereo, kMaxFrames
    ZeroedArray<float> fScratch; // interleaved stereo, kMaxFrames + the renderers' look-ahead
    ZeroedArray<float> fSynthLeft;
    ZeroedArray<float> fSynthRight;
    std::array<SequencerSlot, kDueEvents> fDue{};
};
