#pragma once

#include "framework/PSemaphore.h"
#include "framework/PString.h"
#include "framework/PThread.h"
#include "framework/ZeroedArray.h"
#include "playback/AudioOutputDevices.h"
#include "playback/MIDIOutputEvent.h"
#include "playback/OutputGaps.h"
#include "standalone/audio/AudioBackends.h"
#include "standalone/audio/AudioRingBuffer.h"
#include "standalone/audio/CaptureClockAligner.h"
#include "standalone/audio/LiveAudioInput.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AudioRenderer;
class LiveAudioNotes;
class RTMidiEventHandler;

// The standalone's device side of the AudioRenderer: it chooses and opens the audio device (a host API of
// host_api and one of its devices), owns the back-ends, and runs the audio path to the device: a render
// thread renders one block from the playback hub into a ring buffer each time a device callback has taken
// one out, and the callbacks shed latency when the ring has filled up too far.
//
// Threads. SetDevice, ReopenASIO, Start, Stop and CloseDevice run on one thread at a time (the application's
// device messages or the start-up). The device callbacks run on the back-ends' threads, the render thread on
// its own. What the callbacks and the render thread share is atomic; the ring has its own lock. The hosted
// instruments are rested through the main thread's queue without waiting; a new device starts only once the
// main thread has set them up for it (HostedInstruments::SetUpForDevice), so its first block has them.
class AudioDeviceEngine final : public AudioOutputDevices
{
public:
    static constexpr int32_t kDefaultSampleRate = 48000;
    static constexpr int32_t kDefaultBlockFrames = 480;
    static constexpr int32_t kRingFrames = 128000;
    static constexpr int32_t kRingMaximumFrames = 256000;
    static constexpr int32_t kFrameBytes = 8; // left and right, 32-bit float
    // The largest block the render thread renders in one go; a device asking for more gets it in pieces.
    static constexpr int32_t kMaxBlockFrames = 24000;
    static constexpr int32_t kSwitchWaitMillis = 200;
    static constexpr int32_t kRenderThreadLevel = 120; // above 110: time-critical
    static constexpr int32_t kRenderThreadFifoPriority = 70;
    // How long a device start waits for the render thread's first block before it starts without it.
    static constexpr int32_t kPrimeWaitMillis = 500;
    // How long offline rendering waits for the render thread's block, or for the device side to fall quiet.
    static constexpr int32_t kOfflineWaitMillis = 2000;
    // The block of offline rendering: the render thread is woken once per block, and on a busy machine each
    // wake costs more than rendering a device's small block does.
    static constexpr int32_t kOfflineBlockFrames = 4800;
    // Offline blocks asked for ahead of the one awaited: while the file's thread writes a block, the render
    // thread renders the next without waiting to be asked.
    static constexpr int32_t kOfflineAhead = 2;
    // How long the render thread looks for the next offline block's wake before it sleeps.
    static constexpr int32_t kOfflineSpinMicros = 200;
    // How long before and after an offline block is due the file's thread looks for it instead of sleeping:
    // a sixteenth of the block before's time, within these bounds.
    static constexpr int32_t kOfflineLookMinMicros = 50;
    static constexpr int32_t kOfflineLookMaxMicros = 500;
    // While a device plays, the render thread wakes a little before the device's next callback is due and
    // looks for it until a little after: a callback that finds it looking wakes it with a store, one that
    // finds it asleep pays the kernel's wake-up of a sleeping thread (several microseconds of the device
    // thread's time on a virtual machine). The margin either side is a tenth of the callbacks' interval,
    // within these bounds.
    static constexpr int32_t kWakeSpinMinMicros = 100;
    static constexpr int32_t kWakeSpinMaxMicros = 300;

    // The sleep of the fixed waits around a device switch (tests pass their own).
    using SleepFunction = std::function<void(int32_t milliseconds)>;
    // Renders one block of interleaved stereo at an output position in place of the hub (tests, and
    // rendering to a file).
    using BlockSource = std::function<void(int64_t position, int32_t frames, float* interleaved)>;
    // Receives the MIDI the hub rendered for one block (the MIDI devices' routing).
    using MIDISink =
        std::function<void(const MIDIOutputEvent* events, int32_t count, int64_t position, int32_t frames)>;

    struct Options
    {
        SleepFunction sleep;           // null: the real sleep
        bool startRenderThread = true; // false: tests call RenderNextBlock themselves
    };

    // Registers itself as the process-wide engine the two device callbacks reach.
    AudioDeviceEngine(AudioRenderer& renderer, AudioBackends backends, Options options);
    explicit AudioDeviceEngine(AudioRenderer& renderer, AudioBackends backends = {})
        : AudioDeviceEngine(renderer, std::move(backends), Options{})
    {
    }
    ~AudioDeviceEngine() override;
    AudioDeviceEngine(const AudioDeviceEngine&) = delete;
    AudioDeviceEngine& operator=(const AudioDeviceEngine&) = delete;

    // The process-wide engine, or null.
    static AudioDeviceEngine* Get();

    // ---- AudioOutputDevices
    int32_t AttachASIO(void* notificationWindow) override;
    // Looks for the callback driver again (a JACK server started after the program), with the window
    // AttachASIO was given: the driver count.
    int32_t RefreshASIO();
    int32_t GetHostAPICount() override;
    const char* GetHostAPIName(int32_t index) override;
    int32_t GetDeviceCount(int32_t hostAPIIndex) override;
    const char* GetDeviceName(int32_t hostAPIIndex, int32_t deviceIndex) override;
    bool IsDeviceAvailable(int32_t hostAPIIndex, int32_t deviceIndex) override;
    int32_t SetDevice(const char* hostAPI, const char* deviceName, int32_t sampleRate,
                      int32_t bufferMilliseconds, int32_t channelPair, bool start,
                      PString* resultName) override;
    void ReopenASIO(int32_t sampleRate, int32_t bufferMilliseconds) override;
    int32_t Start() override;
    void Stop() override;
    void CloseDevice() override;
    void GetCurrentDevice(PString* hostAPI, PString* device) override;
    // The driver's answer (asio_result::kNotPresent: it has no panel of its own), or 0 when no callback
    // driver is open.
    int32_t OpenASIOControlPanel() override;
    int32_t DeviceCode() const override { return fDeviceCode.load(std::memory_order_acquire); }
    int32_t SampleRate() const override { return fSampleRate.load(std::memory_order_acquire); }
    int32_t BlockFrames() const override { return fBlockFrames.load(std::memory_order_acquire); }
    // Sequentially consistent: BeginOfflineRender relies on every callback that starts after the flag is set
    // seeing it.
    void SetSuspended(bool suspended) override { fSuspended.store(suspended); }
    bool IsSuspended() const override { return fSuspended.load(); }

    // ---- audio input
    // The input device the next device opening takes ("None" or empty: none, and nothing opens a capture
    // device): kJackInputName takes the JACK client's input port "in_1", an ALSA capture device's name opens
    // it beside an ALSA output. Device thread.
    static constexpr const char* kNoInputName = "None";
    static constexpr const char* kJackInputName = "JACK Server (in_1)";
    void SetInputDevice(const char* name);
    const PString& InputDevice() const { return fInputName; }
    bool IsInputChosen() const;
    // The inputs a host API (device_code) offers, after "None".
    std::vector<PString> InputChoices(int32_t code);
    // Whether the open device delivers the chosen input.
    bool IsInputOpen() const { return fInput.IsActive(); }
    // The input's samples at the output's positions (OutputPosition's clock).
    LiveAudioInput& Input() { return fInput; }
    // How an ALSA input on a clock of its own is kept on the output's (its tolerance, in buffers of the
    // output and of the input, is twice the most the distance moved with both on one clock).
    static constexpr int32_t kCaptureToleranceBuffers = 2;
    const CaptureClockAligner& CaptureAlignment() const { return fCaptureAligner; }
    // When the input at an output position arrived, on the monotonic clock (µs), as stamped MIDI input
    // counts its arrival: the last device callback's buffer began at its block's position, and the input
    // keeps to the output frame for frame. -1 before the first callback, or while rendering to a file.
    int64_t ArrivalMicrosAt(int64_t position) const;
    // Whether what the input hears plays as live notes (through the process-wide live MIDI hub, or the one
    // given). Device thread.
    void SetInputPlaysNotes(bool on, RTMidiEventHandler* hub = nullptr);
    bool InputPlaysNotes() const { return fInputNotes != nullptr; }
    const LiveAudioNotes* InputNotes() const { return fInputNotes.get(); }

    // ---- the device callbacks' bodies (ASIODeviceCallback and StreamFillCallback reach them)
    // input, when not null: the mono input block that came with this output block. bufferMicros: when the
    // driver says the buffer began (the monotonic clock, µs); -1 times it at the call. bufferFrame: its first
    // frame on the driver's count of the device's frames, -1 when it gives none.
    void FillFloatStereo(float* left, float* right, int32_t frames, const float* input = nullptr,
                         int64_t bufferMicros = -1, int64_t bufferFrame = -1);
    // The FIFO priority the render thread asked for last (0 before it ran, or when the system refused it).
    int32_t RenderThreadPriority() const { return fRenderPriority.load(std::memory_order_acquire); }
    int32_t WantedRenderThreadPriority() const
    {
        return fWantedRenderPriority.load(std::memory_order_acquire);
    }
    // bufferMicros: when the block's first frame will be heard (the monotonic clock), -1 when unknown.
    void FillInt16Stereo(int16_t* interleaved, int32_t frames, int64_t bufferMicros = -1);

    // ---- the render thread
    // Where the next block starts: one block after the last while the thread lags two to four whole blocks
    // behind the device (the audio stays continuous while the lag is worked off), else at the device.
    static constexpr int64_t ChooseBlockStart(int64_t rendered, int64_t output, int64_t block)
    {
        if (output == rendered + 4 * block || output == rendered + 3 * block ||
            output == rendered + 2 * block)
            return rendered + block;
        return output;
    }
    // One pass of the render thread after a wake: chooses the block and renders it into the ring.
    void RenderNextBlock();
    // Renders frames frames at position into the ring (the hub, or the block source).
    void RenderAudio(int64_t position, int32_t frames);
    void SetBlockSource(BlockSource source);
    void SetMIDISink(MIDISink sink);
    // Called by a render pass between its reading of the ring's fill and of the device's position (tests:
    // a device callback at that moment). Not while the render thread runs.
    void SetBlockChoiceHook(std::function<void()> hook) { fBlockChoiceHook = std::move(hook); }
    // Called at the start of each device callback (tests: a callback the system holds up for periods, as a
    // loaded JACK server's xrun does, or past an ALSA device's buffer). Not while callbacks run.
    void SetCallbackHook(std::function<void()> hook) { fCallbackHook = std::move(hook); }

    // ---- offline rendering (to a file), on one thread while no device switch runs
    // Suspends the device output (its callbacks play silence and wake nothing), waits until no callback and
    // no render pass is under way, and empties the ring: from then on the ring holds only the blocks asked
    // for with RenderOfflineBlock. False when the device side did not fall quiet in time (still suspended).
    bool BeginOfflineRender();
    // Moves the output position on by one block of kOfflineBlockFrames and returns once the render thread has
    // rendered it into the ring (on the caller's thread when there is none). False when the thread did not
    // answer in time.
    bool RenderOfflineBlock();
    // The same in two halves, so that the caller can write blocks while the thread renders the next ones:
    // RequestOfflineBlock moves the output position on and wakes the thread (renders on the caller's thread
    // when there is none); AwaitOfflineBlock returns once the oldest block asked for and not yet awaited is
    // in the ring, false when the thread did not answer in time. Up to kOfflineAhead requests at a time; the
    // blocks follow each other as when they were asked for one at a time. *checked (when given) gets what the
    // offline pass check said at the end of that block's pass (true without a check).
    void RequestOfflineBlock();
    bool AwaitOfflineBlock(bool* checked = nullptr);
    // A question asked on the render thread at the end of each offline pass, after the block is rendered and
    // before it counts as done (whether the song still plays after it: a check made once the block is awaited
    // could see the next block's pass under way). EndOfflineRender clears it.
    void SetOfflinePassCheck(std::function<bool()> check);
    // Empties the ring of what the file did not take and resumes the device output.
    void EndOfflineRender();

    // ---- state, for the settings page, the level meter and tests
    AudioRingBuffer& Ring() { return fRing; }
    bool IsRunning() const { return fRunning; }
    bool IsStarted() const { return fStarted; }
    bool IsASIOPresent() const { return fASIOPresent; }
    bool IsASIOStopping() const { return fASIOStopping.load(std::memory_order_acquire); }
    bool BlockSizeChanged() const { return fBlockSizeChanged.load(std::memory_order_acquire); }
    int64_t OutputPosition() const { return fOutputPosition.load(std::memory_order_acquire); }
    int64_t RenderedPosition() const { return fRenderedPosition.load(std::memory_order_acquire); }
    int32_t UnderrunCount() const { return fUnderrunCount.load(std::memory_order_relaxed); }
    // An ALSA stream's device ("ALSA Shared" or "ALSA Exclusive"): how often it ran dry and played silence
    // (the render thread was held up past the device's buffer). From the thread that sets the device.
    vq::alsa::PcmUnderruns StreamDeviceUnderruns() const
    {
        return fBackends.stream != nullptr ? fBackends.stream->GetStreamUnderruns()
                                           : vq::alsa::PcmUnderruns{};
    }
    int64_t MissingFrames() const { return fMissingFrames.load(std::memory_order_relaxed); }
    int32_t PeakFill() const { return fPeakFill.load(std::memory_order_relaxed); }
    int32_t DropCounter() const { return fDropCounter.load(std::memory_order_relaxed); }
    int32_t DroppedBlocks() const { return fDroppedBlocks.load(std::memory_order_relaxed); }
    int32_t ASIOBufferFrames() const { return fASIOBufferFrames; }
    void SetASIOBufferFrames(int32_t frames) { fASIOBufferFrames = frames; }
    int32_t ASIOSampleRate() const { return fASIOSampleRate; }
    // The callback driver's channel counts (0 and 0 without an open driver) and an output channel's name.
    void ASIOChannelCounts(int32_t* inputs, int32_t* outputs);
    PString ASIOOutputChannelName(int32_t channel);

private:
    static uint32_t RenderThreadEntry(void* engine);
    void RenderThreadBody();

    // The device side of a callback: advance, watch the fill, shed. Returns whether to discard one block
    // before the real read. The callback wakes the render thread after its read: woken before, the thread's
    // write of the next block would wait on the ring's lock with the callback's read, or hold it up.
    // Notes the priority of a callback thread seen for the first time (fWantedRenderPriority).
    void LearnCallbackPriority();
    bool BeginCallback(int32_t frames, int32_t lowerBlocks, int64_t bufferMicros, int64_t bufferFrame = -1);
    // After the callback's reads (read: the frames it plays): counts the shortfall and logs the callback's
    // one entry of gaps, the silence it ends with among them.
    void EndCallback(int32_t frames, int32_t read);
    // The render thread, before a block of the hub: tells the synthesiser's live input clock when the block
    // will be heard (from the last callback's time and what the ring holds before it).
    void PublishLiveClock(int32_t block);
    void CountShortfall(int32_t frames, int32_t framesRead);
    // Waits until the render thread has counted passes passes in all; false after the limit.
    bool WaitForRenderPasses(int64_t passes, int64_t limitMicros);
    // Keeps the offline pass check's answer for the request (the render thread, or the file's thread when
    // there is none).
    void AnswerOfflineCheck(int64_t request);
    // The render thread's wait for its next wake.
    void AwaitRenderWake();
    // A callback's (or the device thread's) wake of the render thread for one more pass: a store while the
    // thread looks for it, the semaphore while it sleeps. Never waits.
    void WakeRenderThread();
    // The render thread takes one wake without waiting; false when none is pending.
    bool TakeRenderWake();
    // The render thread sleeps on the semaphore until a wake is pending (true), the engine stops, or the
    // steady clock reaches untilNanos (0: no limit) (false).
    bool ParkRenderThread(int64_t untilNanos);
    // After a wake from a device: learns the callbacks' interval from the time the last one left.
    void LearnWakeInterval();
    void DiscardRing();
    // Before a callback device starts: the render thread renders the block the first callback will read.
    void PrimeRing();

    int32_t SetDeviceASIO(const char* deviceName, int32_t sampleRate, int32_t bufferMilliseconds,
                          int32_t channelPair, bool start, PString* resultName);
    int32_t SetDeviceBlocking(const char* deviceName, int32_t sampleRate, int32_t bufferMilliseconds,
                              PString* resultName);
    int32_t SetDeviceStream(int32_t code, const char* deviceName, int32_t sampleRate,
                            int32_t bufferMilliseconds, PString* resultName);
    void DisableAudio();
    void StopCurrentDevice();
    // The callback driver's input channels to open for the chosen input (a mask, as kChannelMasks takes it).
    int64_t ASIOInputMask() const;
    // After the callback driver opened: the input history is set up when the driver has the chosen input.
    void PrepareASIOInput();
    // After an ALSA output opened: the chosen capture device opens beside it.
    void OpenStreamInput(int32_t bufferMilliseconds);
    // The capture stream's thread: its frames go into the history, counted on from the output's position
    // at its first delivery and put back by it when the two clocks part.
    static void CaptureEntry(void* engine, const uint8_t* interleaved, int frames, int channels, int bits,
                             int waiting);
    void TakeCapture(const uint8_t* interleaved, int32_t frames, int32_t channels, int32_t bits,
                     int32_t waiting);
    // The device's rate becomes the output's (hub, synthesiser, sample pool) when it changed.
    void ApplySampleRate(int32_t rate);
    void Sleep(int32_t milliseconds);

    int64_t Dispatch(int32_t operation, int64_t value = 0, void* pointer = nullptr);
    int32_t ASIOBufferQuery(int32_t query);
    float ASIOReadRate();

    AudioRenderer& fRenderer;
    AudioBackends fBackends;
    SleepFunction fSleep;

    // Device thread.
    bool fRunning = false;
    bool fStarted = false;
    bool fASIOPresent = false;
    int32_t fASIODriverCount = 0;
    void* fNotificationWindow = nullptr;
    int32_t fASIODriverIndex = -1;
    int32_t fASIOBufferFrames = 0;
    int32_t fASIOSampleRate = 0;
    int64_t fASIOOutputMask = 3; // the stereo pair of the last SetDevice, kept by a reopen
    PString fInputName{kNoInputName};
    std::array<char, asio_operation::kDriverNameBytes> fASIODriverName{};
    PString fBlockingDeviceName;
    PString fStreamDeviceName;

    // Shared with the callbacks and the render thread.
    std::atomic<int32_t> fDeviceCode{device_code::kDefault};
    std::atomic<bool> fSuspended{false};
    std::atomic<bool> fASIOStopping{true};
    std::atomic<int32_t> fSampleRate{kDefaultSampleRate};
    std::atomic<int32_t> fBlockFrames{kDefaultBlockFrames};
    std::atomic<bool> fBlockSizeChanged{false};
    std::atomic<int64_t> fOutputPosition{0};   // frames handed to the device
    std::atomic<int64_t> fRenderedPosition{0}; // start of the last block rendered
    std::atomic<int32_t> fUnderrunCount{0};
    std::atomic<int64_t> fMissingFrames{0};
    std::atomic<int32_t> fPeakFill{0};
    std::atomic<int32_t> fDropCounter{0};
    std::atomic<int32_t> fDroppedBlocks{0};

    AudioRingBuffer fRing{kRingFrames, kRingMaximumFrames, kFrameBytes};
    LiveAudioInput fInput;
    // The capture stream's thread (reset before it starts).
    CaptureClockAligner fCaptureAligner;
    ZeroedArray<float> fCaptureFloats; // LiveAudioInput::kMaxBlockFrames
    std::unique_ptr<LiveAudioNotes> fInputNotes;
    // The offline requests made and awaited since BeginOfflineRender, and the render passes counted then:
    // offline, every pass is a request's (the callbacks wake nothing), so request n is done once the passes
    // reach that count plus n + 1. The file's thread.
    int64_t fOfflineRequested = 0;
    int64_t fOfflineAwaited = 0;
    std::atomic<int64_t> fOfflinePassBase{0};
    // When each outstanding request was made (steady clock, ns), and how long the last block awaited with no
    // further request behind it took from its request until it was seen in the ring (0: none yet).
    std::array<int64_t, kOfflineAhead> fOfflineRequestNanos{};
    int64_t fOfflineBlockNanos = 0;
    // The offline pass check and its answers, by request (the render thread writes an answer before its pass
    // counts; the file's thread reads it after). The check is set under its lock, which the render thread
    // holds while it asks: a render that gave up waiting for a pass may end while that pass still runs.
    std::mutex fOfflineCheckLock;
    std::function<bool()> fOfflinePassCheck;
    static constexpr int32_t kOfflineCheckSlots = 8;
    std::array<std::atomic<bool>, kOfflineCheckSlots> fOfflineChecks{};
    // The wakes the render thread has not taken yet, one pass each. The semaphore is released only for a
    // wake that finds the thread parked on it; the count and the flag are sequentially consistent on both
    // sides, so that either the thread sees the wake counted before it sleeps or the wake sees it parked.
    // A release whose wake the thread took before sleeping only makes it look at the count once more.
    std::atomic<int64_t> fPendingWakes{0};
    std::atomic<bool> fRenderParked{false};
    // The steady clock (nanoseconds) at the last device callback's wake.
    std::atomic<int64_t> fLastWakeNanos{0};
    // The last callback: when its buffer began (the monotonic clock, µs; -1 before any), how many frames it
    // read and where, written by the callback and read by the render thread around a sequence count (odd
    // while written).
    std::atomic<uint32_t> fCycleSequence{0};
    std::atomic<int64_t> fCycleMicros{-1};
    std::atomic<int32_t> fCycleFrames{0};
    std::atomic<int64_t> fCyclePosition{0}; // the output position of its block
    // Where the next callback's buffer should begin when the driver stamps its buffers (the monotonic
    // clock, µs; -1 unknown); one that begins later found periods gone by without us. Callback thread.
    int64_t fNextCycleMicros = -1;
    // The callback under way: what BeginCallback found for the output's log of gaps, and where its buffer
    // lies on the device's clock (µs). Callback thread.
    output_gap fCallbackGap{};
    int64_t fCallbackMicros = -1;
    // A block the render thread skipped to, catching up with a device it fell too far behind: how far that
    // moved the song on (frames, 0: none waiting) and where it begins in the ring (the ring's WrittenFrames
    // then). The callback that plays it logs the skip and takes it off.
    std::atomic<int64_t> fSkipFrames{0};
    std::atomic<int64_t> fSkipAtFrame{0};
    // The same on the driver's count of the device's frames, when it gives one. Callback thread.
    int64_t fNextCycleFrame = -1;
    PSemaphore fRenderSemaphore{0};
    std::atomic<bool> fThreadStop{false};
    std::atomic<int64_t> fRenderPasses{0};
    std::atomic<bool> fRenderBusy{false};
    // Released after a pass while a thread waits for one (WaitForRenderPass): stale releases only make the
    // waiter look at the pass count once more.
    PSemaphore fPassSemaphore{0};
    std::atomic<int32_t> fPassWaiters{0};
    // The render thread runs just below the thread of the device callbacks that wake it (a JACK client's
    // thread runs five below its server): above it, each block's render would hold up the callback's cycle
    // on a shared core. A callback thread's priority is learnt at its first call; the render
    // thread takes the wanted priority at its next pass. Callbacks from outside the real-time classes leave
    // kRenderThreadFifoPriority.
    std::atomic<int32_t> fWantedRenderPriority{kRenderThreadFifoPriority};
    std::atomic<int32_t> fRenderPriority{0};
    std::atomic<bool> fOffline{false};
    std::atomic<int32_t> fCallbacksInFlight{0};
    std::unique_ptr<PThread> fRenderThread;

    // Render thread.
    bool fSpinAllowed = false; // more than one processor: a thread that looks for its wake holds up no other
    int64_t fSeenWakeNanos = 0;
    int64_t fWakeIntervalNanos = 0; // 0: not known yet
    int32_t fIntervalMisses = 0;
    BlockSource fBlockSource;
    MIDISink fMIDISink;
    std::function<void()> fBlockChoiceHook;
    std::function<void()> fCallbackHook;
    // Sized for the largest block (fMix interleaved stereo); a device's blocks use only their start.
    ZeroedArray<float> fLeft;
    ZeroedArray<float> fRight;
    ZeroedArray<float> fMix;
    std::vector<MIDIOutputEvent> fEvents;
};

// The two device callbacks, of the shapes the back-ends call; both go to the process-wide engine and do
// nothing without one.
void ASIODeviceCallback(float** inputs, float** outputs, int inputCount, int outputCount, int frames);
void StreamFillCallback(int16_t* interleavedStereo, int frames, int64_t bufferMicros = -1);
