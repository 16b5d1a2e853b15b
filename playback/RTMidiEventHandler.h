#pragma once

#include "framework/ZeroedArray.h"
#include "playback/RecordedMIDIEvent.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class AudioRenderer;
class Instrument;
class PLooper;
class SF2Roster;
class Track;

// The entry for incoming MIDI. The host glue hands it every input message of a block before the block is
// rendered; it keeps the held notes, records for the phrase recorder, offers the message to the registered
// input callbacks and, unless one of them consumes it, plays it on the live target: the track (or the default
// instrument) the user plays through, on the internal synthesiser or as MIDI output.
//
// Threads. ProcessMIDIInput runs on the audio thread and never waits, allocates or frees: recording goes into
// a bus's ring, allocated by the window side when the bus first records, that only it writes (the window
// side drains it), the callback table and the live targets are snapshots that window threads replace
// (waiting, not the audio thread, until it has let go of the one replaced), the buses' inputs are slots that
// window threads add and that stay where they are, and the synthesiser is reached through its timed queue.
// Window threads register callbacks, set the targets and start, stop and take recordings; an inactivity
// thread of its own ends a recording after a silence.
//
// Editors. A host may run several plug-in instances in one process, each with its editor (its bus, see
// Context::BusScope), all on this one handler. A callback and a transport listener are registered for a bus,
// the one of the editor they work for (0: none, they hear all input). Input that a thread working for one bus
// delivers (a plug-in instance's process block, with its host's MIDI) is offered only to that bus's callbacks
// and to those of none; input from any other thread (a MIDI device's) is offered to every callback, each in a
// scope of its own bus, so that each editor takes it as if it were alone.
// Each editor also has input of its own: its held keys, its recording and its live target. The held keys,
// recording and target calls below act for the bus of the calling thread; a bus's input is made when a
// callback, a listener or a setting is registered for it and goes with ReleaseBus, however many editors
// there are. An editor's input counts what its bus hears (its instance's host input and every device's) and
// plays on its target unless one of its callbacks or one of no bus consumed the message. The input of no bus
// (code outside the editors, and a bus that has none) hears everything and plays unless any callback
// consumed the message.
class RTMidiEventHandler
{
public:
    // Returning true consumes the message; heldNotes holds 1 per held note.
    using InputCallback = bool (*)(void* user, uint32_t& message, int32_t heldCount,
                                   const signed char* heldNotes);
    struct midi_handler_info
    {
        InputCallback callback = nullptr;
        void* user = nullptr;
        uint64_t bus = 0;
    };
    using TransportCallback = void (*)(int32_t state);
    // A transport request for the listener's editor: the command code (stop 0, play 2, a song position …).
    using TransportListener = void (*)(void* user, int32_t code);
    struct transport_listener_info
    {
        TransportListener listener = nullptr;
        void* user = nullptr;
        uint64_t bus = 0;
    };
    using RecordingListener = void (*)(void* user, int32_t time, uint32_t message);
    using MillisClock = uint32_t (*)();
    using RecordingStartHook = void (*)(void* user);

    // Input a recording keeps between two drains of the window side (a minute of dense playing and more).
    static constexpr int32_t kRecordRing = 1 << 16;
    static constexpr int32_t kPollMillis = 200;
    static constexpr uint32_t kTimeoutMessage = 12754;
    static constexpr const char* kWatchdogThreadName = "MIDITimer";
    static constexpr int32_t kWatchdogPriorityLevel = 15;
    // Live messages for the synthesiser, or for one hosted instance, are never queued before the one queued
    // last there, when that lies at most this many frames later (more than the device's clock moves the
    // frames of two messages apart).
    static constexpr int64_t kLiveOrderFrames = 65536;

    // The process-wide handler, made on first use and kept to the end of the process.
    static RTMidiEventHandler& Get();

    // A handler of its own (tests): clock null is the monotonic millisecond clock; output null is the
    // process-wide output interface, synth null the process-wide roster.
    explicit RTMidiEventHandler(MillisClock clock = nullptr, AudioRenderer* output = nullptr,
                                SF2Roster* synth = nullptr);
    ~RTMidiEventHandler();
    RTMidiEventHandler(const RTMidiEventHandler&) = delete;
    RTMidiEventHandler& operator=(const RTMidiEventHandler&) = delete;

    // ---- the audio thread (or whichever thread delivers input)
    void ProcessMIDIInput(uint32_t message);
    // The same for a message whose moment is known (a MIDI driver's time stamp on this handler's clock):
    // the recording places it there rather than at its delivery. arrivalMicros, when the driver stamped the
    // message (the monotonic clock, µs; -1 when not), places its sound on the internal synthesiser and the
    // standalone's hosted instruments a constant delay after its arrival (SF2Roster::LiveFrame) rather than
    // at its delivery; laterMicros after that for input known only some time after it arrived (the audio
    // input's notes, which the pitch tracker finds once it has heard enough of them). Two threads that
    // deliver at once take turns.
    void ProcessMIDIInput(uint32_t message, uint32_t timeMillis, int64_t arrivalMicros = -1,
                          int64_t laterMicros = 0);
    // A host's input (the plug-in's): the host placed the message blockOffset frames into the block the
    // synthesiser renders next, and there it plays (to the frame on an SFZ instrument, at FluidSynth's first
    // 64-frame step at or after it on a sound font); timeMillis places it in a recording.
    void ProcessHostInput(uint32_t message, uint32_t timeMillis, int32_t blockOffset);
    // The handler's clock in milliseconds, as ProcessMIDIInput reads it.
    uint32_t ClockMillis() const { return NowMillis(); }
    // Offers the message to the callbacks (see Editors above); true when none consumed it. Takes turns with
    // the other delivering threads.
    bool HandleSingleEvent(uint32_t& message, int32_t heldCount, const signed char* heldNotes);
    // A transport request (MIDI start, stop and song position, MMC, Mackie Control buttons): to the
    // transport callback and to the listeners as input goes to the callbacks.
    void RequestTransport(int32_t code);
    // For a callback: the message it was offered as ProcessMIDIInput received it on this thread (a note-on
    // of velocity 0 reaches the callbacks as a note-off); any other message as it is.
    static uint32_t AsReceived(uint32_t offered);

    // ---- window threads
    // For the bus of the calling thread, or the bus given; false for no callback. When Remove returns, the
    // callback is not running and will not run again (a delivery in progress is waited for). A callback and
    // user added again keep their one entry, on the bus given last: one removal ends them.
    bool AddMIDIInputCallback(InputCallback callback, void* user);
    bool AddMIDIInputCallback(InputCallback callback, void* user, uint64_t bus);
    void RemoveMIDIInputCallback(InputCallback callback, void* user);
    // The same for a transport listener: an editor's, on its bus.
    bool AddTransportListener(TransportListener listener, void* user, uint64_t bus);
    void RemoveTransportListener(TransportListener listener, void* user);
    // Entries in the callback table, a removed one counting until the next incoming message.
    int32_t CountInputCallbacks();
    // The bus's own input (held keys, recording, live target) ends: its recording stops, its target and
    // default setting are forgotten and nothing is held. A delivery in progress is waited for. For an editor
    // that ends, before its song goes.
    void ReleaseBus(uint64_t bus);

    // Returns the target's output device, -1 for none. A track given (again, or after its instrument changed)
    // releases the notes live input holds where they sound (a synthesiser channel, a hosted instance, a MIDI
    // device with a release installed) with a note-off each; no track releases nothing.
    int32_t SetLiveTarget(Track* track, const Instrument* defaultSetting);
    // Drops the preset from every bus's live target, as its setting or its default, before its owner frees
    // it.
    void ForgetInstrument(const Instrument* instrument);
    // The target setting and its channel byte, or the default setting with channel 0; null for neither.
    const Instrument* GetLiveTarget(uint8_t* channel);
    // The semitones a full pitch bend spans on the track the calling thread's input plays on (a thread of
    // no bus: the first editor's with a track), kDefaultBendRange without a track. Takes turns with the
    // delivering threads; for a thread that delivers input, between its deliveries.
    static constexpr int32_t kDefaultBendRange = 2;
    int32_t LiveBendRange();
    // The target track whose preset this is has a new bend range (every bus's target).
    void FollowBendRange(const Instrument* setting, int32_t semitones);
    // One process-wide callback that hears every transport request, whoever delivers it (null: none).
    void SetTransportCallback(TransportCallback callback) { fTransport.store(callback); }
    // Where the notes held on a MIDI device target are released when the live target moves to another track
    // (the standalone's MIDI devices: channel, note, port); null, the plug-in's case, leaves them to the
    // instrument at the other end.
    using DeviceNoteOff = void (*)(uint8_t channel, uint8_t note, int32_t port);
    void SetDeviceNoteOff(DeviceNoteOff release) { fDeviceNoteOff.store(release); }

    // Recording. Clears what was recorded and the held notes and starts (the inactivity thread with the first
    // call). Timeouts in seconds; 0 is off.
    void StartRecording(PLooper* looper, bool waitForFirstEvent, int32_t timeoutAfterLast,
                        int32_t timeoutBeforeFirst);
    // A caller's recorder: starts with the first event when autoStart is set, ends stopSeconds after the last
    // event and timeoutSeconds after the start without one (0: never), telling the looper.
    void StartRecorder(PLooper* looper, bool autoStart, int32_t stopSeconds, int32_t timeoutSeconds)
    {
        StartRecording(looper, autoStart, stopSeconds, timeoutSeconds);
    }
    // Runs on the thread that starts a recording, once its clock has started and before input is recorded:
    // a MIDI input whose stamps count a clock of their own sets it against this handler's there. The hook
    // may wait for a delivery of input in progress, but takes none of this handler's locks. One hook for
    // every bus; Remove takes it away only when user installed it, and waits for a call of it in progress.
    void SetRecordingStartHook(RecordingStartHook hook, void* user);
    void RemoveRecordingStartHook(void* user);
    // When the recording started, on the clock its events' times count from (milliseconds).
    uint32_t RecordingStartMillis() const { return Current().recordStart.load(); }
    void StopRecording() { Current().recording.store(false); }
    bool IsRecording() const { return Current().recording.load(); }
    // Whether any bus records (input that every bus hears, a device's, is recorded then).
    bool AnyRecording() const;
    // Everything recorded since the start, then an empty record, no held notes.
    std::vector<RecordedMIDIEvent> TakeRecording();
    // What was recorded since the last take, the held notes kept: a recording that goes on past the end of a
    // take (a loop pass) still records the release of a key held across it, and its pause waits for that.
    std::vector<RecordedMIDIEvent> TakeRecordedSoFar();
    int32_t RecordedCount() const { return Current().recordedCount.load(); }
    // Input refused because the window side did not drain the ring in time.
    uint64_t DroppedRecordEvents() const { return Current().recordDropped.load(); }
    // 1: every message; otherwise note-ons and note-offs only.
    void SetRecordingMode(int32_t mode) { Own().recordingMode.store(mode); }
    int32_t RecordingMode() const { return Current().recordingMode.load(); }
    // Told of every event recorded, on the delivering thread, as the code of the recording's bus.
    void SetRecordingListener(RecordingListener listener, void* user);
    // Called as the code of the recording's bus when one of its timeouts runs out.
    void SetTimeoutCallback(std::function<void()> callback);
    // The window side's moving of recorded input out of the ring; TakeRecording does it too, a window timer
    // may call it in between.
    void DrainRecording();
    // One poll of the inactivity thread over every bus's recording: true when a timeout was reported.
    bool CheckTimeouts();
    // Whether a recording is on and one of its timeouts has run out (no key held): what a poll reports. The
    // receiver of the report asks again, as input may have come since.
    bool TimedOut() const { return TimedOut(Current()); }
    // False when the inactivity thread could not be started: recording then works without timeouts.
    bool HasInactivityThread() const { return fThreadStarted.load(); }

    int32_t HeldCount() const { return Current().heldCount.load(std::memory_order_relaxed); }
    // Forgets the held notes of every bus (a MIDI input device was opened: nothing is held on it yet, and a
    // device's keys count on every bus).
    void ClearHeldNotes();
    bool IsHeld(int32_t note) const;

private:
    // In the order registered; a removed callback stays as a gap until the window side compacts the table.
    struct CallbackTable
    {
        std::vector<midi_handler_info> items;
        std::vector<transport_listener_info> transport;
    };
    struct LiveTarget
    {
        const Instrument* setting = nullptr;
        uint8_t channel = 0;
        int32_t device = -1;
        const Instrument* defaultSetting = nullptr;
        int32_t bendRange = kDefaultBendRange; // the target track's
    };

    struct live_note
    {
        enum : uint8_t
        {
            kNone,
            kSynth,
            kHosted,
            kDevice
        };
        uint8_t where = kNone;
        uint8_t channel = 0;
        uint32_t instance = 0;
        int32_t port = -1;
    };

    // One bus's input. The slot of no bus is always open; another is opened for a bus by a window thread
    // (under fLock) and read by the delivering threads while open. Its slot is reused once released, never
    // freed before the handler, so that a delivery that found it reads live memory.
    struct BusInput
    {
        std::atomic<bool> open{false};
        std::atomic<uint64_t> bus{0};
        // Behind the input gate, for one delivery: the next input that hears it.
        BusInput* nextHearing = nullptr;

        std::array<std::atomic<int8_t>, 128> held{};
        std::atomic<int32_t> heldCount{0};
        // Behind the input gate, for one delivery: the held keys the callbacks see, and whether one of the
        // bus's callbacks consumed the message.
        std::array<signed char, 128> offeredHeld{};
        bool consumed = false;

        // Where live input's note-ons went and were not released there yet (behind the input gate): the
        // synthesiser's channel, a hosted instance or a MIDI device's port and channel, after the callbacks
        // rewrote the note. A target set anew releases them where they sound, whatever lay in between (a
        // track selected after the selection was cleared).
        std::array<live_note, 128> sounding{};
        std::array<LiveTarget, 2> targets{};
        int32_t freeTarget = 1; // under fLock
        std::atomic<const LiveTarget*> target{&targets[0]};

        // Recording: the delivering thread pushes at ringHead, the window side pops at ringTail. The ring is
        // made by the bus's first recording (an editor that never records has none) and its entries come
        // zeroed from the system, so that only what was recorded is resident; a release gives it back.
        ZeroedArray<RecordedMIDIEvent> ring;
        std::atomic<uint64_t> ringHead{0};
        std::atomic<uint64_t> ringTail{0};
        std::atomic<uint64_t> recordDropped{0};
        std::vector<RecordedMIDIEvent> taken; // drained, under fLock
        std::atomic<bool> recording{false};
        std::atomic<bool> waitingForFirst{false};
        std::atomic<int32_t> recordingMode{0};
        std::atomic<uint32_t> recordStart{0};
        std::atomic<uint32_t> lastEventTime{0};
        // Whether the recording has recorded anything (lastEventTime may be 0 on a clock that wrapped).
        std::atomic<bool> hadEvent{false};
        std::atomic<int32_t> recordedCount{0};
        std::atomic<int32_t> timeoutAfterLast{0};
        std::atomic<int32_t> timeoutBeforeFirst{0};
        std::atomic<RecordingListener> listener{nullptr};
        std::atomic<void*> listenerUser{nullptr};
        std::atomic<PLooper*> looper{nullptr};
        std::function<void()> timeoutCallback; // under fTimeoutLock
    };
    // The buses' inputs, a chunk at a time: a window thread that finds every slot taken appends a chunk,
    // which readers on any thread reach through next without a lock. Chunks go with the handler.
    static constexpr size_t kBusChunk = 16;
    struct BusChunk
    {
        std::array<BusInput, kBusChunk> slots{};
        std::atomic<BusChunk*> next{nullptr};
    };

    // Where live input is to sound: stamped on the monotonic clock (µs), placed inside the synthesiser's next
    // block by a host, or neither (-1 each): at once.
    struct live_moment
    {
        int64_t arrivalMicros = -1;
        int32_t blockOffset = -1;
        int64_t laterMicros = 0; // stamped input: played this much later still
    };
    void ProcessInput(uint32_t message, uint32_t timeMillis, live_moment moment);
    // Behind the input gate, in a pass: true when no callback consumed the message. With hearing (the
    // inputs of the buses that hear it, linked through nextHearing, that of no bus first) each callback sees
    // its bus's held keys and marks its bus's input consumed, a callback of no bus sets consumedForAll;
    // without, every callback sees the keys given.
    bool OfferToCallbacks(uint32_t& message, int32_t heldCount, const signed char* heldNotes,
                          BusInput* hearing, bool* consumedForAll);
    void OfferTransport(int32_t code);
    void TakeInputTurn();
    void EndInputTurn() { fInputGate.store(false, std::memory_order_release); }
    // Behind the input gate: plays the message on the input's target and keeps its sounding notes.
    void RouteLive(BusInput& input, uint32_t message, live_moment moment);
    void RouteLiveTo(BusInput& input, uint32_t message, live_moment moment);
    // A hosted instrument's live input onto its timed list, at the frame the synthesiser would play it.
    void RouteLiveHosted(AudioRenderer& output, uint32_t instance, uint8_t channel, uint32_t message,
                         live_moment moment);
    // Behind the input gate: the frame (time) for live input on the synthesiser (hosted instance), never
    // before what was queued there last.
    int64_t OrderedSynthFrame(const SF2Roster* synth, int64_t frame);
    int64_t OrderedHostedTime(uint32_t instance, int64_t time, int64_t now);
    // Behind the input gate: note-offs for the input's sounding notes where they sound, after what live
    // input queued there.
    void ReleaseSounding(BusInput& input);
    void ReleaseNote(live_note where, uint8_t note);
    uint32_t NowMillis() const;
    AudioRenderer* Output() const;
    SF2Roster* Synth() const;

    // Every slot, open or not, that of no bus first (any thread; a chunk appended meanwhile may be visited).
    template <typename Visit> void ForEachInput(Visit&& visit) const
    {
        for (BusChunk* chunk = &fFirstBuses; chunk != nullptr;
             chunk = chunk->next.load(std::memory_order_acquire))
            for (BusInput& input : chunk->slots)
                visit(input);
    }
    BusInput& NoBus() const { return fFirstBuses.slots[0]; }
    // The open input of the bus, or null (any thread).
    BusInput* Find(uint64_t bus) const;
    // The input the calling thread's bus reads: its own, or that of no bus.
    BusInput& Of(uint64_t bus) const;
    BusInput& Current() const { return Of(CallerBus()); }
    // The bus's input, opened when it has none (window threads).
    BusInput& Own(uint64_t bus);
    BusInput& Own() { return Own(CallerBus()); }
    // Caller holds fLock.
    BusInput& OwnLocked(uint64_t bus);
    static uint64_t CallerBus();
    static bool Hears(const BusInput& input, uint64_t from);
    void ResetHeld(BusInput& input);
    std::vector<RecordedMIDIEvent> Take(bool forgetHeld);
    void DrainLocked(BusInput& input);
    void Record(BusInput& input, uint32_t message, uint32_t now);
    bool TimedOut(const BusInput& input) const;
    void OnTimeout(BusInput& input);
    void InactivityThread();
    // The delivering thread's pass over the published snapshots and bus inputs; window threads wait for it
    // to end.
    void BeginPass() { fPass.fetch_add(1, std::memory_order_seq_cst); }
    void EndPass() { fPass.fetch_add(1, std::memory_order_release); }
    void WaitForPass();
    // Caller holds fLock.
    void PublishCallbacks(CallbackTable table);
    void CompactLocked();
    void PublishTarget(BusInput& input, const LiveTarget& target);

    MillisClock fClock;
    AudioRenderer* fOutput;
    SF2Roster* fSynth;

    std::mutex fLock; // window threads only: callbacks, targets, the buses' slots and the drained records
    std::unique_ptr<const CallbackTable> fTable = std::make_unique<const CallbackTable>(); // under fLock
    std::atomic<const CallbackTable*> fCallbacks{fTable.get()};
    std::atomic<bool> fCompactRequested{false};
    std::atomic<uint64_t> fPass{0};
    std::atomic<TransportCallback> fTransport{nullptr};
    std::atomic<DeviceNoteOff> fDeviceNoteOff{nullptr};
    // Its first slot is the input of no bus.
    mutable BusChunk fFirstBuses;
    BusChunk* fLastBuses = &fFirstBuses; // under fLock

    // Two delivering threads (a MIDI keyboard's and the audio input's pitch tracker, a MIDI device's and a
    // control surface's, two plug-in instances' process blocks) take turns through ProcessMIDIInput and
    // RequestTransport: the held notes and the recording rings have one writer at a time, and one pass over
    // the callbacks runs at a time. Where one thread alone delivers it never finds the gate taken.
    std::atomic<bool> fInputGate{false};
    // The synthesiser frame the last live message was queued at, and on which synthesiser (behind the gate).
    int64_t fLastLiveFrame = 0;
    const SF2Roster* fLastLiveSynth = nullptr;
    // The output frame of the last live message for each of the hosted instances played last (behind the
    // gate): those played side by side, from several buses, keep their own orders.
    struct hosted_order
    {
        uint32_t instance = 0;
        int64_t time = 0;
        int64_t now = 0; // the output's position then
    };
    std::array<hosted_order, 8> fHostedOrder{};
    size_t fNextHostedOrder = 0;
    // Guards the timeout callbacks and the inactivity thread's poll against a bus's release.
    mutable std::mutex fTimeoutLock;
    RecordingStartHook fStartHook = nullptr; // under fLock
    void* fStartHookUser = nullptr;

    std::mutex fThreadLock;
    std::condition_variable fThreadWake;
    bool fThreadStop = false;
    std::atomic<bool> fThreadStarted{false};
    bool fThreadTried = false;
    std::thread fThread;
};
