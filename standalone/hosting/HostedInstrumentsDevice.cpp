#include "standalone/hosting/HostedInstruments.h"

#include "framework/PApplication.h"
#include "standalone/hosting/AppThreadJobQueue.h"
#include "standalone/hosting/HostedInstrumentEntry.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST3Plugin.h"

#include "platform/os/OsThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

void HostedInstruments::SuspendAll()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if ((entry->id & kEffectBit) != 0) continue;
        if (entry->plugin != nullptr) entry->plugin->Suspend();
        if (entry->vst2 != nullptr) entry->vst2->Suspend();
    }
}

void HostedInstruments::ResumeAll(int32_t sampleRate, int32_t blockFrames)
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if ((entry->id & kEffectBit) != 0)
        {
            SetUpEffect(*entry, sampleRate, blockFrames);
            continue;
        }
        if (entry->plugin != nullptr)
        {
            entry->plugin->SetUpProcessing(sampleRate, blockFrames);
            entry->plugin->Resume();
        }
        if (entry->vst2 != nullptr)
        {
            entry->vst2->SetUpProcessing(sampleRate, blockFrames);
            entry->vst2->Resume();
        }
    }
}

namespace
{
// A switch waits for the main thread's set-up as long as that thread is busy. It stops waiting when the
// main thread has sat in a wait of its own this long without getting to the set-up (it may be waiting for
// the switching thread), or when the set-up, once begun, has taken this long (a plug-in that hangs in it).
constexpr auto kMainThreadWaitingLimit = std::chrono::milliseconds(1000);
constexpr auto kSetUpHangLimit = std::chrono::milliseconds(2000);
constexpr auto kSetUpPoll = std::chrono::milliseconds(1);

// The job on the main thread (at once when the caller is that thread), or on the caller's thread when no
// application runs: there is no main thread then. False when the main thread's queue refused it.
bool RunOnMainThread(std::function<void()> job)
{
    if (PApplication::Current() == nullptr)
    {
        job();
        return true;
    }
    return AppThreadJobQueue::Run(std::move(job), true);
}

// What the switching thread learns of its set-up job: when it began, and whether it is gone (ran, or was
// dropped unrun because the main thread's queue stopped).
struct set_up_progress
{
    std::mutex lock;
    std::condition_variable changed;
    bool begun = false;
    bool gone = false;
};

// Held by the job alone: its end, run or dropped, tells the waiter.
struct set_up_release
{
    std::shared_ptr<set_up_progress> progress;
    ~set_up_release()
    {
        {
            std::lock_guard hold(progress->lock);
            progress->gone = true;
        }
        progress->changed.notify_all();
    }
};
} // namespace

void HostedInstruments::RestForDeviceSwitch()
{
    // Silent before anything else: the next device may pull blocks of another size before the main thread
    // has set the instruments up for it.
    const uint64_t number = fLastSwitch.fetch_add(1, std::memory_order_acq_rel) + 1;
    RunOnMainThread(
        [this, number]
        {
            SuspendAll();
            // Suspended instruments are not rendered: unless a set-up is on its way, the rest has done its
            // part, and an instrument loaded from now on plays (a file rendered while no device is open).
            if (fLastSwitch.load(std::memory_order_acquire) == number)
                fSetUpSwitch.store(number, std::memory_order_release);
        });
}

void HostedInstruments::SetUpForDevice(int32_t sampleRate, int32_t blockFrames)
{
    const uint64_t number = fLastSwitch.fetch_add(1, std::memory_order_acq_rel) + 1;
    auto setUp = [this, number, sampleRate, blockFrames]
    {
        // A later switch rests them again and brings its own set-up.
        if (fLastSwitch.load(std::memory_order_acquire) != number) return;
        ResumeAll(sampleRate, blockFrames);
        fSetUpSwitch.store(number, std::memory_order_release);
    };
    PApplication* application = PApplication::Current();
    if (application == nullptr || application->IsMainThread())
    {
        setUp();
        return;
    }

    auto progress = std::make_shared<set_up_progress>();
    {
        auto release = std::make_shared<set_up_release>();
        release->progress = progress;
        MainThreadJob job;
        // A waited job: a queue that stops drops it, and its release lets this thread go on.
        job.waited = true;
        job.call = [release, progress, setUp]
        {
            {
                std::lock_guard hold(progress->lock);
                progress->begun = true;
            }
            progress->changed.notify_all();
            setUp();
        };
        release.reset();
        if (application->Jobs().Append(std::move(job)) != 0) return;
    }

    // The device starts once the instruments are set up for it: a busy main thread delays the start rather
    // than leaving them silent in its first blocks.
    const uint32_t mainThread = application->MainThreadId();
    auto waitingSince = std::chrono::steady_clock::time_point{};
    std::unique_lock hold(progress->lock);
    while (!progress->gone && fLastSwitch.load(std::memory_order_acquire) == number)
    {
        if (progress->begun)
        {
            if (!progress->changed.wait_for(hold, kSetUpHangLimit, [&] { return progress->gone; }))
                std::fprintf(stderr,
                             "A hosted plug-in has not finished setting up for the new audio device after %d "
                             "ms: the device starts without it, and it plays once its set-up ends\n",
                             static_cast<int>(kSetUpHangLimit.count()));
            return;
        }
        progress->changed.wait_for(hold, kSetUpPoll);
        if (progress->begun || progress->gone) continue;
        const auto now = std::chrono::steady_clock::now();
        if (!vq::os::OsThread::IsWaiting(mainThread))
            waitingSince = {};
        else if (waitingSince == std::chrono::steady_clock::time_point{})
            waitingSince = now;
        else if (now - waitingSince >= kMainThreadWaitingLimit)
        {
            std::fprintf(
                stderr,
                "The main thread has waited %d ms without setting the hosted plug-ins up for the new "
                "audio device: the device starts, and they play once the main thread has set them "
                "up\n",
                static_cast<int>(kMainThreadWaitingLimit.count()));
            return;
        }
    }
}

void HostedInstruments::SetUpEffect(Entry& entry, int32_t sampleRate, int32_t blockFrames)
{
    // Effects are not suspended with the instruments: they run inside the chains, which stop with the device.
    // One whose rate or block size differs is stopped only for its set-up, and runs again only if it ran.
    auto differs = [sampleRate, blockFrames](float rate, int32_t frames)
    {
        return (sampleRate > 0 && static_cast<float>(sampleRate) != rate) ||
               (blockFrames > 0 && blockFrames != frames);
    };
    if (VST3Plugin* plugin = entry.plugin;
        plugin != nullptr && differs(plugin->SampleRate(), plugin->BlockSize()))
    {
        const bool running = plugin->IsRunning();
        if (running) plugin->Suspend();
        plugin->SetUpProcessing(sampleRate, blockFrames);
        if (running) plugin->Resume();
    }
    if (VST2Plugin* vst2 = entry.vst2; vst2 != nullptr && differs(vst2->SampleRate(), vst2->BlockSize()))
    {
        const bool active = vst2->IsActive();
        if (active) vst2->Suspend();
        vst2->SetUpProcessing(sampleRate, blockFrames);
        if (active) vst2->Resume();
    }
}

void HostedInstruments::DecayMeters()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if (entry->plugin != nullptr)
            entry->plugin->SetPeaks(entry->plugin->LeftPeak() * 0.8f, entry->plugin->RightPeak() * 0.8f);
        if (entry->vst2 != nullptr)
            entry->vst2->SetPeaks(entry->vst2->LeftPeak() * 0.8f, entry->vst2->RightPeak() * 0.8f);
    }
}

bool HostedInstruments::GetLevels(instrument_id id, float& left, float& right)
{
    PAutoLock hold(fLock);
    const Entry* entry = Find(id);
    if (entry == nullptr || (id & kEffectBit) != 0) return false;
    if (entry->plugin != nullptr)
    {
        left = entry->plugin->LeftPeak();
        right = entry->plugin->RightPeak();
        return true;
    }
    if (entry->vst2 != nullptr)
    {
        left = entry->vst2->LeftPeak();
        right = entry->vst2->RightPeak();
        return true;
    }
    return false;
}
