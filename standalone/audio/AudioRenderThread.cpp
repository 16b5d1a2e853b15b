#include "framework/RealTimeScope.h"
#include "platform/os/RealTimeScheduling.h"
#include "platform/os/SystemTime.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/AudioDeviceEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <pthread.h>
#include <thread>
#include <vector>

uint32_t AudioDeviceEngine::RenderThreadEntry(void* engine)
{
    static_cast<AudioDeviceEngine*>(engine)->RenderThreadBody();
    return 0;
}

void AudioDeviceEngine::RenderThreadBody()
{
    // Without the privilege the thread stays at the nice level its record gave it.
    int32_t applied = -1;
    while (!fThreadStop.load(std::memory_order_acquire))
    {
        if (const int32_t wanted = fWantedRenderPriority.load(std::memory_order_acquire); wanted != applied)
        {
            applied = wanted;
            fRenderPriority.store(vq::os::TryRealTimeScheduling(wanted) ? wanted : 0,
                                  std::memory_order_release);
        }
        AwaitRenderWake();
        if (fThreadStop.load(std::memory_order_acquire)) break;
        fRenderBusy.store(true);
        RenderNextBlock();
        if (fOffline.load(std::memory_order_acquire))
            AnswerOfflineCheck(fRenderPasses.load() - fOfflinePassBase.load(std::memory_order_relaxed));
        fRenderBusy.store(false);
        fRenderPasses.fetch_add(1);
        if (fPassWaiters.load() > 0) fPassSemaphore.Release();
    }
}

namespace
{
int64_t SteadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One step of a busy wait: tells the processor that this thread only polls.
inline void RelaxProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
} // namespace

void AudioDeviceEngine::WakeRenderThread()
{
    fLastWakeNanos.store(SteadyNanos(), std::memory_order_relaxed);
    fPendingWakes.fetch_add(1);
    if (fRenderParked.load()) fRenderSemaphore.Release();
}

bool AudioDeviceEngine::TakeRenderWake()
{
    int64_t pending = fPendingWakes.load();
    while (pending > 0)
        if (fPendingWakes.compare_exchange_weak(pending, pending - 1)) return true;
    return false;
}

bool AudioDeviceEngine::ParkRenderThread(int64_t untilNanos)
{
    for (;;)
    {
        fRenderParked.store(true);
        if (TakeRenderWake() || fThreadStop.load())
        {
            fRenderParked.store(false);
            return !fThreadStop.load();
        }
        bool released = true;
        if (untilNanos == 0)
            fRenderSemaphore.Acquire();
        else
            released = fRenderSemaphore.AcquireFor((untilNanos - SteadyNanos()) / 1000);
        fRenderParked.store(false);
        if (TakeRenderWake()) return true;
        if (!released || fThreadStop.load()) return false;
        // A release for a wake taken before the thread slept: sleep again.
    }
}

void AudioDeviceEngine::LearnWakeInterval()
{
    const int64_t wake = fLastWakeNanos.load(std::memory_order_relaxed);
    if (wake == fSeenWakeNanos) return;
    const int64_t interval = fSeenWakeNanos == 0 ? 0 : wake - fSeenWakeNanos;
    fSeenWakeNanos = wake;
    // Several periods filled in one wake leave almost no time between them; a stall leaves a long one.
    if (interval < 50'000 || interval > 100'000'000) return;
    if (fWakeIntervalNanos == 0 || ++fIntervalMisses >= 4)
    {
        fWakeIntervalNanos = interval;
        fIntervalMisses = 0;
    }
    else if (interval > fWakeIntervalNanos * 3 / 4 && interval < fWakeIntervalNanos * 5 / 4)
    {
        fWakeIntervalNanos += (interval - fWakeIntervalNanos) / 8;
        fIntervalMisses = 0;
    }
}

void AudioDeviceEngine::AwaitRenderWake()
{
    if (TakeRenderWake())
    {
        if (!fOffline.load(std::memory_order_acquire)) LearnWakeInterval();
        return;
    }
    // Offline, the next block is asked for as soon as the file's thread has seen the last one, a few
    // microseconds later: a short spin takes that wake without the delay of being woken.
    if (fOffline.load(std::memory_order_acquire))
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::microseconds(kOfflineSpinMicros);
        do
            if (TakeRenderWake()) return;
        while (std::chrono::steady_clock::now() < limit);
        ParkRenderThread(0);
        return;
    }
    // A device's callbacks come at a steady interval: the thread sleeps until just before the next is due,
    // then looks for it, so that the callback need not wake a sleeping thread. A callback that comes early
    // finds the thread parked and wakes it as before; one that does not come (the device stopped) leaves the
    // thread parked after one look.
    if (fSpinAllowed && fWakeIntervalNanos > 0 && fSeenWakeNanos > 0)
    {
        const int64_t margin = std::clamp<int64_t>(fWakeIntervalNanos / 10, kWakeSpinMinMicros * 1000LL,
                                                   kWakeSpinMaxMicros * 1000LL);
        const int64_t due = fSeenWakeNanos + fWakeIntervalNanos;
        const int64_t spinUntil = due + margin;
        bool woken = false;
        if (SteadyNanos() < due - margin) woken = ParkRenderThread(due - margin);
        if (fThreadStop.load()) return;
        while (!woken && SteadyNanos() < spinUntil)
        {
            woken = TakeRenderWake();
            RelaxProcessor();
        }
        if (woken)
        {
            LearnWakeInterval();
            return;
        }
    }
    if (ParkRenderThread(0) && !fOffline.load(std::memory_order_acquire)) LearnWakeInterval();
}

bool AudioDeviceEngine::WaitForRenderPasses(int64_t passes, int64_t limitMicros)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::microseconds(limitMicros);
    // The pass count and the waiter count are sequentially consistent on both sides: either this thread
    // sees the pass counted, or the render thread sees the waiter and releases the semaphore.
    fPassWaiters.fetch_add(1);
    bool done = true;
    while (fRenderPasses.load() < passes)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(limit - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (!fPassSemaphore.AcquireFor(left.count()) && fRenderPasses.load() < passes))
        {
            done = false;
            break;
        }
    }
    fPassWaiters.fetch_sub(1);
    return done;
}

void AudioDeviceEngine::PrimeRing()
{
    // Each callback reads the block rendered after the one before it, so the first callback of a device
    // would find the ring empty. And the first blocks after a start are the slowest the thread renders
    // (the synthesiser and the hub touch their memory for the first time), easily longer than a period:
    // rendered now, with no deadline, the block that callback reads is there in time, and the later
    // blocks keep the one-block lead they always had, no more latency and no earlier onset. A ring that
    // still holds frames of the previous run already leads; a second block there would repeat audio, as
    // would one more pass while callbacks still run.
    if (fRenderThread == nullptr || !IsASIOStopping() || BlockFrames() <= 0 || fRing.GetFill() > 0) return;
    const int64_t passes = fRenderPasses.load(std::memory_order_acquire);
    WakeRenderThread();
    WaitForRenderPasses(passes + 1, kPrimeWaitMillis * 1000LL);
}

bool AudioDeviceEngine::BeginOfflineRender()
{
    SetSuspended(true);
    // A callback that read the flag before it was set may still be copying from the ring or waking the
    // render thread; both are short, and none starts after this (the flag and the counter are sequentially
    // consistent on both sides).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOfflineWaitMillis);
    // Without a render thread nobody takes the wakes the callbacks left: only the callbacks count then.
    const auto renderPending = [this]
    { return fRenderThread != nullptr && (fPendingWakes.load() > 0 || fRenderBusy.load()); };
    while (fCallbacksInFlight.load() > 0 || renderPending())
    {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // What the device would have played next is not part of the file.
    DiscardRing();
    // Blocks of the offline size from the device's position on: one block ahead, as the thread would have
    // rendered next, so that the lag rule sees no gap.
    fRenderedPosition.store(OutputPosition(), std::memory_order_release);
    fOfflineBlockNanos = 0;
    fOfflineRequested = 0;
    fOfflineAwaited = 0;
    fOfflinePassBase.store(fRenderPasses.load(), std::memory_order_relaxed);
    fOffline.store(true);
    return true;
}

bool AudioDeviceEngine::RenderOfflineBlock()
{
    RequestOfflineBlock();
    return AwaitOfflineBlock();
}

void AudioDeviceEngine::RequestOfflineBlock()
{
    fOutputPosition.fetch_add(kOfflineBlockFrames, std::memory_order_acq_rel);
    const int64_t request = fOfflineRequested++;
    if (fRenderThread == nullptr)
    {
        RenderNextBlock();
        AnswerOfflineCheck(request);
        return;
    }
    fOfflineRequestNanos[static_cast<size_t>(request % kOfflineAhead)] = SteadyNanos();
    WakeRenderThread();
}

void AudioDeviceEngine::SetOfflinePassCheck(std::function<bool()> check)
{
    std::lock_guard hold(fOfflineCheckLock);
    fOfflinePassCheck = std::move(check);
}

void AudioDeviceEngine::AnswerOfflineCheck(int64_t request)
{
    std::lock_guard hold(fOfflineCheckLock);
    const bool answer = !fOfflinePassCheck || fOfflinePassCheck();
    fOfflineChecks[static_cast<size_t>(request % kOfflineCheckSlots)].store(answer,
                                                                            std::memory_order_relaxed);
}

bool AudioDeviceEngine::AwaitOfflineBlock(bool* checked)
{
    if (fOfflineAwaited >= fOfflineRequested) return fRenderThread == nullptr;
    const int64_t request = fOfflineAwaited;
    const auto answer = [this, request, checked]
    {
        ++fOfflineAwaited;
        if (checked != nullptr)
            *checked = fOfflineChecks[static_cast<size_t>(request % kOfflineCheckSlots)].load(
                std::memory_order_relaxed);
        return true;
    };
    if (fRenderThread == nullptr) return answer();
    const int64_t passes = fOfflinePassBase.load(std::memory_order_relaxed) + request + 1;
    const int64_t requested = fOfflineRequestNanos[static_cast<size_t>(request % kOfflineAhead)];
    // With a further block asked for, the render thread goes on to it without this thread: a late wake here
    // holds nothing up, so it sleeps until the block is there. Alone, the render thread waits for this
    // thread's next request, and a sleeping thread is woken late on a busy or virtual machine (tens of
    // microseconds, every block). A block takes about as long as the one before it: this thread sleeps until
    // a little before the block is due and looks for it from then on, for as long again after; a block that
    // comes earlier wakes it as before, one that comes later is slept for.
    const bool alone = fOfflineRequested == request + 1;
    const auto passed = [this, passes] { return fRenderPasses.load() >= passes; };
    bool done = passed();
    if (!done && alone && fSpinAllowed && fOfflineBlockNanos > 0)
    {
        const int64_t margin = std::clamp<int64_t>(fOfflineBlockNanos / 16, kOfflineLookMinMicros * 1000LL,
                                                   kOfflineLookMaxMicros * 1000LL);
        const int64_t due = requested + fOfflineBlockNanos;
        const int64_t sleep = (due - margin - SteadyNanos()) / 1000;
        if (sleep > 0) done = WaitForRenderPasses(passes, sleep);
        while (!done && !(done = passed()) && SteadyNanos() < due + margin)
            RelaxProcessor();
    }
    if (!done) done = WaitForRenderPasses(passes, kOfflineWaitMillis * 1000LL);
    if (!done) return false;
    if (alone) fOfflineBlockNanos = SteadyNanos() - requested;
    return answer();
}

void AudioDeviceEngine::EndOfflineRender()
{
    SetOfflinePassCheck(nullptr);
    fOffline.store(false);
    fRenderedPosition.store(OutputPosition(), std::memory_order_release);
    DiscardRing();
    SetSuspended(false);
}

void AudioDeviceEngine::DiscardRing()
{
    std::vector<uint8_t> scratch(static_cast<size_t>(4096) * kFrameBytes);
    int32_t read = 0;
    do
        fRing.Read(scratch.data(), 4096, &read);
    while (read > 0);
}

void AudioDeviceEngine::RenderNextBlock()
{
    const int32_t block = fOffline.load() ? kOfflineBlockFrames : BlockFrames();
    if (block <= 0) return;
    // The fill before the device's position: a callback moves the position on before it takes its block
    // from the ring, so a fill that no longer holds the block last rendered comes with a position past it.
    // Read the other way round, a callback between the two reads could empty the ring after the position
    // said the device still stood at that block, and the pass would render the block (and send its notes)
    // a second time.
    const int32_t fill = fRing.GetFill();
    if (fBlockChoiceHook) fBlockChoiceHook();
    const int64_t rendered = RenderedPosition();
    const int64_t start = ChooseBlockStart(rendered, OutputPosition(), block);
    // Wakes left over from a stall (the semaphore counted every callback meanwhile) find the device where
    // the pass before them left it: the block there is in the ring already. Rendered again and again, it
    // would fill the ring with copies of one moment of the song, and the latency shedding would then throw
    // blocks of the song away for seconds.
    if (start == rendered && fill >= block) return;
    // Too far behind to catch up, the thread goes on from the device's position: the song skips what it
    // would have played since its last block, in no time of the device's clock, where this block is heard.
    if (const int64_t skip = start - (rendered + block); skip > 0 && !fOffline.load())
    {
        if (fSkipFrames.load(std::memory_order_acquire) == 0)
            fSkipAtFrame.store(fRing.WrittenFrames(), std::memory_order_relaxed);
        fSkipFrames.fetch_add(skip, std::memory_order_release);
    }
    fRenderedPosition.store(start, std::memory_order_release);
    PublishLiveClock(block);
    RenderAudio(start, block);
}

void AudioDeviceEngine::PublishLiveClock(int32_t block)
{
    RTSongRendererHandler* hub = fBlockSource ? nullptr : fRenderer.Hub();
    SF2Roster* synth = hub != nullptr ? hub->Synth() : nullptr;
    if (synth == nullptr) return;
    // A file's blocks are not heard as they are rendered: live input plays at once meanwhile, and the
    // synthesiser waits for its helpers however long they take.
    const bool offline = fOffline.load(std::memory_order_acquire);
    synth->SetRenderingOffline(offline);
    if (offline)
    {
        synth->LiveClock().Clear();
        return;
    }
    int64_t micros = -1;
    int32_t frames = 0;
    for (;;)
    {
        const uint32_t before = fCycleSequence.load(std::memory_order_acquire);
        micros = fCycleMicros.load(std::memory_order_relaxed);
        frames = fCycleFrames.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && fCycleSequence.load(std::memory_order_relaxed) == before) break;
    }
    if (micros < 0) return;
    // The block's first frame is heard once the device has played the buffer it read at micros and what
    // the ring holds ahead of the block. Input is heard a period after it arrived, and what the output keeps
    // ahead of the device on top: a period's input reaches us during that period, after the block rendered
    // for it may have gone, so it plays in the next one, at its frame there.
    const int32_t ahead = frames + fRing.GetFill();
    synth->LiveClock().Publish(micros, synth->Frame() - ahead, SampleRate(), block + ahead);
}

int64_t AudioDeviceEngine::ArrivalMicrosAt(int64_t position) const
{
    if (fOffline.load(std::memory_order_acquire)) return -1;
    int64_t micros = -1;
    int64_t at = 0;
    for (;;)
    {
        const uint32_t before = fCycleSequence.load(std::memory_order_acquire);
        micros = fCycleMicros.load(std::memory_order_relaxed);
        at = fCyclePosition.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && fCycleSequence.load(std::memory_order_relaxed) == before) break;
    }
    const int32_t rate = SampleRate();
    if (micros < 0 || rate <= 0) return -1;
    return micros + static_cast<int64_t>(std::llround(static_cast<double>(position - at) * 1e6 / rate));
}

void AudioDeviceEngine::SetBlockSource(BlockSource source)
{
    fBlockSource = std::move(source);
}

void AudioDeviceEngine::SetMIDISink(MIDISink sink)
{
    fMIDISink = std::move(sink);
}

void AudioDeviceEngine::RenderAudio(int64_t position, int32_t frames)
{
    const RealTimeScope realTime;
    for (int32_t done = 0; done < frames;)
    {
        const int32_t piece = std::min(kMaxBlockFrames, frames - done);
        const int64_t at = position + done;
        float* mix = fMix.get();
        if (fBlockSource)
            fBlockSource(at, piece, mix);
        else if (RTSongRendererHandler* hub = fRenderer.Hub())
        {
            // The hub's clock is the start of the block it renders: previews and live messages scheduled at
            // "now" sound in the next block written to the ring.
            fRenderer.Values().outputPosition.store(at, std::memory_order_release);
            int32_t count = 0;
            hub->RenderMIDI(false, at, 0, piece, &count, fEvents.data(),
                            static_cast<int32_t>(fEvents.size()));
            if (fMIDISink && count > 0) fMIDISink(fEvents.data(), count, at, piece);
            hub->RenderAudio(false, piece, fLeft.get(), fRight.get());
            for (int32_t i = 0; i < piece; ++i)
            {
                mix[2 * i] = fLeft[static_cast<size_t>(i)];
                mix[2 * i + 1] = fRight[static_cast<size_t>(i)];
            }
            // The audio preview is the hub's audio callback: mixed before the master gain and the clip.
        }
        else
            std::fill(mix, mix + static_cast<size_t>(piece) * 2, 0.0f);
        // A ring at its maximum refuses the block: the device plays what is still there.
        fRing.Write(mix, piece);
        done += piece;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Device callbacks

void AudioDeviceEngine::LearnCallbackPriority()
{
    // Once per thread and engine: a thread's handle may be reused by the next one, its own storage is not.
    thread_local const AudioDeviceEngine* learnedFor = nullptr;
    if (learnedFor == this) return;
    learnedFor = this;
    const int callback = vq::os::CurrentRealTimePriority();
    fWantedRenderPriority.store(callback > 0 ? std::clamp(callback - 1, 1, kRenderThreadFifoPriority)
                                             : kRenderThreadFifoPriority,
                                std::memory_order_release);
}

bool AudioDeviceEngine::BeginCallback(int32_t frames, int32_t lowerBlocks, int64_t bufferMicros,
                                      int64_t bufferFrame)
{
    LearnCallbackPriority();
    const uint32_t sequence = fCycleSequence.load(std::memory_order_relaxed);
    fCycleSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    fCycleMicros.store(bufferMicros >= 0 ? bufferMicros : vq::os::MonotonicMicros(),
                       std::memory_order_relaxed);
    fCycleFrames.store(frames, std::memory_order_relaxed);
    fCyclePosition.store(fOutputPosition.load(std::memory_order_relaxed), std::memory_order_relaxed);
    fCycleSequence.store(sequence + 2, std::memory_order_release);
    // A buffer the driver stamps half a period or more later than the last one's end came after periods of
    // the device's clock that were never asked of us: the song did not move on through them. One it cannot
    // stamp (an ALSA device not yet started again after an underrun) is taken to follow the last.
    const int32_t rate = SampleRate();
    output_gap gap{-1, -1, 0};
    // Where this buffer lies on the device's clock: its stamp, or where the last stamped one puts it.
    int64_t at = bufferMicros;
    if (rate > 0)
    {
        const int64_t periodMicros = int64_t{frames} * 1'000'000 / rate;
        if (bufferMicros >= 0)
        {
            // A driver that counts the device's frames tells how many went by exactly: JACK's times of its
            // periods are estimates, made afresh after an xrun, and the first after it can be periods off.
            if (bufferFrame >= 0 && fNextCycleFrame >= 0)
            {
                if (const int64_t missed = bufferFrame - fNextCycleFrame; missed > frames / 2)
                    gap = {bufferMicros - missed * 1'000'000 / rate, bufferMicros, 0};
            }
            else if (fNextCycleMicros >= 0 && bufferMicros - fNextCycleMicros > periodMicros / 2)
                gap = {fNextCycleMicros, bufferMicros, 0};
            fNextCycleMicros = bufferMicros + periodMicros;
        }
        else if (fNextCycleMicros >= 0)
        {
            at = fNextCycleMicros;
            fNextCycleMicros += periodMicros;
        }
    }
    fNextCycleFrame = bufferMicros >= 0 && bufferFrame >= 0 ? bufferFrame + frames : -1;
    // What waits in the ring when the device asks: read after the wake, the fill could already hold the
    // block this wake renders, on another core, and a ring that only keeps its usual lead would be counted
    // as filling up until a block of the song is thrown away (a beat 20 ms early on a 960-frame stream).
    const int32_t fill = fRing.GetFill();
    fOutputPosition.fetch_add(frames, std::memory_order_acq_rel);
    if (fill > fPeakFill.load(std::memory_order_relaxed)) fPeakFill.store(fill, std::memory_order_relaxed);
    // Latency shedding: a ring that stays full keeps adding delay. Ten or more blocks waiting lose one block
    // in three, from the lower threshold up one in twenty-one.
    int32_t limit = 0;
    if (fill >= 10 * frames)
        limit = 2;
    else if (fill >= lowerBlocks * frames)
        limit = 20;
    bool shed = false;
    if (limit > 0)
    {
        const int32_t count = fDropCounter.load(std::memory_order_relaxed) + 1;
        shed = count > limit;
        fDropCounter.store(shed ? 0 : count, std::memory_order_relaxed);
        if (shed) fDroppedBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    // The dropped block's song is never heard: from this buffer on the song is that much further on than
    // the device's clock says, which a recording counts as it places what was played after it.
    if (shed && rate > 0) gap.aheadMicros = int64_t{frames} * 1'000'000 / rate;
    // Logged once the reads have shown what else the buffer holds (EndCallback).
    fCallbackGap = gap;
    fCallbackMicros = at;
    return shed;
}

void AudioDeviceEngine::EndCallback(int32_t frames, int32_t read)
{
    CountShortfall(frames, read);
    const int32_t rate = SampleRate();
    output_gap gap = fCallbackGap;
    if (rate <= 0) return;
    int64_t at = fCallbackMicros;
    const auto micros = [rate](int64_t count) { return count * 1'000'000 / rate; };
    // A skip of the render thread whose block this buffer reads (or the shed took, or a discard before)
    // moves the song on at the buffer's start, as a shed block does.
    if (const int64_t skip = fSkipFrames.load(std::memory_order_acquire);
        skip != 0 && fSkipAtFrame.load(std::memory_order_relaxed) < fRing.ReadFrames())
    {
        fSkipFrames.fetch_sub(skip, std::memory_order_relaxed);
        gap.aheadMicros += micros(skip);
    }
    // The silence a short ring leaves at the buffer's end: the device's clock goes on through it, the song
    // does not (the render thread goes on from where it stood).
    const bool quiet = read < frames;
    if (gap.toMicros < 0 && gap.aheadMicros == 0 && !quiet) return;
    if (at < 0) at = vq::os::MonotonicMicros();
    if (gap.toMicros < 0)
    {
        gap.fromMicros = at;
        gap.toMicros = at;
    }
    if (quiet)
    {
        gap.quietFromMicros = at + micros(read);
        gap.quietToMicros = at + micros(frames);
    }
    fRenderer.Values().gaps.Add(gap);
}

void AudioDeviceEngine::CountShortfall(int32_t frames, int32_t framesRead)
{
    if (framesRead >= frames) return;
    fUnderrunCount.fetch_add(1, std::memory_order_relaxed);
    fMissingFrames.fetch_add(frames - framesRead, std::memory_order_relaxed);
}

namespace
{
// Counts a device callback as under way for its whole body (BeginOfflineRender waits for none).
class CallbackInFlight
{
public:
    explicit CallbackInFlight(std::atomic<int32_t>& count) : fCount(count) { fCount.fetch_add(1); }
    ~CallbackInFlight() { fCount.fetch_sub(1); }
    CallbackInFlight(const CallbackInFlight&) = delete;
    CallbackInFlight& operator=(const CallbackInFlight&) = delete;

private:
    std::atomic<int32_t>& fCount;
};
} // namespace

void AudioDeviceEngine::FillFloatStereo(float* left, float* right, int32_t frames, const float* input,
                                        int64_t bufferMicros, int64_t bufferFrame)
{
    const CallbackInFlight inFlight(fCallbacksInFlight);
    if (fCallbackHook) fCallbackHook();
    if (fASIOStopping.load(std::memory_order_acquire) || frames <= 0 || left == nullptr || right == nullptr)
        return;
    if (IsSuspended())
    {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    // The input sounded while this output block plays: it takes the block's position, before the
    // callback moves the clock on.
    if (input != nullptr) fInput.Push(input, frames, OutputPosition());
    int32_t read = 0;
    if (BeginCallback(frames, 5, bufferMicros, bufferFrame))
        fRing.ReadFloatStereo(left, right, frames, &read);
    fRing.ReadFloatStereo(left, right, frames, &read);
    WakeRenderThread();
    std::fill(left + read, left + frames, 0.0f);
    std::fill(right + read, right + frames, 0.0f);
    EndCallback(frames, read);
}

void AudioDeviceEngine::FillInt16Stereo(int16_t* interleaved, int32_t frames, int64_t bufferMicros)
{
    const CallbackInFlight inFlight(fCallbacksInFlight);
    if (fCallbackHook) fCallbackHook();
    if (frames <= 0 || interleaved == nullptr) return;
    if (frames != BlockFrames())
    {
        fBlockFrames.store(frames, std::memory_order_release);
        fBlockSizeChanged.store(true, std::memory_order_release);
    }
    if (IsSuspended())
    {
        std::fill(interleaved, interleaved + static_cast<size_t>(frames) * 2, int16_t{0});
        return;
    }
    int32_t read = 0;
    if (BeginCallback(frames, 3, bufferMicros)) fRing.ReadInt16Stereo(interleaved, frames, &read);
    fRing.ReadInt16Stereo(interleaved, frames, &read);
    WakeRenderThread();
    std::fill(interleaved + static_cast<size_t>(read) * 2, interleaved + static_cast<size_t>(frames) * 2,
              int16_t{0});
    EndCallback(frames, read);
}

void ASIODeviceCallback(float** inputs, float** outputs, int inputCount, int outputCount, int frames)
{
    if (outputs == nullptr || outputCount < 2) return;
    const float* input = inputs != nullptr && inputCount > 0 ? inputs[0] : nullptr;
    if (AudioDeviceEngine* engine = AudioDeviceEngine::Get())
        engine->FillFloatStereo(outputs[0], outputs[1], frames, input, ASIOBufferStartMicros(),
                                ASIOBufferStartFrame());
}

void StreamFillCallback(int16_t* interleavedStereo, int frames, int64_t bufferMicros)
{
    if (AudioDeviceEngine* engine = AudioDeviceEngine::Get())
        engine->FillInt16Stereo(interleavedStereo, frames, bufferMicros);
}
